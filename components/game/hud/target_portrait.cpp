/*
 * Turns the hero's current target into a small comparable value: what to picture and how full its
 * health is. resolve picks the creature or player form and works out the fraction, while equality
 * and hash both go through healthFiftieths, so tiny changes in health leave a snapshot equal to
 * the last.
 */
#include "components/game/hud/target_portrait.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "components/game/creatures/creature.h"

namespace quill::client {
namespace {

std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// A remote player whose figure the client has not seen yet wears the plain
// warrior pieces.
sim::CharacterPieceAppearance plainWarrior() {
  sim::CharacterPieceAppearance look;
  look.bodyId = "warrior";
  look.faceId = "warrior";
  look.hairId = "warrior";
  return look;
}

}  // namespace

double targetHealthFraction(std::int64_t hp, std::int64_t maxHp) {
  if (maxHp <= 0) return 0;
  return std::clamp(static_cast<double>(hp) / static_cast<double>(maxHp), 0.0, 1.0);
}

std::optional<TargetPortraitSnapshot> TargetPortraitSnapshot::resolve(const Creature* creature,
                                                                      const RemotePlayerLookLookup& lookup) {
  if (creature == nullptr || !creature->alive() || creature->hp() <= 0) return std::nullopt;
  if (creature->kind() == CreatureKind::remotePlayer) {
    std::optional<RemotePlayerLook> look;
    // A look-up that throws a standard exception counts as a player without a figure, so the
    // portrait falls back instead of failing.
    try {
      if (lookup) look = lookup(creature->peerId());
    } catch (const std::exception&) {
      look.reset();
    }
    // Both numbers come from the same source, the look or the creature, so hit points are never
    // divided by the other's maximum.
    const bool ownHealth = !look || look->maxHp < 1;
    const std::int64_t hp = ownHealth ? creature->hp() : look->hp;
    const std::int64_t maxHp = ownHealth ? creature->maxHp() : look->maxHp;
    PlayerTargetPortrait spec{.appearance = look ? look->appearance : plainWarrior(),
                              .weaponItemId = look ? look->weaponItemId : std::nullopt};
    return TargetPortraitSnapshot{.spec = std::move(spec), .healthFraction = targetHealthFraction(hp, maxHp)};
  }
  return TargetPortraitSnapshot{.spec = CreatureTargetPortrait{.creatureId = creature->creatureId()},
                                .healthFraction = targetHealthFraction(creature->hp(), creature->maxHp())};
}

// Rounding up keeps a sliver of health visible: a fraction of 0.005 gives 0.25 and counts as 1,
// while exactly 0 stays 0.
int TargetPortraitSnapshot::healthFiftieths() const {
  // A fraction a hair over a step (0.98 computed as 0.9800000001) is that step.
  return static_cast<int>(std::ceil(std::clamp(healthFraction, 0.0, 1.0) * 50 - 1e-9));
}

bool TargetPortraitSnapshot::operator==(const TargetPortraitSnapshot& other) const {
  return spec == other.spec && healthFiftieths() == other.healthFiftieths();
}

// Must use nothing that equality ignores, or equal snapshots could hash apart; hence the fiftieths
// and not the raw fraction. The 1 and 2 keep the two kinds of target apart.
std::size_t TargetPortraitSnapshot::hash() const {
  std::size_t h = std::hash<int>{}(healthFiftieths());
  if (const auto* c = std::get_if<CreatureTargetPortrait>(&spec))
    return mix(mix(h, 1), std::hash<std::int64_t>{}(c->creatureId));
  const auto& p = std::get<PlayerTargetPortrait>(spec);
  h = mix(h, 2);
  for (const std::string* piece : {&p.appearance.bodyId, &p.appearance.faceId, &p.appearance.hairId}) {
    h = mix(h, std::hash<std::string>{}(*piece));
  }
  return mix(h, std::hash<std::int64_t>{}(p.weaponItemId.value_or(-1)));
}

}  // namespace quill::client
