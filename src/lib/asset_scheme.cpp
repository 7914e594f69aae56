/*
 * Answers each request on the app's scheme from the embedded front-end files. The request path
 * picks an asset, which is decompressed and sent with its MIME type; a missing asset gets a
 * plain-text 404 and one that fails to decompress gets a 500. register_asset_scheme hands serve a
 * heap copy of the content policy, which the context frees through its destroy callback, and
 * finish gives every answer the same headers, that policy among them.
 */
#include "lib/asset_scheme.h"

#include "lib/app_config.h"
#include "lib/embedded_assets.h"
#include "lib/mime_types.h"

#include <string>

namespace lf {
namespace {

void finish(WebKitURISchemeRequest* request, guint status, const char* reason, std::string body,
            std::string_view mime, const std::string& policy) {
  const gsize size = body.size();
  // The body is copied into GBytes that the stream reads from, so the response does not depend on
  // this function's string.
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, reason);
  const std::string type(mime);
  // WebKit's content type takes the MIME type without parameters: "text/plain; charset=utf-8"
  // gives "text/plain", while the full text still goes in the Content-Type header.
  const std::string bare = type.substr(0, type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, bare.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const std::string& policy = *static_cast<const std::string*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is looked up as the empty name rather than dereferencing null.
  const EmbeddedAsset* asset = find_asset(front_end_assets(), path ? path : "");
  if (!asset) {
    finish(request, 404, "Not Found", "Not found", "text/plain; charset=utf-8", policy);
    return;
  }
  auto bytes = decompress_asset(*asset);
  // A damaged asset answers 500 rather than sending a partial body.
  if (!bytes) {
    finish(request, 500, "Internal Server Error", "Damaged embedded file",
           "text/plain; charset=utf-8", policy);
    return;
  }
  finish(request, 200, "OK", std::move(*bytes), mime_type_for(asset->path), policy);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& content_policy) {
  webkit_web_context_register_uri_scheme(context, app_config::ASSET_SCHEME, serve,
                                         new std::string(content_policy), [](gpointer p) {
                                           delete static_cast<std::string*>(p);
                                         });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_config::ASSET_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_config::ASSET_SCHEME);
}

}  // namespace lf
