/*
 * Runs the truce as a small state machine kept in the monster's own record: time left, cooldown
 * left and the hp she had at the start. With neither a truce nor a cooldown running, a tick looks
 * for a petitioner and starts a truce; with one running it ends it if her hp has fallen, and
 * otherwise counts it down. Both ways of ending go through the same helper, which starts the
 * cooldown.
 */
#include "sim/monsters/zivuzoz_truce.h"

#include <algorithm>
#include <cstdlib>

#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr const char* kCapability = "storyteller";
constexpr const char* kLoweredMessage = "The Thornqueen lowers her thorns. She will listen for a minute.";
constexpr const char* kBrokenMessage = "The truce is broken.";

// The larger of the two axis distances counts: 3 columns and 3 rows away is in range, 4 columns
// and 0 rows is not.
bool withinTalkRange(const HeadlessActor& a, const HeadlessMonsterSnapshot& m) {
  return a.floorId == m.floorId && std::max(std::llabs(a.tileX() - m.tileX()), std::llabs(a.tileY() - m.tileY())) <=
                                       ZivuzozTruce::kTalkRangeTiles;
}

bool carriesToken(const HeadlessActor& a) {
  return std::any_of(a.inventory.begin(), a.inventory.end(), [](const HeadlessInventoryEntry& e) {
    return e.itemClassId == ZivuzozTruce::kTokenItemClassId && e.count > 0;
  });
}

SimEvent told(const std::string& actorId, const char* message) {
  return SimEvent(StoryFlagsEvent{actorId, {}, {}, message, std::nullopt});
}

}  // namespace

// Done at the start and again on each tick the truce lasts, so a target or chase step picked up in
// between does not survive.
void ZivuzozTruce::_calm(HeadlessMonsterSnapshot& m) {
  m.targetActorId.reset();
  m.targetEntityId.reset();
  m.clearChaseStepQueue();
}

void ZivuzozTruce::_end(HeadlessMonsterSnapshot& m) {
  m.truceRemainingSeconds = 0;
  m.truceRearmSeconds = kCooldownSeconds;
}

const HeadlessActor* ZivuzozTruce::_petitioner(const HeadlessDungeonState& world, const HeadlessMonsterSnapshot& m) {
  const HeadlessActor* found = nullptr;
  world.actors.forEach([&](const std::string&, const std::unique_ptr<HeadlessActor>& a) {
    // The first actor in the world's order who qualifies is kept; the walk cannot stop early, so
    // later actors are passed over here.
    if (found != nullptr || a->hp <= 0 || !withinTalkRange(*a, m)) return;
    // Once the truce is sealed in the story the player has no more to ask.
    if (a->storyFlag(kTruceFlag) || !carriesToken(*a)) return;
    if (!world.ports().questInProgress(*a, kQuestId)) return;
    found = a.get();
  });
  return found;
}

bool ZivuzozTruce::tick(HeadlessDungeonState& world, HeadlessMonsterSnapshot& m, std::vector<SimEvent>& events,
                        double dt) {
  if (m.creatureId != kCreatureId) return false;
  // Runs before the check below, so the tick that brings the cooldown to 0 can already start a
  // truce: 0.5 left with a dt of 1 gives 0.
  if (m.truceRearmSeconds > 0) m.truceRearmSeconds = std::max(0.0, m.truceRearmSeconds - dt);
  if (!(m.truceRemainingSeconds > 0)) {
    if (m.truceRearmSeconds > 0) return false;
    const HeadlessActor* p = _petitioner(world, m);
    if (p == nullptr) return false;
    m.truceRemainingSeconds = kTruceSeconds;
    m.truceStartHp = m.hp;
    // Bleeding and burning are put out because their damage would take her hp below the start
    // value just recorded and break the truce with nobody striking her.
    m.bleedingRemainingSeconds = 0;
    m.bleedingRemainingDamage = 0;
    m.burningRemainingSeconds = 0;
    _calm(m);
    events.push_back(told(p->id, kLoweredMessage));
    events.emplace_back(NpcInteractAcceptedEvent{p->id, kNpcId, "", kCapability, 0.0, 0.0});
    return true;
  }
  // Tested before the countdown, so damage on the last tick still counts as a break and is
  // announced. Only hp below the start value matters.
  if (m.hp < m.truceStartHp) {
    _end(m);
    world.actors.forEach([&](const std::string&, const std::unique_ptr<HeadlessActor>& a) {
      if (withinTalkRange(*a, m)) events.push_back(told(a->id, kBrokenMessage));
    });
    return false;
  }
  if (m.truceRemainingSeconds - dt > 0) {
    m.truceRemainingSeconds -= dt;
    _calm(m);
    return true;
  }
  // Time ran out: with 0.3 seconds left and a dt of 0.5 the cooldown starts and no message is
  // sent.
  _end(m);
  return false;
}

bool ZivuzozTruce::actorMayTalk(const HeadlessDungeonState& world, const HeadlessActor& actor) {
  bool may = false;
  world.monsters.forEach([&](std::int64_t, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    if (!may && m->creatureId == kCreatureId && m->alive && m->truceRemainingSeconds > 0 &&
        withinTalkRange(actor, *m)) {
      may = true;
    }
  });
  return may;
}

}  // namespace quill::sim
