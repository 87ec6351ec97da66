// Every tag of both directions goes through encode and decode; a key that is
// written reads back to the same value.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "sim/protocol/codec.h"

namespace quill::sim {
namespace {

using wire::Json;

TEST(RoundTrip, EveryIntentKind) {
  for (std::size_t k = 0; k < kIntentKindCount; ++k) {
    const auto kind = static_cast<IntentKind>(k);
    for (int seed : {0, 5}) {
      const SimIntent sample = sampleIntent(kind, seed);
      const Json obj = simIntentToJson(sample);
      ASSERT_EQ(obj.begin().key(), "type") << intentTag(kind);
      EXPECT_EQ(obj["type"], std::string(intentTag(kind)));
      // Through text, as a transport would carry it.
      const auto back = simIntentFromJson(Json::parse(obj.dump()), "sample-actor");
      ASSERT_TRUE(back) << intentTag(kind);
      EXPECT_TRUE(*back == sample) << intentTag(kind) << " " << obj.dump();
    }
  }
}

TEST(RoundTrip, EveryEventKind) {
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    const auto kind = static_cast<EventKind>(k);
    for (int seed : {0, 5}) {
      const SimEvent sample = sampleEvent(kind, seed);
      const Json obj = simEventToJson(sample);
      ASSERT_EQ(obj.begin().key(), "type") << eventTag(kind);
      const auto back = simEventFromJson(Json::parse(obj.dump()));
      ASSERT_TRUE(back) << eventTag(kind);
      EXPECT_TRUE(*back == sample) << eventTag(kind) << " " << obj.dump();
    }
  }
}

TEST(RoundTrip, OnlyTypeDecodesToDefaults) {
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    const auto kind = static_cast<EventKind>(k);
    Json obj = Json::object();
    obj["type"] = std::string(eventTag(kind));
    // Every event decodes from its tag alone, but for the one whose required
    // key is missing.
    const auto ev = simEventFromJson(obj);
    if (eventTag(kind) == "death_marker") {
      EXPECT_FALSE(ev);
    } else {
      EXPECT_TRUE(ev) << eventTag(kind);
    }
  }
  for (std::size_t k = 0; k < kIntentKindCount; ++k) {
    Json obj = Json::object();
    obj["type"] = std::string(intentTag(static_cast<IntentKind>(k)));
    EXPECT_TRUE(simIntentFromJson(obj, "p")) << obj.dump();
  }
}

TEST(RoundTrip, TagsAreUniqueWithinADirection) {
  std::set<std::string_view> intents(std::begin(kIntentTags), std::end(kIntentTags));
  std::set<std::string_view> events(std::begin(kEventTags), std::end(kEventTags));
  EXPECT_EQ(intents.size(), kIntentKindCount);
  EXPECT_EQ(events.size(), kEventKindCount);
  for (auto tag : intents) {
    EXPECT_EQ(intentKindForTag(tag).has_value(), true) << tag;
  }
}

}  // namespace
}  // namespace quill::sim
