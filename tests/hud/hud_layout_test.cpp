// Where the action bar, the touch controls and the action arc stand, and
// that the bind popup's keys and taps bind what they say.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/settings/hud_layout_offsets.h"
#include "components/game/hud/action_bar_layout.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/touch_hud_layout.h"
#include "imports/item_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::Rect;
using engine::Vector2;

// Checks HUD geometry by calling layout functions with a view, a scale and insets and comparing
// the returned rectangles with literal numbers, then drives the bind popup by keys, button and
// long presses. Popup input travels through ActionBarState, whose submit port writes the sanitized
// intent into a hero record; the tests then ask the bar what was bound. The containment helper
// here serves both the bar and the popup tests. Its 1e-9 slack on each side lets an inner edge lie
// exactly on the outer one despite rounding.
bool inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left - 1e-9 && inner.top >= outer.top - 1e-9 && inner.right <= outer.right + 1e-9 &&
         inner.bottom <= outer.bottom + 1e-9;
}

TEST(ActionBarSlots, WideRowsShareEvenlyNarrowOnesShrinkThenWouldScroll) {
  struct Case {
    double inner;
    double scale;
    double side;
    bool equal;
    bool scrolls;
  };
  // At scale 1 the turning point is 520: (520 - 54) / 10 gives an even share of 46.6, while 519 no
  // longer shares and gets a whole 46 instead of 46.5. At 380 the side goes back up to 48 and the
  // row scrolls. The width taken off grows with the scale: 54 * 1.5 = 81.
  for (const Case& c : {Case{500, 1, 44, false, false}, Case{380, 1, 48, false, true},
                        Case{600, 1, (600 - 54) / 10.0, true, false}, Case{520, 1, (520 - 54) / 10.0, true, false},
                        Case{519, 1, 46, false, false}, Case{900, 1.5, (900 - 81) / 10.0, true, false}}) {
    const ActionBarSlotSizing s = actionBarSlotSizing(c.inner, c.scale);
    EXPECT_DOUBLE_EQ(s.side, c.side) << c.inner;
    EXPECT_EQ(s.equalShares, c.equal) << c.inner;
    EXPECT_EQ(s.scrolls, c.scrolls) << c.inner;
  }
}

TEST(ActionBarLayout, TheWholeBarStaysInsideTheViewAtEverySizeAndScale) {
  for (const Vector2 size : {Vector2(1280, 720), Vector2(1920, 1080), Vector2(640, 360), Vector2(960, 540),
                             Vector2(400, 240), Vector2(720, 1280)}) {
    for (const double scale : {0.7, 1.0, 1.4, 2.0}) {
      const Rect view = Rect::fromLTWH(0, 0, size.x, size.y);
      const auto bar = ActionBarLayout::compute(view, scale, 0, 0, 0, false);
      // ASSERT leaves the test at once, which keeps the dereferences below from touching an empty
      // optional.
      ASSERT_TRUE(bar.has_value()) << size.x << "x" << size.y << " @" << scale;
      EXPECT_TRUE(inside(bar->panel, view)) << size.x << " @" << scale;
      EXPECT_TRUE(inside(bar->healthPotion, view));
      EXPECT_TRUE(inside(bar->manaPotion, view));
      EXPECT_FALSE(bar->healthPotion.overlaps(bar->manaPotion));
      EXPECT_FALSE(bar->manaPotion.overlaps(bar->panel));
      // Clear of the experience strip along the foot.
      EXPECT_LE(bar->panel.bottom, view.bottom - 10);
      for (int i = 0; i < ActionBarLayout::kSlots; ++i) {
        const Rect& slot = bar->slots[static_cast<std::size_t>(i)];
        EXPECT_TRUE(inside(slot, bar->panel)) << i << " at " << size.x << " @" << scale;
        if (i > 0) {
          // Equality passes, so neighbours may touch but not overlap, and slot indices must run
          // from left to right.
          EXPECT_GE(slot.left, bar->slots[static_cast<std::size_t>(i - 1)].right) << i;
        }
      }
      EXPECT_DOUBLE_EQ(bar->reservedHeight, view.bottom - bar->healthPotion.top);
      // The reserved height is capped at two fifths of the view: 96 of 240 pixels in the lowest
      // view here, even at scale 2.
      EXPECT_LE(bar->reservedHeight, size.y * 0.4 + 1e-9);
    }
  }
  // A view too small for the bar yields an empty optional rather than a squeezed layout, so a
  // caller must test the result before using it.
  EXPECT_FALSE(ActionBarLayout::compute(Rect::fromLTWH(0, 0, 320, 180), 1).has_value());
  EXPECT_FALSE(ActionBarLayout::compute(Rect{}, 1).has_value());
}

