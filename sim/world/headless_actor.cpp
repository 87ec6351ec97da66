/*
 * Sets up an actor from its arguments and holds the small rules on its own state: mana from level,
 * tile from position, story flags, and the resetting and running down of spell timers. Level and
 * bag size come from shared progression and backpack rules instead of being decided here.
 */
#include "sim/world/headless_actor.h"

#include <algorithm>

#include "imports/spell_balance.h"
#include "sim/core/numbers.h"
#include "sim/items/backpack_upgrade.h"
#include "sim/items/hotbar_authority.h"
#include "sim/progression/progress_curves.h"

namespace quill::sim {

// Derived from the story flags on each call, so a changed flag takes effect without a stored size
// to update.
std::int64_t HeadlessActor::inventorySize() const {
  return BackpackUpgrade::sizeFor(storyFlags);
}

// The progression rules' table, so the world and every rule agree on the curve.
std::int64_t characterLevelFromExperience(std::int64_t xp) noexcept { return CharacterProgress::levelFromExperience(xp); }

std::int64_t characterExperienceForLevel(std::int64_t level) noexcept {
  return CharacterProgress::experienceForLevel(level);
}

HeadlessActor::HeadlessActor(std::string actorId, std::int64_t floor, double px, double py, HeadlessActorArgs args)
    : id(std::move(actorId)),
      name(std::move(args.name)),
      accountId(std::move(args.accountId)),
      appearance(std::move(args.appearance)),
      pvpEnabled(args.pvpEnabled),
      floorId(floor),
      x(px),
      y(py),
      experience(args.experience),
      hunterClassId(std::move(args.hunterClassId)),
      hunterRankId(std::move(args.hunterRankId)),
      capturedSummonCreatureId(args.capturedSummonCreatureId),
      outfitProgress(std::move(args.outfitProgress)),
      forgeCodex(std::move(args.forgeCodex)),
      forgeSkins(std::move(args.forgeSkins)),
      gold(args.gold),
      storyFlags(std::move(args.storyFlags)),
      dezoduTaskStartTimes(std::move(args.dezoduTaskStartTimes)),
      activityStartedAtByGiver(std::move(args.activityStartedAtByGiver)),
      arenaLastMatchAt(args.arenaLastMatchAt),
      lastPlayerAttackAt(args.lastPlayerAttackAt),
      lastPlayerKillAt(args.lastPlayerKillAt),
      pvpWeeklyKills(std::move(args.pvpWeeklyKills)),
      passiveCooldownReadyAt(std::move(args.passiveCooldownReadyAt)) {
  hotbarItemIds = HotbarAuthority::defaultSlots();
  const std::int64_t lvl = std::max<std::int64_t>(level(), 1);
  // Mana is not among the arguments but follows from the level: level 1 gives 50, level 10 gives
  // 140, and a level below 1 counts as 1. The actor starts with its mana full.
  mana = (lvl - 1) * 10 + 50;
  maxMana = mana;
  // Every actor knows this stone, and it comes first. The loop adds only stones not yet listed, so
  // repeats in the arguments are dropped.
  discoveredTeleportStoneIds.emplace_back("stone_101_101_107");
  for (std::string& stone : args.discoveredTeleportStoneIds) {
    if (std::find(discoveredTeleportStoneIds.begin(), discoveredTeleportStoneIds.end(), stone) ==
        discoveredTeleportStoneIds.end()) {
      discoveredTeleportStoneIds.push_back(std::move(stone));
    }
  }
}

// A tile is 16 position units wide, so x 48 lies on tile 3.
std::int64_t HeadlessActor::tileX() const noexcept {
  return saturatingInt(x / 16.0);
}
std::int64_t HeadlessActor::tileY() const noexcept {
  return saturatingInt(y / 16.0);
}

// Only a stored bool that is true counts. A missing flag or a value of another type reads as
// false, and the type test keeps std::get from throwing.
bool HeadlessActor::storyFlag(std::string_view flag) const {
  const StoryFlagValue* v = storyFlags.get(std::string(flag));
  return v != nullptr && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

// Targets and timers are cleared together so that the next channel does not inherit leftover time.
void HeadlessActor::stopLifeDrain() noexcept {
  lifeDrainTargetActorId.reset();
  lifeDrainTargetEntityId.reset();
  lifeDrainTickSeconds = 0;
  lifeDrainChannelSeconds = 0;
}

void HeadlessActor::stopConsumeSoul() noexcept {
  consumeSoulTargetEntityId.reset();
  consumeSoulTickSeconds = 0;
  consumeSoulChannelSeconds = 0;
}

void HeadlessActor::applyAllSpellCooldown(double seconds) {
  // Written this way round so that NaN is turned away along with zero and negatives.
  if (!(seconds > 0)) return;
  for (const auto& [spellId, entry] : SpellBalanceData::byId()) {
    double& left = spellCooldowns[spellId];
    // A longer cooldown is never shortened: applying 3 seconds leaves a spell with 8 at 8 and
    // raises one with 1 to 3.
    left = std::max(left, seconds);
  }
}

void HeadlessActor::tickOffensiveLockout(double dt) noexcept {
  if (!(offensiveCooldownSeconds > 0)) return;
  // The clamp lands on exactly 0, which the equality test below relies on: 0.25 left minus 0.5
  // gives 0, and the last spell is forgotten.
  offensiveCooldownSeconds = std::clamp(offensiveCooldownSeconds - dt, 0.0, 9999.0);
  if (offensiveCooldownSeconds == 0) lastOffensiveSpellId.reset();
}

void HeadlessActor::clearStepContact() noexcept {
  stepContactSeconds = 0;
  stepFromX.reset();
  stepFromY.reset();
}

}  // namespace quill::sim
