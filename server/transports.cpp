#include "server/transports.h"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <deque>

#if defined(__linux__)
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "server/address_caps.h"
#include "server/descriptor_limits.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/sim_shard_registry.h"
#include "sim/server/world_sim_log.h"

namespace quill::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::string peerOf(const tcp::socket& s) {
  boost::system::error_code ec;
  const auto ep = s.remote_endpoint(ec);
  return ec ? std::string("unknown") : ep.address().to_string() + ":" + std::to_string(ep.port());
}

// The world named by "world=" in a query; percent escapes are not decoded
// (shard ids are plain), and a value that is not a plain id is ignored.
std::optional<std::string> worldFromTarget(std::string_view target) {
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    if (pair.substr(0, 6) == "world=") {
      const std::string_view v = pair.substr(6);
      const bool plain = !v.empty() && v.size() <= 64 && std::all_of(v.begin(), v.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
      });
      if (plain) return std::string(v);
      return std::nullopt;
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return std::nullopt;
}

// The worlds as a taker of connections.
class RegistrySink final : public LinkSink {
 public:
  explicit RegistrySink(sim::SimShardRegistry& registry) : _registry(&registry) {}
  Id attach(std::shared_ptr<sim::SimClientLink> link, std::optional<std::string> world) override {
    return _registry->attach(std::move(link), std::move(world));
  }
  void receive(Id id, std::string_view text) override { _registry->receive(id, text); }
  void detach(Id id, double silentSeconds) override { _registry->detach(id, silentSeconds); }
  [[nodiscard]] bool introduced(Id id) const override { return _registry->introduced(id); }

 private:
  sim::SimShardRegistry* _registry;
};

}  // namespace

struct SimListener::State : std::enable_shared_from_this<SimListener::State> {
  Kind kind;
  asio::io_context& io;
  tcp::acceptor acceptor;
  std::unique_ptr<LinkSink> ownedSink;
  LinkSink& registry;
  sim::WorldSimLog& log;
  TransportLimits limits;
  // A connection holds its place from its accept until its socket is gone,
  // also while its last words are still being written.
  AddressCaps caps;
  std::size_t refusing = 0;
  bool closed = false;
  std::size_t freedSinceTrim = 0;
  bool trimPending = false;
  asio::steady_timer trimTimer;

  State(Kind k, asio::io_context& i, const tcp::endpoint& at, std::unique_ptr<LinkSink> owned, LinkSink& r,
        sim::WorldSimLog& l, TransportLimits lim)
      : kind(k),
        io(i),
        acceptor(i),
        ownedSink(std::move(owned)),
        registry(r),
        log(l),
        limits(lim),
        caps({.maxConnections = lim.maxConnections,
              .maxPerAddress = lim.maxPerAddress,
              .crowdedPerAddress = lim.crowdedPerAddress}),
        trimTimer(i) {
    acceptor.open(at.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen();
  }

  asio::awaitable<void> acceptLoop();
  // A connection past a cap.
  asio::awaitable<void> refuse(tcp::socket socket);
  // What a connection past a cap is told.
  [[nodiscard]] const std::string& refusal() const;
  static constexpr std::size_t kMaxRefusalsInFlight = 64;

  // A connection's output of many small messages, freed, stays with the
  // process: the allocator keeps the pages it lay on for the next ones, and
  // a burst of connections that read nothing left the server a gigabyte
  // larger for good. Once a few megabytes are freed, what lies unused is
  // handed back, a second later, once for all the connections that end
  // meanwhile.
  void freed(std::size_t bytes) {
#if defined(__GLIBC__)
    if (closed) return;
    freedSinceTrim += bytes;
    if (trimPending || freedSinceTrim < kTrimAfterFreedBytes) return;
    trimPending = true;
    trimTimer.expires_after(std::chrono::seconds(1));
    trimTimer.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
      const auto state = weak.lock();
      if (ec || state == nullptr) return;
      state->trimPending = false;
      state->freedSinceTrim = 0;
      ::malloc_trim(0);
    });
#else
    (void)bytes;
#endif
  }
  static constexpr std::size_t kTrimAfterFreedBytes = 4 * 1024 * 1024;
};

