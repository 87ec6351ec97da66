// One viewer's share of the other players' moves in a crowd.
#include "sim/server/viewer_move_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace quill::sim {
namespace {

using Text = ViewerMoveBudget::Text;

// A far player may go out every step, so only the allowance holds moves back.
constexpr ViewerMoveBudget::Limits kLimits{
    .nearTiles = 6, .farPerStep = 2, .farIntervalSteps = 1, .longestHoldSteps = 5};

Text moveText(const std::string& what) { return std::make_shared<const std::string>(what); }

std::vector<std::string> released(ViewerMoveBudget& budget, std::int64_t step) {
  std::vector<std::string> out;
  for (const Text& t : budget.release(step, kLimits, [](std::uint32_t) { return true; })) out.push_back(*t);
  return out;
}

TEST(ViewerMoveBudget, ANearPlayersMoveGoesOutAtOnceHoweverCrowdedTheView) {
  ViewerMoveBudget budget;
  // Far more near movers than the far allowance, every step: none is held.
  for (std::int64_t step = 1; step <= 20; ++step) {
    for (std::uint32_t slot = 0; slot < 40; ++slot) {
      const std::int64_t distance = static_cast<std::int64_t>(slot % 7);
      EXPECT_TRUE(budget.offer(slot, distance, moveText("m"), step, kLimits)) << "slot " << slot << " step " << step;
    }
    EXPECT_TRUE(released(budget, step).empty());
  }
  EXPECT_EQ(budget.held(), 0U);
}

TEST(ViewerMoveBudget, HeldMovesGoOutNearestFirstWithinTheStepsAllowance) {
  ViewerMoveBudget budget;
  // Offered out of order of distance.
  const std::vector<std::pair<std::uint32_t, std::int64_t>> offers = {{1, 11}, {2, 7}, {3, 12}, {4, 9}, {5, 8}};
  for (const auto& [slot, distance] : offers) {
    EXPECT_FALSE(budget.offer(slot, distance, moveText("s" + std::to_string(slot)), 1, kLimits));
  }
  EXPECT_EQ(budget.held(), 5U);
  EXPECT_EQ(released(budget, 1), (std::vector<std::string>{"s2", "s5"}));
  EXPECT_EQ(released(budget, 2), (std::vector<std::string>{"s4", "s1"}));
  EXPECT_EQ(released(budget, 3), (std::vector<std::string>{"s3"}));
  EXPECT_EQ(budget.held(), 0U);
}

TEST(ViewerMoveBudget, AFarPlayersLatestMoveIsDeliveredWithinTheBoundEvenBehindNearerOnes) {
  ViewerMoveBudget budget;
  // The far one walks every step, and nearer held movers fill the allowance
  // every step: its latest move still goes out by the bound, and only its latest.
  std::int64_t deliveredAt = 0;
  std::string delivered;
  for (std::int64_t step = 1; step <= 12 && deliveredAt == 0; ++step) {
    EXPECT_FALSE(budget.offer(99, 12, moveText("far@" + std::to_string(step)), step, kLimits));
    for (std::uint32_t slot = 10; slot < 14; ++slot) {
      (void)budget.offer(slot, 7, moveText("mid" + std::to_string(slot)), step, kLimits);
    }
    for (const std::string& m : released(budget, step)) {
      if (m.starts_with("far@")) {
        deliveredAt = step;
        delivered = m;
      }
    }
  }
  ASSERT_NE(deliveredAt, 0) << "the far player's move was never let out";
  EXPECT_LE(deliveredAt, 1 + kLimits.longestHoldSteps);
  // The move sent is the newest, which starts where the older ones ended.
  EXPECT_EQ(delivered, "far@" + std::to_string(deliveredAt));
  EXPECT_FALSE(budget.holds(99));
}

TEST(ViewerMoveBudget, AFarPlayerWalkingEveryStepGoesOutOnceAnIntervalWithItsLatestMove) {
  constexpr ViewerMoveBudget::Limits limits{
      .nearTiles = 6, .farPerStep = 8, .farIntervalSteps = 4, .longestHoldSteps = 10};
  ViewerMoveBudget budget;
  std::vector<std::string> sent;
  for (std::int64_t step = 1; step <= 13; ++step) {
    (void)budget.offer(5, 9, moveText(std::to_string(step)), step, limits);
    for (const Text& t : budget.release(step, limits, [](std::uint32_t) { return true; })) sent.push_back(*t);
  }
  // The first at once, then the newest each fourth step.
  EXPECT_EQ(sent, (std::vector<std::string>{"1", "5", "9", "13"}));
  // It stops: its last move still goes out when its interval is up.
  for (std::int64_t step = 14; step <= 17; ++step) {
    for (const Text& t : budget.release(step, limits, [](std::uint32_t) { return true; })) sent.push_back(*t);
  }
  EXPECT_EQ(sent.back(), "13");
  (void)budget.offer(5, 9, moveText("last"), 18, limits);
  for (std::int64_t step = 18; step <= 30 && budget.held() > 0; ++step) {
    for (const Text& t : budget.release(step, limits, [](std::uint32_t) { return true; })) sent.push_back(*t);
  }
  EXPECT_EQ(sent.back(), "last");
  EXPECT_EQ(budget.held(), 0U);
}

TEST(ViewerMoveBudget, ANewerMoveReplacesTheHeldOneAndComingNearSendsItAtOnce) {
  ViewerMoveBudget budget;
  EXPECT_FALSE(budget.offer(7, 10, moveText("a"), 1, kLimits));
  EXPECT_FALSE(budget.offer(7, 9, moveText("b"), 2, kLimits));
  EXPECT_EQ(budget.held(), 1U);
  // Walking into the near ring: its own move goes out and nothing older follows it.
  EXPECT_TRUE(budget.offer(7, 5, moveText("c"), 3, kLimits));
  EXPECT_EQ(budget.held(), 0U);
  EXPECT_TRUE(released(budget, 3).empty());
}

TEST(ViewerMoveBudget, AMoveOfAPlayerTheViewerNoLongerHoldsIsDropped) {
  ViewerMoveBudget budget;
  EXPECT_FALSE(budget.offer(1, 10, moveText("gone"), 1, kLimits));
  EXPECT_FALSE(budget.offer(2, 10, moveText("kept"), 1, kLimits));
  const auto out = budget.release(1, kLimits, [](std::uint32_t slot) { return slot == 2; });
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(*out[0], "kept");
  EXPECT_EQ(budget.held(), 0U);
  // Forgotten (the viewer was told it left, or took a snapshot): nothing goes out.
  EXPECT_FALSE(budget.offer(3, 10, moveText("x"), 2, kLimits));
  budget.forget(3);
  EXPECT_FALSE(budget.offer(4, 10, moveText("y"), 2, kLimits));
  budget.clear();
  EXPECT_TRUE(released(budget, 2).empty());
}

TEST(ViewerMoveBudget, AWaitingOneStaysHeldUncountedUntilItsWaitEnds) {
  ViewerMoveBudget budget;
  EXPECT_FALSE(budget.offer(1, 8, moveText("near-wait"), 1, kLimits));
  EXPECT_FALSE(budget.offer(2, 9, moveText("a"), 1, kLimits));
  EXPECT_FALSE(budget.offer(3, 10, moveText("b"), 1, kLimits));
  bool waiting = true;
  const auto all = [](std::uint32_t) { return true; };
  const auto waits = [&](std::uint32_t slot) { return waiting && slot == 1; };
  const auto take = [&](std::int64_t step) {
    std::vector<std::string> out;
    for (const Text& t : budget.release(step, kLimits, all, waits)) out.push_back(*t);
    return out;
  };
  // The nearest waits, so the allowance goes to the next two.
  EXPECT_EQ(take(1), (std::vector<std::string>{"a", "b"}));
  // Past the bound it still waits: the wait, not the bound, decides.
  EXPECT_TRUE(take(10).empty());
  EXPECT_EQ(budget.held(), 1U);
  waiting = false;
  EXPECT_EQ(take(11), (std::vector<std::string>{"near-wait"}));
  EXPECT_EQ(budget.held(), 0U);
}

TEST(ViewerMoveBudget, AskedEveryStepAHeldMoveGoesOutAtTheVeryStepItMayNeitherSoonerNorLater) {
  // Each viewer's release is skipped until its first held move may go: the
  // skip must never keep one past that step. Cases by what frees it: its
  // interval after a move that went out, its turn among the ones held past
  // the bound, a wait that ends long after it was due, and a newer held one
  // that may go sooner than one held before it.
  constexpr ViewerMoveBudget::Limits limits{
      .nearTiles = 6, .farPerStep = 1, .farIntervalSteps = 6, .longestHoldSteps = 9};
  struct Case {
    const char* name;
    std::int64_t waitEndsAt;  // 0: never waits
    bool crowded;             // nearer held movers take the allowance every step
    std::int64_t expectedAt;
  };
  const std::vector<Case> cases = {
      {"its interval", 0, false, 7},
      // Past the bound at 11, behind one of the crowd held as long and
      // nearer; the first to go at 12, for it is held longer than the rest.
      {"the longest hold", 0, true, 12},
      {"a wait that ends late", 15, false, 15},
  };
  for (const Case& c : cases) {
    ViewerMoveBudget budget;
    const auto all = [](std::uint32_t) { return true; };
    const auto waits = [&](std::uint32_t slot) { return slot == 9 && c.waitEndsAt > 0; };
    std::int64_t step = 1;
    // Slot 9's first move goes out at once at step 1; its next is held at 2.
    EXPECT_FALSE(budget.offer(9, 20, moveText("first"), step, limits));
    (void)budget.release(step, limits, all);
    EXPECT_FALSE(budget.offer(9, 20, moveText("second"), 2, limits));
    std::int64_t outAt = 0;
    for (step = 2; step <= 30 && outAt == 0; ++step) {
      if (c.crowded) {
        for (std::uint32_t slot = 20; slot < 30; ++slot) (void)budget.offer(slot, 7, moveText("near"), step, limits);
      }
      const auto waiting = [&](std::uint32_t slot) { return waits(slot) && step < c.waitEndsAt; };
      for (const Text& t : budget.release(step, limits, all, waiting)) {
        if (*t == "second") outAt = step;
      }
    }
    EXPECT_EQ(outAt, c.expectedAt) << c.name;
  }
  // A player held later whose first move may go at once is not kept behind
  // an earlier held one that must wait out its interval.
  ViewerMoveBudget budget;
  const auto all = [](std::uint32_t) { return true; };
  EXPECT_FALSE(budget.offer(1, 20, moveText("a1"), 1, limits));
  EXPECT_EQ(budget.release(1, limits, all).size(), 1U);
  EXPECT_FALSE(budget.offer(1, 20, moveText("a2"), 2, limits));
  EXPECT_TRUE(budget.release(2, limits, all).empty());
  EXPECT_FALSE(budget.offer(2, 20, moveText("b1"), 3, limits));
  const auto third = budget.release(3, limits, all);
  ASSERT_EQ(third.size(), 1U);
  EXPECT_EQ(*third.front(), "b1");
  EXPECT_EQ(budget.held(), 1U);
}

TEST(ViewerMoveBudget, AStoreLetsAQuietViewsWalksOutAtOnceAndACrowdsAtItsPaceEachInItsTurn) {
  // Two a second (one every ten steps at twenty a second), a burst of five.
  constexpr ViewerMoveBudget::Limits limits{.nearTiles = 6,
                                            .farPerStep = 1,
                                            .farIntervalSteps = 20,
                                            .longestHoldSteps = 30,
                                            .farBurst = 5,
                                            .farRefillSteps = 10};
  const auto all = [](std::uint32_t) { return true; };
  ViewerMoveBudget budget;
  // A quiet view: four far players' walks all go out at the step.
  for (std::uint32_t slot = 1; slot <= 4; ++slot) {
    EXPECT_FALSE(budget.offer(slot, 8 + slot, moveText("q" + std::to_string(slot)), 1, limits));
  }
  EXPECT_EQ(budget.release(1, limits, all).size(), 4U);
  // A crowd of forty far players walking every step for thirty seconds:
  // never more than the store and its fill, and every one of them has its
  // latest walk delivered, again and again.
  std::map<std::uint32_t, std::vector<std::int64_t>> outAt;
  std::size_t total = 0;
  for (std::int64_t step = 2; step <= 600; ++step) {
    for (std::uint32_t slot = 10; slot < 50; ++slot) {
      (void)budget.offer(slot, 7 + slot % 6, moveText(std::to_string(slot) + "@" + std::to_string(step)), step, limits);
    }
    for (const Text& t : budget.release(step, limits, all)) {
      const auto at = t->find('@');
      const std::uint32_t slot = static_cast<std::uint32_t>(std::stoul(t->substr(0, at)));
      // The walk let out is the newest of that player.
      EXPECT_EQ(std::stoll(t->substr(at + 1)), step) << *t;
      outAt[slot].push_back(step);
      ++total;
    }
  }
  // What was left of the burst (one) and one every ten steps after.
  EXPECT_LE(total, 1U + 599U / 10U + 1U);
  EXPECT_GE(total, 599U / 10U - 1U);
  ASSERT_EQ(outAt.size(), 40U) << "some far player's walk never went out";
  for (const auto& [slot, steps] : outAt) {
    // In its turn: with forty held, each goes about every four hundred steps.
    EXPECT_GE(steps.size(), 1U) << slot;
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i] - steps[i - 1], 420) << slot;
  }
  // Whatever was held when the crowd stops walking goes out in the end.
  std::size_t left = budget.held();
  for (std::int64_t step = 601; step <= 2000 && budget.held() > 0; ++step) (void)budget.release(step, limits, all);
  EXPECT_GT(left, 0U);
  EXPECT_EQ(budget.held(), 0U);
}

}  // namespace
}  // namespace quill::sim

