/*
 * Passes JSON messages between servers as PostgreSQL notifications, over two libpq connections.
 * The constructor issues LISTEN before it starts the thread; from then on that thread alone uses
 * _listener, which therefore has no lock, while publish calls share _publisher under
 * _publishMutex. PostgreSQL keeps nothing for a session that is not listening, so what is sent
 * while the listening connection is down never reaches this server.
 */
#include "server/cluster_bus.h"

#include <libpq-fe.h>
#include <sys/select.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "sim/protocol/wire_parse.h"
#include "sim/server/world_sim_log.h"

namespace quill::server {

struct ClusterBus::Connection {
  PGconn* conn = nullptr;
  explicit Connection(const std::string& conninfo) : conn(PQconnectdb(conninfo.c_str())) {
    // PQconnectdb returns an object to be freed even when it fails. The destructor does not run
    // after a throwing constructor, so that happens here, once the error text is copied.
    if (PQstatus(conn) != CONNECTION_OK) {
      const std::string why = PQerrorMessage(conn);
      PQfinish(conn);
      conn = nullptr;
      throw std::runtime_error("cluster bus: cannot connect: " + why);
    }
  }
  ~Connection() {
    if (conn != nullptr) PQfinish(conn);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  [[nodiscard]] bool ok() const { return conn != nullptr && PQstatus(conn) == CONNECTION_OK; }
  // One command; true when it succeeded.
  bool run(const char* sql, const std::vector<std::string>& params = {}) const {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    PGresult* r = PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    PQclear(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
};

namespace {

// NOTIFY's payload must be shorter than this many bytes.
constexpr std::size_t kMaxPayload = 7'900;
// The name must match kChannel, which publish sends to.
constexpr const char* kListen = "LISTEN quillmoor_cluster";

}  // namespace

ClusterBus::ClusterBus(const std::string& connectionString, std::string serverId, sim::WorldSimLog& log,
                       Handler onMessage)
    : _connectionString(connectionString),
      _serverId(std::move(serverId)),
      _log(&log),
      _onMessage(std::move(onMessage)),
      _listener(std::make_unique<Connection>(connectionString)),
      _publisher(std::make_unique<Connection>(connectionString)) {
  if (!_listener->run(kListen)) {
    throw std::runtime_error("cluster bus: LISTEN failed: " + std::string(PQerrorMessage(_listener->conn)));
  }
  _thread = std::thread([this] { listen(); });
}

ClusterBus::~ClusterBus() {
  // The join comes before the connections are freed. It may wait out a 200 ms select, a reconnect
  // attempt or a running handler, so the handler must not destroy the bus.
  _stopping = true;
  if (_thread.joinable()) _thread.join();
}

bool ClusterBus::publish(sim::wire::Json message) {
  message["from"] = _serverId;
  const std::string payload = sim::wire::dumpWireJson(message);
  if (payload.size() > kMaxPayload) {
    _log->warn("cluster message too large", {{"bytes", std::to_string(payload.size())}});
    return false;
  }
  const std::lock_guard lock(_publishMutex);
  // A broken connection is reset once per call; a message that still fails is neither queued nor
  // retried.
  if (!_publisher->ok()) PQreset(_publisher->conn);
  if (_publisher->ok() && _publisher->run("SELECT pg_notify($1, $2)", {kChannel, payload})) return true;
  _log->error("cluster message not sent", {{"cause", PQerrorMessage(_publisher->conn)}});
  return false;
}

void ClusterBus::listen() {
  while (!_stopping) {
    if (!_listener->ok()) {
      // The database went away: it is asked again each second, and the
      // channel listened to anew once it answers.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      PQreset(_listener->conn);
      if (_listener->ok() && _listener->run(kListen)) {
        _log->info("cluster bus listening again", {});
      }
      continue;
    }
    const int socket = PQsocket(_listener->conn);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    // Bounds how long a quiet channel can keep the loop from seeing _stopping.
    timeval wait{0, 200'000};
    if (::select(socket + 1, &readable, nullptr, nullptr, &wait) < 0) continue;
    if (PQconsumeInput(_listener->conn) == 0) continue;
    // One read can bring several notifications; all are taken before the next wait.
    while (PGnotify* n = PQnotifies(_listener->conn)) {
      const std::string payload = n->extra != nullptr ? n->extra : "";
      PQfreemem(n);
      sim::wire::Json message;
      try {
        message = sim::wire::parseWireJson(payload);
      } catch (const sim::wire::WireDecodeError&) {
        _log->warn("unreadable cluster message", {{"bytes", std::to_string(payload.size())}});
        continue;
      }
      // The database also notifies the server that sent the message, so its own come back here and
      // are dropped.
      if (!message.is_object() || message.value("from", std::string()) == _serverId) continue;
      try {
        _onMessage(message);
      } catch (const std::exception& e) {
        _log->error("cluster message failed", {{"cause", e.what()}});
      }
    }
  }
}

}  // namespace quill::server
