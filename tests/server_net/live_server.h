#pragma once
// A real server inside the test's own process: loopback ports the system
// picks, the repository's content, and its game loop on a thread of its own
// for as long as the object lives.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "server/server_app.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {

// The repository the tests run in; ctest names it in QUILL_SOURCE_DIR.
inline std::string sourceDir() {
  const char* root = std::getenv("QUILL_SOURCE_DIR");
  return root != nullptr ? root : ".";
}

// An empty folder of its own under the temporary folder, removed with all
// that a server or a test wrote in it when the returned guard goes.
inline TempDir freshDir(const std::string& name) {
  return TempDir(name);
}

// The secret the server signs its tokens with, for tests that make their own.
inline const std::string kLiveServerSecret = "live-server-test-secret-0123456789abcdef";

class LiveServer {
 public:
  // The ports a server listened on, for one that comes back in its place.
  struct Ports {
    int tcp = 0, ws = 0, http = 0, relayTcp = 0, relayWs = 0;
  };
  // Keeps what the test chose in `config` (its data folder, shards, limits,
  // secret); the content and the quick password cost are the test's, and the
  // ports are free ones the system picks unless `ports` names those of a
  // server that stopped (a restart in its place).
  explicit LiveServer(server::ServerConfig config) : LiveServer(std::move(config), Ports{}) {}
  LiveServer(server::ServerConfig config, Ports ports) {
    config.bindAddress = "127.0.0.1";
    config.tcpPort = static_cast<std::uint16_t>(ports.tcp);
    config.wsPort = static_cast<std::uint16_t>(ports.ws);
    config.httpPort = static_cast<std::uint16_t>(ports.http);
    config.relayTcpPort = static_cast<std::uint16_t>(ports.relayTcp);
    config.relayWsPort = static_cast<std::uint16_t>(ports.relayWs);
    config.contentDir = sourceDir();
    if (config.tokenSecret.empty()) config.tokenSecret = kLiveServerSecret;
    config.passwordCost = server::PasswordCost::minimum();
    // Back in a stopped server's place, a port may still be held for a
    // moment by some other connection's source end (a client's own retry
    // among them): such a start is tried again for a while.
    const bool inPlace = ports.tcp != 0 || ports.ws != 0 || ports.http != 0 || ports.relayTcp != 0 || ports.relayWs != 0;
    for (int attempt = 0;; ++attempt) {
      try {
        _app = std::make_unique<server::ServerApp>(config);
        break;
      } catch (const std::runtime_error& e) {
        if (!inPlace || attempt >= 60 || std::string(e.what()).find("address already in use") == std::string::npos)
          throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    }
    _thread = std::thread([this] { _app->run(); });
  }
  // The same over a fresh folder named `name`, removed when the server stops.
  // (A plain text, so that a config written in braces is never taken for a name.)
  explicit LiveServer(const char* name, server::ServerConfig config = {})
      : LiveServer(std::make_unique<TempDir>(name), std::move(config)) {}
  ~LiveServer() {
    _app->stop();
    _thread.join();
  }
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  [[nodiscard]] server::ServerApp& app() { return *_app; }
  [[nodiscard]] int tcp() const { return _app->tcpPort(); }
  [[nodiscard]] int ws() const { return _app->wsPort(); }
  [[nodiscard]] std::uint16_t http() const { return _app->httpPort(); }
  [[nodiscard]] int relayTcp() const { return _app->relayTcpPort(); }
  [[nodiscard]] int relayWs() const { return _app->relayWsPort(); }
  [[nodiscard]] Ports ports() const { return {tcp(), ws(), http(), relayTcp(), relayWs()}; }
  [[nodiscard]] std::string httpOrigin() const { return "http://127.0.0.1:" + std::to_string(http()); }

 private:
  LiveServer(std::unique_ptr<TempDir> dir, server::ServerConfig config)
      : LiveServer(withDataDir(std::move(config), dir->path())) {
    _ownDir = std::move(dir);
  }
  static server::ServerConfig withDataDir(server::ServerConfig config, const std::filesystem::path& dir) {
    config.dataDir = dir.string();
    return config;
  }

  // Declared before the server: it goes after the server has stopped.
  std::unique_ptr<TempDir> _ownDir;
  std::unique_ptr<server::ServerApp> _app;
  std::thread _thread;
};

}  // namespace quill::testing
