#include "commands/narration/voiceover.h"

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"

#include <system_error>
#include <vector>

namespace lf {

namespace {

constexpr std::string_view STEP = "tts";
constexpr std::string_view NOT_FOUND_MESSAGE = "edge-tts not found. Install: pip install edge-tts";

// The speech tool's own arguments, the same for the program and for the Python module.
std::vector<std::string> speech_args(const TtsRequest& req, const std::string& mp3,
                                     const std::string& srt) {
  return {"--voice", req.voice, "--text", req.text, "--write-media", mp3, "--write-subtitles", srt};
}

Task<bool> run_speech_tool(std::string program, std::vector<std::string> args,
                           std::chrono::milliseconds limit) {
  ProcessOptions options;
  options.output = Output::inherit;  // the tool's messages belong on the program's console
  // The real tool talks to a network service and may never end.
  options.time_limit = limit;
  ProcessOutcome outcome = co_await run_process(std::move(program), std::move(args), options);
  co_return outcome.succeeded();
}

}  // namespace

Task<std::string> generate_voiceover(AppHandle app, TtsRequest req, SpeechBound bound) {
  const auto limit = bound.base + bound.per_byte * static_cast<long long>(req.text.size());
  emit_progress(app, STEP, 10, "Generating voiceover (" + req.voice + ")...");

  const fs::path folder = shots_dir();
  if (std::error_code ec = make_real_folder(folder)) throw Failure(ec.message());

  const std::string id = process_id_text();
  const std::string mp3 = path_text(folder / ("vo_" + id + ".mp3"));
  const fs::path srt_path = folder / ("vo_" + id + ".srt");
  const std::string srt = path_text(srt_path);
  // Captions of an earlier call must not outlive a failed run: composition would use them.
  std::error_code ec;
  fs::remove(srt_path, ec);
  clear_output_path(folder / ("vo_" + id + ".mp3"));

  emit_progress(app, STEP, 30, "Calling edge-tts...");
  if (!co_await run_speech_tool("edge-tts", speech_args(req, mp3, srt), limit)) {
    emit_progress(app, STEP, 50, "Falling back to python -m edge_tts...");
    std::vector<std::string> args = {"-m", "edge_tts"};
    for (std::string& arg : speech_args(req, mp3, srt)) args.push_back(std::move(arg));
    if (!co_await run_speech_tool("python3", std::move(args), limit))
      throw Failure(std::string(NOT_FOUND_MESSAGE));
  }

  emit_progress(app, STEP, 100, "Voiceover ready");
  co_return mp3;
}

}  // namespace lf
