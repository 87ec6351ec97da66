#pragma once
// The in-game social panel (O): the player's server friends with who is
// online, the friend requests both ways, the account's own friend code and
// a form to add a friend by code; the leaderboard, ranked by the server; and
// the world-wide events with their mutes.
// A thin widget over `FriendSocialService` and `LeaderboardView`, redrawn
// when the service notifies. Every name is drawn as plain text.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "components/ui/characters/leaderboard_model.h"
#include "components/ui/social/global_events_view.h"

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace quill::client {

class FriendSocialService;
class LeaderboardView;
class PartyState;
class UiButton;
class UiText;

struct SocialPanelPorts {
  // None away from a server: the friends tab says friends need one.
  FriendSocialService* friends = nullptr;
  LeaderboardFunctions leaderboard;
  LeaderboardSource leaderboardSource = LeaderboardSource::global;
  // The Events tab: the world-wide events and their mutes.
  GlobalEventsPorts events;
  // The local player's party: its invitation, its members, the invite form.
  PartyState* party = nullptr;
  // Starts a private conversation with the named player.
  std::function<void(const std::string& name)> message;
  std::function<void()> close;
};

class SocialPanel final : public QWidget {
 public:
  enum class Tab { friends, leaderboard, events };

  SocialPanel(SocialPanelPorts ports, QWidget* parent = nullptr);

  void showTab(Tab tab);
  [[nodiscard]] Tab tab() const { return _tab; }
  [[nodiscard]] LeaderboardView* leaderboard() const { return _leaderboard; }
  [[nodiscard]] GlobalEventsView* events() const { return _events; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildFriends();
  void rebuildParty();
  void inviteParty();

  SocialPanelPorts _ports;
  Subscription _subscription;
  Subscription _partySubscription;
  Tab _tab = Tab::friends;
  std::vector<UiButton*> _tabChips;
  QStackedWidget* _pages = nullptr;
  QWidget* _friendsPage = nullptr;
  UiText* _code = nullptr;
  QLineEdit* _codeEntry = nullptr;
  UiButton* _add = nullptr;
  UiText* _status = nullptr;
  QVBoxLayout* _rows = nullptr;
  UiText* _partyHint = nullptr;
  QWidget* _partyInvite = nullptr;
  UiText* _partyInviteText = nullptr;
  QVBoxLayout* _partyMembers = nullptr;
  UiButton* _partyLeave = nullptr;
  QLineEdit* _partyName = nullptr;
  LeaderboardView* _leaderboard = nullptr;
  GlobalEventsView* _events = nullptr;
};

}  // namespace quill::client
