/*
 * Carries simulation messages without dialling a server: one transport talks to a world in the
 * same process, the other passes text to hooks. The in-process one queues its traffic on
 * zero-delay timers, and an epoch number voids callbacks left over from an earlier link. The
 * tunnel calls its hooks directly and needs connectTo before text passes either way.
 */
#include "net/coop_transports.h"

#include <QTimer>

#include "sim/server/coop_world_host.h"

namespace quill::client {

InProcessSimTransport::InProcessSimTransport(Connector connector) : _connector(std::move(connector)) {}

InProcessSimTransport::~InProcessSimTransport() {
  *_alive = false;
  if (_link) _link->close();
}

void InProcessSimTransport::connectTo(const QUrl&, int, Done done) {
  // Raised before the connector runs, so whatever the previous link still has queued no longer
  // matches.
  const std::uint64_t epoch = ++_epoch;
  const std::weak_ptr<bool> alive = _alive;
  auto send = [this, alive, epoch](std::string text) {
    if (alive.expired()) return;
    // With `this` as context, Qt drops the timer if the transport is destroyed first.
    QTimer::singleShot(0, this, [this, epoch, text = std::move(text)] {
      if (epoch == _epoch && _link && onMessage) onMessage(text);
    });
  };
  auto closed = [this, alive, epoch] {
    if (alive.expired()) return;
    QTimer::singleShot(0, this, [this, epoch] {
      if (epoch != _epoch || !_link) return;
      // Released before the notice, so isConnected is already false inside onClosed and the
      // handler may connect again.
      _link.reset();
      if (onClosed) onClosed();
    });
  };
  // The world may send during this call, while _link is not yet set; the queued delivery checks
  // _link later, when it is.
  _link = _connector ? _connector(std::move(send), std::move(closed)) : nullptr;
  QTimer::singleShot(0, this, [this, epoch, done = std::move(done)] {
    if (!done) return;
    if (epoch == _epoch && _link && !_link->closed()) {
      done(std::nullopt);
    } else {
      done(QStringLiteral("the hosted world is not open"));
    }
  });
}

void InProcessSimTransport::send(const std::string& text) {
  if (!_link || _link->closed()) return;
  // Holds its own share of the link, so a disconnect right after this call does not lose the text.
  QTimer::singleShot(0, this, [link = _link, text] {
    if (!link->closed()) link->receive(text);
  });
}

void InProcessSimTransport::disconnect() {
  if (!_link) return;
  auto link = std::move(_link);
  _link.reset();
  // Voids messages from the world that are still queued for this side.
  ++_epoch;
  // After the sends already queued, so a last logout still reaches the world.
  QTimer::singleShot(0, this, [link] { link->close(); });
}

bool InProcessSimTransport::isConnected() const { return _link && !_link->closed(); }

void CoopTunnelSimTransport::connectTo(const QUrl&, int, Done done) {
  _connected = true;
  if (done) done(std::nullopt);
}

void CoopTunnelSimTransport::send(const std::string& text) {
  if (_connected && _send) _send(text);
}

void CoopTunnelSimTransport::disconnect() {
  if (!_connected) return;
  // Cleared before the hook runs, so a hook that calls disconnect or closeRemote returns at once.
  _connected = false;
  if (_disconnected) _disconnected(*this);
}

void CoopTunnelSimTransport::deliver(std::string_view text) {
  if (_connected && onMessage) onMessage(text);
}

// The counterpart of disconnect for an end from the far side: it tells the link through onClosed
// and leaves the session's hook alone.
void CoopTunnelSimTransport::closeRemote() {
  if (!_connected) return;
  _connected = false;
  if (onClosed) onClosed();
}

}  // namespace quill::client
