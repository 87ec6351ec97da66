#pragma once
// The logic of the welcome page, without widgets: what its buttons lead to,
// the build dialog's version text and the update check dialog's states.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/notifier.h"
#include "client/update/store_update.h"
#include "client/update/update_check.h"

namespace quill::client {

struct WelcomeServices {
  // Opens a link in an external application; answers false when it could not.
  std::function<void(const std::string& url, std::function<void(bool)>)> launchExternalUrl;
  // The build's version text, or "Unknown".
  std::function<void(std::function<void(std::string)>)> loadBuildVersion;
  // Where the two main buttons lead; empty until those screens exist, and then the buttons do nothing.
  std::function<void()> openSolo;
  std::function<void()> openMultiplayer;
  // Opens the settings sheet over the window; without it the page has no settings button.
  std::function<void()> openSettings;
  // The update check's source of the latest released build.
  BuildSource fetchLatestReleasedBuild;
  std::function<void(StoreUpdatePlatform, std::function<void(StoreUpdateStatus)>)> requestClientUpdate;
  // Host name of the game's web site, named by the update-available message.
  std::string webSiteHost;
};

// `buildManifestVersion` of the manifest text, or "Unknown" when it is empty.
[[nodiscard]] std::string buildVersionFromManifest(const std::string& manifest);

[[nodiscard]] std::string updateCheckStatusMessage(const std::optional<UpdateCheckStatus>& status,
                                                   const std::string& webSiteHost);

// The update check dialog: checking (no status) until the check answers;
// "Update" makes it busy until the requester answers; a check or an update
// that ends after the dialog closed changes nothing.
class UpdateCheckDialogState : public Notifier, public std::enable_shared_from_this<UpdateCheckDialogState> {
 public:
  using CheckOperation = std::function<void(std::function<void(UpdateCheckResult)>)>;
  using Requester = std::function<void(std::function<void(StoreUpdateStatus)>)>;

  UpdateCheckDialogState(CheckOperation check, Requester requester)
      : _check(std::move(check)), _requester(std::move(requester)) {}

  void runCheck();
  void update();
  void close() { _closed = true; }

  [[nodiscard]] const std::optional<UpdateCheckStatus>& status() const { return _status; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<std::string>& note() const { return _note; }
  [[nodiscard]] bool closeEnabled() const { return !_busy; }
  // "Update", "Try again", or none when the dialog has no primary button.
  [[nodiscard]] std::optional<std::string> primaryLabel() const;
  void pressPrimary();

 private:
  CheckOperation _check;
  Requester _requester;
  std::optional<UpdateCheckStatus> _status;
  bool _busy = false;
  bool _closed = false;
  std::optional<std::string> _note;
  int _epoch = 0;
};

// The version shown by the build dialog: "…" until the loader answers.
class BuildVersionState : public Notifier, public std::enable_shared_from_this<BuildVersionState> {
 public:
  void start(const std::function<void(std::function<void(std::string)>)>& loader);
  [[nodiscard]] std::string text() const { return "Version " + _version.value_or("…"); }

 private:
  std::optional<std::string> _version;
};

}  // namespace quill::client
