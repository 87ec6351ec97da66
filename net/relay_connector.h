#pragma once
// The way to the relay that links players' clients: the public origin's
// "/relay" when one is configured; else raw TCP lines and then a WebSocket
// on a loopback host; else a secure WebSocket. Every connection's first
// frame carries the account's token, and a relay that answers "unauthorized"
// has refused the account itself.
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/host_policy.h"
#include "net/sim_connector.h"
#include "sim/protocol/wire_json.h"

namespace quill::client {

inline constexpr int kDefaultRelayTcpPort = 8765;
inline constexpr int kDefaultRelayWsPort = 8767;
inline constexpr int kRelayConnectTimeoutMs = 8000;

struct RelayAddress {
  QString host = QStringLiteral("127.0.0.1");
  int tcpPort = kDefaultRelayTcpPort;
  int wsPort = kDefaultRelayWsPort;
  std::optional<QUrl> origin;
};

// The relay ports a game server named for its own host.
struct AnnouncedRelay {
  QString host;
  int tcpPort = kDefaultRelayTcpPort;
  int wsPort = kDefaultRelayWsPort;
};

[[nodiscard]] std::vector<QUrl> relayConnectCandidates(const RelayAddress& address);

// The frame with the token added; a client without a token opens no connection.
[[nodiscard]] sim::wire::Json relayFirstFrame(sim::wire::Json frame, const std::string& token);

// An "error" whose message says "unauthorized", in any case.
[[nodiscard]] bool isRelayUnauthorizedMessage(const sim::wire::Json& message);

// Tries the candidates in order, each within the time limit; done runs once.
void connectRelayTransport(const RelayAddress& address, int timeoutMs, std::function<void(SimTransportResult)> done);

// The address the program uses: the relay the player chose in the settings;
// else QUILLMOOR_RELAY_HOST (a host, optionally with its TCP port); else the
// origin's "/relay" when one is configured; else `fallbackHost` (the game
// server's host). The ports come from QUILLMOOR_RELAY_TCP_PORT and
// QUILLMOOR_RELAY_WS_PORT, a port written with the host naming the line port;
// else, on `fallbackHost`, from the ports its server announced; else the
// defaults.
[[nodiscard]] RelayAddress configuredRelayAddress(const QString& fallbackHost, const std::optional<QUrl>& origin,
                                                  const std::optional<RelayHostChoice>& chosen = std::nullopt,
                                                  const std::optional<AnnouncedRelay>& announced = std::nullopt);

}  // namespace quill::client
