// The outfit counters' crediting, apart from the rest of the achievement
// rules so that combat (leech, thorns) can credit without depending on them.
#include "sim/progression/outfit_achievement_authority.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Both crediting paths fetch the actor through here, so an id that isTracked refuses changes no
// counter and reaches no ledger.
HeadlessActor* trackedActor(HeadlessDungeonState& world, const std::string& actorId) {
  if (!OutfitAchievementAuthority::isTracked(world, actorId)) return nullptr;
  return world.actorState(actorId);
}

}  // namespace

// Bot ids are listed in virtualPlayerIds, so they fail even while their actor is present; an id
// with no actor in this world fails too.
bool OutfitAchievementAuthority::isTracked(const HeadlessDungeonState& world, const std::string& actorId) {
  return !actorId.empty() && !world.virtualPlayerIds.contains(actorId) && world.actorState(actorId) != nullptr;
}

void OutfitAchievementAuthority::credit(HeadlessDungeonState& world, const std::string& actorId, OutfitStat stat,
                                        std::int64_t amount) {
  if (amount <= 0) return;
  HeadlessActor* a = trackedActor(world, actorId);
  if (a == nullptr) return;
  // The progress marks an achievement as earned at once and will not return it again, so the
  // result must go straight to the ledger or its id would never be announced.
  world.outfitLedger.recordEarned(actorId, a->outfitProgress.add(stat, amount));
}

void OutfitAchievementAuthority::raise(HeadlessDungeonState& world, const std::string& actorId, OutfitStat stat,
                                       std::int64_t value) {
  HeadlessActor* a = trackedActor(world, actorId);
  // Takes a total where credit takes an increment: with a count of 7, raising to 7 or 5 does
  // nothing, so repeating a call is harmless.
  if (a == nullptr || a->outfitProgress.stat(stat) >= value) return;
  world.outfitLedger.recordEarned(actorId, a->outfitProgress.raiseTo(stat, value));
}

}  // namespace quill::sim
