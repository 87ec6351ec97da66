#pragma once
// The built-in service addresses of this build (settings, not code): the
// default public game origin, the production game origin (also the legal
// origin), the community link and the store coordinates.
#include <QString>
#include <QUrl>
#include <optional>

// The origin rules and the selected cluster live with the client's networking.
#include "client/core/host_policy.h"

namespace quill::client {

struct ServiceOrigins {
  QString defaultPublicOrigin;
  QString productionOrigin;
  QString discordInvite;
  QString androidPackageId;
  QString appleBundleId;
  QString appStoreListingHost;
  QString appStoreLookupHost;
};

// The values the build was configured with.
[[nodiscard]] const ServiceOrigins& serviceOrigins();

// The production origin, parsed; the fallback of the legal pages and the store page.
[[nodiscard]] QUrl productionGameOrigin();

// The wiki under the given origin, or under the production origin without one:
// scheme, host and port kept, the path "/wiki/", no query.
[[nodiscard]] QUrl playWikiUri(const std::optional<QUrl>& origin = std::nullopt);

// The community chat's invite, parsed once.
[[nodiscard]] const QUrl& discordCommunityUri();

}  // namespace quill::client
