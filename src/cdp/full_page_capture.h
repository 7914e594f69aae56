// Full-page capture of one web page through a headless browser's DevTools protocol.
//
// The caller starts the browser itself with remote debugging on an automatic port and a fresh
// profile folder, hands both to the capture, and afterwards kills the browser, waits for it and
// removes the folder; the capture never ends the browser. The capture finds the DevTools port in
// the profile folder's `DevToolsActivePort`, opens a blank page target, sets the viewport and the
// page language, loads the page, scrolls through it so lazy sections appear, writes one PNG of
// the whole height (at most 30,000 pixels) and gives the page's largest pictures.
//
// Usage (inside a coroutine on the async run-time):
//
//   #include "cdp/full_page_capture.h"
//   #include "platform/process.h"
//
//   const fs::path profile = temp_dir() / ("lumaframe_cdp_" + process_id_text());
//   ChildProcess browser = ChildProcess::start(
//       "chromium",
//       {"--headless=new", "--disable-gpu", ..., "--user-data-dir=" + path_text(profile),
//        "--remote-debugging-port=0", "about:blank"},
//       Output::inherit);
//   std::optional<std::vector<std::string>> pictures;
//   std::string error;
//   try {
//     pictures = co_await cdp_capture_full_page(profile, url, shots_dir() / "full_page.png",
//                                               lang, 1280, 900);
//   } catch (const Failure& failure) {
//     error = failure.text();  // e.g. "PUT /json/new: ..." — log it and try the next browser
//   }
//   browser.kill();
//   co_await browser.wait();
//   fs::remove_all(profile, ignored);
//
// On failure the error text is the whole message, returned unchanged and not printed here; when
// the capture fails before the screenshot the output file is not touched.
#pragma once

#include "platform/runtime.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lf {

// Photographs `page_url` into the PNG file `output_path` and gives up to 8 absolute addresses of
// the page's largest pictures, best first (possibly none). `lang` is a content-language code
// ("en", "zh", …; other texts set no language). Throws lf::Failure with the error text.
Task<std::vector<std::string>> cdp_capture_full_page(std::filesystem::path profile_dir,
                                                     std::string page_url,
                                                     std::filesystem::path output_path,
                                                     std::string lang,
                                                     std::uint32_t viewport_width,
                                                     std::uint32_t viewport_height);

}  // namespace lf
