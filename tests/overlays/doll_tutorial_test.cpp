#include <gtest/gtest.h>

#include <set>
#include <string>

#include "components/game/overlays/doll_tutorial_state.h"

namespace quill::client {
namespace {

std::function<bool(std::string_view)> flags(std::set<std::string> set) {
  return [set = std::move(set)](std::string_view f) { return set.count(std::string(f)) != 0; };
}

const auto kHit = flags({"tutorial.training_doll.started", "tutorial.training_doll.hit"});

TEST(DollTutorialLesson, TheSpotlightRisesOncePerCharacterAndItsEndIsSentOnce) {
  DollTutorialState lesson;
  int told = 0;
  std::vector<sim::DollTutorialDoneIntent> sent;
  const auto id = lesson.addListener([&] { ++told; });
  lesson.setSubmit([&](const sim::DollTutorialDoneIntent& i) {
    sent.push_back(i);
    return true;
  });
  const auto hero = DollTutorialState::newCharacterToken();
  lesson.finish();
  EXPECT_TRUE(sent.empty()) << "no spotlight, nothing sent";
  for (const auto& quiet :
       {flags({}), flags({"tutorial.training_doll.started"}),
        flags({"tutorial.training_doll.started", "tutorial.training_doll.hit", "tutorial.training_doll.done"}),
        flags({"tutorial.training_doll.hit"})}) {
    lesson.sync(hero, quiet);
    EXPECT_FALSE(lesson.spotlightActive());
  }
  EXPECT_EQ(told, 0);
  lesson.sync(hero, kHit);
  lesson.sync(hero, kHit);
  EXPECT_TRUE(lesson.spotlightActive());
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(lesson.takeOpenRequest());
  EXPECT_FALSE(lesson.takeOpenRequest()) << "the request is taken once";
  lesson.finish();
  lesson.finish();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(lesson.spotlightActive());
  EXPECT_TRUE(lesson.finishedFor(hero));
  // Until the world's "done" comes back the same character stays quiet.
  lesson.sync(hero, kHit);
  EXPECT_FALSE(lesson.spotlightActive());
  // A new login is a new character: shown again.
  const auto next = DollTutorialState::newCharacterToken();
  lesson.sync(next, kHit);
  EXPECT_TRUE(lesson.spotlightActive());
  lesson.removeListener(id);
}

TEST(DollTutorialLesson, AnEndThatCannotBeSentStillEndsTheSpotlight) {
  DollTutorialState lesson;
  lesson.setSubmit([](const sim::DollTutorialDoneIntent&) { return false; });
  const auto hero = DollTutorialState::newCharacterToken();
  lesson.sync(hero, kHit);
  lesson.finish();
  EXPECT_FALSE(lesson.spotlightActive());
  lesson.setSubmit(nullptr);
  const auto other = DollTutorialState::newCharacterToken();
  lesson.sync(other, kHit);
  lesson.finish();  // nothing to send through, and no failure
  EXPECT_FALSE(lesson.spotlightActive());
}

// The opening waits while the hero fights; a lesson ended meanwhile (the
// sheet opened and closed by hand) must not open the sheet afterwards.
TEST(DollTutorialLesson, ALessonEndedBeforeItsOpeningWasTakenAsksForNoOpening) {
  DollTutorialState lesson;
  const auto hero = DollTutorialState::newCharacterToken();
  lesson.sync(hero, kHit);
  ASSERT_TRUE(lesson.spotlightActive());
  lesson.finish();
  EXPECT_FALSE(lesson.takeOpenRequest());
}

}  // namespace
}  // namespace quill::client
