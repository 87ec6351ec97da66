// quillmoor-server: with no flags, a complete server on loopback with an
// embedded SQLite store under ./quillmoor-server-data.
#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "server/server_app.h"
#include "sim/server/world_sim_log.h"

namespace {

// A flag's default from the environment: QUILLMOOR_<NAME>.
std::string env(const char* name, std::string fallback = {}) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : std::move(fallback);
}

}  // namespace

int main(int argc, char** argv) {
  quill::server::ServerConfig c;
  c.bindAddress = env("QUILLMOOR_BIND", c.bindAddress);
  c.dataDir = env("QUILLMOOR_DATA_DIR", c.dataDir);
  c.contentDir = env("QUILLMOOR_CONTENT_DIR");
  c.postgres = env("QUILLMOOR_POSTGRES");
  c.tokenSecret = env("QUILLMOOR_TOKEN_SECRET");
  c.tokenSecretFile = env("QUILLMOOR_TOKEN_SECRET_FILE");
  c.publicHost = env("QUILLMOOR_PUBLIC_HOST");
  std::vector<std::string> shards;
  bool fastPasswords = false;

  CLI::App app{"Quillmoor simulation server and account service"};
  app.add_option("--bind", c.bindAddress, "Address to listen on (QUILLMOOR_BIND)")->capture_default_str();
  app.add_option("--tcp-port", c.tcpPort, "TCP line port")->capture_default_str();
  app.add_option("--ws-port", c.wsPort, "WebSocket port")->capture_default_str();
  app.add_option("--http-port", c.httpPort, "Account service port")->capture_default_str();
  app.add_option("--data-dir", c.dataDir, "Folder of the SQLite store and the token secret (QUILLMOOR_DATA_DIR)")
      ->capture_default_str();
  app.add_option("--content-dir", c.contentDir, "Folder holding assets/ (QUILLMOOR_CONTENT_DIR)");
  app.add_option("--postgres", c.postgres, "PostgreSQL connection string (QUILLMOOR_POSTGRES)");
  app.add_option("--token-secret-file", c.tokenSecretFile,
                 "File of the token signing secret, mode 0600 (QUILLMOOR_TOKEN_SECRET_FILE; the secret itself may "
                 "come from QUILLMOOR_TOKEN_SECRET)");
  app.add_option("--shard", shards, "World shard ids (default world-1)");
  app.add_option("--max-players", c.maxPlayers, "Players per shard before the login queue")->capture_default_str();
  app.add_option("--login-retry-ms", c.loginRetryAfterMs, "Wait a queued player is told before retrying")
      ->capture_default_str();
  app.add_option("--seed", c.seed, "World seed (0: random)")->capture_default_str();
  app.add_option("--record-intents", c.recordPath, "Write the determinism record of the first shard to this file");
  app.add_option("--public-host", c.publicHost, "Host named in the world list (QUILLMOOR_PUBLIC_HOST)");
  app.add_option("--admin", c.admins, "User names that get the admin role");
  app.add_option("--filter-terms", c.filterTermsFile, "File of extra blocked chat terms, one per line");
  app.add_option("--inactivity-seconds", c.inactivitySeconds, "Idle time before a player is logged out")
      ->capture_default_str();
  app.add_option("--reconnect-grace-seconds", c.reconnectGraceSeconds, "How long a dropped player stays in the world")
      ->capture_default_str();
  app.add_option("--intents-per-second", c.intentsPerSecond, "Sustained intents per connection")->capture_default_str();
  app.add_option("--step-report-seconds", c.stepReportSeconds,
                 "How often the log gets the step times (median, 99th percentile, worst); 0: never")
      ->capture_default_str();
  app.add_flag("--fast-password-hashing", fastPasswords, "Cheapest Argon2id cost (tests and load runs only)");
  CLI11_PARSE(app, argc, argv);
  if (!shards.empty()) c.shards = shards;
  if (fastPasswords) c.passwordCost = quill::server::PasswordCost::minimum();

  auto& log = quill::sim::WorldSimLog::shared();
  try {
    quill::server::ServerApp server(std::move(c));
    boost::asio::io_context signals_io;
    boost::asio::signal_set signals(signals_io, SIGINT, SIGTERM);
    signals.async_wait([&server](const boost::system::error_code& ec, int) {
      if (!ec) server.stop();
    });
    std::thread signalThread([&signals_io] { signals_io.run(); });
    server.run();
    signals_io.stop();
    signalThread.join();
  } catch (const std::exception& e) {
    log.write(quill::sim::LogLevel::fatal, "server could not run", {{"cause", e.what()}});
    return 1;
  }
  return 0;
}
