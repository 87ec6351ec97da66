/*
 * Decides which hosts may be reached over plain http or ws, which origin the client uses, and how
 * a typed relay host is read. Loopback names and an allowed list count as development hosts;
 * others get the encrypted schemes. The list and the selected origin are shared by the whole
 * program. An origin is checked against the list at the moment it is selected, so the list has to
 * be set first.
 */
#include "client/core/host_policy.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#ifndef QUILL_DEFAULT_PUBLIC_ORIGIN
// None unless the build names one: the server on this machine.
#define QUILL_DEFAULT_PUBLIC_ORIGIN ""
#endif

namespace quill::client {

namespace {
std::optional<QUrl> gSelectedCluster;
// Lower case, IPv6 without brackets, as `bareHost` gives them.
std::vector<QString> gAllowedPlainHosts;

QString bareHost(const QString& host) {
  QString h = host.trimmed().toLower();
  if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
  return h;
}
}  // namespace

bool isLoopbackHost(const QString& host) {
  const QString h = bareHost(host);
  return h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost") || h == QLatin1String("::1");
}

bool isDevelopmentHost(const QString& host) { return isLoopbackHost(host) || isAllowedPlainHost(host); }

std::vector<QString> parsePlainHostList(const QString& text) {
  std::vector<QString> hosts;
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  for (const QString& word : text.split(separators, Qt::SkipEmptyParts)) {
    // Only a host: a URL or a path could carry a password somewhere unmeant.
    const auto choice = parseRelayHostChoice(word);
    // A port is accepted but dropped, so "relay:7000" lists "relay". Words that do not parse are
    // skipped without a report.
    if (choice && std::find(hosts.begin(), hosts.end(), choice->host) == hosts.end()) hosts.push_back(choice->host);
  }
  return hosts;
}

std::vector<QString> plainHostsOfArguments(const std::vector<std::string>& arguments) {
  std::vector<QString> hosts;
  const std::string option = kAllowPlainHostOption;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string value;
    // Takes both "option value" and "option=value". In the first form the next argument is
    // consumed whatever it looks like; the option as the last argument, with no value, is ignored.
    if (arguments[i] == option && i + 1 < arguments.size()) {
      value = arguments[++i];
    } else if (arguments[i].rfind(option + "=", 0) == 0) {
      value = arguments[i].substr(option.size() + 1);
    } else {
      continue;
    }
    for (const QString& h : parsePlainHostList(QString::fromStdString(value))) {
      if (std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(h);
    }
  }
  return hosts;
}

void setAllowedPlainHosts(std::vector<QString> hosts) { gAllowedPlainHosts = std::move(hosts); }

bool isAllowedPlainHost(const QString& host) {
  const QString h = bareHost(host);
  return !h.isEmpty() && std::find(gAllowedPlainHosts.begin(), gAllowedPlainHosts.end(), h) != gAllowedPlainHosts.end();
}

QString secureHttpScheme(const QString& host) {
  return isDevelopmentHost(host) ? QStringLiteral("http") : QStringLiteral("https");
}

QString secureWebSocketScheme(const QString& host) {
  return isDevelopmentHost(host) ? QStringLiteral("ws") : QStringLiteral("wss");
}

std::optional<QUrl> parsePublicGameOrigin(const QString& value) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  QUrl origin;
  origin.setScheme(scheme);
  origin.setHost(url.host());
  if (url.port() != -1) origin.setPort(url.port());
  return origin;
}

bool isTrustedGameOrigin(const QUrl& origin) {
  if (origin.scheme() == QLatin1String("https")) return true;
  return origin.scheme() == QLatin1String("http") && isDevelopmentHost(origin.host());
}

std::optional<QUrl> defaultClusterPublicOrigin() {
  auto origin = parsePublicGameOrigin(QStringLiteral(QUILL_DEFAULT_PUBLIC_ORIGIN));
  if (origin && !isTrustedGameOrigin(*origin)) return std::nullopt;
  return origin;
}

std::optional<QUrl> configuredPublicGameOrigin() {
  // The selection was checked when it was made and is not checked again here.
  if (gSelectedCluster) return gSelectedCluster;
  return defaultClusterPublicOrigin();
}

void setSelectedClusterOrigin(const std::optional<QUrl>& origin) {
  // Going through text and the parser again strips the origin to its bare parts. One that is
  // refused leaves nothing selected, and configuredPublicGameOrigin falls back to the default.
  gSelectedCluster = origin ? parsePublicGameOrigin(origin->toString()) : std::nullopt;
  if (gSelectedCluster && !isTrustedGameOrigin(*gSelectedCluster)) gSelectedCluster.reset();
}

