#pragma once
// What spells leave behind in a world beyond one cast: the queue of delayed
// impacts, the ground zones, the thorns pulse clock and the challenge
// taunts. Plain records; the spell rules own their meaning.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/protocol/messages_combat.h"
#include "sim/world/indexed_ordered_map.h"

namespace quill::sim {

// One hop of a planned chain: a monster or an actor. An actor's placement
// serial is taken when the chain is queued (see PendingGroundSlamImpact).
struct ChainLightningHop {
  std::optional<std::int64_t> entityId;
  std::optional<std::string> targetActorId;
  std::int64_t targetPlacementSerial = 0;
  bool operator==(const ChainLightningHop&) const = default;
};

// One scheduled impact. A chain carries its hops and strikes one per firing;
// a repeating impact fires once more per repeat left.
struct PendingGroundSlamImpact {
  CastSpellIntent intent;
  double remainingSeconds = 0;
  std::int64_t repeatsLeft = 0;
  double repeatIntervalSeconds = 0;
  std::optional<std::vector<ChainLightningHop>> chainHops;
  double hopIntervalSeconds = 0;
  std::size_t nextHopIndex = 0;
  // The targeted actor's placement serial when the impact was queued: a shot
  // or strike in flight belongs to that life and place, so an actor who died
  // and rose again, or jumped away, since is out of its way.
  std::int64_t targetPlacementSerial = 0;
};

// A ground field of one caster. The caster's PvP standing at cast time is
// kept, so a zone whose caster left goes on hurting exactly whom it hurt
// before, never more.
struct ScorchingEarthZone {
  std::int64_t floorId = 0;
  std::int64_t centerTileX = 0;
  std::int64_t centerTileY = 0;
  std::int64_t radiusTiles = 1;
  double remainingSeconds = 0;
  double tickAccum = 0;
  std::int64_t ticksDelivered = 0;
  OrderedMap<std::string, std::int64_t> hitCounts;
  std::int64_t damagePerTick = 0;
  std::string casterActorId;
  std::int64_t spellId = 0;
  std::string element = "physical";
  std::int64_t manaRestorePercent = 0;
  bool drainsMana = false;
  bool casterPvpEnabled = false;
};

// The trap one player lays on its own tile. Charges are counted per victim
// key ("actor:" + id, "monster:" + entity id), at most kMaxFinalTrapCharges.
struct FinalTrapState {
  std::string ownerActorId;
  std::int64_t floorId = 0;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
  std::int64_t radiusTiles = 0;
  double remainingSeconds = 0;
  std::string element = "physical";
  std::int64_t armorPenetration = 0;
  OrderedMap<std::string, std::int64_t> charges;

  [[nodiscard]] std::int64_t topCharges() const {
    std::int64_t top = 0;
    for (const auto& [key, n] : charges) top = n > top ? n : top;
    return top;
  }
};

inline constexpr std::int64_t kMaxFinalTrapCharges = 20;

struct ChallengeTauntState {
  std::string taunterActorId;
  double remainingSeconds = 0;
};

// A delayed impact whose resolution failed: the caster it belonged to, for
// the server to drop that player alone.
struct SpellImpactFault {
  std::string actorId;
  std::string operation;
  std::string cause;
};

struct SpellWorldState {
  // Delayed impacts in queueing order; repeats re-enter behind all others.
  std::vector<PendingGroundSlamImpact> pendingImpacts;
  // One zone per caster, in placement order.
  IndexedOrderedMap<std::string, ScorchingEarthZone> scorchingEarthZones;
  // One pulse clock for every thorns tile of the world.
  double thornsTickAccum = 0;
  IndexedOrderedMap<std::int64_t, ChallengeTauntState> taunts;
  // At most one trap per owner, in placement order.
  IndexedOrderedMap<std::string, FinalTrapState> finalTraps;
  // Failed impacts not yet taken by the server; only the newest are kept.
  std::vector<SpellImpactFault> impactFaults;
};

inline constexpr std::size_t kMaxSpellImpactFaults = 64;

}  // namespace quill::sim
