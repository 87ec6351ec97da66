#pragma once
// The in-game social panel (O): one friends list (friends added by code over
// the relay, and the server's, kept for offline, with who of them is online),
// the friend requests both ways (the server's and the relay's), the device's
// and the account's own friend codes and a form to add a friend by code; the
// leaderboard, ranked by the server; and the world-wide events with their
// mutes.
// A thin widget over `FriendSocialService` and `LeaderboardView`, redrawn
// when the service notifies. Every name is drawn as plain text.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "client/ui/ui_text.h"
#include "components/ui/characters/leaderboard_model.h"
#include "components/ui/social/global_events_view.h"
#include "sim/world/world_rates_parts.h"

class QBoxLayout;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace quill::client {

class FriendSocialService;
class FriendsRepository;
class LeaderboardView;
class PresenceService;
class PartyState;
class UiButton;
class UiText;

// What the co-op session card shows of the co-op session.
struct CoopCardState {
  // A room link or a hosted co-op world exists.
  bool active = false;
  bool roomOnline = false;
  bool host = false;
  std::string roomCode;
  std::size_t players = 0;
  // The world's rates while the link to its world is up, in parts each
  // shown in the player's language.
  std::optional<std::vector<sim::WorldRatesPart>> worldRates;
};

struct SocialPanelPorts {
  // None away from a server: the friends tab says friends need one.
  FriendSocialService* friends = nullptr;
  // The device's own list and code, and the relay presence the panel keeps
  // up while open so that others can ask this player to be friends.
  FriendsRepository* device = nullptr;
  PresenceService* presence = nullptr;
  // The name other players are shown with a request.
  std::function<std::string()> playerName;
  // Server play without a co-op session: no own-code card, no relay requests.
  std::function<bool()> mmoMode;
  // The touch control scheme: the shorter subtitle (no O key to name) and the
  // compact Events tab.
  std::function<bool()> mobile;
  LeaderboardFunctions leaderboard;
  LeaderboardSource leaderboardSource = LeaderboardSource::global;
  // The Events tab: the world-wide events and their mutes.
  GlobalEventsPorts events;
  // The local player's party: its invitation, its members, the invite form.
  PartyState* party = nullptr;
  // The Friend Healing pin on the party card's member rows: offered while
  // the hero has the spell, for every member but the local player.
  struct FriendHeal {
    std::function<bool()> available;
    std::function<std::optional<std::string>()> pinned;
    std::function<void(const std::string& actorId)> toggle;
  } friendHeal;
  // The co-op session card, shown in play of one's own or co-op play (no
  // card on a server): hosting or joining a co-op world, or leaving one.
  struct Coop {
    // None: no card.
    std::function<CoopCardState()> state;
    Notifier* changes = nullptr;
    // Opens a room, as its host or as a guest of the code, and leaves the
    // game for the co-op world; `done` has the error text when the room
    // could not be opened.
    std::function<void(bool host, const std::string& code, std::function<void(std::optional<std::string>)> done)>
        start;
    // Leaves the co-op world (the game closes).
    std::function<void()> leave;
  } coop;
  // Starts a private conversation with the named player.
  std::function<void(const std::string& name)> message;
  // Asks an online friend to let the hero teleport beside them; none: no
  // teleport buttons.
  std::function<void(const std::string& friendAccountId, const std::string& friendName)> teleportToFriend;
  std::function<void()> close;
};

class SocialPanel final : public QWidget {
 public:
  enum class Tab { friends, leaderboard, events };

  SocialPanel(SocialPanelPorts ports, QWidget* parent = nullptr);
  ~SocialPanel() override;

  void showTab(Tab tab);
  [[nodiscard]] Tab tab() const { return _tab; }
  [[nodiscard]] LeaderboardView* leaderboard() const { return _leaderboard; }
  [[nodiscard]] GlobalEventsView* events() const { return _events; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildFriends();
  void rebuildDevice();
  void addFriend();
  void copyMyCode();
  void setStatus(const QString& text, bool error);
  [[nodiscard]] bool mmo() const { return _ports.mmoMode && _ports.mmoMode(); }
  [[nodiscard]] bool mobile() const { return _ports.mobile && _ports.mobile(); }
  // Sizes the frame for the control scheme: 560 wide and at most 640 high
  // with the keyboard, 420 wide on a touch screen.
  void fitCard();
  void rebuildParty();
  void inviteParty();
  void rebuildCoop();
  void startCoop(bool host, const std::string& code);

  SocialPanelPorts _ports;
  Subscription _subscription;
  Subscription _partySubscription;
  Subscription _deviceSubscription;
  Subscription _presenceSubscription;
  UiText* _deviceHead = nullptr;
  QWidget* _deviceList = nullptr;
  QVBoxLayout* _deviceRows = nullptr;
  QWidget* _myCodeCard = nullptr;
  UiText* _myCode = nullptr;
  UiText* _presenceError = nullptr;
  UiText* _addHint = nullptr;
  QLineEdit* _nickEntry = nullptr;
  bool _addBusy = false;
  Tab _tab = Tab::friends;
  std::vector<UiButton*> _tabChips;
  // The open tab and the mode under the title.
  UiText* _subtitle = nullptr;
  QWidget* _card = nullptr;
  void showSubtitle();
  QStackedWidget* _pages = nullptr;
  QWidget* _friendsPage = nullptr;
  UiText* _code = nullptr;
  QLineEdit* _codeEntry = nullptr;
  UiButton* _add = nullptr;
  // The fields and the add button: side by side, or the button under the
  // fields where the tab is too narrow for their hints beside it.
  QBoxLayout* _addRow = nullptr;
  void fitAddRow();
  // The device's list tall enough for its rows, up to its share of the tab.
  void fitDeviceList();
  UiText* _status = nullptr;
  QVBoxLayout* _rows = nullptr;
  UiText* _partyHint = nullptr;
  QWidget* _partyInvite = nullptr;
  UiText* _partyInviteText = nullptr;
  QVBoxLayout* _partyMembers = nullptr;
  UiButton* _partyLeave = nullptr;
  QLineEdit* _partyName = nullptr;
  Subscription _coopSubscription;
  QWidget* _coopCard = nullptr;
  UiText* _coopState = nullptr;
  UiText* _coopPlayers = nullptr;
  UiText* _coopRates = nullptr;
  UiButton* _coopLeave = nullptr;
  QWidget* _coopStart = nullptr;
  UiButton* _coopHost = nullptr;
  QLineEdit* _coopCode = nullptr;
  UiButton* _coopJoin = nullptr;
  bool _coopBusy = false;
  // The co-op card's world rates, built in the player's language, anew on a
  // change of it.
  std::optional<L10nScope> _languageScope;
  LeaderboardView* _leaderboard = nullptr;
  GlobalEventsView* _events = nullptr;
};

}  // namespace quill::client
