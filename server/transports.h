#pragma once
// The simulation transports: WebSocket text frames (any path, the world
// from the "world" query) and TCP with one JSON object per line. Both run
// on the game loop's io_context, set no-delay, bound what a peer can make
// them hold, and drop a reader too slow to keep up.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {
class SimClientLink;
class SimShardRegistry;
class WorldSimLog;
}  // namespace quill::sim

namespace quill::server {

struct TransportLimits {
  // A frame or a line. Clients send intents and small requests, a few
  // kilobytes at most; the bound also caps how many keys one frame can make
  // the JSON reader look up, so no frame can hold the loop for long.
  std::size_t maxMessageBytes = 32 * 1024;
  std::size_t maxQueuedBytes = 8 * 1024 * 1024;  // unsent output before the reader counts as too slow
  // Before a world lets it in, a connection is sent only errors (a refused
  // message, the hello's answer): a peer that does not read them is dropped
  // long before it could make the server hold much for it.
  std::size_t maxQueuedBytesBeforeHello = 64 * 1024;
  // Connections at once, and from one address (an IPv6 peer counts by its
  // /64); fewer from one address once half are open, so one peer cannot
  // take the room every other player needs to sign in.
  std::size_t maxConnections = 4096;
  std::size_t maxPerAddress = 64;
  std::size_t crowdedPerAddress = 16;
  // A connection that has not been let into a world by then is closed,
  // whatever it sends, so idle sockets cannot hold every connection the
  // server takes.
  std::chrono::milliseconds helloDeadline{30'000};
  // A connection the peer has sent nothing on for this long has lost its
  // client (a client sends a heartbeat every second and a half; a WebSocket
  // is pinged after half of it, and its answer counts): it is closed and
  // the world counts its reconnect grace from when it was last heard.
  std::chrono::milliseconds silenceLimit{15'000};
  // A write that has made no progress for this long has a peer that no
  // longer reads, whatever it still sends: the connection is closed and its
  // player leaves the world at once. 0: never.
  std::chrono::milliseconds writeStallLimit{0};
};

// Whoever takes a listener's connections: the worlds, or the relay.
class LinkSink {
 public:
  using Id = std::uint64_t;
  virtual ~LinkSink() = default;
  // `worldFromAddress`: the world a WebSocket's address names.
  virtual Id attach(std::shared_ptr<sim::SimClientLink> link, std::optional<std::string> worldFromAddress) = 0;
  virtual void receive(Id id, std::string_view text) = 0;
  // `silentSeconds`: how long the peer had been silent when its link was
  // dropped for silence, or had read nothing when it was dropped for that
  // (0 for any other close), so a world can count the reconnect grace from
  // its last word or its last read.
  virtual void detach(Id id, double silentSeconds) = 0;
  // Let in: the hello deadline no longer applies to it.
  [[nodiscard]] virtual bool introduced(Id id) const = 0;
};

class SimListener {
 public:
  enum class Kind { tcpLines, webSocket };
  // Binds at once; throws boost::system::system_error when it cannot.
  SimListener(Kind kind, boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& at,
              sim::SimShardRegistry& registry, sim::WorldSimLog& log, TransportLimits limits);
  // The same for any other taker of connections, which outlives the listener's connections.
  SimListener(Kind kind, boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& at, LinkSink& sink,
              sim::WorldSimLog& log, TransportLimits limits);
  ~SimListener();
  SimListener(const SimListener&) = delete;
  SimListener& operator=(const SimListener&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  void close();

  // Shared with the connections it accepted, which may outlive the listener.
  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace quill::server
