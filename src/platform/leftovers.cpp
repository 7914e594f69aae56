#include "platform/leftovers.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace lf {

namespace fs = std::filesystem;

std::string own_pid_name(const PidName& form) {
  return std::string(form.prefix) + std::to_string(::getpid()) + std::string(form.suffix);
}

std::optional<pid_t> maker_of(std::string_view name, const PidName& form) {
  if (!name.starts_with(form.prefix)) return std::nullopt;
  name.remove_prefix(form.prefix.size());
  pid_t pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || pid <= 0) return std::nullopt;
  const std::string_view rest(end, static_cast<size_t>(name.data() + name.size() - end));
  if (form.more_may_follow ? !rest.starts_with(form.suffix) : rest != form.suffix)
    return std::nullopt;
  return pid;
}

bool process_ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

void remove_leftovers(const fs::path& folder, std::initializer_list<PidName> forms) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::optional<pid_t> maker;
    for (const PidName& form : forms)
      if (!maker) maker = maker_of(name, form);
    if (!maker || !process_ended(*maker)) continue;
    if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace lf
