// The server's one-pass reader of client frames against the tree reader: the
// same frame for every text both accept, the same refusals, and the frames
// a server meets every step read without a tree.
#include "sim/protocol/client_frame.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/protocol/wire_parse.h"

namespace quill::sim {
namespace {

using wire::Json;

// One client text with the expected route through the readers. onePass is false when the one-pass
// reader returns nothing or throws WireDecodeError, and the tree reader has to settle the frame.
struct Case {
  const char* name;
  std::string text;
  bool onePass;  // read without the tree reader
};

// Each text here is well-formed JSON that the tree reader turns into a frame, though that frame
// may carry a fault. Unknown tags, nulls and extra fields stay on the one-pass route. Wrong kinds
// in fields that are used, an escaped "t" key and a top level that is not an object do not. An
// escaped "type" key inside the intent is still read in one pass.
std::vector<Case> acceptedFrames() {
  return {
      {"full hello",
       R"({"t":"sim_hello","clientSimVersion":1,"name":"Ada","shardId":"world-1","token":"tok","characterId":"c1",)"
       R"("lastAckedBatchSeq":7,"lastAckedTick":90,"leaveLoginQueue":true,"startingLandId":"north"})",
       true},
      {"hello with nulls and extras, tag last",
       R"({"name":null,"token":null,"extra":{"deep":[1,{"x":null}]},"clientSimVersion":2.9,"t":"sim_hello"})", true},
      {"hello numbers cut and floored", R"({"t":"sim_hello","clientSimVersion":1e30,"lastAckedBatchSeq":-4})", true},
      {"hello with a queue flag of another kind", R"({"t":"sim_hello","leaveLoginQueue":"yes"})", true},
      {"hello without a version", R"({"t":"sim_hello"})", true},
      {"hello faulty token", R"({"t":"sim_hello","shardId":"world-2","token":17})", false},
      {"hello faulty shard", R"({"t":"sim_hello","shardId":[],"token":"tok"})", false},
      {"heartbeat", R"({"t":"sim_intent","intent":{"type":"heartbeat"}})", true},
      {"move with a claimed actor",
       R"({"t":"sim_intent","intent":{"type":"move_start","actorId":"someone-else","floorId":101,"fromX":4,)"
       R"("fromY":5,"dirX":1,"dirY":0,"moveSeq":3}})",
       true},
      {"move with numbers of other forms",
       R"({"intent":{"moveSeq":3.7,"dirX":-1,"type":"move_start","fromX":1e3},"t":"sim_intent"})", true},
      {"intent null", R"({"t":"sim_intent","intent":null})", true},
      {"intent missing", R"({"t":"sim_intent"})", true},
      {"intent tag null", R"({"t":"sim_intent","intent":{"type":null,"x":1}})", true},
      {"intent unknown", R"({"t":"sim_intent","intent":{"type":"fly_to_moon","x":[1,2]}})", true},
      {"intent of another kind", R"({"t":"sim_intent","intent":5})", false},
      {"intent tag of another kind", R"({"t":"sim_intent","intent":{"type":5}})", false},
      {"intent field of another kind", R"({"t":"sim_intent","intent":{"type":"move_start","floorId":"x"}})", false},
      {"intent tag written with escapes", R"({"t":"sim_intent","intent":{"\u0074ype":"heartbeat"}})", true},
      {"ack", R"({"t":"sim_ack","tick":12,"batchSeq":5})", true},
      {"ack floored", R"({"t":"sim_ack","tick":-2.5,"batchSeq":-3})", true},
      {"ack faulty", R"({"t":"sim_ack","batchSeq":"5"})", false},
      {"refresh", R"({"t":"sim_refresh","snapshotReason":"teleport"})", true},
      {"refresh empty reason", R"({"t":"sim_refresh","snapshotReason":""})", true},
      {"refresh null reason", R"({"t":"sim_refresh","snapshotReason":null})", true},
      {"floor interest", R"({"t":"sim_floor_interest","floorId":102,"mapPath":"maps/a.json","runtimeRevision":2})",
       true},
      {"ready", R"({"t":"sim_ready","noise":[{},[]]})", true},
      {"pose kept whole", R"({"t":"sim_pose","pose":{"dir":"left","frame":2},"peerId":"claimed"})", true},
      {"social request kept whole", R"({"t":"sim_social_request","action":"send","clientRequestId":"r1"})", true},
      {"unknown kind", R"({"t":"sim_teleport_me","x":1})", true},
      {"tag written with escapes", R"({"\u0074":"sim_ack","tick":3})", false},
      {"tag of another kind", R"({"t":5,"tick":3})", false},
      {"no tag", R"({"tick":3})", false},
      {"a list", R"([{"t":"sim_ack"}])", false},
      {"a number", R"( 12 )", false},
  };
}

// The tree reader gives the reference frame. readClientFrame must match it for every row, and the
// one-pass reader must match it wherever it gives an answer.
TEST(ClientFrame, BothReadersGiveTheSameFrame) {
  const std::string sender = "chr-me";
  for (const Case& c : acceptedFrames()) {
    const ClientFrame viaTree = clientFrameFromJson(wire::parseWireJson(c.text), sender);
    // This holds for rows with onePass false too, so callers of readClientFrame cannot tell which
    // route was taken.
    EXPECT_TRUE(sameReading(readClientFrame(c.text, sender), viaTree)) << c.name;
    std::optional<ClientFrame> direct;
    // A throw leaves direct empty and so counts the same as declining to answer. Without the
    // catch, one such row would end the whole test.
    try {
      direct = readClientFrameInOnePass(c.text, sender);
    } catch (const wire::WireDecodeError&) {
    }
    // Checked in both directions: a frame that silently falls back to the tree fails here, and so
    // does one that is newly read in one pass but still marked false.
    EXPECT_EQ(direct.has_value(), c.onePass) << c.name;
    if (direct) {
      EXPECT_TRUE(sameReading(*direct, viaTree)) << c.name;
    }
  }
}

TEST(ClientFrame, AnIntentActsForItsSenderWhateverItClaims) {
  // The message claims "chr-other", while the connection's own actor is passed as the second
  // argument.
  const ClientFrame f = readClientFrame(
      R"({"t":"sim_intent","intent":{"type":"move_start","actorId":"chr-other","floorId":101,"moveSeq":9}})", "chr-me");
  const auto& intent = f.get<ClientIntent>().intent;
  ASSERT_TRUE(intent);
  EXPECT_EQ(intent->actorId(), "chr-me");
  // as gives a null pointer when the intent is of another type, so this must pass before moveSeq
  // is read through it.
  ASSERT_NE(intent->as<MoveStartIntent>(), nullptr);
  EXPECT_EQ(intent->as<MoveStartIntent>()->moveSeq, 9);
}

TEST(ClientFrame, AFaultyPayloadFaultsOnlyWhereItIsUsed) {
  // The token is a number, which is a wrong kind for that field. The reader does not throw; it
  // records the fault in the frame and keeps the type and the fields it could read.
  const ClientFrame hello = readClientFrame(R"({"t":"sim_hello","shardId":"world-2","token":17})", "");
  EXPECT_EQ(hello.type, "sim_hello");
  ASSERT_TRUE(hello.fault);
  // get is the checked way in: it throws when the frame carries a fault, so a handler cannot act
  // on a half-read message by accident.
  EXPECT_THROW((void)hello.get<SimHelloMessage>(), wire::WireDecodeError);
  // Routing still finds the world it named.
  EXPECT_EQ(std::get<SimHelloMessage>(hello.payload).shardId, "world-2");

  // The counterpart without a fault, where the same get hands out the payload.
  const ClientFrame ack = readClientFrame(R"({"t":"sim_ack","tick":1,"batchSeq":4})", "");
  EXPECT_FALSE(ack.fault);
  EXPECT_EQ(ack.get<SimAckMessage>().batchSeq, 4);
}

TEST(ClientFrame, MalformedTextIsRefusedByBothReaders) {
  // Each turn wraps the text in one more list, so it ends two levels deeper than kMaxWireDepth.
  // With a limit of 3 it would be [[[[[1]]]]]. The limit is thus passed even before the enclosing
  // frame adds its own levels.
  std::string deep = "1";
  for (int i = 0; i < wire::kMaxWireDepth + 2; ++i) deep = "[" + deep + "]";
  // These fail as text and not as fields. Among them are a repeated key in the frame and in the
  // intent, text after the closing brace, a missing brace, cut-off literals and a lone surrogate
  // escape. The deep value sits once in an ignored field and once inside an intent, because
  // skipped values must obey the depth limit too.
  const std::string bad[] = {
      "{not json",
      R"({"t":"sim_ack","tick":1,"tick":2})",
      R"({"t":"sim_intent","intent":{"type":"heartbeat","type":"heartbeat"}})",
      R"({"t":"sim_ack","tick":1} trailing)",
      R"({"t":"sim_hello","name":"Ada")",
      R"({"t":"sim_ready","x":nul})",
      R"({"t":"sim_ready","x":tru})",
      R"({"t":"sim_hello","extra":)" + deep + "}",
      R"({"t":"sim_intent","intent":{"type":"heartbeat","x":)" + deep + "}}",
      R"({"t":"sim_hello","name":"\ud800"})",
      // A broken separator right after the tag, which the walk passes over.
      R"({"t":"sim_ack":[1],"tick":1})",
      R"({"t":"Set=shop":[1,nacttlfr"health"health"tts"}}})",
  };
  // Malformed text throws from the read itself, unlike a field of the wrong kind, which yields a
  // frame with a fault. The one-pass reader must throw as well; returning nothing would not
  // satisfy the last check.
  for (const std::string& text : bad) {
    EXPECT_THROW((void)wire::parseWireJson(text), wire::WireDecodeError) << text.substr(0, 80);
    EXPECT_THROW((void)readClientFrame(text, "p"), wire::WireDecodeError) << text.substr(0, 80);
    EXPECT_THROW((void)readClientFrameInOnePass(text, "p"), wire::WireDecodeError) << text.substr(0, 80);
  }
}

TEST(ClientFrame, EveryIntentKindReadsBackAsItWasSent) {
  // Walks the kinds by number, so IntentKind must run from 0 to kIntentKindCount - 1 without gaps.
  // A kind added within that range is covered here without a new row.
  for (std::size_t k = 0; k < kIntentKindCount; ++k) {
    const SimIntent sent = sampleIntent(static_cast<IntentKind>(k), static_cast<int>(k));
    // The intent's text is already a complete JSON object, so it is spliced in unquoted as the
    // value of "intent".
    const std::string text = R"({"t":"sim_intent","intent":)" + simIntentToWireText(sent) + "}";
    const ClientFrame viaTree = clientFrameFromJson(wire::parseWireJson(text), "sample-actor");
    const auto direct = readClientFrameInOnePass(text, "sample-actor");
    // An empty result means that the one-pass reader declined a kind the project's own writer
    // produces. The tag in the message tells which one.
    ASSERT_TRUE(direct) << sent.tag();
    EXPECT_TRUE(sameReading(*direct, viaTree)) << sent.tag();
  }
}

TEST(ClientFrame, ACountAskedForIsAWholeNumberOrTheIntentIsRefused) {
  // How many to sell, buy, take or drop: 1.5 must not quietly act on 1.
  struct Count {
    // The wire tag and the key under test. Both go into the text as they are, so they must match
    // the names the codec reads.
    const char* type;
    const char* key;
    // Each intent type has its own struct and member, so every row brings its own accessor. It
    // dereferences as without a check and may run only on an intent of the matching type.
    std::function<std::optional<std::int64_t>(const SimIntent&)> read;
  };
  const Count counts[] = {
      {"create_marketplace_sell_offer", "quantity",
       [](const SimIntent& i) { return i.as<CreateMarketplaceSellOfferIntent>()->quantity; }},
      {"create_marketplace_buy_offer", "quantity",
       [](const SimIntent& i) { return i.as<CreateMarketplaceBuyOfferIntent>()->quantity; }},
      {"fill_marketplace_offer", "quantity",
       [](const SimIntent& i) { return i.as<FillMarketplaceOfferIntent>()->quantity; }},
      {"drop_item", "count", [](const SimIntent& i) { return i.as<DropItemIntent>()->count; }},
      {"stash_withdraw", "count", [](const SimIntent& i) { return i.as<StashWithdrawIntent>()->count; }},
      {"stash_gold_deposit", "amount", [](const SimIntent& i) { return i.as<StashGoldDepositIntent>()->amount; }},
      {"stash_gold_withdraw", "amount", [](const SimIntent& i) { return i.as<StashGoldWithdrawIntent>()->amount; }},
  };
  struct Value {
    const char* text;
    std::optional<std::int64_t> read;  // none: refused
  };
  // A whole number sent as 2.0 (a client that keeps every number a double) still reads.
  const Value values[] = {{"1.5", std::nullopt}, {"-0.5", std::nullopt}, {"0.999", std::nullopt}, {"2.0", 2}, {"3", 3},
                          {"1e2", 100}};
  // Seven counts times six values give 42 texts, each read by both routes.
  for (const Count& c : counts) {
    for (const Value& v : values) {
      // For drop_item and 1.5 this gives an intent of {"type":"drop_item","count":1.5}. The other
      // fields are left out and read as defaults, so a fault can come only from the count.
      const std::string text =
          std::string(R"({"t":"sim_intent","intent":{"type":")") + c.type + R"(",")" + c.key + R"(":)" + v.text + "}}";
      const ClientFrame viaText = readClientFrame(text, "p");
      const ClientFrame viaTree = clientFrameFromJson(wire::parseWireJson(text), "p");
      for (const ClientFrame* frame : {&viaText, &viaTree}) {
        // Refusal means a frame with a fault set, not a throw from the reader. Cutting -0.5 or
        // 0.999 to 0 would fail here, although other integer fields, such as moveSeq, accept
        // fractions.
        if (!v.read) {
          EXPECT_TRUE(frame->fault) << text;
          EXPECT_THROW((void)frame->get<ClientIntent>(), wire::WireDecodeError) << text;
          continue;
        }
        // Must come before get, which throws on a fault. The fault text is dereferenced only when
        // the assertion fails, and then it is present.
        ASSERT_FALSE(frame->fault) << text << ": " << *frame->fault;
        const auto& intent = frame->get<ClientIntent>().intent;
        ASSERT_TRUE(intent) << text;
        EXPECT_EQ(c.read(*intent), v.read) << text;
      }
    }
  }
}

}  // namespace
}  // namespace quill::sim
