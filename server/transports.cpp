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
  std::size_t open = 0;
  bool closed = false;

  State(Kind k, asio::io_context& i, const tcp::endpoint& at, std::unique_ptr<LinkSink> owned, LinkSink& r,
        sim::WorldSimLog& l, TransportLimits lim)
      : kind(k), io(i), acceptor(i), ownedSink(std::move(owned)), registry(r), log(l), limits(lim) {
    acceptor.open(at.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen();
  }

  asio::awaitable<void> acceptLoop();
};

namespace {

// What both transports share: the registry id, the bounded write queue and
// the one-time detach.
class LinkBase : public sim::SimClientLink {
 public:
  LinkBase(std::shared_ptr<SimListener::State> listener, std::string peer)
      : _listener(std::move(listener)), _peer(std::move(peer)) {}

  void sendText(std::string text) override {
    if (_closing || _failed) return;
    _queuedBytes += text.size() + 1;
    if (_queuedBytes > _listener->limits.maxQueuedBytes) {
      // A reader this far behind would make the server hold ever more for
      // it; it is dropped and recovers with a fresh connection.
      _listener->log.warn("slow reader dropped", {{"peer", _peer}});
      fail();
      return;
    }
    _queue.push_back(std::move(text));
    startWrite();
  }

  void close() override {
    if (_closing) return;
    _closing = true;
    if (!_writing) shutdown();
  }

  [[nodiscard]] std::string peer() const override { return _peer; }

  void setClient(LinkSink::Id id) { _client = id; }

  // Watches the peer's silence until the connection ends.
  void armSilenceWatch(std::weak_ptr<LinkBase> self) {
    heard();
    _silenceTimer = std::make_unique<asio::steady_timer>(_listener->io);
    watchSilence(std::move(self));
  }

  // Closes the connection when no world took its hello by the deadline.
  void armHelloDeadline(std::weak_ptr<LinkBase> self) {
    _helloTimer = std::make_unique<asio::steady_timer>(_listener->io, _listener->limits.helloDeadline);
    _helloTimer->async_wait([self = std::move(self)](const boost::system::error_code& ec) {
      const auto link = self.lock();
      if (ec || link == nullptr || link->_finished || link->_closing || link->_failed) return;
      if (link->_client != 0 && link->_listener->registry.introduced(link->_client)) return;
      link->_listener->log.warn("no hello in time", {{"peer", link->_peer}});
      link->sendText(
          sim::wire::dumpWireJson(sim::SimErrorMessage{.message = "send sim_hello first", .fatal = true}.toJson()));
      link->close();
    });
  }

 protected:
  virtual void startWrite() = 0;
  virtual void shutdown() = 0;

  // The connection ended: tell the registry once.
  void finished() {
    if (_finished) return;
    _finished = true;
    cancelHelloDeadline();
    cancelSilenceWatch();
    --_listener->open;
    if (!_listener->closed) _listener->registry.detach(_client, _droppedSilent ? silentSeconds() : 0.0);
  }
  void fail() {
    _failed = true;
    _queue.clear();
    shutdown();
  }
  void cancelHelloDeadline() {
    if (_helloTimer) _helloTimer->cancel();
  }
  void wrote(std::size_t bytes) { _queuedBytes -= std::min(_queuedBytes, bytes); }
  void heard() { _lastHeard = std::chrono::steady_clock::now(); }
  // Half the silence passed: a WebSocket asks for a pong.
  virtual void probe() {}
  // The peer is gone: no goodbye is waited for, the socket closes now.
  virtual void abandon() {
    _failed = true;
    _queue.clear();
    shutdown();
  }
  // How long the peer has been silent, in seconds, for the world's grace.
  [[nodiscard]] double silentSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _lastHeard).count();
  }
  void watchSilence(std::weak_ptr<LinkBase> self) {
    const auto limit = _listener->limits.silenceLimit;
    if (limit.count() <= 0 || _silenceTimer == nullptr) return;
    _silenceTimer->expires_after(std::max<std::chrono::milliseconds>(limit / 4, std::chrono::milliseconds(50)));
    _silenceTimer->async_wait([self = std::move(self)](const boost::system::error_code& ec) {
      const auto link = self.lock();
      if (ec || link == nullptr || link->_finished || link->_failed) return;
      const auto allowed = link->_listener->limits.silenceLimit;
      const auto silent = std::chrono::steady_clock::now() - link->_lastHeard;
      if (silent >= allowed) {
        link->_listener->log.warn("silent client dropped",
                                  {{"peer", link->_peer}, {"silentSeconds", std::to_string(link->silentSeconds())}});
        link->_droppedSilent = true;
        link->abandon();
        return;
      }
      if (silent >= allowed / 2) link->probe();
      link->watchSilence(self);
    });
  }
  void cancelSilenceWatch() {
    if (_silenceTimer) _silenceTimer->cancel();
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
  std::unique_ptr<asio::steady_timer> _helloTimer;
  std::unique_ptr<asio::steady_timer> _silenceTimer;
  std::chrono::steady_clock::time_point _lastHeard;
  bool _droppedSilent = false;
};

