// The parser of peers' frames: repeated keys, the key bound per object, and
// the densest frames the bounds allow, which must parse in linear time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "sim/protocol/client_frame.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/wire_parse.h"

namespace quill::sim {
namespace {

using wire::Json;

std::string objectOfKeys(std::size_t n, std::string_view repeatAtEnd = {}) {
  std::string text = "{";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) text += ',';
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  if (!repeatAtEnd.empty()) text += ",\"" + std::string(repeatAtEnd) + "\":0";
  return text + "}";
}

TEST(WireParse, ARepeatedKeyRefusesTheFrame) {
  const char* refused[] = {
      R"({"type":"chat","type":"heartbeat"})",
      R"({"t":"sim_intent","intent":{"type":"chat","text":"a","text":"b"}})",
      R"({"a":1,"\u0061":2})",
      R"([{"x":{"y":[{"z":1,"z":1}]}}])",
  };
  for (const char* text : refused) EXPECT_THROW((void)wire::parseWireJson(text), wire::WireDecodeError) << text;
  EXPECT_THROW((void)wire::parseWireJson(objectOfKeys(2000, "k1999")), wire::WireDecodeError);
  EXPECT_THROW((void)wire::parseWireJson(objectOfKeys(20, "k0")), wire::WireDecodeError);
  // The same key in sibling objects is no repeat.
  EXPECT_NO_THROW((void)wire::parseWireJson(R"([{"a":1},{"a":2}])"));
}

// The reader that goes straight from the text into records keeps the same
// refusal for every kind of event: a key given twice, or given once more
// under an escaped spelling, refuses the frame; the text as written reads.
TEST(WireParse, EveryEventReadStraightFromTheTextRefusesARepeatedKey) {
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    const SimEvent event = sampleEvent(static_cast<EventKind>(k), 3);
    const std::string text = simEventToWireText(event);
    const Json tree = Json::parse(text);
    const auto field = std::find_if(tree.items().begin(), tree.items().end(),
                                    [](const auto& item) { return item.key() != "type"; });
    if (field == tree.items().end()) continue;
    const std::string key = field.key();
    const std::string value = field.value().dump();
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(key[0]));
    const std::string body = text.substr(0, text.size() - 1);
    const std::string twice = "[" + body + ",\"" + key + "\":" + value + "}]";
    const std::string twin = "[" + body + ",\"" + escaped + key.substr(1) + "\":" + value + "}]";
    EXPECT_THROW((void)simEventsFromWireText(twice), wire::WireDecodeError) << twice;
    EXPECT_THROW((void)simEventsFromWireText(twin), wire::WireDecodeError) << twin;
    const auto read = simEventsFromWireText("[" + text + "]");
    ASSERT_EQ(read.size(), 1u) << text;
    EXPECT_EQ(read[0], event) << text;
  }
}

// Readers that find repeats of their own keys by the field each fills, and
// leave only the other keys to the walk: in every object of every kind's
// text, down to rows, crafted parts and looks, its first key given once more
// as null, or a key no reader knows given twice, refuses the frame.
TEST(WireParse, ARepeatedKeyInsideAnyObjectOfAnEventRefusesTheFrame) {
  std::size_t objects = 0;
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    const std::string text = simEventToWireText(sampleEvent(static_cast<EventKind>(k), 3));
    for (std::size_t at = text.find("{\""); at != std::string::npos; at = text.find("{\"", at + 1)) {
      const std::size_t end = text.find('"', at + 2);
      const std::string key = text.substr(at + 2, end - at - 2);
      if (key.find('\\') != std::string::npos) continue;
      const std::string head = "[" + text.substr(0, at + 1);
      const std::string tail = text.substr(at + 1) + "]";
      const std::string known = head + "\"" + key + "\":null," + tail;
      const std::string unknown = head + "\"zz\":1,\"zz\":2," + tail;
      EXPECT_THROW((void)simEventsFromWireText(known), wire::WireDecodeError) << known;
      EXPECT_THROW((void)simEventsFromWireText(unknown), wire::WireDecodeError) << unknown;
      EXPECT_NO_THROW((void)simEventsFromWireText(head + "\"zz\":1," + tail)) << head;
      ++objects;
    }
  }
  EXPECT_GT(objects, kEventKindCount);
}

TEST(WireParse, ObjectsHoldAtMostTheKeyBound) {
  const Json full = wire::parseWireJson(objectOfKeys(wire::kMaxWireObjectKeys));
  EXPECT_EQ(full.size(), wire::kMaxWireObjectKeys);
  EXPECT_EQ(full.begin().key(), "k0");
  EXPECT_EQ((--full.end()).key(), "k" + std::to_string(wire::kMaxWireObjectKeys - 1));
  EXPECT_THROW((void)wire::parseWireJson(objectOfKeys(wire::kMaxWireObjectKeys + 1)), wire::WireDecodeError);
}

TEST(WireParse, KeepsKeyOrderAndReadsEveryKindOfValue) {
  const Json v = wire::parseWireJson(
      R"({"z":1,"a":-2,"m":18446744073709551615,"f":1.5,"big":123456789012345678901234567890,"s":"\u00e9\n","b":true,"n":null,"l":[]} )");
  std::vector<std::string> keys;
  for (const auto& [k, value] : v.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "f", "big", "s", "b", "n", "l"}));
  EXPECT_TRUE(v["a"].is_number_integer());
  EXPECT_TRUE(v["m"].is_number_unsigned());
  EXPECT_TRUE(v["big"].is_number_float());
  EXPECT_EQ(v["s"], "\xC3\xA9\n");
  for (const char* bad :
       {"", " ", "{} x", "[1] [2]", "tru", "{\"a\":01}", "\"a\x01\"", "[1,]", "{\"a\" 1}", "nul", "\"\\ud800\""}) {
    EXPECT_THROW((void)wire::parseWireJson(bad), wire::WireDecodeError) << bad;
  }
  EXPECT_EQ(wire::parseWireJson(" 12 "), Json(12));
}

double threadCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The densest frames within every bound: the largest frame allowed, filled
// with objects at the key bound, with the smallest containers, and with one
// list at the list bound. The first is the shape that used to take seconds.
std::vector<std::string> worstFrames(std::size_t limit = wire::kMaxWireFrameBytes) {
  std::vector<std::string> frames;

  std::string keys = "[";
  while (keys.size() + 64 * 1024 < limit) {
    if (keys.size() > 1) keys += ',';
    keys += objectOfKeys(wire::kMaxWireObjectKeys);
  }
  frames.push_back(keys + "]");

  std::string empties = "[";
  std::size_t inList = 0;
  while (empties.size() + 16 < limit) {
    if (inList == 0) {
      empties += empties.size() > 1 ? ",[{}" : "[{}";
    } else {
      empties += ",{}";
    }
    if (++inList == wire::kMaxWireListLength) {
      empties += ']';
      inList = 0;
    }
  }
  frames.push_back(empties + (inList ? "]]" : "]"));

  std::string numbers = "[0";
  for (std::size_t i = 1; i < wire::kMaxWireListLength; ++i) numbers += ",0";
  frames.push_back(numbers + "]");
  return frames;
}

// The best of three runs of `read`, in this thread's own processor time, so a
// busy machine that leaves the test waiting does not decide the outcome.
template <class Read>
double bestMilliseconds(Read read) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const double start = threadCpuMilliseconds();
    read();
    best = std::min(best, threadCpuMilliseconds() - start);
  }
  return best;
}

// 250 ms for a worst frame where a frame of the same size that is only short
// texts reads in 2 ms, as it does on an idle machine; a machine that reads
// that plain frame slower right now, loaded or slower made, scales the bound
// with it. The deepest and widest frames honestly take some 30 times the plain
// one, so the bound leaves room for a loaded machine's cache; the reader that
// used to take seconds stays far beyond it either way.
double boundFor(std::size_t size) {
  std::string plain = "[";
  while (plain.size() + 110 < size) plain += '"' + std::string(100, 'a') + "\",";
  plain.back() = ']';
  const double plainMs = bestMilliseconds([&] { ASSERT_TRUE(wire::parseWireJson(plain).is_array()); });
  return 250.0 * std::max(1.0, plainMs / 2.0);
}

TEST(WireParse, TheWorstFramesTheBoundsAllowParseQuickly) {
  for (const auto& frame : worstFrames()) {
    ASSERT_LE(frame.size(), wire::kMaxWireFrameBytes);
    const double bound = boundFor(frame.size());
    const double best = bestMilliseconds([&] { ASSERT_TRUE(wire::parseWireJson(frame).is_array()); });
    EXPECT_LT(best, bound) << frame.size() << " bytes starting " << frame.substr(0, 40);
  }
}

// The server's reader of client frames on the same shapes inside an intent,
// whole and with a fault at their very end that sends the frame to the tree
// reader as well: the worst a client can make the loop pay for one frame.
TEST(WireParse, TheWorstClientFramesTheBoundsAllowReadQuickly) {
  const std::string head = R"({"t":"sim_intent","intent":{"type":"move_start","x":)";
  const std::string faulty = R"(,"floorId":"x"}})";
  for (const auto& frame : worstFrames(wire::kMaxWireFrameBytes - head.size() - faulty.size())) {
    for (const std::string& tail : {std::string("}}"), faulty}) {
      const std::string text = head + frame + tail;
      ASSERT_LE(text.size(), wire::kMaxWireFrameBytes);
      const double bound = boundFor(text.size());
      const double best = bestMilliseconds([&] {
        const ClientFrame read = readClientFrame(text, "p1");
        ASSERT_EQ(read.type, "sim_intent");
        EXPECT_EQ(read.fault.has_value(), tail == faulty);
      });
      EXPECT_LT(best, bound) << text.size() << " bytes starting " << text.substr(0, 60);
    }
  }
}

TEST(WireParse, AFrameOverTheLimitIsRefusedUnread) {
  const std::string frame = "[\"" + std::string(wire::kMaxWireFrameBytes, 'a') + "\"]";
  EXPECT_THROW((void)wire::parseWireJson(frame), wire::WireDecodeError);
}

}  // namespace
}  // namespace quill::sim

namespace quill::sim {
namespace {

TEST(WireParse, AMessageInsideAnObjectOfManyKeysStillReads) {
  std::string text = objectOfKeys(wire::kMaxWireObjectKeys - 2);
  text.pop_back();
  text += R"(,"type":"heartbeat_ack","actorId":"p1"})";
  const auto event = simEventFromJson(wire::parseWireJson(text));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->tag(), "heartbeat_ack");
  EXPECT_EQ(wire::dumpWireJson(simEventToJson(*event)), R"({"type":"heartbeat_ack","actorId":"p1"})");
}

}  // namespace
}  // namespace quill::sim
