#pragma once
// What the local player can do with another player, from a held press or a
// right click on that player's figure: attack, follow, invite to the party,
// teleport to a party member, befriend or unfriend, whisper, trade, inspect,
// block. `PlayerActionMenuState` holds whom the menu is open for; the menu
// keeps the player as it was when opened and is rebuilt only when one of the
// states it reads changes. `PlayerActionMenu` lists the rows and runs the
// chosen one through its ports; every row closes the menu first, except
// "Request pending", which does nothing. Qt-free.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "sim/server/friend_models.h"

namespace quill::client {

class PartyState;
class PlayerInspectState;

struct PlayerActionTarget {
  // The other player's actor id, the one intents name it by.
  std::string actorId;
  std::string name;
  std::function<void()> onAttack;
  std::function<void()> onFollow;
  std::function<void()> onInviteToParty;
  // Asked at the moment an inspection is requested.
  std::function<bool()> isMoving;
};

class PlayerActionMenuState final : public Notifier {
 public:
  [[nodiscard]] const std::optional<PlayerActionTarget>& target() const { return _target; }
  // Opening for another player replaces the one shown.
  void openFor(PlayerActionTarget target);
  void close();
  // Closes the menu; answers whether it was open (Escape's first use).
  bool dismiss();
  // Closes the menu only when it is open for that player.
  void closeFor(const std::string& actorId);

 private:
  std::optional<PlayerActionTarget> _target;
};

[[nodiscard]] PlayerActionMenuState& playerActionMenuState();

enum class PlayerAction {
  attack,
  follow,
  inviteToParty,
  teleportToPartyMember,
  addFriend,
  removeFriend,
  requestPending,
  message,
  trade,
  inspect,
  block,
};

enum class PlayerActionIcon { sword, footsteps, groupAdd, teleport, personAdd, personRemove, chat, trade, eye, block };

struct PlayerActionRow {
  PlayerAction action;
  std::string label;
  PlayerActionIcon icon;
  // A row that is not enabled is dimmed but still runs when chosen, so its
  // service can say why it refuses.
  bool enabled = true;
  bool operator==(const PlayerActionRow&) const = default;
};

using FriendActionDone = std::function<void(std::optional<std::string> error)>;

struct PlayerActionPorts {
  // The friendships the menu reads; none away from a server, where the
  // friend rows still show and their request says why it cannot go.
  std::function<std::optional<sim::SocialFriend>(const std::string& name)> friendMatchingName;
  std::function<bool(const std::string& name)> requestPendingTo;
  std::function<void(const std::string& actorId, const std::string& name, FriendActionDone done)> sendFriendRequest;
  std::function<void(const sim::SocialFriend& friendEntry, FriendActionDone done)> removeFriend;
  PartyState* party = nullptr;
  PlayerInspectState* inspect = nullptr;
  // Whether the world runs on a server: trading needs one.
  std::function<bool()> online;
  std::function<void(const std::string& actorId)> requestTrade;
  // Starts a private conversation with the named player.
  std::function<void(const std::string& name)> message;
  // Blocks the player's chat lines; none: no "Block" row (play without an
  // account has no blocks).
  std::function<void(const std::string& name)> block;
  std::function<void(const std::string& text)> banner;
};

class PlayerActionMenu {
 public:
  PlayerActionMenu(PlayerActionMenuState& state, PlayerActionPorts ports)
      : _state(state), _ports(std::move(ports)) {}
  void setPorts(PlayerActionPorts ports) { _ports = std::move(ports); }

  [[nodiscard]] PlayerActionMenuState& state() const { return _state; }
  // The rows for the player the menu is open for, in their order; none
  // without one.
  [[nodiscard]] std::vector<PlayerActionRow> rows() const;
  void run(PlayerAction action);

  // "Friend request sent to Ada", "Removed Ada from Friends".
  [[nodiscard]] static std::string friendRequestSentText(const std::string& name);
  [[nodiscard]] static std::string friendRemovedText(const std::string& name);
  static constexpr const char* kTradeOfflineText = "Player trading requires an online connection.";

 private:
  void toggleFriend(const PlayerActionTarget& target, const std::optional<sim::SocialFriend>& friendEntry);
  void say(const std::string& text) const {
    if (_ports.banner) _ports.banner(text);
  }

  PlayerActionMenuState& _state;
  PlayerActionPorts _ports;
};

}  // namespace quill::client
