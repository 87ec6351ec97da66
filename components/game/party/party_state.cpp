#include "components/game/party/party_state.h"

#include <algorithm>
#include <string_view>

#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_party.h"

namespace quill::client {
namespace {

std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string PartyState::localActorId() const {
  const std::string id = _ports.localActorId ? _ports.localActorId() : std::string();
  return id.empty() ? std::string("local") : id;
}

bool PartyState::contains(const std::string& actorId) const {
  return std::any_of(_members.begin(), _members.end(),
                     [&](const sim::PartyMemberView& m) { return m.actorId == actorId; });
}

void PartyState::submit(const sim::SimIntent& intent) const {
  if (_ports.submit) _ports.submit(intent);
}

void PartyState::invite(const std::string& name, const std::optional<std::string>& targetActorId) {
  const std::string who = trimmed(name);
  const bool byId = targetActorId && !trimmed(*targetActorId).empty();
  if (who.empty() && !byId) return;
  submit(sim::InvitePartyIntent{localActorId(), targetActorId, who.empty() ? std::nullopt : std::optional(who)});
}

void PartyState::inviteByName(const std::string& name) {
  if (trimmed(name).empty()) return;
  invite(name);
}

void PartyState::kickByName(const std::string& name) {
  const std::string who = trimmed(name);
  if (who.empty()) return;
  submit(sim::KickPartyMemberIntent{localActorId(), std::nullopt, who});
}

void PartyState::leave() { submit(sim::LeavePartyIntent{localActorId()}); }

void PartyState::acceptInvite() {
  _pendingInvite.reset();
  notifyListeners();
  submit(sim::AcceptPartyInviteIntent{localActorId()});
}

void PartyState::declineInvite() {
  _pendingInvite.reset();
  notifyListeners();
  submit(sim::DeclinePartyInviteIntent{localActorId()});
}

void PartyState::teleportTo(const std::string& memberActorId) {
  if (memberActorId.empty() || !contains(memberActorId)) return;
  submit(sim::TeleportToPartyMemberIntent{localActorId(), memberActorId});
}

std::optional<std::string> PartyState::applyUpdated(const sim::PartyUpdatedEvent& event) {
  std::optional<std::string> message;
  const bool listed = std::any_of(event.members.begin(), event.members.end(),
                                  [&](const sim::PartyMemberView& m) { return isLocalActor(m.actorId); });
  if (listed) {
    _pendingInvite.reset();
    _partyId = event.partyId;
    _leaderActorId = event.leaderActorId;
    // A party is five at most; a longer list from a peer is not kept whole.
    _members.assign(event.members.begin(),
                    event.members.begin() + static_cast<std::ptrdiff_t>(std::min(event.members.size(), kMaxMembers)));
    if (event.reason == "joined") message = "Party formed.";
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
  notifyListeners();
  return message;
}

void PartyState::applyInviteReceived(const std::string& fromName) {
  _pendingInvite = PendingPartyInvite{fromName};
  notifyListeners();
}

void PartyState::reset() {
  _partyId.reset();
  _leaderActorId.reset();
  _members.clear();
  _pendingInvite.reset();
  notifyListeners();
}

std::string PartyState::rejectMessage(const std::string& reason) {
  if (reason == "unknown_player") return "Player not found.";
  if (reason == "already_in_party") return "That player is already in a party.";
  if (reason == "party_full") return "The party is full.";
  if (reason == "no_invite") return "No party invite pending.";
  if (reason == "invite_expired") return "That party invite expired.";
  if (reason == "not_in_party") return "You are not in a party.";
  if (reason == "not_leader") return "Only the party leader can do that.";
  return "Party request failed.";
}

PartyState& partyState() {
  static PartyState* state = new PartyState();
  return *state;
}

}  // namespace quill::client
