#pragma once
// Asking for an update where the running platform delivers them. Every
// caller of this build passes `other`, which opens the game's web page.
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

namespace quill::client {

enum class StoreUpdatePlatform { android, ios, web, other };
enum class StoreUpdateStatus { openedListing, handedToPlay, declined, listingUnavailable, couldNotOpen, reloading };
enum class PlayImmediateOutcome { started, denied, unavailable };

// What the update flows reach of the platform; each answers through its callback.
struct StoreUpdateServices {
  // Opens a link in an external application; false when it could not.
  std::function<void(const QUrl&, std::function<void(bool)>)> openUrl;
  // Reloads the web page; nothing to do off the web.
  std::function<void()> reloadPage;
  // The Android in-app immediate update; a desktop has none and answers unavailable.
  std::function<void(std::function<void(PlayImmediateOutcome)>)> playImmediateUpdate;
  // The App Store lookup (country code, then done with the listing or none).
  std::function<void(std::optional<std::string>, std::function<void(std::optional<QUrl>)>)> lookupAppleStoreListing;
  std::function<std::optional<std::string>()> deviceCountryCode;
};

// The services of this desktop build: the system browser through
// QDesktopServices, no page to reload, no in-app update service.
[[nodiscard]] StoreUpdateServices desktopStoreUpdateServices();

void requestClientUpdate(StoreUpdatePlatform platform, const StoreUpdateServices& services,
                         std::function<void(StoreUpdateStatus)> done);

// The web game page: the production origin with the path "/".
[[nodiscard]] QUrl webGamePage();
[[nodiscard]] QUrl androidMarketListing();
[[nodiscard]] QUrl androidWebListing();

}  // namespace quill::client
