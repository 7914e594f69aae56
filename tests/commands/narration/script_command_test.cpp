// The script command against the loopback stand-ins of the script service and a chat endpoint.
#include "commands/narration/fallback_script.h"
#include "commands/narration/script_command.h"
#include "commands/narration/script_prompts.h"
#include "commands/narration/vision_thumbnail.h"
#include "commands/narration/narration_test_support.h"
#include "platform/base64.h"
#include "platform/failure.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

namespace lf {
namespace {

using test::ScopedEnv;
using test::StandInServer;

// Expected full_text of the fallback script for base_request(): five paragraphs joined by a blank
// line. It reuses the first content line and the price, rating, feature and CTA highlights, so any
// edit to base_request() has to be mirrored here.
const std::string EN_FALLBACK_FULL_TEXT =
    "Still doing it all by hand? Meet Acme \"Notes\" ✓.\n\n"
    "Every minute lost to a clunky tool is a minute you never get back.\n\n"
    "Acme \"Notes\" ✓ takes it off your plate: Fast sync.\n\n"
    "$9.99 · ★ 4.8 → and thousands have already switched.\n\n"
    "Start free · Get started today → link below.";

// The request every test starts from: the script service with no sign-in token.
ScriptRequest base_request() {
  ScriptRequest req;
  // Quotes, a non-ASCII mark and a line break in the content make the exact-body tests check JSON
  // escaping and UTF-8 passthrough.
  req.url_content = "Acme \"Notes\" ✓\nSync everything, everywhere";
  req.template_name = "hero";
  req.lang = "en";
  // With no api_key set, this provider value routes the command to the script service, as the
  // ProviderAndKeyChooseThePath table shows.
  req.provider = "cloudflare";
  // One entry per highlight list, so each list shows up once in the serialized highlights string
  // and in the fallback text.
  req.highlights.prices = {"$9.99"};
  req.highlights.ratings = {"4.8"};
  req.highlights.features = {"Fast sync"};
  req.highlights.ctas = {"Start free"};
  req.highlights.logos = {"Acme"};
  return req;
}

// Switches to the chat endpoint: provider "byok" with a present key leaves the script service.
// base_url and model are sent as given, so the exact-body test can compare them.
ScriptRequest chat_request(const std::string& base_url) {
  ScriptRequest req = base_request();
  req.provider = "byok";
  req.api_key = "sk-test";
  req.base_url = base_url;
  req.model = "test/model";
  return req;
}

// The tuple lets one EXPECT_EQ compare all five parts and print them together on failure.
// full_text, source and fallback_reason are checked separately.
auto parts_of(const ScriptResult& r) {
  return std::make_tuple(r.hook, r.problem, r.product, r.proof, r.cta);
}

// The two loopback servers are shared by the whole suite and only reset between tests. Every test
// therefore starts with default modes and zero recorded requests while paying for one server start
// each.
class ScriptCommandTest : public ::testing::Test {
 protected:
  // Created here rather than as members because gtest runs this before any fixture object exists,
  // and the service_url_ member below already reads service_ during fixture construction.
  static void SetUpTestSuite() {
    service_ = new StandInServer("script_service.py");
    chat_ = new StandInServer("chat_service.py");
  }
  static void TearDownTestSuite() {
    delete service_;
    delete chat_;
  }
  // reset() clears the mode set by an earlier test and its recorded requests. request_count()
  // checks depend on starting from zero.
  void SetUp() override {
    service_->reset();
    chat_->reset();
  }

  using Run = test::CommandRun<ScriptResult>;

  // Runs generate_script in the harness that collects progress percents, event payloads and either
  // the value or the error. The lambda captures req by reference, so it must be run before this
  // returns.
  Run run(ScriptRequest req) {
    return test::run_command<ScriptResult>(
        [&](AppHandle app) { return generate_script(std::move(app), req); });
  }

  // Expects the fallback script of base_request() after the events 5, 30 and 100.
  void expect_fallback(const Run& run) {
    ASSERT_TRUE(run.value) << run.error.value_or("");
    EXPECT_EQ(run.percents, (std::vector<unsigned>{5, 30, 100}));
    EXPECT_EQ(run.value->source, "fallback");
    // Every failure path tested here reports the same reason: service error or malformed answer,
    // unreachable host, timeout, chat failures, header-breaking secrets and an empty chat base
    // address.
    EXPECT_EQ(run.value->fallback_reason, "unavailable");
    ScriptRequest req = base_request();
    // The parts are compared with what fallback_script itself returns, while full_text is pinned
    // to the literal. Together they fix both the parts and how they are joined.
    ScriptParts expected = fallback_script(req.url_content, req.highlights, req.lang);
    EXPECT_EQ(parts_of(*run.value), std::make_tuple(expected.hook, expected.problem,
                                                     expected.product, expected.proof,
                                                     expected.cta));
    EXPECT_EQ(run.value->full_text, EN_FALLBACK_FULL_TEXT);
  }

