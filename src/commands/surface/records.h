// The records the commands take and answer with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lf {

struct Highlights {
  std::vector<std::string> prices;
  std::vector<std::string> ratings;
  std::vector<std::string> features;
  std::vector<std::string> ctas;
  std::vector<std::string> logos;  // logo alt texts
};

struct ScriptRequest {
  std::string url_content;
  std::string template_name;  // JSON key "template"
  std::string lang;
  std::string provider;
  std::optional<std::string> api_key;
  std::optional<std::string> base_url;
  std::optional<std::string> model;
  std::vector<std::string> site_images;
  Highlights highlights;
  std::optional<std::string> auth_token;
};

struct TtsRequest {
  std::string text;
  std::string voice;
  std::string output_path;  // read, never used: the audio always goes to the shots folder
};

struct Subtitle {
  double start = 0;  // the page's estimate; composition times its own cues
  std::string text;
};

struct ComposeRequest {
  std::vector<std::string> screenshot_paths;
  std::string audio_path;
  std::string output_path;
  std::vector<Subtitle> subtitles;
  std::optional<std::string> bgm_path;  // read, never used
  std::string template_name = "hero";   // JSON key "template"
  std::optional<std::string> brand_color;
  std::optional<double> audio_duration;
  std::string aspect_ratio = "9:16";
  std::optional<std::string> site_url;
  std::optional<std::string> title;
  std::vector<std::string> site_images;
};

struct CrawlResult {
  std::string title;
  std::string description;
  std::string h1;
  std::vector<std::string> h2s;
  std::vector<std::string> paragraphs;
  std::vector<std::string> screenshot_paths;
  std::string cleaned_text;
  Highlights highlights;
  std::vector<std::string> brand_colors;
  std::vector<std::string> site_image_paths;
};

struct ScriptResult {
  std::string hook;
  std::string problem;
  std::string product;
  std::string proof;
  std::string cta;
  std::string full_text;
  std::string source;           // "ai" or "fallback"
  std::string fallback_reason;  // "" or "unavailable"
};

struct EnvCheck {
  bool ffmpeg = false;
  bool tts = false;
  std::optional<std::string> browser;
};

std::string default_template();      // "hero"
std::string default_aspect_ratio();  // "9:16"

}  // namespace lf
