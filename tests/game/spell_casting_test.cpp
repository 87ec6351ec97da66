// Casting from the hotbar in solo play, through the bridge into the world
// the client holds: one spell of each family at a monster beside the hero,
// with what the world answers, what the client shows and the cooldown it
// counts; and the casts whose refusals and limits keep the client sound.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character/hero_channels.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/status_auras.h"
#include "components/game/creatures/world_population.h"
#include "components/game/spells/spell_hit_rules.h"
#include "components/game/spells/spell_target_picks.h"
#include "components/game/world/ground_field_fx.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/dungeon_floors.h"
#include "imports/spell_balance.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_party.h"
#include "sim/spells/projectile_geometry.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

// The lasting fields the world keeps on the ground of the floor shown.
std::vector<std::shared_ptr<GroundFieldFx>> castingGroundFields(const GameWorldRoot& root) {
  std::vector<std::shared_ptr<GroundFieldFx>> out;
  if (const engine::ComponentSet* ground = root.mapLayer().childrenOrNull()) {
    for (std::size_t i = 0; i < ground->size(); ++i) {
      if (auto field = std::dynamic_pointer_cast<GroundFieldFx>(ground->at(i))) out.push_back(std::move(field));
    }
  }
  return out;
}

using testsupport::dataFolder;

constexpr std::int64_t kMonsterId = 900077;
constexpr std::int64_t kSpellCastingWildsFloor = 201;

class SoloCasting : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    // Out in the wilds, where a blow at a monster is no blow from peaceful ground.
    const sim::DungeonFloor* wilds = sim::DungeonFloors::byId(kSpellCastingWildsFloor);
    ASSERT_NE(wilds, nullptr);
    solo->enter(kSpellCastingWildsFloor, wilds->x, wilds->y);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    root->bridge().on<sim::SpellCastEvent>([this](const sim::SpellCastEvent& e) {
      if (root->bridge().isLocalActor(e.actorId)) casts.push_back(e);
    });
    frames(3);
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
  // A hero of the class at a level that opens every spell, with mana and
  // hit points to spare.
  void becomes(const char* hunterClass, std::int64_t level = 150) {
    sim::HeadlessActor& a = hero();
    a.hunterClassId = hunterClass;
    a.experience = sim::CharacterProgress::experienceForLevel(level);
    a.mana = a.maxMana = 100000;
    a.hp = a.maxHp = 1'000'000;
  }
  // A sturdy monster two tiles east of the hero, the hero's target.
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
  bool castFromSlot(std::int64_t spellId, int slot = 0) {
    sim::HeadlessActor& a = hero();
    a.hotbarItemIds.resize(10);
    a.hotbarItemIds[static_cast<std::size_t>(slot)] = spellId;
    casts.clear();
    return character().activateHotbarSlot(slot);
  }
  [[nodiscard]] bool accepted(std::int64_t spellId) const {
    return std::any_of(casts.begin(), casts.end(),
                       [&](const sim::SpellCastEvent& e) { return e.spellId == spellId && e.accepted; });
  }
  [[nodiscard]] std::size_t shownEffects() const {
    // The spell layer's own effects, the bursts it holds on bodies (a
    // heal's sparks, a haste's), the fields on the ground and the shots in flight.
    const engine::ComponentSet* onBodies = root->combatFx().childrenOrNull();
    return root->spellFx().effects().size() + (onBodies != nullptr ? onBodies->size() : 0) +
           castingGroundFields(*root).size() + root->population().projectiles().flights().size();
  }
  [[nodiscard]] std::int64_t monsterHp() const {
    const sim::HeadlessMonsterSnapshot* m = solo->world().monster(kMonsterId);
    return m != nullptr ? m->hp : 0;
  }

  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
  std::vector<sim::SpellCastEvent> casts;
};

