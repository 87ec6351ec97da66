/*
 * Turns update and version results into the texts the dialogs show, and moves the two state
 * objects from waiting to answered. Their operations hand out callbacks that hold only a weak
 * reference, so a late answer neither keeps a state alive nor touches a dead one. Both states must
 * be owned by a shared_ptr: otherwise weak_from_this() is empty and the answers are dropped.
 */
#include "components/ui/welcome/welcome_model.h"

#include <stdexcept>

#include "client/update/update_dialog_states.h"

namespace quill::client {

std::string buildVersionFromManifest(const std::string& manifest) {
  std::string version = versionFromManifest(manifest);
  return version.empty() ? std::string("Unknown") : version;
}

std::string updateCheckStatusMessage(const std::optional<UpdateCheckStatus>& status, const std::string& webSiteHost) {
  if (!status) return "Checking for updates…";
  switch (*status) {
    case UpdateCheckStatus::upToDate:
      return "You have the latest version of Quillmoor.";
    case UpdateCheckStatus::updateAvailable:
      return "A new version of Quillmoor is available. Update opens " + webSiteHost + " to get it.";
    case UpdateCheckStatus::checkFailed:
      return "Could not check for updates. Check your connection and try again.";
    case UpdateCheckStatus::checksDisabled:
      return "Update checks are off in development builds.";
    case UpdateCheckStatus::storeManaged:
      return "Updates for this app come from its store.";
  }
  return {};
}

void UpdateCheckDialogState::runCheck() {
  _status.reset();
  _note.reset();
  // Numbers the checks: if check 2 starts before check 1 has answered, the late answer carries
  // epoch 1, differs from _epoch and is dropped.
  const int epoch = ++_epoch;
  notifyListeners();
  std::weak_ptr<UpdateCheckDialogState> weak = weak_from_this();
  auto finish = [weak, epoch](UpdateCheckStatus status) {
    auto self = weak.lock();
    // A newer check, or a closed dialog, makes this answer stale.
    if (!self || self->_closed || self->_epoch != epoch) return;
    self->_status = status;
    self->notifyListeners();
  };
  try {
    if (!_check) throw std::runtime_error("no check");
    _check([finish](UpdateCheckResult result) { finish(result.status); });
  } catch (...) {
    // A missing or throwing check ends as checkFailed through the same stale test, so the dialog
    // leaves its waiting text and offers "Try again".
    finish(UpdateCheckStatus::checkFailed);
  }
}

void UpdateCheckDialogState::update() {
  if (_busy || !_requester) return;
  // Set before the request, which may answer inside the call; set afterwards, it would overwrite
  // that answer's reset and leave the dialog busy for good.
  _busy = true;
  _note.reset();
  notifyListeners();
  std::weak_ptr<UpdateCheckDialogState> weak = weak_from_this();
  _requester([weak](StoreUpdateStatus answer) {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    self->_busy = false;
    self->_note = updateNoteFor(answer);
    self->notifyListeners();
  });
}

std::optional<std::string> UpdateCheckDialogState::primaryLabel() const {
  if (_status == UpdateCheckStatus::updateAvailable) return "Update";
  if (_status == UpdateCheckStatus::checkFailed) return "Try again";
  return std::nullopt;
}

void UpdateCheckDialogState::pressPrimary() {
  if (_busy) return;
  if (_status == UpdateCheckStatus::updateAvailable) {
    update();
  } else if (_status == UpdateCheckStatus::checkFailed) {
    runCheck();
  }
}

void BuildVersionState::start(const std::function<void(std::function<void(std::string)>)>& loader) {
  std::weak_ptr<BuildVersionState> weak = weak_from_this();
  // No epoch here: an answer that finds the state alive replaces the version, whether it comes
  // during start() or later.
  auto done = [weak](std::string version) {
    auto self = weak.lock();
    if (!self) return;
    self->_version = std::move(version);
    self->notifyListeners();
  };
  try {
    if (!loader) throw std::runtime_error("no loader");
    loader(done);
  } catch (...) {
    done("Unknown");
  }
}

}  // namespace quill::client
