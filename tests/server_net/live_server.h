#pragma once
// A real server inside the test's own process: loopback ports the system
// picks, the repository's content, and its game loop on a thread of its own
// for as long as the object lives.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "server/server_app.h"

namespace quill::testing {

// The repository the tests run in; ctest names it in QUILL_SOURCE_DIR.
inline std::string sourceDir() {
  const char* root = std::getenv("QUILL_SOURCE_DIR");
  return root != nullptr ? root : ".";
}

// An empty folder of this process under the temporary folder.
inline std::filesystem::path freshDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("quill-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The secret the server signs its tokens with, for tests that make their own.
inline const std::string kLiveServerSecret = "live-server-test-secret-0123456789abcdef";

class LiveServer {
 public:
  // Keeps what the test chose in `config` (its data folder, shards, limits,
  // secret); the ports, the content and the quick password cost are the test's.
  explicit LiveServer(server::ServerConfig config) : _dataDir(config.dataDir) {
    config.bindAddress = "127.0.0.1";
    config.tcpPort = config.wsPort = config.httpPort = 0;
    config.contentDir = sourceDir();
    if (config.tokenSecret.empty()) config.tokenSecret = kLiveServerSecret;
    config.passwordCost = server::PasswordCost::minimum();
    _app = std::make_unique<server::ServerApp>(std::move(config));
    _thread = std::thread([this] { _app->run(); });
  }
  // The same over a fresh folder named `name`, removed when the server stops.
  // (A plain text, so that a config written in braces is never taken for a name.)
  explicit LiveServer(const char* name, server::ServerConfig config = {})
      : LiveServer(withDataDir(std::move(config), freshDir(name))) {
    _removeDataDir = true;
  }
  ~LiveServer() {
    _app->stop();
    _thread.join();
    if (_removeDataDir) {
      std::error_code ec;
      std::filesystem::remove_all(_dataDir, ec);
    }
  }
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  [[nodiscard]] server::ServerApp& app() { return *_app; }
  [[nodiscard]] int tcp() const { return _app->tcpPort(); }
  [[nodiscard]] int ws() const { return _app->wsPort(); }
  [[nodiscard]] std::uint16_t http() const { return _app->httpPort(); }
  [[nodiscard]] std::string httpOrigin() const { return "http://127.0.0.1:" + std::to_string(http()); }

 private:
  static server::ServerConfig withDataDir(server::ServerConfig config, const std::filesystem::path& dir) {
    config.dataDir = dir.string();
    return config;
  }

  std::filesystem::path _dataDir;
  bool _removeDataDir = false;
  std::unique_ptr<server::ServerApp> _app;
  std::thread _thread;
};

}  // namespace quill::testing
