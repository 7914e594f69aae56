#include "lib/content_policy.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace lf {
namespace {

// A host a policy source can name: dot-separated labels of ASCII letters, digits and '-' (an
// IPv6 literal, '_' or anything else from the environment has no such form).
bool is_nameable_host(std::string_view host) {
  if (host.empty() || host.front() == '.') return false;
  char previous = '\0';
  for (unsigned char c : host) {
    if (c == '.' && previous == '.') return false;
    if (!(g_ascii_isalnum(c) || c == '-' || c == '.')) return false;
    previous = static_cast<char>(c);
  }
  return true;
}

struct Origin {
  std::string scheme, host;
  unsigned port = 0;  // 0: the scheme's default
};

// The address read by WebKit's own URL parser, so the policy names the very origin the page's
// fetches go to (IDN hosts in punycode, IPv4 and IPv6 forms normalised, default ports dropped).
std::optional<Origin> webkit_origin(const std::string& url) {
  WebKitSecurityOrigin* parsed = webkit_security_origin_new_for_uri(url.c_str());
  if (!parsed) return std::nullopt;
  const char* scheme = webkit_security_origin_get_protocol(parsed);
  const char* host = webkit_security_origin_get_host(parsed);
  std::optional<Origin> out;
  const bool web =
      scheme && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
  if (web && host && *host) out = Origin{scheme, host, webkit_security_origin_get_port(parsed)};
  webkit_security_origin_unref(parsed);
  return out;
}

std::string origin_text(const Origin& origin) {
  std::string out = origin.scheme + "://" + origin.host;
  if (origin.port) out += ":" + std::to_string(origin.port);
  return out;
}

// The connect-src source that lets the page reach the service: its origin, or, where a policy
// has no form for the host (an IPv6 literal: WebKit drops such a source), its scheme alone.
std::string service_connect_source(const std::string& service_base) {
  const auto origin = webkit_origin(service_base);
  if (!origin) return "";
  return is_nameable_host(origin->host) ? origin_text(*origin) : origin->scheme + ":";
}

}  // namespace

std::string web_origin(const std::string& url) {
  const auto origin = webkit_origin(url);
  return origin ? origin_text(*origin) : "";
}

std::string app_content_policy(const std::string& service_base) {
  std::string connect = "connect-src 'self'";
  if (const std::string source = service_connect_source(service_base); !source.empty())
    connect += " " + source;
  return "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
         "media-src 'self' data: blob:; font-src 'self' data:; " +
         connect +
         "; frame-src 'none'; child-src 'none'; worker-src 'none'; object-src 'none'; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace lf
