/*
 * Turns store statuses into notes, words the version mismatch text and lets one store request run
 * at a time. A request marks itself busy, clears the old note and notifies before it calls the
 * requester; the answer clears busy, sets the new note and notifies again.
 */
#include "client/update/update_dialog_states.h"

#ifndef QUILL_CLIENT_VERSION
#define QUILL_CLIENT_VERSION "0.0.0+0"
#endif

namespace quill::client {

std::optional<std::string> updateNoteFor(StoreUpdateStatus status) {
  switch (status) {
    case StoreUpdateStatus::declined:
      return "The update was canceled. Tap Update to try again.";
    case StoreUpdateStatus::listingUnavailable:
      return "The App Store listing is not available yet.";
    case StoreUpdateStatus::couldNotOpen:
      return "Could not open the store. Try again.";
    default:
      return std::nullopt;
  }
}

std::string appReleaseVersion() {
  const std::string version = QUILL_CLIENT_VERSION;
  // Without a '+', find returns npos and substr keeps the whole string; "1.4.2+77" gives "1.4.2".
  return version.substr(0, version.find('+'));
}

std::string releaseMismatchMessage(WorldReleaseMatch match, const std::string& worldVersion) {
  std::string text = "This world runs ";
  text += worldVersion.empty() ? std::string("another version") : "version " + worldVersion;
  text += " and your app is version " + appReleaseVersion();
  text += ". The game might not work correctly. ";
  text += match == WorldReleaseMatch::newer ? "Update the app or choose a different world."
                                            : "Choose a world on your version, or join anyway.";
  return text;
}

void UpdateRequestState::requestUpdate() {
  if (_busy || !_requester) return;
  _busy = true;
  _note.reset();
  notifyListeners();
  // The state has to be owned by a shared_ptr: otherwise this pointer is empty, the answer is
  // dropped and busy stays set.
  std::weak_ptr<UpdateRequestState> weak = weak_from_this();
  _requester([weak](StoreUpdateStatus status) {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    self->_busy = false;
    self->_note = updateNoteFor(status);
    self->notifyListeners();
  });
}

}  // namespace quill::client
