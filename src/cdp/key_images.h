// The page's largest pictures (image elements and CSS backgrounds), found by a script evaluated
// in the page after the full-page screenshot.
#pragma once

#include "cdp/ws_client.h"

#include <string>
#include <vector>

namespace lf {

// The script: evaluates to the JSON text of an array of at most 8 absolute addresses, largest
// first (width × height; ties keep document order).
extern const char* const KEY_IMAGES_SCRIPT;

// Evaluates the script; any failure or malformed value gives an empty list. Writes
// "[cdp] key page images found: N" to standard error.
Task<std::vector<std::string>> collect_key_images(CdpSession& conn);

}  // namespace lf
