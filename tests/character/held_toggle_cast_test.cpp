#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::press;
using sim::wire::Json;

// A client on a server's world that never answers: every cast it sends is
// kept, as the server would get them, and nothing comes back.
struct SilentServer {
  std::vector<sim::SimIntent> sent;
  std::shared_ptr<NetWorldSync> sync = std::make_shared<NetWorldSync>(
      RemoteSimLink{.connected = [] { return true; },
                    .actorId = [] { return std::string("chr-ada"); },
                    .sendIntent = [this](const sim::SimIntent& i) { sent.push_back(i); }});
  std::shared_ptr<SoloWorld> copy = std::make_shared<SoloWorld>(dataFolder());
  std::shared_ptr<GameWorldRoot> root;
  engine::KeySet held{engine::LogicalKey::digit1};

  SilentServer(const std::string& hunterClass, std::int64_t spellId) {
    engine::installQtEngineServices(dataFolder());
    copy->enterStartFloor();
    const sim::HeadlessActor& a = *copy->hero();
    sync->applySnapshot(RemoteWorldSnapshot{.actor = Json{{"actorId", "chr-ada"},
                                                          {"floorId", a.floorId},
                                                          {"tileX", a.tileX()},
                                                          {"tileY", a.tileY()},
                                                          {"x", a.tileX() * 16.0},
                                                          {"y", a.tileY() * 16.0},
                                                          {"hp", 40},
                                                          {"maxHp", 50}}});
    sync->bindWorld(copy);
    root = std::make_shared<GameWorldRoot>(copy, WorldRootHooks{}, nullptr, sync);
    root->onGameResize(engine::Vector2(640, 360));
    (void)root->load();
    root->mount();
    frames(3);
    sim::HeadlessActor* hero = copy->world().actorState(copy->hero()->id);
    hero->hunterClassId = hunterClass;
    hero->experience = sim::CharacterProgress::experienceForLevel(60);
    hero->mana = hero->maxMana = 100000;
    hero->hotbarItemIds.assign(10, std::nullopt);
    hero->hotbarItemIds[0] = spellId;
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }

  [[nodiscard]] int castsSent(std::int64_t spellId) const {
    int n = 0;
    for (const sim::SimIntent& i : sent) {
      if (const auto* c = i.as<sim::CastSpellIntent>(); c != nullptr && c->spellId == spellId) ++n;
    }
    return n;
  }

  // Key 1 held for the given frames, then let go.
  void holdKey(int heldFrames) {
    root->setHeldKeys(&held);
    (void)root->onKeyEvent(press(engine::LogicalKey::digit1), held);
    frames(heldFrames);
    root->setHeldKeys(nullptr);
    (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, engine::LogicalKey::digit1, {}}, {});
  }
};

struct HeldCase {
  const char* hunterClass;
  std::int64_t spellId;
  const char* name;
};

// A second cast switches each of these off. The server's answer to the
// press takes longer than the repeat's first tick, and while none has come
// the spell does not show as on, so a repeat sent the second cast and the
// server switched off what the press had switched on.
TEST(HeldKeyOnline, AKeyHeldOnASpellASecondCastSwitchesOffSendsOnlyThePress) {
  const HeldCase cases[] = {
      {"fireMage", 9031, "Magic Shield"},  {"stalker", 9033, "Stalk"},      {"stalker", 9054, "Double Hit"},
      {"stalker", 9072, "Final Trap"},     {"necromancer", 9038, "Deny Death"}, {"vampire", 9042, "Extraction"},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sim::SpellCastGate::secondCastSwitchesOff(c.spellId));
    SilentServer s(c.hunterClass, c.spellId);
    s.holdKey(30);  // half a second: a short press held a little long
    EXPECT_EQ(s.castsSent(c.spellId), 1) << "the held key sent a cast that switches the spell off again";
    // A fresh press is the player's own: it is sent, to switch the spell off.
    s.holdKey(1);
    EXPECT_EQ(s.castsSent(c.spellId), 2);
  }
}

// Spells that are no switch keep their repeat: unanswered, the held key
// asks again.
TEST(HeldKeyOnline, AKeyHeldOnAnotherSpellStillRepeatsIt) {
  constexpr std::int64_t kLightHealing = sim::spell_ids::lightHealing;
  ASSERT_FALSE(sim::SpellCastGate::secondCastSwitchesOff(kLightHealing));
  SilentServer s("fireMage", kLightHealing);
  s.holdKey(30);
  EXPECT_GT(s.castsSent(kLightHealing), 1);
}

}  // namespace
}  // namespace quill::client
