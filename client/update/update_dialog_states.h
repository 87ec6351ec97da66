#pragma once
// The logic of the update dialogs, without widgets: the busy flag and note of
// an update request, and the texts the dialogs show.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/notifier.h"
#include "client/update/store_update.h"

namespace quill::client {

// The note shown after an update request, or none.
[[nodiscard]] std::optional<std::string> updateNoteFor(StoreUpdateStatus status);

enum class WorldReleaseMatch { same, newer, older, unknown };

// The app's release, the part of the version before the build number.
[[nodiscard]] std::string appReleaseVersion();
[[nodiscard]] std::string releaseMismatchMessage(WorldReleaseMatch match, const std::string& worldVersion);

using UpdateRequester = std::function<void(std::function<void(StoreUpdateStatus)>)>;

// Idle, or busy while an update request runs. A dialog closed while busy
// drops the result: the state is held by the dialog and the request's answer
// finds it gone.
class UpdateRequestState : public Notifier, public std::enable_shared_from_this<UpdateRequestState> {
 public:
  explicit UpdateRequestState(UpdateRequester requester) : _requester(std::move(requester)) {}
  void requestUpdate();
  void close() { _closed = true; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<std::string>& note() const { return _note; }

 private:
  UpdateRequester _requester;
  bool _busy = false;
  bool _closed = false;
  std::optional<std::string> _note;
};

}  // namespace quill::client
