/*
 * Reads the request records out of parsed JSON and builds the exact error text for the first
 * problem found. Each record has a RecordShape: a table of fields, each with its key, whether it
 * may be left out, and a reader that fills one member and returns a Problem text. read_record
 * drives a table over either a JSON object, by sorted key, or a JSON array, by position. Nested
 * records such as Highlights and Subtitle go through read_record again. A macro stamps out the
 * public readers for both `json` and `ordered_json`, and describe builds the value texts used in
 * type errors.
 */
#include "commands/surface/request_reading.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace lf {

namespace {

// An error text, or nullopt when the value was read.
using Problem = std::optional<std::string>;

template <class J>
std::string describe(const J& v) {
  // Gives one description for each JSON value type, e.g. 5 gives "integer `5`" and true gives
  // "boolean `true`".
  switch (v.type()) {
    case J::value_t::null:
      return "null";
    case J::value_t::boolean:
      return std::string("boolean `") + (v.template get<bool>() ? "true" : "false") + "`";
    case J::value_t::number_integer:
      return "integer `" + std::to_string(v.template get<std::int64_t>()) + "`";
    case J::value_t::number_unsigned:
      return "integer `" + std::to_string(v.template get<std::uint64_t>()) + "`";
    case J::value_t::number_float: {
      char buf[64];
      // With no precision given, to_chars writes the shortest text that reads back to the same
      // double, so 0.1 stays "0.1" and 64 bytes is plenty.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.template get<double>());
      std::string text(buf, end);
      // Whole floats keep a fractional part so they read as floats: 2.0, not 2.
      if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case J::value_t::string: {
      std::string out = "string \"";
      // Bytes are read as unsigned so UTF-8 bytes (0x80 and up) pass through unchanged, while
      // control bytes are escaped.
      for (unsigned char c : v.template get_ref<const std::string&>()) {
        switch (c) {
          case '"': out += "\\\""; break;
          case '\\': out += "\\\\"; break;
          case '\n': out += "\\n"; break;
          case '\r': out += "\\r"; break;
          case '\t': out += "\\t"; break;
          default:
            if (c < 0x20 || c == 0x7F) {
              char esc[16];
              std::snprintf(esc, sizeof esc, "\\u{%x}", c);
              out += esc;
            } else {
              out.push_back(static_cast<char>(c));
            }
        }
      }
      return out + "\"";
    }
    case J::value_t::array:
      return "sequence";
    case J::value_t::object:
      return "map";
    default:
      return "bytes";
  }
}

template <class J>
std::string invalid_type(const J& v, std::string_view expected) {
  // E.g. the integer 3 where text is wanted gives "invalid type: integer `3`, expected a string".
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

template <class J>
Problem read_text(const J& v, std::string& out) {
  // On a type error `out` is left as it was.
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.template get<std::string>();
  return std::nullopt;
}

template <class J>
Problem read_optional_text(const J& v, std::optional<std::string>& out) {
  // An explicit null clears the member. A key left out never reaches here, so the member keeps its
  // default.
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  std::string text;
  if (auto p = read_text(v, text)) return p;
  out = std::move(text);
  return std::nullopt;
}

template <class J>
Problem read_text_list(const J& v, std::vector<std::string>& out) {
  // An element's error names only that element's own type, not its position. Elements read before
  // it stay in `out`.
  if (!v.is_array()) return invalid_type(v, "a sequence");
  out.clear();
  for (const auto& element : v) {
    std::string text;
    if (auto p = read_text(element, text)) return p;
    out.push_back(std::move(text));
  }
  return std::nullopt;
}

template <class J>
Problem read_number(const J& v, double& out) {
  // Integer and float values are both accepted and converted to double.
  if (!v.is_number()) return invalid_type(v, "f64");
  out = v.template get<double>();
  return std::nullopt;
}

template <class J>
Problem read_optional_number(const J& v, std::optional<double>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  double number = 0;
  if (auto p = read_number(v, number)) return p;
  out = number;
  return std::nullopt;
}

// One field of a record: its key, whether an object must hold it, whether an array must
// reach it, and how its value is read into the record.
template <class J, class R>
struct Field {
  const char* key;
  // When true, an object without this key fails with "missing field".
  bool required_in_object;
  // When true, an array that ends before this position fails with "invalid length".
  bool required_in_array;
  // Writes into its own member of the record and returns an error text or nullopt.
  Problem (*read)(const J&, R&);
};

template <class J, class R>
struct RecordShape {
  // Used in the "struct ..." parts of error texts.
  const char* name;  // "Highlights", ...
  // The order matters: array elements map to fields by position, and missing-field errors follow
  // this order.
  std::vector<Field<J, R>> fields;
};

template <class J, class R>
std::optional<int> field_index(const RecordShape<J, R>& shape, std::string_view key) {
  for (size_t i = 0; i < shape.fields.size(); ++i)
    if (key == shape.fields[i].key) return static_cast<int>(i);
  return std::nullopt;
}

template <class J, class R>
ReadResult<R> read_record(const J& value, const RecordShape<J, R>& shape) {
  // Members start from the record's initializers, e.g. ComposeRequest's template_name is "hero",
  // so fields that may be left out keep them.
  R record{};
  const size_t k = shape.fields.size();
  if (value.is_object()) {
    // Walk the keys in ascending byte order; a value type that keeps insertion order (and so
    // may hold a key twice) is sorted first, keeping repeated keys in their order.
    std::vector<std::pair<const std::string*, const J*>> entries;
    for (auto it = value.begin(); it != value.end(); ++it) entries.emplace_back(&it.key(), &*it);
    // Because keys are read in a fixed order, the first error reported does not depend on the
    // sender's key order. If both audio_path and output_path are bad, audio_path's error is the
    // one returned.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<bool> set(k, false);
    for (const auto& [key, element] : entries) {
      auto index = field_index(shape, *key);
      // Keys that name no field are ignored without error.
      if (!index) continue;
      // This can only happen with ordered_json. The stable sort keeps repeated keys next to each
      // other, so the second one fails here.
      if (set[*index]) return "duplicate field `" + *key + "`";
      // The reader's text is returned as is, without the field's name.
      if (auto p = shape.fields[*index].read(*element, record)) return *p;
      set[*index] = true;
    }
    // Missing fields are checked only after every present key has been read, so a bad value is
    // reported before an absent one. For example, {} as a ScriptRequest gives "missing field
    // `url_content`".
    for (size_t i = 0; i < k; ++i)
      if (!set[i] && shape.fields[i].required_in_object)
        return std::string("missing field `") + shape.fields[i].key + "`";
    return record;
  }
  if (value.is_array()) {
    for (size_t i = 0; i < k; ++i) {
      // E.g. [1.5] as a Subtitle reaches position 1, `text`, which is required, and gives "invalid
      // length 1, expected struct Subtitle with 2 elements".
      if (i >= value.size()) {
        if (shape.fields[i].required_in_array)
          return "invalid length " + std::to_string(value.size()) + ", expected struct " +
                 shape.name + " with " + std::to_string(k) + " elements";
        // E.g. a seven-element ScriptRequest array stops at site_images, which may be left out, so
        // highlights and auth_token keep their defaults.
        return record;  // the rest keep their defaults
      }
      if (auto p = shape.fields[i].read(value[i], record)) return *p;
    }
    // Extra elements are reported only after all k fields read well, e.g. [0, "a", 1] as a
    // Subtitle gives "invalid length 3, expected fewer elements in array".
    if (value.size() > k)
      return "invalid length " + std::to_string(value.size()) + ", expected fewer elements in array";
    return record;
  }
  // E.g. a string given for a Subtitle gives "invalid type: string \"x\", expected struct
  // Subtitle".
  return invalid_type(value, std::string("struct ") + shape.name);
}

template <class J>
const RecordShape<J, Highlights>& highlights_shape() {
  // Built once for each JSON type, on first use. All five lists are required, both in an object
  // and in an array.
  static const RecordShape<J, Highlights> shape{
      "Highlights",
      {
          {"prices", true, true, [](const J& v, Highlights& r) { return read_text_list(v, r.prices); }},
          {"ratings", true, true, [](const J& v, Highlights& r) { return read_text_list(v, r.ratings); }},
          {"features", true, true, [](const J& v, Highlights& r) { return read_text_list(v, r.features); }},
          {"ctas", true, true, [](const J& v, Highlights& r) { return read_text_list(v, r.ctas); }},
          {"logos", true, true, [](const J& v, Highlights& r) { return read_text_list(v, r.logos); }},
      }};
  return shape;
}

template <class J>
Problem read_highlights_into(const J& v, Highlights& out) {
  // Turns the variant into a Problem so Highlights can be read as one member of a larger record.
  auto result = read_record(v, highlights_shape<J>());
  if (auto* text = std::get_if<std::string>(&result)) return *text;
  out = std::get<Highlights>(std::move(result));
  return std::nullopt;
}

template <class J>
const RecordShape<J, ScriptRequest>& script_request_shape() {
  using R = ScriptRequest;
  // An object may leave out api_key, base_url and model, but an array must reach them, so it needs
  // at least 7 elements. site_images, highlights and auth_token may be left out either way.
  static const RecordShape<J, R> shape{
      "ScriptRequest",
      {
          {"url_content", true, true, [](const J& v, R& r) { return read_text(v, r.url_content); }},
          {"template", true, true, [](const J& v, R& r) { return read_text(v, r.template_name); }},
          {"lang", true, true, [](const J& v, R& r) { return read_text(v, r.lang); }},
          {"provider", true, true, [](const J& v, R& r) { return read_text(v, r.provider); }},
          {"api_key", false, true, [](const J& v, R& r) { return read_optional_text(v, r.api_key); }},
          {"base_url", false, true, [](const J& v, R& r) { return read_optional_text(v, r.base_url); }},
          {"model", false, true, [](const J& v, R& r) { return read_optional_text(v, r.model); }},
          {"site_images", false, false, [](const J& v, R& r) { return read_text_list(v, r.site_images); }},
          {"highlights", false, false, [](const J& v, R& r) { return read_highlights_into(v, r.highlights); }},
          {"auth_token", false, false, [](const J& v, R& r) { return read_optional_text(v, r.auth_token); }},
      }};
  return shape;
}

template <class J>
const RecordShape<J, TtsRequest>& tts_request_shape() {
  using R = TtsRequest;
  static const RecordShape<J, R> shape{
      "TtsRequest",
      {
          {"text", true, true, [](const J& v, R& r) { return read_text(v, r.text); }},
          {"voice", true, true, [](const J& v, R& r) { return read_text(v, r.voice); }},
          {"output_path", true, true, [](const J& v, R& r) { return read_text(v, r.output_path); }},
      }};
  return shape;
}

template <class J>
const RecordShape<J, Subtitle>& subtitle_shape() {
  using R = Subtitle;
  // Both fields are required, and `start` accepts any JSON number.
  static const RecordShape<J, R> shape{
      "Subtitle",
      {
          {"start", true, true, [](const J& v, R& r) { return read_number(v, r.start); }},
          {"text", true, true, [](const J& v, R& r) { return read_text(v, r.text); }},
      }};
  return shape;
}

template <class J>
Problem read_subtitle_list(const J& v, std::vector<Subtitle>& out) {
  // Each element may itself be an object or a two-element array.
  if (!v.is_array()) return invalid_type(v, "a sequence");
  out.clear();
  for (const auto& element : v) {
    auto result = read_record(element, subtitle_shape<J>());
    if (auto* text = std::get_if<std::string>(&result)) return *text;
    out.push_back(std::get<Subtitle>(std::move(result)));
  }
  return std::nullopt;
}

template <class J>
const RecordShape<J, ComposeRequest>& compose_request_shape() {
  using R = ComposeRequest;
  // The first four fields are required everywhere, and bgm_path only in arrays. template and
  // aspect_ratio use read_text, so a null there is a type error rather than a reset.
  static const RecordShape<J, R> shape{
      "ComposeRequest",
      {
          {"screenshot_paths", true, true, [](const J& v, R& r) { return read_text_list(v, r.screenshot_paths); }},
          {"audio_path", true, true, [](const J& v, R& r) { return read_text(v, r.audio_path); }},
          {"output_path", true, true, [](const J& v, R& r) { return read_text(v, r.output_path); }},
          {"subtitles", true, true, [](const J& v, R& r) { return read_subtitle_list(v, r.subtitles); }},
          {"bgm_path", false, true, [](const J& v, R& r) { return read_optional_text(v, r.bgm_path); }},
          {"template", false, false, [](const J& v, R& r) { return read_text(v, r.template_name); }},
          {"brand_color", false, false, [](const J& v, R& r) { return read_optional_text(v, r.brand_color); }},
          {"audio_duration", false, false, [](const J& v, R& r) { return read_optional_number(v, r.audio_duration); }},
          {"aspect_ratio", false, false, [](const J& v, R& r) { return read_text(v, r.aspect_ratio); }},
          {"site_url", false, false, [](const J& v, R& r) { return read_optional_text(v, r.site_url); }},
          {"title", false, false, [](const J& v, R& r) { return read_optional_text(v, r.title); }},
          {"site_images", false, false, [](const J& v, R& r) { return read_text_list(v, r.site_images); }},
      }};
  return shape;
}

}  // namespace

// The templates live in an unnamed namespace, so each public reader is defined here once for each
// JSON type the header declares.
#define LF_DEFINE_READERS(J)                                                                   \
  ReadResult<Highlights> read_highlights(const J& v) { return read_record(v, highlights_shape<J>()); } \
  ReadResult<ScriptRequest> read_script_request(const J& v) {                                  \
    return read_record(v, script_request_shape<J>());                                          \
  }                                                                                            \
  ReadResult<TtsRequest> read_tts_request(const J& v) { return read_record(v, tts_request_shape<J>()); } \
  ReadResult<Subtitle> read_subtitle(const J& v) { return read_record(v, subtitle_shape<J>()); } \
  ReadResult<ComposeRequest> read_compose_request(const J& v) {                                \
    return read_record(v, compose_request_shape<J>());                                         \
  }                                                                                            \
  std::string describe_json_value(const J& v) { return describe(v); }

LF_DEFINE_READERS(nlohmann::json)
LF_DEFINE_READERS(nlohmann::ordered_json)
#undef LF_DEFINE_READERS

std::optional<int> match_script_request_field(std::string_view key) {
  // Field numbers follow the table order, e.g. "template" gives 1 and "auth_token" gives 9. The
  // `json` table lists the same keys as the `ordered_json` one.
  return field_index(script_request_shape<nlohmann::json>(), key);
}

std::optional<int> match_compose_request_field(std::string_view key) {
  // E.g. "subtitles" gives 3, "template" gives 5, and an unknown key gives nullopt.
  return field_index(compose_request_shape<nlohmann::json>(), key);
}

}  // namespace lf
