/*
 * Checks the outer messages between client and server: hello, ack, refresh, events, snapshot,
 * errors, welcome and world move. Each test builds a message and inspects toJson, or parses text
 * and inspects fromJson, and several do both to prove that nothing is lost. Optional fields are
 * left off the wire when unset. Readers differ in strictness: a hello or an ack throws on a wrong
 * kind, while snapshots and the welcome skip bad list items. The events frame is also assembled
 * straight from text and must equal the tree form.
 */
#include "sim/protocol/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sim/protocol/wire_parse.h"

namespace quill::sim {
namespace {

using wire::Json;

// Returns the keys in the object's own iteration order, without sorting, so the comparisons below
// also fix the order in which each message is written.
std::vector<std::string> envelopeKeysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(Envelope, FreshHelloCarriesOnlyItsIdentityKeys) {
  // The version is not set here, yet its key is expected, so it is written from its default.
  SimHelloMessage hello{.name = "Ada", .shardId = "world-1", .token = "tok", .characterId = "c1"};
  EXPECT_EQ(envelopeKeysOf(hello.toJson()),
            (std::vector<std::string>{"t", "clientSimVersion", "name", "shardId", "token", "characterId"}));
  // These four describe a returning or queueing client or a choice of land. Each one appears only
  // once it is set, after the identity keys.
  hello.lastAckedBatchSeq = 4;
  hello.lastAckedTick = 90;
  hello.leaveLoginQueue = true;
  hello.startingLandId = "vale";
  const Json j = hello.toJson();
  EXPECT_EQ(envelopeKeysOf(j), (std::vector<std::string>{"t", "clientSimVersion", "name", "shardId", "token", "characterId",
                                                 "lastAckedBatchSeq", "lastAckedTick", "leaveLoginQueue",
                                                 "startingLandId"}));
  EXPECT_EQ(SimHelloMessage::fromJson(j), hello);
}

TEST(Envelope, NumbersSentAsFloatsReadAsIntegers) {
  const Json ack = wire::parseWireJson(R"({"t":"sim_ack","tick":12.0,"batchSeq":3.7})");
  // 12.0 reads as 12, and 3.7 is cut to 3 instead of being refused.
  EXPECT_EQ(SimAckMessage::fromJson(ack), (SimAckMessage{12, 3}));
  // With batchSeq unset the ack names only its tick.
  EXPECT_EQ(envelopeKeysOf(SimAckMessage{.tick = 5}.toJson()), (std::vector<std::string>{"t", "tick"}));
}

TEST(Envelope, WrongKindsAreDecodeErrors) {
  const char* cases[] = {
      R"({"t":"sim_hello","name":7})",
      R"({"t":"sim_hello","token":[]})",
      R"({"t":"sim_ack","tick":"12"})",
      R"({"t":"sim_intent","intent":[1]})",
  };
  for (const char* text : cases) {
    // Parsed outside the EXPECT_THROW, so a mistake in the sample text cannot pass for the
    // expected decode error.
    const Json j = wire::parseWireJson(text);
    EXPECT_THROW(
        {
          const std::string t = envelopeType(j);
          if (t == "sim_hello") (void)SimHelloMessage::fromJson(j);
          if (t == "sim_ack") (void)SimAckMessage::fromJson(j);
          if (t == "sim_intent") (void)SimIntentMessage::fromJson(j);
        },
        wire::WireDecodeError)
        << text;
  }
  EXPECT_THROW((void)SimHelloMessage::fromJson(Json::array()), wire::WireDecodeError);
  // Asking for the type does not throw: a list, or a tag that is not text, gives an empty name.
  // Only the message readers raise an error.
  EXPECT_EQ(envelopeType(Json::array()), "");
  EXPECT_EQ(envelopeType(wire::parseWireJson(R"({"t":5})")), "");
}

TEST(Envelope, RefreshLeavesTheDefaultReasonUnwritten) {
  // The default reason is implied by its absence, so writer and reader must agree on
  // "manual_refresh"; changing one side alone would change what a bare refresh means.
  EXPECT_EQ(envelopeKeysOf(SimRefreshMessage{}.toJson()), (std::vector<std::string>{"t"}));
  const Json recovery = SimRefreshMessage{"recovery"}.toJson();
  EXPECT_EQ(recovery["snapshotReason"], "recovery");
  EXPECT_EQ(SimRefreshMessage::fromJson(wire::parseWireJson(R"({"t":"sim_refresh"})")).snapshotReason,
            "manual_refresh");
}

TEST(Envelope, EventsFrameAroundWrittenListEqualsTheTreeForm) {
  const std::string items = R"({"type":"heartbeat_ack","actorId":"a"})";
  const std::string text = simEventsFrameTextOfItems(42, 7, items);
  // Parsing the spliced text first proves it is valid JSON and lets the normal reader count its
  // events.
  const Json parsed = wire::parseWireJson(text);
  const SimEventsMessage m = SimEventsMessage::fromJson(parsed);
  EXPECT_EQ(m.tick, 42);
  EXPECT_EQ(m.batchSeq, 7);
  EXPECT_EQ(m.events.size(), 1u);
  // Compares exact text and not just values, so both writers must agree on key order, spacing and
  // number form.
  EXPECT_EQ(wire::dumpWireJson(m.toJson()), text);
}

TEST(Envelope, EventsFrameAroundAPendingBatchsItemsIsTheFrameAroundItsList) {
  // Items are joined by commas without the surrounding brackets, which the frame function adds.
  const std::string items = R"({"type":"heartbeat_ack","actorId":"a"},{"type":"actor_left","actorId":"b"})";
  // A negative tick and a sequence of nine billion, beyond 32 bits, must both come out as plain
  // digits.
  EXPECT_EQ(simEventsFrameTextOfItems(-3, 9'000'000'000, items),
            R"({"t":"sim_events","tick":-3,"batchSeq":9000000000,"events":[)" + items + "]}");
  // An empty batch still has to give a valid empty list.
  EXPECT_EQ(simEventsFrameTextOfItems(0, 1, ""), R"({"t":"sim_events","tick":0,"batchSeq":1,"events":[]})");
  const SimEventsMessage m = SimEventsMessage::fromJson(wire::parseWireJson(simEventsFrameTextOfItems(5, 2, items)));
  EXPECT_EQ(m.batchSeq, 2);
  EXPECT_EQ(m.events.size(), 2u);
}

TEST(Envelope, RosterSnapshotCarriesOnlyTheRoster) {
  // players is given one entry on purpose: with the roster reason it must not be written.
  // onlinePlayers is empty but present, and it must be.
  SimSnapshotMessage s{.tick = 3,
                       .snapshotReason = std::string(kSnapshotReasonOnlineRoster),
                       .actorId = "chr-1",
                       .players = {Json::object()},
                       .onlinePlayers = std::vector<Json>{}};
  EXPECT_EQ(envelopeKeysOf(s.toJson()), (std::vector<std::string>{"t", "tick", "snapshotReason", "actorId", "onlinePlayers"}));
  const SimSnapshotMessage back = SimSnapshotMessage::fromJson(s.toJson());
  // An empty roster and no roster are different answers, so the optional has to survive the trip.
  // A snapshot without the key reads as no value.
  ASSERT_TRUE(back.onlinePlayers.has_value());
  EXPECT_TRUE(back.onlinePlayers->empty());
}

TEST(Envelope, SnapshotNamesFloorDoorsOnlyWhenItHasSome) {
  SimSnapshotMessage s{.tick = 4, .actorId = "chr-1"};
  const std::vector<std::string> keys = envelopeKeysOf(s.toJson());
  // An empty list leaves no key, and the next line shows that the missing key reads back as an
  // empty list.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "floorDynamics"), 0);
  EXPECT_TRUE(SimSnapshotMessage::fromJson(s.toJson()).floorDynamics.empty());
  const Json doors = Json{{"floorId", 100}, {"revision", 2}, {"doors", Json::array()}};
  s.floorDynamics = {doors};
  const Json wire = s.toJson();
  ASSERT_TRUE(wire.contains("floorDynamics"));
  EXPECT_EQ(wire["floorDynamics"], Json::array({doors}));
  // The door objects are kept as raw JSON and must come back unchanged.
  EXPECT_EQ(SimSnapshotMessage::fromJson(wire).floorDynamics, std::vector<Json>{doors});
}

TEST(Envelope, SnapshotSkipsItemsOfTheWrongKind) {
  const Json j = wire::parseWireJson(
      R"({"t":"sim_snapshot","baselineSeq":9,"players":[{"actorId":"a"},3,"x"],"scopeFloorIds":[100,"y",101.0]})");
  const SimSnapshotMessage s = SimSnapshotMessage::fromJson(j);
  EXPECT_EQ(s.baselineSeq, 9);
  EXPECT_EQ(s.players.size(), 1u);
  EXPECT_EQ(s.scopeFloorIds, (std::vector<std::int64_t>{100, 101}));
  EXPECT_FALSE(s.onlinePlayers.has_value());
}

TEST(Envelope, LoginQueueStatusHoldsItsBounds) {
  struct Case {
    const char* text;
    std::optional<LoginQueueStatus> want;
  };
  // Another code means no queue status at all. Missing numbers give position 1, length 1 and a
  // wait of 15000 ms. Given ones are held in range: position and length are at least 1, and the
  // wait lies between 1000 and 60000 ms, so 5 becomes 1000 and 900000 becomes 60000.
  const Case cases[] = {
      {R"({"code":"other"})", std::nullopt},
      {R"({"code":"login_queued"})", LoginQueueStatus{1, 1, 15'000}},
      {R"({"code":"login_queued","queuePosition":0,"queueLength":0,"retryAfterMs":5})", LoginQueueStatus{1, 1, 1'000}},
      {R"({"code":"login_queued","queuePosition":4,"queueLength":9,"retryAfterMs":900000})",
       LoginQueueStatus{4, 9, 60'000}},
  };
  for (const Case& c : cases) EXPECT_EQ(LoginQueueStatus::tryFromWire(wire::parseWireJson(c.text)), c.want) << c.text;
  SimErrorMessage queued{.message = "world is full",
                         .code = std::string(kErrorCodeLoginQueued),
                         .queuePosition = 2,
                         .queueLength = 3,
                         .retryAfterMs = 4000};
  // The status is read from the same object as the error message, so the two must use the same key
  // names.
  EXPECT_EQ(LoginQueueStatus::tryFromWire(queued.toJson()), (LoginQueueStatus{2, 3, 4000}));
  EXPECT_EQ(SimErrorMessage::fromJson(queued.toJson()), queued);
}

TEST(Envelope, WelcomeRoundTripsAndSkipsNonTextLands) {
  SimWelcomeMessage w{.simEpoch = "0123456789abcdef",
                      .tick = 88,
                      .contentVersions = {1, 2, 3, 4},
                      .actorId = "chr-c1",
                      .shardId = "world-1",
                      .worldRates = Json{{"xp", 2}},
                      .dayNightOriginMs = 1000,
                      .rainingLands = {"vale"},
                      .name = "Ada",
                      .characterId = "c1"};
  const SimWelcomeMessage back = SimWelcomeMessage::fromJson(w.toJson());
  // Compares the written forms, so a field that is read but not written, or the reverse, would go
  // unnoticed unless it shows in the JSON.
  EXPECT_EQ(back.toJson(), w.toJson());
  Json odd = w.toJson();
  // Only the text entry is kept; the number and the null are dropped without an error.
  odd["rainingLands"] = Json::array({"a", 3, nullptr});
  // A version set of the wrong kind falls back to the default set, so the welcome as a whole still
  // reads.
  odd["contentVersions"] = "x";
  const SimWelcomeMessage read = SimWelcomeMessage::fromJson(odd);
  EXPECT_EQ(read.rainingLands, (std::vector<std::string>{"a"}));
  EXPECT_EQ(read.contentVersions, ContentVersionSet{});
}

// A world move names its destination only when it has one; an old server's
// move, or a destination that is not a name, reads as the drain's.
TEST(Envelope, AWorldMoveNamesItsDestinationOnlyWhenItHasOne) {
  EXPECT_EQ(SimWorldMigrateMessage{}.toJson(), Json::parse(R"({"t":"sim_world_migrate"})"));
  // An empty name counts as no destination, so the key is left out just as for an unset one.
  EXPECT_EQ(SimWorldMigrateMessage{.shardId = std::string()}.toJson(), Json::parse(R"({"t":"sim_world_migrate"})"));
  EXPECT_EQ(SimWorldMigrateMessage{.shardId = "world-5"}.toJson(),
            Json::parse(R"({"t":"sim_world_migrate","shardId":"world-5"})"));
  // Names are trimmed, so "  world-5 " gives "world-5", and one made of spaces gives none. A
  // number or null also reads as none, whereas a hello with a wrong kind in a text field throws.
  const struct {
    const char* wire;
    std::optional<std::string> shardId;
  } cases[] = {
      {R"({"t":"sim_world_migrate"})", std::nullopt},
      {R"({"t":"sim_world_migrate","shardId":"world-5"})", "world-5"},
      {R"({"t":"sim_world_migrate","shardId":"  world-5 "})", "world-5"},
      {R"({"t":"sim_world_migrate","shardId":"   "})", std::nullopt},
      {R"({"t":"sim_world_migrate","shardId":5})", std::nullopt},
      {R"({"t":"sim_world_migrate","shardId":null})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SimWorldMigrateMessage::fromJson(Json::parse(c.wire)).shardId, c.shardId) << c.wire;
}

}  // namespace
}  // namespace quill::sim
