/*
 * Builds the table of service addresses once, from macros the build can set, and derives the
 * production, wiki and invite URLs from it. The URL functions read through serviceOrigins(), so a
 * changed macro reaches them without further edits.
 */
#include "client/core/service_origins.h"

#ifndef QUILL_DEFAULT_PUBLIC_ORIGIN
// None unless the build names one: the server on this machine.
#define QUILL_DEFAULT_PUBLIC_ORIGIN ""
#endif
#ifndef QUILL_PRODUCTION_ORIGIN
#define QUILL_PRODUCTION_ORIGIN "https://play.quillmoor.net"
#endif
#ifndef QUILL_DISCORD_INVITE
#define QUILL_DISCORD_INVITE "https://discord.gg/quillmoor"
#endif

namespace quill::client {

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

QUrl productionGameOrigin() {
  // An origin the parser turns down gives an empty QUrl, not an error, so a caller has to allow
  // for one.
  return parsePublicGameOrigin(serviceOrigins().productionOrigin).value_or(QUrl());
}

QUrl playWikiUri(const std::optional<QUrl>& origin) {
  QUrl url = origin.value_or(productionGameOrigin());
  url.setPath(QStringLiteral("/wiki/"));
  // A null string takes the question mark away with the query; an empty one would leave the mark.
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

const QUrl& discordCommunityUri() {
  static const QUrl invite(serviceOrigins().discordInvite);
  return invite;
}

}  // namespace quill::client
