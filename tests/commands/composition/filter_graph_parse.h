// A reader of ffmpeg filter-graph text that follows libavfilter's own rules (av_get_token at
// the graph level, then again for each filter's "key=value:..." options), so a test can see
// exactly which filters and option values ffmpeg will build from a graph.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lf::test {

struct ParsedFilter {
  std::string name;
  std::vector<std::pair<std::string, std::string>> options;  // in order; key empty if positional
};

// av_get_token: reads up to an unquoted, unescaped character of `terms`; '\' escapes one
// character, '...' quotes; leading white space skipped, trailing unescaped white space dropped.
inline std::string read_token(std::string_view& text, std::string_view terms) {
  const std::string_view ws = " \n\t\r";
  std::size_t p = 0;
  while (p < text.size() && ws.find(text[p]) != std::string_view::npos) ++p;
  std::string out;
  std::size_t end = 0;  // length of out that is protected from trimming
  while (p < text.size() && terms.find(text[p]) == std::string_view::npos) {
    char c = text[p++];
    if (c == '\\' && p < text.size()) {
      out += text[p++];
      end = out.size();
    } else if (c == '\'') {
      while (p < text.size() && text[p] != '\'') out += text[p++];
      if (p < text.size()) {
        ++p;
        end = out.size();
      }
    } else {
      out += c;
    }
  }
  while (out.size() > end && ws.find(out.back()) != std::string_view::npos) out.pop_back();
  text.remove_prefix(p);
  return out;
}

// The filters of one chain text "[in]f1=opts,f2=opts[out]" (labels skipped).
inline std::vector<ParsedFilter> parse_chain(std::string_view chain, std::string* error) {
  std::vector<ParsedFilter> filters;
  auto skip_labels = [&] {
    while (!chain.empty() && (chain.front() == ' ' || chain.front() == '\n')) chain.remove_prefix(1);
    while (!chain.empty() && chain.front() == '[') {
      auto close = chain.find(']');
      if (close == std::string_view::npos) {
        *error = "unterminated label";
        chain = {};
        return;
      }
      chain.remove_prefix(close + 1);
    }
  };
  skip_labels();
  while (!chain.empty()) {
    std::size_t name_end = 0;
    while (name_end < chain.size() && std::string_view("=,;[]").find(chain[name_end]) ==
                                          std::string_view::npos)
      ++name_end;
    ParsedFilter filter{std::string(chain.substr(0, name_end)), {}};
    chain.remove_prefix(name_end);
    if (!chain.empty() && chain.front() == '=') {
      chain.remove_prefix(1);
      std::string opts = read_token(chain, "[],;");
      std::string_view rest = opts;
      while (!rest.empty()) {
        std::string_view probe = rest;
        std::string key;
        std::size_t k = 0;
        while (k < probe.size() && (std::isalnum(static_cast<unsigned char>(probe[k])) ||
                                    std::string_view("-_/.").find(probe[k]) != std::string_view::npos))
          ++k;
        if (k > 0 && k < probe.size() && probe[k] == '=') {
          key = std::string(probe.substr(0, k));
          rest.remove_prefix(k + 1);
        }
        std::string value = read_token(rest, ":");
        filter.options.push_back({key, value});
        if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
      }
    }
    filters.push_back(std::move(filter));
    skip_labels();
    if (!chain.empty() && chain.front() == ',') {
      chain.remove_prefix(1);
      skip_labels();
    } else if (!chain.empty()) {
      *error = "unexpected text after a filter: " + std::string(chain.substr(0, 20));
      break;
    }
  }
  return filters;
}

// The chains of a graph, split at unquoted, unescaped ';' the way the graph reader does.
inline std::vector<std::string> split_chains(std::string_view graph) {
  std::vector<std::string> chains;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < graph.size(); ++i) {
    char c = graph[i];
    if (!quoted && c == '\\' && i + 1 < graph.size()) {
      current += c;
      current += graph[++i];
    } else if (c == '\'') {
      quoted = !quoted;
      current += c;
    } else if (!quoted && c == ';') {
      chains.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  chains.push_back(current);
  return chains;
}

}  // namespace lf::test
