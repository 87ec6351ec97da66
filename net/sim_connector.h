#pragma once
// From a host text and a world's shard id to a connected transport: through
// the public game origin when one is configured, else to the host itself,
// trying raw TCP first only on loopback.
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/transports.h"

namespace quill::client {

inline constexpr int kDefaultSimTcpPort = 8770;
inline constexpr int kDefaultSimWsPort = 8771;
inline constexpr int kSimConnectTimeoutMs = 8000;

// The bare host of a host text, a URL, or a host and a port; "127.0.0.1" for blanks.
[[nodiscard]] QString parseSimHost(const QString& text);

// origin: the configured public game origin (passed in so tests choose it).
[[nodiscard]] std::vector<QUrl> simConnectCandidatesForHost(const QString& host, const std::optional<QString>& world,
                                                            int tcpPort, int wsPort,
                                                            const std::optional<QUrl>& origin);

// The candidates of the kind `choice` names: "tcp" keeps the raw TCP ones,
// "websocket" the WebSocket ones (a network that lets only one through, or a
// test of each); any other choice, or one that would keep none, keeps all.
// The program takes the choice from QUILLMOOR_SIM_TRANSPORT.
[[nodiscard]] std::vector<QUrl> keepSimTransports(std::vector<QUrl> candidates, const QString& choice);

struct SimTransportResult {
  QUrl connectedUri;
  std::unique_ptr<RelayTransport> transport;
  QString error;  // set when nothing connected
};

// Tries each candidate in order with its own time limit; a failed one is
// disconnected before the next starts. done runs once; a failure's text is
// `failure` with the host, the candidates and the last error filled in. A
// WebSocket link logs under `webSocketLogName` when one is given.
void connectTransportCandidates(const QString& host, std::vector<QUrl> candidates, int timeoutMs,
                                const QString& failure, std::function<void(SimTransportResult)> done,
                                const std::string& webSocketLogName = {});

void connectSimTransport(const QString& host, const std::optional<QString>& world, int tcpPort, int wsPort,
                         const std::optional<QUrl>& origin, int timeoutMs,
                         std::function<void(SimTransportResult)> done);

}  // namespace quill::client
