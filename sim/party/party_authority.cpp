/*
 * Turns party intents into membership changes and answers with events for the caller to pass on;
 * the world is only read. Membership is held twice: _parties owns the member lists and
 * _partyIdByActor leads from an actor to its party, so joins and removals must update both. An
 * invitation waits in _invitesByTarget under the invited player until it is answered, replaced or
 * dropped. Leaving, kicking and detaching all end in _removeMember. The experience split reads the
 * same membership through partyFor and nearbyMembersOf, and chat parsing touches none of this
 * state.
 */
#include "sim/party/party_authority.h"

#include <algorithm>

#include "sim/core/numbers.h"
#include "sim/core/text.h"
#include "sim/map/floor_ids.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

SimEvent rejected(const std::string& actorId, const char* reason) {
  return SimEvent(PartyActionRejectedEvent{actorId, reason});
}

bool listed(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Runs of whitespace count as one separator, and the length check keeps trailing blanks from
// adding an empty word, so blank text gives an empty list.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

bool Party::contains(const std::string& actorId) const {
  return listed(memberIds, actorId);
}

// Integer division sets the base share and the first recipients take one extra point each until
// the remainder is gone. A total of 17 over three gives 6, 6 and 5; a total of 3 over five gives
// 1, 1, 1 and no entry for the last two. Recipients must be distinct, because a repeated id would
// overwrite its earlier share and the sum would fall short.
ExperienceShares PartyRules::splitExperienceEvenly(std::int64_t total, const std::vector<std::string>& recipients) {
  ExperienceShares shares;
  if (total <= 0 || recipients.empty()) return shares;
  const auto count = static_cast<std::int64_t>(recipients.size());
  const std::int64_t base = total / count;
  std::int64_t remainder = total - base * count;
  for (const std::string& id : recipients) {
    std::int64_t share = base;
    if (remainder > 0) {
      ++share;
      --remainder;
    }
    if (share > 0) shares.insert_or_assign(id, share);
  }
  return shares;
}

std::string PartyAuthority::_displayName(const HeadlessDungeonState& world, const std::string& actorId) {
  const HeadlessActor* a = world.actorState(actorId);
  return PartyMemberView::displayName(a == nullptr ? std::string_view() : std::string_view(a->name));
}

// The id wins when it names a present actor other than the requester; otherwise the name is tried,
// ignoring ASCII case and blanks around the typed text. The requester is skipped both ways, so
// nobody can invite or kick themselves.
std::optional<std::string> PartyAuthority::_resolveTarget(const HeadlessDungeonState& world,
                                                          const std::string& requesterId,
                                                          const std::optional<std::string>& targetActorId,
                                                          const std::optional<std::string>& targetName) {
  const std::string id(trimAscii(targetActorId.value_or("")));
  if (!id.empty() && id != requesterId && world.actorState(id) != nullptr) return id;
  const std::string name = toLowerAscii(trimAscii(targetName.value_or("")));
  if (name.empty()) return std::nullopt;
  std::optional<std::string> found;
  world.actors.forEach([&](const std::string& actorId, const std::unique_ptr<HeadlessActor>& a) {
    // The walk has no early exit, so the test on found is what keeps the first match when several
    // actors share a name.
    if (!found && actorId != requesterId && toLowerAscii(a->name) == name) found = actorId;
  });
  return found;
}

// Starts a party holding only its leader, so the caller must add a second member at once and must
// first know that the leader has no party. The first id is "party-1". The returned reference
// points at the stored party, not at the local one, so changes made through it last.
Party& PartyAuthority::_createParty(const std::string& leaderId) {
  Party party{"party-" + std::to_string(_nextPartyNumber), leaderId, {leaderId}};
  _nextPartyNumber = saturatingAdd(_nextPartyNumber, 1);
  _partyIdByActor[leaderId] = party.partyId;
  // The key is copied out first because the party it belongs to is moved from in the same call
  // below.
  const std::string id = party.partyId;
  return _parties.insert_or_assign(id, std::move(party));
}

const Party* PartyAuthority::partyFor(const std::string& actorId) const {
  const auto it = _partyIdByActor.find(actorId);
  return it == _partyIdByActor.end() ? nullptr : _parties.get(it->second);
}

// The result includes the actor itself, so a player without a party comes back as a group of one
// and callers need no special case.
std::vector<std::string> PartyAuthority::memberIdsFor(const std::string& actorId) const {
  const Party* party = partyFor(actorId);
  return party == nullptr ? std::vector<std::string>{actorId} : party->memberIds;
}

PartyUpdatedEvent PartyAuthority::_updated(const Party& party, const std::string& reason,
                                           const HeadlessDungeonState& world) const {
  PartyUpdatedEvent e{party.partyId, party.leaderActorId, {}, reason};
  for (const std::string& id : party.memberIds) e.members.push_back(PartyMemberView{id, _displayName(world, id)});
  return e;
}

// Any member may invite, not just the leader. No party is created yet: a lone inviter gets one
// only when the invitation is accepted. The size check here spares a pointless invitation, but
// applyAccept has to repeat it because the party can fill up in between. An inviter absent from
// the world gets no answer at all.
std::vector<SimEvent> PartyAuthority::applyInvite(const InvitePartyIntent& intent, const HeadlessDungeonState& world) {
  if (world.actorState(intent.actorId) == nullptr) return {};
  const auto target = _resolveTarget(world, intent.actorId, intent.targetActorId, intent.targetName);
  if (!target) return {rejected(intent.actorId, "unknown_player")};
  if (partyFor(*target) != nullptr) return {rejected(intent.actorId, "already_in_party")};
  if (const Party* own = partyFor(intent.actorId); own != nullptr && own->memberIds.size() >= PartyRules::kMaxMembers) {
    return {rejected(intent.actorId, "party_full")};
  }
  // A target holds one pending invitation at most, so a newer one replaces the older, whoever sent
  // it.
  _invitesByTarget.erase(*target);
  _invitesByTarget.insert_or_assign(*target, PartyInvite{intent.actorId, *target});
  return {SimEvent(PartyInviteReceivedEvent{intent.actorId, _displayName(world, intent.actorId), *target,
                                            _displayName(world, *target)})};
}

std::vector<SimEvent> PartyAuthority::applyAccept(const AcceptPartyInviteIntent& intent,
                                                  const HeadlessDungeonState& world) {
  const std::string& me = intent.actorId;
  if (world.actorState(me) == nullptr) return {};
  const PartyInvite* found = _invitesByTarget.get(me);
  if (found == nullptr) return {rejected(me, "no_invite")};
  // Copied because found points into the map entry that is erased next, while the sender's id is
  // still needed below.
  const PartyInvite invite = *found;
  // Every answer from here on uses the invitation up.
  _invitesByTarget.erase(me);
  if (partyFor(me) != nullptr) return {rejected(me, "already_in_party")};
  if (world.actorState(invite.fromActorId) == nullptr) return {rejected(me, "invite_expired")};
  // The party is looked up through the inviter now, not remembered from the time of the
  // invitation, so the newcomer joins whatever party the inviter is in at this moment.
  Party* party = nullptr;
  if (const auto it = _partyIdByActor.find(invite.fromActorId); it != _partyIdByActor.end()) {
    party = _parties.get(it->second);
  }
  // A fresh party has one member and therefore passes the size check below, so the push that
  // follows brings it to two and no party of one is left behind.
  if (party == nullptr) party = &_createParty(invite.fromActorId);
  if (party->memberIds.size() >= PartyRules::kMaxMembers) return {rejected(me, "party_full")};
  party->memberIds.push_back(me);
  _partyIdByActor[me] = party->partyId;
  return {SimEvent(_updated(*party, "joined", world))};
}

// Declining works even when the decliner is no longer in the world; the event then carries an
// empty name instead of the placeholder that _displayName might supply.
std::vector<SimEvent> PartyAuthority::applyDecline(const DeclinePartyInviteIntent& intent,
                                                   const HeadlessDungeonState& world) {
  const PartyInvite* found = _invitesByTarget.get(intent.actorId);
  if (found == nullptr) return {rejected(intent.actorId, "no_invite")};
  const PartyInvite invite = *found;
  _invitesByTarget.erase(intent.actorId);
  const std::string name = world.actorState(intent.actorId) == nullptr ? "" : _displayName(world, intent.actorId);
  return {SimEvent(PartyInviteDeclinedEvent{invite.fromActorId, intent.actorId, name})};
}

std::vector<SimEvent> PartyAuthority::applyLeave(const LeavePartyIntent& intent, const HeadlessDungeonState& world) {
  return _removeMember(intent.actorId, "left", true, world);
}

// The lead is checked before the target is resolved, so a member who doesn't lead learns nothing
// about whether the named player exists. Since _resolveTarget skips the requester, a leader can't
// kick itself and has to leave instead.
std::vector<SimEvent> PartyAuthority::applyKick(const KickPartyMemberIntent& intent,
                                                const HeadlessDungeonState& world) {
  const Party* party = partyFor(intent.actorId);
  if (party == nullptr) return {rejected(intent.actorId, "not_in_party")};
  if (party->leaderActorId != intent.actorId) return {rejected(intent.actorId, "not_leader")};
  const auto target = _resolveTarget(world, intent.actorId, intent.targetActorId, intent.targetName);
  if (!target || !party->contains(*target)) return {rejected(intent.actorId, "unknown_player")};
  return _removeMember(*target, "kicked", true, world);
}

std::vector<SimEvent> PartyAuthority::applyRequestState(const RequestPartyStateIntent& intent,
                                                        const HeadlessDungeonState& world) const {
  const Party* party = partyFor(intent.actorId);
  // An actor without a party still gets an answer, with empty ids and no members, so that a client
  // asking for the state can tell it has none.
  if (party == nullptr) return {SimEvent(PartyUpdatedEvent{"", "", {}, "sync"})};
  return {SimEvent(_updated(*party, "sync", world))};
}

// Invitations are cleared first, in both directions, because _removeMember returns early for an
// actor without a party and would leave them pending.
std::vector<SimEvent> PartyAuthority::detachActor(const std::string& actorId, const HeadlessDungeonState& world) {
  _clearInvitesFor(actorId);
  return _removeMember(actorId, "left", false, world);
}

// Invitations are keyed by target, so finding those from one sender takes a pass over all of them.
void PartyAuthority::_dropInvitesFrom(const std::string& actorId) {
  for (const std::string& target : _invitesByTarget.keys()) {
    const PartyInvite* invite = _invitesByTarget.get(target);
    if (invite != nullptr && invite->fromActorId == actorId) _invitesByTarget.erase(target);
  }
}

void PartyAuthority::_clearInvitesFor(const std::string& actorId) {
  _invitesByTarget.erase(actorId);
  _dropInvitesFrom(actorId);
}

// Takes the actor out of both maps, then either keeps the party or dissolves it. From A, B, C with
// A leading, removing A leaves B in the lead; removing C after that leaves B alone and the party
// is disbanded. The given reason is reported only if the party survives. actorId must not refer to
// an element of memberIds, since the erase below would change it while it is still in use.
std::vector<SimEvent> PartyAuthority::_removeMember(const std::string& actorId, const std::string& reason,
                                                    bool reportMissing, const HeadlessDungeonState& world) {
  const auto it = _partyIdByActor.find(actorId);
  Party* party = it == _partyIdByActor.end() ? nullptr : _parties.get(it->second);
  if (party == nullptr) {
    if (reportMissing) return {rejected(actorId, "not_in_party")};
    return {};
  }
  std::erase(party->memberIds, actorId);
  _partyIdByActor.erase(actorId);
  // Otherwise someone could accept later and end up in a new party with a player who has already
  // left this one.
  _dropInvitesFrom(actorId);
  if (party->memberIds.size() >= 2) {
    // The earliest joiner leads once the leader has gone.
    if (party->leaderActorId == actorId) party->leaderActorId = party->memberIds.front();
    return {SimEvent(_updated(*party, reason, world))};
  }
  // A party of one is no party: the last member is set free.
  const std::string partyId = party->partyId;
  for (const std::string& member : party->memberIds) {
    _partyIdByActor.erase(member);
    _dropInvitesFrom(member);
  }
  _parties.erase(partyId);
  return {SimEvent(PartyUpdatedEvent{partyId, "", {}, "disbanded"})};
}

std::vector<std::string> PartyAuthority::nearbyMembersOf(const std::string& actorId,
                                                         const HeadlessDungeonState& world) const {
  const Party* party = partyFor(actorId);
  const HeadlessActor* me = world.actorState(actorId);
  if (party == nullptr || me == nullptr) return {};
  std::vector<std::string> near;
  for (const std::string& id : party->memberIds) {
    if (id == actorId) continue;
    const HeadlessActor* other = world.actorState(id);
    // Tile positions only compare within one floor, so the floor is checked before the distance.
    // With a limit of 5, an offset of 5 by 3 tiles counts as near and 6 by 0 does not.
    if (other == nullptr || other->floorId != me->floorId) continue;
    if (tileChebyshev(me->tileX(), me->tileY(), other->tileX(), other->tileY()) <= PartyRules::kNearbyTiles) {
      near.push_back(id);
    }
  }
  return near;
}

// Rewrites shares in place, one party at a time. Say the party is L, A, B, the killer is B, A
// earned 10 and B earned 6, and L stands near A. The pool is 16, the order becomes B, L, A, and
// they receive 6, 5 and 5.
void PartyAuthority::applyExperienceShares(const std::string& killerId, const PartyAuthority& parties,
                                           ExperienceShares& shares, const HeadlessDungeonState& world) {
  std::vector<std::string> handled;
  std::vector<std::string> keys;
  // The ids are copied up front because shares is erased from and added to inside the loop below.
  // The handled list then keeps a party with several contributors from being pooled again.
  for (const auto& [id, amount] : shares) keys.push_back(id);
  for (const std::string& key : keys) {
    const Party* party = parties.partyFor(key);
    if (party == nullptr || listed(handled, party->partyId)) continue;
    handled.push_back(party->partyId);
    std::vector<std::string> contributors;
    std::int64_t pool = 0;
    for (const std::string& member : party->memberIds) {
      if (const std::int64_t* amount = shares.get(member)) {
        contributors.push_back(member);
        pool = saturatingAdd(pool, *amount);
      }
    }
    // A contributor shares wherever it stands; another member only when it
    // stands near a contributor.
    std::vector<std::string> recipients = contributors;
    for (const std::string& c : contributors) {
      for (std::string& near : parties.nearbyMembersOf(c, world)) {
        if (!listed(recipients, near)) recipients.push_back(std::move(near));
      }
    }
    std::vector<std::string> ordered;
    // The order decides who gets the leftover points: the killer first if it is a recipient, then
    // the others as they stand in the party.
    if (listed(recipients, killerId)) ordered.push_back(killerId);
    for (const std::string& member : party->memberIds) {
      if (listed(recipients, member) && !listed(ordered, member)) ordered.push_back(member);
    }
    // The old entries must go before the split is written back, or a contributor whose new share
    // is 0 would keep its original amount.
    for (const std::string& c : contributors) shares.erase(c);
    for (const auto& [id, share] : PartyRules::splitExperienceEvenly(pool, ordered)) shares.insert_or_assign(id, share);
  }
}

// Command words ignore case while the argument keeps the case it was typed in. "/p KICK  Big
// Bob" gives a kick with the argument "Big Bob", its spacing reduced to single blanks. An invite
// or kick without a name is no command, whereas extra words after leave, accept or decline are
// ignored.
std::optional<PartyChatCommand> parsePartyChatCommand(std::string_view text) {
  text = trimAscii(text);
  if (text.empty() || text.front() != '/') return std::nullopt;
  std::vector<std::string> words = wordsOf(trimAscii(text.substr(1)));
  if (words.empty()) return std::nullopt;
  std::string command = toLowerAscii(words.front());
  std::size_t first = 1;
  // The prefix is optional and shifts the command to the second word, so first has to move along
  // with it or the command itself would become part of the name.
  if (command == "party" || command == "p") {
    if (words.size() < 2) return std::nullopt;
    command = toLowerAscii(words[1]);
    first = 2;
  }
  if (command == "invite" || command == "kick") {
    std::string argument;
    for (std::size_t i = first; i < words.size(); ++i) {
      if (!argument.empty()) argument += ' ';
      argument += words[i];
    }
    if (argument.empty()) return std::nullopt;
    return PartyChatCommand{command == "invite" ? PartyChatCommandKind::invite : PartyChatCommandKind::kick,
                            std::move(argument)};
  }
  if (command == "leave") return PartyChatCommand{PartyChatCommandKind::leave, ""};
  if (command == "accept") return PartyChatCommand{PartyChatCommandKind::accept, ""};
  if (command == "decline" || command == "deny") return PartyChatCommand{PartyChatCommandKind::decline, ""};
  return std::nullopt;
}

}  // namespace quill::sim
