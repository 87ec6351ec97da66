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
#include <string_view>

#include "client/settings/global_event_mutes.h"
#include "net/friend_social_service.h"
#include "components/ui/characters/account_screen_models.h"
#include "net/relay_connector.h"
#include "save/account_session.h"
#include "save/coop_session.h"

namespace quill::sim {
class HeadlessActor;
struct LoginQueueStatus;
}  // namespace quill::sim

namespace quill::client {

class ClientShell;
struct SimConnectOptions;
class GameView;
class RootView;
class SimSession;
struct CharacterSave;

// The game view over a connected link's world, not yet booted: the server's
// world drawn from the client's copy of the content pack under `dataFolder`,
// the hero dressed as `save` says, where the server has it. The link's batch
// and snapshot handlers feed the view while it lives. `persist` receives the
// hero every 20 seconds and when the player leaves. `pvpEnabled`, the
// player's stored PvP choice (off when not given), is sent to the world
// after every welcome. `coop`, the co-op session of a co-op world: its room
// carries the host's pose to the guests beside the world's link.
[[nodiscard]] GameView* makeOnlineGameView(const std::string& dataFolder, SimSession& link, const CharacterSave& save,
                                           std::function<void()> leave,
                                           std::function<void(const sim::HeadlessActor&)> persist = nullptr,
                                           std::function<bool()> pvpEnabled = nullptr, CoopSession* coop = nullptr);

// What the character list says when the world's link drops during play:
// `lead` ("Disconnected from server") and, after ": ", the link's failure
// text without the blanks around it, when there is any left.
[[nodiscard]] std::string linkLostLine(std::string_view lead, std::string_view failure);

class OnlineFlow {
 public:
  // `origin`: the account service's origin; none: the configured public origin.
  OnlineFlow(ClientShell& shell, SimSession& link, std::optional<QUrl> origin);
  ~OnlineFlow();

  void open(RootView& view);
  // Plays a local save in a co-op world, hosting it or as a guest of the
  // session's room; the co-op session is left when play ends or fails.
  void enterCoop(RootView& view, CoopSession& coop, const CharacterSave& save, CoopRole role,
                 std::function<void(std::optional<std::string>)> done);
  [[nodiscard]] AccountSession& account() { return *_account; }
  // The account's server friendships, as the link last heard them.
  [[nodiscard]] FriendSocialService& friends() { return *_friends; }
  // The device's presence on the relay under its own friend code.
  [[nodiscard]] PresenceService& presence() { return *_presence; }
  // The device's own friends and friend code.
  [[nodiscard]] FriendsRepository& device() { return *_device; }
  // Once the stored sign-in is read: on the relay under the device's code.
  void startPresence(const std::string& playerName);
  // Where co-op rooms and friend presence go: the relay beside the account service.
  [[nodiscard]] RelayAddress relayAddress() const;
  // Co-op rooms on that relay, its ports learnt from the server first.
  [[nodiscard]] CoopRoomOpener coopRoomOpener();
  // The program's co-op session, which signing out leaves; none once it is gone.
  void setCoopSession(CoopSession* coop) { _coop = coop; }

 private:
  // The server holds the sheet: the session's hotbar and look go to it as
  // intents, then a checkpoint is asked for, waited for at most 2 s.
  void sendSheetToServer(std::function<void()> checkpointed);
  // A server names its relay's ports with its world list, which a player
  // signed in from a stored sign-in may not have asked for yet: `then` runs
  // once the list was asked for (whatever its answer), or at once.
  void learnRelayPorts(std::function<void()> then);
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
  // `lostText` begins the list's line when the link is lost during play.
  void play(RootView& view, const CharacterSave& save, const std::string& lostText,
            std::function<void(std::optional<std::string>)> done);
  void waitInQueue(RootView& view, const SimConnectOptions& options, const sim::LoginQueueStatus& status,
                   std::function<void()> admitted, std::function<void(std::optional<std::string>)> done);
  void returnToLogin(RootView& view, const std::string& notice);
  [[nodiscard]] std::optional<std::string> handle(RootView& view, const AccountError& error);

  ClientShell& _shell;
  SimSession& _link;
  std::optional<QUrl> _origin;
  std::unique_ptr<AccountSession> _account;
  // Before the friends service, which holds on to both.
  std::unique_ptr<FriendsRepository> _device;
  std::unique_ptr<PresenceService> _presence;
  std::unique_ptr<FriendSocialService> _friends;
  // The co-op session whose world is being played, while one is.
  CoopSession* _coopPlaying = nullptr;
  CoopSession* _coop = nullptr;
  // Whether the world-wide notices stay off this player's screen.
  std::vector<AccountWorld> _worlds;
  std::vector<AccountCluster> _clusters;
  // Delayed work checks it: the flow and its link may be gone when it runs.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The program's co-op session: rooms through `opener`, the hosted world from
// the data folder's content pack, the world's sheets into the local saves.
[[nodiscard]] std::unique_ptr<CoopSession> makeCoopSession(ClientShell& shell, CoopRoomOpener opener);
// Solo play offers to host a co-op room, and the character list enters the
// co-op world when the game closes for it.
void installCoopEntry(ClientShell& shell, OnlineFlow& online, CoopSession& coop);

}  // namespace quill::client