namespace quill::sim {
namespace {

// The rules read plainly, every held one looked at every step: what the
// budget lets out must be this, step by step, whatever it skips to be cheap.
struct PlainBudget {
  struct Held {
    std::uint32_t slot;
    std::int64_t distance, since, readyAt;
    std::string text;
  };
  std::vector<Held> held;
  std::map<std::uint32_t, std::int64_t> sentAt;
  // In shares of a move, farRefillSteps to one.
  std::int64_t store = 0;
  std::optional<std::int64_t> filledAt;

  bool offer(std::uint32_t slot, std::int64_t distance, const std::string& text, std::int64_t step,
             const ViewerMoveBudget::Limits& limits) {
    const auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.slot == slot; });
    if (distance <= limits.nearTiles) {
      if (it != held.end()) held.erase(it);
      return true;
    }
    if (it != held.end()) {
      it->text = text;
      return false;
    }
    const std::int64_t sent = sentAt[slot];
    held.push_back({slot, distance, step, sent == 0 ? step : sent - 1 + limits.farIntervalSteps, text});
    return false;
  }
  void forget(std::uint32_t slot) {
    sentAt[slot] = 0;
    std::erase_if(held, [&](const Held& h) { return h.slot == slot; });
  }
  std::vector<std::string> release(std::int64_t step, const ViewerMoveBudget::Limits& limits,
                                   const std::function<bool(std::uint32_t)>& waits) {
    std::size_t allowance = limits.farPerStep;
    if (limits.farBurst > 0) {
      const auto full = static_cast<std::int64_t>(limits.farBurst) * limits.farRefillSteps;
      if (!filledAt) store = full;
      if (filledAt && step > *filledAt) {
        store = std::min(full, store + (step - *filledAt) * static_cast<std::int64_t>(limits.farPerStep));
      }
      filledAt = step;
      allowance = static_cast<std::size_t>(store / limits.farRefillSteps);
    }
    const auto nearer = [](const Held& a, const Held& b) {
      return std::tie(a.distance, a.since, a.slot) < std::tie(b.distance, b.since, b.slot);
    };
    const auto older = [](const Held& a, const Held& b) {
      return std::tie(a.since, a.distance, a.slot) < std::tie(b.since, b.distance, b.slot);
    };
    std::vector<Held> overdue, ready;
    for (const Held& h : held) {
      if (waits(h.slot)) continue;
      if (step - h.since >= limits.longestHoldSteps) {
        overdue.push_back(h);
      } else if (step >= h.readyAt) {
        ready.push_back(h);
      }
    }
    std::sort(overdue.begin(), overdue.end(), older);
    if (overdue.size() > allowance) overdue.resize(allowance);
    std::sort(ready.begin(), ready.end(), nearer);
    if (ready.size() > allowance - overdue.size()) ready.resize(allowance - overdue.size());
    std::vector<Held> out = overdue;
    out.insert(out.end(), ready.begin(), ready.end());
    std::sort(out.begin(), out.end(), nearer);
    if (limits.farBurst > 0) store -= static_cast<std::int64_t>(out.size()) * limits.farRefillSteps;
    std::vector<std::string> texts;
    for (const Held& h : out) {
      texts.push_back(h.text);
      std::erase_if(held, [&](const Held& x) { return x.slot == h.slot; });
      sentAt[h.slot] = step + 1;
    }
    return texts;
  }
};