  // Points the service address at the loopback server for each test. Tests that need another
  // address shadow it with a nested ScopedEnv, which restores this value when its scope ends.
  ScopedEnv service_url_{"LUMAFRAME_SERVICE_URL", service_->base_url()};
  static StandInServer* service_;
  static StandInServer* chat_;
};

// Null outside the suite; valid only between SetUpTestSuite and TearDownTestSuite.
StandInServer* ScriptCommandTest::service_ = nullptr;
StandInServer* ScriptCommandTest::chat_ = nullptr;

TEST_F(ScriptCommandTest, ScriptServiceAnswerIsTheScript) {
  Run run = this->run(base_request());
  ASSERT_TRUE(run.value) << run.error.value_or("");
  EXPECT_EQ(run.value->hook, "Stand-in hook (en): Acme \"Notes\" ✓");
  EXPECT_EQ(run.value->problem, "Stand-in problem.");
  // The product line reports how many images the server received. It is 0 because base_request()
  // sets no site_images.
  EXPECT_EQ(run.value->product, "Stand-in product with 0 picture(s).");
  EXPECT_EQ(run.value->cta, "Stand-in call to action.");
  // full_text joins the five parts in the fixed order hook, problem, product, proof, cta with
  // "\n\n" between them.
  EXPECT_EQ(run.value->full_text, run.value->hook + "\n\n" + run.value->problem + "\n\n" +
                                       run.value->product + "\n\n" + run.value->proof +
                                       "\n\n" + run.value->cta);
  EXPECT_EQ(run.value->source, "ai");
  // An empty fallback_reason together with source "ai" marks an answer that came from the service.
  EXPECT_EQ(run.value->fallback_reason, "");

  const nlohmann::json expected_events = nlohmann::json::parse(R"([
    {"event":"progress","message":"Building prompt with page highlights...","percent":5,"step":"script"},
    {"event":"progress","message":"Calling AI (Cloudflare / BYOK)...","percent":30,"step":"script"},
    {"event":"progress","message":"Script ready","percent":100,"step":"script"}])");
  // Whole payloads are compared, so the messages, the step name and the key set are pinned as well
  // as the percents.
  EXPECT_EQ(nlohmann::json(run.payloads), expected_events);
}

TEST_F(ScriptCommandTest, ScriptServiceRequestIsExact) {
  run(base_request());
  // last_request() holds the method, path and headers of the latest request; last_body() is the
  // raw body, which allows a byte-for-byte check.
  nlohmann::json request = service_->last_request();
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["path"], "/ai/generate");
  EXPECT_EQ(test::recorded_header(request, "Content-Type"), "application/json");
  // No sign-in token in base_request(), so no Authorization header may appear. No User-Agent is
  // sent either.
  EXPECT_EQ(test::recorded_header(request, "Authorization"), std::nullopt);
  EXPECT_EQ(test::recorded_header(request, "User-Agent"), std::nullopt);
  // Keys in byte order, no white space, the highlights as JSON inside a string.
  EXPECT_EQ(service_->last_body(),
            R"({"highlights":"{\"prices\":[\"$9.99\"],\"ratings\":[\"4.8\"],\"features\":[\"Fast sync\"],\"ctas\":[\"Start free\"],\"logos\":[\"Acme\"]}","images":[],"lang":"en","template":"hero","urlContent":"Acme \"Notes\" ✓\nSync everything, everywhere"})");
}

TEST_F(ScriptCommandTest, BearerTokenOnlyWhenPresentAndNotEmpty) {
  struct Case {
    std::optional<std::string> token;
    std::optional<std::string> header;
  } cases[] = {{std::nullopt, std::nullopt}, {"", std::nullopt}, {"tok 1", "Bearer tok 1"}};
  // An absent token and an empty token both send no header. A token with a space is sent unchanged
  // after "Bearer ".
  for (const auto& c : cases) {
    ScriptRequest req = base_request();
    req.auth_token = c.token;
    ASSERT_TRUE(run(req).value);
    EXPECT_EQ(test::recorded_header(service_->last_request(), "Authorization"), c.header)
        << c.token.value_or("(absent)");
  }
}

