/*
 * Turns a party and its members' figures into rows to draw, and tells on each sample whether those
 * figures have changed since the last one. Both rows and statsSignature take their numbers from
 * statsFor, so what is drawn and what is compared come from the same source. Between calls the
 * model keeps only the collapsed flag and the last signature; the rest is worked out from the
 * arguments.
 */
#include "components/game/party/party_hud_model.h"

#include <algorithm>

#include "components/game/party/party_state.h"
#include "components/game/bridge/solo_world.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {

std::optional<PartyMemberStats> partyMemberStatsIn(const sim::HeadlessDungeonState& world, const std::string& actorId,
                                                   bool isLocal) {
  // For the local player the passed id is ignored and the lookup uses the fixed kLocalActorId.
  const sim::HeadlessActor* a = world.actorState(isLocal ? std::string(kLocalActorId) : actorId);
  if (a == nullptr) return std::nullopt;
  // The experience a client holds of another player is only what a
  // snapshot said, if anything, and stands still as that player levels.
  const sim::CombatSheetSnapshot* sheet = isLocal ? nullptr : world.combatSheets.get(actorId);
  // The sheet is null for the local player and for a member whose sheet has not arrived; levelOf
  // then supplies the level. A negative shield is reported as 0.
  return PartyMemberStats{.level = sheet != nullptr ? sheet->level : world.levelOf(*a),
                          .hitPoints = a->hp,
                          .maxHitPoints = a->maxHp,
                          .shield = std::max<std::int64_t>(0, a->overhealShield)};
}

double partyHealthFill(std::int64_t hitPoints, std::int64_t maxHitPoints) {
  // A maximum of 0 or less becomes 1, which keeps the clamp's range valid and the divisor above
  // zero: 50 of 200 gives 0.25, 250 of 200 gives 1.
  const std::int64_t maximum = std::max<std::int64_t>(1, maxHitPoints);
  const std::int64_t value = std::clamp<std::int64_t>(hitPoints, 0, maximum);
  return static_cast<double>(value) / static_cast<double>(maximum);
}

PartyHealthTone partyHealthTone(std::int64_t hitPoints, std::int64_t maxHitPoints) {
  const double fill = partyHealthFill(hitPoints, maxHitPoints);
  // Empty must be tested first, since 0 would also pass the low test. The quarter itself counts as
  // low: 50 of 200 is low, 51 of 200 is healthy.
  if (fill <= 0) return PartyHealthTone::empty;
  return fill <= 0.25 ? PartyHealthTone::low : PartyHealthTone::healthy;
}

bool PartyHudModel::shows(const PartyState& party) {
  return party.members().size() >= 2;
}

PartyMemberStats PartyHudModel::statsFor(const std::string& actorId, bool isLocal, const PartyHudInputs& inputs) {
  if (inputs.statsOf) {
    if (auto stats = inputs.statsOf(actorId, isLocal)) return *stats;
  }
  // Not seen on this client (another floor, not yet met): level 1, empty.
  return PartyMemberStats{};
}

std::vector<PartyMemberRow> PartyHudModel::rows(const PartyState& party, const PartyHudInputs& inputs) {
  std::vector<PartyMemberRow> out;
  if (!shows(party)) return out;
  const std::optional<std::string>& leader = party.leaderActorId();
  for (const sim::PartyMemberView& m : party.members()) {
    PartyMemberRow row;
    row.actorId = m.actorId;
    row.isLocal = party._isLocalActor(m.actorId);
    row.label = (leader && *leader == m.actorId ? std::string("\u2605 ") : std::string()) + m.name;
    row.stats = statsFor(m.actorId, row.isLocal, inputs);
    row.canTeleport = !row.isLocal;
    row.friendHealPinned = inputs.friendHealPinned && *inputs.friendHealPinned == m.actorId;
    row.canToggleFriendHeal = !row.isLocal && inputs.friendHealingVisible;
    out.push_back(std::move(row));
  }
  return out;
}

// Joins each member's id, level, hit points, maximum and shield in list order, such as
// "a:3:40:100:0|b:1:0:1:0". A new name, leader or pin leaves it unchanged.
std::string PartyHudModel::statsSignature(const PartyState& party, const PartyHudInputs& inputs) {
  std::string out;
  bool first = true;
  for (const sim::PartyMemberView& m : party.members()) {
    const PartyMemberStats s = statsFor(m.actorId, party._isLocalActor(m.actorId), inputs);
    if (!first) out += '|';
    first = false;
    out += m.actorId + ':' + std::to_string(s.level) + ':' + std::to_string(s.hitPoints) + ':' +
           std::to_string(s.maxHitPoints) + ':' + std::to_string(s.shield);
  }
  return out;
}

bool PartyHudModel::refreshTick(const PartyState& party, const PartyHudInputs& inputs) {
  if (!shows(party) || _collapsed) return false;
  std::string signature = statsSignature(party, inputs);
  // With no stored signature, at first or after expand, this test fails and the sample asks for a
  // redraw.
  if (_lastStatsSignature && *_lastStatsSignature == signature) return false;
  _lastStatsSignature = std::move(signature);
  return true;
}

}  // namespace quill::client