TEST(ActionBarLayout, TheBarGrowsWithTheScaleAndCentresBetweenItsInsets) {
  const Rect view = Rect::fromLTWH(0, 0, 1920, 1080);
  const auto one = ActionBarLayout::compute(view, 1);
  const auto big = ActionBarLayout::compute(view, 1.4);
  ASSERT_TRUE(one && big);
  EXPECT_DOUBLE_EQ(one->panel.width(), 640);
  EXPECT_DOUBLE_EQ(big->panel.width(), 640 * 1.4);
  EXPECT_GT(big->slots[0].height(), one->slots[0].height());
  EXPECT_DOUBLE_EQ((one->panel.left + one->panel.right) / 2, 960);
  const auto inset = ActionBarLayout::compute(view, 1, 300, 100);
  ASSERT_TRUE(inset);
  // With 300 taken on the left and 100 on the right, 1520 of 1920 remain and the middle moves from
  // 960 to 300 + 760 = 1060.
  EXPECT_DOUBLE_EQ((inset->panel.left + inset->panel.right) / 2, 300 + (1920 - 400) / 2.0);
  // The pull-loot key stands left of the potions when asked for.
  ASSERT_TRUE(one->pullLoot.has_value());
  EXPECT_LT(one->pullLoot->right, one->healthPotion.left);
  EXPECT_EQ(one->slotAt(Vector2((one->slots[3].left + one->slots[3].right) / 2, one->slots[3].top + 1)), 3);
  EXPECT_EQ(one->slotAt(Vector2(5, 5)), std::nullopt);
}

TEST(HudLayoutGeometry, DefaultPlacesZonesAndClamps) {
  // Landscape, arrow pad at scale 1: a 188 square 16 from the left, 22 above the foot.
  const auto g = HudLayoutGeometry::compute(SafeInsets{}, Vector2(1280, 720), true, 282, 1);
  // The pad spans 16 to 204 across and 510 to 698 down. The clamp limits below follow from these
  // edges: 640 - 204 = 436 to the right and 144 - 510 = -366 upwards.
  EXPECT_EQ(g.walkRect(), Rect::fromLTWH(16, 720 - 22 - 188, 188, 188));
  EXPECT_EQ(g.actionsRect(), Rect::fromLTWH(1280 - 6 - 282, 720 - 14 - 282, 282, 282));
  EXPECT_EQ(g.zone(HudControl::walk), Rect::fromLTRB(0, 144, 640, 714));
  EXPECT_EQ(g.zone(HudControl::actions), Rect::fromLTRB(640, 144, 1280, 714));
  // Never past the middle or above the top fifth.
  EXPECT_EQ(g.clamp(HudControl::walk, HudOffset{5000, -5000}), (HudOffset{640 - 204, 144 - 510}));
  EXPECT_EQ(g.clamp(HudControl::actions, HudOffset{-5000, 0}), (HudOffset{640 - 992, 0}));
  // A coordinate that is not a number falls back to 0 on its own axis and leaves the other axis
  // alone.
  EXPECT_EQ(g.clamp(HudControl::walk, HudOffset{std::nan(""), 3}), (HudOffset{0, 3}));
  // Portrait: the pad starts 16 left of the edge; it may move right, not further left.
  const auto p = HudLayoutGeometry::compute(SafeInsets{}, Vector2(720, 1280), true, 282, 1);
  EXPECT_DOUBLE_EQ(p.walkRect().left, -16);
  // The resting place already lies 16 outside the view, yet offset 0 must stay legal; clamping
  // strictly to the edge would push an untouched pad 16 to the right.
  EXPECT_DOUBLE_EQ(p.clamp(HudControl::walk, HudOffset{-40, 0}).x, 0);
  EXPECT_DOUBLE_EQ(p.clamp(HudControl::walk, HudOffset{40, 0}).x, 40);
  // The stick stands 28 further in and 14 higher.
  const auto stick = HudLayoutGeometry::compute(SafeInsets{}, Vector2(1280, 720), false, 282, 1);
  EXPECT_EQ(stick.walkRect(), Rect::fromLTWH(44, 720 - 36 - 132, 132, 132));
}