// A line break in a token or key must not add headers: the request is not sent at all.
TEST_F(ScriptCommandTest, LineBreakInTokenOrKeyIsNeverSent) {
  ScriptRequest req = base_request();
  // CR LF inside the token would start a new header line if it were copied into the request.
  req.auth_token = "tok\r\nX-Injected: 1";
  expect_fallback(run(req));
  // Zero requests shows the token is rejected before any connection. The run still ends in the
  // ordinary fallback with all three events.
  EXPECT_EQ(service_->request_count(), 0);

  // chat_request() rebuilds the request from base_request(), so the bad auth_token from the first
  // half does not carry over.
  req = chat_request(chat_->base_url());
  req.api_key = "sk\nX-Injected: 1";
  expect_fallback(run(req));
  EXPECT_EQ(chat_->request_count(), 0);
}

// Unlike the other service failures, a refused sign-in is an error and not a fallback. The run
// stops after the 30 event, with no 100 event.
TEST_F(ScriptCommandTest, SignInRefusedFailsAfterFiveAndThirty) {
  service_->set_mode("unauthorized");
  Run run = this->run(base_request());
  EXPECT_FALSE(run.value);
  EXPECT_EQ(run.error, std::string(SIGN_IN_REQUIRED_MESSAGE));
  EXPECT_EQ(run.percents, (std::vector<unsigned>{5, 30}));
}

TEST_F(ScriptCommandTest, ServiceFailuresGiveTheFallback) {
  // SCOPED_TRACE labels any failure with the mode that caused it, since both modes share one
  // expectation.
  for (const char* mode : {"error", "malformed"}) {
    SCOPED_TRACE(mode);
    service_->set_mode(mode);
    expect_fallback(run(base_request()));
  }
}

TEST_F(ScriptCommandTest, UnreachableServiceGivesTheFallback) {
  // Overrides the fixture's address for this test only. No server listens there, so the connection
  // itself fails.
  ScopedEnv nowhere("LUMAFRAME_SERVICE_URL", test::unreachable_base_url());
  expect_fallback(run(base_request()));
}

TEST_F(ScriptCommandTest, ServiceSlowerThanFifteenSecondsGivesTheFallback) {
  // The 17 s delay lies past the 15 s bound the test name gives, so this test runs at least that
  // long.
  service_->set_mode("slow", 17.0);
  expect_fallback(run(base_request()));
}

TEST_F(ScriptCommandTest, ServiceAnswerWithoutPartsIsStillTheAi) {
  // An answer with no parts still counts as AI output. full_text then consists only of the four
  // "\n\n" separators, i.e. eight newlines.
  service_->set_mode("empty");
  Run run = this->run(base_request());
  ASSERT_TRUE(run.value);
  EXPECT_EQ(parts_of(*run.value), std::make_tuple("", "", "", "", ""));
  EXPECT_EQ(run.value->full_text, "\n\n\n\n\n\n\n\n");
  EXPECT_EQ(run.value->source, "ai");

  // In "body" mode the service answers with a body text that is split into sentences. The first
  // sentence becomes the problem, the second the product, and the rest stays joined as the proof.
  service_->set_mode("body");
  run = this->run(base_request());
  ASSERT_TRUE(run.value);
  EXPECT_EQ(parts_of(*run.value),
            std::make_tuple("Stand-in hook", "First point", "Second point",
                            "Third point. Fourth point", "Stand-in call to action"));
}

// From the table: the script service is used when the provider is exactly "cloudflare"
// (case-sensitive) or when api_key is absent. An empty but present key still picks the chat
// endpoint.
TEST_F(ScriptCommandTest, ProviderAndKeyChooseThePath) {
  struct Case {
    std::string provider;
    std::optional<std::string> api_key;
    bool script_service;
  } cases[] = {
      {"cloudflare", "sk-test", true}, {"byok", std::nullopt, true}, {"byok", "", false},
      {"byok", "sk-test", false},      {"Cloudflare", "k", false},   {"", std::nullopt, true},
  };
  for (const auto& c : cases) {
    // Counts accumulate across requests, so each case resets both servers before it is checked.
    service_->reset();
    chat_->reset();
    ScriptRequest req = chat_request(chat_->base_url());
    req.provider = c.provider;
    req.api_key = c.api_key;
    Run run = this->run(req);
    ASSERT_TRUE(run.value);
    EXPECT_EQ(run.value->source, "ai");
    EXPECT_EQ(service_->request_count(), c.script_service ? 1 : 0) << c.provider;
    EXPECT_EQ(chat_->request_count(), c.script_service ? 0 : 1) << c.provider;
  }
}

