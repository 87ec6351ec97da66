// The temporary folders of the tests: a TempDir goes with its test however the
// test ends, and a test program that leaves anything in its temporary folder
// fails, naming what was left and the test it appeared in.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string output;
};

// Runs `command` through the shell with its errors in its output.
Outcome runShell(const std::string& command) {
  Outcome run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

// This test program again, running only the planted tests `filter` names.
Outcome runPlanted(const std::string& filter) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  return runShell(quoted(self.string()) + " --gtest_also_run_disabled_tests --gtest_filter=" + quoted(filter));
}

void touch(const fs::path& file) {
  std::ofstream(file) << "left\n";
}

TEST(TempDir, IsAnEmptyFolderOfItsOwnInTheProgramsTemporaryFolder) {
  const TempDir first("store");
  const TempDir second("store");
  EXPECT_TRUE(fs::is_directory(first.path()));
  EXPECT_TRUE(fs::is_empty(first.path()));
  EXPECT_NE(first.path(), second.path());
  EXPECT_EQ(first.path().parent_path(), programTempRoot());
  EXPECT_EQ(first.path().filename().string().rfind("quill-store-", 0), 0u) << first.string();
  EXPECT_EQ(first / "a.sqlite", first.path() / "a.sqlite");
  const fs::path& asPath = second;
  EXPECT_EQ(asPath, second.path());
}

TEST(TempDir, GoesWithAllItHoldsWhenItsScopeEnds) {
  fs::path kept;
  {
    const TempDir dir("nested");
    kept = dir.path();
    fs::create_directories(dir / "a" / "b");
    touch(dir / "a" / "b" / "store.sqlite");
    touch(dir / "keys.json");
  }
  EXPECT_FALSE(fs::exists(kept)) << kept;
  EXPECT_EQ(listFolder(programTempRoot()), "");
}

TEST(TempDir, GoesWhenTheTestThrowsPastIt) {
  fs::path kept;
  try {
    const TempDir dir("thrown");
    kept = dir.path();
    touch(dir / "half-written");
    throw std::runtime_error("a fault half-way");
  } catch (const std::runtime_error&) {
  }
  ASSERT_FALSE(kept.empty());
  EXPECT_FALSE(fs::exists(kept)) << kept;
}

TEST(ProgramTempRoot, IsTheTemporaryFolderOfTheProgramAndOfWhatItStarts) {
  const fs::path& root = programTempRoot();
  ASSERT_FALSE(root.empty());
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_EQ(fs::temp_directory_path(), root);
  const char* tmpdir = std::getenv("TMPDIR");
  ASSERT_NE(tmpdir, nullptr);
  EXPECT_EQ(fs::path(tmpdir), root);
  // A child program finds it through its environment.
  const Outcome child = runShell("printf %s \"$TMPDIR\"");
  EXPECT_EQ(child.output, root.string());
  // The toolkit's runtime folder is never one the tests would have to remove.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr);
  EXPECT_TRUE(fs::is_directory(runtime));
  EXPECT_NE(fs::path(runtime).parent_path(), root);
}

// What a planted test does, and what its program must then say.
struct PlantedCase {
  const char* filter;
  bool exitsClean;
  std::optional<std::string> reported;  // the line naming what was left
};

TEST(LeftoverCheck, NamesWhatATestLeftAndFailsTheProgramYetLeavesNothing) {
  const PlantedCase cases[] = {
      {"DISABLED_Planted.AFileIsLeft", false, "planted-file  (from DISABLED_Planted.AFileIsLeft)"},
      {"DISABLED_Planted.AFolderIsLeft", false, "planted-folder  (from DISABLED_Planted.AFolderIsLeft)"},
      {"DISABLED_Planted.AChildProgramLeavesAFile", false,
       "planted-by-child  (from DISABLED_Planted.AChildProgramLeavesAFile)"},
      {"DISABLED_PlantedSuite.*", false, "planted-by-suite  (from the set-up or tear-down of DISABLED_PlantedSuite)"},
      // Failing and throwing tests whose folders are guarded leave nothing.
      {"DISABLED_Planted.AFailedAssertionLeavesNothing", false, std::nullopt},
      {"DISABLED_Planted.AThrowLeavesNothing", false, std::nullopt},
      {"DISABLED_Planted.ACleanTestLeavesNothing", true, std::nullopt},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.filter);
    const Outcome run = runPlanted(c.filter);
    ASSERT_NE(run.output.find("[==========]"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode == 0, c.exitsClean) << run.output;
    if (c.reported) {
      EXPECT_NE(run.output.find("left in the temporary folder (removed now):\n  " + *c.reported), std::string::npos)
          << run.output;
    } else {
      EXPECT_EQ(run.output.find("left in the temporary folder"), std::string::npos) << run.output;
    }
    // The program's own folder went with it, whatever its tests left in it.
    EXPECT_EQ(listFolder(programTempRoot()), "");
  }
}