// Each family: the world accepts the cast, the client shows it at once, the
// monster loses hit points (or the hero gains what the spell gives), and the
// client counts the cooldown the world started.
TEST_F(SoloCasting, OneSpellOfEachFamilyIsCastFromTheHotbarAtAMonsterAndShowsItsVisualDamageAndCooldown) {
  struct Case {
    const char* family;
    const char* hunterClass;
    std::int64_t spellId;
    bool hurtsTheMonster;
  };
  const Case cases[] = {
      {"missile", "energyMage", 9002, true},    {"area ball", "fireMage", 9003, true},
      {"lightning", "energyMage", 9009, true},  {"chain", "energyMage", 9008, true},
      {"storm", "iceMage", 9012, true},         {"radial wave", "fireMage", 9030, true},
      {"ground field", "fireMage", 9055, true}, {"physical", "stalker", 9046, true},
      {"healing", "natureMage", 9001, false},   {"self buff", "energyMage", 9005, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    TearDown();
    SetUp();
    becomes(c.hunterClass);
    monsterBeside();
    if (c.spellId == 9001) hero().hp = hero().maxHp / 2;
    const std::int64_t hpBefore = hero().hp;
    std::int64_t damageSeen = 0;
    root->bridge().on<sim::EntityDamagedEvent>([&](const sim::EntityDamagedEvent& e) {
      if (e.entityId == kMonsterId) damageSeen += e.damageDealt;
    });
    ASSERT_TRUE(castFromSlot(c.spellId)) << "the hotbar's cast is accepted";
    EXPECT_TRUE(accepted(c.spellId));
    frames(1);
    EXPECT_GT(shownEffects(), 0u) << "the cast is shown at once";
    const sim::SpellDef* def = sim::Spells::def(c.spellId);
    ASSERT_NE(def, nullptr);
    if (c.spellId == 9005) {
      EXPECT_EQ(hero().eotSpellId, c.spellId) << "the haste runs";
    } else if (def->cooldownSeconds > 0) {
      EXPECT_GT(character().spellClock().cooldownRemaining(c.spellId), 0) << "the client counts the world's wait";
      EXPECT_FALSE(castFromSlot(c.spellId)) << "and refuses a second press before asking the world";
      EXPECT_TRUE(casts.empty());
    }
    frames(180);
    if (c.hurtsTheMonster) {
      EXPECT_GT(damageSeen, 0) << "the world dealt the damage";
      EXPECT_LT(monsterHp(), 1'000'000);
    } else if (c.spellId == 9001) {
      EXPECT_GT(hero().hp, hpBefore);
    }
  }
}

TEST_F(SoloCasting, AGroundFieldIsDrawnOverItsTilesForItsDurationNotAsABurst) {
  becomes("fireMage");
  monsterBeside();
  ASSERT_TRUE(castFromSlot(9055));
  frames(1);
  const std::vector<std::shared_ptr<GroundFieldFx>> fields = castingGroundFields(*root);
  ASSERT_EQ(fields.size(), 1u) << "on the ground of the floor shown";
  EXPECT_EQ(fields.front()->groundFloorId(), root->floorId());
  const SpellFxLayer::Effect& field = fields.front()->field();
  const sim::SpellDef* def = sim::Spells::def(9055);
  EXPECT_EQ(field.radiusTiles, def->areaRadius);
  EXPECT_DOUBLE_EQ(field.seconds, def->buffDurationSeconds);
  // Still there a second later, where a burst would long be gone.
  frames(60);
  EXPECT_EQ(castingGroundFields(*root).size(), 1u);
  EXPECT_NE(fields.front()->parent(), nullptr);
}

TEST_F(SoloCasting, SwitchingDenyDeathOffWithNoManaLeftCostsNothingAndNeverDrivesManaNegative) {
  becomes("necromancer");
  ASSERT_TRUE(castFromSlot(9038)) << "armed";
  frames(2);
  ASSERT_TRUE(hero().denyDeathActive);
  ASSERT_TRUE(character().statuses().denyDeathActive());
  hero().mana = 0;
  ASSERT_TRUE(castFromSlot(9038)) << "switched off even with nothing to pay";
  frames(2);
  EXPECT_FALSE(hero().denyDeathActive);
  EXPECT_EQ(hero().mana, 0);
}

TEST_F(SoloCasting, RefusalsTheClientMakesBeforeAskingTheWorld) {
  becomes("fireMage");
  monsterBeside();
  // Another class's spell, and a spell the hero's level has not opened.
  EXPECT_FALSE(castFromSlot(9061)) << "frozen ground is the ice mage's";
  EXPECT_TRUE(casts.empty());
  becomes("fireMage", 1);
  EXPECT_FALSE(castFromSlot(9003));
  EXPECT_TRUE(casts.empty());
  // Too little mana.
  becomes("fireMage");
  hero().mana = 0;
  EXPECT_FALSE(castFromSlot(9003));
  EXPECT_TRUE(casts.empty());
  // Stunned: only the heals and a revive go on to the world.
  hero().mana = 100000;
  character().applyStun(5);
  EXPECT_FALSE(castFromSlot(9003));
  EXPECT_TRUE(casts.empty());
}

// Pressed while the hero consumes a soul, any spell lets the soul go and
// nothing is cast: no cast reaches the world, no mana is paid and no wait
// starts. The press after it casts as ever.
TEST_F(SoloCasting, APressDuringASoulConsumptionLetsTheSoulGoAndCastsNothing) {
  struct Case {
    const char* pressed;
    std::int64_t spellId;
    bool castsAfterwards;  // consume soul itself is then waiting out its own cooldown
  };
  const Case cases[] = {
      {"an attack at the victim", 9004, true},
      {"a heal", 9001, true},
      {"consume soul again", 9060, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressed);
    TearDown();
    SetUp();
    becomes("necromancer");
    monsterBeside();
    solo->world().monster(kMonsterId)->targetActorId = kLocalActorId;
    ASSERT_TRUE(castFromSlot(9060, 1)) << "the consumption starts";
    const std::int64_t swings = character().attacksSent();
    // It holds while the hero stands: the hero's own swing at its target
    // would end it.
    frames(60);
    ASSERT_EQ(hero().consumeSoulTargetEntityId, std::optional<std::int64_t>(kMonsterId));
    ASSERT_TRUE(character().consumingSoul());
    EXPECT_EQ(character().attacksSent(), swings) << "the hero held its swing";
    hero().hp = hero().maxHp / 2;
    const std::int64_t mana = hero().mana;
    const std::int64_t hp = hero().hp;
    const double waitBefore = character().spellClock().cooldownRemaining(c.spellId);

    EXPECT_FALSE(castFromSlot(c.spellId)) << "the press is refused";
    ASSERT_EQ(casts.size(), 1u) << "the world is asked only to let the soul go";
    EXPECT_EQ(casts[0].spellId, 9060);
    EXPECT_FALSE(casts[0].accepted);
    EXPECT_EQ(casts[0].reason, "released");
    EXPECT_FALSE(character().creature().banner().has_value()) << "letting go is no refusal to be told";
    EXPECT_FALSE(hero().consumeSoulTargetEntityId.has_value()) << "the world let the soul go";
    EXPECT_FALSE(character().consumingSoul());
    EXPECT_EQ(hero().mana, mana);
    EXPECT_EQ(hero().hp, hp);
    EXPECT_EQ(character().spellClock().cooldownRemaining(c.spellId), waitBefore) << "no wait started";
    frames(2);
    EXPECT_EQ(root->population().hero().consumeSoulVictim(), nullptr) << "no bond is drawn";

    // Past any lockout the consumption began, the next press is a cast.
    frames(180);
    EXPECT_EQ(castFromSlot(c.spellId), c.castsAfterwards);
    EXPECT_EQ(accepted(c.spellId), c.castsAfterwards);
  }
}

// A storm pressed with nothing targeted waits for the place it is to fall
// on, as a ground field does; pressed again it is let go. Sent bare, the
// world had nowhere to drop it.
TEST_F(SoloCasting, AStormPressedWithNoTargetWaitsForATapOnItsPlace) {
  becomes("iceMage");
  frames(2);
  ASSERT_EQ(character().target(), nullptr);
  ASSERT_TRUE(castFromSlot(sim::spell_ids::hailstorm));
  EXPECT_TRUE(casts.empty()) << "nothing is asked of the world yet";
  EXPECT_EQ(character().pendingLaunchSpell(), std::optional<std::int64_t>(sim::spell_ids::hailstorm));
  ASSERT_TRUE(castFromSlot(sim::spell_ids::hailstorm));
  EXPECT_EQ(character().pendingLaunchSpell(), std::nullopt);
  EXPECT_TRUE(casts.empty());
  ASSERT_TRUE(castFromSlot(sim::spell_ids::hailstorm));
  // A tap three tiles east drops it there.
  const engine::Vector2 place(static_cast<double>(hero().x) + 3 * 16 + 8, static_cast<double>(hero().y) + 8);
  EXPECT_TRUE(character().tryGroundCast(place));
  ASSERT_EQ(casts.size(), 1u);
  EXPECT_TRUE(casts.front().accepted);
  if (casts.front().toTileX) {
    EXPECT_EQ(*casts.front().toTileX, sim::floorTileOf(hero().x) + 3) << "it falls where it was dropped";
  }
  EXPECT_EQ(character().pendingLaunchSpell(), std::nullopt);
  // Force of Nature falls on a place the same way.
  EXPECT_TRUE(Character::castsAtPlace(sim::spell_ids::forceOfNature));
}

// A rune the world refuses (its target already gone in the world's eyes)
// costs no wait; one the world throws starts the runes' wait.
TEST_F(SoloCasting, ARefusedRuneLeavesTheRunesReadyAndAThrownOneStartsTheirWait) {
  constexpr std::int64_t kFireRune = 8601;
  becomes("fireMage");
  monsterBeside();
  sim::HeadlessInventoryEntry rune;
  rune.itemClassId = kFireRune;
  rune.count = 3;
  hero().inventory.push_back(rune);
  const auto runes = [this] {
    std::int64_t n = 0;
    for (const sim::HeadlessInventoryEntry& row : hero().inventory) n += row.itemClassId == kFireRune ? row.count : 0;
    return n;
  };
  // The world has the monster dead before this client has drawn it so.
  sim::HeadlessMonsterSnapshot* m = solo->world().monster(kMonsterId);
  ASSERT_NE(m, nullptr);
  m->alive = false;
  m->hp = 0;
  EXPECT_FALSE(castFromSlot(kFireRune));
  EXPECT_EQ(runes(), 3);
  EXPECT_FALSE(character().runeCooldown().running()) << "a refused rune locks nothing";
  m->alive = true;
  m->hp = m->maxHp;
  EXPECT_TRUE(castFromSlot(kFireRune));
  EXPECT_EQ(runes(), 2);
  EXPECT_TRUE(character().runeCooldown().running());
}

// Another player two tiles west of the hero, wounded or fallen.
sim::HeadlessActor& playerBeside(SoloWorld& solo, std::int64_t hp) {
  const sim::HeadlessActor& self = *solo.world().actorState(kLocalActorId);
  sim::HeadlessActor& bram = solo.world().addActor(sim::HeadlessActor("chr-bram", self.floorId, self.x - 32, self.y));
  bram.name = "Bram";
  bram.maxHp = 1000;
  bram.hp = hp;
  return bram;
}

TEST_F(SoloCasting, AFriendHealWithNobodyFittingWaitsForATapOnAWoundedPlayer) {
  becomes("natureMage");
  monsterBeside();
  const sim::HeadlessActor& bram = playerBeside(*solo, 400);
  frames(3);
  const engine::Vector2 bramCentre(bram.x + 8, bram.y + 8);
  // A monster is no friend: the heal waits for a tap; pressed again it is let go.
  ASSERT_TRUE(castFromSlot(9034));
  EXPECT_TRUE(casts.empty()) << "nothing is asked of the world yet";
  EXPECT_EQ(character().pendingLaunchSpell(), std::optional<std::int64_t>(9034));
  ASSERT_TRUE(castFromSlot(9034));
  EXPECT_EQ(character().pendingLaunchSpell(), std::nullopt);
  EXPECT_TRUE(casts.empty());
  ASSERT_TRUE(castFromSlot(9034));
  // A tap on bare ground, or on the monster, finds nobody: still waiting.
  EXPECT_TRUE(character().tryGroundCast(bramCentre + engine::Vector2(-64, 0)));
  EXPECT_TRUE(character().tryGroundCast(creatureCentre(*character().target())));
  EXPECT_TRUE(casts.empty());
  EXPECT_EQ(character().pendingLaunchSpell(), std::optional<std::int64_t>(9034));
  // A tap on the wounded player heals that player.
  EXPECT_TRUE(character().tryGroundCast(bramCentre));
  ASSERT_EQ(casts.size(), 1u);
  EXPECT_TRUE(casts.front().accepted);
  if (casts.front().toTileX) {
    EXPECT_EQ(*casts.front().toTileX, sim::floorTileOf(bram.x)) << "it lands on the friend";
  }
  EXPECT_EQ(character().pendingLaunchSpell(), std::nullopt);
  EXPECT_GT(solo->world().actorState("chr-bram")->hp, 400) << "the world healed the friend";
}

// With a member pinned, Friend Healing goes to that member whatever is
// targeted, and waits for no tap; a pin that cannot be healed refuses the
// press rather than heal someone else.
TEST_F(SoloCasting, APinnedMemberIsHealedUnaskedOrThePressIsRefused) {
  struct Case {
    const char* name;
    const char* pin;
    std::int64_t bramHp;
    double bramTilesWest;
    bool heroWounded;
    bool accepted;
    const char* healed;  // whose hit points rise, if anyone's
  };
  const Case cases[] = {
      {"a wounded member in reach", "chr-bram", 400, 2, false, true, "chr-bram"},
      {"a member at full life", "chr-bram", 1000, 2, true, false, nullptr},
      {"a member out of reach", "chr-bram", 400, 30, true, false, nullptr},
      {"the hero pinned itself", kLocalActorId, 400, 2, true, true, kLocalActorId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    becomes("natureMage");
    monsterBeside();
    sim::HeadlessActor& bram = playerBeside(*solo, c.bramHp);
    bram.x = hero().x - c.bramTilesWest * 16;
    if (c.heroWounded) hero().hp = hero().maxHp / 2;
    frames(3);
    character().friendHealPin().toggle(c.pin);
    const std::int64_t bramBefore = bram.hp;
    const std::int64_t heroBefore = hero().hp;
    EXPECT_EQ(castFromSlot(9034), c.accepted);
    EXPECT_EQ(accepted(9034), c.accepted);
    EXPECT_EQ(character().pendingLaunchSpell(), std::nullopt) << "a pinned heal never waits for a tap";
    frames(2);
    const bool bramHealed = solo->world().actorState("chr-bram")->hp > bramBefore;
    const bool heroHealed = hero().hp > heroBefore;
    EXPECT_EQ(bramHealed, c.healed != nullptr && std::string(c.healed) == "chr-bram");
    EXPECT_EQ(heroHealed, c.healed != nullptr && std::string(c.healed) == kLocalActorId);
  }
}

TEST_F(SoloCasting, AMemberWhoLeavesThePartyIsUnpinned) {
  becomes("natureMage");
  monsterBeside();
  (void)playerBeside(*solo, 400);
  frames(3);
  FriendHealPin& pin = character().friendHealPin();
  pin.toggle("chr-bram");
  const auto party = [](std::vector<std::string> ids) {
    sim::PartyUpdatedEvent e;
    e.partyId = "party-1";
    for (std::string& id : ids) e.members.push_back(sim::PartyMemberView{.actorId = std::move(id), .name = "x"});
    return sim::SimEvent(std::move(e));
  };
  root->bridge().applyEvents({party({kLocalActorId, "chr-bram"})});
  EXPECT_EQ(pin.pinned(), std::optional<std::string>("chr-bram")) << "still of the party";
  root->bridge().applyEvents({party({"chr-bram", "chr-cora"})});
  EXPECT_EQ(pin.pinned(), std::nullopt) << "word of a party the hero is not of keeps nobody";
  pin.toggle("chr-bram");
  root->bridge().applyEvents({party({kLocalActorId, "chr-cora"})});
  EXPECT_EQ(pin.pinned(), std::nullopt) << "the member left";
  // Unpinned, the heal with a monster targeted waits for a tap again.
  ASSERT_TRUE(castFromSlot(9034));
  EXPECT_EQ(character().pendingLaunchSpell(), std::optional<std::int64_t>(9034));
}

TEST_F(SoloCasting, APartyMemberIsPinnedByIdAndAnyPlayerByALongPressOnItsFigure) {
  becomes("natureMage");
  monsterBeside();
  const sim::HeadlessActor& bram = playerBeside(*solo, 400);
  frames(3);
  const FriendHealPin& pin = character().friendHealPin();
  // By id, only a member of the hero's party (or the hero) is taken.
  EXPECT_FALSE(character().pinFriendHeal("chr-bram")) << "not of the hero's party";
  EXPECT_FALSE(character().pinFriendHeal(""));
  EXPECT_EQ(pin.pinned(), std::nullopt);
  sim::PartyUpdatedEvent party;
  party.partyId = "party-1";
  party.members = {sim::PartyMemberView{.actorId = kLocalActorId, .name = "Hero"},
                   sim::PartyMemberView{.actorId = "chr-bram", .name = "Bram"}};
  root->bridge().applyEvents({sim::SimEvent(party)});
  EXPECT_EQ(character().partyMembers(), (std::vector<std::string>{kLocalActorId, "chr-bram"}));
  ASSERT_TRUE(character().pinFriendHeal("chr-bram"));
  EXPECT_EQ(pin.pinned(), std::optional<std::string>("chr-bram"));
  // The pinned member is healed unasked, with the monster still targeted.
  const std::int64_t before = bram.hp;
  ASSERT_TRUE(castFromSlot(9034));
  frames(2);
  EXPECT_GT(solo->world().actorState("chr-bram")->hp, before);
  ASSERT_TRUE(character().pinFriendHeal("chr-bram"));
  EXPECT_EQ(pin.pinned(), std::nullopt) << "asked again, the member is let go";
  EXPECT_TRUE(character().pinFriendHeal(kLocalActorId)) << "the hero may pin itself";
  EXPECT_EQ(pin.pinned(), std::optional<std::string>(kLocalActorId));

  // By a press on a figure: the player standing there, whoever it is.
  const engine::Vector2 bramCentre(bram.x + 8, bram.y + 8);
  struct Press {
    const char* name;
    engine::Vector2 at;
    bool taken;
    std::optional<std::string> pinned;
  };
  const Press presses[] = {
      {"on Bram", bramCentre, true, "chr-bram"},
      {"on Bram's box edge", bramCentre + engine::Vector2(8, 8), true, std::nullopt},
      {"on bare ground", bramCentre + engine::Vector2(-64, 0), false, std::nullopt},
      {"on the monster", creatureCentre(*character().target()), false, std::nullopt},
      {"on the hero", creatureCentre(character().creature()), true, kLocalActorId},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(character().pinFriendHealAt(p.at), p.taken);
    EXPECT_EQ(pin.pinned(), p.pinned);
  }
}

TEST(FriendHealPin, TogglesAndKeepsOnlyMembers) {
  struct Step {
    const char* toggle;  // null: keep only `members`
    std::vector<std::string> members;
    std::optional<std::string> pinned;
  };
  const Step steps[] = {
      {"", {}, std::nullopt},
      {"chr-bram", {}, "chr-bram"},
      {"chr-bram", {}, std::nullopt},
      {"chr-bram", {}, "chr-bram"},
      {"chr-cora", {}, "chr-cora"},
      {nullptr, {"chr-cora", "chr-dag"}, "chr-cora"},
      {"", {}, "chr-cora"},
      {nullptr, {"chr-dag"}, std::nullopt},
      {nullptr, {"chr-dag"}, std::nullopt},
  };
  FriendHealPin pin;
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    if (s.toggle != nullptr) {
      pin.toggle(s.toggle);
    } else {
      pin.retainMembers(s.members);
    }
    EXPECT_EQ(pin.pinned(), s.pinned);
  }
}

TEST_F(SoloCasting, ABreathAimedAtAMonsterLandsOnTheHeroItself) {
  becomes("natureMage");
  hero().skillPoints.set("breath_of_the_forest", 1);
  monsterBeside();
  hero().hp = hero().maxHp / 2;
  ASSERT_TRUE(castFromSlot(9035));
  EXPECT_EQ(character().pendingLaunchSpell(), std::nullopt) << "the hero is always there to breathe on";
  ASSERT_TRUE(accepted(9035));
  if (casts.front().toTileX) {
    EXPECT_EQ(*casts.front().toTileX, sim::floorTileOf(hero().x)) << "never the monster";
  }
  // The breath's motes stay on the hero while it runs, and go with it.
  const auto motes = [&] {
    std::size_t n = 0;
    for (const BreathOfForestEffect* b : burstsIn<BreathOfForestEffect>(root->combatFx())) {
      n += b->alive() && b->position() == character().creature().position() ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(motes(), 1u);
  frames(120);
  EXPECT_GT(hero().hp, hero().maxHp / 2);
  EXPECT_EQ(motes(), 1u) << "two seconds in";
  frames(static_cast<int>(std::ceil(ClientSpellFormulas::breathOfForestDurationSeconds() * 60)));
  EXPECT_EQ(motes(), 0u) << "the breath has run out";
}

TEST_F(SoloCasting, AReviveIsAimedByATapOnTheFallenPlayer) {
  becomes("natureMage");
  hero().skillPoints.set("revive", 1);
  const sim::HeadlessActor& bram = playerBeside(*solo, 0);
  frames(3);
  ASSERT_TRUE(castFromSlot(kReviveSpellId));
  EXPECT_EQ(character().pendingLaunchSpell(), std::optional<std::int64_t>(kReviveSpellId))
      << "a revive always waits to be aimed";
  EXPECT_FALSE(character().spellChannel().running());
  // A tap beside the fallen player misses; a tap on it begins the channel.
  EXPECT_TRUE(character().tryGroundCast(engine::Vector2(bram.x + 8, bram.y + 40)));
  EXPECT_FALSE(character().spellChannel().running());
  EXPECT_TRUE(character().tryGroundCast(engine::Vector2(bram.x + 16, bram.y + 16))) << "its box's far corner";
  ASSERT_TRUE(character().spellChannel().running());
  EXPECT_EQ(character().spellChannel().targetActorId(), "chr-bram");
  EXPECT_EQ(character().pendingLaunchSpell(), std::nullopt);
  // Held to its end, the world revives Bram, who rises in a green burst.
  casts.clear();
  for (int i = 0; i < 60 * 12 && character().spellChannel().running(); ++i) frames(1);
  ASSERT_TRUE(accepted(kReviveSpellId));
  EXPECT_GT(solo->world().actorState("chr-bram")->hp, 0);
  const auto risen = std::find_if(root->spellFx().effects().begin(), root->spellFx().effects().end(),
                                  [](const SpellFxLayer::Effect& e) { return e.argb == 0xFF2E7D32u; });
  ASSERT_NE(risen, root->spellFx().effects().end());
  EXPECT_EQ(risen->innerArgb, 0xFFE8F5E9u);
  EXPECT_DOUBLE_EQ(risen->radius, 28.8);
  EXPECT_EQ(risen->sparks, 20);
  EXPECT_LE(risen->centre.distanceTo(engine::Vector2(bram.x + 8, bram.y + 8)), 1.0) << "where Bram lay";
}

TEST(SpellTargetPicks, AlliesAreThePlayersAndTheHerosOwnSummon) {
  const auto make = [](std::int64_t netId, CreatureKind kind, double x, std::int64_t hp, bool alive = true) {
    return std::make_unique<Creature>(
        CreatureSnapshot{.netId = netId, .kind = kind, .x = x, .y = 0, .hp = hp, .maxHp = 100, .alive = alive});
  };
  const auto hero = make(1, CreatureKind::hero, 0, 100);
  const auto friendFull = make(2, CreatureKind::remotePlayer, 20, 100);
  const auto friendHurt = make(3, CreatureKind::remotePlayer, 22, 50);
  const auto summon = make(4, CreatureKind::monster, 40, 50);
  const auto enemy = make(5, CreatureKind::monster, 60, 50);
  const auto npc = make(6, CreatureKind::npc, 80, 50);
  const auto fallen = make(7, CreatureKind::remotePlayer, 100, 0, false);
  const SpellTargetPicks picks{.ownSummonNetId = 4};
  struct Case {
    const Creature* who;
    bool breath;
    bool friendHeal;
    bool revive;
  };
  const Case cases[] = {
      {hero.get(), true, false, false},   {friendFull.get(), true, false, false}, {friendHurt.get(), true, true, false},
      {summon.get(), true, false, false}, {enemy.get(), false, false, false},     {npc.get(), false, false, false},
      {fallen.get(), false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picks.isBreathTarget(*c.who), c.breath) << c.who->netId();
    EXPECT_EQ(picks.isFriendHealTarget(*c.who), c.friendHeal) << c.who->netId();
    EXPECT_EQ(SpellTargetPicks::isReviveTarget(*c.who), c.revive) << c.who->netId();
  }
  // Under a point: the box holds its far edge; of two overlapping the nearer
  // centre wins; the caster is asked first.
  std::vector<Creature*> near{friendFull.get(), friendHurt.get(), summon.get(), enemy.get()};
  EXPECT_EQ(picks.pickAllyHeal(*hero, near, engine::Vector2(26, 8), false), friendFull.get());
  EXPECT_EQ(picks.pickAllyHeal(*hero, near, engine::Vector2(38, 16), false), friendHurt.get());
  EXPECT_EQ(picks.pickAllyHeal(*hero, near, engine::Vector2(26, 8), true), friendHurt.get()) << "wounded only";
  EXPECT_EQ(picks.pickAllyHeal(*hero, near, engine::Vector2(16, 16), false), hero.get());
  EXPECT_EQ(picks.pickAllyHeal(*hero, near, engine::Vector2(70, 8), false), nullptr) << "an enemy is nobody";
  std::vector<Creature*> around{fallen.get(), hero.get()};
  EXPECT_EQ(SpellTargetPicks::pickRevive(*hero, around, engine::Vector2(116, 16)), fallen.get());
  EXPECT_EQ(SpellTargetPicks::pickRevive(*hero, around, engine::Vector2(117, 16)), nullptr);
  EXPECT_EQ(picks.pickAllyHeal(*hero, near, engine::Vector2(std::nan(""), 0), false), nullptr);
}

TEST_F(SoloCasting, ABreathOfTheForestWhoseRowNamesNoPulseIntervalNeverHangsTheClient) {
  // The shipped balance without 9035's interval: the reader gives 0.
  std::ifstream in(dataFolder() + "/assets/import/spells.json");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text.str());
  for (auto& row : doc["spells"]) {
    if (row.value("id", 0) == 9035) row.erase("tickIntervalSeconds");
  }
  sim::SpellBalanceData::loadFromJsonString(doc.dump());
  sim::Spells::applyBalanceImports();
  becomes("natureMage");
  hero().skillPoints.set("breath_of_the_forest", 1);
  hero().hp = hero().maxHp / 2;
  const std::int64_t before = hero().hp;
  const bool cast = castFromSlot(9035);
  ASSERT_TRUE(cast);
  // Ten seconds of frames come back: no pulse loop spins on the frame.
  frames(600);
  EXPECT_GE(hero().hp, before);
  // Back to the shipped balance for the next tests.
  std::ifstream again(dataFolder() + "/assets/import/spells.json");
  std::stringstream shipped;
  shipped << again.rdbuf();
  sim::SpellBalanceData::loadFromJsonString(shipped.str());
  sim::Spells::applyBalanceImports();
}

}  // namespace
}  // namespace quill::client

namespace {
// The content pack read once before any test: the spell balance (unlock
// levels, costs, offensive kinds) every test of this program reads.
class ContentPack : public ::testing::Environment {
 public:
  void SetUp() override {
    quill::engine::installQtEngineServices(quill::client::testsupport::dataFolder());
    _world = std::make_unique<quill::client::SoloWorld>(quill::client::testsupport::dataFolder());
  }
  void TearDown() override { _world.reset(); }

 private:
  std::unique_ptr<quill::client::SoloWorld> _world;
};
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ContentPack);
  return RUN_ALL_TESTS();
}
