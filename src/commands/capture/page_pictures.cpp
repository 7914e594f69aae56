/*
 * Downloads the page's candidate pictures one address at a time and keeps up to three usable ones
 * as PNG files. picture_bytes gets the bytes: it decodes a base64 data address in place or sends a
 * GET through the HTTP client. picture_extension then names the type from the first bytes.
 * collect_page_pictures writes the bytes raw, has ffmpeg convert the first frame to PNG, and drops
 * a result that is too small or blank. A failure only skips that address, so the list given back
 * may hold fewer than three paths or none.
 */
#include "commands/capture/page_pictures.h"

#include "commands/capture/blank_test.h"
#include "commands/capture/png_size.h"
#include "platform/base64.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/process.h"

#include <chrono>
#include <new>
#include <system_error>

namespace lf {

namespace fs = std::filesystem;

namespace {

// The bytes a picture must bring, the width and height its converted PNG must reach, and how many
// pictures are kept.
constexpr std::size_t least_download_bytes = 8000;
constexpr std::uint32_t least_width = 360;
constexpr std::uint32_t least_height = 240;
constexpr std::size_t most_pictures = 3;
constexpr const char* picture_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
// Well above any picture a page shows (a large uncompressed photograph is a few tens of MiB);
// a longer download is a failed request.
constexpr std::size_t most_picture_bytes = 50 * MIB;

bool starts_with_bytes(std::string_view bytes, std::size_t at, std::string_view prefix) {
  return bytes.size() >= at + prefix.size() && bytes.substr(at, prefix.size()) == prefix;
}

// The bytes behind one address, or none when the address is skipped (memory that runs out
// skips it too).
Task<std::optional<std::string>> picture_bytes(const std::string& address) {
  // An address shorter than "data:" can be neither a data address nor an http(s) one.
  if (address.size() < 5) co_return std::nullopt;
  try {
    // A data address is decoded here without a request; running out of memory while decoding skips
    // the address.
    if (address.starts_with("data:")) co_return data_url_bytes(address);
  } catch (const std::bad_alloc&) {
    co_return std::nullopt;
  }
  if (!fetchable_picture_address(address)) co_return std::nullopt;
  HttpRequest request;
  request.url = address;
  request.headers = {{"User-Agent", picture_user_agent}};
  request.timeout = std::chrono::seconds(10);
  request.max_body_bytes = most_picture_bytes;
  try {
    HttpResponse response = co_await http_send(std::move(request));
    // Any status outside 200..299 skips the address, so the body of an error page is never taken
    // for a picture.
    if (response.status < 200 || response.status > 299) co_return std::nullopt;
    co_return std::move(response.body);
  } catch (const Failure&) {
    co_return std::nullopt;
  } catch (const std::bad_alloc&) {
    co_return std::nullopt;
  }
}

}  // namespace

// The signatures are tested in order and the first match wins; WEBP and AVIF are also checked for
// a marker at byte 8.
std::optional<std::string> picture_extension(std::string_view bytes) {
  if (starts_with_bytes(bytes, 0, "\x89PNG")) return "png";
  if (starts_with_bytes(bytes, 0, "\xFF\xD8\xFF")) return "jpg";
  if (starts_with_bytes(bytes, 0, "GIF8")) return "gif";
  if (starts_with_bytes(bytes, 0, "RIFF") && starts_with_bytes(bytes, 8, "WEBP")) return "webp";
  if (starts_with_bytes(bytes, 4, "ftyp") &&
      (starts_with_bytes(bytes, 8, "avi") || starts_with_bytes(bytes, 8, "mif")))
    return "avif";
  return std::nullopt;
}

std::optional<std::string> data_url_bytes(std::string_view address) {
  if (!address.starts_with("data:")) return std::nullopt;
  const std::string_view rest = address.substr(5);
  const auto marker = rest.find(";base64,");
  if (marker == std::string_view::npos) return std::nullopt;
  return base64_decode(rest.substr(marker + 8));
}

bool fetchable_picture_address(std::string_view address) {
  if (!address.starts_with("http://") && !address.starts_with("https://")) return false;
  return !address.substr(0, address.find('?')).ends_with(".svg");
}

Task<std::vector<std::string>> collect_page_pictures(std::vector<std::string> addresses,
                                                     fs::path shots_dir) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // This is checked before the download, so no address is fetched once three pictures are kept.
    if (kept.size() >= most_pictures) break;
    // The index is the address's position, not the count kept, so the names may have gaps, such as
    // site_0 and site_2.
    const std::string index = std::to_string(i);
    const auto bytes = co_await picture_bytes(addresses[i]);
    if (!bytes || bytes->size() < least_download_bytes) continue;
    const auto ext = picture_extension(*bytes);
    if (!ext) continue;

    const fs::path raw = shots_dir / ("site_raw_" + index + "." + *ext);
    try {
      write_file_bytes(raw, *bytes);
    } catch (const Failure&) {
      continue;
    }
    const fs::path png = shots_dir / ("site_" + index + ".png");
    std::error_code ec;
    // A PNG left from an earlier run would pass the exists test below as if this conversion had
    // made it.
    fs::remove(png, ec);
    std::vector<std::string> args = {"-y",         "-v",        "error", "-i",
                                     raw.string(), "-frames:v", "1",     png.string()};
    ProcessOutcome convert = co_await run_process("ffmpeg", std::move(args));
    fs::remove(raw, ec);
    // A conversion that did not finish (a full disk) leaves no usable picture.
    if (convert.started && !convert.succeeded()) fs::remove(png, ec);
    if (!convert.started || !fs::exists(png, ec)) {
      log_line("[screenshot] site image " + index + " (" + *ext + ") decode failed");
      continue;
    }

    const auto size = png_size(png);
    // An unreadable size counts as 0 x 0, which fails the minimum below and removes the file.
    const std::uint32_t width = size ? size->width : 0;
    const std::uint32_t height = size ? size->height : 0;
    if (width < least_width || height < least_height) {
      fs::remove(png, ec);
      continue;
    }
    const bool blank = co_await is_blank_image(png);
    if (blank) {
      fs::remove(png, ec);
      continue;
    }
    log_line("[screenshot] site image " + index + " kept: " + *ext + " (" + std::to_string(width) +
             "x" + std::to_string(height) + ", " + std::to_string(bytes->size()) + " bytes)");
    kept.push_back(path_text(png));
  }
  log_line("[screenshot] usable site images: " + std::to_string(kept.size()) + "/" +
           std::to_string(addresses.size()));
  co_return kept;
}

}  // namespace lf
