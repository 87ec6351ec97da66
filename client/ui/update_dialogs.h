#pragma once
// The two dialogs that tell the player that the app and a world do not fit
// together: update required, and a different release (join anyway or not).
#include <QDialog>
#include <memory>
#include <string>

#include "client/update/update_dialog_states.h"

namespace quill::client {

// The update-required dialog: "Close" and "Update".
[[nodiscard]] QDialog* makeClientUpdateRequiredDialog(QWidget* parent, UpdateRequester requester);
// The release-mismatch dialog: accepted only by "Join anyway".
[[nodiscard]] QDialog* makeReleaseMismatchDialog(QWidget* parent, WorldReleaseMatch match,
                                                 const std::string& worldVersion, UpdateRequester requester);

// The requester of this build: the store flow for `other`, which opens the game's web page.
[[nodiscard]] UpdateRequester desktopUpdateRequester();

}  // namespace quill::client
