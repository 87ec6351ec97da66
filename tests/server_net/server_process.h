#pragma once
// The real server program started by a test, on ports of its own, stopped
// or killed when the test says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "live_server.h"
#include "net_clients.h"

namespace quill::build_paths {
extern const char* const serverBinary;  // this build's, made by CMake
}  // namespace quill::build_paths

extern char** environ;

namespace quill::testing {

// The real program, killed without warning, restarted on the same data.
class ServerProcess {
 public:
  // `extra` flags come after the ones every run has.
  ServerProcess(const std::filesystem::path& dir, std::uint16_t base, const std::vector<std::string>& extra = {})
      : _base(base) {
    const std::string tcp = std::to_string(base), ws = std::to_string(base + 1), http = std::to_string(base + 2);
    std::vector<std::string> args = {quill::build_paths::serverBinary,
                                     "--data-dir",
                                     dir.string(),
                                     "--content-dir",
                                     sourceDir(),
                                     "--tcp-port",
                                     tcp,
                                     "--ws-port",
                                     ws,
                                     "--http-port",
                                     http,
                                     "--no-relay",
                                     "--fast-password-hashing"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logPath = (dir / "server.log").string();
    // A port may be held for a moment elsewhere, by a test beside this one
    // that probes it or by some connection's source end while a server
    // stopped in this one's place: a start that could not listen is tried
    // again on the same ports, which the test and its clients know.
    for (int attempt = 0;; ++attempt) {
      std::error_code sizeError;
      const std::uintmax_t logBefore = std::filesystem::exists(logPath, sizeError)
                                           ? std::filesystem::file_size(logPath, sizeError)
                                           : 0;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      // Started in its data folder, where no assets lie: the program finds its
      // content by its content folder alone, never by where it was started.
      posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
      EXPECT_EQ(posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
      posix_spawn_file_actions_destroy(&actions);
      switch (awaitStart(logPath, static_cast<std::size_t>(logBefore))) {
        case Start::answered:
          return;
        case Start::portHeld:
          if (attempt < 60) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
          }
          ADD_FAILURE() << "the server did not start: its ports " << base << "-" << base + 2
                        << " stayed in use for a minute; its log ends:\n"
                        << logTail(logPath);
          return;
        case Start::failed:
          return;
      }
    }
  }
  // SIGKILL, a death without a word; SIGTERM, a stop the program handles.
  void kill(int signal = SIGKILL) {
    if (_pid <= 0) return;
    ::kill(_pid, signal);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _pid = 0;
  }
  // SIGSTOP and SIGCONT: the process stands still, sockets and all, as on
  // a machine that stalls, and goes on where it stood.
  void pause() const {
    if (_pid > 0) ::kill(_pid, SIGSTOP);
  }
  void resume() const {
    if (_pid > 0) ::kill(_pid, SIGCONT);
  }
  ~ServerProcess() { kill(); }
  [[nodiscard]] pid_t pid() const { return _pid; }
  [[nodiscard]] std::uint16_t tcp() const { return _base; }
  [[nodiscard]] std::uint16_t ws() const { return _base + 1; }
  [[nodiscard]] std::uint16_t http() const { return _base + 2; }

 private:
  enum class Start { answered, portHeld, failed };
  // Ready when the account service answers: within 30 s, since a server
  // loading its content beside a full test run can take more than ten.
  Start awaitStart(const std::string& logPath, std::size_t logBefore) {
    for (int i = 0; i < 600; ++i) {
      // A program that stopped on its own will never answer: say why now
      // (before asking: what answers then on its port is another's).
      int status = 0;
      if (_pid > 0 && ::waitpid(_pid, &status, WNOHANG) == _pid) {
        _pid = 0;
        if (logSince(logPath, logBefore).find("address already in use") != std::string::npos) return Start::portHeld;
        ADD_FAILURE() << "the server did not start: it ended ("
                      << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status)))
                      << ") on ports " << _base << "-" << _base + 2 << "; its log ends:\n"
                      << logTail(logPath);
        return Start::failed;
      }
      try {
        if (httpCall(static_cast<std::uint16_t>(_base + 2), "GET", "/clusters").status == 200) return Start::answered;
      } catch (const std::exception&) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the server did not start within 30 s on ports " << _base << "-" << _base + 2
                  << "; its log ends:\n"
                  << logTail(logPath);
    return Start::failed;
  }
  static std::string logSince(const std::string& path, std::size_t offset) {
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return offset < all.size() ? all.substr(offset) : std::string();
  }
  static std::string logTail(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.size() > 1500 ? all.substr(all.size() - 1500) : all;
  }

  pid_t _pid = 0;
  std::uint16_t _base;
};

}  // namespace quill::testing
