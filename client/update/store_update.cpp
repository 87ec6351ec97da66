/*
 * Picks the update route for a platform and reports the outcome through `done`.
 * requestClientUpdate reaches the system only through the functions in StoreUpdateServices, and a
 * step that depends on an answer goes on in that answer's callback, so a service may answer at
 * once or later. The desktop services answer before they return.
 */
#include "client/update/store_update.h"

#include <QDesktopServices>
#include <QUrlQuery>
#include <memory>

#include "client/core/service_origins.h"

namespace quill::client {

QUrl webGamePage() {
  QUrl page = productionGameOrigin();
  page.setPath(QStringLiteral("/"));
  return page;
}

QUrl androidMarketListing() {
  return QUrl(QStringLiteral("market://details?id=") + serviceOrigins().androidPackageId);
}

QUrl androidWebListing() {
  return QUrl(QStringLiteral("https://play.google.com/store/apps/details?id=") + serviceOrigins().androidPackageId);
}

StoreUpdateServices desktopStoreUpdateServices() {
  StoreUpdateServices services;
  services.openUrl = [](const QUrl& url, std::function<void(bool)> done) { done(QDesktopServices::openUrl(url)); };
  services.reloadPage = [] {};
  services.playImmediateUpdate = [](std::function<void(PlayImmediateOutcome)> done) {
    done(PlayImmediateOutcome::unavailable);
  };
  services.lookupAppleStoreListing = [](std::optional<std::string>, std::function<void(std::optional<QUrl>)> done) {
    done(std::nullopt);
  };
  services.deviceCountryCode = [] { return std::optional<std::string>(); };
  return services;
}

namespace {

void openOrFail(const StoreUpdateServices& services, const QUrl& url, std::function<void(bool)> done) {
  // An unset openUrl counts as a failed opening; calling an empty std::function would throw.
  if (!services.openUrl) {
    done(false);
    return;
  }
  services.openUrl(url, std::move(done));
}

}  // namespace

void requestClientUpdate(StoreUpdatePlatform platform, const StoreUpdateServices& services,
                         std::function<void(StoreUpdateStatus)> done) {
  const auto openedOr = [done](bool opened) {
    done(opened ? StoreUpdateStatus::openedListing : StoreUpdateStatus::couldNotOpen);
  };
  switch (platform) {
    case StoreUpdatePlatform::web:
      if (services.reloadPage) services.reloadPage();
      done(StoreUpdateStatus::reloading);
      return;
    case StoreUpdatePlatform::android: {
      // The lambdas hold copies of the services, since the caller's object may be gone by the time
      // an answer comes.
      auto openListing = [services, openedOr] {
        openOrFail(services, androidMarketListing(), [services, openedOr](bool opened) {
          if (opened) {
            openedOr(true);
            return;
          }
          openOrFail(services, androidWebListing(), openedOr);
        });
      };
      if (!services.playImmediateUpdate) {
        openListing();
        return;
      }
      // A refusal ends the request without opening a listing. Unavailable goes through the
      // listings in turn: if the market link fails and the web one opens, the answer is
      // openedListing; if both fail, couldNotOpen.
      services.playImmediateUpdate([done, openListing](PlayImmediateOutcome outcome) {
        if (outcome == PlayImmediateOutcome::started) {
          done(StoreUpdateStatus::handedToPlay);
        } else if (outcome == PlayImmediateOutcome::denied) {
          done(StoreUpdateStatus::declined);
        } else {
          openListing();
        }
      });
      return;
    }
    case StoreUpdatePlatform::ios: {
      if (!services.lookupAppleStoreListing) {
        done(StoreUpdateStatus::listingUnavailable);
        return;
      }
      // Without a country function the lookup still runs, with no country given.
      const auto country = services.deviceCountryCode ? services.deviceCountryCode() : std::nullopt;
      services.lookupAppleStoreListing(country, [services, done, openedOr](std::optional<QUrl> listing) {
        // No listing and a listing that would not open stay apart: listingUnavailable here,
        // couldNotOpen below.
        if (!listing) {
          done(StoreUpdateStatus::listingUnavailable);
          return;
        }
        openOrFail(services, *listing, openedOr);
      });
      return;
    }
    case StoreUpdatePlatform::other:
      openOrFail(services, webGamePage(), openedOr);
      return;
  }
}

}  // namespace quill::client
