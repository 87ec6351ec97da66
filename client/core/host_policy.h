#pragma once
// Where the client's connections go and whether they are encrypted. Plain
// "http", "ws" and raw TCP go only to a literal loopback address unless an
// operator names a host for it: a private network is no safer than the
// internet for a password or a session token, and a host name that merely
// starts like a private address is a name.
#include <QString>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

namespace quill::client {

// "127.0.0.1", "::1" or "localhost", trimmed and in any case.
[[nodiscard]] bool isLoopbackHost(const QString& host);
// A host that may be reached in plain text: loopback, and the hosts an
// operator allowed by name (a server on their own network without TLS).
[[nodiscard]] bool isDevelopmentHost(const QString& host);

// The preference and the command-line option that name hosts reached in
// plain text: "net_plain_hosts_v1" holds names separated by commas or
// blanks; "--allow-plain-host HOST" (or "--allow-plain-host=HOST") may be
// given more than once.
inline constexpr const char* kPlainHostsPreferenceKey = "net_plain_hosts_v1";
inline constexpr const char* kAllowPlainHostOption = "--allow-plain-host";
// The hosts of a list; a word that is no host (a URL, a path) is left out.
[[nodiscard]] std::vector<QString> parsePlainHostList(const QString& text);
[[nodiscard]] std::vector<QString> plainHostsOfArguments(const std::vector<std::string>& arguments);
// Replaces the allowed hosts for the rest of the program.
void setAllowedPlainHosts(std::vector<QString> hosts);
[[nodiscard]] bool isAllowedPlainHost(const QString& host);
[[nodiscard]] QString secureHttpScheme(const QString& host);
[[nodiscard]] QString secureWebSocketScheme(const QString& host);

// Scheme ("http" or "https"), host and, only when written, port; none for
// anything else.
[[nodiscard]] std::optional<QUrl> parsePublicGameOrigin(const QString& value);
// An origin the client may send accounts and tokens to: "https", or "http"
// on loopback or an allowed plain host.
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