namespace {

// What both transports share: the registry id, the bounded write queue,
// the deadlines and the one-time detach.
class LinkBase : public sim::SimClientLink {
 public:
  LinkBase(std::shared_ptr<SimListener::State> listener, std::string peer, std::string address)
      : _listener(std::move(listener)), _peer(std::move(peer)), _address(std::move(address)) {}
  ~LinkBase() override {
    _listener->caps.release(_address);
    _listener->freed(_heldBytes);
  }

  void sendText(std::string text) override {
    if (_closing || _failed) return;
    _queuedBytes += text.size() + 1;
    _heldBytes = std::max(_heldBytes, _queuedBytes);
    if (_queuedBytes > queueBound()) {
      // A reader this far behind would make the server hold ever more for
      // it; it is dropped and recovers with a fresh connection.
      _listener->log.warn("slow reader dropped", {{"peer", _peer}, {"queuedBytes", std::to_string(_queuedBytes)}});
      abandon();
      return;
    }
    _queue.push_back(std::move(text));
    startWrite();
  }

  void close() override {
    if (_closing) return;
    _closing = true;
    armCloseLinger();
    if (!_writing) shutdown();
  }

  [[nodiscard]] std::string peer() const override { return _peer; }

  void setClient(LinkSink::Id id) { _client = id; }

  // The deadlines of a connection just accepted: its hello, its peer's
  // silence and its writes' progress.
  void start(const std::shared_ptr<LinkBase>& self) {
    _self = self;
    heard();
    _writeProgressAt = _lastHeard;
    armHelloDeadline();
    _watchTimer = std::make_unique<asio::steady_timer>(_listener->io);
    watch();
  }

 protected:
  virtual void startWrite() = 0;
  virtual void shutdown() = 0;

