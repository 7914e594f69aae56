/*
 * Creates the WebKit context with per-app data and cache folders. It registers the embedded asset
 * scheme under a content policy built from the service address, and sends downloads through the
 * save dialog.
 */
#include "lib/web_context.h"

#include "lib/app_config.h"
#include "lib/asset_scheme.h"
#include "lib/content_policy.h"
#include "lib/download_dialog.h"

namespace lf {

WebKitWebContext* make_web_context(const std::string& service_base) {
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), app_config::IDENTIFIER, nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), app_config::IDENTIFIER, nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // WebKit's document-viewer model does the least caching.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(context, app_content_policy(service_base));
  ask_where_to_save_downloads(context);
  // The caller owns the returned reference; the context keeps the data manager alive.
  return context;
}

}  // namespace lf
