// quillmoor-server: with no flags, a complete server on loopback with an
// embedded SQLite store under ./quillmoor-server-data. Every flag may also
// come from the environment variable its help names (QUILLMOOR_<NAME>); a
// flag given on the command line wins.
#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>

#include "server/server_app.h"
#include "sim/server/world_sim_log.h"

// Settings are layered: the defaults in ServerConfig, then environment variables, then flags. The
// server then runs on this thread while a second one waits for signals. Returns 0 after a normal
// stop, 1 when the server cannot be built, and CLI11's own code when parsing ends the program.
int main(int argc, char** argv) {
  // The options below hold references to these fields and write into them during the parse, so c
  // has to stay in place until CLI11_PARSE is done.
  quill::server::ServerConfig c;
  // The secret itself has no flag: a command line is visible to every user of the machine.
  if (const char* secret = std::getenv("QUILLMOOR_TOKEN_SECRET"); secret != nullptr) c.tokenSecret = secret;
  // Kept apart from c.shards so that an absent --shard can be told from a given one.
  std::vector<std::string> shards;
  bool fastPasswords = false;

  CLI::App app{"Quillmoor simulation server and account service"};
  // capture_default_str reads the field as it stands now, so the help shows the default from
  // ServerConfig. A default changed after this call would not appear there.
  app.add_option("--bind", c.bindAddress, "Address to listen on")->envname("QUILLMOOR_BIND")->capture_default_str();
  // Text that does not convert to the field's type, such as letters for a port, fails the parse
  // and nothing is started.
  app.add_option("--tcp-port", c.tcpPort, "TCP line port")->envname("QUILLMOOR_TCP_PORT")->capture_default_str();
  app.add_option("--ws-port", c.wsPort, "WebSocket port (any path; \"/sim?world=ID\" names the world)")
      ->envname("QUILLMOOR_WS_PORT")
      ->capture_default_str();
  app.add_option("--http-port", c.httpPort, "Account service port")
      ->envname("QUILLMOOR_HTTP_PORT")
      ->capture_default_str();
  app.add_option("--data-dir", c.dataDir, "Folder of the SQLite store and the token secret")
      ->envname("QUILLMOOR_DATA_DIR")
      ->capture_default_str();
  // No default is captured for this option, so the help shows none; an unset value leaves the
  // field as ServerConfig made it.
  app.add_option("--content-dir", c.contentDir, "Folder holding assets/")->envname("QUILLMOOR_CONTENT_DIR");
  app.add_option("--postgres", c.postgres, "PostgreSQL connection string")->envname("QUILLMOOR_POSTGRES");
  app.add_option("--token-secret-file", c.tokenSecretFile,
                 "File of the token signing secret, mode 0600 (the secret itself may come from QUILLMOOR_TOKEN_SECRET)")
      ->envname("QUILLMOOR_TOKEN_SECRET_FILE");
  app.add_option("--server-id", c.serverId,
                 "This server's name in its cluster (default from the bind address and WebSocket port)")
      ->envname("QUILLMOOR_SERVER_ID");
  // Has no environment variable, so shards come from the command line alone. Being bound to a
  // vector, the option takes several values: "--shard a b" gives two shards.
  app.add_option("--shard", shards, "World shard ids (default world-1)");
  app.add_option("--max-players", c.maxPlayers, "Players per shard before the login queue")
      ->envname("QUILLMOOR_MAX_PLAYERS")
      ->capture_default_str();
  // In milliseconds, while the other durations among these options are in seconds: 5000 here is a
  // wait of five seconds.
  app.add_option("--login-retry-ms", c.loginRetryAfterMs, "Wait a queued player is told before retrying")
      ->envname("QUILLMOOR_LOGIN_RETRY_MS")
      ->capture_default_str();
  app.add_option("--seed", c.seed, "World seed (0: random)")->envname("QUILLMOOR_SEED")->capture_default_str();
  app.add_option("--record-intents", c.recordPath, "Write the determinism record of the first shard to this file")
      ->envname("QUILLMOOR_RECORD_INTENTS");
  app.add_option("--public-host", c.publicHost, "Host named in the world list")->envname("QUILLMOOR_PUBLIC_HOST");
  // Command line only as well: no environment variable can grant the admin role through this
  // option.
  app.add_option("--admin", c.admins, "User names that get the admin role");
  app.add_option("--filter-terms", c.filterTermsFile, "File of extra blocked chat terms, one per line")
      ->envname("QUILLMOOR_FILTER_TERMS");
  app.add_option("--inactivity-seconds", c.inactivitySeconds, "Idle time before a player is logged out")
      ->envname("QUILLMOOR_INACTIVITY_SECONDS")
      ->capture_default_str();
  app.add_option("--reconnect-grace-seconds", c.reconnectGraceSeconds,
                 "How long a dropped player stays in the world; a connection whose writes make no progress this "
                 "long is ended")
      ->envname("QUILLMOOR_RECONNECT_GRACE_SECONDS")
      ->capture_default_str();
  app.add_option("--intents-per-second", c.intentsPerSecond, "Sustained intents per connection")
      ->envname("QUILLMOOR_INTENTS_PER_SECOND")
      ->capture_default_str();
  app.add_option("--step-report-seconds", c.stepReportSeconds,
                 "How often the log gets the step times (median, 99th percentile, worst); 0: never")
      ->envname("QUILLMOOR_STEP_REPORT_SECONDS")
      ->capture_default_str();
  app.add_option("--drain-seconds", c.drainSeconds,
                 "On a stop signal, warn the players this long, then send them to another world; 0: stop at once "
                 "(a second signal always does)")
      ->envname("QUILLMOOR_DRAIN_SECONDS")
      ->capture_default_str();
  app.add_option("--registrations-per-hour", c.registrationsPerHour,
                 "Accounts one address may register in an hour (0: no limit)")
      ->envname("QUILLMOOR_REGISTRATIONS_PER_HOUR")
      ->capture_default_str();
  app.add_option("--silence-seconds", c.silenceSeconds,
                 "Close a connection its client has sent nothing on for this long (0: never)")
      ->envname("QUILLMOOR_SILENCE_SECONDS")
      ->capture_default_str();
  app.add_option("--hello-deadline-seconds", c.helloDeadlineSeconds,
                 "Close a connection no world has let in by then, whatever it sends")
      ->envname("QUILLMOOR_HELLO_DEADLINE_SECONDS")
      ->capture_default_str();
  app.add_option("--max-connections", c.maxConnections, "Connections each game port takes at once")
      ->envname("QUILLMOOR_MAX_CONNECTIONS")
      ->capture_default_str();
  app.add_option("--max-connections-per-address", c.maxConnectionsPerAddress,
                 "Connections one address (an IPv6 /64) may hold on each game port")
      ->envname("QUILLMOOR_MAX_CONNECTIONS_PER_ADDRESS")
      ->capture_default_str();
  app.add_option("--crowded-connections-per-address", c.crowdedConnectionsPerAddress,
                 "The same once half of a game port's connections are open")
      ->envname("QUILLMOOR_CROWDED_CONNECTIONS_PER_ADDRESS")
      ->capture_default_str();
  // The number is stored in KiB as given, with no conversion here: 256 is stored as 256, not as
  // 262144 bytes.
  app.add_option("--queue-kib-before-hello", c.queueKibBeforeHello,
                 "Unsent output (KiB) a connection may hold before a world lets it in")
      ->envname("QUILLMOOR_QUEUE_KIB_BEFORE_HELLO")
      ->capture_default_str();
  app.add_option("--queue-kib", c.queueKib, "Unsent output (KiB) a player's connection may hold before it is dropped")
      ->envname("QUILLMOOR_QUEUE_KIB")
      ->capture_default_str();
  // The relay for co-op rooms and friend presence.
  bool noRelay = false;
  // The flag is a negative one, so leaving it out keeps the relay on; the value is turned round
  // into c.relay after the parse.
  app.add_flag("--no-relay", noRelay, "Serve no relay for co-op rooms and friend presence")->envname("QUILLMOOR_NO_RELAY");
  app.add_option("--relay-tcp-port", c.relayTcpPort, "Relay TCP line port")
      ->envname("QUILLMOOR_RELAY_TCP_PORT")
      ->capture_default_str();
  app.add_option("--relay-ws-port", c.relayWsPort, "Relay WebSocket port (any path; \"/relay\" behind the origin)")
      ->envname("QUILLMOOR_RELAY_WS_PORT")
      ->capture_default_str();
  // No environment variable is bound, so a setting left over in the environment cannot lower the
  // hashing cost.
  app.add_flag("--fast-password-hashing", fastPasswords, "Cheapest Argon2id cost (tests and load runs only)");
  // The macro returns from main on a parse error and also after --help, so nothing below runs in
  // either case.
  CLI11_PARSE(app, argc, argv);
  // Replaces the default list rather than adding to it: with "--shard a" the server gets only a.
  if (!shards.empty()) c.shards = shards;
  c.relay = !noRelay;
  if (fastPasswords) c.passwordCost = quill::server::PasswordCost::minimum();

  // Taken before the try block so that the handler can still log when the server's constructor
  // throws.
  auto& log = quill::sim::WorldSimLog::shared();
  try {
    // c is moved from here, so every setting has to be in it by now and none may be read from it
    // afterwards.
    quill::server::ServerApp server(std::move(c));
    // Signals get an io_context of their own because run() occupies this thread. It is declared
    // after the server and so destroyed before it.
    boost::asio::io_context signals_io;
    boost::asio::signal_set signals(signals_io, SIGINT, SIGTERM);
    // Every signal is passed on: the first may begin a drain, the next ends it.
    std::function<void()> awaitSignal = [&] {
      // One async_wait delivers one signal, so the handler arms the next wait itself. It runs on
      // signalThread, which means stop() is called from there while this thread is in run().
      signals.async_wait([&](const boost::system::error_code& ec, int) {
        // An error means the wait was cancelled, not that a signal came, so neither a stop nor a
        // new wait follows.
        if (ec) return;
        server.stop();
        awaitSignal();
      });
    };
    // Armed before the thread starts: an io_context with no pending work returns from run() at
    // once, and the thread would end without hearing a signal.
    awaitSignal();
    std::thread signalThread([&signals_io] { signals_io.run(); });
    server.run();
    // A wait is still pending here, since each signal arms another, so signals_io.run() would not
    // return by itself and the join would hang.
    signals_io.stop();
    // The handler refers to server, signals and awaitSignal by reference; joining first keeps them
    // alive until it can no longer run.
    signalThread.join();
  } catch (const std::exception& e) {
    // For example, an exception from the ServerApp constructor ends here as one fatal line with
    // its text, and the exit status of 1 tells a supervisor or script that the start failed.
    log.write(quill::sim::LogLevel::fatal, "server could not run", {{"cause", e.what()}});
    return 1;
  }
  return 0;
}
