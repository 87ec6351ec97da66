#pragma once
// The relay as the server serves it: a TCP line port and a WebSocket port
// (any path, so "/relay" behind the public origin reaches it too), on a loop
// and thread of their own so forwarding never waits on a world's step. Every
// connection's first frame carries an account token the account service
// checks.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/relay_hub.h"

namespace quill::sim {
class WorldSimLog;
}

namespace quill::server {

struct RelayConfig {
  std::string bindAddress = "127.0.0.1";
  std::uint16_t tcpPort = 8765;  // 0: any free port
  std::uint16_t wsPort = 8767;
  RelayLimits limits;
};

class RelayService {
 public:
  // Binds both ports at once and starts its thread; throws when a port cannot be had.
  RelayService(RelayConfig config, RelayHub::TokenCheck check, sim::WorldSimLog& log);
  ~RelayService();
  RelayService(const RelayService&) = delete;
  RelayService& operator=(const RelayService&) = delete;

  [[nodiscard]] std::uint16_t tcpPort() const;
  [[nodiscard]] std::uint16_t wsPort() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace quill::server
