#pragma once
// The banner that says the player switched PvP on or off, shown once the
// change holds: at once when the client holds the world itself, and only
// after the server's acknowledgement of the same value when connected, so
// the player is never told of a change the server turned down.
#include <functional>
#include <optional>
#include <string>

namespace quill::client {

class PvpToggleNotice {
 public:
  static constexpr double kBannerSeconds = 3;
  using ShowBanner = std::function<void(const std::string& text, double seconds)>;

  // The owner's token: a later owner's banner is not taken away by an earlier one leaving.
  int setShowBanner(ShowBanner show) {
    _showBanner = std::move(show);
    return ++_owner;
  }
  void releaseShowBanner(int owner) {
    if (owner == _owner) _showBanner = nullptr;
  }

  void requested(bool value, bool awaitConfirmation);
  void confirmed(bool value);
  void reset() { _pending.reset(); }
  [[nodiscard]] static std::string messageFor(bool value);

 private:
  void show(bool value) const;

  ShowBanner _showBanner;
  int _owner = 0;
  std::optional<bool> _pending;
};

[[nodiscard]] PvpToggleNotice& pvpToggleNotice();

}  // namespace quill::client
