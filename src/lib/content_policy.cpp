#include "lib/content_policy.h"

#include <glib.h>

namespace lf {
namespace {

// A host as a policy source may name it: a DNS name, an IPv4 address or a bracketed IPv6 one.
// Anything else (a space or ';' from the environment) would change the policy's meaning.
bool is_plain_host(const std::string& host) {
  if (host.empty()) return false;
  for (unsigned char c : host)
    if (!(g_ascii_isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
      return false;
  return true;
}

}  // namespace

std::string web_origin(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return "";
  std::string out;
  auto lower = [](const char* text) {
    gchar* low = g_ascii_strdown(text ? text : "", -1);
    std::string out(low);
    g_free(low);
    return out;
  };
  const std::string scheme = lower(g_uri_get_scheme(uri));
  std::string host = lower(g_uri_get_host(uri));
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  if ((scheme == "http" || scheme == "https") && is_plain_host(host)) {
    out = scheme + "://" + host;
    if (g_uri_get_port(uri) > 0) out += ":" + std::to_string(g_uri_get_port(uri));
  }
  g_uri_unref(uri);
  return out;
}

std::string app_content_policy(const std::string& service_base) {
  std::string connect = "connect-src 'self'";
  if (const std::string origin = web_origin(service_base); !origin.empty())
    connect += " " + origin;
  return "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
         "media-src 'self' data: blob:; font-src 'self' data:; " +
         connect +
         "; frame-src 'none'; child-src 'none'; worker-src 'none'; object-src 'none'; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace lf