  // The connection ended: tell the registry once.
  void finished() {
    if (_finished) return;
    _finished = true;
    cancelTimers();
    double silent = 0;
    if (_droppedSilent) silent = silentSeconds();
    if (_stalledSeconds > 0) silent = _stalledSeconds;
    if (!_listener->closed) _listener->registry.detach(_client, silent);
  }
  void cancelTimers() {
    if (_helloTimer) _helloTimer->cancel();
    if (_watchTimer) _watchTimer->cancel();
  }
  // `bytes` of the queue went to the system, `onTheWire` with their framing.
  void wrote(std::size_t bytes, std::size_t onTheWire) {
    _queuedBytes -= std::min(_queuedBytes, bytes);
    _bytesWritten += onTheWire;
    if (_queuedBytes == 0) releaseHeld();
  }
  // What the system holds of this connection's output that the peer has not
  // acknowledged, where the system tells (0 elsewhere).
  [[nodiscard]] virtual std::size_t unacknowledgedBytes() = 0;
  [[nodiscard]] static std::size_t unacknowledgedOn(int descriptor) {
#if defined(__linux__)
    int bytes = 0;
    if (descriptor >= 0 && ::ioctl(descriptor, SIOCOUTQ, &bytes) == 0 && bytes > 0)
      return static_cast<std::size_t>(bytes);
#else
    (void)descriptor;
#endif
    return 0;
  }
  void heard() { _lastHeard = std::chrono::steady_clock::now(); }
  // Half the silence passed: a WebSocket asks for a pong.
  virtual void probe() {}
  // The peer is gone or unfit to keep: no goodbye is waited for, the socket
  // closes now and the unsent output goes with it.
  virtual void abandon() {
    _failed = true;
    _queue.clear();
    _queuedBytes = 0;
    releaseHeld();
    shutdown();
  }
  // How long the peer has been silent, in seconds, for the world's grace.
  [[nodiscard]] double silentSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _lastHeard).count();
  }

  std::shared_ptr<SimListener::State> _listener;
  std::string _peer;
  LinkSink::Id _client = 0;
  std::deque<std::string> _queue;
  std::size_t _queuedBytes = 0;
  bool _writing = false;
  bool _closing = false;
  bool _failed = false;
  bool _finished = false;

 private:
  // What a peer that takes no more may keep queued: little until a world
  // has let it in.
  [[nodiscard]] std::size_t queueBound() {
    if (!_introduced && _client != 0) _introduced = _listener->registry.introduced(_client);
    return _introduced ? _listener->limits.maxQueuedBytes : _listener->limits.maxQueuedBytesBeforeHello;
  }
  // Most of what the queue held is gone: the allocator is told once the
  // listener's connections have freed enough between them.
  void releaseHeld() {
    if (_heldBytes >= kHeldBytesWorthTelling) _listener->freed(_heldBytes);
    _heldBytes = 0;
  }

  // Closes the connection when no world took its hello by the deadline,
  // whatever the peer sent meanwhile. A peer that does not even read is cut
  // off at once; one that does is told why first.
  void armHelloDeadline() {
    _helloTimer = std::make_unique<asio::steady_timer>(_listener->io, _listener->limits.helloDeadline);
    _helloTimer->async_wait([self = _self](const boost::system::error_code& ec) {
      const auto link = self.lock();
      if (ec || link == nullptr || link->_finished || link->_failed) return;
      if (link->_client != 0 && link->_listener->registry.introduced(link->_client)) return;
      link->_listener->log.warn("no hello in time", {{"peer", link->_peer}});
      if (link->_closing || link->_writing || !link->_queue.empty()) {
        link->abandon();
        return;
      }
      link->sendText(
          sim::wire::dumpWireJson(sim::SimErrorMessage{.message = "send sim_hello first", .fatal = true}.toJson()));
      link->close();
    });
  }

  // A closed connection's last words are written while the peer reads them;
  // a peer that stops reading keeps its socket no longer than this.
  void armCloseLinger() {
    _lingerTimer = std::make_unique<asio::steady_timer>(_listener->io, kCloseLinger);
    _lingerTimer->async_wait([self = _self](const boost::system::error_code& ec) {
      const auto link = self.lock();
      if (ec || link == nullptr || link->_failed) return;
      link->abandon();
    });
  }

  // Looks at the peer's silence and the writes' progress until the connection ends.
  void watch() {
    const auto silence = _listener->limits.silenceLimit;
    const auto stall = _listener->limits.writeStallLimit;
    std::chrono::milliseconds period{0};
    for (const auto limit : {silence, stall}) {
      if (limit.count() > 0) period = period.count() == 0 ? limit / 4 : std::min(period, limit / 4);
    }
    if (period.count() <= 0 || _watchTimer == nullptr) return;
    _watchTimer->expires_after(std::max<std::chrono::milliseconds>(period, std::chrono::milliseconds(50)));
    _watchTimer->async_wait([self = _self](const boost::system::error_code& ec) {
      const auto link = self.lock();
      if (ec || link == nullptr || link->_finished || link->_failed) return;
      const auto& limits = link->_listener->limits;
      const auto now = std::chrono::steady_clock::now();
      const auto silent = now - link->_lastHeard;
      if (limits.silenceLimit.count() > 0 && silent >= limits.silenceLimit) {
        link->_listener->log.warn("silent client dropped",
                                  {{"peer", link->_peer}, {"silentSeconds", std::to_string(link->silentSeconds())}});
        link->_droppedSilent = true;
        link->abandon();
        return;
      }
      // Heartbeats that still arrive do not keep a peer that reads nothing:
      // the world would hold its player, and the output queued for it, until
      // the inactivity limit. What the peer has taken is what was written
      // less what the system still holds unacknowledged: the system takes a
      // few megabytes from a peer that reads nothing before a write waits.
      const std::size_t unacknowledged = link->unacknowledgedBytes();
      const std::uint64_t taken = link->_bytesWritten - std::min<std::uint64_t>(link->_bytesWritten, unacknowledged);
      const bool pending = link->_writing || !link->_queue.empty() || unacknowledged > 0;
      if (!pending || taken > link->_takenMost) link->_writeProgressAt = now;
      link->_takenMost = std::max(link->_takenMost, taken);
      if (limits.writeStallLimit.count() > 0 && pending && now - link->_writeProgressAt >= limits.writeStallLimit) {
        link->_stalledSeconds = std::chrono::duration<double>(now - link->_writeProgressAt).count();
        link->_listener->log.warn("stalled reader dropped", {{"peer", link->_peer},
                                                             {"stalledSeconds", std::to_string(link->_stalledSeconds)},
                                                             {"queuedBytes", std::to_string(link->_queuedBytes)}});
        link->abandon();
        return;
      }
      if (limits.silenceLimit.count() > 0 && silent >= limits.silenceLimit / 2) link->probe();
      link->watch();
    });
  }

  static constexpr auto kCloseLinger = std::chrono::seconds(5);
  static constexpr std::size_t kHeldBytesWorthTelling = 64 * 1024;

  std::weak_ptr<LinkBase> _self;
  std::string _address;
  bool _introduced = false;
  // The most the queue held since it was last empty.
  std::size_t _heldBytes = 0;
  std::unique_ptr<asio::steady_timer> _helloTimer;
  std::unique_ptr<asio::steady_timer> _watchTimer;
  std::unique_ptr<asio::steady_timer> _lingerTimer;
  std::chrono::steady_clock::time_point _lastHeard;
  // Since when the peer has taken nothing of what it was owed.
  std::chrono::steady_clock::time_point _writeProgressAt;
  std::uint64_t _bytesWritten = 0;
  std::uint64_t _takenMost = 0;
  bool _droppedSilent = false;
  double _stalledSeconds = 0;
};

