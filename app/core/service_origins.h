#pragma once
// The built-in service addresses of this build (settings, not code): the
// default public game origin, the production game origin (also the legal
// origin), the community link and the store coordinates.
#include <QString>
#include <QUrl>
#include <optional>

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

// Scheme ("http" or "https"), host and, only when written, port; none for anything else.
[[nodiscard]] std::optional<QUrl> parsePublicGameOrigin(const QString& value);
// The selected world cluster's origin, else the default public origin.
[[nodiscard]] std::optional<QUrl> configuredPublicGameOrigin();
void setSelectedClusterOrigin(const std::optional<QUrl>& origin);
// The production origin, parsed; the fallback of the legal pages and the store page.
[[nodiscard]] QUrl productionGameOrigin();

}  // namespace quill::client
