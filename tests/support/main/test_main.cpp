// The entry point of every test program: each run gets its own temporary folder (TMPDIR), so
// suites that run in parallel never share the fixed-name shots folder or the output folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string base = std::filesystem::temp_directory_path() / "lf_tests_XXXXXX";
  char* dir = mkdtemp(base.data());
  if (dir) setenv("TMPDIR", dir, 1);
  int rc = RUN_ALL_TESTS();
  if (dir && !std::getenv("LUMAFRAME_KEEP_TEST_TMP")) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return rc;
}
