// Names that carry the id of the process that made them ("<prefix><pid><suffix>"), so that what
// a run that has ended left behind can be told from what a running one still uses. A process id
// says nothing across pid namespaces (two runs may share a temporary folder, not their ids), so a
// run holds a lock for as long as it lasts: on its mark in its temporary folder, and on each
// fresh file or folder it makes elsewhere. What nothing holds is over; what has no mark is not
// known to be over and stays.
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
  std::string_view ending = "";  // how the rest ends, when more follows
  mode_t held_itself = 0;  // a file type (S_IFREG, S_IFDIR): its maker locks the entry itself
                           // (of that type), not its mark
};

// The mark a run keeps, locked, in its temporary folder ("lumaframe_pid_<pid>").
inline constexpr PidName run_mark_name{"lumaframe_pid_", ""};

// This process's name of `form` (its beginning, when more may follow).
std::string own_pid_name(const PidName& form);
// The id of the process that made `name`, when `name` is of `form`.
std::optional<pid_t> maker_of(std::string_view name, const PidName& form);
// Takes a shared lock on the file or folder open as `fd`, made just now at `path`, for as long
// as `fd` stays open (waiting while a sweep holds it, when `wait`). False when the lock cannot be
// had or `path` no longer names what `fd` holds (a sweep took it first): make another then.
bool hold_as_in_use(int fd, const std::filesystem::path& path, bool wait);
// Makes this run's mark in `folder` and holds it while the answered descriptor stays open (it
// is never closed before the run ends); -1 when the folder takes no mark.
int hold_run_mark(const std::filesystem::path& folder);
// Removes the entries of `folder` that belong to this user and are over: named of one of `forms`
// with a mark in `folder` that nothing holds (a file, a link itself, or a folder with all it
// holds; the marks go last, when `forms` names them too), or, for a form held itself, an entry of
// its type that nothing holds. A `folder` that is not a real folder (a link to one, say) is left
// unread. Answers whether a run's mark was removed.
bool remove_leftovers(const std::filesystem::path& folder, std::initializer_list<PidName> forms);

}  // namespace lf
