/*
 * Decodes the PNG icons carried in the program and hands every one that decodes to GTK as the
 * default window icon list; an icon that is absent, fails to decompress or fails to decode is
 * skipped.
 */
#include "lib/app_icons.h"

#include "lib/embedded_assets.h"

#include <gtk/gtk.h>

namespace lf {

void set_default_window_icons() {
  GList* icons = nullptr;
  for (const char* name : {"32x32.png", "128x128.png", "128x128@2x.png"}) {
    const EmbeddedAsset* asset = find_asset(icon_assets(), name);
    if (!asset) continue;
    auto bytes = decompress_asset(*asset);
    if (!bytes) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()),
                                bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      // The loader owns this pixbuf and is released below, so the list takes its own reference.
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
        icons = g_list_append(icons, g_object_ref(pixbuf));
    } else {
      // A failed write still needs a close before the unref; its error is ignored since the icon
      // is just left out.
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  if (icons) gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace lf
