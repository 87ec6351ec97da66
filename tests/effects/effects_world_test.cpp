// Spells cast in a real solo world and drawn by the real world root: one
// spell of each family at a monster, with pictures of its effect and of the
// numbers it floats; the channels' beams, the breath of the forest's motes
// and pulses and another player's rising, as the world's events drive them.
// With QUILL_EFFECT_PICTURES naming a folder the pictures are written there
// to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/channel_beams.h"
#include "components/game/effects/status_auras.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/spells/spell_hit_rules.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/dungeon_floors.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

constexpr std::int64_t kMonsterId = 900091;
constexpr std::int64_t kWildsFloor = 201;
const QSize kView(1280, 720);

// The share of the pixels of the view's middle (where the hero and the
// monster stand, clear of the bars and the hotbar) that differ.
double changedInMiddle(const QImage& a, const QImage& b) {
  const int x0 = a.width() / 4;
  const int y0 = a.height() / 4;
  const int x1 = a.width() * 3 / 4;
  const int y1 = a.height() * 3 / 4;
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24) ++n;
    }
  }
  return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
}

// The first class that casts the spell at level 150.
std::string classCasting(std::int64_t spellId) {
  for (const char* id : {"deathMage", "vampire", "necromancer", "fireMage", "iceMage", "natureMage", "energyMage",
                         "archer", "brawler", "stalker", "swordsman", "axeman"}) {
    sim::SpellCharacter character;
    character.hunterClassId = id;
    character.level = 150;
    for (const sim::SpellDef* spell : sim::SpellUnlocks::visibleForCharacter(character)) {
      if (spell->id == spellId) return id;
    }
  }
  return "none";
}

class EffectsInTheWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    const sim::DungeonFloor* wilds = sim::DungeonFloors::byId(kWildsFloor);
    ASSERT_NE(wilds, nullptr);
    solo->enter(kWildsFloor, wilds->x, wilds->y);
    // Noon before the root shows its first floor, whose night it takes at
    // once and eases out of only over seconds.
    solo->world().dayNight().alignNowToHour(12);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{.enhancedLighting = [this] { return enhanced; }});
    root->onGameResize(engine::Vector2(kView.width(), kView.height()));
    (void)root->load();
    root->mount();
    root->bridge().on<sim::SpellCastEvent>([this](const sim::SpellCastEvent& e) {
      if (root->bridge().isLocalActor(e.actorId)) casts.push_back(e);
    });
    frames(10);
  }
  void TearDown() override {
    root.reset();
    solo.reset();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  Character& character() { return root->population().hero(); }
  void becomes(const std::string& hunterClass) {
    sim::HeadlessActor& a = hero();
    a.hunterClassId = hunterClass;
    a.experience = sim::CharacterProgress::experienceForLevel(150);
    a.mana = a.maxMana = 100000;
    a.hp = a.maxHp = 1'000'000;
  }
  void monsterBeside() {
    sim::HeadlessMonsterSnapshot m;
    m.entityId = kMonsterId;
    m.creatureId = m.spriteId = 1128;
    m.floorId = hero().floorId;
    m.x = hero().x + 32;
    m.y = hero().y;
    m.hp = m.maxHp = 1'000'000;
    m.alive = true;
    m.name = "Moss Rat";
    (void)solo->world().spawnMonster(std::move(m));
    frames(2);
    character().setTarget(root->population().creatures().handle(kMonsterId));
    ASSERT_NE(character().target(), nullptr);
  }
  bool castFromSlot(std::int64_t spellId) {
    sim::HeadlessActor& a = hero();
    a.hotbarItemIds.resize(10);
    a.hotbarItemIds[0] = spellId;
    casts.clear();
    return character().activateHotbarSlot(0);
  }
  [[nodiscard]] bool accepted(std::int64_t spellId) const {
    return std::any_of(casts.begin(), casts.end(),
                       [&](const sim::SpellCastEvent& e) { return e.spellId == spellId && e.accepted; });
  }
  // The view as it stands, drawn without stepping the world.
  QImage draw() {
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    root->renderTree(canvas);
    return image;
  }
  void keep(const QImage& picture, const std::string& name) {
    if (const char* folder = std::getenv("QUILL_EFFECT_PICTURES")) {
      QDir().mkpath(QString::fromUtf8(folder));
      picture.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
    }
  }
  Creature* monster() const { return root->population().creatures().find(kMonsterId); }

  // The enhanced lighting's switch, off unless a test turns it on.
  bool enhanced = false;
  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
  std::vector<sim::SpellCastEvent> casts;
};

