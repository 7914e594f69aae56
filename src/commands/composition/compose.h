// The compose command: screenshots, pictures, voice and captions into the finished MP4.
#pragma once

#include "commands/surface/app_handle.h"
#include "commands/surface/records.h"
#include "platform/leftovers.h"
#include "platform/runtime.h"

#include <string>

namespace lf {

// The encode and its filter graph in the temporary folder, named after the process.
inline constexpr PidName compose_video_name{"lumaframe_tmp_", ".mp4"};
inline constexpr PidName compose_graph_name{"lumaframe_tmp_", "_graph.txt"};
// How every composed video is encoded: H.264 in 8-bit 4:2:0, limited range.
inline constexpr const char* VIDEO_CODEC_ARGS[] = {"-c:v", "libx264", "-preset", "ultrafast",
                                                   "-crf", "26",    "-pix_fmt", "yuv420p"};

// Yields the saved video's path.
Task<std::string> compose_video(AppHandle app, ComposeRequest req);

}  // namespace lf