class TcpLineLink final : public LinkBase, public std::enable_shared_from_this<TcpLineLink> {
 public:
  TcpLineLink(std::shared_ptr<SimListener::State> listener, tcp::socket socket, std::string address)
      : LinkBase(std::move(listener), peerOf(socket), std::move(address)), _socket(std::move(socket)) {}

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    std::string buffer;
    // Held in the coroutine's frame for the whole connection: a client's
    // lines are a few hundred bytes, and a longer one takes a few reads. (A
    // wait for readability and a read into the thread's buffer instead saves
    // 4 KB a player but cost the shard's step 1-2 ms at the 99th percentile.)
    char chunk[4 * 1024];
    try {
      for (;;) {
        const std::size_t n = co_await _socket.async_read_some(asio::buffer(chunk), asio::use_awaitable);
        heard();
        // What the buffer held had no line end: only the new bytes are read
        // for one, so a long line costs its length, not its length squared.
        const std::size_t unread = buffer.size();
        buffer.append(chunk, n);
        std::size_t start = 0;
        bool tooLarge = false;
        for (;;) {
          const std::size_t end = buffer.find_first_of("\r\n", std::max(start, unread));
          if (end == std::string::npos) break;
          const std::string_view line(buffer.data() + start, end - start);
          // A line that ended within the read that crossed the bound is held
          // to it as well: the bound is the frame's, wherever the read split it.
          if (line.size() > _listener->limits.maxMessageBytes) {
            tooLarge = true;
            break;
          }
          if (!line.empty() && !_closing) _listener->registry.receive(_client, line);
          start = end + 1;
        }
        buffer.erase(0, start);
        // The room of a long line is not kept for the short ones after it.
        if (buffer.empty() && buffer.capacity() > kKeptWriteBytes) std::string().swap(buffer);
        // A line that never ends is refused before it can fill memory.
        if (tooLarge || buffer.size() > _listener->limits.maxMessageBytes) {
          sendText(sim::wire::dumpWireJson(
              sim::SimErrorMessage{.message = "message too large", .fatal = true}.toJson()));
          close();
          break;
        }
        if (_failed) break;
      }
    } catch (const boost::system::system_error&) {
      // The peer went away; nothing to answer.
    }
    finished();
  }

 protected:
  void startWrite() override {
    if (_writing || _queue.empty()) return;
    // The write starts once the loop is done with what it is handling, and
    // takes every line queued by then: a step's batch and the poses relayed
    // around it otherwise cost a system call each, which was most of what
    // the server's thread spent on a full shard. Writing from here on, so a
    // close waits for these lines.
    _writing = true;
    asio::post(_socket.get_executor(), [self = shared_from_this()] { self->writeQueued(); });
  }
  void writeQueued() {
    if (_queue.empty()) {
      // Dropped meanwhile (a slow reader): nothing is left to write.
      _writing = false;
      if (_closing) shutdown();
      return;
    }
    _out.clear();
    if (_queue.size() == 1) {
      // One line (a step's batch, as a rule) goes as it is, not copied: a
      // batch is written with room for its line end.
      _out = std::move(_queue.front());
      _queue.pop_front();
      _out += '\n';
    } else {
      std::size_t size = 0;
      for (std::size_t i = 0; i < _queue.size() && size < kWriteChunkBytes; ++i) size += _queue[i].size() + 1;
      _out.reserve(size);
      while (!_queue.empty() && (_out.empty() || _out.size() + _queue.front().size() < kWriteChunkBytes)) {
        _out += _queue.front();
        _out += '\n';
        _queue.pop_front();
      }
    }
    asio::async_write(_socket, asio::buffer(_out),
                      [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                        self->_writing = false;
                        self->wrote(n, n);
                        // The room of a large write (the snapshot and the
                        // arrivals of a sign-in in a crowd: a hundred
                        // kilobytes) is not kept for the small ones after it.
                        if (self->_out.capacity() > kKeptWriteBytes) std::string().swap(self->_out);
                        if (ec) {
                          self->abandon();
                          return;
                        }
                        if (!self->_queue.empty()) {
                          self->startWrite();
                        } else if (self->_closing) {
                          self->shutdown();
                        }
                      });
  }
  void shutdown() override {
    boost::system::error_code ec;
    _socket.shutdown(tcp::socket::shutdown_both, ec);
    _socket.close(ec);
  }
  std::size_t unacknowledgedBytes() override {
    return _socket.is_open() ? unacknowledgedOn(_socket.native_handle()) : 0;
  }

 private:
  // A write gathers queued lines up to about this much (one line may be longer).
  static constexpr std::size_t kWriteChunkBytes = 64 * 1024;
  static constexpr std::size_t kKeptWriteBytes = 8 * 1024;
  tcp::socket _socket;
  std::string _out;
};

