// The hotbar's model: binding, moving, clearing and picking slots and potion
// keys, what it sends the world, and what a tap on a slot or a potion key does.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "components/game/hud/action_bar_state.h"
#include "imports/item_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using Slots = sim::HotbarSlots;

// The hotbar against a hero record that takes what is sent as the world
// would: ten sanitised slots and sanitised potion binds.
struct Bar {
  sim::HeadlessActor hero{"local", 100, 0, 0};
  std::vector<sim::SetHotbarIntent> sent;
  std::vector<int> activated;
  std::vector<sim::PotionCarryKind> drunk;
  double potionCooldown = 0;
  ActionBarState state{ActionBarState::Ports{
      .hero = [this] { return &hero; },
      .submit =
          [this](const sim::SetHotbarIntent& i) {
            sent.push_back(i);
            hero.hotbarItemIds = sim::HotbarAuthority::sanitize(i.slots);
            if (i.setsPotionBinds) {
              hero.hotbarHealthPotionItemId = sim::HotbarAuthority::sanitizeHealthPotionBind(i.healthPotionItemId);
              hero.hotbarManaPotionItemId = sim::HotbarAuthority::sanitizeManaPotionBind(i.manaPotionItemId);
            }
          },
      .activate =
          [this](int slot) {
            activated.push_back(slot);
            return true;
          },
      .drinkPotion =
          [this](sim::PotionCarryKind kind) {
            drunk.push_back(kind);
            return true;
          },
      .potionCooldownSeconds = [this] { return potionCooldown; }}};

  Bar() {
    sim::ItemImport::load();
    hero.hotbarItemIds = Slots(10);
  }
  void give(std::int64_t classId, std::int64_t count) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = classId;
    e.count = count;
    hero.inventory.push_back(e);
  }
};

// 288 is the small healing draught, a health potion; 289 its mana kin.
constexpr std::int64_t kHealthDraught = 288;
constexpr std::int64_t kManaDraught = 289;
// A weapon: put on, never drunk.
constexpr std::int64_t kActionBarHatchet = 342;

TEST(ActionBarState, BindingClampsTheSlotAndKeepsAnIdInEverySlotThatHoldsIt) {
  Bar b;
  ASSERT_TRUE(sim::ItemImport::isLoaded()) << sim::ItemImport::lastError();
  b.state.bindItem(9002, -3);
  EXPECT_EQ(b.state.slot(0), 9002);
  b.state.bindItem(9003, 12);
  EXPECT_EQ(b.state.slot(9), 9003);
  b.state.bindItem(9002, 5);
  EXPECT_EQ(b.state.slot(0), 9002);
  EXPECT_EQ(b.state.slot(5), 9002);
  ASSERT_EQ(b.sent.size(), 3u);
  EXPECT_EQ(b.sent.back().actorId, "local");
  EXPECT_EQ(b.sent.back().slots.size(), 10u);
  EXPECT_TRUE(b.sent.back().setsPotionBinds);
  EXPECT_EQ(b.state.slotIndexOf(9002), 0);
  EXPECT_EQ(b.state.slotIndexOf(9010), std::nullopt);
}

TEST(ActionBarState, APotionGoesToItsKeyNotToTheSlot) {
  Bar b;
  b.state.bindItem(9001, 4);
  b.state.bindItem(kHealthDraught, 4);
  EXPECT_EQ(b.state.slot(4), 9001);
  EXPECT_EQ(b.state.potionBind(sim::PotionCarryKind::health), kHealthDraught);
  // A class of the other kind changes nothing and sends nothing.
  const auto before = b.sent.size();
  b.state.bindPotionItem(kHealthDraught, sim::PotionCarryKind::mana);
  b.state.bindPotionItem(9001, sim::PotionCarryKind::health);
  EXPECT_EQ(b.sent.size(), before);
  b.state.bindPotionItem(kManaDraught, sim::PotionCarryKind::mana);
  EXPECT_EQ(b.state.potionBind(sim::PotionCarryKind::mana), kManaDraught);
  b.state.clearPotionBind(sim::PotionCarryKind::health);
  EXPECT_EQ(b.state.potionBind(sim::PotionCarryKind::health), std::nullopt);
  EXPECT_EQ(b.state.potionBind(sim::PotionCarryKind::mana), kManaDraught);
}

TEST(ActionBarState, MovingRefusesTheSameSlotOutsideTheRowAndAnEmptySource) {
  Bar b;
  b.state.bindItem(9002, 3);
  const auto before = b.sent.size();
  EXPECT_FALSE(b.state.moveSlot(3, 3));
  EXPECT_FALSE(b.state.moveSlot(-1, 2));
  EXPECT_FALSE(b.state.moveSlot(3, 10));
  EXPECT_FALSE(b.state.moveSlot(7, 3));
  EXPECT_EQ(b.sent.size(), before);
  EXPECT_TRUE(b.state.moveSlot(3, 8));
  EXPECT_EQ(b.state.slot(3), std::nullopt);
  EXPECT_EQ(b.state.slot(8), 9002);
  EXPECT_EQ(b.sent.size(), before + 1);
}

