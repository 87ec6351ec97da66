// Friend Healing pinned from the party list of the game view: a tap on a
// member's heart pins the heal on that member through the hero, the list
// and the hero's banner say so, a press of the spell heals the member with
// a monster targeted, and a pin made elsewhere moves the heart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/party/party_state.h"
#include "components/game/world/game_view.h"
#include "components/game/world/party_views.h"
#include "components/game/world/world_root.h"
#include "imports/spell_balance.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_party.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

constexpr std::int64_t kFriendHealing = 9034;

void tap(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

std::string bannerOf(const Character& hero) {
  const Creature& c = hero.creature();
  return c.banner() ? c.banner()->text : std::string();
}

class PartyRowPin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shipped spell balance, whatever a test before left in its place.
    std::ifstream file(dataFolder() + "/assets/import/spells.json");
    std::stringstream shipped;
    shipped << file.rdbuf();
    sim::SpellBalanceData::loadFromJsonString(shipped.str());
    sim::Spells::applyBalanceImports();
    view = std::make_unique<GameView>(dataFolder(), [] {});
    auto start = std::make_shared<SoloStart>();
    // A nature mage far enough on to know Friend Healing, with mana to spare.
    start->restore = [](sim::HeadlessActor& hero) {
      hero.hunterClassId = "natureMage";
      hero.experience = sim::CharacterProgress::experienceForLevel(150);
      hero.mana = hero.maxMana = 100000;
    };
    view->setSoloStart(start);
    view->resize(1280, 720);
    view->show();
    view->boot();
    (void)testsupport::waitFor([&] { return view->booted() || view->bootFailed(); });
    ASSERT_TRUE(view->booted()) << view->bootText().toStdString();
    root = view->worldRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(view->partyHud(), nullptr);
  }
  void TearDown() override { view.reset(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  sim::HeadlessDungeonState& world() { return view->soloWorld()->world(); }
  sim::HeadlessActor& self() { return *world().actorState(kLocalActorId); }
  Character& hero() { return root->population().hero(); }
  // Brin, wounded, a tile west of the hero, and a rat two tiles east that
  // the hero aims at: Friend Healing has nobody fitting to take by itself.
  sim::HeadlessActor& brinAndARat() {
    sim::HeadlessActorArgs args;
    args.name = "Brin";
    sim::HeadlessActor& brin =
        world().addActor(sim::HeadlessActor("brin", self().floorId, self().x - 16.0, self().y, std::move(args)));
    brin.maxHp = 1000;
    brin.hp = 400;
    sim::HeadlessMonsterSnapshot m;
    m.entityId = 900031;
    m.creatureId = m.spriteId = 1128;
    m.floorId = self().floorId;
    m.x = self().x + 32;
    m.y = self().y;
    m.hp = m.maxHp = 1'000'000;
    m.alive = true;
    m.name = "Moss Rat";
    (void)world().spawnMonster(std::move(m));
    frames(3);
    hero().setTarget(root->population().creatures().handle(900031));
    return brin;
  }
  void formParty() {
    (void)root->bridge().submitAndApply(sim::InvitePartyIntent{"brin", std::string(kLocalActorId), std::nullopt});
    frames(1);
    partyState().acceptInvite();
    frames(2);
  }
  bool pressFriendHealing() {
    self().hotbarItemIds.resize(10);
    self().hotbarItemIds[0] = kFriendHealing;
    return hero().activateHotbarSlot(0);
  }

  std::unique_ptr<GameView> view;
  GameWorldRoot* root = nullptr;
};

TEST_F(PartyRowPin, ATapOnAMembersHeartPinsTheHealOnItAndAPressHealsItWithAMonsterTargeted) {
  sim::HeadlessActor& brin = brinAndARat();
  formParty();
  PartyHudView& hud = *view->partyHud();
  ASSERT_TRUE(hud.isVisible());
  ASSERT_EQ(hud.shownRows().size(), 2u);
  const std::size_t brinRow = hud.shownRows()[0].actorId == "brin" ? 0 : 1;
  ASSERT_EQ(hud.shownRows()[brinRow].actorId, "brin");
  ASSERT_TRUE(hud.friendHealBox(brinRow).has_value());
  EXPECT_FALSE(hud.friendHealBox(1 - brinRow).has_value()) << "the hero's own row has no heart";

  tap(&hud, hud.friendHealBox(brinRow)->center());
  EXPECT_EQ(hero().friendHealPin().pinned(), std::optional<std::string>("brin"));
  EXPECT_TRUE(hud.shownRows()[brinRow].friendHealPinned);
  EXPECT_EQ(bannerOf(hero()), "Friend Healing pinned to Brin");
  EXPECT_EQ(hud.tooltipAt(hud.friendHealBox(brinRow)->center()),
            QStringLiteral("Stop auto Friend Healing on this member"));
  {
    const testsupport::ShippedLanguage german(dataFolder(), "de");
    EXPECT_EQ(CreatureHudOverlay::bannerShown(hero().creature()), "Freundesheilung festgelegt auf Brin");
    EXPECT_EQ(hud.tooltipAt(hud.friendHealBox(brinRow)->center()),
              QStringLiteral("Automatische Freundesheilung für dieses Mitglied beenden"));
  }

  // Pinned, the press heals Brin at once, the rat still aimed at.
  const std::int64_t before = brin.hp;
  ASSERT_TRUE(pressFriendHealing());
  EXPECT_EQ(hero().pendingLaunchSpell(), std::nullopt) << "a pinned heal waits for no tap";
  frames(2);
  EXPECT_GT(world().actorState("brin")->hp, before);
  EXPECT_NE(hero().target(), nullptr);

  // Tapped again, Brin is let go: the next press waits for a tap.
  tap(&hud, hud.friendHealBox(brinRow)->center());
  EXPECT_EQ(hero().friendHealPin().pinned(), std::nullopt);
  EXPECT_FALSE(hud.shownRows()[brinRow].friendHealPinned);
  EXPECT_EQ(bannerOf(hero()), "Friend Healing: no one pinned");
}

TEST_F(PartyRowPin, APinMadeOnTheWorldMovesTheHeartAtTheNextSample) {
  (void)brinAndARat();
  formParty();
  PartyHudView& hud = *view->partyHud();
  ASSERT_EQ(hud.shownRows().size(), 2u);
  const std::size_t brinRow = hud.shownRows()[0].actorId == "brin" ? 0 : 1;
  tap(&hud, hud.friendHealBox(brinRow)->center());
  ASSERT_TRUE(hud.shownRows()[brinRow].friendHealPinned);
  // A long press on the hero's own figure pins the hero: Brin's heart empties.
  ASSERT_TRUE(hero().pinFriendHealAt(creatureCentre(hero().creature())));
  EXPECT_EQ(bannerOf(hero()), "Friend Healing pinned to yourself");
  hud.sample();
  EXPECT_FALSE(hud.shownRows()[brinRow].friendHealPinned);
  // Pinned back on Brin, who then leaves: the party's end lets the pin go
  // and the list goes with it.
  tap(&hud, hud.friendHealBox(brinRow)->center());
  ASSERT_EQ(hero().friendHealPin().pinned(), std::optional<std::string>("brin"));
  (void)root->bridge().submitAndApply(sim::LeavePartyIntent{"brin"});
  frames(2);
  EXPECT_TRUE(hud.isHidden());
  EXPECT_EQ(hero().friendHealPin().pinned(), std::nullopt);
}

}  // namespace
}  // namespace quill::client
