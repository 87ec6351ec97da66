#include "net_clients.h"

#include <istream>
#include <random>

#include "asio_names.h"

namespace quill::testing {

HttpAnswer httpCall(std::uint16_t port, const std::string& method, const std::string& path, const Json& body,
                    const std::string& token) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(20));
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  beast::http::request<beast::http::string_body> req{beast::http::string_to_verb(method), path, 11};
  req.set(beast::http::field::host, "127.0.0.1");
  req.set(beast::http::field::content_type, "application/json");
  if (!token.empty()) req.set(beast::http::field::authorization, "Bearer " + token);
  // A null body is sent as no body at all, since dump would turn it into the text "null". The body
  // must be set before prepare_payload, which derives Content-Length from it.
  if (!body.is_null()) req.body() = body.dump();
  req.prepare_payload();
  beast::http::write(stream, req);
  beast::flat_buffer buffer;
  beast::http::response<beast::http::string_body> res;
  beast::http::read(stream, buffer, res);
  // An empty reply leaves the body as an empty object; malformed JSON gives a discarded value
  // instead of throwing, so the status stays readable.
  HttpAnswer a{static_cast<int>(res.result_int()), Json::object()};
  if (!res.body().empty()) a.body = Json::parse(res.body(), nullptr, false);
  return a;
}

struct TcpLineClient::Socket {
  Socket() : socket(io) {}
  // Declared before the socket so that it is built first and destroyed last.
  asio::io_context io;
  tcp::socket socket;
  asio::streambuf buffer;

  // Consumes one line and its newline; later lines already received stay in the buffer for the
  // next call.
  std::optional<Json> take() {
    std::istream in(&buffer);
    std::string line;
    std::getline(in, line);
    return Json::parse(line, nullptr, false);
  }
};

TcpLineClient::TcpLineClient(std::uint16_t port) : _socket(std::make_unique<Socket>()) {
  _socket->socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  _socket->socket.set_option(tcp::no_delay(true));
}

// Defined here because unique_ptr needs the complete Socket type to delete it.
TcpLineClient::~TcpLineClient() = default;

void TcpLineClient::sendText(const std::string& text) { asio::write(_socket->socket, asio::buffer(text + "\n")); }

// Adds no newline, so a test can send part of a line, and ignores write errors where sendText
// throws.
void TcpLineClient::sendRaw(const std::string& bytes) {
  boost::system::error_code ec;
  asio::write(_socket->socket, asio::buffer(bytes), ec);
}

std::optional<Json> TcpLineClient::next(std::chrono::milliseconds wait) {
  if (_closed) return std::nullopt;
  bool done = false;
  boost::system::error_code result;
  asio::async_read_until(_socket->socket, _socket->buffer, '\n', [&](const boost::system::error_code& ec, std::size_t) {
    done = true;
    result = ec;
  });
  // A context that ran out of work stays stopped, and run_for would return at once without this
  // restart.
  _socket->io.restart();
  _socket->io.run_for(wait);
  if (!done) {
    _socket->socket.cancel();
    _socket->io.restart();
    // The handler refers to locals of this call, so it must finish before the return.
    _socket->io.run();
    // A line that arrived just as the wait ended stays in the buffer.
    if (!result && done) return _socket->take();
    return std::nullopt;
  }
  if (result) {
    // Bytes left at the end of the stream are returned first as a last, unterminated line; the
    // next call finds the buffer empty and marks the client closed.
    if (_socket->buffer.size() == 0) {
      _closed = true;
      return std::nullopt;
    }
  }
  return _socket->take();
}

void TcpLineClient::disconnect() {
  boost::system::error_code ec;
  _socket->socket.close(ec);
  _closed = true;
}

struct WebSocketClient::Socket {
  Socket() : ws(io) {}
  asio::io_context io;
  beast::websocket::stream<beast::tcp_stream> ws;
};

WebSocketClient::WebSocketClient(std::uint16_t port, const std::string& target)
    : _socket(std::make_unique<Socket>()) {
  auto& ws = _socket->ws;
  beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
  // A message above 64 MiB makes the read fail, which closes the client.
  ws.read_message_max(64 * 1024 * 1024);
  ws.handshake("127.0.0.1", target);
  ws.text(true);
}

WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::sendText(const std::string& text) {
  boost::system::error_code ec;
  _socket->ws.write(asio::buffer(text), ec);
  if (ec) _closed = true;
}

std::optional<Json> WebSocketClient::next(std::chrono::milliseconds wait) {
  if (_closed) return std::nullopt;
  bool done = false;
  boost::system::error_code result;
  beast::flat_buffer frame;
  _socket->ws.async_read(frame, [&](const boost::system::error_code& ec, std::size_t) {
    done = true;
    result = ec;
  });
  _socket->io.restart();
  _socket->io.run_for(wait);
  if (!done) {
    // Beast cannot cancel one read alone; a silent server ends the client.
    beast::get_lowest_layer(_socket->ws).cancel();
    _socket->io.restart();
    _socket->io.run();
    _closed = true;
    return std::nullopt;
  }
  if (result) {
    _closed = true;
    return std::nullopt;
  }
  return Json::parse(beast::buffers_to_string(frame.data()), nullptr, false);
}

// Returns the first port p of a run p, p+1, p+2, or 0 after 200 failed attempts. The highest pick,
// 32700, probes up to 32702 and so stays below 32768.
std::uint16_t freePortBase() {
  // Three consecutive free ports below the kernel's ephemeral range (32768
  // and up): one picked there could be handed, before the server binds it,
  // to the source end of any outgoing connection on the machine, this
  // test's own polls of the starting server among them. Random, so tests
  // running side by side pick apart; each port is bound once to be sure.
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> pick(20100, 32700);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto p = static_cast<std::uint16_t>(pick(random));
    asio::io_context io;
    bool free = true;
    for (int k = 0; k < 3 && free; ++k) {
      // The probe closes at the end of each pass, which releases the port for the server to bind.
      tcp::acceptor probe(io);
      boost::system::error_code e;
      probe.open(tcp::v4(), e);
      if (!e) probe.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(p + k)), e);
      free = !e;
    }
    if (free) return p;
  }
  return 0;
}

}  // namespace quill::testing
