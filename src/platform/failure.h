// The error a command or helper fails with: its text is the whole error, shown to the user as is.
#pragma once

#include <stdexcept>
#include <string>

namespace lf {

struct Failure : std::runtime_error {
  explicit Failure(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace lf
