#pragma once
// The simulation link's transports for co-op play, where no server is
// dialled: the host's own link reaches the world its client hosts inside the
// same program, and each guest is a tunnel whose traffic the co-op session
// carries through the room. Both deliver every message after the sender's
// call returned, in the order of the calls.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/transports.h"

namespace quill::sim {
class CoopClientLink;
}

namespace quill::client {

class InProcessSimTransport final : public QObject, public RelayTransport {
 public:
  // send: one message text from the world to this client; onClosed: the
  // world closed the link. Returns the link on the hosted world.
  using Connector = std::function<std::shared_ptr<sim::CoopClientLink>(std::function<void(std::string)> send,
                                                                       std::function<void()> onClosed)>;
  explicit InProcessSimTransport(Connector connector);
  ~InProcessSimTransport() override;

  // The address and the time limit are not used: the world is here.
  void connectTo(const QUrl& uri, int timeoutMs, Done done) override;
  void send(const std::string& text) override;
  // The link closes after what was sent; the world's own close notice of it
  // then reports nothing.
  void disconnect() override;
  [[nodiscard]] bool isConnected() const override;

 private:
  Connector _connector;
  std::shared_ptr<sim::CoopClientLink> _link;
  std::uint64_t _epoch = 0;
  // The world may outlive this transport and still hold its callbacks.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class CoopTunnelSimTransport final : public RelayTransport {
 public:
  using SendHook = std::function<void(const std::string& text)>;
  using DisconnectHook = std::function<void(CoopTunnelSimTransport& tunnel)>;
  CoopTunnelSimTransport(std::int64_t key, SendHook send, DisconnectHook disconnected)
      : _key(key), _send(std::move(send)), _disconnected(std::move(disconnected)) {}

  void connectTo(const QUrl& uri, int timeoutMs, Done done) override;
  void send(const std::string& text) override;
  void disconnect() override;
  [[nodiscard]] bool isConnected() const override { return _connected; }

  // What the host sent this guest, handed in by the session.
  void deliver(std::string_view text);
  // The host or the room ended the tunnel.
  void closeRemote();
  [[nodiscard]] std::int64_t key() const noexcept { return _key; }

 private:
  std::int64_t _key;
  SendHook _send;
  DisconnectHook _disconnected;
  bool _connected = false;
};

}  // namespace quill::client
