// A small tmpfs mounted over a folder for one test: a disk that fills up. Mounting needs root;
// where it is refused, `mounted` stays false and the test skips itself.
#pragma once

#include <filesystem>
#include <string>

#include <sys/mount.h>

namespace lf::test {

struct SmallDisk {
  SmallDisk(std::filesystem::path at, std::size_t bytes) : folder(std::move(at)) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  std::filesystem::path folder;
  bool mounted = false;
};

}  // namespace lf::test
