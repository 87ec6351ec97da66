/*
 * Carries whole text messages between the client and a server, over a WebSocket or over a TCP
 * stream cut into lines. Both transports run on Qt signals: connectTo stores the done callback and
 * starts a timer, and the signal or timeout that settles the attempt answers it. After that,
 * incoming text goes to onMessage, and _closedReported lets onClosed run at most once per connect.
 * disconnect sets that flag before it closes an open link, so an end the owner asked for stays
 * silent. The TCP side passes its bytes through Utf8LineSplitter, which keeps a half-read line
 * between reads.
 */
#include "net/transports.h"

#include <QTcpSocket>
#include <QWebSocket>
#include <QtDebug>
#include <utility>

#include "sim/core/text.h"
#include "sim/protocol/wire_parse.h"

namespace quill::client {

// Checks the whole line at once, because a character of several bytes may have been split between
// two reads. The clear after the move is needed: a moved-from string has no promised content, and
// the next line is built in the same field.
bool Utf8LineSplitter::pushLine(std::vector<std::string>& out) {
  if (!sim::isValidUtf8(_line)) {
    _error = "malformed UTF-8 in a line";
    return false;
  }
  out.push_back(std::move(_line));
  _line.clear();
  return true;
}

// The unfinished line and the carriage-return flag outlive the call, so the cuts between reads do
// not matter: "a\r" and then "\nb\n" give "a" and "b". After the first error each later call
// returns false without reading a byte.
bool Utf8LineSplitter::feed(std::string_view bytes, std::vector<std::string>& out) {
  if (!_error.empty()) return false;
  for (const char c : bytes) {
    if (_afterCr) {
      // Cleared before the test, so that one line feed at most is swallowed after a carriage
      // return: "a\r\n\n" gives "a" and then an empty line.
      _afterCr = false;
      if (c == '\n') continue;
    }
    if (c == '\n' || c == '\r') {
      _afterCr = c == '\r';
      if (!pushLine(out)) return false;
      continue;
    }
    // Tested before the byte is added, so a line of exactly _max bytes passes and the next byte
    // fails the stream. Line ends are handled above and do not count.
    if (_line.size() >= _max) {
      _error = "a line is longer than the wire allows";
      return false;
    }
    _line += c;
  }
  return true;
}

bool Utf8LineSplitter::finish(std::vector<std::string>& out) {
  if (!_error.empty()) return false;
  // An empty rest means the stream stopped right after a line end, so no extra empty line is made.
  if (_line.empty()) return true;
  return pushLine(out);
}

// ---------------------------------------------------------------------------

WebSocketTransport::WebSocketTransport() : _socket(std::make_unique<QWebSocket>()) {
  // A WebSocket message may be spread over several frames, so the message and the single frame are
  // bounded separately.
  _socket->setMaxAllowedIncomingMessageSize(sim::wire::kMaxWireFrameBytes);
  _socket->setMaxAllowedIncomingFrameSize(sim::wire::kMaxWireFrameBytes);
  _timeout.setSingleShot(true);
  QObject::connect(&_timeout, &QTimer::timeout, this, [this] { failConnect(QString::fromUtf8(kTimedOut)); });
  QObject::connect(_socket.get(), &QWebSocket::connected, this, [this] { finishConnect(std::nullopt); });
  QObject::connect(_socket.get(), &QWebSocket::textMessageReceived, this,
                   [this](const QString& text) { deliver(text.toStdString()); });
  // A binary frame is read as UTF-8 text, as a text frame would be.
  QObject::connect(_socket.get(), &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
    deliver(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  });
  QObject::connect(_socket.get(), &QWebSocket::disconnected, this, [this] {
    // A stored _done means the link was not up yet, so the closing is the answer to the connect.
    // "closed" stands in when the socket has no error text, as done tells failure from success by
    // whether a text is present.
    if (_done) {
      finishConnect(_socket->errorString().isEmpty() ? QStringLiteral("closed") : _socket->errorString());
      return;
    }
    reportClosed(std::exchange(_streamError, std::nullopt));
  });
  QObject::connect(_socket.get(), QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                   [this](QAbstractSocket::SocketError) {
                     if (_done) {
                       finishConnect(_socket->errorString());
                       return;
                     }
                     // The link ends with the disconnect that follows; the error is its cause.
                     _streamError = _socket->errorString();
                   });
}

void WebSocketTransport::deliver(std::string_view text) {
  if (!onMessage) return;
  if (_logName.empty()) {
    onMessage(text);
    return;
  }
  try {
    onMessage(text);
  } catch (const std::exception& error) {
    qWarning().noquote() << QString::fromStdString(_logName + " failed to handle message: " + error.what());
  }
}

void WebSocketTransport::reportClosed(const std::optional<QString>& error) {
  // failConnect and disconnect set this flag beforehand, which is how a cancelled connect or a
  // requested close passes without a log line or onClosed.
  if (_closedReported) return;
  _closedReported = true;
  if (!_logName.empty()) {
    const std::string uri = _uri.toString().toStdString();
    if (error) {
      qWarning().noquote() << QString::fromStdString(_logName + " error uri=" + uri + " error=" + error->toStdString());
    } else {
      qInfo().noquote() << QString::fromStdString(_logName + " closed uri=" + uri);
    }
  }
  if (onClosed) onClosed();
}

// The callbacks are emptied and the signals cut before the abort, so nothing the abort triggers
// can call into an object that is being destroyed.
WebSocketTransport::~WebSocketTransport() {
  onMessage = nullptr;
  onClosed = nullptr;
  _done = nullptr;
  _socket->disconnect(this);
  _socket->abort();
  // The socket still has work queued on the event loop after an abort (its
  // closing handshake); deleting it now crashed the next event that reached
  // it. Deleted later, it goes only after what was queued before.
  _socket.release()->deleteLater();
}

void WebSocketTransport::connectTo(const QUrl& uri, int timeoutMs, Done done) {
  // One transport holds one socket: a connect still waiting is given up.
  if (_done) failConnect(QString::fromUtf8(kCancelled));
  _done = std::move(done);
  // Reset only after the cancel above, because failConnect sets the flag to true; in the other
  // order the new link's end would go unreported.
  _closedReported = false;
  _streamError.reset();
  _uri = uri;
  _timeout.start(timeoutMs);
  _socket->open(uri);
}

// The callback is moved out and the field emptied before the call. A second signal for the same
// attempt then finds nothing to answer, and done may itself start a new connect without its
// callback being wiped here.
void WebSocketTransport::finishConnect(std::optional<QString> error) {
  _timeout.stop();
  if (!_done) return;
  auto done = std::move(_done);
  _done = nullptr;
  done(std::move(error));
}

void WebSocketTransport::failConnect(const QString& error) {
  _timeout.stop();
  auto done = std::move(_done);
  _done = nullptr;
  // Taken first: the abort's own closing must neither answer the connect
  // with the socket's words nor report a close of a link that never was.
  _closedReported = true;
  _socket->abort();
  // Runs last, when the old socket state is already gone, so the callback may call connectTo
  // again.
  if (done) done(error);
}

void WebSocketTransport::send(const std::string& text) {
  if (isConnected()) _socket->sendTextMessage(QString::fromStdString(text));
}

void WebSocketTransport::disconnect() {
  if (_done) {
    failConnect(QString::fromUtf8(kCancelled));
    return;
  }
  // Set before the close, since the disconnected signal that follows would otherwise reach the
  // owner through onClosed.
  _closedReported = true;
  // What was sent last (a logout) goes out before the close.
  _socket->flush();
  _socket->close();
}

bool WebSocketTransport::isConnected() const { return _socket->state() == QAbstractSocket::ConnectedState; }

// ---------------------------------------------------------------------------

TcpLineTransport::TcpLineTransport()
    : _socket(std::make_unique<QTcpSocket>()), _lines(sim::wire::kMaxWireFrameBytes) {
  _timeout.setSingleShot(true);
  QObject::connect(&_timeout, &QTimer::timeout, this, [this] {
    _socket->abort();
    finishConnect(QStringLiteral("timed out"));
  });
  QObject::connect(_socket.get(), &QTcpSocket::connected, this, [this] {
    // Turns off the merging of small writes, so that a short message leaves at once instead of
    // waiting for more data.
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    finishConnect(std::nullopt);
  });
  QObject::connect(_socket.get(), &QTcpSocket::readyRead, this, [this] { readLines(); });
  QObject::connect(_socket.get(), &QTcpSocket::disconnected, this, [this] {
    std::vector<std::string> last;
    // The peer may close without ending its last line; finish hands that line out, or returns
    // false if the stream had already failed.
    if (_lines.finish(last)) {
      for (const auto& line : last) {
        if (onMessage && !line.empty()) onMessage(line);
      }
    }
    reportClosed();
  });
  QObject::connect(_socket.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    // An error during the connect is its answer. On an established link it counts as the end, and
    // the disconnected signal after it finds the close already reported.
    if (_done) {
      finishConnect(_socket->errorString());
      return;
    }
    reportClosed();
  });
}