namespace {

// A name of DNS labels: letters, digits and inner hyphens, at most 63 to a
// label and 253 in all. Underscores and other marks are no host's.
bool isHostName(const QString& h) {
  if (h.isEmpty() || h.size() > 253) return false;
  const QStringList labels = h.split(QLatin1Char('.'));
  for (const QString& label : labels) {
    if (label.isEmpty() || label.size() > 63) return false;
    if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-'))) return false;
    for (const QChar c : label) {
      const char16_t u = c.unicode();
      const bool ok = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-';
      if (!ok) return false;
    }
  }
  // All digits and dots is an address or nothing: "10.1" is not a name.
  const bool numeric = std::all_of(h.begin(), h.end(), [](QChar c) { return c.isDigit() || c == QLatin1Char('.'); });
  if (numeric) {
    QHostAddress address;
    // Four labels are required apart from what setAddress accepts, so a shortened address such as
    // "10.1" fails whatever it makes of it.
    return labels.size() == 4 && address.setAddress(h) && address.protocol() == QAbstractSocket::IPv4Protocol;
  }
  return true;
}

bool isIpv6Literal(const QString& h) {
  if (!h.contains(QLatin1Char(':'))) return false;
  // A zone ("%eth0") names an interface of this machine, not a relay.
  if (h.contains(QLatin1Char('%'))) return false;
  QHostAddress address;
  return address.setAddress(h) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

std::optional<int> portOf(const QString& digits) {
  // Five digits at most keep the number well inside an int; the range test below then refuses
  // 65536 to 99999.
  if (digits.isEmpty() || digits.size() > 5) return std::nullopt;
  for (const QChar c : digits) {
    // isDigit also holds for the digits of other scripts, so the second test keeps to 0 to 9.
    if (!c.isDigit() || c.unicode() > u'9') return std::nullopt;
  }
  const int port = digits.toInt();
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

QString RelayHostChoice::text() const {
  const bool v6 = host.contains(QLatin1Char(':'));
  if (!tcpPort) return host;
  // The brackets keep the address apart from the port: "::1" with 7000 gives "[::1]:7000", which
  // parseRelayHostChoice reads back as the same choice.
  return (v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(*tcpPort);
}

std::optional<RelayHostChoice> parseRelayHostChoice(const QString& text) {
  const QString t = text.trimmed().toLower();
  // The longest name with a port takes 253 + 1 + 5 = 259 characters, so the limit of 300 cuts off
  // no valid one.
  if (t.isEmpty() || t.size() > 300) return std::nullopt;
  RelayHostChoice choice;
  if (t.startsWith(QLatin1Char('['))) {
    const auto close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    // In "[::1]:7000" the bracket closes at index 4, so three characters, "::1", are the host and
    // ":7000" is the rest.
    choice.host = t.mid(1, close - 1);
    const QString rest = t.mid(close + 1);
    if (!isIpv6Literal(choice.host)) return std::nullopt;
    if (!rest.isEmpty()) {
      if (!rest.startsWith(QLatin1Char(':'))) return std::nullopt;
      choice.tcpPort = portOf(rest.mid(1));
      // A bad port refuses the whole text; the host is not returned without it.
      if (!choice.tcpPort) return std::nullopt;
    }
    return choice;
  }
  // A bare IPv6 address has colons of its own, so it takes no port.
  if (t.count(QLatin1Char(':')) > 1) {
    if (!isIpv6Literal(t)) return std::nullopt;
    choice.host = t;
    return choice;
  }
  const auto colon = t.indexOf(QLatin1Char(':'));
  // At most one colon is left by now. "relay" has none and is all host; "relay:" has an empty port
  // and is refused.
  choice.host = colon < 0 ? t : t.left(colon);
  if (colon >= 0) {
    choice.tcpPort = portOf(t.mid(colon + 1));
    if (!choice.tcpPort) return std::nullopt;
  }
  // A trailing dot is the root of the name, not a part of it.
  if (choice.host.endsWith(QLatin1Char('.'))) choice.host.chop(1);
  // Only one dot was taken off, so "relay.." still ends in an empty label and fails here.
  if (!isHostName(choice.host)) return std::nullopt;
  return choice;
}

}  // namespace quill::client
