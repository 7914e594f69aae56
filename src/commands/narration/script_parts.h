// The five texts of a video script, as an AI answer or the fallback script yields them.
#pragma once

#include <string>
#include <variant>

namespace lf {

struct ScriptParts {
  std::string hook;
  std::string problem;
  std::string product;
  std::string proof;
  std::string cta;
};

// What one AI path yields: the parts, or an error text.
using ScriptAttempt = std::variant<ScriptParts, std::string>;

}  // namespace lf
