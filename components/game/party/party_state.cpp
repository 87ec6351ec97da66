/*
 * Sends the player's party requests to the world as intents and folds the world's party events
 * back into the party and invitation held here. Requests leave through _submit; events enter
 * through applyPartyEvent, which updates the state and then routes any resulting line to the
 * banner, the chat or both. Membership changes only through applyUpdated and reset, while
 * answering an invitation clears it here at once. Both directions depend on the bound ports to
 * know which actor is the local player.
 */
#include "components/game/party/party_state.h"

#include <algorithm>

#include "sim/core/text.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_party.h"

namespace quill::client {

bool PartyState::contains(std::string_view actorId) const {
  return std::any_of(_members.begin(), _members.end(),
                     [&](const sim::PartyMemberView& m) { return m.actorId == actorId; });
}

std::string PartyState::localActorId() const {
  return sim::submitIntentActorId(_ports.localActorId ? _ports.localActorId() : std::string());
}

bool PartyState::_isLocalActor(const std::string& actorId) const {
  // A bound port has the final say; the comparison with the id used for submitting is only the
  // fallback.
  if (_ports.isLocalActor) return _ports.isLocalActor(actorId);
  return actorId == localActorId();
}

void PartyState::_submit(const sim::SimIntent& intent) const {
  // Before the world exists the request is lost, never queued: a late
  // invitation into another world would surprise everyone.
  if (_ports.submit) (void)_ports.submit(intent);
}

// Passes the ids of the current members, so it must run after _members has been changed. The span
// points into a local vector, so the receiver has to copy whatever it keeps beyond the call.
void PartyState::_retainFriendHeal() const {
  if (!_ports.retainFriendHeal) return;
  std::vector<std::string> ids;
  ids.reserve(_members.size());
  for (const sim::PartyMemberView& m : _members) ids.push_back(m.actorId);
  _ports.retainFriendHeal(ids);
}

void PartyState::invite(std::string_view targetName, const std::optional<std::string>& targetActorId) {
  const std::string name(sim::trimAscii(targetName));
  const bool byId = targetActorId && !sim::trimAscii(*targetActorId).empty();
  // Either a name or an id is enough. A name of only spaces is sent as absent, and " Ann " is sent
  // as "Ann".
  if (name.empty() && !byId) return;
  _submit(sim::SimIntent(sim::InvitePartyIntent{localActorId(), targetActorId,
                                                name.empty() ? std::nullopt : std::optional<std::string>(name)}));
}

void PartyState::inviteByName(std::string_view name) {
  const std::string_view trimmed = sim::trimAscii(name);
  if (trimmed.empty()) return;
  invite(trimmed);
}

void PartyState::kickByName(std::string_view name) {
  const std::string trimmed(sim::trimAscii(name));
  if (trimmed.empty()) return;
  _submit(sim::SimIntent(sim::KickPartyMemberIntent{localActorId(), std::nullopt, trimmed}));
}

void PartyState::leave() {
  _submit(sim::SimIntent(sim::LeavePartyIntent{localActorId()}));
}

void PartyState::requestSync() {
  _submit(sim::SimIntent(sim::RequestPartyStateIntent{localActorId()}));
}

void PartyState::acceptInvite() {
  // The invitation is cleared and listeners are told before the intent goes out, so the prompt
  // closes without waiting for the world, and stays closed even if the intent is dropped. Joining
  // itself shows only once an update lists the player.
  _pendingInvite.reset();
  notifyListeners();
  _submit(sim::SimIntent(sim::AcceptPartyInviteIntent{localActorId()}));
}

void PartyState::declineInvite() {
  _pendingInvite.reset();
  notifyListeners();
  _submit(sim::SimIntent(sim::DeclinePartyInviteIntent{localActorId()}));
}

void PartyState::teleportTo(std::string_view memberActorId) {
  // An id outside the current member list sends nothing.
  if (memberActorId.empty() || !contains(memberActorId)) return;
  _submit(sim::SimIntent(sim::TeleportToPartyMemberIntent{localActorId(), std::string(memberActorId)}));
}

// Handles three cases in order: an update listing the local player replaces the party, a "sync"
// without the player clears it silently, and any other update clears it only if it names the party
// held here. An update about some other party changes no membership, though listeners are still
// notified.
std::optional<std::string> PartyState::applyUpdated(const sim::PartyUpdatedEvent& event) {
  std::optional<std::string> message;
  const bool listed = std::any_of(event.members.begin(), event.members.end(),
                                  [&](const sim::PartyMemberView& m) { return _isLocalActor(m.actorId); });
  if (listed) {
    _pendingInvite.reset();
    _partyId = event.partyId;
    _leaderActorId = event.leaderActorId;
    _members = event.members;
    if (_members.size() > kMaxMembers) {
      // The local player stays in the list it is cut to.
      const auto local = std::find_if(_members.begin(), _members.end(),
                                      [&](const sim::PartyMemberView& m) { return _isLocalActor(m.actorId); });
      // The search always finds an entry, because listed was established by the same test. With 7
      // members and the local player at index 6, the swap moves them to index 4, and the cut to 5
      // then drops indexes 5 and 6.
      if (local - _members.begin() >= static_cast<std::ptrdiff_t>(kMaxMembers)) {
        std::iter_swap(local, _members.begin() + static_cast<std::ptrdiff_t>(kMaxMembers) - 1);
      }
      _members.resize(kMaxMembers);
    }
    // Other reasons, such as a "sync" that lists the player, replace the party without a line to
    // post.
    if (event.reason == "joined") message = "Party formed.";
  } else if (event.reason == "sync") {
    // The world's answer to "which party am I in" that does not list the
    // player: whatever party this client still shows is gone (a restarted
    // server keeps no parties), and nothing needs saying.
    _partyId.reset();
    _leaderActorId.reset();
    // The id must match, so an update about a different party cannot clear the current one.
    _members.clear();
  } else if (_partyId && !_partyId->empty() && *_partyId == event.partyId) {
    _partyId.reset();
    _leaderActorId.reset();
    _members.clear();
    if (event.reason == "kicked") {
      message = "You were removed from the party.";
    } else if (event.reason == "disbanded") {
      message = "The party disbanded.";
    } else {
      message = "You left the party.";
    }
  }
  // Comes after the list is final and before listeners are notified, so the pin has been offered
  // the new member list by the time they read the state.
  _retainFriendHeal();
  notifyListeners();
  return message;
}

void PartyState::applyInviteReceived(std::string fromName, bool otherWorld) {
  // There is a single slot: a newer invitation replaces the one waiting.
  _pendingInvite = PendingPartyInvite{std::move(fromName), otherWorld};
  notifyListeners();
}

// The ports stay bound, so requests keep working afterwards. The empty list passed on leaves no
// member for the Friend Healing pin.
void PartyState::reset() {
  _partyId.reset();
  _leaderActorId.reset();
  _members.clear();
  _pendingInvite.reset();
  if (_ports.retainFriendHeal) _ports.retainFriendHeal({});
  notifyListeners();
}

std::string PartyState::_rejectMessage(std::string_view reason) {
  struct Row {
    std::string_view code;
    std::string_view text;
  };
  static constexpr Row kTexts[] = {
      {"unknown_player", "Player not found."},
      {"already_in_party", "That player is already in a party."},
      {"party_full", "The party is full."},
      {"no_invite", "No party invite pending."},
      {"invite_expired", "That party invite expired."},
      {"not_in_party", "You are not in a party."},
      {"not_leader", "Only the party leader can do that."},
  };
  for (const Row& r : kTexts) {
    if (r.code == reason) return std::string(r.text);
  }
  // A code missing from the table still gives the player a line.
  return "Party request failed.";
}

PartyState& partyState() {
  static PartyState state;
  return state;
}

// The result tells whether the event was of a party type, not whether it changed anything: one
// meant for another player is ignored and still returns true.
bool applyPartyEvent(const sim::SimEvent& event, PartyState& state, const PartyEventSink& sink) {
  const auto banner = [&](const std::string& text, double seconds) {
    if (sink.showBanner) sink.showBanner(text, seconds);
  };
  const auto chat = [&](const std::string& text) {
    if (sink.addChatSystem) sink.addChatSystem(text);
  };
  const auto both = [&](const std::string& text) {
    banner(text, 3.0);
    // When the banner already writes to the chat, posting here too would show the line twice.
    if (!sink.bannerPostsToChat) chat(text);
  };
  if (const auto* rejected = event.as<sim::PartyActionRejectedEvent>()) {
    if (!state._isLocalActor(rejected->actorId)) return true;
    both(PartyState::_rejectMessage(rejected->reason));
    return true;
  }
  if (const auto* updated = event.as<sim::PartyUpdatedEvent>()) {
    if (const auto message = state.applyUpdated(*updated)) {
      // The wording picks the route: "You left the party." goes to banner and chat, while "Party
      // formed." and "The party disbanded." go to chat only. Rewording a message in applyUpdated
      // can therefore change where it appears.
      if (message->starts_with("You ")) {
        both(*message);
      } else {
        chat(*message);
      }
    }
    return true;
  }
  if (const auto* received = event.as<sim::PartyInviteReceivedEvent>()) {
    if (!state._isLocalActor(received->toActorId)) return true;
    // A missing or blank world id counts as the same world.
    const bool otherWorld = received->fromWorldId && !sim::trimAscii(*received->fromWorldId).empty();
    state.applyInviteReceived(received->fromName, otherWorld);
    chat(received->fromName + (otherWorld ? " invited you to a party in another world. Accepting takes you there."
                                          : " invited you to a party."));
    return true;
  }
  if (const auto* declined = event.as<sim::PartyInviteDeclinedEvent>()) {
    // Here the local player is the one who sent the invitation, so the test is on fromActorId,
    // where a received invitation is tested on toActorId.
    if (!state._isLocalActor(declined->fromActorId)) return true;
    state.notifyListeners();
    const std::string_view name = sim::trimAscii(declined->toName);
    both((name.empty() ? std::string("A player") : std::string(name)) + " declined your party invite.");
    return true;
  }
  return false;
}

}  // namespace quill::client
