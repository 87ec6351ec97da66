#pragma once
// Multiplayer from the welcome page's second button: sign in to the account
// service, choose a world, list, create and delete the account's characters
// there, and enter the world through the simulation link, waiting in its
// login queue when it is full. An expired session anywhere returns to the
// sign-in page with its notice.
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "components/ui/characters/account_screen_models.h"
#include "save/account_session.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

class ClientShell;
class GameView;
class RootView;
class SimSession;
struct CharacterSave;

// The game view over a connected link's world, not yet booted: the server's
// world drawn from the client's copy of the content pack under `dataFolder`,
// the hero dressed as `save` says, where the server has it. The link's batch
// and snapshot handlers feed the view while it lives. `persist` receives the
// hero every 20 seconds and when the player leaves.
[[nodiscard]] GameView* makeOnlineGameView(const std::string& dataFolder, SimSession& link, const CharacterSave& save,
                                           std::function<void()> leave,
                                           std::function<void(const sim::HeadlessActor&)> persist = nullptr);

class OnlineFlow {
 public:
  // `origin`: the account service's origin; none: the configured public origin.
  OnlineFlow(ClientShell& shell, SimSession& link, std::optional<QUrl> origin);
  ~OnlineFlow();

  void open(RootView& view);
  [[nodiscard]] AccountSession& account() { return *_account; }

 private:
  // The server holds the sheet: the session's hotbar and look go to it as
  // intents, then a checkpoint is asked for, waited for at most 2 s.
  void sendSheetToServer(std::function<void()> checkpointed);
  [[nodiscard]] AuthPageServices authServices();
  [[nodiscard]] AccountAccess accountAccess();
  void openSignIn(RootView& view, std::optional<std::string> notice);
  void openClusters(RootView& view);
  // `fromClusters`: opened from a cluster list shown below it, so it has a way back there.
  void openWorlds(RootView& view, bool fromClusters = false);
  void selectCluster(const std::string& id);
  void openCharacters(RootView& view, const AccountWorld& world);
  void enter(RootView& view, const AccountWorld& world, const CharacterSave& save,
             const std::optional<std::string>& startingLandId, std::function<void(std::optional<std::string>)> done);
  void play(RootView& view, const AccountWorld& world, const CharacterSave& save,
            std::function<void(std::optional<std::string>)> done);
  void returnToLogin(RootView& view, const std::string& notice);
  [[nodiscard]] std::optional<std::string> handle(RootView& view, const AccountError& error);

  ClientShell& _shell;
  SimSession& _link;
  std::optional<QUrl> _origin;
  std::unique_ptr<AccountSession> _account;
  std::vector<AccountWorld> _worlds;
  std::vector<AccountCluster> _clusters;
};

}  // namespace quill::client