TEST(ActionBarState, ClearingThePickedSlotLetsGoOfThePickAndClearingAnotherKeepsIt) {
  Bar b;
  b.state.bindItem(9002, 1);
  b.state.bindItem(9003, 2);
  const auto before = b.sent.size();
  b.state.selectSlot(2);
  EXPECT_EQ(b.state.selectedSlot(), 2);
  EXPECT_EQ(b.sent.size(), before) << "a pick lives on the client only";
  b.state.clearSlot(1);
  EXPECT_EQ(b.state.selectedSlot(), 2);
  b.state.clearSlot(2);
  EXPECT_EQ(b.state.selectedSlot(), std::nullopt);
  // A second pick of the same slot lets it go; one outside the row is ignored.
  b.state.selectSlot(4);
  b.state.selectSlot(4);
  EXPECT_EQ(b.state.selectedSlot(), std::nullopt);
  b.state.selectSlot(11);
  EXPECT_EQ(b.state.selectedSlot(), std::nullopt);
  // Picking a potion key lets go of a picked slot; a bind lets go of both.
  b.state.selectSlot(6);
  b.state.selectPotionBind(sim::PotionCarryKind::mana);
  EXPECT_EQ(b.state.selectedSlot(), std::nullopt);
  EXPECT_EQ(b.state.selectedPotionBind(), sim::PotionCarryKind::mana);
  b.state.bindItem(9004, 0);
  EXPECT_EQ(b.state.selectedPotionBind(), std::nullopt);
}

TEST(ActionBarState, ClearAllKeepsThePotionKeys) {
  Bar b;
  b.state.bindItem(9002, 2);
  b.state.bindPotionItem(kHealthDraught, sim::PotionCarryKind::health);
  b.state.clearAll();
  EXPECT_EQ(b.state.slots(), Slots(10));
  EXPECT_EQ(b.state.potionBind(sim::PotionCarryKind::health), kHealthDraught);
}

TEST(ActionBarState, ANewSpellTakesTheFirstEmptySlotUnlessItIsThereOrTheBarIsFull) {
  Bar b;
  b.state.bindItem(9001, 0);
  b.state.bindItem(9002, 1);
  b.state.tryAutoBindSpell(9003);
  EXPECT_EQ(b.state.slot(2), 9003);
  const auto before = b.sent.size();
  b.state.tryAutoBindSpell(9002);
  EXPECT_EQ(b.sent.size(), before);
  for (int i = 0; i < 10; ++i) b.state.bindItem(9001, i);
  b.state.tryAutoBindSpell(9004);
  EXPECT_EQ(b.state.slotIndexOf(9004), std::nullopt);
}

// A bar whose world is a server: what is sent is answered later, in order,
// and the answer is written into the record before the bar hears of it.
struct RemoteBar {
  sim::HeadlessActor hero{"local", 100, 0, 0};
  std::vector<sim::SetHotbarIntent> onTheWay;
  ActionBarState state{ActionBarState::Ports{.hero = [this] { return &hero; },
                                             .submit = [this](const sim::SetHotbarIntent& i) { onTheWay.push_back(i); },
                                             .holdUntilAnswered =
                                                 [this](const sim::HotbarUpdatedEvent& held) {
                                                   hero.hotbarItemIds = held.slots;
                                                   hero.hotbarHealthPotionItemId = held.healthPotionItemId;
                                                   hero.hotbarManaPotionItemId = held.manaPotionItemId;
                                                 }}};

  RemoteBar() { hero.hotbarItemIds = Slots(10); }
  void arrive(const sim::HotbarUpdatedEvent& e) {
    hero.hotbarItemIds = sim::HotbarAuthority::sanitize(e.slots);
    hero.hotbarHealthPotionItemId = e.healthPotionItemId;
    hero.hotbarManaPotionItemId = e.manaPotionItemId;
    state.answered(e);
  }
  // The server's answer to the oldest bar on its way.
  void answerNext() {
    ASSERT_FALSE(onTheWay.empty());
    const sim::SetHotbarIntent i = onTheWay.front();
    onTheWay.erase(onTheWay.begin());
    arrive(sim::HotbarUpdatedEvent{"local", sim::HotbarAuthority::sanitize(i.slots),
                                   sim::HotbarAuthority::sanitizeHealthPotionBind(i.healthPotionItemId),
                                   sim::HotbarAuthority::sanitizeManaPotionBind(i.manaPotionItemId)});
  }
};

