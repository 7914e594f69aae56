// The nine commands through the real dispatcher, driven by the command harness.
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace lf {
namespace {

using test::run_invoke;

TEST(CommandSurface, UnknownNamesAreRefusedAsSent) {
  for (std::string name : {"Check_env", "check_env ", "get_audio_duration", ""}) {
    auto run = run_invoke(name, "{}");
    EXPECT_EQ(run.answer_kind, "err") << name;
    EXPECT_EQ(nlohmann::json::parse(run.answer), "Command " + name + " not found");
    EXPECT_EQ(run.exit_code, 1);
  }
}

TEST(CommandSurface, ArgumentErrorsNameTheFirstUnreadableArgument) {
  struct Case {
    std::string command, args, error;
  };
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
    EXPECT_TRUE(run.events.empty());
  }
}

TEST(CommandSurface, FolderCommandsIgnoreTheirArguments) {
  test::ScratchDir tmp;
  std::string env = "TMPDIR=" + tmp.path.string();
  auto temp = run_invoke("get_temp_dir", R"({"junk":[1,2]})", {env});
  EXPECT_EQ(temp.answer_kind, "ok");
  // The program's own private folder in the system temporary folder.
  EXPECT_EQ(nlohmann::json::parse(temp.answer),
            (tmp.path / ("lumaframe-" + std::to_string(::geteuid()))).string());
  auto out = run_invoke("get_output_dir", "--bytes", {env, "HOME=" + tmp.path.string()});
  EXPECT_EQ(nlohmann::json::parse(out.answer), (tmp.path / "Videos" / "Lumaframe").string());
}

TEST(CommandSurface, CheckEnvAlwaysAnswers) {
  auto run = run_invoke("check_env", R"({"app":"ignored"})", {"PATH=/nonexistent"});
  EXPECT_EQ(run.answer_kind, "ok");
  EXPECT_EQ(run.answer, R"({"ffmpeg":false,"tts":false,"browser":null})");
}

}  // namespace
}  // namespace lf
