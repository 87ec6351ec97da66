/*
 * Decides which relay to use and turns that decision into an ordered list of URLs to try.
 * configuredRelayAddress weighs the player's choice, the environment, the public origin and the
 * game server's announcement; relayConnectCandidates then reads the result, where a set origin
 * overrides host and ports. The remaining functions open the connection, add the token to the
 * first frame and recognise a refusal.
 */
#include "net/relay_connector.h"

#include <QtGlobal>
#include <nlohmann/json.hpp>

#include "client/core/host_policy.h"

namespace quill::client {

std::vector<QUrl> relayConnectCandidates(const RelayAddress& address) {
  if (address.origin) {
    QUrl u;
    u.setScheme(address.origin->scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    u.setHost(address.origin->host());
    // QUrl gives -1 when no port is written; leaving it unset keeps the scheme's default. An https
    // origin on port 8443 thus becomes wss on 8443, and tcpPort and wsPort play no part.
    if (address.origin->port() != -1) u.setPort(address.origin->port());
    u.setPath(QStringLiteral("/relay"));
    return {u};
  }
  const QString host = parseSimHost(address.host);
  const auto at = [&host](const QString& scheme, int port) {
    QUrl u;
    u.setScheme(scheme);
    u.setHost(host);
    u.setPort(port);
    return u;
  };
  // The token travels in the first frame: in plain text only to loopback.
  if (!isDevelopmentHost(host)) return {at(QStringLiteral("wss"), address.wsPort)};
  return {at(QStringLiteral("tcp"), address.tcpPort), at(secureWebSocketScheme(host), address.wsPort)};
}

// The frame is taken by value, so the caller's copy stays without the token; a "token" already in
// it is replaced.
sim::wire::Json relayFirstFrame(sim::wire::Json frame, const std::string& token) {
  frame["token"] = token;
  return frame;
}

bool isRelayUnauthorizedMessage(const sim::wire::Json& message) {
  if (!message.is_object() || message.value("t", std::string()) != "error") return false;
  const auto text = message.find("message");
  if (text == message.end() || !text->is_string()) return false;
  return QString::fromStdString(text->get<std::string>()).contains(QLatin1String("unauthorized"), Qt::CaseInsensitive);
}

void connectRelayTransport(const RelayAddress& address, int timeoutMs, std::function<void(SimTransportResult)> done) {
  connectTransportCandidates(parseSimHost(address.host), relayConnectCandidates(address), timeoutMs,
                             QStringLiteral("Could not connect to relay at %1 (%2): %3"), std::move(done),
                             "WsRelayTransport");
}

RelayAddress configuredRelayAddress(const QString& fallbackHost, const std::optional<QUrl>& origin,
                                    const std::optional<RelayHostChoice>& chosen,
                                    const std::optional<AnnouncedRelay>& announced) {
  RelayAddress address;
  // This branch returns with no origin set, so the candidates are built from the host and ports.
  if (chosen) {
    // The player's relay wins over the environment's and the origin's; its
    // text was checked to be a host and nothing more when it was stored.
    address.host = chosen->host;
    if (chosen->tcpPort) address.tcpPort = *chosen->tcpPort;
    bool ok = false;
    if (const int port = qEnvironmentVariableIntValue("QUILLMOOR_RELAY_WS_PORT", &ok); ok && port > 0 && port < 65536) {
      address.wsPort = port;
    }
    // A port in the player's choice beats the environment: 9000 chosen and 9100 in the variable
    // gives 9000.
    if (!chosen->tcpPort) {
      if (const int port = qEnvironmentVariableIntValue("QUILLMOOR_RELAY_TCP_PORT", &ok);
          ok && port > 0 && port < 65536) {
        address.tcpPort = port;
      }
    }
    return address;
  }
  const QString named = qEnvironmentVariable("QUILLMOOR_RELAY_HOST").trimmed();
  // A relay named for this program wins over the origin's.
  if (named.isEmpty()) address.origin = origin;
  address.host = parseSimHost(named.isEmpty() ? fallbackHost : named);
  // A server's relay ports hold for its own host; a relay named elsewhere
  // keeps the defaults.
  if (named.isEmpty() && announced && parseSimHost(announced->host).compare(address.host, Qt::CaseInsensitive) == 0) {
    address.tcpPort = announced->tcpPort;
    address.wsPort = announced->wsPort;
  }
  // "host:port" names the line port.
  const auto colon = named.lastIndexOf(QLatin1Char(':'));
  if (colon > 0 && !named.contains(QLatin1String("://"))) {
    bool ok = false;
    const int port = named.mid(colon + 1).toInt(&ok);
    if (ok && port > 0 && port < 65536) address.tcpPort = port;
  }
  // The environment's ports are read last and so override the announced ones and one written with
  // the host: "box:9000" with 9100 in the variable gives 9100. Values outside 1 to 65535 are
  // ignored.
  bool ok = false;
  if (const int port = qEnvironmentVariableIntValue("QUILLMOOR_RELAY_TCP_PORT", &ok); ok && port > 0 && port < 65536) {
    address.tcpPort = port;
  }
  if (const int port = qEnvironmentVariableIntValue("QUILLMOOR_RELAY_WS_PORT", &ok); ok && port > 0 && port < 65536) {
    address.wsPort = port;
  }
  return address;
}

}  // namespace quill::client
