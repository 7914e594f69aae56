#include "support/process_cap.h"

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include <unistd.h>

namespace lf::test {

namespace fs = std::filesystem;

namespace {

// The real user ids of every process (the cap counts processes by their real user).
std::set<uid_t> user_ids_in_use() {
  std::set<uid_t> used;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream status(it->path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (!line.starts_with("Uid:")) continue;
      std::istringstream ids(line.substr(4));
      uid_t real = 0;
      if (ids >> real) used.insert(real);
      break;
    }
  }
  return used;
}

}  // namespace

uid_t unused_user_id() {
  const std::set<uid_t> used = user_ids_in_use();
  std::random_device rd;
  for (;;) {
    const uid_t candidate = 200000 + rd() % 800000;
    if (!used.count(candidate)) return candidate;
  }
}

std::vector<std::string> as_user_with_process_cap(uid_t user, unsigned processes) {
  const std::string id = std::to_string(user);
  // The checkout may lie in a folder only its owner can enter (a `mktemp -d` clone): the fresh user
  // keeps the right to read and search any folder, which leaves the process cap as it is.
  return {"/usr/bin/setpriv", "--reuid", id, "--regid", id, "--clear-groups",
          "--inh-caps=+dac_read_search", "--ambient-caps=+dac_read_search",
          "/usr/bin/prlimit", "--nproc=" + std::to_string(processes), "--"};
}

void give_to_user(const fs::path& folder, uid_t user) {
  ::lchown(folder.c_str(), user, user);
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    ::lchown(entry.path().c_str(), user, user);
}

}  // namespace lf::test