TcpLineTransport::~TcpLineTransport() {
  onMessage = nullptr;
  onClosed = nullptr;
  _done = nullptr;
  _socket->disconnect(this);
  _socket->abort();
}

void TcpLineTransport::connectTo(const QUrl& uri, int timeoutMs, Done done) {
  _done = std::move(done);
  _closedReported = false;
  _timeout.start(timeoutMs);
  // Only the host and port of the address are used here; 8770 applies when it names no port.
  _socket->connectToHost(uri.host(), static_cast<quint16>(uri.port(8770)));
}

void TcpLineTransport::finishConnect(std::optional<QString> error) {
  _timeout.stop();
  if (!_done) return;
  auto done = std::move(_done);
  _done = nullptr;
  done(std::move(error));
}

// Lines completed before an error are in the list even when feed returns false, so they are still
// delivered ahead of the abort. onMessage is tested for each line because a handler may clear it
// while the loop runs.
void TcpLineTransport::readLines() {
  std::vector<std::string> lines;
  const QByteArray bytes = _socket->readAll();
  const bool ok = _lines.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), lines);
  for (const auto& line : lines) {
    if (line.empty() || !onMessage) continue;
    onMessage(line);
  }
  // The stream's first error ends the connection: what follows cannot be framed.
  if (!ok) {
    _socket->abort();
    // If the abort has already raised the disconnected signal, the close was reported there and
    // this call does nothing.
    reportClosed();
  }
}

void TcpLineTransport::reportClosed() {
  if (_closedReported) return;
  _closedReported = true;
  if (onClosed) onClosed();
}

// The line feed is the message's frame, so the text must not contain a line break: a peer that
// splits on lines would read it as several messages.
void TcpLineTransport::send(const std::string& text) {
  if (!isConnected()) return;
  _socket->write(text.data(), static_cast<qint64>(text.size()));
  _socket->write("\n", 1);
}

void TcpLineTransport::disconnect() {
  _closedReported = true;
  _socket->flush();
  // Unlike abort, this lets data still waiting to be written go out before the connection closes.
  _socket->disconnectFromHost();
}

bool TcpLineTransport::isConnected() const { return _socket->state() == QAbstractSocket::ConnectedState; }

}  // namespace quill::client
