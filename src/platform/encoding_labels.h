// The labels of the WHATWG Encoding Standard: which encoding a charset label names.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace lf {

// The standard's name of the encoding that `label` stands for ("latin1" → "windows-1252"),
// matched without ASCII case and surrounding ASCII white space; nullopt for an unknown label.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// Every label the table knows, in lower case.
std::vector<std::string_view> encoding_labels();

}  // namespace lf