TEST_F(ScriptCommandTest, ChatRequestIsExact) {
  // Trailing slashes are dropped before "/chat/completions" is appended: "/api/v1///" becomes
  // "/api/v1/chat/completions".
  Run run = this->run(chat_request(chat_->base_url() + "/api/v1///"));
  ASSERT_TRUE(run.value);
  EXPECT_EQ(parts_of(*run.value), std::make_tuple("Chat hook.", "Chat problem.", "Chat product.",
                                                   "Chat proof.", "Chat call to action."));
  EXPECT_EQ(run.value->source, "ai");
  EXPECT_EQ(run.percents, (std::vector<unsigned>{5, 30, 100}));

  nlohmann::json request = chat_->last_request();
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["path"], "/api/v1/chat/completions");
  EXPECT_EQ(test::recorded_header(request, "Authorization"), "Bearer sk-test");
  EXPECT_EQ(test::recorded_header(request, "Content-Type"), "application/json");
  // The key is sent as a Bearer header; no User-Agent is sent, as on the service path.
  EXPECT_EQ(test::recorded_header(request, "User-Agent"), std::nullopt);
  EXPECT_EQ(
      chat_->last_body(),
      R"({"max_tokens":600,"messages":[{"content":"You are a short-form video script writer. Output valid JSON with FIVE string fields: hook (attention grabber), problem (pain point deepener), product (introduce the product), proof (prices, ratings, features as social proof), cta (call to action). Each field is 1-2 sentences. No markdown.","role":"system"},{"content":"Template: hero\nLanguage: English\n\nContent:\nAcme \"Notes\" ✓\nSync everything, everywhere\n\nExtracted highlights (prices, ratings, features, CTAs):\n{\"prices\":[\"$9.99\"],\"ratings\":[\"4.8\"],\"features\":[\"Fast sync\"],\"ctas\":[\"Start free\"],\"logos\":[\"Acme\"]}\n\nIMPORTANT: write all five fields in English only, even when the content above is in another language — translate the benefits instead of copying them.\nIMPORTANT: weave these highlights into the script naturally — mention specific prices, ratings, and features.","role":"user"}],"model":"test/model","response_format":{"type":"json_object"}})");
}

TEST_F(ScriptCommandTest, ChatDefaultsAndEmptySettings) {
  ScriptRequest req = chat_request(chat_->base_url());
  // An absent model falls back to a default. An unknown language code such as "xx" is written into
  // the prompt as it stands.
  req.model = std::nullopt;
  req.lang = "xx";
  ASSERT_TRUE(run(req).value);
  nlohmann::json body = nlohmann::json::parse(chat_->last_body());
  EXPECT_EQ(body["model"], "openai/gpt-4o-mini");
  EXPECT_NE(body["messages"][1]["content"].get<std::string>().find("\nLanguage: xx\n"),
            std::string::npos);

  // An empty model is sent empty; only an absent model gets the default.
  req.model = "";
  ASSERT_TRUE(run(req).value);
  EXPECT_EQ(nlohmann::json::parse(chat_->last_body())["model"], "");

  // An empty base address stays empty: "/chat/completions" cannot be sent.
  chat_->reset();
  req.base_url = "";
  expect_fallback(run(req));
  EXPECT_EQ(chat_->request_count(), 0);
}

