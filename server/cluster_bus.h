#pragma once
// What the servers of one PostgreSQL cluster say to each other, through the
// database's own LISTEN/NOTIFY: a message published by one server reaches
// every other one listening on the channel. One connection listens on a
// thread of its own and hands each message to `onMessage` there; another,
// behind a lock, publishes. A listening connection that breaks is opened
// again every second until it is back.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/protocol/wire_json.h"

namespace quill::sim {
class WorldSimLog;
}

namespace quill::server {

class ClusterBus {
 public:
  static constexpr const char* kChannel = "quillmoor_cluster";
  // A message's "from" is its server id: a server never acts on its own.
  using Handler = std::function<void(const sim::wire::Json& message)>;

  // Connects both connections; throws std::runtime_error when it cannot.
  ClusterBus(const std::string& connectionString, std::string serverId, sim::WorldSimLog& log, Handler onMessage);
  ~ClusterBus();
  ClusterBus(const ClusterBus&) = delete;
  ClusterBus& operator=(const ClusterBus&) = delete;

  // Any thread. Adds "from"; false when the database did not take it.
  bool publish(sim::wire::Json message);
  [[nodiscard]] const std::string& serverId() const { return _serverId; }

 private:
  struct Connection;
  void listen();

  std::string _connectionString;
  std::string _serverId;
  sim::WorldSimLog* _log;
  Handler _onMessage;
  std::unique_ptr<Connection> _listener;
  std::unique_ptr<Connection> _publisher;
  std::mutex _publishMutex;
  std::atomic<bool> _stopping{false};
  std::thread _thread;
};

}  // namespace quill::server