TEST(HudLayoutGeometry, DragsArePerOrientationAndADragHomeForgetsTheEntry) {
  const auto land = HudLayoutGeometry::compute(SafeInsets{}, Vector2(1280, 720), true, 282, 1);
  HudLayoutOffsets working;
  working = dragHudControl(working, land, HudControl::walk, HudOffset{30, -20});
  EXPECT_EQ(working.of(HudControl::walk, false), (HudOffset{30, -20}));
  EXPECT_EQ(working.of(HudControl::walk, true), (HudOffset{}));
  // Far past the zone stops at its edge.
  working = dragHudControl(working, land, HudControl::walk, HudOffset{9000, 0});
  // A drag is added to the stored offset before clamping: 30 + 9000 stops at 436, while y keeps
  // its -20. That is why the next drag of (-436, 20) lands on exactly zero.
  EXPECT_DOUBLE_EQ(working.of(HudControl::walk, false).x, 640 - 204);
  // Back home: no entry is kept.
  working = dragHudControl(working, land, HudControl::walk, HudOffset{-(640 - 204), 20});
  EXPECT_TRUE(working.empty());
}

TEST(MobileActionArc, FiveSlotsOnAQuarterCircleAndPotionsOnlyFromSpacingTwo) {
  for (const double scale : {0.7, 1.0, 1.4}) {
    for (int spacing = 0; spacing <= 4; ++spacing) {
      const double radius = (spacing * 20 + 100) * scale;
      const double cluster = (spacing * 20 + 242) * scale;
      const auto l = MobileActionArcLayout::compute(radius, cluster, scale);
      ASSERT_EQ(l.arcSlots.size(), 5u);
      EXPECT_DOUBLE_EQ(l.attackSize, 78 * scale);
      // Both coordinates of the attack centre: the cluster's side less a margin of 12 and half of
      // the 78 button. For spacing 2 at scale 1 that is 282 - 12 - 39 = 231, which puts slot 0 at
      // x = 231 - 140 = 91.
      const double e = cluster - 12 * scale - 39 * scale;
      EXPECT_NEAR(l.attackCenter.x, e, 1e-3);
      // Slot 0 straight left of the attack button, slot 4 straight above it.
      EXPECT_NEAR(l.arcSlots[0].centre.x, e - radius, 1e-3);
      EXPECT_NEAR(l.arcSlots[0].centre.y, e, 1e-3);
      EXPECT_NEAR(l.arcSlots[4].centre.x, e, 1e-3);
      EXPECT_NEAR(l.arcSlots[4].centre.y, e - radius, 1e-3);
      EXPECT_EQ(l.potionSlots.size(), spacing >= 2 ? 2u : 0u) << "spacing " << spacing << " @" << scale;
    }
  }
  // These are the spacing 2 values at scale 1. With a smaller spacing potionSlots is empty and the
  // indexing below would be out of range.
  const auto l = MobileActionArcLayout::compute(140, 282, 1);
  EXPECT_DOUBLE_EQ(l.attackOnlyWidth(), 282 - (l.pickupCenter.x - 23));
  EXPECT_EQ(l.potionSlots[0].kind, sim::PotionCarryKind::health);
  EXPECT_EQ(l.potionSlots[1].kind, sim::PotionCarryKind::mana);
}

// The popup over a hero record that takes what the bar sends.
struct PopupBar {
  // The bar's ports hand out this member's address through a captured this, so a PopupBar must not
  // be copied or moved once built.
  sim::HeadlessActor hero{"local", 100, 0, 0};
  ActionBarState bar{ActionBarState::Ports{
      .hero = [this] { return &hero; },
      .submit =
          [this](const sim::SetHotbarIntent& i) {
            hero.hotbarItemIds = sim::HotbarAuthority::sanitize(i.slots);
            hero.hotbarHealthPotionItemId = sim::HotbarAuthority::sanitizeHealthPotionBind(i.healthPotionItemId);
            hero.hotbarManaPotionItemId = sim::HotbarAuthority::sanitizeManaPotionBind(i.manaPotionItemId);
          }}};
  PopupBar() {
    sim::ItemImport::load();
    hero.hotbarItemIds = sim::HotbarSlots(10);
  }
};

TEST(HotbarBindPopup, TheButtonAndEnterBindThePickedSlotElseTheFirstFreeElseTheFirst) {
  PopupBar b;
  b.bar.selectSlot(3);
  HotbarBindPopup popup(b.bar, 9002, "Weak Light");
  EXPECT_EQ(popup.buttonText(), "Bind to 4");
  EXPECT_TRUE(popup.cellSelected(3));
  EXPECT_TRUE(popup.onKey(engine::LogicalKey::enter));
  EXPECT_TRUE(popup.closed());
  EXPECT_EQ(b.bar.slot(3), 9002);
  // Filling all ten slots leaves no free one, so the next popup has to fall back to slot 0. Its
  // button text names no slot, so the earlier pick of slot 3 no longer counts here.
  for (int i = 0; i < 10; ++i) b.bar.bindItem(9001, i);
  HotbarBindPopup full(b.bar, 9003, "Flame Strike");
  EXPECT_EQ(full.buttonText(), "Bind to free / first slot");
  full.pressButton();
  EXPECT_EQ(b.bar.slot(0), 9003);
}

