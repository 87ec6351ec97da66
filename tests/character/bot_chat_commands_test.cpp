/*
 * Feeds typed chat lines to applyBotChatCommand and checks its three results: the returned bool,
 * the intents handed to the submit callback, and the reply lines left in the ChatState. Each test
 * makes its own Typed, so intents and lines add up across the calls within that test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "components/game/hud/bot_chat_commands.h"
#include "components/game/hud/hud_state.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/protocol/messages_session.h"

namespace quill::client {
namespace {

struct Typed {
  ChatState chat;
  std::vector<sim::SimIntent> sent;
  bool type(std::string_view line, bool reachable = true) {
    return applyBotChatCommand(line,
                               {.actorId = "hero",
                                .worldReachable = reachable,
                                .submit = [this](const sim::SimIntent& i) { sent.push_back(i); }},
                               chat);
  }
  [[nodiscard]] std::string lastLine() const { return chat.lines().empty() ? "" : chat.lines().back().text; }
};

TEST(BotChatCommands, ASpawnLineSendsItsIntentForTheHero) {
  Typed t;
  ASSERT_TRUE(t.type("/spawn fire 20 100 3"));
  ASSERT_EQ(t.sent.size(), 1u);
  const auto* spawn = t.sent[0].as<sim::SpawnVirtualPlayerIntent>();
  ASSERT_NE(spawn, nullptr);
  EXPECT_EQ(spawn->actorId, "hero");
  // The typed word "fire" reaches the intent as "fireMage"; the three numbers after it fill level,
  // weapon proficiency and equipment group in the order typed.
  EXPECT_EQ(spawn->classId, "fireMage");
  EXPECT_EQ(spawn->level, 20);
  EXPECT_EQ(spawn->weaponProficiency, 100);
  EXPECT_EQ(spawn->equipmentGroup, 3);
  EXPECT_TRUE(t.chat.lines().empty());
}

TEST(BotChatCommands, DespawnUsageAndNoWorldAreAnsweredInTheChat) {
  Typed t;
  ASSERT_TRUE(t.type("/despawn"));
  ASSERT_EQ(t.sent.size(), 1u);
  const auto* despawn = t.sent[0].as<sim::DespawnVirtualPlayerIntent>();
  ASSERT_NE(despawn, nullptr);
  EXPECT_EQ(despawn->actorId, "hero");
  EXPECT_EQ(despawn->botActorId, "");
  EXPECT_EQ(t.lastLine(), kBotsDespawnedLine);

  // A malformed command says how it is typed and sends nothing.
  ASSERT_TRUE(t.type("/spawn wizard"));
  // The count is still the one intent from the /despawn above, so a refused spawn added none.
  EXPECT_EQ(t.sent.size(), 1u);
  // rfind with start 0 can match only at the front, so the reply may go on after this sentence.
  EXPECT_EQ(t.lastLine().rfind("Unknown bot class \"wizard\".", 0), 0u) << t.lastLine();

  // Without a world to send to, nothing is sent.
  ASSERT_TRUE(t.type("/spawn tank", false));
  EXPECT_EQ(t.sent.size(), 1u);
  EXPECT_EQ(t.lastLine(), kBotsNeedAWorldLine);
}

TEST(BotChatCommands, OrdinaryLinesAndOtherCommandsAreLeftToTheChat) {
  Typed t;
  for (const char* line : {"hello there", "/item 2151 5", "/spawnpoint", "spawn tank"}) {
    EXPECT_FALSE(t.type(line)) << line;
  }
  EXPECT_TRUE(t.sent.empty());
  EXPECT_TRUE(t.chat.lines().empty());
}

}  // namespace
}  // namespace quill::client
