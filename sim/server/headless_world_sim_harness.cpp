#include "sim/server/headless_world_sim_harness.h"

#include "sim/combat/combat_sheet_rules.h"
#include "sim/protocol/messages_session.h"

namespace quill::sim {

HeadlessWorldSimHarness::HeadlessWorldSimHarness(std::unique_ptr<HeadlessDungeonState> world)
    : _world(std::move(world)), _sim(*_world), _applier(*_world) {}

std::vector<SimEvent> HeadlessWorldSimHarness::submit(const SimIntent& intent) {
  // A combat sheet goes straight onto the actor's sheet, never through the
  // facade: no network path reaches it.
  if (const auto* sheet = intent.as<CombatSheetIntent>()) {
    CombatSheetRules::applyTestCombatSheet(*_world, *sheet);
    return {};
  }
  std::vector<SimEvent> events = _sim.submitIntent(intent);
  CombatSheetAuthority::applyOwnEvents(_applier, *_world, events);
  return events;
}

std::vector<SimEvent> HeadlessWorldSimHarness::tick(double dt) {
  std::vector<SimEvent> events = _sim.tick(dt);
  CombatSheetAuthority::applyOwnEvents(_applier, *_world, events);
  return events;
}

}  // namespace quill::sim