TEST(HotbarBindPopup, DigitsBindTheirSlotAndAPotionAlwaysGoesToItsKey) {
  PopupBar b;
  HotbarBindPopup spell(b.bar, 9002, "Weak Light");
  EXPECT_EQ(spell.hint(false), "Tap a slot - 1-0 - Enter");
  EXPECT_EQ(spell.hint(true), "Tap a slot to bind");
  EXPECT_EQ(spell.sectionTitle(), "Hotbar slots");
  EXPECT_FALSE(spell.onKey(engine::LogicalKey::keyE)) << "E on an ordinary id is not the popup's";
  // The digits run 1 to 9 and then 0, so 0 stands for the tenth slot, index 9.
  EXPECT_TRUE(spell.onKey(engine::LogicalKey::digit0));
  EXPECT_EQ(b.bar.slot(9), 9002);
  HotbarBindPopup potion(b.bar, 288, "Small Healing Draught");
  EXPECT_EQ(potion.potionKind(), sim::PotionCarryKind::health);
  EXPECT_EQ(potion.hint(false), "Bind to health potion (R)");
  EXPECT_EQ(potion.buttonText(), "Bind to R (health)");
  EXPECT_EQ(potion.sectionTitle(), "Potion hotkey");
  // E belongs to the mana potion. For a health potion the key is refused: the call returns false
  // and the popup stays open.
  EXPECT_FALSE(potion.onKey(engine::LogicalKey::keyE));
  EXPECT_FALSE(potion.closed());
  // 5 binds the health key, not slot 4.
  EXPECT_TRUE(potion.onKey(engine::LogicalKey::digit5));
  EXPECT_EQ(b.bar.slot(4), std::nullopt);
  EXPECT_EQ(b.bar.potionBind(sim::PotionCarryKind::health), 288);
}

TEST(HotbarBindPopup, ALongPressEmptiesASlotAndStaysOpenEscapeChangesNothing) {
  PopupBar b;
  b.bar.bindItem(9002, 6);
  HotbarBindPopup popup(b.bar, 9003, "Flame Strike");
  popup.longPressCell(6);
  EXPECT_EQ(b.bar.slot(6), std::nullopt);
  EXPECT_EQ(popup.status(), "Cleared slot 7");
  EXPECT_FALSE(popup.closed());
  // A copy taken after the clearing, so that the comparison below measures Escape alone.
  const sim::HotbarSlots before = b.bar.slots();
  EXPECT_TRUE(popup.onKey(engine::LogicalKey::escape));
  EXPECT_TRUE(popup.closed());
  EXPECT_EQ(b.bar.slots(), before);
  // A closed popup takes no more keys.
  EXPECT_FALSE(popup.onKey(engine::LogicalKey::digit1));
}

TEST(HotbarBindPopup, TheCardFitsTheScreenAndItsCellsFitTheCard) {
  for (const Vector2 screen : {Vector2(1280, 720), Vector2(640, 360), Vector2(400, 700), Vector2(320, 480)}) {
    const auto l = HotbarBindPopupLayout::compute(screen, false);
    const Rect whole = Rect::fromLTWH(0, 0, screen.x, screen.y);
    EXPECT_TRUE(inside(l.card, whole)) << screen.x;
    for (const Rect& cell : l.cells) EXPECT_TRUE(inside(cell, l.card)) << screen.x;
    EXPECT_TRUE(inside(l.button, l.card)) << screen.x;
    EXPECT_EQ(l.narrow, screen.x < 520);
  }
  EXPECT_EQ(HotbarBindPopupLayout::compute(Vector2(1280, 720), false).columns, 10);
  EXPECT_EQ(HotbarBindPopupLayout::compute(Vector2(320, 480), false).columns, 5);
  // The card is centred: (1280 - 520) / 2 = 380 and (720 - 380) / 2 = 170.
  EXPECT_EQ(HotbarBindPopup::cardRect(Vector2(1280, 720)), Rect::fromLTWH(380, 170, 520, 380));
}

}  // namespace
}  // namespace quill::client
