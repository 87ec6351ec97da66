#pragma once
// The JSON message connections of the client: one object per WebSocket text
// frame, or one per line over TCP. Both refuse frames and lines larger than
// the wire's frame bound, so a hostile peer cannot grow the client's buffers.
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace quill::client {

class RelayTransport {
 public:
  using Done = std::function<void(std::optional<QString> error)>;
  virtual ~RelayTransport() = default;
  // Connects within the time limit; done runs once, with the error text on failure.
  virtual void connectTo(const QUrl& uri, int timeoutMs, Done done) = 0;
  // One message's text; nothing is sent while not connected.
  virtual void send(const std::string& text) = 0;
  virtual void disconnect() = 0;
  [[nodiscard]] virtual bool isConnected() const = 0;

  // One message's text, and the end of the connection (once).
  std::function<void(std::string_view text)> onMessage;
  std::function<void()> onClosed;
};

// A byte stream as lines of UTF-8 text. Lines end at a line feed, a carriage
// return and line feed, or a lone carriage return; a line longer than the
// bound, or malformed UTF-8, is an error of the stream.
class Utf8LineSplitter {
 public:
  explicit Utf8LineSplitter(std::size_t maxLineBytes) : _max(maxLineBytes) {}
  // False on an error; lines complete so far are appended to out.
  [[nodiscard]] bool feed(std::string_view bytes, std::vector<std::string>& out);
  // The last line without a line end, when the stream ends.
  [[nodiscard]] bool finish(std::vector<std::string>& out);
  [[nodiscard]] const std::string& error() const { return _error; }

 private:
  bool pushLine(std::vector<std::string>& out);
  std::size_t _max;
  std::string _line;
  bool _afterCr = false;
  std::string _error;
};

class WebSocketTransport final : public QObject, public RelayTransport {
 public:
  WebSocketTransport();
  ~WebSocketTransport() override;
  void connectTo(const QUrl& uri, int timeoutMs, Done done) override;
  void send(const std::string& text) override;
  void disconnect() override;
  [[nodiscard]] bool isConnected() const override;

  // The failures of a connect that the socket does not word itself.
  static constexpr const char* kTimedOut = "WebSocket connect timed out";
  static constexpr const char* kCancelled = "Connection cancelled";

  // The name its log lines go under; without one the link writes none. A
  // named link also logs a message its handler failed on, and drops it.
  void setLogName(std::string name) { _logName = std::move(name); }

 private:
  void finishConnect(std::optional<QString> error);
  void deliver(std::string_view text);
  // The end of an established link, said once, with the error that ended it.
  void reportClosed(const std::optional<QString>& error);
  // Ends a waiting connect with the error and drops the half-open socket
  // without a word of its closing.
  void failConnect(const QString& error);
  std::unique_ptr<QWebSocket> _socket;
  QTimer _timeout;
  Done _done;
  bool _closedReported = false;
  std::string _logName;
  QUrl _uri;
  std::optional<QString> _streamError;
};

class TcpLineTransport final : public QObject, public RelayTransport {
 public:
  TcpLineTransport();
  ~TcpLineTransport() override;
  void connectTo(const QUrl& uri, int timeoutMs, Done done) override;
  void send(const std::string& text) override;
  void disconnect() override;
  [[nodiscard]] bool isConnected() const override;

 private:
  void finishConnect(std::optional<QString> error);
  void readLines();
  void reportClosed();
  std::unique_ptr<QTcpSocket> _socket;
  Utf8LineSplitter _lines;
  QTimer _timeout;
  Done _done;
  bool _closedReported = false;
};

}  // namespace quill::client