// Changes made faster than the server answers build on each other, and the
// record shows the newest while older answers come in: a reader in between
// (the save that sends the sheet's bar) never sees a bar already left behind.
TEST(ActionBarState, ABarSentToAServerIsHeldUntilItsAnswerAndOlderAnswersDoNotUndoIt) {
  RemoteBar b;
  b.state.bindItem(9001, 0);
  b.state.bindItem(9002, 1);
  b.state.tryAutoBindSpell(9050);
  ASSERT_EQ(b.onTheWay.size(), 3u);
  EXPECT_EQ(b.onTheWay[1].slots[0], 9001) << "the second change builds on the first";
  EXPECT_EQ(b.onTheWay[2].slots[1], 9002);
  EXPECT_EQ(b.state.slotIndexOf(9050), 2);
  b.answerNext();
  EXPECT_EQ(b.hero.hotbarItemIds[1], 9002) << "the first answer does not take back the later changes";
  EXPECT_EQ(b.hero.hotbarItemIds[2], 9050);
  b.answerNext();
  b.answerNext();
  EXPECT_EQ(b.state.slots(), (Slots{9001, 9002, 9050, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt}));
}

// An answer that is none of the bars sent (the server kept another bar) is
// the server's word: it stands, and nothing held is put back over it.
TEST(ActionBarState, AnAnswerOfAnotherBarStandsOverWhatWasHeld) {
  RemoteBar b;
  b.state.bindItem(9001, 0);
  b.state.bindItem(9002, 1);
  Slots theirs(10);
  theirs[4] = 9007;
  b.arrive(sim::HotbarUpdatedEvent{"local", theirs, std::nullopt, std::nullopt});
  EXPECT_EQ(b.state.slots(), theirs);
  // The answers still on their way are then the server's word in turn.
  b.answerNext();
  b.answerNext();
  EXPECT_EQ(b.state.slot(1), 9002);
  EXPECT_EQ(b.state.slot(4), std::nullopt);
}

TEST(ActionBarState, ATapUsesASpellOrACarriedItemAndPicksAnythingElse) {
  Bar b;
  b.state.bindItem(9002, 0);
  b.state.bindItem(kActionBarHatchet, 1);
  b.state.tapSlot(0);
  EXPECT_EQ(b.activated, (std::vector<int>{0}));
  // An item the bag lacks (even one the hero wears) is picked, not used.
  b.state.tapSlot(1);
  EXPECT_EQ(b.state.selectedSlot(), 1);
  b.state.tapSlot(5);
  EXPECT_EQ(b.state.selectedSlot(), 5);
  b.give(kActionBarHatchet, 1);
  b.state.tapSlot(1);
  EXPECT_EQ(b.activated, (std::vector<int>{0, 1}));
}

TEST(ActionBarState, APotionKeyTapDrinksPicksWhenNoneIsCarriedAndWaitsOutTheCooldown) {
  Bar b;
  b.state.tapPotionSlot(sim::PotionCarryKind::health);
  EXPECT_TRUE(b.drunk.empty());
  EXPECT_EQ(b.state.selectedPotionBind(), sim::PotionCarryKind::health);
  b.give(kHealthDraught, 2);
  b.state.tapPotionSlot(sim::PotionCarryKind::health);
  EXPECT_EQ(b.drunk, (std::vector<sim::PotionCarryKind>{sim::PotionCarryKind::health}));
  b.potionCooldown = 1.5;
  b.state.tapPotionSlot(sim::PotionCarryKind::health);
  EXPECT_EQ(b.drunk.size(), 1u);
}

TEST(ActionBarState, CountsAreStackAwareAndSpellsCountNothing) {
  Bar b;
  b.give(kHealthDraught, 3);
  b.give(kHealthDraught, 4);
  b.give(kManaDraught, 2);
  EXPECT_EQ(ActionBarState::countInInventory(b.hero, kHealthDraught), 7);
  EXPECT_EQ(ActionBarState::potionCarriedCount(b.hero, sim::PotionCarryKind::health), 7);
  EXPECT_EQ(ActionBarState::potionCarriedCount(b.hero, sim::PotionCarryKind::mana), 2);
  EXPECT_EQ(ActionBarState::countInInventory(b.hero, 9001), 0);
  sim::HeadlessInventoryEntry worn;
  worn.itemClassId = kActionBarHatchet;
  b.hero.equipment[0] = worn;
  EXPECT_TRUE(ActionBarState::isEquipped(b.hero, kActionBarHatchet));
  EXPECT_EQ(ActionBarState::ownedCount(b.hero, kActionBarHatchet), 1);
  EXPECT_EQ(ActionBarState::countInInventory(b.hero, kActionBarHatchet), 0);
}

TEST(ActionBarState, KeyLabelsRunOneToNineThenZero) {
  EXPECT_EQ(ActionBarState::hotkeyLabel(0), "1");
  EXPECT_EQ(ActionBarState::hotkeyLabel(8), "9");
  EXPECT_EQ(ActionBarState::hotkeyLabel(9), "0");
  EXPECT_EQ(ActionBarState::hotkeyLabel(10), "");
  EXPECT_EQ(ActionBarState::hotkeyLabel(-1), "");
  EXPECT_TRUE(ActionBarState::isSpellId(9000));
  EXPECT_TRUE(ActionBarState::isSpellId(9999));
  EXPECT_FALSE(ActionBarState::isSpellId(8999));
  EXPECT_FALSE(ActionBarState::isSpellId(10000));
}

}  // namespace
}  // namespace quill::client
