#pragma once
// Plain clients for loopback tests: HTTP over Beast, a TCP line socket and a
// WebSocket, each with a deadline on every wait so a broken server fails a
// test instead of hanging it.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quill::testing {

using Json = nlohmann::ordered_json;
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

struct HttpAnswer {
  int status = 0;
  Json body;
};

inline HttpAnswer httpCall(std::uint16_t port, const std::string& method, const std::string& path,
                           const Json& body = nullptr, const std::string& token = "") {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(20));
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  beast::http::request<beast::http::string_body> req{beast::http::string_to_verb(method), path, 11};
  req.set(beast::http::field::host, "127.0.0.1");
  req.set(beast::http::field::content_type, "application/json");
  if (!token.empty()) req.set(beast::http::field::authorization, "Bearer " + token);
  if (!body.is_null()) req.body() = body.dump();
  req.prepare_payload();
  beast::http::write(stream, req);
  beast::flat_buffer buffer;
  beast::http::response<beast::http::string_body> res;
  beast::http::read(stream, buffer, res);
  HttpAnswer a{static_cast<int>(res.result_int()), Json::object()};
  if (!res.body().empty()) a.body = Json::parse(res.body(), nullptr, false);
  return a;
}

// A message client over either transport.
class SimTestClient {
 public:
  virtual ~SimTestClient() = default;
  virtual void sendText(const std::string& text) = 0;
  // The next message, or none after the deadline or when the server closed.
  virtual std::optional<Json> next(std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) = 0;
  [[nodiscard]] virtual bool closed() const = 0;

  void send(const Json& message) { sendText(message.dump()); }
  // Messages until one of the type (which is returned), or none.
  std::optional<Json> until(const std::string& type, std::chrono::milliseconds wait = std::chrono::milliseconds(4000)) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      auto m = next(left);
      if (!m) return std::nullopt;
      seen.push_back(*m);
      if (m->value("t", "") == type) return m;
    }
    return std::nullopt;
  }
  // The next event of the type in the batches that arrive, or none. Events
  // of a batch after the one returned are kept for the next call.
  std::optional<Json> untilEvent(const std::string& type,
                                 std::chrono::milliseconds wait = std::chrono::milliseconds(4000)) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      while (!_events.empty()) {
        Json e = std::move(_events.front());
        _events.erase(_events.begin());
        if (e.value("type", "") == type) return e;
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      auto m = until("sim_events", left);
      if (!m) return std::nullopt;
      lastBatchSeq = std::max(lastBatchSeq, m->value("batchSeq", std::int64_t{0}));
      lastTick = m->value("tick", lastTick);
      for (Json& e : (*m)["events"]) _events.push_back(std::move(e));
    }
  }

  std::vector<Json> seen;
  std::int64_t lastBatchSeq = 0;
  std::int64_t lastTick = 0;

 private:
  std::vector<Json> _events;
};

class TcpLineClient final : public SimTestClient {
 public:
  explicit TcpLineClient(std::uint16_t port) : _socket(_io) {
    _socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    _socket.set_option(tcp::no_delay(true));
  }
  void sendText(const std::string& text) override { asio::write(_socket, asio::buffer(text + "\n")); }
  void sendRaw(const std::string& bytes) {
    boost::system::error_code ec;
    asio::write(_socket, asio::buffer(bytes), ec);
  }
  std::optional<Json> next(std::chrono::milliseconds wait) override {
    if (_closed) return std::nullopt;
    bool done = false;
    boost::system::error_code result;
    asio::async_read_until(_socket, _buffer, '\n', [&](const boost::system::error_code& ec, std::size_t) {
      done = true;
      result = ec;
    });
    _io.restart();
    _io.run_for(wait);
    if (!done) {
      _socket.cancel();
      _io.restart();
      _io.run();
      // A line that arrived just as the wait ended stays in the buffer.
      if (!result && done) return take();
      return std::nullopt;
    }
    if (result) {
      if (_buffer.size() == 0) {
        _closed = true;
        return std::nullopt;
      }
    }
    return take();
  }
  [[nodiscard]] bool closed() const override { return _closed; }
  void disconnect() {
    boost::system::error_code ec;
    _socket.close(ec);
    _closed = true;
  }

 private:
  std::optional<Json> take() {
    std::istream in(&_buffer);
    std::string line;
    std::getline(in, line);
    return Json::parse(line, nullptr, false);
  }

  asio::io_context _io;
  tcp::socket _socket;
  asio::streambuf _buffer;
  bool _closed = false;
};

class WebSocketClient final : public SimTestClient {
 public:
  WebSocketClient(std::uint16_t port, const std::string& target) : _ws(_io) {
    beast::get_lowest_layer(_ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::get_lowest_layer(_ws).socket().set_option(tcp::no_delay(true));
    _ws.read_message_max(64 * 1024 * 1024);
    _ws.handshake("127.0.0.1", target);
    _ws.text(true);
  }
  void sendText(const std::string& text) override {
    boost::system::error_code ec;
    _ws.write(asio::buffer(text), ec);
    if (ec) _closed = true;
  }
  std::optional<Json> next(std::chrono::milliseconds wait) override {
    if (_closed) return std::nullopt;
    bool done = false;
    boost::system::error_code result;
    beast::flat_buffer frame;
    _ws.async_read(frame, [&](const boost::system::error_code& ec, std::size_t) {
      done = true;
      result = ec;
    });
    _io.restart();
    _io.run_for(wait);
    if (!done) {
      // Beast cannot cancel one read alone; a silent server ends the client.
      beast::get_lowest_layer(_ws).cancel();
      _io.restart();
      _io.run();
      _closed = true;
      return std::nullopt;
    }
    if (result) {
      _closed = true;
      return std::nullopt;
    }
    return Json::parse(beast::buffers_to_string(frame.data()), nullptr, false);
  }
  [[nodiscard]] bool closed() const override { return _closed; }

 private:
  asio::io_context _io;
  beast::websocket::stream<beast::tcp_stream> _ws;
  bool _closed = false;
};

}  // namespace quill::testing
