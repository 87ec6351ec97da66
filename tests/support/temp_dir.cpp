// Linked into every test program with its fixed seeds: the program's own
// temporary folder, the check that the tests left it empty, and TempDir.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

fs::path outerTempFolder() {
  std::error_code ec;
  fs::path outer = fs::temp_directory_path(ec);
  return ec || outer.empty() ? fs::path("/tmp") : outer;
}

// mkdtemp over `pattern` (ending in XXXXXX); empty when it could not be made.
fs::path makeUniqueFolder(const fs::path& pattern) {
  std::string text = pattern.string();
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return {};
  return fs::path(buffer.data());
}

std::string programName() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const std::string name = ec ? std::string() : self.filename().string();
  return name.empty() ? std::string("tests") : name;
}

std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

void removeQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Made before main so that the tests, the toolkit and every child program
// started by a test find it as their temporary folder; removed at exit even
// by a program that never runs its tests (a listing, a refused seed).
class ProgramRoot {
 public:
  ProgramRoot() {
    _own = makeUniqueFolder(outerTempFolder() / ("quill-tests-" + programName() + "-XXXXXX"));
    std::error_code ec;
    if (_own.empty() || !fs::create_directory(_own / "tmp", ec)) {
      std::fprintf(stderr, "could not make the test program's temporary folder: %s\n", std::strerror(errno));
      return;
    }
    _tmp = _own / "tmp";
    ::setenv("TMPDIR", _tmp.c_str(), 1);
    // Without a session's runtime folder the toolkit makes one in the
    // temporary folder, which is no test's to leave.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((runtime == nullptr || *runtime == '\0') && fs::create_directory(_own / "runtime", ec)) {
      fs::permissions(_own / "runtime", fs::perms::owner_all, ec);
      ::setenv("XDG_RUNTIME_DIR", (_own / "runtime").c_str(), 1);
    }
  }
  ~ProgramRoot() {
    if (!_own.empty()) removeQuietly(_own);
  }
  ProgramRoot(const ProgramRoot&) = delete;
  ProgramRoot& operator=(const ProgramRoot&) = delete;

  // The tests' temporary folder; empty when it could not be made.
  [[nodiscard]] const fs::path& path() const { return _tmp; }

 private:
  fs::path _own;
  fs::path _tmp;
};

ProgramRoot& programRoot() {
  static ProgramRoot root;
  return root;
}

// What was left, by name, with the test (or the suite) it appeared in.
std::vector<std::pair<std::string, std::string>>& leftovers() {
  static std::vector<std::pair<std::string, std::string>> found;
  return found;
}

// Watches the folder around each test and each suite: an entry still there
// when its suite is over is noted against the test it appeared in and
// removed, so the next suite starts from what this one found.
class LeftoverWatch : public ::testing::EmptyTestEventListener {
 public:
  void OnTestSuiteStart(const ::testing::TestSuite& /*suite*/) override {
    _atSuiteStart = entriesOf(programRoot().path());
    _appearedIn.clear();
  }
  void OnTestStart(const ::testing::TestInfo& /*info*/) override { _atTestStart = entriesOf(programRoot().path()); }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    for (const std::string& name : entriesOf(programRoot().path())) {
      if (_atTestStart.count(name) == 0 && _appearedIn.count(name) == 0) {
        _appearedIn[name] = std::string(info.test_suite_name()) + "." + info.name();
      }
    }
  }
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    const fs::path& root = programRoot().path();
    if (root.empty()) return;
    for (const std::string& name : entriesOf(root)) {
      if (_atSuiteStart.count(name) != 0) continue;
      const auto where = _appearedIn.find(name);
      leftovers().emplace_back(
          name, where != _appearedIn.end() ? where->second : std::string("the set-up or tear-down of ") + suite.name());
      removeQuietly(root / name);
    }
  }

 private:
  std::set<std::string> _atSuiteStart;
  std::set<std::string> _atTestStart;
  std::map<std::string, std::string> _appearedIn;
};

// After every test and every other environment: the folder must be empty.
class LeftoverCheck : public ::testing::Environment {
 public:
  void TearDown() override {
    const fs::path& root = programRoot().path();
    if (root.empty()) return;
    for (const std::string& name : entriesOf(root)) {
      leftovers().emplace_back(name, "the program's own set-up or tear-down");
      removeQuietly(root / name);
    }
    if (leftovers().empty()) return;
    std::string report;
    for (const auto& [name, where] : leftovers()) report += "\n  " + name + "  (from " + where + ")";
    ADD_FAILURE() << "left in the temporary folder (removed now):" << report;
    leftovers().clear();
  }
};

const bool kWatching = [] {
  if (programRoot().path().empty()) return false;
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverWatch);
  ::testing::AddGlobalTestEnvironment(new LeftoverCheck);
  return true;
}();

}  // namespace

const std::filesystem::path& programTempRoot() {
  return programRoot().path();
}

std::string listFolder(const std::filesystem::path& folder) {
  std::string text;
  for (const std::string& name : entriesOf(folder)) text += (text.empty() ? "" : " ") + name;
  return text;
}

TempDir::TempDir(std::string_view name) {
  _path = makeUniqueFolder(outerTempFolder() / ("quill-" + std::string(name) + "-XXXXXX"));
  if (_path.empty()) {
    throw std::system_error(errno, std::generic_category(),
                            "could not make a temporary folder for " + std::string(name));
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(_path, ec);
  if (ec) std::fprintf(stderr, "could not remove %s: %s\n", _path.c_str(), ec.message().c_str());
}

}  // namespace quill::testing
