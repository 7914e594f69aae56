// The app page's Content-Security-Policy, sent with every file of the page.
#pragma once

#include <string>

namespace lf {

// Allows what the page really uses: its own files; the screenshots, voice-over and video it
// shows as data: URLs; the sign-in calls to the service at `service_base`. Nothing else: no
// frames, plugins, workers or form posts, and no other page may frame it.
std::string app_content_policy(const std::string& service_base);

// The origin WebKit gives an http or https address ("scheme://host[:port]", the default port
// left out, the host as its fetches use it), or empty when it has none.
std::string web_origin(const std::string& url);

}  // namespace lf
