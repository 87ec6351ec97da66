/*
 * Keeps one optional target and notifies listeners when it is set or cleared. rows() works the
 * list out afresh from that target and the ports on each call, so no row is cached here. run()
 * does not consult the list: it takes an action, copies the target, closes the menu and only then
 * calls a callback of the target or a port. The friend actions branch off to toggleFriend(), whose
 * outcome arrives later through a callback. A port that is not set is skipped or answered with a
 * banner text.
 */
#include "components/game/party/player_action_menu.h"

#include "components/game/party/party_state.h"
#include "components/game/party/player_inspect_state.h"

namespace quill::client {

// No comparison is made with the target already held, so listeners are notified even when the same
// player is opened again.
void PlayerActionMenuState::openFor(PlayerActionTarget target) {
  _target = std::move(target);
  notifyListeners();
}

void PlayerActionMenuState::close() {
  // Closing a closed menu stays silent, so listeners are notified only when a target really goes
  // away.
  if (!_target) return;
  _target.reset();
  notifyListeners();
}

bool PlayerActionMenuState::dismiss() {
  if (!_target) return false;
  close();
  return true;
}

void PlayerActionMenuState::closeFor(const std::string& actorId) {
  if (_target && _target->actorId == actorId) close();
}

PlayerActionMenuState& playerActionMenuState() {
  static PlayerActionMenuState state;
  return state;
}

std::string PlayerActionMenu::friendRequestSentText(const std::string& name) {
  return "Friend request sent to " + name;
}

std::string PlayerActionMenu::friendRemovedText(const std::string& name) {
  return "Removed " + name + " from Friends";
}

// Builds the rows in display order. Exactly one of the three friend rows appears, so the list has
// seven rows at least, and nine when the target is in the party and the block port is set.
std::vector<PlayerActionRow> PlayerActionMenu::rows() const {
  const std::optional<PlayerActionTarget>& target = _state.target();
  if (!target) return {};
  std::vector<PlayerActionRow> out;
  out.push_back({PlayerAction::attack, "Attack", PlayerActionIcon::sword});
  out.push_back({PlayerAction::follow, "Follow", PlayerActionIcon::footsteps});
  out.push_back({PlayerAction::inviteToParty, "Invite to party", PlayerActionIcon::groupAdd});
  if (_ports.party != nullptr && _ports.party->contains(target->actorId)) {
    out.push_back({PlayerAction::teleportToPartyMember, "Teleport to party member", PlayerActionIcon::teleport});
  }
  // A friend is offered for removal even while a request to the same name waits.
  if (_ports.friendMatchingName && _ports.friendMatchingName(target->name)) {
    out.push_back({PlayerAction::removeFriend, "Remove from Friends", PlayerActionIcon::personRemove});
  } else if (_ports.requestPendingTo && _ports.requestPendingTo(target->name)) {
    out.push_back({PlayerAction::requestPending, "Request pending", PlayerActionIcon::personAdd});
  } else {
    out.push_back({PlayerAction::addFriend, "Add to Friends", PlayerActionIcon::personAdd});
  }
  out.push_back({PlayerAction::message, "Message", PlayerActionIcon::chat});
  out.push_back({PlayerAction::trade, "Trade", PlayerActionIcon::trade});
  // localCheck() is called without the target's movement, so only the local player's own fight or
  // walk dims this row. Whether the target moves is asked later, in run().
  const bool inspectable =
      _ports.inspect != nullptr && _ports.inspect->localCheck() == sim::PlayerInspectResult::ok;
  out.push_back({PlayerAction::inspect, "Inspect", PlayerActionIcon::eye, inspectable});
  if (_ports.block) out.push_back({PlayerAction::block, "Block", PlayerActionIcon::block});
  return out;
}

void PlayerActionMenu::run(PlayerAction action) {
  if (!_state.target()) return;
  // A pending request has nothing to do, and the menu stays.
  if (action == PlayerAction::requestPending) return;
  // The target is copied first: closing the menu lets go of it.
  const PlayerActionTarget target = *_state.target();
  // The friendship is looked up again when the row is chosen, because the list on screen may be
  // older than the friend data. Adding passes an empty entry, which toggleFriend() takes as the
  // order to send a request.
  if (action == PlayerAction::addFriend || action == PlayerAction::removeFriend) {
    const std::optional<sim::SocialFriend> entry =
        _ports.friendMatchingName ? _ports.friendMatchingName(target.name) : std::nullopt;
    toggleFriend(target, action == PlayerAction::removeFriend ? entry : std::nullopt);
    return;
  }
  // From here on only the local copy of the target may be used, since the member is empty after
  // this call.
  _state.close();
  switch (action) {
    case PlayerAction::attack:
      if (target.onAttack) target.onAttack();
      break;
    case PlayerAction::follow:
      if (target.onFollow) target.onFollow();
      break;
    case PlayerAction::inviteToParty:
      if (target.onInviteToParty) target.onInviteToParty();
      break;
    case PlayerAction::teleportToPartyMember:
      if (_ports.party != nullptr) _ports.party->teleportTo(target.actorId);
      break;
    case PlayerAction::message:
      if (_ports.message) _ports.message(target.name);
      break;
    case PlayerAction::trade:
      // Both the online check and the trade port must be present; if either is missing or the
      // check answers no, the banner text is shown instead.
      if (_ports.online && _ports.online() && _ports.requestTrade) {
        _ports.requestTrade(target.actorId);
      } else {
        say(kTradeOfflineText);
      }
      break;
    case PlayerAction::inspect:
      if (_ports.inspect != nullptr) {
        _ports.inspect->request(target.actorId, target.isMoving ? target.isMoving() : false, target.name);
      }
      break;
    case PlayerAction::block:
      if (_ports.block) _ports.block(target.name);
      break;
    // These three returned above; they are listed so that the switch names each action.
    case PlayerAction::addFriend:
    case PlayerAction::removeFriend:
    case PlayerAction::requestPending:
      break;
  }
}

// An entry means remove that friend, an empty one means send a request. The menu is closed before
// the ports are checked, so it also goes away when only a banner can be shown.
void PlayerActionMenu::toggleFriend(const PlayerActionTarget& target,
                                    const std::optional<sim::SocialFriend>& friendEntry) {
  _state.close();
  // The answer may come after this menu is gone: it holds only what it says.
  const auto banner = _ports.banner;
  const std::string name = target.name;
  if (!friendEntry) {
    if (!_ports.sendFriendRequest) {
      if (banner) banner("Connect to the sim server to send friend requests");
      return;
    }
    _ports.sendFriendRequest(target.actorId, name, [banner, name](std::optional<std::string> error) {
      // An empty error means success; otherwise the error text is shown as received. The text
      // helpers are static, so the callback needs no pointer to the menu.
      if (banner) banner(error ? *error : friendRequestSentText(name));
    });
    return;
  }
  if (!_ports.removeFriend) {
    if (banner) banner("Reconnect to remove friends");
    return;
  }
  _ports.removeFriend(*friendEntry, [banner, name](std::optional<std::string> error) {
    if (banner) banner(error ? *error : friendRemovedText(name));
  });
}

}  // namespace quill::client
