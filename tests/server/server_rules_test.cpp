/*
 * Checks the server's rules for chat, names, administrator commands, event audiences, release
 * matching, world rates, the login queue and the log by calling each rule directly and reading
 * what it returns. The chat and command tests put actors in a TestWorld of their own, hand an
 * intent to an authority and read the outcome from the returned events, or from the actor where a
 * command changes it. rejectionOf turns such a list of events into one comparable string. The
 * queue takes its times as arguments and the log reads a clock the test moves by hand, so holds
 * and per-second limits run out without waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "sim/core/clock.h"
#include "sim/party/night_reign_authority.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_session.h"
#include "sim/server/admin_command_authority.h"
#include "sim/server/chat_authority.h"
#include "sim/server/content_filter.h"
#include "sim/server/login_queue.h"
#include "sim/server/sim_event_audience.h"
#include "sim/server/world_services.h"
#include "sim/world/world_rates_parts.h"
#include "sim/server/world_sim_log.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {
namespace {

// Twenty by six tiles with a wall all round, so the open tiles are x 1..18 and y 1..4. The
// teleport test relies on (0, 0) being wall and (7, 3) being open.
const std::vector<std::string> kField = {
    "####################",  //
    "#..................#",  //
    "#..................#",  //
    "#..................#",  //
    "#..................#",  //
    "####################",
};

std::string rejectionOf(const std::vector<SimEvent>& events) {
  if (events.size() == 1) {
    if (const auto* r = events[0].as<ChatRejectedEvent>()) return r->reason;
  }
  return "<none>";
}

TEST(Chat, RefusesBadLinesWithTheirReasons) {
  TestWorld t;
  t.addFloor(1, kField);
  t.addActor("a", 1, 2, 2).name = "Ada";
  t.addActor("b", 1, 3, 2).name = "Bram";
  const ContentFilter filter;
  struct Case {
    ChatIntent intent;
    const char* reason;
  };
  // The 256 letters are one past the limit. A whisper with no target and one whose target is
  // spaces get the same "empty" as a blank text, and "ada" finds the speaker Ada in another case,
  // which counts as finding nobody.
  const Case cases[] = {
      {{"a", "shout", "hi"}, "invalid_channel"},         {{"a", "say", "   "}, "empty"},
      {{"a", "say", std::string(256, 'x')}, "too_long"}, {{"a", "whisper", "hi", std::nullopt}, "empty"},
      {{"a", "whisper", "hi", "  "}, "empty"},           {{"a", "whisper", "hi", "Nobody"}, "unknown_player"},
      {{"a", "whisper", "hi", "ada"}, "unknown_player"},  // never oneself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejectionOf(ChatAuthority::apply(c.intent, *t.world, filter)), c.reason) << c.intent.text;
  }
  // 255 UTF-16 units of a two-byte letter is within the limit.
  std::string greek;
  // Each letter is two bytes in UTF-8 but one UTF-16 unit, so the line is 510 bytes and 255 units.
  // A limit counted in bytes would refuse it; together with the 256 letters refused above, this
  // fixes the limit at exactly 255 units.
  for (int i = 0; i < 255; ++i) greek += "\xce\xb1";
  EXPECT_EQ(rejectionOf(ChatAuthority::apply({"a", "say", greek}, *t.world, filter)), "<none>");
}

TEST(Chat, LineCarriesSpeakerAndMaskedTextAndWhisperTarget) {
  TestWorld t;
  t.addFloor(1, kField);
  t.addActor("a", 1, 2, 2).name = "Ada";
  t.addActor("b", 1, 3, 2).name = "Bram";
  // Channel, text and target each arrive untidy: the channel is trimmed and lowered, the text
  // trimmed and masked with one star a letter, and the target matched without regard to case.
  const auto events = ChatAuthority::apply({"a", " Whisper ", "  you SHIT  ", "BRAM"}, *t.world, ContentFilter());
  ASSERT_EQ(events.size(), 1u);
  const auto* line = events[0].as<ChatEvent>();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->channel, "whisper");
  EXPECT_EQ(line->text, "you ****");
  EXPECT_EQ(line->fromName, "Ada");
  EXPECT_EQ(line->toActorId, "b");
  // The name comes from the player found, not from the intent, which spelled it in capitals.
  EXPECT_EQ(line->toName, "Bram");
  EXPECT_EQ(line->floorId, 1);
}

// The whisper target is read from the intent's own text: a name past the
// short-string buffer, padded with spaces, still finds its player (a copy
// of it that died before the lookup made the name garbage).
TEST(Chat, AWhisperFindsAPlayerWithALongNameGivenWithSpaces) {
  TestWorld t;
  t.addFloor(1, kField);
  t.addActor("a", 1, 2, 2).name = "Ada";
  const std::string longName = "Bramwell of the Northern Marches";
  t.addActor("b", 1, 3, 2).name = longName;
  const auto events =
      ChatAuthority::apply({"a", "whisper", "hello", "   " + longName + "   "}, *t.world, ContentFilter());
  ASSERT_EQ(events.size(), 1u);
  const auto* line = events[0].as<ChatEvent>();
  // On failure the message shows the rejection's reason, which tells a failed name lookup from a
  // line that was refused for something else.
  ASSERT_NE(line, nullptr) << rejectionOf(events);
  EXPECT_EQ(line->toActorId, "b");
  EXPECT_EQ(line->toName, longName);
}

TEST(Chat, ListenersByChannelFloorAndDistance) {
  // Positions are in pixels, 16 to a tile, so tile 10 is pixel 160.
  const auto px = [](std::int64_t tile) { return static_cast<double>(tile) * 16.0; };
  const ChatAuthority::Position speaker{"a", 1, px(10), px(10)};
  struct Case {
    const char* channel;
    ChatAuthority::Position listener;
    std::optional<std::string> to;
    bool heard;
  };
  // From tile (10, 10) a say carries 4 tiles and not 5, a yell 12 and not 13. The listener at (14,
  // 14) hears a say although the straight line there is about 5.7 tiles, so the larger of the two
  // axis distances is what counts. A whisper ignores floor and distance and goes by the target's
  // id, and the speaker is not a listener of its own line.
  const Case cases[] = {
      {"say", {"b", 1, px(14), px(10)}, {}, true},       {"say", {"b", 1, px(15), px(10)}, {}, false},
      {"say", {"b", 1, px(14), px(14)}, {}, true},       {"yell", {"b", 1, px(22), px(10)}, {}, true},
      {"yell", {"b", 1, px(23), px(10)}, {}, false},     {"say", {"b", 2, px(10), px(10)}, {}, false},
      {"say", {"a", 1, px(10), px(10)}, {}, false},      {"whisper", {"b", 9, px(90), px(90)}, "b", true},
      {"whisper", {"c", 1, px(10), px(10)}, "b", false},
  };
  for (const Case& c : cases) {
    ChatEvent line{.actorId = "a", .channel = c.channel, .toActorId = c.to};
    EXPECT_EQ(ChatAuthority::visibleToListener(line, speaker, c.listener), c.heard)
        << c.channel << " to " << c.listener.actorId << " at " << c.listener.x / 16;
  }
}

TEST(ContentFilter, NamesAreCheckedAlsoWithTheirWordsJoined) {
  const ContentFilter filter({"bad"});
  EXPECT_TRUE(filter.nameAllowed("Goodname"));
  EXPECT_FALSE(filter.nameAllowed("ImBAD"));
  // Spaces, hyphens and underscores are dropped before the search, so both spread spellings become
  // "bad".
  EXPECT_FALSE(filter.nameAllowed("b a d"));
  EXPECT_FALSE(filter.nameAllowed("b-a_d"));
  // The mask replaces the matched letters where they stand and leaves the rest: "badder" keeps its
  // "der", and the length of the line does not change.
  EXPECT_EQ(filter.mask("so Bad, badder"), "so ***, ***der");
  // Blank terms are thrown away when the filter is built. An empty term is found in any text, so
  // keeping one would refuse every name.
  EXPECT_EQ(ContentFilter({"  ", ""}).terms().size(), 0u);
}

// A blocked word is refused wherever it stands in a name: alone, at the
// start, the end or inside a longer word, and with its letters spread over
// words; a name that holds none of the words' letters passes.
TEST(ContentFilter, NamesAreRefusedForABlockedWordAnywhereInThem) {
  const ContentFilter filter;
  struct Case {
    const char* name;
    bool allowed;
  };
  // The match is on letters, not on meaning, so real names are refused too: "Shi Tao" joins to
  // "shitao", which holds a blocked word. "Sir Hits" joins to "sirhits", which has the same
  // letters in another order and passes.
  const Case cases[] = {
      {"Shit", false},          {"big shit", false},      {"SHIT", false},          {"ShitLord", false},
      {"xXShitXx", false},      {"Shitty Knight", false}, {"Whores", false},        {"Whored", false},
      {"Retarded One", false},  {"Fuckers", false},       {"s h i t", false},       {"F-U-C-K", false},
      {"cu_nt", false},         {"Kill2Fuck", false},     {"Shitlord", false},      {"Fuckface", false},
      {"Sir Cuntbag", false},   {"Whoreson", false},      {"Retardant", false},     {"Sir Cunthorpe", false},
      {"Shitake Farmer", false}, {"Motherfucker", false}, {"Bullshit", false},      {"Sir Dumbshit", false},
      {"Batshits", false},      {"Horsewhore", false},    {"xx_Motherfuckers", false},
      {"Bigshitlord", false},   {"Big Shitlord", false},  {"Lordbigshit", false},   {"Sirfuckalot", false},
      {"Mishit", false},        {"Snigger", false},       {"Scunthorpe", false},    {"Shi Tao", false},
      {"Goodname", true},       {"Bramwell", true},       {"Thaddeus Marlowe", true}, {"Sir Hits", true},
  };
  for (const Case& c : cases) EXPECT_EQ(filter.nameAllowed(c.name), c.allowed) << c.name;
  // An operator's term of two words is matched by its letters.
  const ContentFilter phrase({"Bad Word"});
  // The term itself is joined as well, to "badword". If just the name were joined, a term with a
  // space in it could never match.
  EXPECT_FALSE(phrase.nameAllowed("BadWord"));
  EXPECT_FALSE(phrase.nameAllowed("bad word"));
  EXPECT_FALSE(phrase.nameAllowed("Badwordsmith"));
  EXPECT_FALSE(phrase.nameAllowed("Mybadwordsmith"));
  // A filter whose terms were all blank has nothing to look for and lets names through.
  EXPECT_TRUE(ContentFilter({"  "}).nameAllowed("anything"));
}

TEST(AdminCommands, RecognisesCommandWordsAndRefusesNonAdministrators) {
  // The command must be the first word and match whole, with case and leading spaces ignored.
  // "/arenaclear" takes no arguments, so with a word after it the line is not a command, while
  // "/tp" may carry its numbers.
  EXPECT_TRUE(AdminCommandAuthority::isAdminCommand(" /TP 1 2 3"));
  EXPECT_TRUE(AdminCommandAuthority::isAdminCommand("/arenaclear"));
  EXPECT_FALSE(AdminCommandAuthority::isAdminCommand("/arenaclear now"));
  EXPECT_FALSE(AdminCommandAuthority::isAdminCommand("/tpx"));
  EXPECT_FALSE(AdminCommandAuthority::isAdminCommand("hello /tp"));
  // The notice repeats the first word in lower case and leaves out the rest. A line without a
  // slash gets no notice.
  EXPECT_EQ(AdminCommandAuthority::unknownToServerNotice("/Rain start"),
            "This server does not know /rain. It was sent as chat.");
  EXPECT_EQ(AdminCommandAuthority::unknownToServerNotice("hi"), std::nullopt);
  EXPECT_EQ(AdminCommandAuthority::forgeKitUsage(),
            "Usage: /forgekit <TIER 1-8>, or one of runes, materials, essences, minerals, shards");

  TestWorld t;
  t.addFloor(1, kField);
  t.addActor("p", 1, 2, 2);
  // The line is a valid teleport to an open tile of floor 1, so the missing right is the one thing
  // left to refuse it. A filled result means the line was taken as a command, even when it is
  // refused; an empty one hands it back to chat.
  const auto refused = AdminCommandAuthority::tryApply({"p", "say", "/tp 3 3 1"}, *t.world);
  ASSERT_TRUE(refused);
  EXPECT_EQ(rejectionOf(*refused), "admin_only");
  EXPECT_EQ(rejectionOf(*AdminCommandAuthority::tryApply({"ghost", "say", "/where"}, *t.world)), "admin_no_actor");
  // A line that is no command is left to chat.
  EXPECT_FALSE(AdminCommandAuthority::tryApply({"p", "say", "/dance"}, *t.world));
}

TEST(AdminCommands, TeleportChecksItsArgumentsFloorAndTile) {
  TestWorld t;
  t.addFloor(1, kField);
  HeadlessActor& a = t.addActor("p", 1, 2, 2);
  a.isAdmin = true;
  struct Case {
    const char* line;
    const char* reason;
  };
  // The order is x, y, floor. Each line gets past the checks before its own: too few numbers, a
  // number that is not one, a floor the world does not have, and at last a floor that exists with
  // a wall at (0, 0).
  const Case cases[] = {
      {"/tp 3 3", "admin_tp_usage"},
      {"/tp x 3 1", "admin_tp_usage"},
      {"/tp 3 3 77", "admin_tp_unknown_floor"},
      {"/tp 0 0 1", "admin_tp_blocked"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejectionOf(*AdminCommandAuthority::tryApply({"p", "say", c.line}, *t.world)), c.reason) << c.line;
  }
  // The travel comes before the confirmation, and the two indexes below depend on that order.
  const auto moved = *AdminCommandAuthority::tryApply({"p", "say", "/tp 7 3 1"}, *t.world);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_TRUE(moved[0].is<TravelEvent>());
  EXPECT_TRUE(moved[1].is<AdminCommandAppliedEvent>());
  EXPECT_EQ(a.tileX(), 7);
  EXPECT_EQ(a.tileY(), 3);
  // The actor's own position and the occupancy index are separate records of the same place. If a
  // teleport moved just the actor, the world would still hold it at its old tile (2, 2).
  ASSERT_NE(t.world->occupancy.positionOf("p"), nullptr);
  EXPECT_EQ(t.world->occupancy.positionOf("p")->x, 7);
}

TEST(AdminCommands, NightReignSchedulesAStartAtLeast35SecondsAhead) {
  TestWorld t;
  t.addFloor(1, kField);
  HeadlessActor& a = t.addActor("p", 1, 2, 2);
  a.isAdmin = true;
  // One second too short, not a number, and one argument too many.
  for (const char* line : {"/nightreign 34", "/nightreign soon", "/nightreign 60 70"}) {
    EXPECT_EQ(rejectionOf(*AdminCommandAuthority::tryApply({"p", "say", line}, *t.world)), "admin_nightreign_usage")
        << line;
  }
  // A refused line must leave no start behind, or a typing error would schedule a run.
  EXPECT_FALSE(t.world->nightReign.adminStartAt);
  // Without a number the delay is 120 seconds. The start is kept as a moment in milliseconds, now
  // + 120,000, and not as a time left.
  const auto applied = *AdminCommandAuthority::tryApply({"p", "say", "/nightreign"}, *t.world);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].as<AdminCommandAppliedEvent>()->message, "Night Reign starts in 120s.");
  EXPECT_EQ(NightReignAuthority::statusAt(*t.world).phase, "enlisting");
  EXPECT_EQ(*t.world->nightReign.adminStartAt, t.clock.nowMillis() + 120'000);
  // 35 is the smallest delay accepted, and a new command is taken although a start is already set.
  const auto later = *AdminCommandAuthority::tryApply({"p", "say", "/NightReign 35"}, *t.world);
  EXPECT_EQ(later[0].as<AdminCommandAppliedEvent>()->message, "Night Reign starts in 35s.");
  // The right is read again for each line: the same words that were accepted above are refused
  // once it is gone.
  a.isAdmin = false;
  EXPECT_EQ(rejectionOf(*AdminCommandAuthority::tryApply({"p", "say", "/nightreign"}, *t.world)), "admin_only");
}

TEST(AdminCommands, ArenaClearNeedsAnAdministratorBesideTheArenaMaster) {
  TestWorld t;
  t.addFloor(1, kField);
  HeadlessActor& a = t.addActor("p", 1, 2, 2);
  // Gives the actor a cooldown to clear, so that the checks below can tell a refusal from a
  // success.
  a.arenaLastMatchAt = t.clock.now();
  // The actor is also far from the master here, so this shows that the right is checked before the
  // place.
  EXPECT_EQ(rejectionOf(*AdminCommandAuthority::tryApply({"p", "say", "/arenaclear"}, *t.world)), "admin_only");
  a.isAdmin = true;
  EXPECT_EQ(rejectionOf(*AdminCommandAuthority::tryApply({"p", "say", " /ArenaClear "}, *t.world)),
            "arena_clear_need_master");
  // A refusal for the place leaves the cooldown as it was.
  EXPECT_TRUE(a.arenaLastMatchAt);
  // Beside the master's approach tile on the lobby floor.
  a.floorId = 102;
  // Tile (103, 99) in pixels: 103 * 16 = 1648 and 99 * 16 = 1584.
  a.x = 103 * 16.0;
  a.y = 99 * 16.0;
  const auto cleared = *AdminCommandAuthority::tryApply({"p", "say", "/arenaclear"}, *t.world);
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(*cleared[0].as<ArenaCooldownClearedEvent>(), ArenaCooldownClearedEvent{"p"});
  EXPECT_FALSE(a.arenaLastMatchAt);
  // Nobody in the world: nothing happens, and the line is not chat either.
  EXPECT_TRUE(AdminCommandAuthority::tryApply({"ghost", "say", "/arenaclear"}, *t.world)->empty());
}

TEST(Audience, TablesAndSubjects) {
  struct Case {
    const char* tag;
    SimEventAudience audience;
  };
  const Case cases[] = {
      {"heartbeat_ack", SimEventAudience::origin},
      {"chat_rejected", SimEventAudience::origin},
      {"actor_joined", SimEventAudience::all},
      {"world_drain_notice", SimEventAudience::all},
      {"combat_state", SimEventAudience::actor},
      {"trade_invite_received", SimEventAudience::actor},
      {"chat", SimEventAudience::others},
      {"move_started", SimEventAudience::all},
      // What a player keeps in its own chest is told to that player alone.
      {"map_chest_contents", SimEventAudience::actor},
      // A match ends in a step, for each of its players.
      {"arena_victory", SimEventAudience::actor},
      {"arena_defeat", SimEventAudience::actor},
      // A player's own night reign, quests, story, dungeon and friend
      // teleports: told to that player alone, not to the players near it.
      {"night_reign_enlistment", SimEventAudience::actor},
      {"night_reign_run", SimEventAudience::actor},
      {"night_reign_wave_incoming", SimEventAudience::actor},
      {"night_reign_result", SimEventAudience::actor},
      {"night_reign_status", SimEventAudience::all},
      {"night_reign_markers", SimEventAudience::all},
      {"quest_progress", SimEventAudience::actor},
      {"quest_unlocked", SimEventAudience::actor},
      {"activity_unlocked", SimEventAudience::actor},
      {"quest_master_utility", SimEventAudience::actor},
      {"story_flags", SimEventAudience::actor},
      {"quest_reward", SimEventAudience::origin},
      {"dungeon_timer", SimEventAudience::actor},
      {"dungeon_reward_granted", SimEventAudience::actor},
      {"friend_teleport", SimEventAudience::actor},
      {"friend_teleport_declined", SimEventAudience::actor},
      {"friend_teleport_rejected", SimEventAudience::actor},
      {"friend_teleport_requested", SimEventAudience::actor},
  };
  for (const Case& c : cases) EXPECT_EQ(simEventAudienceForTag(c.tag), c.audience) << c.tag;
  EXPECT_EQ(simEventSubjectActorId(SimEvent(CombatStateEvent{.actorId = "x"})), "x");
}

// Delivery routes by kind and reads subjects from the record: the same answer
// as the tag lists and as a look at the written object, for every kind.
TEST(Audience, EveryKindsRouteIsItsTagsAndItsSubjectIsTheWrittenKey) {
  // Walks the kinds by number up to the count, so a newly added kind is checked here without a new
  // row. This needs the kinds numbered from 0 without gaps.
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    const auto kind = static_cast<EventKind>(k);
    const std::string_view tag = eventTag(kind);
    const SimEventRoute& route = simEventRoute(kind);
    EXPECT_EQ(route.audience, simEventAudienceForTag(tag)) << tag;
    EXPECT_EQ(route.listed, simEventAudienceIsListed(tag)) << tag;
    for (const int seed : {0, 4}) {
      const SimEvent e = sampleEvent(kind, seed);
      EXPECT_EQ(simEventAudience(e), route.audience) << tag;
      // The subject is compared just for events meant for one actor; for other audiences the route
      // alone decides.
      if (route.audience != SimEventAudience::actor || e.is<ChatEvent>()) continue;
      const wire::Json written = simEventToJson(e);
      const auto it = written.find(route.subjectKey);
      // A key that is missing or holds no string counts as an empty subject, and the reader must
      // return the same.
      const std::string want = it != written.end() && it->is_string() ? it->get<std::string>() : std::string();
      EXPECT_EQ(simEventSubjectActorId(e), want) << tag;
    }
  }
  // The loop takes the key it looks up from the route itself, so a wrong key could agree with
  // itself there. These three kinds name their receiver under a key other than "actorId" and are
  // therefore fixed by hand.
  EXPECT_EQ(simEventRoute(EventKind::TradeInviteReceivedEvent).subjectKey, "toActorId");
  EXPECT_EQ(simEventRoute(EventKind::ActivitySummonDeclinedEvent).subjectKey, "hostActorId");
  EXPECT_EQ(simEventRoute(EventKind::PartyInviteDeclinedEvent).subjectKey, "fromActorId");
}

TEST(WorldServices, ReleaseMatchComparesMajorMinorThenBuild) {
  struct Case {
    std::int64_t build;
    const char* release;
    WorldReleaseMatch want;
  };
  // The rows fit a world at release 1.7 and build 75. With build 0 the text decides by major and
  // minor, so a leading "v", the patch number and a suffix change nothing. Where the text is empty
  // or unreadable the build decides, as 80 is newer and 10 older. A major number too large for 64
  // bits reads as unknown and does not wrap round to some other release.
  const Case cases[] = {
      {0, "1.7.0", WorldReleaseMatch::same},  {0, "v1.7.99-beta", WorldReleaseMatch::same},
      {0, "1.6", WorldReleaseMatch::older},   {0, "1.8.0", WorldReleaseMatch::newer},
      {0, "2.0+x", WorldReleaseMatch::newer}, {0, "garbage", WorldReleaseMatch::unknown},
      {75, "", WorldReleaseMatch::same},      {80, "x", WorldReleaseMatch::newer},
      {10, "", WorldReleaseMatch::older},     {0, "99999999999999999999.1", WorldReleaseMatch::unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(worldReleaseMatchOf(c.build, c.release), c.want) << c.release << c.build;
}

TEST(WorldServices, CooldownTextAndLoginPose) {
  EXPECT_EQ(AccountPlayCooldown::formatRemaining(0), "00:00");
  // Part seconds round up, so 59.1 shows as a full minute and the clock does not read zero while
  // time is left. Negative values show as zero, and the text stops at 1440 minutes, one day.
  EXPECT_EQ(AccountPlayCooldown::formatRemaining(59.1), "01:00");
  EXPECT_EQ(AccountPlayCooldown::formatRemaining(-5), "00:00");
  EXPECT_EQ(AccountPlayCooldown::formatRemaining(1e12), "1440:00");
  const Timestamp start = timestampFromMillis(1'000'000);
  // The cooldown lasts 1200 seconds: 200 gone leaves 1000. Without a start there is nothing to
  // wait for.
  EXPECT_EQ(AccountPlayCooldown::remainingSeconds(start, start + std::chrono::seconds(200)), 1000);
  EXPECT_EQ(AccountPlayCooldown::remainingSeconds(std::nullopt, start), 0);
  // What the board counts down from: part seconds kept, nothing left once the
  // cooldown has run, however long ago it started.
  EXPECT_DOUBLE_EQ(AccountPlayCooldown::remainingSeconds(start, start + std::chrono::milliseconds(1500)), 1198.5);
  EXPECT_EQ(AccountPlayCooldown::remainingSeconds(start, start + std::chrono::seconds(1200)), 0);
  // 48 hours are 172,800 seconds, so a plain subtraction would give -171,600.
  EXPECT_EQ(AccountPlayCooldown::remainingSeconds(start, start + std::chrono::hours(48)), 0);

  // The numbers are floor, tile x and tile y. Floors -1200 and 104 fall back to (101, 107) on
  // floor 101, unless the first flag keeps the player on -1200. On floor 103 the tile matters:
  // (10, 10) stays, while (80, 90) falls back unless the last flag is set.
  EXPECT_EQ(resolveLoginWorldPose(false, -1200, 5, 5), (LoginWorldPose{101, 101, 107}));
  EXPECT_EQ(resolveLoginWorldPose(true, -1200, 5, 5), (LoginWorldPose{-1200, 5, 5}));
  EXPECT_EQ(resolveLoginWorldPose(false, 104, 5, 5), (LoginWorldPose{101, 101, 107}));
  EXPECT_EQ(resolveLoginWorldPose(false, 103, 80, 90), (LoginWorldPose{101, 101, 107}));
  EXPECT_EQ(resolveLoginWorldPose(false, 103, 80, 90, true), (LoginWorldPose{103, 80, 90}));
  EXPECT_EQ(resolveLoginWorldPose(false, 103, 10, 10), (LoginWorldPose{103, 10, 10}));
}

TEST(WorldServices, RatesJsonIsSanitised) {
  const WorldRates r =
      worldRatesFromJson(wire::Json{{"xp", 50}, {"drop", -3}, {"difficulty", "hard"}, {"regenRate", 1e9}});
  // Values out of range are brought into it and not refused: 50 comes down to 10, the drop of -3
  // up to 1, and the regeneration of 1e9 down to 10.
  EXPECT_EQ(r.xpMultiplier, 10);
  EXPECT_EQ(r.dropRateMultiplier, 1);
  EXPECT_EQ(r.difficulty, GameDifficulty::hard);
  EXPECT_EQ(r.regenRate, 10.0);
  // A value that is not an object gives the default rates, so a damaged record still yields usable
  // ones.
  EXPECT_EQ(worldRatesFromJson(wire::Json("x")), WorldRates{});
  EXPECT_EQ(worldRatesFromJson(worldRatesToJson(r)), r);
  // As an English player reads the rates: each part filled, joined by " - ".
  const auto english = [](const WorldRates& rates) {
    std::string out;
    for (const WorldRatesPart& part : worldRatesParts(rates)) {
      std::string text = part.text;
      for (const auto& [key, value] : part.values) {
        const std::string mark = "{" + key + "}";
        // Searches from the start after each replacement, so a mark used twice is filled twice. It
        // ends because the values, such as "1x", do not contain their own mark; one that did would
        // keep the loop running.
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), value);
      }
      out += (out.empty() ? "" : " - ") + text;
    }
    return out;
  };
  // Experience and loot share the first part and are shown even at 1x; the other parts appear when
  // they differ from the default.
  EXPECT_EQ(english(WorldRates{}), "1x XP - 1x loot");
  EXPECT_EQ(english(WorldRates{.xpMultiplier = 2, .difficulty = GameDifficulty::hard, .dropRate = 1.5,
                               .proficiencyRate = 0.5, .regenRate = 2.0}),
            "2x XP - 1.5x loot - Hard - 0.5x proficiency - 2x regen");
  // Text and values stay apart in a part, and one without marks, such as "Easy", carries no
  // values.
  EXPECT_EQ(worldRatesParts(WorldRates{.difficulty = GameDifficulty::easy}),
            (std::vector<WorldRatesPart>{{"{xp} XP - {loot} loot", {{"xp", "1x"}, {"loot", "1x"}}}, {"Easy", {}}}));
}

TEST(LoginQueue, KeepsOrderCapacityAndExpiry) {
  LoginQueue q({.capacity = 2, .retryAfterMs = 3000, .holdMs = 10'000});
  // With nobody waiting, a player may enter without having taken a place first.
  EXPECT_TRUE(q.mayEnter("a", 0));
  EXPECT_EQ(q.wait("a", 0)->position, 1);
  EXPECT_EQ(q.wait("b", 0)->position, 2);
  // Asking again keeps the place already held: the length stays 2, where a second entry for "b"
  // would make it 3.
  EXPECT_EQ(q.wait("b", 0)->length, 2);
  EXPECT_FALSE(q.wait("c", 0));      // full
  EXPECT_FALSE(q.mayEnter("b", 1));  // not at the front
  EXPECT_TRUE(q.mayEnter("a", 1));
  // Entering does not free the place by itself; leaving does, and that moves "b" to the front.
  q.leave("a");
  EXPECT_TRUE(q.mayEnter("b", 2));
  // A place not retried within the hold time is lost.
  EXPECT_TRUE(q.mayEnter("c", 20'000));
  // "b" last asked at 0 and the hold is 10,000 ms, so by 20,000 its place is gone. The size of 0
  // also shows that mayEnter gives "c" no place of its own.
  EXPECT_EQ(q.size(), 0u);
}

TEST(ServerLog, LineFormatQuotingAndThrottle) {
  ManualClock clock(timestampFromMillis(1'700'000'000'000));
  std::vector<std::string> lines;
  // At most 2 lines a second. The sink gets a view of the line, so it stores a copy. The vector is
  // declared before the log that writes to it and so outlives it.
  WorldSimLog log([&lines](std::string_view l) { lines.emplace_back(l); }, &clock, 2);
  log.error("player session fault", {{"clientId", "7"}, {"cause", "bad \"x\"\nnext"}});
  // A plain value such as 7 stays bare; one with spaces, quotes or a line break is quoted and
  // escaped, which keeps one event on one line of the log.
  EXPECT_EQ(
      lines.back(),
      "[2023-11-14T22:13:20.000Z] [world-sim] [ERROR] player session fault clientId=7 cause=\"bad \\\"x\\\"\\nnext\"");
  // Takes the second and last place of this second, after the error above; the next two lines are
  // dropped.
  log.info("b");
  log.info("dropped");
  log.info("dropped too");
  EXPECT_EQ(lines.size(), 2u);
  clock.advanceMillis(1000);
  log.warn("c");
  // The first line of the new second is preceded by the count of what was lost: 2 + 1 + 1 = 4
  // lines, with the count at index 2.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[2].find("[WARN] log lines dropped count=2"), std::string::npos);
  // The total is not reset once the count has been written.
  EXPECT_EQ(log.droppedLines(), 2);
}

// A stranger's flood of one kind is paced on its own: a few lines a second,
// then one line with the count left out once the second is over (told by the
// next line of any kind, or by the loop's flush when nothing else comes),
// while lines of other kinds and plain lines still go out.
TEST(ServerLog, PacesEachKindAndCountsWhatItLeftOut) {
  ManualClock clock(timestampFromMillis(1'700'000'000'000));
  std::vector<std::string> lines;
  // 200 lines a second in all and 3 for each kind. The test writes far fewer than 200, so what is
  // missing below was held back by the limit of its kind.
  WorldSimLog log([&lines](std::string_view l) { lines.emplace_back(l); }, &clock, 200, 3);
  const auto count = [&lines](std::string_view text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  for (int i = 0; i < 1000; ++i) log.writeLimited("refused", LogLevel::warn, "refused", {{"n", std::to_string(i)}});
  log.writeLimited("sign-in", LogLevel::warn, "sign-in failed");
  log.info("plain");
  // Of n = 0 to 999 the first three go out, which leaves 1000 - 3 = 997 for the count told later.
  EXPECT_EQ(count("[WARN] refused n="), 3);
  EXPECT_NE(lines[2].find("n=2"), std::string::npos);
  EXPECT_EQ(count("sign-in failed"), 1);
  EXPECT_EQ(count("plain"), 1);
  EXPECT_EQ(count("left out"), 0);
  // Told once the second is over, by whatever line comes next.
  clock.advanceMillis(1000);
  log.info("next second");
  ASSERT_EQ(count("left out"), 1);
  // The count stands before the line that set it off, so it is the second from the end.
  EXPECT_NE(lines[lines.size() - 2].find("[WARN] log lines left out kind=refused count=997"), std::string::npos);
  // The new second gives the kind its three lines afresh, and this takes one of them.
  log.writeLimited("refused", LogLevel::warn, "refused", {{"n", "again"}});
  EXPECT_EQ(count("n=again"), 1);
  EXPECT_EQ(count("left out"), 1);
  // With nothing else written, the loop's flush tells it.
  for (int i = 0; i < 10; ++i) log.writeLimited("refused", LogLevel::warn, "refused");
  // The second is not over yet, so the flush has nothing to tell.
  log.flushLeftOut();
  EXPECT_EQ(count("left out"), 1);
  clock.advanceMillis(1000);
  log.flushLeftOut();
  // A count is told once: the second flush finds it already cleared and adds no line.
  log.flushLeftOut();
  ASSERT_EQ(count("left out"), 2);
  // "again" had used one of the three places, so 2 of the 10 lines went out and 8 were left out.
  EXPECT_NE(lines.back().find("kind=refused count=8"), std::string::npos);
}

}  // namespace
}  // namespace quill::sim::testing
