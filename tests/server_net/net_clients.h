#pragma once
// Plain clients for loopback tests: HTTP over Beast, a TCP line socket and a
// WebSocket, each with a deadline on every wait so a broken server fails a
// test instead of hanging it. Their sockets live in net_clients.cpp, compiled
// once, so a test that only talks to a server does not compile Boost's
// networking templates itself; a test that drives sockets of its own
// includes asio_names.h.
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quill::testing {

using Json = nlohmann::ordered_json;

struct HttpAnswer {
  int status = 0;
  Json body;
};

// One request on a connection of its own; throws boost::system::system_error
// when the server cannot be reached or closes before it answers.
HttpAnswer httpCall(std::uint16_t port, const std::string& method, const std::string& path,
                    const Json& body = nullptr, const std::string& token = "");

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
  explicit TcpLineClient(std::uint16_t port);
  ~TcpLineClient() override;
  void sendText(const std::string& text) override;
  void sendRaw(const std::string& bytes);
  std::optional<Json> next(std::chrono::milliseconds wait) override;
  [[nodiscard]] bool closed() const override { return _closed; }
  void disconnect();

 private:
  struct Socket;
  std::unique_ptr<Socket> _socket;
  bool _closed = false;
};

class WebSocketClient final : public SimTestClient {
 public:
  WebSocketClient(std::uint16_t port, const std::string& target);
  ~WebSocketClient() override;
  void sendText(const std::string& text) override;
  std::optional<Json> next(std::chrono::milliseconds wait) override;
  [[nodiscard]] bool closed() const override { return _closed; }

 private:
  struct Socket;
  std::unique_ptr<Socket> _socket;
  bool _closed = false;
};

// Three consecutive free ports from the ephemeral range, probed once; 0 when
// none were found.
std::uint16_t freePortBase();

}  // namespace quill::testing