// The Done-when of the effects: every family cast at a monster shows its
// effect in the picture, and what it deals (or heals) floats as a number
// that is in the picture too.
TEST_F(EffectsInTheWorld, OneSpellOfEachFamilyCastAtAMonsterShowsItsEffectAndItsNumbers) {
  struct Case {
    const char* family;
    const char* hunterClass;
    std::int64_t spellId;
    // Whose numbers float: the monster's, the hero's own (a heal), or none.
    enum { monster, hero, none } numbers;
  };
  const Case cases[] = {
      {"missile", "energyMage", 9002, Case::monster},      {"area_ball", "fireMage", 9003, Case::monster},
      {"lightning", "energyMage", 9009, Case::monster},    {"chain", "energyMage", 9008, Case::monster},
      {"storm", "iceMage", 9012, Case::monster},           {"radial_wave", "fireMage", 9030, Case::monster},
      {"ground_field", "fireMage", 9055, Case::monster},   {"physical", "stalker", 9046, Case::monster},
      {"healing", "natureMage", 9001, Case::hero},         {"self_buff", "energyMage", 9005, Case::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    TearDown();
    SetUp();
    becomes(c.hunterClass);
    monsterBeside();
    if (c.numbers == Case::hero) hero().hp = hero().maxHp / 2;
    frames(30);
    const QImage before = draw();
    ASSERT_TRUE(castFromSlot(c.spellId));
    ASSERT_TRUE(accepted(c.spellId));
    // The effect at its height: the most the middle of the view changed in
    // its first half second.
    double most = 0;
    QImage shown;
    for (int i = 0; i < 30; ++i) {
      frames(1);
      const QImage now = draw();
      const double changed = changedInMiddle(before, now);
      if (changed > most) {
        most = changed;
        shown = now;
      }
    }
    keep(before, std::string(c.family) + "_0_before");
    keep(shown, std::string(c.family) + "_1_effect");
    EXPECT_GT(most, 0.003) << "the cast shows in the picture";
    if (c.numbers == Case::none) continue;
    Creature* owner = c.numbers == Case::hero ? &character().creature() : monster();
    ASSERT_NE(owner, nullptr);
    for (int i = 0; i < 180 && owner->numbers().empty(); ++i) frames(1);
    ASSERT_FALSE(owner->numbers().empty()) << "a number floats";
    // A number's picture is made once for its text; a few frames on it shows.
    frames(8);
    ASSERT_FALSE(owner->numbers().empty());
    const QImage withNumbers = draw();
    std::deque<DamageAnimation> taken = owner->numbers().take();
    const QImage withoutNumbers = draw();
    for (DamageAnimation& n : taken) owner->numbers().add(std::move(n));
    keep(withNumbers, std::string(c.family) + "_2_numbers");
    EXPECT_GT(changedInMiddle(withoutNumbers, withNumbers), 0.0005) << "the numbers are in the picture";
  }
}

// A drain's beam stands between the monster and the hero while the world
// holds the channel, and goes the frame it lets go.
TEST_F(EffectsInTheWorld, TheLifeDrainsBeamRunsWhileTheWorldHoldsTheChannel) {
  becomes(classCasting(9010));
  monsterBeside();
  const auto beams = [&] { return burstsIn<LifeDrainEffect>(root->combatFx()); };
  EXPECT_TRUE(beams().empty());
  const QImage before = draw();
  ASSERT_TRUE(castFromSlot(9010));
  ASSERT_TRUE(accepted(9010));
  frames(3);
  ASSERT_TRUE(hero().lifeDrainTargetEntityId.has_value()) << "the world runs the drain";
  ASSERT_NE(character().lifeDrainTarget(), nullptr);
  frames(2);
  ASSERT_EQ(beams().size(), 1u);
  EXPECT_EQ(beams()[0]->creatureNetId(), kMonsterId);
  EXPECT_FALSE(beams()[0]->consumeSoul());
  const QImage drained = draw();
  keep(drained, "life_drain");
  EXPECT_GT(changedInMiddle(before, drained), 0.001);
  frames(60);
  EXPECT_EQ(beams().size(), 1u) << "one beam for one channel";
  hero().stopLifeDrain();
  frames(2);
  EXPECT_TRUE(beams().empty()) << "the channel let go";
}

// With the enhanced lighting on, the drain's look is the lighting's channel
// glow, made as the beam is mounted: the beam itself draws nothing while the
// glow carries it, draws again once the lighting lets the glow go, and its
// end stops the glow.
TEST_F(EffectsInTheWorld, UnderTheEnhancedLightingTheDrainsLookIsTheLightingsChannelGlow) {
  const auto beams = [&] { return burstsIn<LifeDrainEffect>(root->combatFx()); };
  const auto channelGlows = [&] {
    std::vector<std::shared_ptr<ChannelGlowFx>> out;
    for (const auto& fx : root->enhancedLighting().glowFx()) {
      if (auto c = std::dynamic_pointer_cast<ChannelGlowFx>(fx); c != nullptr && !c->done()) out.push_back(c);
    }
    return out;
  };
  const auto drawnBy = [](const LifeDrainEffect& beam) {
    engine::RecordingCanvas canvas;
    // Drawn as the frame draws it; drawing changes nothing of the beam.
    const_cast<LifeDrainEffect&>(beam).render(canvas);
    return canvas.draws().size();
  };
  enhanced = true;
  frames(2);
  ASSERT_TRUE(EnhancedLightingLayer::enhancedActive());
  becomes(classCasting(9010));
  monsterBeside();
  ASSERT_TRUE(castFromSlot(9010));
  ASSERT_TRUE(accepted(9010));
  frames(5);
  ASSERT_EQ(beams().size(), 1u);
  // Past the flight of the cast's own bolt, whose short glow is gone by now.
  frames(90);
  ASSERT_EQ(beams().size(), 1u) << "the channel still holds";
  ASSERT_EQ(channelGlows().size(), 1u) << "the beam made its glow when it was mounted";
  EXPECT_EQ(drawnBy(*beams()[0]), 0u) << "the glow carries the look";
  keep(draw(), "life_drain_enhanced");
  hero().stopLifeDrain();
  frames(2);
  EXPECT_TRUE(beams().empty()) << "the channel let go";
  EXPECT_TRUE(channelGlows().empty()) << "and its glow with it";

  // Drained again once the spell is ready; the lighting switched off lets
  // its glows go, and the beam is the look again.
  bool cast = false;
  for (int i = 0; i < 60 * 30 && !cast; ++i) {
    frames(1);
    cast = castFromSlot(9010) && accepted(9010);
  }
  ASSERT_TRUE(cast);
  frames(95);
  ASSERT_EQ(beams().size(), 1u);
  ASSERT_EQ(channelGlows().size(), 1u);
  EXPECT_EQ(drawnBy(*beams()[0]), 0u);
  enhanced = false;
  frames(1);
  EXPECT_TRUE(channelGlows().empty());
  EXPECT_GT(drawnBy(*beams()[0]), 0u);
  keep(draw(), "life_drain_plain");
}

TEST_F(EffectsInTheWorld, TheBreathCirclesItsBodyPulsesAsAHealAndEndsWithItsTimeOrAFall) {
  becomes("natureMage");
  hero().skillPoints.set("breath_of_the_forest", 1);
  hero().hp = hero().maxHp / 2;
  const auto motes = [&] { return burstsIn<BreathOfForestEffect>(root->combatFx()); };
  const auto blooms = [&] { return burstsIn<ExuraEffect>(root->combatFx()).size(); };
  ASSERT_TRUE(castFromSlot(sim::spell_ids::breathOfForest));
  ASSERT_TRUE(accepted(sim::spell_ids::breathOfForest));
  frames(1);
  ASSERT_EQ(motes().size(), 1u);
  EXPECT_TRUE(motes()[0]->alive());
  // The world says nothing of each pulse; the client's own count of them
  // blooms a heal on the hero at each.
  int pulses = 0;
  std::size_t shown = blooms();
  for (int i = 0; i < 60 * 3 + 10; ++i) {
    frames(1);
    if (blooms() > shown) ++pulses;
    shown = blooms();
  }
  EXPECT_GE(pulses, 2);
  EXPECT_LE(pulses, 4);
  // Laid again (the world's word that it was), the breath runs its full
  // time once more on the same motes.
  const auto laid = [&] {
    root->bridge().applyEvents({sim::ActorHealedEvent{.actorId = kLocalActorId, .hp = hero().hp, .maxHp = hero().maxHp,
                                                      .sourceActorId = kLocalActorId,
                                                      .spellId = sim::spell_ids::breathOfForest}});
  };
  laid();
  frames(1);
  EXPECT_EQ(motes().size(), 1u) << "no second ring of motes";
  frames(static_cast<int>((ClientSpellFormulas::breathOfForestDurationSeconds() - 1) * 60));
  ASSERT_EQ(motes().size(), 1u) << "still breathed, counted from the second breath";
  frames(3 * 60);
  EXPECT_TRUE(motes().empty()) << "its time ran out";

  // A fall takes it at once.
  laid();
  frames(1);
  ASSERT_EQ(motes().size(), 1u);
  root->bridge().applyEvents({sim::ActorDamagedEvent{.actorId = kLocalActorId, .damageDealt = 1, .hp = 0,
                                                      .maxHp = hero().maxHp}});
  frames(2);
  EXPECT_TRUE(motes().empty());
}

// Held to its end, the revive's beam runs from the hero into the fallen
// player, and the player standing up blooms as a heal.
TEST_F(EffectsInTheWorld, TheRevivesBeamFlowsIntoTheFallenAndTheRisenPlayerBlooms) {
  becomes("natureMage");
  hero().skillPoints.set("revive", 1);
  const sim::HeadlessActor& self = hero();
  sim::HeadlessActor& bram = solo->world().addActor(sim::HeadlessActor("chr-bram", self.floorId, self.x - 32, self.y));
  bram.name = "Bram";
  bram.maxHp = 1000;
  bram.hp = 0;
  frames(3);
  ASSERT_TRUE(castFromSlot(kReviveSpellId));
  ASSERT_TRUE(character().tryGroundCast(engine::Vector2(bram.x + 8, bram.y + 8)));
  ASSERT_TRUE(character().spellChannel().running());
  frames(2);
  const auto beams = burstsIn<ReviveChannelEffect>(root->combatFx());
  ASSERT_EQ(beams.size(), 1u);
  const Creature* fallen = character().channelTargetCreature();
  ASSERT_NE(fallen, nullptr);
  EXPECT_EQ(beams[0]->fallenNetId(), fallen->netId());
  keep(draw(), "revive_channel");
  const std::int64_t bramNetId = fallen->netId();
  const auto bloomsOnBram = [&] {
    std::size_t n = 0;
    for (const ExuraEffect* e : burstsIn<ExuraEffect>(root->combatFx())) n += e->bodyNetId() == bramNetId ? 1 : 0;
    return n;
  };
  for (int i = 0; i < 60 * 12 && character().spellChannel().running(); ++i) frames(1);
  ASSERT_TRUE(accepted(kReviveSpellId));
  ASSERT_GT(solo->world().actorState("chr-bram")->hp, 0);
  for (int i = 0; i < 30 && bloomsOnBram() == 0; ++i) frames(1);
  EXPECT_GE(bloomsOnBram(), 1u) << "Bram rises in the heal's bloom";
  EXPECT_TRUE(burstsIn<ReviveChannelEffect>(root->combatFx()).empty()) << "the beam went with the channel";
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
