// The error a command or helper fails with: its text is the whole error, shown to the user as is.
#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace lf {

// The text may hold any byte, NUL included (a path as the page sent it): read it with text(),
// since what() ends at the first NUL.
struct Failure : std::runtime_error {
  explicit Failure(const std::string& text)
      : std::runtime_error(text), whole(std::make_shared<const std::string>(text)) {}
  const std::string& text() const noexcept { return *whole; }

 private:
  std::shared_ptr<const std::string> whole;  // shared: copying an exception must not throw
};

// The whole text of any error: a Failure's every byte, another exception's what().
inline std::string error_text(const std::exception& error) {
  if (auto* failure = dynamic_cast<const Failure*>(&error)) return failure->text();
  return error.what();
}

}  // namespace lf