class WebSocketLink final : public LinkBase, public std::enable_shared_from_this<WebSocketLink> {
 public:
  WebSocketLink(std::shared_ptr<SimListener::State> listener, tcp::socket socket, std::string address)
      : LinkBase(std::move(listener), peerOf(socket), std::move(address)), _ws(std::move(socket)) {}

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    try {
      std::optional<std::string> world;
      {
        // The upgrade request is held only until the handshake is done, not
        // for the whole connection.
        beast::flat_buffer buffer;
        http::request_parser<http::empty_body> parser;
        parser.header_limit(16 * 1024);
        beast::get_lowest_layer(_ws).expires_after(std::chrono::seconds(10));
        co_await http::async_read(beast::get_lowest_layer(_ws), buffer, parser, asio::use_awaitable);
        const auto request = parser.release();
        if (!websocket::is_upgrade(request)) {
          finishedBeforeAttach();
          co_return;
        }
        beast::get_lowest_layer(_ws).expires_never();
        world = worldFromTarget(std::string_view(request.target()));
        co_await accept(request);
      }
      _client = _listener->registry.attach(shared_from_this(), std::move(world));
      _attached = true;
      startWrite();
      const std::size_t limit = _listener->limits.maxMessageBytes;
      for (;;) {
        // Read in parts up to one byte past the bound, so that an oversized
        // message is this server's to refuse: the peer is told why in a
        // "sim_error" before the close that says 1009.
        beast::flat_buffer frame;
        do {
          co_await _ws.async_read_some(frame, limit + 1 - frame.size(), asio::use_awaitable);
          heard();
        } while (!_ws.is_message_done() && frame.size() <= limit);
        if (frame.size() > limit) {
          _listener->log.warn("oversized frame refused", {{"peer", _peer}});
          sendText(
              sim::wire::dumpWireJson(sim::SimErrorMessage{.message = "message too large", .fatal = true}.toJson()));
          _closeCode = websocket::close_code::too_big;
          close();
          break;
        }
        if (_closing || _failed) continue;
        const auto data = frame.cdata();
        _listener->registry.receive(
            _client, std::string_view(static_cast<const char*>(data.data()), data.size()));
      }
    } catch (const boost::system::system_error& e) {
      if (e.code() == websocket::error::message_too_big) {
        _listener->log.warn("oversized frame refused", {{"peer", _peer}});
      }
    }
    if (_attached) {
      finished();
    } else {
      finishedBeforeAttach();
    }
  }

 protected:
  void startWrite() override {
    if (!_attached || _writing || _queue.empty()) return;
    _writing = true;
    _out = std::move(_queue.front());
    _queue.pop_front();
    _ws.async_write(asio::buffer(_out), [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
      self->_writing = false;
      // A server's frame: two bytes of header, four from 126 bytes, ten from 64 KiB.
      self->wrote(n + 1, n + (n < 126 ? 2 : n < 65536 ? 4 : 10));
      if (ec) {
        self->abandon();
        return;
      }
      if (!self->_queue.empty()) {
        self->startWrite();
      } else if (self->_closing) {
        self->shutdown();
      }
    });
  }
  void abandon() override {
    _closeSent = true;
    LinkBase::abandon();
  }
  std::size_t unacknowledgedBytes() override {
    auto& socket = beast::get_lowest_layer(_ws).socket();
    return socket.is_open() ? unacknowledgedOn(socket.native_handle()) : 0;
  }
  void probe() override {
    if (!_attached || _pinging || _closeSent) return;
    _pinging = true;
    _ws.async_ping({}, [self = shared_from_this()](const boost::system::error_code&) { self->_pinging = false; });
  }
  void shutdown() override {
    if (!_attached || _closeSent) {
      boost::system::error_code ec;
      beast::get_lowest_layer(_ws).socket().close(ec);
      return;
    }
    _closeSent = true;
    _ws.async_close(_closeCode, [self = shared_from_this()](const boost::system::error_code&) {
      boost::system::error_code ec;
      beast::get_lowest_layer(self->_ws).socket().close(ec);
    });
  }

 private:
  void finishedBeforeAttach() {
    if (_finished) return;
    _finished = true;
    cancelTimers();
  }

  asio::awaitable<void> accept(const http::request<http::empty_body>& request) {
    _ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // The bound is checked as the parts come (below); this only backs it.
    _ws.read_message_max(_listener->limits.maxMessageBytes * 4 + 1);
    _ws.text(true);
    // One frame a message: a client that checks UTF-8 frame by frame
    // refused a character cut between two fragments and closed.
    _ws.auto_fragment(false);
    // A pong (or the peer's own ping) is a sign of life as a message is.
    _ws.control_callback(
        [weak = std::weak_ptr<WebSocketLink>(shared_from_this())](websocket::frame_type kind, beast::string_view) {
          if (const auto link = weak.lock(); link && kind != websocket::frame_type::close) link->heard();
        });
    co_await _ws.async_accept(request, asio::use_awaitable);
  }

  websocket::stream<beast::tcp_stream> _ws;
  std::string _out;
  bool _attached = false;
  bool _closeSent = false;
  bool _pinging = false;
  websocket::close_code _closeCode = websocket::close_code::normal;
};

}  // namespace

