// Runs a program as an ordinary user whose processes and threads are capped, as `ulimit -u`
// caps them. The cap does not bind root, which the tests run as, so the run gets a user id of
// its own that nothing else on the machine runs as: the cap then counts only that run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lf::test {

// A user id that no process on the machine runs as.
uid_t unused_user_id();
// The words that run the rest of a command line as `user` (its own group, no other groups)
// with at most `processes` processes and threads of that user.
std::vector<std::string> as_user_with_process_cap(uid_t user, unsigned processes);
// Hands `folder` and everything under it to `user`.
void give_to_user(const std::filesystem::path& folder, uid_t user);

}  // namespace lf::test
