#include "app/test_driver/test_holds.h"

#include <algorithm>
#include <utility>

#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client::test_driver {

void TestHolds::holdWells(std::string actorId, std::int64_t life, std::int64_t mana) {
  _wells = Wells{.actorId = std::move(actorId),
                 .life = std::max<std::int64_t>(life, 1),
                 .mana = std::max<std::int64_t>(mana, 0),
                 .seenLife = std::max<std::int64_t>(life, 1),
                 .seenMana = std::max<std::int64_t>(mana, 0)};
}

void TestHolds::apply(sim::HeadlessDungeonState& world) {
  if (_hour) world.dayNight().alignNowToHour(*_hour);
  if (!_wells) return;
  sim::HeadlessActor* a = world.actorState(_wells->actorId);
  if (a == nullptr) return;
  if (a->hp > 0 && a->maxHp != _wells->life) {
    // Risen from a fall, the hero stands at the sheet's full well: the
    // test's full well then; else the life it had before the cut.
    a->hp = _wells->seenLife <= 0 ? _wells->life : std::clamp<std::int64_t>(_wells->seenLife, 1, _wells->life);
    a->maxHp = _wells->life;
  }
  if (a->maxMana != _wells->mana) {
    a->mana = std::clamp<std::int64_t>(_wells->seenMana, 0, _wells->mana);
    a->maxMana = _wells->mana;
  }
  _wells->seenLife = a->hp;
  _wells->seenMana = a->mana;
}

}  // namespace quill::client::test_driver
