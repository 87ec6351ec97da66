#pragma once
// Folders and files a test makes under the temporary folder go with the test,
// whether it passes, fails an assertion half-way or throws.
//
// Every test program runs in a temporary folder of its own (TMPDIR and the
// toolkit's temporary path point into it from before main): whatever a test,
// a server it starts or a child program leaves there is named as a failure
// of the program, with the test it appeared in, and then removed, so a run
// leaves nothing behind in the system's temporary folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace quill::testing {

// An empty folder <temporary folder>/quill-<name>-XXXXXX, a name no other
// test, run or program holds; removed with all it holds when the object goes.
class TempDir {
 public:
  explicit TempDir(std::string_view name = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&&) = delete;
  TempDir& operator=(TempDir&&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return _path; }
  [[nodiscard]] std::string string() const { return _path.string(); }
  [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& part) const { return _path / part; }
  // Where a path is asked for (a store's folder, a config's data folder).
  operator const std::filesystem::path&() const { return _path; }  // NOLINT(google-explicit-constructor)

 private:
  std::filesystem::path _path;
};

// The temporary folder of this test program (made before main, removed after
// the last test): what the tests make in the temporary folder lands in it.
[[nodiscard]] const std::filesystem::path& programTempRoot();

// Everything directly under `folder`, by name, sorted (none when it is absent).
[[nodiscard]] std::string listFolder(const std::filesystem::path& folder);

}  // namespace quill::testing
