#include "components/game/character/target_cycle.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quill::client {
namespace {

// Monsters by name at their distances from the hero.
struct Field {
  std::map<std::string, double> distance;
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, d] : distance) out.push_back(name);
    return out;
  }
  [[nodiscard]] TargetCycle<std::string>::Distance distanceOf() const {
    return [this](const std::string& n) { return distance.at(n); };
  }
};

TEST(TargetCycle, EachPressTakesTheNearestNotYetTakenAndThenBeginsAgainWithoutTheCurrent) {
  const Field f{{{"c", 3}, {"a", 1}, {"b", 2}}};
  TargetCycle<std::string> cycle;
  std::optional<std::string> current;
  std::vector<std::string> picks;
  for (int i = 0; i < 5; ++i) {
    current = cycle.next(f.names(), current, f.distanceOf());
    ASSERT_TRUE(current);
    picks.push_back(*current);
  }
  // The fourth press leaves out the current target, c, when it starts over.
  EXPECT_EQ(picks, (std::vector<std::string>{"a", "b", "c", "a", "b"}));
}

TEST(TargetCycle, ATargetChosenInBetweenStartsTheCycleOverFromIt) {
  const Field f{{{"a", 1}, {"b", 2}, {"c", 3}}};
  TargetCycle<std::string> cycle;
  ASSERT_EQ(cycle.next(f.names(), std::nullopt, f.distanceOf()), "a");
  // The player clicks c: the next press goes to the nearest other than c,
  // not on to b as if nothing had happened.
  EXPECT_EQ(cycle.next(f.names(), std::string("c"), f.distanceOf()), "a");
  EXPECT_EQ(cycle.next(f.names(), std::string("a"), f.distanceOf()), "b");
  // The last pick, b, left reach: the cycle begins again, nearest first.
  const Field left{{{"a", 1}, {"c", 3}}};
  EXPECT_EQ(cycle.next(left.names(), std::string("b"), left.distanceOf()), "a");
}

TEST(TargetCycle, OneCandidateComesBackAndNoneLetsGo) {
  const Field one{{{"a", 4}}};
  TargetCycle<std::string> cycle;
  EXPECT_EQ(cycle.next(one.names(), std::nullopt, one.distanceOf()), "a");
  EXPECT_EQ(cycle.next(one.names(), std::string("a"), one.distanceOf()), "a");
  EXPECT_EQ(cycle.next({}, std::string("a"), one.distanceOf()), std::nullopt);
  // After nothing was in reach the cycle starts fresh.
  const Field two{{{"a", 4}, {"b", 5}}};
  EXPECT_EQ(cycle.next(two.names(), std::nullopt, two.distanceOf()), "a");
}

TEST(TargetCycle, EqualDistancesKeepTheGivenOrder) {
  const std::vector<std::string> given = {"z", "m", "a", "q"};
  const std::map<std::string, double> d = {{"z", 2}, {"m", 1}, {"a", 2}, {"q", 1}};
  const auto distanceOf = [&](const std::string& n) { return d.at(n); };
  EXPECT_EQ(TargetCycle<std::string>::nearestFirst(given, distanceOf), (std::vector<std::string>{"m", "q", "z", "a"}));
  TargetCycle<std::string> cycle;
  std::optional<std::string> current;
  std::vector<std::string> picks;
  for (int i = 0; i < 4; ++i) picks.push_back(*(current = cycle.next(given, current, distanceOf)));
  EXPECT_EQ(picks, (std::vector<std::string>{"m", "q", "z", "a"}));
}

}  // namespace
}  // namespace quill::client
