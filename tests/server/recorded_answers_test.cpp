// The record of answers the stash, market and trade coordinators share.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sim/protocol/messages_session.h"
#include "sim/server/recorded_answers.h"

namespace quill::sim {
namespace {

Timestamp at(std::int64_t micros) { return Timestamp(std::chrono::microseconds(micros)); }

std::vector<SimEvent> answer(const std::string& actorId) { return {SimEvent(HeartbeatAckEvent{actorId})}; }

TEST(RecordedAnswers, ARepeatIsAnsweredUntilItsLifetimeEnds) {
  RecordedAnswers answers(1'000, 10);
  answers.remember("acct:r1", answer("a"), at(0));
  ASSERT_NE(answers.find("acct:r1"), nullptr);
  EXPECT_TRUE(*answers.find("acct:r1") == answer("a"));
  EXPECT_EQ(answers.find("acct:r2"), nullptr);
  answers.discardExpired(at(1'000));  // exactly its lifetime: still kept
  EXPECT_NE(answers.find("acct:r1"), nullptr);
  answers.discardExpired(at(1'001));
  EXPECT_EQ(answers.find("acct:r1"), nullptr);
  EXPECT_EQ(answers.size(), 0u);
}

TEST(RecordedAnswers, TheOldestGoFirstPastTheCapacity) {
  RecordedAnswers answers(1'000'000, 3);
  for (int i = 0; i < 5; ++i) answers.remember("k" + std::to_string(i), answer("a"), at(i));
  EXPECT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers.find("k0"), nullptr);
  EXPECT_EQ(answers.find("k1"), nullptr);
  EXPECT_NE(answers.find("k4"), nullptr);
}

// A key answered again takes the new answer but keeps its first place, so
// it expires with its first answer and is never counted twice.
TEST(RecordedAnswers, AKeyAnsweredAgainKeepsItsPlace) {
  RecordedAnswers answers(1'000, 2);
  answers.remember("k", answer("first"), at(0));
  answers.remember("k", answer("second"), at(500));
  answers.remember("other", answer("a"), at(600));
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_TRUE(*answers.find("k") == answer("second"));
  answers.discardExpired(at(1'001));
  EXPECT_EQ(answers.find("k"), nullptr);
  EXPECT_NE(answers.find("other"), nullptr);
}

}  // namespace
}  // namespace quill::sim