asio::awaitable<void> SimListener::State::acceptLoop() {
  auto self = shared_from_this();
  AcceptPauses pauses(log, kind == Kind::tcpLines ? "tcp" : "ws");
  while (!closed) {
    boost::system::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (closed) break;
      co_await pauses.after(ec);
      continue;
    }
    pauses.accepted();
    const auto remote = socket.remote_endpoint(ec);
    std::string address = ec ? std::string("unknown") : AddressCaps::keyOf(remote.address());
    if (!caps.admit(address)) {
      const std::string_view port = kind == Kind::tcpLines ? "tcp" : "ws";
      log.writeLimited(kind == Kind::tcpLines ? "connection refused tcp" : "connection refused ws", sim::LogLevel::warn,
                       "connection refused: server busy",
                       {{"port", port}, {"cap", caps.capReached(address)}, {"peer", address}});
      // Told why and closed: a peer holding many idle connections cannot
      // keep the others out. Past a few refusals lingering at once, the
      // answer goes without waiting for the peer to close.
      if (refusing < kMaxRefusalsInFlight) {
        ++refusing;
        asio::co_spawn(io, refuse(std::move(socket)), asio::detached);
      } else {
        answerAndCloseNow(socket, refusal());
      }
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    if (kind == Kind::tcpLines) {
      auto link = std::make_shared<TcpLineLink>(self, std::move(socket), std::move(address));
      link->setClient(registry.attach(link, std::nullopt));
      link->start(link);
      asio::co_spawn(io, link->run(), asio::detached);
    } else {
      auto link = std::make_shared<WebSocketLink>(self, std::move(socket), std::move(address));
      link->start(link);
      asio::co_spawn(io, link->run(), asio::detached);
    }
  }
}

