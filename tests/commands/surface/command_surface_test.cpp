// The nine commands through the real dispatcher, driven by the command harness.
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace lf {
namespace {

using test::run_invoke;

TEST(CommandSurface, UnknownNamesAreRefusedAsSent) {
  // Each name differs from a real command only by case, a trailing space, being unknown or being
  // empty, and the refusal echoes the name exactly as sent: "check_env " gives "Command check_env
  // not found" with two spaces.
  for (std::string name : {"Check_env", "check_env ", "get_audio_duration", ""}) {
    auto run = run_invoke(name, "{}");
    EXPECT_EQ(run.answer_kind, "err") << name;
    // The answer is JSON text, so it is parsed first and the message compared as a JSON string.
    EXPECT_EQ(nlohmann::json::parse(run.answer), "Command " + name + " not found");
    // Exit code 1 marks a refused command, apart from 2, which below marks arguments that are not
    // JSON at all.
    EXPECT_EQ(run.exit_code, 1);
  }
}

// Keys match case-sensitively ("Path" is not path); an array or a bytes payload counts as a
// missing first key; a wrong type names the field and the type expected.
TEST(CommandSurface, ArgumentErrorsNameTheFirstUnreadableArgument) {
  struct Case {
    std::string command, args, error;
  };
  // The lang case passes a valid url, so reading goes on past good keys and reports the first one
  // that fails.
  std::vector<Case> cases = {
      {"open_path", R"({"Path":"/tmp"})",
       "invalid args `path` for command `open_path`: command open_path missing required key path"},
      {"crawl_url", "{}",
       "invalid args `url` for command `crawl_url`: command crawl_url missing required key url"},
      {"crawl_url", R"({"url":"http://127.0.0.1:1/","lang":5})",
       "invalid args `lang` for command `crawl_url`: invalid type: integer `5`, expected a string"},
      {"crawl_url", R"({"url":null})",
       "invalid args `url` for command `crawl_url`: invalid type: null, expected a string"},
      {"crawl_url", "[]",
       "invalid args `url` for command `crawl_url`: command crawl_url missing required key url"},
      {"crawl_url", "--bytes",
       "invalid args `url` for command `crawl_url`: command crawl_url expected a value for key "
       "url but the IPC call used a bytes payload"},
      {"generate_script", R"({"app":1})",
       "invalid args `req` for command `generate_script`: command generate_script missing "
       "required key req"},
      {"generate_script", R"({"req":{"template":"hero"}})",
       "invalid args `req` for command `generate_script`: missing field `url_content`"},
      {"generate_voiceover", R"({"req":["a","b"]})",
       "invalid args `req` for command `generate_voiceover`: invalid length 2, expected struct "
       "TtsRequest with 3 elements"},
      {"compose_video", R"({"req":null})",
       "invalid args `req` for command `compose_video`: invalid type: null, expected struct "
       "ComposeRequest"},
      {"read_file_as_data_url", R"({"path":{}})",
       "invalid args `path` for command `read_file_as_data_url`: invalid type: map, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    auto run = run_invoke(c.command, c.args);
    EXPECT_EQ(run.answer_kind, "err") << c.command << " " << c.args;
    EXPECT_EQ(nlohmann::json::parse(run.answer), c.error) << c.command << " " << c.args;
    // No events are allowed, so a bad argument stops the command before it emits any progress.
    EXPECT_TRUE(run.events.empty());
  }
}

// get_temp_dir gets junk keys and get_output_dir a bytes payload; both still answer because only
// TMPDIR, HOME and the effective user id shape the result.
TEST(CommandSurface, FolderCommandsIgnoreTheirArguments) {
  test::ScratchDir tmp;
  std::string env = "TMPDIR=" + tmp.path.string();
  auto temp = run_invoke("get_temp_dir", R"({"junk":[1,2]})", {env});
  EXPECT_EQ(temp.answer_kind, "ok");
  // The program's own private folder in the system temporary folder.
  EXPECT_EQ(nlohmann::json::parse(temp.answer),
            (tmp.path / ("lumaframe-" + std::to_string(::geteuid()))).string());
  // With HOME set to the scratch folder, the output folder is HOME/Videos/Lumaframe, e.g.
  // /s/Videos/Lumaframe for HOME=/s.
  auto out = run_invoke("get_output_dir", "--bytes", {env, "HOME=" + tmp.path.string()});
  EXPECT_EQ(nlohmann::json::parse(out.answer), (tmp.path / "Videos" / "Lumaframe").string());
}

TEST(CommandSurface, CheckEnvAlwaysAnswers) {
  // With PATH pointing nowhere no tool is found, so both probes are false and browser is null; the
  // answer is compared as raw text, which fixes key order and spacing too.
  auto run = run_invoke("check_env", R"({"app":"ignored"})", {"PATH=/nonexistent"});
  EXPECT_EQ(run.answer_kind, "ok");
  EXPECT_EQ(run.answer, R"({"ffmpeg":false,"tts":false,"browser":null})");
}

// A NUL inside a path or an address would end it where the system reads it, so it would name
// something else: each command refuses it before any work, its answer carrying the whole text.
TEST(CommandSurface, NulInAPathOrAnAddressIsRefusedWithTheWholeText) {
  test::ScratchDir dir;
  const std::string folder = dir.path.string();
  // The length must be given, since "\0" read as a C string would yield an empty string and no
  // NUL.
  const std::string nul("\0", 1);
  using nlohmann::json;
  // Builds an otherwise complete generate_script request and swaps in one bad field, so each case
  // can fail only on that field.
  auto script_args = [](const char* key, json value) {
    json req = {{"url_content", "x"},         {"template", "hero"},
                {"lang", "en"},               {"provider", "byok"},
                {"api_key", "k"},             {"base_url", "http://127.0.0.1:1/v1"},
                {"model", nullptr},           {"site_images", json::array()}};
    req[key] = std::move(value);
    return json{{"req", req}};
  };
  // The compose_video counterpart, with every path inside the scratch folder so nothing outside it
  // is touched.
  auto compose_args = [&](const char* key, json value) {
    json req = {{"screenshot_paths", {folder + "/shot.png"}},
                {"audio_path", folder + "/vo.mp3"},
                {"output_path", folder + "/out/video.mp4"},
                {"subtitles", json::array()},
                {"bgm_path", nullptr}};
    req[key] = std::move(value);
    return json{{"req", req}};
  };
  const std::string passwd = "/etc/passwd" + nul + ".png";
  const std::string page = "http://127.0.0.1:1/index.html" + nul + "x";
  const std::string picture = folder + "/site_0.png" + nul + "x";
  const std::string endpoint = "http://127.0.0.1:1/v1" + nul + "x";
  const std::string shot = folder + "/shot.png" + nul + ".txt";
  const std::string voice = folder + "/vo.mp3" + nul + "x";
  // The NUL sits in the folder part of the output path; the check after the loop shows no out
  // folder was created before the refusal.
  const std::string video = folder + "/out" + nul + "/video.mp4";
  struct Case {
    std::string command;
    json args;
    std::string error;
    // How many events the run must carry: zero for the two file commands, one for the others.
    std::size_t events;
  };
  // open_path answers "path not found" instead of a NUL message, even when the text before the NUL
  // names the existing scratch folder; crawl_url prefixes its NUL clause with an HTTP error text.
  const Case cases[] = {
      {"read_file_as_data_url", {{"path", passwd}},
       "read " + passwd + ": the path holds a NUL character", 0},
      {"read_file_as_data_url", {{"path", "nofile" + nul}},
       "read nofile" + nul + ": the path holds a NUL character", 0},
      {"open_path", {{"path", "nodir/x" + nul + "y"}}, "nodir/x" + nul + "y: path not found", 0},
      {"open_path", {{"path", folder + nul + "y"}}, folder + nul + "y: path not found", 0},
      {"crawl_url", {{"url", page}, {"lang", "en"}},
       "HTTP error: URL using bad/illegal format or missing URL: the address '" + page +
           "' holds a NUL character",
       1},
      {"generate_script", script_args("site_images", {picture}),
       "site_images: the path '" + picture + "' holds a NUL character", 1},
      {"generate_script", script_args("base_url", endpoint),
       "base_url: the address '" + endpoint + "' holds a NUL character", 1},
      {"compose_video", compose_args("screenshot_paths", {shot}),
       "screenshot_paths: the path '" + shot + "' holds a NUL character", 1},
      {"compose_video", compose_args("audio_path", voice),
       "audio_path: the path '" + voice + "' holds a NUL character", 1},
      {"compose_video", compose_args("output_path", video),
       "Failed to save video to '" + video +
           "': the path holds a NUL character.  Try choosing a different folder (e.g. Desktop).",
       1},
      {"compose_video", compose_args("site_images", {picture}),
       "site_images: the path '" + picture + "' holds a NUL character", 1},
  };
  // Nothing a command could reach is here: no browser, no encoder, no file manager, no service.
  const std::vector<std::string> env = {"PATH=/nonexistent", "TMPDIR=" + folder,
                                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                                        "LUMAFRAME_SERVICE_URL=http://127.0.0.1:1"};
  // SCOPED_TRACE tags any failure in this iteration with the command and its serialized arguments.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto run = run_invoke(c.command, c.args.dump(), env);
    EXPECT_EQ(run.answer_kind, "err") << run.answer;
    EXPECT_EQ(nlohmann::json::parse(run.answer), c.error);
    EXPECT_EQ(run.events.size(), c.events);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path / "out"));
}

// A browser's text may hold half an emoji (a lone surrogate); the web platform writes it as
// U+FFFD when the text becomes UTF-8. The harness reads such a \u escape the same way: the
// command runs and is given U+FFFD, where nlohmann's reader alone refuses the whole text.
TEST(CommandSurface, ALoneSurrogateEscapeReachesTheCommandAsAReplacementCharacter) {
  // The three UTF-8 bytes of U+FFFD.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string args, error;
  };
  const Case cases[] = {
      {R"({"path":"nodir/x\ud83d"})", "nodir/x" + fffd + ": path not found"},
      {R"({"path":"nodir/x\uD83Dy"})", "nodir/x" + fffd + "y: path not found"},
      {R"({"path":"nodir/\udc00x"})", "nodir/" + fffd + "x: path not found"},
      {R"({"path":"nodir/\ude80\ud83d"})", "nodir/" + fffd + fffd + ": path not found"},
      {R"({"path":"nodir/\ud83d\ud83d\ude80"})", "nodir/" + fffd + "\U0001F680: path not found"},
      {R"({"path":"nodir/\ud83d\u0041"})", "nodir/" + fffd + "A: path not found"},
      {R"({"path":"nodir/\ud83d\\ude80"})", "nodir/" + fffd + "\\ude80: path not found"},
      // Not escapes of a surrogate: kept as they are.
      {R"({"path":"nodir/\\ud83d"})", "nodir/\\ud83d: path not found"},
      {R"({"path":"nodir/\ud83d\ude80"})", "nodir/\U0001F680: path not found"},
      {R"({"path":"nodir/\u00e9","n\ud800":1})", "nodir/\u00e9: path not found"},
  };
  for (const Case& c : cases) {
    // open_path under the missing nodir folder fails with "path not found" and echoes the decoded
    // path, which exposes what the command was given.
    auto run = run_invoke("open_path", c.args, {"PATH=/nonexistent"});
    EXPECT_EQ(run.exit_code, 1) << c.args << "\n" << run.stderr_text;
    ASSERT_EQ(run.answer_kind, "err") << c.args;
    // The expected text is compared after parsing, so the replacement bytes must match exactly.
    EXPECT_EQ(nlohmann::json::parse(run.answer), c.error) << c.args;
  }

  // The page's crawled text cut after the first half of an emoji: a script all the same.
  auto script = run_invoke(
      "generate_script",
      R"({"req":{"url_content":"Acme Rockets\ud83d","template":"hero","lang":"en",)"
      R"("provider":"byok","api_key":"k","base_url":"http://127.0.0.1:1/v1","model":null,)"
      R"("site_images":[]}})");
  // Even with a base_url on port 1, the run must exit 0 and answer ok, with the replacement
  // character kept right after the content text.
  EXPECT_EQ(script.exit_code, 0) << script.stderr_text;
  ASSERT_EQ(script.answer_kind, "ok");
  EXPECT_NE(script.answer.find("Acme Rockets" + fffd), std::string::npos) << script.answer;

  // Text that is not JSON is still refused whole.
  for (const std::string bad : {R"({"path":"\ud83d)", R"({"path":"\ud83"})", "{\"path\":\"\\u\"}"}) {
    auto run = run_invoke("open_path", bad);
    EXPECT_EQ(run.exit_code, 2) << bad;
    EXPECT_EQ(run.stderr_text, "lumaframe-invoke: ARGS_JSON is not valid JSON\n") << bad;
  }
}

}  // namespace
}  // namespace lf
