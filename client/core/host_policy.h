#pragma once
// Where the client's connections go and whether they are encrypted. Plain
// "http", "ws" and raw TCP go only to a literal loopback address: a private
// network is no safer than the internet for a password or a session token,
// and a host name that merely starts like a private address is a name.
#include <QString>
#include <QUrl>
#include <optional>

namespace quill::client {

// "127.0.0.1", "::1" or "localhost", trimmed and in any case.
[[nodiscard]] bool isLoopbackHost(const QString& host);
// A literal IPv4 address in 10/8, 172.16/12, 192.168/16 or 169.254/16;
// nothing is resolved, so "10.example.com" is not one.
[[nodiscard]] bool isPrivateLanHost(const QString& host);
// A host that may be reached in plain text: loopback only.
[[nodiscard]] bool isDevelopmentHost(const QString& host);
[[nodiscard]] QString secureHttpScheme(const QString& host);
[[nodiscard]] QString secureWebSocketScheme(const QString& host);

// Scheme ("http" or "https"), host and, only when written, port; none for
// anything else.
[[nodiscard]] std::optional<QUrl> parsePublicGameOrigin(const QString& value);
// An origin the client may send accounts and tokens to: "https", or "http"
// on loopback only.
[[nodiscard]] bool isTrustedGameOrigin(const QUrl& origin);
// The selected world cluster's origin, else the default public origin.
[[nodiscard]] std::optional<QUrl> configuredPublicGameOrigin();
// A cluster list comes unauthenticated, so a cluster whose origin is not
// trusted clears the selection rather than sending the client to plain http.
void setSelectedClusterOrigin(const std::optional<QUrl>& origin);
// The built-in default origin, whatever cluster is selected.
[[nodiscard]] std::optional<QUrl> defaultClusterPublicOrigin();

// The relay a player names in the settings: a host name, a dotted IPv4
// address or an IPv6 address, with ":port" for the relay's line port
// ("[v6]:port" with IPv6). The text is a host and nothing else: a scheme,
// a path, a query, a user or any character a host cannot hold would take
// the account's token somewhere the player did not write.
struct RelayHostChoice {
  QString host;  // lower case, IPv6 without brackets
  std::optional<int> tcpPort;
  // As it is stored and shown again: "host", "host:port" or "[v6]:port".
  [[nodiscard]] QString text() const;
  bool operator==(const RelayHostChoice&) const = default;
};
[[nodiscard]] std::optional<RelayHostChoice> parseRelayHostChoice(const QString& text);

}  // namespace quill::client