class TcpLineLink final : public LinkBase, public std::enable_shared_from_this<TcpLineLink> {
 public:
  TcpLineLink(std::shared_ptr<SimListener::State> listener, tcp::socket socket)
      : LinkBase(std::move(listener), peerOf(socket)), _socket(std::move(socket)) {}

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    std::string buffer;
    // Held in the coroutine's frame for the whole connection: a client's
    // lines are a few hundred bytes, and a longer one takes a few reads.
    char chunk[4 * 1024];
    try {
      for (;;) {
        const std::size_t n = co_await _socket.async_read_some(asio::buffer(chunk), asio::use_awaitable);
        heard();
        buffer.append(chunk, n);
        std::size_t start = 0;
        bool tooLarge = false;
        for (;;) {
          const std::size_t end = buffer.find_first_of("\r\n", start);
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
                        self->wrote(n);
                        // The room of a large write (the snapshot and the
                        // arrivals of a sign-in in a crowd: a hundred
                        // kilobytes) is not kept for the small ones after it.
                        if (self->_out.capacity() > kKeptWriteBytes) std::string().swap(self->_out);
                        if (ec) {
                          self->fail();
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

 private:
  // A write gathers queued lines up to about this much (one line may be longer).
  static constexpr std::size_t kWriteChunkBytes = 64 * 1024;
  static constexpr std::size_t kKeptWriteBytes = 8 * 1024;
  tcp::socket _socket;
  std::string _out;
};

class WebSocketLink final : public LinkBase, public std::enable_shared_from_this<WebSocketLink> {
 public:
  WebSocketLink(std::shared_ptr<SimListener::State> listener, tcp::socket socket)
      : LinkBase(std::move(listener), peerOf(socket)), _ws(std::move(socket)) {}

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    try {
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
      _ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
      // The bound is checked as the parts come (below); this only backs it.
      _ws.read_message_max(_listener->limits.maxMessageBytes * 4 + 1);
      _ws.text(true);
      // One frame a message: a client that checks UTF-8 frame by frame
      // refused a character cut between two fragments and closed.
      _ws.auto_fragment(false);
      // A pong (or the peer's own ping) is a sign of life as a message is.
      _ws.control_callback([weak = std::weak_ptr<WebSocketLink>(self)](websocket::frame_type kind, beast::string_view) {
        if (const auto link = weak.lock(); link && kind != websocket::frame_type::close) link->heard();
      });
      co_await _ws.async_accept(request, asio::use_awaitable);
      _client = _listener->registry.attach(self, worldFromTarget(std::string_view(request.target())));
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
      self->wrote(n + 1);
      if (ec) {
        self->fail();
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
    cancelHelloDeadline();
    cancelSilenceWatch();
    --_listener->open;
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
  while (!closed) {
    boost::system::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (closed) break;
      co_await pauseAfterAcceptError(ec, log, kind == Kind::tcpLines ? "tcp" : "ws");
      continue;
    }
    if (open >= limits.maxConnections) {
      socket.close(ec);
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    ++open;
    if (kind == Kind::tcpLines) {
      auto link = std::make_shared<TcpLineLink>(self, std::move(socket));
      link->setClient(registry.attach(link, std::nullopt));
      link->armHelloDeadline(link);
      link->armSilenceWatch(link);
      asio::co_spawn(io, link->run(), asio::detached);
    } else {
      auto link = std::make_shared<WebSocketLink>(self, std::move(socket));
      link->armHelloDeadline(link);
      link->armSilenceWatch(link);
      asio::co_spawn(io, link->run(), asio::detached);
    }
  }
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