TEST_F(ScriptCommandTest, ChatAnswersAndTheirOutcomes) {
  // The hook must equal this text exactly, because unparsable content is kept whole as the hook.
  const std::string fenced_plain =
      "```\n{\"hook\": \"Chat hook.\", \"problem\": \"Chat problem.\", \"product\": \"Chat "
      "product.\", \"proof\": \"Chat proof.\", \"cta\": \"Chat call to action.\"}\n```";
  struct Case {
    std::string mode;
    std::tuple<std::string, std::string, std::string, std::string, std::string> parts;
  } cases[] = {
      {"fenced", {"Chat hook.", "Chat problem.", "Chat product.", "Chat proof.",
                  "Chat call to action."}},
      {"fenced-plain", {fenced_plain, "", "", "", ""}},
      {"prose", {"Here is your script: hook, problem, product, proof and cta.", "", "", "", ""}},
      {"empty-choices", {"", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    chat_->set_mode(c.mode);
    Run run = this->run(chat_request(chat_->base_url()));
    ASSERT_TRUE(run.value);
    EXPECT_EQ(parts_of(*run.value), c.parts);
    EXPECT_EQ(run.value->source, "ai");
    EXPECT_EQ(run.value->fallback_reason, "");
    EXPECT_EQ(run.percents, (std::vector<unsigned>{5, 30, 100}));
  }
}

TEST_F(ScriptCommandTest, ChatFailuresGiveTheFallback) {
  // On the chat path even a 401 gives the fallback, whereas the script service's 401 is a hard
  // sign-in error.
  for (const char* mode : {"unauthorized", "error", "malformed"}) {
    SCOPED_TRACE(mode);
    chat_->set_mode(mode);
    expect_fallback(run(chat_request(chat_->base_url())));
  }
  expect_fallback(run(chat_request(test::unreachable_base_url())));
}

// With the stand-in as HTTPS proxy, the default addresses are seen without leaving the machine.
TEST_F(ScriptCommandTest, DefaultAddressesOfServiceAndGateway) {
  // Both spellings of each variable are set because clients may read either. An empty no_proxy
  // exempts no host, so even the default addresses go through the loopback proxy.
  ScopedEnv proxy_lower("https_proxy", chat_->base_url());
  ScopedEnv proxy_upper("HTTPS_PROXY", chat_->base_url());
  ScopedEnv no_proxy_lower("no_proxy", "");
  ScopedEnv no_proxy_upper("NO_PROXY", "");
  // An empty service address is treated like an unset one, so the built-in default host is used.
  ScopedEnv default_service("LUMAFRAME_SERVICE_URL", "");

  // The run ends in the fallback. What matters is the CONNECT target the proxy recorded, which
  // shows the default host and port 443.
  expect_fallback(run(base_request()));
  EXPECT_EQ(chat_->last_request()["method"], "CONNECT");
  EXPECT_EQ(chat_->last_request()["path"], "api.lumaframe.app:443");

  ScriptRequest req = chat_request("");
  // An absent base_url selects the default gateway, whereas an empty one, tested above, sends
  // nothing at all.
  req.base_url = std::nullopt;
  expect_fallback(run(req));
  EXPECT_EQ(chat_->last_request()["path"], "openrouter.ai:443");
}

// Adds four PNG files made once per suite: p0 to p2 are 1400x900 and p3 is 300x200. Each test also
// gets its own TMPDIR, where thumbnail files are written.
class ScriptImagesTest : public ScriptCommandTest {
 protected:
  static void SetUpTestSuite() {
    // The base servers must exist before the pictures and are torn down after them, mirroring this
    // order.
    ScriptCommandTest::SetUpTestSuite();
    pictures_ = new test::ScratchDir;
    for (int i = 0; i < 4; ++i) {
      std::string size = i == 3 ? "300x200" : "1400x900";
      // A single frame of a solid colour from the lavfi source gives a real PNG of the chosen
      // size.
      auto outcome = test::run_task(run_process(
          "ffmpeg", {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
                     "color=c=blue:s=" + size, "-frames:v", "1",
                     path_text(pictures_->path / ("p" + std::to_string(i) + ".png"))}));
      ASSERT_TRUE(outcome.succeeded()) << outcome.err;
    }
  }
  static void TearDownTestSuite() {
    delete pictures_;
    ScriptCommandTest::TearDownTestSuite();
  }
  static std::string picture(int i) {
    return path_text(pictures_->path / ("p" + std::to_string(i) + ".png"));
  }
  std::vector<std::string> sent_images() {
    // The service body lists the thumbnails as strings under "images", in the order they were
    // sent.
    return nlohmann::json::parse(service_->last_body())["images"].get<std::vector<std::string>>();
  }
  // Returns -1 when the prefix is missing, the base64 does not decode, or the bytes lack the JPEG
  // start marker FF D8. Otherwise ffprobe reads the width from a scratch copy of the file.
  static int jpeg_width(const std::string& data_url) {
    const std::string prefix = "data:image/jpeg;base64,";
    if (data_url.rfind(prefix, 0) != 0) return -1;
    auto bytes = base64_decode(data_url.substr(prefix.size()));
    if (!bytes || bytes->substr(0, 2) != "\xff\xd8") return -1;
    test::ScratchDir dir;
    write_file_bytes(dir.path / "t.jpg", *bytes);
    auto probe = test::run_task(run_process(
        "ffprobe", {"-v", "error", "-show_entries", "stream=width", "-of", "csv=p=0",
                    path_text(dir.path / "t.jpg")}));
    return probe.succeeded() ? std::stoi(probe.out) : -1;
  }
  static test::ScratchDir* pictures_;
  // temp_ is declared before tmpdir_, so TMPDIR is restored before the directory is removed.
  test::ScratchDir temp_;
  ScopedEnv tmpdir_{"TMPDIR", temp_.path.string()};
};

test::ScratchDir* ScriptImagesTest::pictures_ = nullptr;

TEST_F(ScriptImagesTest, AtMostThreeThumbnailsInOrder) {
  ScriptRequest req = base_request();
  // Only the first three paths are used, in the given order: p3 at 300 wide is not enlarged, and
  // the 1400-wide pictures are scaled down to 1024.
  req.site_images = {picture(3), picture(0), picture(1), picture(2)};
  ASSERT_TRUE(run(req).value);
  std::vector<std::string> images = sent_images();
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(jpeg_width(images[0]), 300);  // a narrow picture keeps its width
  EXPECT_EQ(jpeg_width(images[1]), 1024);
  EXPECT_EQ(jpeg_width(images[2]), 1024);
  // The one thumbnail file of the process is gone again.
  EXPECT_FALSE(fs::exists(temp_dir() / ("lmf_vision_" + process_id_text() + ".jpg")));
}

TEST_F(ScriptImagesTest, PicturesThatGiveNoThumbnailStillCount) {
  write_file_bytes(temp_.path / "not-a-picture.png", "plain text");
  ScriptRequest req = base_request();
  // Unusable entries still take one of the three slots. Here the slots go to missing, p0 and the
  // text file, so only p0 yields an image and p1, fourth in the list, is never read.
  req.site_images = {path_text(temp_.path / "missing.png"), picture(0),
                     path_text(temp_.path / "not-a-picture.png"), picture(1)};
  ASSERT_TRUE(run(req).value);
  EXPECT_EQ(sent_images().size(), 1u);
  EXPECT_FALSE(fs::exists(temp_dir() / ("lmf_vision_" + process_id_text() + ".jpg")));

  // The same rule gives two: the missing file takes a slot, and p0 and p1 fill the other two.
  req.site_images = {path_text(temp_.path / "missing.png"), picture(0), picture(1), picture(2)};
  ASSERT_TRUE(run(req).value);
  EXPECT_EQ(sent_images().size(), 2u);
}

TEST_F(ScriptImagesTest, ThumbnailOfOnePicture) {
  // Called directly, a 1400-wide picture gives a 1024-wide JPEG data URL, and a missing file gives
  // an empty result.
  auto url = test::run_task(make_vision_thumbnail(picture(0)));
  ASSERT_TRUE(url);
  EXPECT_EQ(jpeg_width(*url), 1024);
  EXPECT_FALSE(test::run_task(make_vision_thumbnail(path_text(temp_.path / "missing.png"))));
}

// The whole road through the command harness: reading `req`, the events and the answer.
TEST_F(ScriptCommandTest, HarnessAnswersTheFallbackRecord) {
  service_->set_mode("error");
  // The arguments arrive as JSON under "req", read by the harness just as a client call would be.
  // The service is set to fail so that the fallback record is answered.
  test::InvokeRun outcome = test::run_invoke(
      "generate_script",
      R"({"req":{"url_content":"Acme \"Notes\" ✓\nSync everything, everywhere","template":"hero","lang":"en","provider":"cloudflare","site_images":[],"highlights":{"prices":["$9.99"],"ratings":["4.8"],"features":["Fast sync"],"ctas":["Start free"],"logos":["Acme"]}}})");
  // A fallback is a success for the harness: exit code 0 and answer kind "ok", with all three
  // events.
  EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_text;
  EXPECT_EQ(test::percents_of(outcome), (std::vector<unsigned>{5, 30, 100}));
  ASSERT_EQ(outcome.answer_kind, "ok") << outcome.answer;
  // The record's keys in declaration order.
  EXPECT_EQ(outcome.answer.rfind(
                R"({"hook":"Still doing it all by hand? Meet Acme \"Notes\" ✓.","problem":)", 0),
            0u)
      << outcome.answer;
  const nlohmann::json answer = nlohmann::json::parse(outcome.answer);
  EXPECT_EQ(answer["full_text"], EN_FALLBACK_FULL_TEXT);
  EXPECT_EQ(answer["source"], "fallback");
  EXPECT_EQ(answer["fallback_reason"], "unavailable");
  // full_text follows another key in the raw text, consistent with the fields being written in
  // declaration order.
  EXPECT_NE(outcome.answer.find(R"(,"full_text":)"), std::string::npos);
}