const std::string& SimListener::State::refusal() const {
  // A line client reads a fatal error; a WebSocket client, the answer to
  // its upgrade request, which it may not have finished sending.
  static const std::string line =
      sim::wire::dumpWireJson(sim::SimErrorMessage{.message = "server busy", .fatal = true}.toJson()) + "\n";
  static const std::string response =
      "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  return kind == Kind::tcpLines ? line : response;
}

asio::awaitable<void> SimListener::State::refuse(tcp::socket socket) {
  auto self = shared_from_this();
  beast::tcp_stream stream(std::move(socket));
  stream.expires_after(std::chrono::seconds(2));
  boost::system::error_code ec;
  co_await asio::async_write(stream, asio::buffer(refusal()), asio::redirect_error(asio::use_awaitable, ec));
  co_await closeAfterAnswer(stream);
  --refusing;
}

SimListener::SimListener(Kind kind, asio::io_context& io, const tcp::endpoint& at, sim::SimShardRegistry& registry,
                         sim::WorldSimLog& log, TransportLimits limits) {
  auto sink = std::make_unique<RegistrySink>(registry);
  LinkSink& taker = *sink;
  _state = std::make_shared<State>(kind, io, at, std::move(sink), taker, log, limits);
  asio::co_spawn(io, _state->acceptLoop(), asio::detached);
}

SimListener::SimListener(Kind kind, asio::io_context& io, const tcp::endpoint& at, LinkSink& sink,
                         sim::WorldSimLog& log, TransportLimits limits)
    : _state(std::make_shared<State>(kind, io, at, nullptr, sink, log, limits)) {
  asio::co_spawn(io, _state->acceptLoop(), asio::detached);
}

SimListener::~SimListener() { close(); }

std::uint16_t SimListener::port() const { return _state->acceptor.local_endpoint().port(); }

void SimListener::close() {
  if (_state->closed) return;
  _state->closed = true;
  boost::system::error_code ec;
  _state->acceptor.close(ec);
}

}  // namespace quill::server
