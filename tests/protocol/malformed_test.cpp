// Every decoder over malformed values in every key it reads: a decode either
// gives a message or a wire decode error, never another failure, and what
// decodes can always be written back to text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "sim/protocol/wire_parse.h"

namespace quill::sim {
namespace {

using wire::Json;

// Shared inputs for both key sweeps. They mix wrong kinds, numbers outside the 64-bit signed
// range, a fraction, a byte sequence that is not valid UTF-8, and containers that are very deep or
// very long.
std::vector<Json> badValues() {
  Json deep = Json::array();
  // Each pass wraps the previous value in a one-element array, so the innermost empty array ends
  // up under 40 others.
  for (int i = 0; i < 40; ++i) deep = Json::array({deep});
  Json bigList = Json::array();
  for (int i = 0; i < 100'001; ++i) bigList.push_back(i);
  return {
      Json("text"),
      Json(""),
      Json(std::string("\xC3\x28 bad utf-8")),
      Json(1e300),
      Json(-1e300),
      Json(-3.7),
      Json(18446744073709551615ULL),
      Json(true),
      Json::object({{"a", Json::array({1, "x", nullptr})}}),
      Json::array({1, "x", nullptr, Json::object(), 2.5, -1}),
      deep,
      bigList,
  };
}

// Puts one bad value under one key of an otherwise good message and decodes it. An empty result
// and a WireDecodeError both pass. A decoded message must also encode, dump and parse again, so a
// value that reads but cannot be written still fails here.
template <class Decode, class Encode>
void checkKey(const Json& base, std::string_view key, const Json& bad, Decode decode, Encode encode) {
  Json obj = base;
  obj[std::string(key)] = bad;
  try {
    if (auto message = decode(obj)) {
      const std::string text = wire::dumpWireJson(encode(*message));
      EXPECT_NO_THROW((void)wire::parseWireJson(text)) << text.substr(0, 200);
    }
  } catch (const wire::WireDecodeError&) {
    // refused: fine
  } catch (const std::exception& e) {
    // Reached by any other standard exception, including one thrown while encoding or dumping a
    // message that decoded.
    ADD_FAILURE() << base["type"] << " key " << key << ": " << e.what();
  }
}

// The cast from a counter relies on the event kinds being numbered from zero without gaps up to
// kEventKindCount.
TEST(Malformed, EveryEventKeyRefusesOrReadsCleanly) {
  const auto bad = badValues();
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    const auto kind = static_cast<EventKind>(k);
    const Json base = simEventToJson(sampleEvent(kind, 3));
    for (const auto key : eventWireKeys(kind)) {
      for (const auto& value : bad) {
        checkKey(base, key, value, [](const Json& o) { return simEventFromJson(o); },
                 [](const SimEvent& e) { return simEventToJson(e); });
      }
    }
  }
}

TEST(Malformed, EveryIntentKeyRefusesOrReadsCleanly) {
  const auto bad = badValues();
  for (std::size_t k = 0; k < kIntentKindCount; ++k) {
    const auto kind = static_cast<IntentKind>(k);
    const Json base = simIntentToJson(sampleIntent(kind, 3));
    for (const auto key : intentWireKeys(kind)) {
      for (const auto& value : bad) {
        checkKey(base, key, value, [](const Json& o) { return simIntentFromJson(o, "p"); },
                 [](const SimIntent& i) { return simIntentToJson(i); });
      }
    }
  }
}

TEST(Malformed, NonObjectMessagesAndBatches) {
  for (const char* text : {"[]", "3", "\"x\"", "null", "true"}) {
    const Json v = Json::parse(text);
    EXPECT_FALSE(simEventFromJson(v)) << text;
    EXPECT_FALSE(simIntentFromJson(v, "p")) << text;
  }
  EXPECT_TRUE(simEventsFromWire(Json::object()).empty());
  // Of the four entries only the heartbeat survives: the unknown type, the null and the number are
  // skipped without failing the batch.
  const auto batch = simEventsFromWire(
      Json::parse(R"([{"type":"heartbeat_ack","actorId":"a"},{"type":"unknown_from_the_future","x":1},null,7])"));
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0].tag(), "heartbeat_ack");
}

}  // namespace
}  // namespace quill::sim