TEST_F(ScriptCommandTest, HarnessReportsTheSignInMessage) {
  service_->set_mode("unauthorized");
  test::InvokeRun outcome = test::run_invoke(
      "generate_script",
      R"({"req":{"url_content":"x","template":"hero","lang":"en","provider":"cloudflare","site_images":[],"highlights":{"prices":[],"ratings":[],"features":[],"ctas":[],"logos":[]},"auth_token":"expired"}})");
  // The sign-in error is the one failure that exits with 1 and an "err" answer holding the message
  // as a JSON string.
  EXPECT_EQ(outcome.exit_code, 1) << outcome.stderr_text;
  ASSERT_EQ(outcome.answer_kind, "err");
  EXPECT_EQ(nlohmann::json::parse(outcome.answer), std::string(SIGN_IN_REQUIRED_MESSAGE));
  EXPECT_EQ(test::percents_of(outcome), (std::vector<unsigned>{5, 30}));
  // The expired token is still sent as a Bearer header; the 401 comes from the server.
  EXPECT_EQ(test::recorded_header(service_->last_request(), "Authorization"), "Bearer expired");
}

// A loopback service that answers one request with "401" headers and then a body that trickles
// one byte at a time (for 20 s at most) or is cut short.
class RefusingService {
 public:
  // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname then reads
  // back. The serving thread accepts a single connection.
  explicit RefusingService(bool trickle) : trickle_(trickle) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // stop_ ends the trickle loop early. Shutting down the listener makes a serve() still blocked in
  // accept return, so join cannot hang when no client came.
  ~RefusingService() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // Serves exactly one connection and then returns.
  void serve() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    // The whole request first, so closing never resets the connection.
    std::string request;
    char buffer[4096];
    // Unknown until the header end is seen. For example, a header ending at index 200 with
    // Content-Length 350 gives 200 + 4 + 350 = 554 bytes to read.
    std::size_t wanted = std::string::npos;
    while (request.size() < wanted) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
      auto end = request.find("\r\n\r\n");
      if (end != std::string::npos && wanted == std::string::npos) {
        auto at = request.find("Content-Length: ");
        // The 16 skips the text "Content-Length: ". The at < end check ignores a match that lies
        // in the body.
        wanted = end + 4 + (at < end ? std::stoul(request.substr(at + 16)) : 0);
      }
    }
    // The head promises 400 body bytes but sends only the start of a JSON object. The body never
    // completes, so the client can only decide on the 401 status line.
    const std::string head =
        "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: "
        "400\r\n\r\n{\"error\":";
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // At most 200 × 100 ms = 20 s of single spaces. The loop stops early on stop_ or once a send
    // fails because the client closed.
    for (int i = 0; trickle_ && i < 200 && !stop_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (send(fd, " ", 1, MSG_NOSIGNAL) != 1) break;
    }
    close(fd);
  }

  bool trickle_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the test thread writes it in the destructor while serve() reads it on its own
  // thread.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(ScriptCommandTest, SignInRefusedIsDecidedOnTheStatusLine) {
  // The body either trickles or is cut at once. Both must still yield the sign-in error with
  // events 5 and 30 only.
  for (bool trickle : {true, false}) {
    SCOPED_TRACE(trickle ? "trickling body" : "cut body");
    RefusingService refusing(trickle);
    ScopedEnv service("LUMAFRAME_SERVICE_URL", refusing.base_url());
    Run run = this->run(base_request());
    EXPECT_FALSE(run.value);
    EXPECT_EQ(run.error, std::string(SIGN_IN_REQUIRED_MESSAGE));
    EXPECT_EQ(run.percents, (std::vector<unsigned>{5, 30}));
  }
}

}  // namespace
}  // namespace lf
