/*
 * Keeps this build's service addresses and turns address text into bare web origins. A cluster
 * choice, held in one variable for the whole process, takes precedence over the built-in default
 * when the public origin is asked for. Both pass through the same parser, so callers get a scheme,
 * a host and perhaps a port, or nothing.
 */
#include "app/core/service_origins.h"

#ifndef QUILL_DEFAULT_PUBLIC_ORIGIN
#define QUILL_DEFAULT_PUBLIC_ORIGIN "https://play.quillmoor.net"
#endif
#ifndef QUILL_PRODUCTION_ORIGIN
#define QUILL_PRODUCTION_ORIGIN "https://play.quillmoor.net"
#endif
#ifndef QUILL_DISCORD_INVITE
#define QUILL_DISCORD_INVITE "https://discord.gg/quillmoor"
#endif

namespace quill::client {

namespace {
std::optional<QUrl> gSelectedCluster;
}

const ServiceOrigins& serviceOrigins() {
  static const ServiceOrigins origins{
      .defaultPublicOrigin = QStringLiteral(QUILL_DEFAULT_PUBLIC_ORIGIN),
      .productionOrigin = QStringLiteral(QUILL_PRODUCTION_ORIGIN),
      .discordInvite = QStringLiteral(QUILL_DISCORD_INVITE),
      .androidPackageId = QStringLiteral("net.quillmoor.game"),
      .appleBundleId = QStringLiteral("net.quillmoor.game"),
      .appStoreListingHost = QStringLiteral("apps.apple.com"),
      .appStoreLookupHost = QStringLiteral("itunes.apple.com"),
  };
  return origins;
}

std::optional<QUrl> parsePublicGameOrigin(const QString& value) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  // Built from nothing instead of cut down, so user info, path, query and fragment cannot slip
  // through.
  QUrl origin;
  origin.setScheme(scheme);
  origin.setHost(url.host());
  if (url.port() != -1) origin.setPort(url.port());
  return origin;
}

std::optional<QUrl> configuredPublicGameOrigin() {
  if (gSelectedCluster) return gSelectedCluster;
  return parsePublicGameOrigin(serviceOrigins().defaultPublicOrigin);
}

void setSelectedClusterOrigin(const std::optional<QUrl>& origin) {
  // An origin that does not parse ends as none, which clears an earlier choice instead of keeping
  // it.
  gSelectedCluster = origin ? parsePublicGameOrigin(origin->toString()) : std::nullopt;
}

QUrl productionGameOrigin() {
  return parsePublicGameOrigin(serviceOrigins().productionOrigin).value_or(QUrl());
}

}  // namespace quill::client