// Each item is what the wrapper ctest runs every test through is given, the
// exit code it must end with and the leftover it must name, if any.
struct WrapperCase {
  const char* command;
  int exitCode;
  const char* reported;
};

TEST(OwnTmpdir, PassesTheExitCodeOnAndFailsANamedLeftoverYetLeavesNothing) {
  const char* source = std::getenv("QUILL_SOURCE_DIR");
  const std::string wrapper = std::string(source != nullptr ? source : ".") + "/tests/support/own-tmpdir";
  ASSERT_TRUE(fs::exists(wrapper)) << wrapper;
  const WrapperCase cases[] = {
      {"true", 0, nullptr},
      {"exit 3", 3, nullptr},
      {"touch \"$TMPDIR/keys.json\"", 1, "  keys.json\n"},
      {"mkdir \"$TMPDIR/quill-play-1\" && touch \"$TMPDIR/quill-play-1/store.sqlite\"", 1, "  quill-play-1/\n"},
      // A failing test that also leaves something keeps its own exit code.
      {"touch \"$TMPDIR/server.log\"; exit 4", 4, "  server.log\n"},
      // Made and removed again by the test: nothing to say.
      {"d=$(mktemp -d) && touch \"$d/x\" && rm -r \"$d\"", 0, nullptr},
  };
  const TempDir outer("outer");
  for (const WrapperCase& c : cases) {
    SCOPED_TRACE(c.command);
    const Outcome run =
        runShell("TMPDIR=" + quoted(outer.string()) + " " + quoted(wrapper) + " sh -c " + quoted(c.command));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    if (c.reported != nullptr) {
      EXPECT_NE(run.output.find(std::string("left in the temporary folder (removed now):\n") + c.reported),
                std::string::npos)
          << run.output;
    } else {
      EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(listFolder(outer.path()), "");
  }
}

// The planted tests, run only by the checks above in a program of their own.

TEST(DISABLED_Planted, AFileIsLeft) {
  touch(fs::temp_directory_path() / "planted-file");
}

TEST(DISABLED_Planted, AFolderIsLeft) {
  fs::create_directories(fs::temp_directory_path() / "planted-folder" / "inner");
  touch(fs::temp_directory_path() / "planted-folder" / "inner" / "store.sqlite");
}

TEST(DISABLED_Planted, AChildProgramLeavesAFile) {
  EXPECT_EQ(std::system("touch \"$TMPDIR/planted-by-child\""), 0);
}

TEST(DISABLED_Planted, AFailedAssertionLeavesNothing) {
  const TempDir dir("failing");
  touch(dir / "keys.json");
  ASSERT_TRUE(false) << "planted failure";
}

TEST(DISABLED_Planted, AThrowLeavesNothing) {
  const TempDir dir("throwing");
  touch(dir / "keys.json");
  throw std::runtime_error("planted throw");
}

TEST(DISABLED_Planted, ACleanTestLeavesNothing) {
  const TempDir dir("clean");
  touch(dir / "keys.json");
  EXPECT_TRUE(fs::exists(dir / "keys.json"));
}

class DISABLED_PlantedSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fs::create_directories(fs::temp_directory_path() / "planted-by-suite"); }
};

TEST_F(DISABLED_PlantedSuite, FirstTest) {
  SUCCEED();
}
TEST_F(DISABLED_PlantedSuite, SecondTest) {
  SUCCEED();
}

}  // namespace
}  // namespace quill::testing
