// Paths and addresses reach the system (file calls, a child's arguments, a request's address) as
// C strings, which end at the first NUL: one that holds a NUL would name something other than
// what was asked for, so it is refused with its whole text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lf {

// The reason where the path is already shown, e.g. "read {path}: the path holds a NUL character".
inline constexpr std::string_view kPathHoldsNul = "the path holds a NUL character";

bool holds_nul(std::string_view text);
// "the {kind} '{text}' holds a NUL character", `kind` being "path" or "address".
std::string nul_refusal(std::string_view kind, std::string_view text);
// Throws Failure("{field}: the {kind} '{text}' holds a NUL character") for the first of `texts`
// that holds a NUL.
void refuse_nul(std::string_view field, std::string_view kind,
                const std::vector<std::string>& texts);

}  // namespace lf
