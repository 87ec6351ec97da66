#pragma once
// One complete installation: the stores, the account service on its own
// thread, the shards and their transports on the game loop, the tick.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/http_listener.h"
#include "server/password_hash.h"
#include "sim/server/step_phases.h"

namespace quill::server {

struct ServerConfig {
  std::string bindAddress = "127.0.0.1";
  std::uint16_t tcpPort = 8770;   // 0: any free port
  std::uint16_t wsPort = 8771;
  std::uint16_t httpPort = 8780;
  // Where the SQLite store, the token secret and the logs of this server live.
  std::string dataDir = "quillmoor-server-data";
  // The content pack's root (the folder holding "assets/").
  std::string contentDir;
  // A PostgreSQL connection string; empty: the embedded SQLite store.
  std::string postgres;
  std::string tokenSecret;      // empty: the secret file
  std::string tokenSecretFile;  // empty: <dataDir>/token.secret
  std::string serverId;         // empty: a name from the ports
  std::vector<std::string> shards = {"world-1"};
  std::size_t maxPlayers = 500;
  std::int64_t loginRetryAfterMs = 5'000;  // the wait a queued player is told before retrying
  std::uint64_t seed = 0;       // 0: a random seed per shard
  std::string recordPath;       // the determinism record of the first shard, when set
  std::string publicHost;       // the host the world list names; empty: the bind address
  std::vector<std::string> admins;  // user names given the "admin" role at start
  std::string filterTermsFile;  // one blocked term per line, added to the built-in list
  PasswordCost passwordCost = PasswordCost::interactive();
  int registrationsPerHour = 20;  // accounts one address may register in an hour; 0: no limit
  double reconnectGraceSeconds = 30;
  double inactivitySeconds = 900;
  double autosaveSeconds = 30;
  double intentsPerSecond = 40;
  // How often the log gets the step times of the period (count, median,
  // 99th percentile and the worst step); 0: never.
  double stepReportSeconds = 60;
  // How long a stop gives the players: each world announces its closing
  // (at the start, then at 300, 60 and 30 seconds left) and, when the time
  // is up, saves them and sends them on to another world. 0: stop at once,
  // and the players reconnect to this world when it is back.
  double drainSeconds = 0;
  // A connection no world has let in by then is closed, whatever it sends
  // (idle sockets would otherwise hold the server's every connection).
  double helloDeadlineSeconds = 30;
  // Connections each game port (TCP, WebSocket) takes at once; from one
  // address, and from one address once half of them are open.
  std::size_t maxConnections = 4096;
  std::size_t maxConnectionsPerAddress = 64;
  std::size_t crowdedConnectionsPerAddress = 16;
  // Output a connection that does not read may hold, in KiB, before a world
  // has let it in and after; past it the connection is dropped.
  std::size_t queueKibBeforeHello = 64;
  std::size_t queueKib = 8 * 1024;
  // A connection silent this long (no message, no heartbeat, no pong) has
  // lost its client; the reconnect grace counts from its last word. 0: never.
  double silenceSeconds = 15;
  HttpLimits httpLimits;
  // The relay between players' clients (co-op rooms, friend presence) on
  // ports of its own; off, this server plays no part in co-op across machines.
  bool relay = true;
  std::uint16_t relayTcpPort = 8765;  // 0: any free port
  std::uint16_t relayWsPort = 8767;
};

class ServerApp {
 public:
  // Opens the stores and binds every port; throws std::runtime_error with
  // the reason, in an operator's words, when it cannot (a port names its
  // listener, its option and the address).
  explicit ServerApp(ServerConfig config);
  ~ServerApp();

  // Runs the game loop on this thread until stop; saves every player on the way out.
  void run();
  // From any thread. With a drain time set, the first call closes the
  // worlds as drainSeconds says and run returns when they are closed; a
  // second call stops at once.
  void stop();

  [[nodiscard]] std::uint16_t tcpPort() const;
  [[nodiscard]] std::uint16_t wsPort() const;
  [[nodiscard]] std::uint16_t httpPort() const;
  // The relay's ports; 0 while it is off.
  [[nodiscard]] std::uint16_t relayTcpPort() const;
  [[nodiscard]] std::uint16_t relayWsPort() const;
  // The time each step of the shards took, in milliseconds; read after run returned.
  [[nodiscard]] const std::vector<float>& stepMillis() const;
  // The same steps' processor time on the loop's thread.
  [[nodiscard]] const std::vector<float>& stepCpuMillis() const;
  // Where each of those steps' processor time went.
  [[nodiscard]] const std::vector<sim::StepPhases>& stepPhases() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace quill::server
