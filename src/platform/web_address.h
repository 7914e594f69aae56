// Reading a typed web address the way a browser's URL parser does before it loads it.
#pragma once

#include <string>
#include <string_view>

namespace lf {

// True when `address` begins with a scheme: an ASCII letter, then letters, digits, "+", "-" or
// ".", then ":". "example.com/x" and "127.0.0.1:80/x" have none.
bool has_url_scheme(std::string_view address);

// `address` as a browser sends it: C0 controls and blanks at both ends dropped, tabs and line
// breaks anywhere removed, the fragment left out, and in the path and query the characters a
// browser percent-encodes (blanks, quotes, angle brackets, controls, bytes beyond ASCII, …)
// percent-encoded; "\" in an http(s) path becomes "/". Everything else is kept as written.
std::string browser_form_of_address(std::string_view address);

}  // namespace lf
