/*
 * Checks argument conversion, the paths derived from the program's location, and the exit code
 * when the app library cannot be found.
 */
#include <gtest/gtest.h>

#include "runner/runner_support.h"

namespace quill::runner {
namespace {

TEST(RunnerSupport, ArgumentsAfterTheProgramPathInUtf8) {
  // The fourth argument ends in an incomplete UTF-8 sequence; it becomes an empty string but keeps
  // its place.
  const char* argv[] = {"/opt/quillmoor/quillmoor", "--world", "Grüße", "bad\xC3", ""};
  EXPECT_EQ(argumentsAsUtf8(5, argv), (std::vector<std::string>{"--world", "Grüße", "", ""}));
  EXPECT_TRUE(argumentsAsUtf8(1, argv).empty());
}

TEST(RunnerSupport, DataFolderAndLibraryBesideTheProgram) {
  EXPECT_EQ(dataFolderBeside("/opt/quillmoor/quillmoor"), std::filesystem::path("/opt/quillmoor/data"));
  EXPECT_EQ(appLibraryIn("/opt/quillmoor/data").filename(), "libapp.so");
}

TEST(RunnerSupport, MissingLibraryExitsOne) {
  EXPECT_EQ(runApp("/nonexistent/data", {}, nullptr), 1);
}

}  // namespace
}  // namespace quill::runner
