// The forge and salvage station states the screens read: a frame's several
// reports notify once and the serials tell what is new; opening forgets old
// results; a salvage batch counts its answers once and ends on the last
// answer or at its expiry.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "components/game/forge/forge_station_state.h"
#include "components/game/forge/salvage_overlay_state.h"

namespace quill::client {
namespace {

// Collects the after-frame callbacks so a test can "draw" a frame.
struct Frames {
  std::vector<std::function<void()>> pending;
  InventoryNotifier::AfterFrame hook() {
    // The callback is stored, not run, so a notifier given this hook stays silent until draw().
    // The lambda keeps a pointer to this object, so a Frames has to outlive the notifier it is
    // hooked to; the test declares it first for that order.
    return [this](std::function<void()> f) { pending.push_back(std::move(f)); };
  }
  void draw() {
    // The queue is moved out before the callbacks run, so one that asks for another frame joins
    // the next draw and does not grow the vector being walked.
    auto now = std::move(pending);
    pending.clear();
    for (auto& f : now) f();
  }
};

TEST(ForgeStationState, TwoOutcomesInOneFrameNotifyOnceAndTheSerialCountsBoth) {
  Frames frames;
  HighForgeOverlayStateManager forge;
  forge.outcomeChanges.setAfterFrame(frames.hook());
  int heard = 0;
  forge.outcomeChanges.addListener([&] { ++heard; });
  // Both reports land before the frame is drawn, so listeners hear 1 change while the serial
  // stands at 2. A screen that compares serials can tell that it missed an outcome in between.
  forge.reportOutcome({true, "first", 601, 10});
  forge.reportOutcome({false, "second", 0, 0});
  frames.draw();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(forge.outcomeSerial(), 2);
  ASSERT_TRUE(forge.lastOutcome());
  EXPECT_EQ(forge.lastOutcome()->message, "second");
}

TEST(ForgeStationState, OpeningForgetsOldResultsAndTheCodexLeavesTheCraftSerial) {
  HighForgeOverlayStateManager forge;
  forge.reportOutcome({true, "old", 601, 10});
  sim::ForgeCraftResultEvent craft;
  craft.action = "craft";
  forge.reportCraft(craft, "Forged Iron Wolf");
  int opened = 0, crafts = 0;
  // No after-frame hook is set here, so listeners are called at once and the counts can be read
  // without drawing.
  forge.openChanges.addListener([&] { ++opened; });
  forge.craftChanges.addListener([&] { ++crafts; });
  forge.open();
  EXPECT_TRUE(forge.isOpen());
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(forge.lastOutcome());
  EXPECT_FALSE(forge.lastCraft());
  EXPECT_FALSE(forge.lastCraftMessage());
  // Opening drops the results but keeps both serials at 1. Were they reset, a screen that
  // remembered 1 would take the next result, numbered 1 again, for one it had already shown.
  EXPECT_EQ(forge.outcomeSerial(), 1);
  EXPECT_EQ(forge.craftSerial(), 1);
  forge.notifyCodex();
  EXPECT_EQ(crafts, 1);
  EXPECT_EQ(forge.craftSerial(), 1);

  OccultistOverlayStateManager occultist;
  occultist.open();
  EXPECT_EQ(occultist.title(), "Occultist");
  occultist.open("Morwen the Veiled");
  EXPECT_EQ(occultist.title(), "Morwen the Veiled");
}

TEST(SalvageOverlayState, ABatchCompletesOnItsLastAnswerAndIgnoresLateOnes) {
  SalvageOverlayStateManager s;
  int heard = 0;
  s.notifier.addListener([&] { ++heard; });
  // The 3 is the number of answers awaited, not of units: the third answer ends the batch although
  // it reports 4 failed units by itself.
  s.beginBatch("salvage-1-3", 3);
  s.reportBatchItem("salvage-1-3", 1, 200, {8504}, 8700, true);
  s.reportBatchItem(std::nullopt, 0, 0, {}, 8700, true);  // no batch id counts toward the current one
  EXPECT_FALSE(s.lastSummary());
  s.reportBatchItem("salvage-1-3", 4, 0, {}, std::nullopt, false, "potion_cap");
  ASSERT_TRUE(s.lastSummary());
  const SalvageBatchSummary summary = *s.lastSummary();
  EXPECT_EQ(summary.salvagedUnits, 2) << "a count of 0 is one unit";
  EXPECT_EQ(summary.salvagedClassIds, (std::vector<std::int64_t>{8700, 8700}));
  EXPECT_EQ(summary.grantClassIds, (std::vector<std::int64_t>{8504}));
  EXPECT_EQ(summary.goldGained, 200);
  EXPECT_EQ(summary.failedUnits, 4);
  EXPECT_EQ(summary.failureCounts.at("potion_cap"), 4);
  EXPECT_EQ(summary.unanswered, 0);
  // The listener count is taken after completion, so the checks below measure just what the two
  // stray answers add.
  const int before = heard;
  s.reportBatchItem("salvage-1-3", 1, 999, {}, 8700, true);
  EXPECT_EQ(heard, before) << "a late answer of a finished batch is quiet";
  EXPECT_EQ(s.lastSummary()->goldGained, 200);
  s.reportBatchItem("salvage-other", 1, 5, {}, 8700, true);
  EXPECT_EQ(heard, before + 1) << "another batch's answer only notifies";
}

TEST(SalvageOverlayState, ExpiryEndsOnlyTheCurrentUnfinishedBatch) {
  SalvageOverlayStateManager s;
  // Three answers are awaited and one arrives, so expiry leaves 3 - 1 = 2 unanswered.
  s.beginBatch("a", 3);
  s.reportBatchItem("a", 1, 10, {}, 8700, true);
  s.expireBatch("b");
  EXPECT_FALSE(s.lastSummary());
  s.expireBatch("a");
  ASSERT_TRUE(s.lastSummary());
  EXPECT_EQ(s.lastSummary()->unanswered, 2);
  s.open("quest_master_salvage");
  EXPECT_EQ(s.npcId(), "quest_master_salvage");
  EXPECT_FALSE(s.lastSummary());
  EXPECT_FALSE(s.batchId());
  s.expireBatch("a");
  EXPECT_FALSE(s.lastSummary()) << "an old timer ends nothing after opening";
}

}  // namespace
}  // namespace quill::client
