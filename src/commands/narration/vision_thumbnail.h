// Small JPEG copies of the page's pictures, sent inline to the script service.
#pragma once

#include "platform/leftovers.h"
#include "platform/runtime.h"

#include <optional>
#include <string>

namespace lf {

// A "data:image/jpeg;base64,..." URL of the picture scaled to at most 1,024 pixels wide, or
// nothing when the picture is missing or ffmpeg cannot make the copy.
Task<std::optional<std::string>> make_vision_thumbnail(std::string picture_path);

// The thumbnail in the temporary folder: one file per process, reused for each picture in turn.
inline constexpr PidName vision_thumbnail_name{"lmf_vision_", ".jpg"};

}  // namespace lf
