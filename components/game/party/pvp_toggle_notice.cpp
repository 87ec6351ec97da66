/*
 * Holds back one requested PvP value until confirmed() reports the same value, or announces it at
 * once when no confirmation is awaited.
 */
#include "components/game/party/pvp_toggle_notice.h"

namespace quill::client {

void PvpToggleNotice::requested(bool value, bool awaitConfirmation) {
  if (awaitConfirmation) {
    // A later request replaces this one: only the last is announced.
    _pending = value;
    return;
  }
  _pending.reset();
  show(value);
}

void PvpToggleNotice::confirmed(bool value) {
  if (!_pending) return;
  const bool wanted = *_pending;
  _pending.reset();
  // If true was requested and false is confirmed, nothing is shown; the pending value is used up
  // either way.
  if (wanted == value) show(value);
}

std::string PvpToggleNotice::messageFor(bool value) {
  return value ? "You enabled PVP mode" : "You disabled PVP mode";
}

void PvpToggleNotice::show(bool value) const {
  if (_showBanner) _showBanner(messageFor(value), kBannerSeconds);
}

PvpToggleNotice& pvpToggleNotice() {
  static PvpToggleNotice notice;
  return notice;
}

}  // namespace quill::client
