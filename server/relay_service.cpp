#include "server/relay_service.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <future>
#include <thread>

#include "server/listen_failure.h"
#include "server/session_tokens.h"
#include "server/transports.h"
#include "sim/server/sim_shard.h"
#include "sim/server/world_sim_log.h"

namespace quill::server {
namespace {

namespace asio = boost::asio;

std::int64_t steadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The hub as the listeners' taker of connections; it times each message itself.
class HubSink final : public LinkSink {
 public:
  explicit HubSink(RelayHub& hub) : _hub(&hub) {}
  Id attach(std::shared_ptr<sim::SimClientLink> link, std::optional<std::string>) override {
    return _hub->attach(std::move(link), steadyMillis());
  }
  void receive(Id id, std::string_view text) override { _hub->receive(id, text, steadyMillis()); }
  void detach(Id id, double) override { _hub->detach(id); }
  // The hub holds its own first-frame deadline, with the relay's own answer.
  [[nodiscard]] bool introduced(Id) const override { return true; }

 private:
  RelayHub* _hub;
};

}  // namespace

struct RelayService::Impl {
  asio::io_context io{1};
  RelayHub hub;
  HubSink sink{hub};
  std::unique_ptr<SimListener> tcp;
  std::unique_ptr<SimListener> ws;
  asio::steady_timer sweeper{io};
  std::thread thread;

  Impl(const RelayConfig& config, RelayHub::TokenCheck check)
      : hub(std::move(check), [](std::size_t bytes) { return randomHex(bytes); }, config.limits) {}

  void scheduleSweep() {
    sweeper.expires_after(std::chrono::seconds(1));
    sweeper.async_wait([this](const boost::system::error_code& ec) {
      if (ec) return;
      hub.sweep(steadyMillis());
      scheduleSweep();
    });
  }
};

RelayService::RelayService(RelayConfig config, RelayHub::TokenCheck check, sim::WorldSimLog& log)
    : _impl(std::make_unique<Impl>(config, std::move(check))) {
  const auto address = bindAddressOf(config.bindAddress);
  TransportLimits limits;
  limits.maxMessageBytes = config.limits.maxMessageBytes;
  // A host sends a frame to each of up to 15 guests at once.
  limits.maxQueuedBytes = 64 * 1024 * 1024;
  // Rooms ping every 30 s and presence every 20 s, far apart for the
  // worlds' silence rule: the hub holds its own, with the relay's answer.
  limits.silenceLimit = std::chrono::milliseconds(0);
  const asio::ip::tcp::endpoint tcpAt(address, config.tcpPort), wsAt(address, config.wsPort);
  _impl->tcp = listenOrExplain("relay TCP port", "--relay-tcp-port", tcpAt, [&] {
    return std::make_unique<SimListener>(SimListener::Kind::tcpLines, _impl->io, tcpAt, _impl->sink, log, limits);
  });
  _impl->ws = listenOrExplain("relay WebSocket port", "--relay-ws-port", wsAt, [&] {
    return std::make_unique<SimListener>(SimListener::Kind::webSocket, _impl->io, wsAt, _impl->sink, log, limits);
  });
  _impl->scheduleSweep();
  _impl->thread = std::thread([this] { _impl->io.run(); });
  log.info("relay started", {{"tcp", std::to_string(tcpPort())}, {"ws", std::to_string(wsPort())}});
}

RelayService::~RelayService() {
  // The listeners close on their own loop; the connections still open end with it.
  std::promise<void> closed;
  asio::post(_impl->io, [this, &closed] {
    _impl->sweeper.cancel();
    _impl->tcp->close();
    _impl->ws->close();
    closed.set_value();
  });
  closed.get_future().wait();
  _impl->io.stop();
  _impl->thread.join();
}

std::uint16_t RelayService::tcpPort() const { return _impl->tcp->port(); }
std::uint16_t RelayService::wsPort() const { return _impl->ws->port(); }

}  // namespace quill::server
