/*
 * Turns a host text into an ordered list of addresses to try and works through it until one
 * transport connects. connectSimTransport chains the steps: simConnectCandidatesForHost builds the
 * list, keepSimTransports narrows it by an environment variable, and connectTransportCandidates
 * hands it to an Attempt. The Attempt holds one transport at a time, moves on from inside the
 * failure callback, and gives the winner's ownership to the caller.
 */
#include "net/sim_connector.h"

#include <QUrlQuery>
#include <QtGlobal>

#include "client/core/host_policy.h"

namespace quill::client {

QString parseSimHost(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QStringLiteral("127.0.0.1");
  // Text that looks like a URL but has no usable host falls through and is returned whole by the
  // last line.
  if (t.contains(QLatin1String("://"))) {
    const QUrl url(t);
    if (url.isValid() && !url.host().isEmpty()) return url.host();
  }
  const auto colon = t.lastIndexOf(QLatin1Char(':'));
  // No colon gives -1 and a leading colon gives 0; both leave the text as it is.
  if (colon <= 0) return t;
  if (!t.contains(QLatin1String("://"))) {
    bool isNumber = false;
    (void)t.mid(colon + 1).toLongLong(&isNumber);
    // Only a numeric tail counts as a port: "box:9000" becomes "box", while "box:abc" stays whole.
    if (isNumber) return t.left(colon);
  }
  return t;
}

std::vector<QUrl> simConnectCandidatesForHost(const QString& hostText, const std::optional<QString>& world,
                                              int tcpPort, int wsPort, const std::optional<QUrl>& origin) {
  const QString host = parseSimHost(hostText);
  // A configured origin replaces the host and both ports. An https origin without a port gives one
  // wss URL, also without a port, with the path /sim and the shard id as "world".
  if (origin) {
    QUrl u;
    u.setScheme(origin->scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    u.setHost(origin->host());
    if (origin->port() != -1) u.setPort(origin->port());
    u.setPath(QStringLiteral("/sim"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("world"), world.value_or(QString()));
    u.setQuery(q);
    return {u};
  }
  const auto at = [&host](const QString& scheme, int port) {
    QUrl u;
    u.setScheme(scheme);
    u.setHost(host);
    u.setPort(port);
    return u;
  };
  // Raw TCP is offered only to a development host; any other host gets the single wss candidate.
  if (!isDevelopmentHost(host)) return {at(QStringLiteral("wss"), wsPort)};
  return {at(QStringLiteral("tcp"), tcpPort), at(secureWebSocketScheme(host), wsPort)};
}

std::vector<QUrl> keepSimTransports(std::vector<QUrl> candidates, const QString& choice) {
  const QString kind = choice.trimmed().toLower();
  const bool tcp = kind == QLatin1String("tcp");
  if (!tcp && kind != QLatin1String("websocket")) return candidates;
  std::vector<QUrl> kept;
  for (const QUrl& c : candidates) {
    // One comparison serves both choices: with "websocket" `tcp` is false, so every scheme other
    // than tcp is kept.
    if ((c.scheme() == QLatin1String("tcp")) == tcp) kept.push_back(c);
  }
  // A remote host has only a wss candidate, so the choice "tcp" would empty its list; the full
  // list is used instead.
  return kept.empty() ? candidates : kept;
}

namespace {

struct Attempt : std::enable_shared_from_this<Attempt> {
  QString host;
  std::vector<QUrl> candidates;
  std::size_t next = 0;
  int timeoutMs = kSimConnectTimeoutMs;
  QString failure;
  std::string webSocketLogName;
  QString lastError;
  std::unique_ptr<RelayTransport> current;
  std::function<void(SimTransportResult)> done;

  void tryNext() {
    if (next >= candidates.size()) {
      QStringList names;
      for (const auto& c : candidates) names << c.toString();
      SimTransportResult failed;
      // The three-argument form of arg fills all places in one pass, so a percent sign in a URL or
      // an error text is not taken for a place marker.
      failed.error = failure.arg(host, names.join(QStringLiteral(", ")), lastError);
      auto finish = std::move(done);
      finish(std::move(failed));
      return;
    }
    const QUrl uri = candidates[next++];
    const bool ws = uri.scheme() == QLatin1String("ws") || uri.scheme() == QLatin1String("wss");
    if (ws) {
      auto socket = std::make_unique<WebSocketTransport>();
      socket->setLogName(webSocketLogName);
      current = std::move(socket);
    } else {
      current = std::make_unique<TcpLineTransport>();
    }
    // The callback's copy keeps the Attempt alive, since connectTransportCandidates drops its own
    // pointer on return.
    auto self = shared_from_this();
    current->connectTo(uri, timeoutMs, [self, uri](std::optional<QString> error) {
      if (!error) {
        SimTransportResult ok{uri, std::move(self->current), {}};
        auto finish = std::move(self->done);
        finish(std::move(ok));
        return;
      }
      // Overwritten by each failure, so the final text lists all candidates but explains only the
      // last one.
      self->lastError = *error;
      // The failed transport is gone before the next attempt begins; it is
      // deleted later, since this runs inside its own callback.
      if (auto* object = dynamic_cast<QObject*>(self->current.get())) {
        self->current->disconnect();
        self->current.release();
        object->deleteLater();
      }
      self->tryNext();
    });
  }
};

}  // namespace

void connectTransportCandidates(const QString& host, std::vector<QUrl> candidates, int timeoutMs,
                                const QString& failure, std::function<void(SimTransportResult)> done,
                                const std::string& webSocketLogName) {
  auto attempt = std::make_shared<Attempt>();
  attempt->webSocketLogName = webSocketLogName;
  attempt->host = host;
  attempt->candidates = std::move(candidates);
  attempt->timeoutMs = timeoutMs;
  attempt->failure = failure;
  attempt->done = std::move(done);
  attempt->tryNext();
}

void connectSimTransport(const QString& host, const std::optional<QString>& world, int tcpPort, int wsPort,
                         const std::optional<QUrl>& origin, int timeoutMs,
                         std::function<void(SimTransportResult)> done) {
  connectTransportCandidates(parseSimHost(host),
                             keepSimTransports(simConnectCandidatesForHost(host, world, tcpPort, wsPort, origin),
                                               qEnvironmentVariable("QUILLMOOR_SIM_TRANSPORT")),
                             timeoutMs, QStringLiteral("Could not connect to sim at %1 (%2): %3"), std::move(done));
}

}  // namespace quill::client
