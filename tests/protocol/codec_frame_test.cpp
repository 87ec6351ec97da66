/*
 * Pins the rules that hold for the codec as a whole, using a few message types as samples. An
 * object passes from its type tag to a typed reader: a missing, null or unknown tag gives nothing,
 * a tag that is not text throws. Single events, batches and intents share that start, and intents
 * also take their sender from the caller. The number, boolean and null cases then show which odd
 * values are tolerated and which raise WireDecodeError.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"

namespace quill::sim {
namespace {

using wire::Json;

TEST(CodecFrame, MissingOrNullTypeDecodesToNothing) {
  EXPECT_FALSE(simEventFromJson(Json::parse(R"({"actorId":"a"})")));
  EXPECT_FALSE(simEventFromJson(Json::parse(R"({"type":null})")));
  EXPECT_FALSE(simIntentFromJson(Json::parse(R"({"nodeId":"x"})"), "p1"));
}

TEST(CodecFrame, NonStringTypeIsATypeError) {
  EXPECT_THROW((void)simEventFromJson(Json::parse(R"({"type":5})")), wire::WireDecodeError);
  // One bad tag fails the whole batch, although the first item is good. Only unknown or missing
  // tags are passed over.
  EXPECT_THROW((void)simEventsFromWire(Json::parse(R"([{"type":"skill_tree"},{"type":5}])")), wire::WireDecodeError);
}

TEST(CodecFrame, UnknownTagDecodesToNothingAndIsSkippedInABatch) {
  EXPECT_FALSE(simEventFromJson(Json::parse(R"({"type":"from_a_newer_server"})")));
  // Of six items, the number, the text, the unknown tag and the object without a tag are dropped.
  // The two known events stay in their order.
  const auto events = simEventsFromWire(Json::parse(
      R"([1, "x", {"type":"from_a_newer_server"}, {"nope":1}, {"type":"skill_tree","actorId":"a"}, {"type":"hotbar_updated"}])"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].tag(), "skill_tree");
  EXPECT_EQ(events[1].tag(), "hotbar_updated");
}

TEST(CodecFrame, IntentActorIsAlwaysTheSender) {
  const auto intent =
      simIntentFromJson(Json::parse(R"({"type":"allocate_skill_point","actorId":"someone-else","nodeId":"n"})"), "p7");
  ASSERT_TRUE(intent);
  EXPECT_EQ(intent->actorId(), "p7");
  const Json back = simIntentToJson(*intent);
  EXPECT_FALSE(back.contains("actorId"));
  // The tag must be the first key written, which also means that the JSON object keeps insertion
  // order.
  EXPECT_EQ(back.begin().key(), "type");
}

TEST(CodecFrame, IntegersAreCutTowardZeroAndWrongKindsFail) {
  struct Case {
    const char* gold;
    std::optional<std::int64_t> expected;
    bool throws;
  };
  // Fractions are cut toward zero, so -3.7 gives -3 and not -4. Values outside the 64-bit range
  // stop at its ends: 18446744073709551615 is 2^64 - 1 and reads as INT64_MAX. Null means no
  // value, while text and booleans throw instead of being converted.
  const Case cases[] = {
      {"3.7", 3, false},
      {"-3.7", -3, false},
      {"1e300", INT64_MAX, false},
      {"-1e300", INT64_MIN, false},
      {"18446744073709551615", INT64_MAX, false},
      {"null", std::nullopt, false},
      {"\"3\"", std::nullopt, true},
      {"true", std::nullopt, true},
  };
  for (const auto& c : cases) {
    const Json obj = Json::parse(std::string(R"({"type":"skill_tree","goldAfter":)") + c.gold + "}");
    if (c.throws) {
      EXPECT_THROW((void)simEventFromJson(obj), wire::WireDecodeError) << c.gold;
      continue;
    }
    const auto ev = simEventFromJson(obj);
    ASSERT_TRUE(ev) << c.gold;
    EXPECT_EQ(ev->as<SkillTreeEvent>()->goldAfter, c.expected) << c.gold;
  }
}

TEST(CodecFrame, BoolsAreDecidedOnlyByJsonBooleans) {
  // Unlike the integers above, a flag of the wrong kind reads false without an error.
  for (const char* v : {"\"true\"", "1", "null", "{}"}) {
    const auto ev = simEventFromJson(Json::parse(std::string(R"({"type":"skill_tree","reset":)") + v + "}"));
    ASSERT_TRUE(ev);
    EXPECT_FALSE(ev->as<SkillTreeEvent>()->reset) << v;
  }
  const auto ev = simEventFromJson(Json::parse(R"({"type":"skill_tree","reset":true})"));
  EXPECT_TRUE(ev->as<SkillTreeEvent>()->reset);
}

TEST(CodecFrame, HotbarPotionKeysPresentWithNullSetTheBinds) {
  // A null slot keeps its place in the list, so later slots do not shift, and 7.9 is cut to 7.
  const auto noKeys = simIntentFromJson(Json::parse(R"({"type":"set_hotbar","slots":[5,null,7.9]})"), "p");
  const auto* a = noKeys->as<SetHotbarIntent>();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->slots, (std::vector<std::optional<std::int64_t>>{5, std::nullopt, 7}));
  EXPECT_FALSE(a->setsPotionBinds);

  // A present key with null is a request to clear the bind, which is not the same as leaving the
  // key out. setsPotionBinds keeps that difference, since both cases leave the item id empty.
  const auto nullKey = simIntentFromJson(Json::parse(R"({"type":"set_hotbar","healthPotionItemId":null})"), "p");
  const auto* b = nullKey->as<SetHotbarIntent>();
  EXPECT_TRUE(b->setsPotionBinds);
  EXPECT_FALSE(b->healthPotionItemId);
  EXPECT_FALSE(b->manaPotionItemId);
  // Writing back gives both potion keys, even though only the health key was sent.
  const Json written = simIntentToJson(*nullKey);
  EXPECT_TRUE(written.contains("healthPotionItemId") && written["healthPotionItemId"].is_null());
  EXPECT_TRUE(written.contains("manaPotionItemId"));

  // A slots value that is not a list reads as an empty one, but a wrong kind inside a real list
  // throws.
  EXPECT_TRUE(simIntentFromJson(Json::parse(R"({"type":"set_hotbar","slots":"x"})"), "p")->as<SetHotbarIntent>()->slots.empty());
  EXPECT_THROW((void)simIntentFromJson(Json::parse(R"({"type":"set_hotbar","slots":[1,"x"]})"), "p"),
               wire::WireDecodeError);
}

}  // namespace
}  // namespace quill::sim