TEST(ViewerMoveBudget, APlayerInASlotPastWhatANodeLinksGoesOutAtOnce) {
  ViewerMoveBudget budget;
  EXPECT_TRUE(budget.offer(ViewerMoveBudget::kMaxSlots, 20, moveText("far"), 5, kLimits));
  EXPECT_TRUE(budget.offer(ViewerMoveBudget::kMaxSlots + 7, 20, moveText("far"), 6, kLimits));
  EXPECT_FALSE(budget.offer(ViewerMoveBudget::kMaxSlots - 1, 20, moveText("far"), 6, kLimits));
  EXPECT_EQ(budget.held(), 1U);
  EXPECT_FALSE(budget.holds(ViewerMoveBudget::kMaxSlots));
}

TEST(ViewerMoveBudget, WhatItLetsOutStepByStepIsWhatThePlainRulesLetOutForViewersSharingTheLatestMoves) {
  // Two viewers share the players' latest moves, as the viewers of a world
  // do; each is checked against its own plain reading, in a crowd that
  // comes and goes, walks near and far, waits, and is forgotten.
  struct Case {
    const char* name;
    ViewerMoveBudget::Limits limits;
    // Steps skipped halfway: a view left alone for years of steps still
    // lets out what the rules let out, its held moves and intervals far
    // older than the steps now.
    std::int64_t leap = 0;
    // Steps between turns: a view asked once in many steps for hours,
    // whose nodes' steps outrun what 16 bits count many times over.
    std::int64_t stride = 1;
  };
  const std::vector<Case> cases = {
      {"an allowance a step",
       {.nearTiles = 6, .farPerStep = 2, .farIntervalSteps = 5, .longestHoldSteps = 8}},
      {"a store",
       {.nearTiles = 6, .farPerStep = 2, .farIntervalSteps = 20, .longestHoldSteps = 30, .farBurst = 10,
        .farRefillSteps = 5}},
      {"a slow store",
       {.nearTiles = 3, .farPerStep = 1, .farIntervalSteps = 60, .longestHoldSteps = 400, .farBurst = 5,
        .farRefillSteps = 5}},
      {"a store after a leap of steps",
       {.nearTiles = 6, .farPerStep = 2, .farIntervalSteps = 20, .longestHoldSteps = 30, .farBurst = 10,
        .farRefillSteps = 5},
       std::int64_t{5'000'000'000}},
      {"a store asked once in 97 steps",
       {.nearTiles = 6, .farPerStep = 2, .farIntervalSteps = 20, .longestHoldSteps = 300, .farBurst = 10,
        .farRefillSteps = 5},
       0,
       97},
  };
  for (const Case& c : cases) {
    auto latest = std::make_shared<ViewerMoveBudget::Latest>();
    std::vector<ViewerMoveBudget> budgets;
    budgets.emplace_back(latest);
    budgets.emplace_back(latest);
    std::vector<PlainBudget> plain(2);
    std::uint64_t seed = 12345;
    const auto next = [&seed](std::uint64_t n) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return (seed >> 33) % n;
    };
    std::size_t sent = 0;
    for (std::int64_t turn = 1; turn <= 1500; ++turn) {
      const std::int64_t step = turn * c.stride + (turn > 750 ? c.leap : 0);
      // The crowd is larger some of the time than others.
      const std::uint32_t crowd = step % 500 < 250 ? 60 : 12;
      for (std::uint32_t slot = 0; slot < crowd; ++slot) {
        if (next(3) != 0) continue;
        const Text text = moveText(std::to_string(slot) + "@" + std::to_string(step));
        for (std::size_t v = 0; v < 2; ++v) {
          const std::int64_t distance = 1 + static_cast<std::int64_t>(next(12));
          const bool now = budgets[v].offer(slot, distance, text, step, c.limits);
          ASSERT_EQ(now, plain[v].offer(slot, distance, *text, step, c.limits)) << c.name << " step " << step;
        }
      }
      if (next(20) == 0) {
        const auto slot = static_cast<std::uint32_t>(next(crowd));
        const std::size_t v = next(2);
        budgets[v].forget(slot);
        plain[v].forget(slot);
      }
      // Some players wait (as a pose waits for its walk) now and then.
      const auto waits = [step](std::uint32_t slot) { return (slot + static_cast<std::uint32_t>(step / 7)) % 5 == 0; };
      for (std::size_t v = 0; v < 2; ++v) {
        std::vector<std::string> got;
        for (const Text& t : budgets[v].release(step, c.limits, [](std::uint32_t) { return true; }, waits)) {
          got.push_back(*t);
        }
        ASSERT_EQ(got, plain[v].release(step, c.limits, waits)) << c.name << " viewer " << v << " step " << step;
        ASSERT_EQ(budgets[v].held(), plain[v].held.size()) << c.name << " step " << step;
        sent += got.size();
      }
    }
    // The crowd's held moves did go out, many of them.
    EXPECT_GT(sent, 300U) << c.name;
  }
}

}  // namespace
}  // namespace quill::sim
