#include "sim/spells/stalk_focus.h"

#include <algorithm>
#include <cmath>

#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_math.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr double kBonusCap = 3.0;
constexpr double kLingerSeconds = 4.0;

struct Pos {
  double x, y;
};

std::optional<Pos> markPosition(HeadlessActor& a, HeadlessDungeonState& world) {
  if (a.stalkFocusMarkEntityId) {
    const HeadlessMonsterSnapshot* m = world.monster(*a.stalkFocusMarkEntityId);
    if (m != nullptr && m->alive && m->floorId == a.floorId) return Pos{m->x, m->y};
    a.stalkFocusMarkEntityId.reset();
  }
  if (a.stalkFocusMarkActorId) {
    const HeadlessActor* t = world.actorState(*a.stalkFocusMarkActorId);
    if (t != nullptr && t->hp >= 1 && t->floorId == a.floorId) return Pos{t->x, t->y};
    a.stalkFocusMarkActorId.reset();
  }
  return std::nullopt;
}

}  // namespace

void beginStalkFocus(HeadlessActor& a) {
  a.stalk = true;
  a.stalkFocusLingerSeconds = 0;
  adoptStalkFocusMark(a);
}

void endStalkFocus(HeadlessActor& a, bool dead) {
  a.stalk = false;
  clearStalkFocusMark(a);
  if (!dead && a.hp > 0 && a.stalkFocusBonus > 0) {
    a.stalkFocusLingerSeconds = kLingerSeconds;
  } else {
    a.stalkFocusBonus = 0;
    a.stalkFocusLingerSeconds = 0;
  }
}

void adoptStalkFocusMark(HeadlessActor& a) {
  if (!a.stalk) return;
  a.stalkFocusMarkEntityId = a.targetEntityId;
  a.stalkFocusMarkActorId = a.targetActorId;
}

void clearStalkFocusMark(HeadlessActor& a) {
  a.stalkFocusMarkEntityId.reset();
  a.stalkFocusMarkActorId.reset();
}

void tickStalkFocus(HeadlessActor& a, HeadlessDungeonState& world, SpellRulePorts& ports, double dt) {
  if (!(dt > 0)) return;
  if (a.stalk) {
    a.stalkFocusLingerSeconds = 0;
    if (!a.stalkFocusMarkEntityId && !a.stalkFocusMarkActorId) adoptStalkFocusMark(a);
    const auto pos = markPosition(a, world);
    if (!pos) return;
    const bool inPosition =
        chebyshevTileDistance(a.tileX(), a.tileY(), creatureTile(pos->x), creatureTile(pos->y)) == 3;
    a.stalkFocusBonus = accumulateStalkFocusBonus(inPosition, a.stalkFocusBonus, dt * ports.stalkFocusGainPerSecond(a));
    return;
  }
  if (a.stalkFocusLingerSeconds > 0) {
    a.stalkFocusLingerSeconds = tickStalkFocusLinger(dt, a.stalkFocusLingerSeconds);
    if (a.stalkFocusLingerSeconds > 0) return;
    a.stalkFocusBonus = 0;
    clearStalkFocusMark(a);
    return;
  }
  if (a.stalkFocusBonus > 0) {
    a.stalkFocusBonus = 0;
    clearStalkFocusMark(a);
  }
}

double accumulateStalkFocusBonus(bool inPosition, double bonus, double gain) noexcept {
  if (inPosition && gain > 0 && bonus < kBonusCap) bonus += gain * 0.6;
  return std::clamp(bonus, 0.0, kBonusCap);
}

double tickStalkFocusLinger(double elapsed, double linger) noexcept {
  if (!(linger > 0) || !(elapsed > 0)) return 0;
  return std::clamp(linger - elapsed, 0.0, kLingerSeconds);
}

long long scaleStalkFocusDamage(long long damage, double bonus) noexcept {
  if (damage < 1 || !(bonus > 0)) return damage;
  return roundHalfAway(static_cast<double>(damage) * (1.0 + std::clamp(bonus, 0.0, kBonusCap)));
}

std::string stalkFocusHudLabel(bool stalking, double bonus, double linger) {
  std::string label = "+" + std::to_string(roundHalfAway(bonus * 100.0)) + "%";
  if (!stalking && linger > 0) label += " " + std::to_string(static_cast<long long>(std::ceil(linger))) + "s";
  return label;
}

}  // namespace quill::sim
