#pragma once
// Pictures a test keeps for a person to look at go to the folder the run
// names in QUILL_SCREENSHOT_DIR (ctest names the test's build folder), never
// to the temporary folder, where they would outlive the run.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quill::testing {

// Where to keep the picture `name`; none when the run named no folder.
inline std::optional<std::string> picturePath(const std::string& name) {
  const char* folder = std::getenv("QUILL_SCREENSHOT_DIR");
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace quill::testing
