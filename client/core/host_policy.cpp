#include "client/core/host_policy.h"

#include <QHostAddress>

#ifndef QUILL_DEFAULT_PUBLIC_ORIGIN
// None unless the build names one: the server on this machine.
#define QUILL_DEFAULT_PUBLIC_ORIGIN ""
#endif

namespace quill::client {

namespace {
std::optional<QUrl> gSelectedCluster;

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

bool isPrivateLanHost(const QString& host) {
  const QString h = bareHost(host);
  QHostAddress address;
  // Only a literal address in dotted form counts; QHostAddress alone would
  // also take shorthand such as "10.1" or "167772161".
  if (h.count(QLatin1Char('.')) != 3 || !address.setAddress(h) ||
      address.protocol() != QAbstractSocket::IPv4Protocol) {
    return false;
  }
  const quint32 ip = address.toIPv4Address();
  const auto in = [ip](quint32 net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0xA9FE0000, 16);
}

bool isDevelopmentHost(const QString& host) { return isLoopbackHost(host); }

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
  return origin.scheme() == QLatin1String("http") && isLoopbackHost(origin.host());
}

std::optional<QUrl> defaultClusterPublicOrigin() {
  auto origin = parsePublicGameOrigin(QStringLiteral(QUILL_DEFAULT_PUBLIC_ORIGIN));
  if (origin && !isTrustedGameOrigin(*origin)) return std::nullopt;
  return origin;
}

std::optional<QUrl> configuredPublicGameOrigin() {
  if (gSelectedCluster) return gSelectedCluster;
  return defaultClusterPublicOrigin();
}

void setSelectedClusterOrigin(const std::optional<QUrl>& origin) {
  gSelectedCluster = origin ? parsePublicGameOrigin(origin->toString()) : std::nullopt;
  if (gSelectedCluster && !isTrustedGameOrigin(*gSelectedCluster)) gSelectedCluster.reset();
}

}  // namespace quill::client
