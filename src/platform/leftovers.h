// Names that carry the id of the process that made them ("<prefix><pid><suffix>"), so that what
// a run that has ended left behind can be told from what a running one still uses.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace lf {

struct PidName {
  std::string_view prefix;
  std::string_view suffix;
  bool more_may_follow = false;  // the suffix begins the rest (a counter, a random part)
};

// This process's name of `form` (its beginning, when more may follow).
std::string own_pid_name(const PidName& form);
// The id of the process that made `name`, when `name` is of `form`.
std::optional<pid_t> maker_of(std::string_view name, const PidName& form);
// True when no process has that id any more.
bool process_ended(pid_t pid);
// Removes the entries of `folder` (a file, a link itself, or a folder with all it holds) whose
// name is of one of `forms`, that belong to this user and whose maker has ended. A `folder` that
// is not a real folder (a link to one, say) is left unread.
void remove_leftovers(const std::filesystem::path& folder, std::initializer_list<PidName> forms);

}  // namespace lf
