/*
 * Steps the HUD's states, the handlers that turn world events into HUD text, and the solo game's
 * root component, then checks what the player would read or see. Small states such as the banner,
 * timer and offers are advanced by hand with update(seconds), so expiry needs no real clock.
 * Handler tests push events through GameWorldSimBridge::applyEvents, which wireBridgeHudHandlers
 * has tied to a GameHudState, and read back the banner and chat. Root tests place the hero in a
 * SoloWorld before building a GameWorldRoot on it. Drawing is judged from a RecordingCanvas's
 * commands or a QImage's pixels. classUnlockState() outlives a single test, so its user empties it
 * before and after.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/teleport_burst.h"
#include "components/game/hud/activity_summon_state.h"
#include "components/game/hud/chat_panel.h"
#include "components/game/hud/friend_teleport_state.h"
#include "components/game/hud/hud_state.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/instance_capacity.h"
#include "components/game/hud/quest_complete_state.h"
#include "components/game/overlays/doll_tutorial_guide.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/overlays/offscreen_threats.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "client/ui/interface_family.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/headless_floors.h"
#include "sim/map/floor_ids.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_catalog.h"
#include "sim/spells/spell_access.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "support/laid_text_styles.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

TEST(GameBannerState, ShowsForItsSecondsTakesTheOldOnesPlaceAndIsAChatLine) {
  GameHudState hud;
  hud.banner.show("first");
  // Shown without a duration, the banner has three seconds, so 0.1 s is left here. The second
  // banner must replace that remainder with its own six seconds; if the old time stayed in force,
  // the check after 5.9 s would find nothing.
  hud.update(2.9);
  ASSERT_TRUE(hud.banner.text().has_value());
  hud.banner.show("second", 6);
  hud.update(5.9);
  EXPECT_EQ(hud.banner.text(), "second");
  hud.update(0.2);
  EXPECT_FALSE(hud.banner.text().has_value());
  // The banner writes its text into the chat at the moment it is shown. Neither being replaced nor
  // running out takes that line back, so both texts are still here, in the order they were shown.
  ASSERT_EQ(hud.chat.lines().size(), 2u);
  EXPECT_EQ(hud.chat.lines()[0].text, "first");
  EXPECT_EQ(hud.chat.lines()[1].text, "second");
  // A duration that is no duration falls back to the default three seconds.
  hud.banner.show("third", std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(hud.banner.remainingSeconds(), GameBannerState::kDefaultSeconds);
}

TEST(InfoPopupState, IgnoresAnEmptyTextAndLastsFourSeconds) {
  InfoPopupState popup;
  // An empty text must not open a popup. Afterwards the four seconds are bracketed from both
  // sides: 3.9 s is still up, and 0.2 s more makes 4.1 and ends it.
  popup.show("");
  EXPECT_FALSE(popup.text().has_value());
  popup.show("Waystone");
  popup.update(3.9);
  EXPECT_EQ(popup.text(), "Waystone");
  popup.update(0.2);
  EXPECT_FALSE(popup.text().has_value());
}

TEST(ChatState, KeepsOnlyTheLatestLines) {
  ChatState chat;
  // Fifty lines more than the state keeps, each holding its own index. The oldest fifty, "0" to
  // "49", must fall out at the front, which leaves "50" first and kMaxLines + 49 last.
  for (std::size_t i = 0; i < ChatState::kMaxLines + 50; ++i) chat.addSystem(std::to_string(i));
  ASSERT_EQ(chat.lines().size(), ChatState::kMaxLines);
  EXPECT_EQ(chat.lines().front().text, "50");
  EXPECT_EQ(chat.lines().back().text, std::to_string(ChatState::kMaxLines + 49));
}

TEST(DungeonTimerState, ShowsPositiveTimesClampedToAYearAndHidesTheRest) {
  struct Case {
    double seconds;
    std::optional<double> shown;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A zero or negative time hides the timer, while a time that is too long is cut to the maximum.
  // NaN compares false with everything, so it needs a deliberate answer; here it reads as the
  // maximum and not as hidden.
  for (const Case& c : {Case{90, 90.0}, Case{0, std::nullopt}, Case{-4, std::nullopt},
                        Case{2 * DungeonTimerState::kMaxSeconds, DungeonTimerState::kMaxSeconds},
                        Case{nan, DungeonTimerState::kMaxSeconds}}) {
    DungeonTimerState timer;
    // The timer is put up first, so that the cases expecting nothing show that a report takes a
    // standing timer down, and not merely that a new timer starts hidden.
    timer.apply(100);
    timer.apply(c.seconds);
    EXPECT_EQ(timer.remainingSeconds(), c.shown) << c.seconds;
  }
  // Counting down by itself ends differently from a report of zero: 1.5 s less 5 s stops at 0.0,
  // which is still a shown value and neither negative nor empty. The timer stays on display at
  // zero until a report removes it.
  DungeonTimerState timer;
  timer.apply(1.5);
  timer.update(5);
  EXPECT_EQ(timer.remainingSeconds(), 0.0);
}

TEST(FormatCountdown, RoundsUpToWholeSecondsWithHoursFromAnHourOn) {
  // Rounding up comes before the split into minutes and seconds, so 59.5 becomes 60 and reads
  // "1:00" instead of "0:60", and 61.2 becomes 62. From 3600 on the hours come first and the
  // minutes take two digits: 3725 is 3600 + 2 * 60 + 5, "1:02:05". Negative time reads as zero.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0:00"}, {0.2, "0:01"}, {59.5, "1:00"}, {61.2, "1:02"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {-3, "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(formatCountdown(seconds), text) << seconds;
}

TEST(BridgeHudTexts, AreTheWorldsSentences) {
  EXPECT_EQ(hunterClassChatLine("fireMage"), "You have become a Fire Mage!");
  EXPECT_EQ(arenaDefeatText("timeout"), "The arena timer expired.");
  EXPECT_EQ(arenaDefeatText("defeat"), "Defeated in the arena.");
  // A name of nothing but spaces counts as no name and gives way to the fallback; a real one is
  // trimmed at both ends. The sentences built from player names further down rely on both halves.
  EXPECT_EQ(nameOr("   ", "A player"), "A player");
  EXPECT_EQ(nameOr(" Mira ", "A player"), "Mira");
  EXPECT_EQ(bossChestFadingText(29.6), "Your boss chest fades in 30 s.");
  // Two ways to the same sentence: a failure, even when it carries an item id, and a success whose
  // ring id is 0. A success that names no ring is told as a failed forge.
  EXPECT_EQ(holyForgeLifeRingText(false, 77), "Forge failed — both rings were consumed");
  EXPECT_EQ(holyForgeLifeRingText(true, 0), "Forge failed — both rings were consumed");
  // A failed tempering down to nothing says so after the item's name.
  const std::string reset = highForgeText(1, false, 0);
  EXPECT_TRUE(reset.ends_with(" forge failed — reset to +0")) << reset;
  EXPECT_TRUE(highForgeText(1, false, 3).ends_with(" forge failed — dropped to +3"));
  EXPECT_TRUE(highForgeText(1, true, 4).ends_with(" tempered to +4"));
}

// A bridge wired to a HUD of its own, for one test or one table row. The session's lambdas capture
// this and read connected and sessionId at each call, so a test may change either after
// construction and the handlers follow. For the same reason the object must stay where it was
// built: in a copy or a moved one the lambdas would still read the first object.
struct HudBridge {
  std::string sessionId;
  bool connected = false;
  GameWorldSimBridge bridge{nullptr, GameWorldSimBridge::Session{
                                         .isSimAuthority = nullptr,
                                         .linkConnected = [this] { return connected; },
                                         .sessionActorId = [this] { return sessionId; },
                                     }};
  GameHudState hud;
  // Wiring is done in the constructor's body, once both bridge and hud exist. The empty hooks name
  // no hero, and a bot's arrival is told all the same in the table below; the floor comparison has
  // its own test with a hero given.
  HudBridge() { wireBridgeHudHandlers(bridge, hud, {}); }
};

TEST(BridgeHudHandlers, TellThePlayerWhatTheWorldDecidedForItsHeroOnly) {
  // What one event leaves in the HUD, with nullopt for nothing at all. Since a banner also writes
  // itself into the chat, a row with a banner expects the same words twice, and a row with chat
  // alone is news that must not raise a banner.
  struct Case {
    sim::SimEvent event;
    std::optional<std::string> banner;
    std::optional<std::string> chat;
  };
  // The rows pair a message for the hero with near misses. Events addressed to p-9 or p-3 must
  // leave no trace; 4 of 5 kills says nothing where 5 of 5 does. A reason outside the known ones,
  // like the one holding markup, gets a fixed sentence and is not echoed to the player. Blank
  // names become "A player" or "A party member", and padded ones are trimmed.
  const std::vector<Case> cases = {
      {sim::QuestUnlockedEvent{.actorId = "local", .questId = "q", .title = "", .message = "A new task"}, "A new task",
       "A new task"},
      {sim::QuestUnlockedEvent{.actorId = "p-9", .questId = "q", .title = "", .message = "Not mine"}, std::nullopt,
       std::nullopt},
      {sim::QuestProgressEvent{.actorId = "local", .questId = "q", .kills = 5, .count = 5}, "Quest objective complete!",
       "Quest objective complete!"},
      {sim::QuestProgressEvent{.actorId = "local", .questId = "q", .kills = 4, .count = 5}, std::nullopt, std::nullopt},
      {sim::QuestTurnInRejectedEvent{.actorId = "local", .questId = "q", .reason = "objective_incomplete"},
       "Quest objective is not complete yet.", "Quest objective is not complete yet."},
      {sim::QuestTurnInRejectedEvent{.actorId = "local", .questId = "q", .reason = "potion_cap"},
       "You carry too many potions (max 100 per type) \u2014 use or stash some to claim the reward.",
       "You carry too many potions (max 100 per type) \u2014 use or stash some to claim the reward."},
      {sim::QuestTurnInRejectedEvent{.actorId = "local", .questId = "q", .reason = "<b>free gold</b>"},
       "Cannot complete this quest right now.", "Cannot complete this quest right now."},
      {sim::QuestTurnInRejectedEvent{.actorId = "p-9", .questId = "q", .reason = "missing_items"}, std::nullopt,
       std::nullopt},
      {sim::StoryFlagsEvent{.actorId = "local", .flags = {"a"}, .clearedFlags = {}, .message = ""}, std::nullopt,
       std::nullopt},
      {sim::ArenaDefeatEvent{.actorId = "local", .botClassId = "", .reason = "timeout"}, "The arena timer expired.",
       "The arena timer expired."},
      {sim::ArenaCooldownClearedEvent{.actorId = "local"}, std::nullopt, "Arena cooldown cleared."},
      {sim::DezoduActivityCooldownClearedEvent{.actorId = "local"}, std::nullopt, "Activity cooldown cleared."},
      {sim::PartyInviteDeclinedEvent{.fromActorId = "local", .toActorId = "p-2", .toName = " "},
       "A player declined your party invite.", "A player declined your party invite."},
      {sim::PartyInviteReceivedEvent{.fromActorId = "p-2", .fromName = "Mira", .toActorId = "local", .toName = ""},
       std::nullopt, "Mira invited you to a party."},
      {sim::PartyInviteReceivedEvent{
           .fromActorId = "", .fromName = "Mira", .toActorId = "local", .toName = "", .fromWorldId = "world-5"},
       std::nullopt, "Mira invited you to a party in another world. Accepting takes you there."},
      {sim::ActivitySummonDeclinedEvent{.hostActorId = "local", .memberActorId = "p-2", .memberName = ""},
       "A party member declined to join your activity.", "A party member declined to join your activity."},
      {sim::ActivitySummonDeclinedEvent{.hostActorId = "local", .memberActorId = "p-2", .memberName = " Mira "},
       "Mira declined to join your activity.", "Mira declined to join your activity."},
      {sim::ActivitySummonOfferedEvent{.fromActorId = "p-2",
                                       .fromName = "Mira",
                                       .toActorId = "local",
                                       .classId = "c",
                                       .activityTitle = "the Drowned Crypt",
                                       .instanceId = "i-1",
                                       .expiresInSeconds = 60},
       std::nullopt, "Mira invites you to the Drowned Crypt."},
      {sim::ActivitySummonOfferedEvent{.fromActorId = "p-2",
                                       .fromName = "Mira",
                                       .toActorId = "p-3",
                                       .classId = "c",
                                       .activityTitle = "the Drowned Crypt",
                                       .instanceId = "i-1",
                                       .expiresInSeconds = 60},
       std::nullopt, std::nullopt},
      {sim::ActivitySummonRejectedEvent{.actorId = "local", .reason = "busy"},
       "Leave your current dungeon or arena first.", "Leave your current dungeon or arena first."},
      {sim::ActivitySummonRejectedEvent{.actorId = "local", .reason = "unavailable"}, "Could not join the activity.",
       "Could not join the activity."},
      {sim::ActivitySummonRejectedEvent{.actorId = "p-3", .reason = "busy"}, std::nullopt, std::nullopt},
      {sim::TradeCompletedEvent{.actorId = "local", .tradeId = "t", .inventory = {}, .gold = 0}, "Trade completed.",
       "Trade completed."},
      {sim::ActorJoinedEvent{.actorId = "vp-1", .name = "[Bot] Ash"}, std::nullopt, "Spawned [Bot] Ash"},
      {sim::ActorJoinedEvent{.actorId = "p-3", .name = "Ash"}, std::nullopt, std::nullopt},
      {sim::ItemSalvagedEvent{.actorId = "local", .success = false}, "Salvage failed", "Salvage failed"},
      {sim::BossSummonedEvent{.creatureId = 1, .floorId = 100, .text = "A warden rises."}, std::nullopt,
       "A warden rises."},
  };
  for (const Case& c : cases) {
    // A new bridge and HUD for each row, so a text found below can only have come from this row's
    // event, and an empty HUD is not hidden by an earlier line.
    HudBridge h;
    h.bridge.applyEvents({c.event});
    EXPECT_EQ(h.hud.banner.text(), c.banner) << c.event.tag();
    const std::optional<std::string> chat =
        h.hud.chat.lines().empty() ? std::nullopt : std::optional<std::string>(h.hud.chat.lines().back().text);
    EXPECT_EQ(chat, c.chat) << c.event.tag();
    // A handler that failed half way could leave the HUD empty, which the rows expecting nullopt
    // would accept. The fault count tells silence on purpose from silence by failure.
    EXPECT_EQ(h.bridge.handlerFaults(), 0) << h.bridge.lastHandlerFault();
  }
}

TEST(BridgeHudHandlers, TravelSaysWhereTheWorldTookTheHeroAndWhyAStepWasRefused) {
  using Phase = sim::HiddenPocketPhase;
  const auto pocket = [](std::string actor, Phase phase, std::int64_t seconds, std::int64_t bonus) {
    return sim::HiddenPocketEvent{.actorId = std::move(actor),
                                  .pocketId = "glade",
                                  .pocketName = "The Glade",
                                  .phase = phase,
                                  .remainingSeconds = seconds,
                                  .xpBonusPct = bonus};
  };
  const auto waygate = [](std::string npc, std::string mark) {
    return sim::WaygateTravelEvent{.actorId = "local", .npcId = std::move(npc), .markNpcId = std::move(mark)};
  };
  const auto refused = [](std::string actor, std::string reason) {
    return sim::MoveRejectedEvent{.actorId = std::move(actor), .floorId = 100, .reason = std::move(reason)};
  };
  // The greeting is built from the catalog's own name for the land, so renaming it does not break
  // the row. The lookup is asserted first because the table dereferences the pointer while it is
  // being built.
  const sim::Land* kemet = sim::Lands::byId("kemet");
  ASSERT_NE(kemet, nullptr);
  struct Case {
    sim::SimEvent event;
    std::optional<std::string> banner;
    // The full time the banner was given, since no update runs between the event and the check: 6
    // for the pocket, 5 for waygates and 3 for the default. A HUD without a banner reports 0,
    // which the silent rows expect.
    double seconds;
  };
  // Times are rounded up to the unit they are told in: 61 s is "2 minutes" in the pocket and "2
  // min" at the waygate, while the warning counts in seconds. A bonus of 0 leaves the experience
  // clause out, and an empty mark leaves out the return mark. Ids that no catalog entry answers
  // to, such as "nobody" or "atlantis", give no banner instead of a sentence with a gap. Some
  // reasons carry a detail after a colon, which names the passage or the level.
  const std::vector<Case> cases = {
      {pocket("local", Phase::entered, 61, 0), "The Glade: 2 minutes.", 6},
      {pocket("local", Phase::entered, 120, 15), "The Glade: 2 minutes, +15% experience.", 6},
      {pocket("local", Phase::warning, 30, 15),
       "The Glade fades in 30 seconds. Offer again at the altar inside to stay.", 6},
      {pocket("local", Phase::expired, 0, 0), "The Glade fades. You are back at the altar.", 6},
      {pocket("local", Phase::left, 0, 0), "You leave The Glade.", 6},
      {pocket("p-2", Phase::entered, 600, 0), std::nullopt, 0},
      {waygate("nebet", ""), "The Night Flight carries you.", 5},
      {waygate("modgud", "modgud"), "The Bridgefall carries you. A return mark burns for 20 minutes.", 5},
      {waygate("nobody", "nobody"), std::nullopt, 0},
      {sim::ShipVoyageEvent{.actorId = "local", .landId = "kemet"}, "Welcome to " + kemet->name, 3},
      {sim::ShipVoyageEvent{.actorId = "local", .landId = "atlantis"}, std::nullopt, 0},
      {sim::ShipVoyageEvent{.actorId = "p-2", .landId = "kemet"}, std::nullopt, 0},
      {refused("local", "passage_sealed:passage.gjallar_bridge"),
       "Modgud has not opened the Gjallar Bridge for you yet.", 3},
      {refused("local", "activity_item_required"), "You need the required item to start this activity.", 3},
      {refused("local", "instance_cooldown"), "That dungeon is not ready yet.", 3},
      {refused("p-2", "passage_sealed:passage.gjallar_bridge"), std::nullopt, 0},
      // Said elsewhere (the gate over the hero) or not worth a line.
      {refused("local", "level_required:12"), std::nullopt, 0},
      {refused("local", "blocked"), std::nullopt, 0},
      {sim::WaygateRejectedEvent{.actorId = "local", .npcId = "nebet", .reason = "cooldown", .remainingSeconds = 61},
       "The waygates need to rest: 2 min left.", 5},
      {sim::WaygateRejectedEvent{.actorId = "local", .npcId = "nebet", .reason = "level_required", .requiredLevel = 30},
       "Level 30 required for that road.", 5},
      {sim::WaygateRejectedEvent{.actorId = "p-2", .npcId = "nebet", .reason = "cooldown"}, std::nullopt, 0},
      {sim::ShipVoyageRejectedEvent{.actorId = "local", .landId = "kemet", .reason = "not_enough_gold"},
       "You need 150 gold to pay for the voyage.", 3},
      {sim::ShipVoyageRejectedEvent{.actorId = "p-2", .landId = "kemet", .reason = "not_enough_gold"}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    HudBridge h;
    h.bridge.applyEvents({c.event});
    EXPECT_EQ(h.hud.banner.text(), c.banner) << c.event.tag();
    EXPECT_DOUBLE_EQ(h.hud.banner.remainingSeconds(), c.seconds) << c.event.tag();
    EXPECT_EQ(h.bridge.handlerFaults(), 0) << h.bridge.lastHandlerFault();
  }
}

TEST(BridgeHudHandlers, AWalkHeldIntoASealIsToldOnceWhileTheBannerStands) {
  HudBridge h;
  const sim::MoveRejectedEvent sealed{
      .actorId = "local", .floorId = -202, .reason = "passage_sealed:passage.gjallar_bridge"};
  // A held key is refused step after step with the same event. While the first banner still stands
  // the repeats add nothing, so five refusals make one chat line and not five.
  for (int step = 0; step < 5; ++step) h.bridge.applyEvents({sealed});
  ASSERT_EQ(h.hud.chat.lines().size(), 1u);
  // Only the banner is stepped, just past its three seconds. With it gone the same refusal counts
  // as news again: the banner returns and a second chat line is written.
  h.hud.banner.update(3.1);
  ASSERT_FALSE(h.hud.banner.text().has_value());
  h.bridge.applyEvents({sealed});
  EXPECT_EQ(h.hud.chat.lines().size(), 2u);
  EXPECT_EQ(h.hud.banner.text(), "Modgud has not opened the Gjallar Bridge for you yet.");
}

TEST(BridgeHudTexts, ASignStaysUpLongerForEveryLineOrFiftyCharactersUpToTenSeconds) {
  // This string tells counting characters from counting bytes: 100 characters give 4 + 2 = 6
  // seconds, whereas its 200 bytes would give 4 + 4 = 8.
  const std::string accented = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "\u00e9";  // two bytes, one character
    return s;
  }();
  // The time is 4 seconds plus the larger of two counts, the line breaks and the whole fifties of
  // characters, up to 10 in all. The row with 120 characters and two breaks shows that they are
  // not added: 120 / 50 gives 2, the breaks give 2, and the answer is 6 and not 8. Forty-nine
  // characters earn nothing and fifty earn one second. Six breaks or 300 characters are enough to
  // reach the ceiling.
  const struct {
    std::string message;
    double seconds;
  } cases[] = {
      {"", 4},
      {std::string(49, 'a'), 4},
      {std::string(50, 'a'), 5},
      {std::string(59, 'a') + "\n" + std::string(59, 'a') + "\n", 6},  // 120 characters, two breaks
      {"a\nb\nc\nd\ne\n", 9},
      {std::string(20, '\n'), 10},
      {std::string(300, 'a'), 10},
      {accented, 6},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(signPopupSeconds(c.message), c.seconds) << c.message.size();
}

TEST(BridgeHudHandlers, AnswersToTheSubmitterFollowTheSessionsActorId) {
  HudBridge h;
  // In the table of events the session id is empty and "local" is accepted as the submitter. Once
  // the session has an id, "local" no longer matches, which the first event below shows.
  h.sessionId = "p-42";
  // Offline the hero's events carry "local", but a party's answer is
  // addressed to the id this client submits under.
  h.bridge.applyEvents({sim::PartyInviteDeclinedEvent{.fromActorId = "local", .toActorId = "x", .toName = "Bo"}});
  EXPECT_FALSE(h.hud.banner.text().has_value());
  h.bridge.applyEvents({sim::PartyInviteDeclinedEvent{.fromActorId = "p-42", .toActorId = "x", .toName = "Bo"}});
  EXPECT_EQ(h.hud.banner.text(), "Bo declined your party invite.");
}

TEST(BridgeHudHandlers, OnlyAFirstHunterClassIsCelebratedInTheChat) {
  HudBridge h;
  // Being assigned "none" is not a class: it writes nothing, and it does not use up the first time
  // either, since the archer that follows is still celebrated.
  h.bridge.applyEvents({sim::HunterClassAssignedEvent{.actorId = "local", .hunterClassId = "none"}});
  EXPECT_TRUE(h.hud.chat.lines().empty());
  h.bridge.applyEvents({sim::HunterClassAssignedEvent{.actorId = "local", .hunterClassId = "archer"}});
  ASSERT_EQ(h.hud.chat.lines().size(), 1u);
  EXPECT_EQ(h.hud.chat.lines().back().text, "You have become a Archer!");
  // The hero already holds a class, so this is a change and not a first one; the count stays at
  // the archer's single line.
  h.bridge.applyEvents({sim::HunterClassAssignedEvent{.actorId = "local", .hunterClassId = "stalker"}});
  EXPECT_EQ(h.hud.chat.lines().size(), 1u);
  // Online the chat says it too.
  HudBridge online;
  online.connected = true;
  online.bridge.applyEvents({sim::HunterClassAssignedEvent{.actorId = "local", .hunterClassId = "archer"}});
  ASSERT_EQ(online.hud.chat.lines().size(), 1u);
  EXPECT_EQ(online.hud.chat.lines().back().text, "You have become a Archer!");
}

TEST(BridgeHudHandlers, AQuestRewardAndAFirstClassWaitForTheHerosAcknowledgementButAnArenaWinDoesNot) {
  HudBridge h;
  // The unlock state is shared by the whole process, and an earlier test may have left a class
  // waiting. It is emptied before the subscription below is made, so that this dismissal is not
  // counted in classesTold.
  classUnlockState().dismiss();
  int classesTold = 0;
  // The callback writes to a local counter, which is declared first so that it outlives the
  // subscription.
  const Subscription watch(classUnlockState(), [&] { ++classesTold; });
  h.bridge.applyEvents({sim::QuestRewardEvent{.actorId = "p-9", .questId = "q", .gainedExperience = 5},
                        sim::ArenaVictoryEvent{.actorId = "p-9"},
                        sim::HunterClassAssignedEvent{.actorId = "p-9", .hunterClassId = "archer"}});
  EXPECT_FALSE(classUnlockState().pendingClass().has_value()) << "another player's class";
  EXPECT_FALSE(h.hud.questComplete.reward().has_value());
  int told = 0;
  h.hud.questComplete.changed = [&told] { ++told; };
  // One batch holds a quest reward, an arena win and two class assignments, all for the hero. The
  // item line with class id 0 names no item and must be dropped from the card, while the 12 gold
  // becomes an item line of its own ahead of the rest.
  h.bridge.applyEvents(
      {sim::QuestRewardEvent{.actorId = "local",
                             .questId = "no_such_quest",
                             .gainedExperience = 40,
                             .gainedGold = 12,
                             .items = {{.itemClassId = 0, .count = 3}, {.itemClassId = 10302, .count = 2}}},
       sim::ArenaVictoryEvent{.actorId = "local", .botClassId = "b", .gainedExperience = 0, .goldGained = 30},
       sim::HunterClassAssignedEvent{.actorId = "local", .hunterClassId = "archer"},
       sim::HunterClassAssignedEvent{.actorId = "local", .hunterClassId = "stalker"}});
  // The quest's card: its id for an unknown quest, the gold first as coins,
  // then the item lines that name an item.
  ASSERT_TRUE(h.hud.questComplete.reward().has_value());
  EXPECT_EQ(*h.hud.questComplete.reward(),
            (QuestCompleteReward{
                .title = "no_such_quest", .experience = 40, .items = {{kQuestGoldItemClassId, 12}, {10302, 2}}}));
  // One notification from the whole batch: the quest reward put up the card, and the arena win did
  // not touch it.
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(h.hud.questComplete.dismiss());
  EXPECT_FALSE(h.hud.questComplete.dismiss()) << "nothing left to put away";
  // The first dismissal notified, 1 + 1 = 2, and the second, which returned false, did not. A
  // listener is told when the card changes and not whenever dismiss() is called.
  EXPECT_EQ(told, 2);
  // The arena win has a card of its own (fed by the arena state), so only
  // the first class waits here; the second class is no first class.
  EXPECT_EQ(classUnlockState().pendingClass(), sim::HunterClass::archer);
  EXPECT_EQ(classesTold, 1);
  EXPECT_EQ(h.hud.chat.lines().back().text, "You have become a Archer!");
  // Leaves the shared state empty for whichever test runs next in this process. By now classesTold
  // has been checked, so a notification from this call does no harm.
  classUnlockState().dismiss();
  EXPECT_FALSE(classUnlockState().pendingClass().has_value());
}

TEST(QuestCompleteItems, AnItemReadsAsItsBareNameForOneAndWithItsCountForMore) {
  EXPECT_EQ(questCompleteItemText({kQuestGoldItemClassId, 1}), "Gold Coins");
  EXPECT_EQ(questCompleteItemText({kQuestGoldItemClassId, 12}), "Gold Coins \u00d712");
  // An id the catalog lacks is still shown, by its number, so that a reward is not silently
  // missing from the card. The count is added in the same way as for a known item.
  EXPECT_EQ(questCompleteItemText({987654321, 2}), "Item #987654321 \u00d72");
}

TEST(QuestCompleteItems, TheCardThanksTheOneWhoseBoardTookTheQuestIn) {
  // The letter is handed to the harbour's captain, who keeps no board: it is
  // turned in at Dezodu's, so it is Dezodu who acknowledges the work.
  const auto solo = std::make_shared<SoloWorld>(dataFolder());  // loads the pack's quests
  // The catalog is asked through static functions and answers from what building the SoloWorld
  // loaded. The world must therefore be made first, though nothing else here uses it. Asserting
  // the quest keeps a renamed id from looking like a wrong receiver.
  ASSERT_NE(sim::QuestCatalog::questById("watch_letter_for_brann"), nullptr);
  EXPECT_EQ(questCompleteRewardFrom(sim::QuestRewardEvent{.actorId = "local", .questId = "watch_letter_for_brann"})
                .receiver,
            "Dezodu");
  // The rat in the burrows keeps a board of his own and takes his finding in.
  ASSERT_NE(sim::QuestCatalog::questById("qm_nib_a_talking_rat"), nullptr);
  EXPECT_EQ(questCompleteRewardFrom(sim::QuestRewardEvent{.actorId = "local", .questId = "qm_nib_a_talking_rat"})
                .receiver,
            "Nib Greywhisker");
}

TEST(SpellsUnlockedBetween, NamesEachSpellOnceAtTheLevelThatOpensIt) {
  // The range leaves out its lower level and includes its upper one, so going from 5 to 5 opens
  // nothing, and a range that runs backwards is empty too.
  EXPECT_TRUE(spellsUnlockedBetween(std::nullopt, 5, 5).empty());
  EXPECT_TRUE(spellsUnlockedBetween(std::nullopt, 9, 3).empty());
  const std::vector<std::int64_t> all = spellsUnlockedBetween(std::nullopt, 1, 200);
  ASSERT_FALSE(all.empty());
  // Split at every level, the two halves hold exactly the whole, and each
  // spell lies on the side of its own unlock level.
  for (std::int64_t split = 1; split < 200; split += 7) {
    // The lower half reaches up to and including the split, the upper half starts just above it.
    // At split 1 the lower half is empty and the upper one is the whole list. A spell that unlocks
    // exactly at the split belongs to the lower half, so a hero levelling in two steps is told of
    // it once.
    std::vector<std::int64_t> both = spellsUnlockedBetween(std::nullopt, 1, split);
    for (const std::int64_t id : both) EXPECT_LE(sim::SpellUnlocks::unlockLevelFor(id), split);
    const std::vector<std::int64_t> later = spellsUnlockedBetween(std::nullopt, split, 200);
    for (const std::int64_t id : later) EXPECT_GT(sim::SpellUnlocks::unlockLevelFor(id), split);
    both.insert(both.end(), later.begin(), later.end());
    // Joined halves need not come in the order of the whole list, so both are sorted. Comparing
    // the vectors in full also catches a spell named in both halves, since the joined list would
    // then be longer.
    std::vector<std::int64_t> sortedAll = all;
    std::sort(both.begin(), both.end());
    std::sort(sortedAll.begin(), sortedAll.end());
    EXPECT_EQ(both, sortedAll) << split;
  }
}

// Every client hears of every bot, to place it: only one that comes to the
// hero's floor is told in the chat, not another player's arena champion.
TEST(BridgeHudHandlers, ABotIsToldOnlyWhenItComesToTheHerosFloor) {
  sim::HeadlessActor hero("local", 300, 0, 0);
  struct Case {
    sim::ActorJoinedEvent joined;
    std::optional<std::string> chat;
  };
  // Two things must hold for the line to be written: the arrival is a bot, and it comes to floor
  // 300, where the hero stands. The second row fails on the floor and the third on being a player,
  // so neither condition can be dropped unnoticed.
  const std::vector<Case> cases = {
      {{.actorId = "vp-1", .name = "[Bot] Swordsman", .floorId = 300}, "Spawned [Bot] Swordsman"},
      {{.actorId = "vp-2", .name = "[Bot] Swordsman", .floorId = 103}, std::nullopt},
      {{.actorId = "p-3", .name = "Ash", .floorId = 300}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Built by hand because HudBridge wires its handlers with empty hooks, and this test needs one
    // that returns the hero. The hook hands out the address of the local actor, which is declared
    // before the bridge and so outlives it.
    GameWorldSimBridge bridge{nullptr, GameWorldSimBridge::Session{
                                           .isSimAuthority = nullptr,
                                           .linkConnected = [] { return false; },
                                           .sessionActorId = [] { return std::string("local"); },
                                       }};
    GameHudState hud;
    wireBridgeHudHandlers(bridge, hud, {.hero = [&hero] { return &hero; }});
    bridge.applyEvents({sim::SimEvent(c.joined)});
    const std::optional<std::string> chat =
        hud.chat.lines().empty() ? std::nullopt : std::optional<std::string>(hud.chat.lines().back().text);
    EXPECT_EQ(chat, c.chat) << c.joined.actorId << " on floor " << c.joined.floorId;
    EXPECT_EQ(bridge.handlerFaults(), 0) << bridge.lastHandlerFault();
  }
}

TEST(BridgeHudHandlers, TheDungeonTimerFollowsTheWorldsReports) {
  HudBridge h;
  h.bridge.applyEvents({sim::DungeonTimerEvent{.actorId = "local", .remainingSeconds = 125}});
  EXPECT_EQ(h.hud.dungeonTimer.remainingSeconds(), 125.0);
  h.bridge.applyEvents({sim::DungeonTimerEvent{.actorId = "p-7", .remainingSeconds = 5}});
  EXPECT_EQ(h.hud.dungeonTimer.remainingSeconds(), 125.0);
  // A reported zero removes the timer altogether, which is how the world says that no time is
  // running. The report for p-7 above left the hero's 125 as it was.
  h.bridge.applyEvents({sim::DungeonTimerEvent{.actorId = "local", .remainingSeconds = 0}});
  EXPECT_FALSE(h.hud.dungeonTimer.remainingSeconds().has_value());
}

TEST(HeroVitals, ClampsToTheMaximaAndNeverDividesByZero) {
  sim::HeadlessActor a("local", 101, 0, 0);
  a.hp = 140;
  a.maxHp = 0;
  a.mana = -5;
  a.maxMana = 40;
  a.gold = 77;
  // The maxima are settled first and the values clamped to them afterwards. A maxHp of 0 becomes
  // 1, so that the bar has something to divide by, and the 140 hp then comes down to that 1. Mana
  // of -5 rises to 0.
  const HeroVitals v = heroVitalsOf(a);
  EXPECT_EQ(v.maxHp, 1);
  EXPECT_EQ(v.hp, 1);
  EXPECT_EQ(v.mana, 0);
  EXPECT_EQ(v.gold, 77);
  EXPECT_GE(v.levelProgress, 0.0);
  EXPECT_LE(v.levelProgress, 1.0);
}

// The view's buttons start below the strip and the purse line under it:
// all the bar draws, the purse line in a fight (its longest) included,
// stays above them and left of the column's right edge under the strip.
TEST(HeroVitalsBar, DrawsWithinTheStripAndThePurseLineTheViewsButtonsStayClearOf) {
  // The widest contents for the strip: five-digit values on both sides of each bar, a three-digit
  // level, a purse of thirteen digits and the fight's addition to the line. A shorter line would
  // pass without showing whether the longest one fits.
  HeroVitals v{.hp = 99999,
               .maxHp = 99999,
               .mana = 99999,
               .maxMana = 99999,
               .level = 120,
               .gold = 9'000'000'000'000,
               .levelProgress = 0.5,
               .inFight = true};
  // The bar is given a function and not the values, and asks it when it needs them. It captures v
  // by reference, so v has to live as long as the bar does.
  HeroVitalsBar bar([&] { return std::optional<HeroVitals>(v); });
  engine::RecordingCanvas canvas;
  bar.render(canvas);
  ASSERT_FALSE(canvas.draws().empty());
  const TopBarGeometry& g = bar.geometry();
  for (const auto& c : canvas.draws()) {
    const engine::Rect r = c.deviceRect();
    // A text's rim reaches two pixels past its line.
    EXPECT_GE(r.top, -2) << c.text;
    EXPECT_LE(r.bottom, g.bottom() + HeroVitalsBar::kPurseHeight + (c.text.empty() ? 0 : 2)) << c.text;
    // What reaches below the strip shares its rows with the side buttons, so it is bounded on the
    // right as well. The half pixel keeps pieces that merely end on the strip's lower edge out of
    // this stricter check.
    if (r.bottom > g.bottom() + 0.5) {
      EXPECT_LE(r.right, TopBarCorner::kRight + 2) << c.text;
    }
  }
}

// The tutorial's chevron and the threat arrows stand at the world window's
// edge, where the hotbar and the side buttons lie: drawn after them, a
// chevron covered a hotbar slot. Every HUD panel is drawn over them.
TEST(GameWorldRoot, EdgeArrowsAreDrawnBeneathEveryHudPanel) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->onGameResize({1280, 720});
  (void)root->load();
  root->mount();
  root->update(1.0 / 60);
  const std::vector<engine::Component::Ptr> drawn = root->hud().children().toList();
  const auto isEdgeArrow = [](const engine::Component::Ptr& c) {
    return dynamic_cast<DollTutorialGuide*>(c.get()) != nullptr ||
           dynamic_cast<OffscreenThreatArrows*>(c.get()) != nullptr;
  };
  // Both arrow layers must be present before their order means anything; with none in the list the
  // check at the end would pass by itself. The hotbar is asserted below for the same reason.
  ASSERT_EQ(std::count_if(drawn.begin(), drawn.end(), isEdgeArrow), 2);
  const auto hotbar = std::find_if(drawn.begin(), drawn.end(), [](const engine::Component::Ptr& c) {
    return dynamic_cast<HotbarView*>(c.get()) != nullptr;
  });
  ASSERT_NE(hotbar, drawn.end()) << "no hotbar to compare with";
  // Render order is list order: the arrows first, then the panels.
  const auto firstPanel = std::find_if_not(drawn.begin(), drawn.end(), isEdgeArrow);
  // From the first child that is not an arrow, no arrow may follow. Arrow, arrow, panel passes;
  // arrow, panel, arrow fails on the last one.
  EXPECT_EQ(std::find_if(firstPanel, drawn.end(), isEdgeArrow), drawn.end())
      << "an edge arrow is drawn after a HUD panel";
}

// The off-screen attack arrows follow their setting frame by frame: turned
// off they go at once, while the tracker keeps the attacker (and counts it
// down), so turned on again within its hold the arrow is back.
TEST(GameWorldRoot, TheThreatArrowsFollowTheirSettingWhileTheTrackerKeepsCounting) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  // The root's hook captures this flag by reference, so changing it between frames acts like the
  // player changing the setting, without rebuilding the root. It is declared before the root and
  // outlives it.
  bool arrows = true;
  auto root =
      std::make_shared<GameWorldRoot>(solo, WorldRootHooks{.offscreenAttackArrows = [&arrows] { return arrows; }});
  root->onGameResize({1280, 720});
  (void)root->load();
  root->mount();
  const sim::HeadlessActor* hero = solo->hero();
  ASSERT_NE(hero, nullptr);
  // Far to the east of the hero, well outside the view.
  root->threats().note(77, hero->x + 200 * 16, hero->y);
  // An arrow is recognised in the recording by its fill: a polygon in this colour at half opacity.
  // If the arrow's fill is restyled, this value has to change with it, or the count falls to 0 in
  // every step.
  const engine::Color arrowFill = engine::Color::fromArgb32(0xFFE5392B).withAlpha(0.5);
  const auto arrowsDrawn = [&] {
    engine::RecordingCanvas canvas;
    root->hud().renderTree(canvas);
    return std::count_if(canvas.commands().begin(), canvas.commands().end(), [&](const auto& c) {
      return c.op == engine::RecordingCanvas::Op::drawPolygon && c.paint.color == arrowFill;
    });
  };
  struct Step {
    bool setting;
    long drawn;
  };
  // The attacker was noted once, before the loop. The third step therefore proves that the arrow
  // comes back from what the tracker kept, since nothing notes the attacker again.
  for (const Step& step : {Step{true, 1}, Step{false, 0}, Step{true, 1}}) {
    arrows = step.setting;
    root->update(1.0 / 60);
    EXPECT_EQ(arrowsDrawn(), step.drawn) << "setting " << step.setting;
    EXPECT_EQ(root->threats().threats().size(), 1u) << "setting " << step.setting;
  }
}

// The solo world root draws the hero's purse and the world's banners in its HUD.
TEST(GameWorldRoot, TheHudShowsTheHerosPurseAndTheWorldsBanners) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  // The purse is filled in the world's own actor and not in the HUD, so the number has to travel
  // the whole way from the world to the drawn text.
  solo->world().actorState(kLocalActorId)->gold = 1234;
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->onGameResize({1280, 720});
  (void)root->load();
  root->mount();
  root->bridge().applyEvents(
      {sim::QuestUnlockedEvent{.actorId = "local", .questId = "q", .title = "", .message = "The bell tolls"}});
  root->update(1.0 / 60);
  engine::RecordingCanvas canvas;
  root->render(canvas);
  std::vector<std::string> texts;
  for (const auto& c : canvas.commands()) {
    if (c.op == engine::RecordingCanvas::Op::drawText) texts.push_back(c.text);
  }
  const auto shows = [&](const std::string& needle) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(needle) != std::string::npos; });
  };
  // The purse: the level, then the amount beside its coin.
  EXPECT_TRUE(shows("Lv "));
  // An exact match, unlike the search for a part used for the level: the amount must be drawn as a
  // text of its own, with nothing joined to it.
  EXPECT_TRUE(std::find(texts.begin(), texts.end(), "1234") != texts.end());
  EXPECT_TRUE(shows("The bell tolls"));
  // Once its six seconds are over the banner is gone, and its chat line
  // stays a while longer.
  for (int i = 0; i < 7 * 60; ++i) root->update(1.0 / 60);
  // The recording grows with each render, so it is emptied before the second one. Otherwise the
  // texts of the first frame would be counted again, and the exact nine below, eight for the rim
  // and one for the fill, could not hold. A banner still standing would push the count up in the
  // same way.
  canvas.clear();
  root->render(canvas);
  texts.clear();
  for (const auto& c : canvas.commands()) {
    if (c.op == engine::RecordingCanvas::Op::drawText) texts.push_back(c.text);
  }
  // The chat line: its closed rim, eight ways, and the fill.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "The bell tolls"), 9);
}

// The HUD sets its words as the interface's widgets do: the bars, the
// purse, the banner, the popup, the dungeon timer, the chat's lines, the
// experience strip and the hotbar are all laid out in the interface face.
TEST(GameWorldRoot, EveryTextTheHudLaysOutIsInTheInterfaceFace) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->world().actorState(kLocalActorId)->gold = 1234;
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->onGameResize({1280, 720});
  (void)root->load();
  root->mount();
  // Texts are noted from here on, after the root has been loaded and mounted. The event, the popup
  // and the timer that follow put up the pieces that would otherwise have nothing to lay out.
  testing::LaidTextStylesScope styles;
  root->bridge().applyEvents(
      {sim::QuestUnlockedEvent{.actorId = "local", .questId = "q", .title = "", .message = "The bell tolls"}});
  root->hudState().popup.show("Waystone");
  root->hudState().dungeonTimer.apply(125);
  root->update(1.0 / 60);
  engine::RecordingCanvas canvas;
  // The HUD's pieces are rendered one by one, without the world beneath them, so that texts
  // belonging to the world are not held to the interface's face.
  for (const engine::Component::Ptr& piece : root->hud().children().toList()) piece->render(canvas);
  const sim::HeadlessActor& hero = *solo->world().actorState(kLocalActorId);
  // Texts that have to turn up, so that a piece which draws nothing cannot pass by having no style
  // to check. "1" is the key label of the hotbar's first slot, and the last entry is the health
  // bar's text.
  std::vector<std::string> awaited{"1234", "The bell tolls", "Waystone", "1",
                                   std::to_string(hero.hp) + " / " + std::to_string(hero.maxHp)};
  for (const auto& [text, style] : styles.laid()) {
    EXPECT_EQ(style.fontFamily, theme::kCanvasInterfaceFamily) << '"' << text << '"';
    // Each text that was laid out is struck off the list, and erasing one that is already gone
    // does nothing. What remains afterwards was not laid out at all and is reported by name.
    std::erase(awaited, text);
  }
  for (const std::string& text : awaited) ADD_FAILURE() << '"' << text << "\" was never laid out";
  const auto laid = [&](const std::string& needle) {
    return std::any_of(styles.laid().begin(), styles.laid().end(),
                       [&](const testing::LaidTextStyles::Laid& l) { return l.text.find(needle) != std::string::npos; });
  };
  EXPECT_TRUE(laid("Lv ")) << "the purse's level";
  EXPECT_TRUE(laid("Dungeon closes in")) << "the dungeon timer";
}

// The chat's box stands between its lines and the floor: drawn over the
// whitest floor, the box is still dark enough for its pale lines to read.
TEST(ChatPanel, ItsBoxDarkensEvenAWhiteFloorBehindTheLines) {
  ChatState chat;
  ChatPanel panel(chat, {});
  panel.resize(400, 160);
  QImage floor(panel.size(), QImage::Format_ARGB32_Premultiplied);
  floor.fill(Qt::white);
  // The floor, not a window colour, behind the box.
  panel.render(&floor, QPoint(), QRegion(), QWidget::DrawChildren);
  // Inside the rim, in the gap between the tab row and the list's lines.
  const QColor inside = floor.pixelColor(200, 150);
  // The colour is bounded on both sides. White behind a cover of 92 % adds 0.08 * 255, about 20,
  // to the share from the box's own dark colour. Above 40 the box lets too much of the floor
  // through; below 25 the floor's share would be missing, as with an opaque box.
  EXPECT_LE(inside.red(), 40) << "a box of 92 %: at most a twelfth of the white shows through";
  EXPECT_GE(inside.red(), 25) << "yet not fully opaque";
  EXPECT_LE(inside.green(), 40);
  EXPECT_LE(inside.blue(), 40);
}

// A panel in front takes the top bar's place: the health and mana bars and
// the purse under them go with its buttons, and come back when it closes.
TEST(GameWorldRoot, APanelInFrontTakesTheVitalsBarsPlace) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->world().actorState(kLocalActorId)->gold = 4321;
  bool inFront = false;
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{.panelInFront = [&] { return inFront; }});
  root->onGameResize({1280, 720});
  (void)root->load();
  root->mount();
  root->update(1.0 / 60);
  const auto drawn = [&] {
    // A new canvas for each call, so the returned texts belong to this render alone and nothing
    // from before the switch can linger in them.
    engine::RecordingCanvas canvas;
    root->render(canvas);
    std::vector<std::string> texts;
    for (const auto& c : canvas.commands()) {
      if (c.op == engine::RecordingCanvas::Op::drawText) texts.push_back(c.text);
    }
    return texts;
  };
  const auto has = [](const std::vector<std::string>& texts, const std::string& needle) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(needle) != std::string::npos; });
  };
  const sim::HeadlessActor& hero = *solo->world().actorState(kLocalActorId);
  const std::string health = std::to_string(hero.hp) + " / " + std::to_string(hero.maxHp);
  std::vector<std::string> texts = drawn();
  EXPECT_TRUE(has(texts, health)) << health;
  EXPECT_TRUE(has(texts, "4321"));
  // No update runs between switching the flag and rendering. The bars must therefore ask the hook
  // while they draw; if they took its answer from the last update, they would still be here.
  inFront = true;
  texts = drawn();
  EXPECT_FALSE(has(texts, health));
  EXPECT_FALSE(has(texts, "4321"));
  inFront = false;
  texts = drawn();
  EXPECT_TRUE(has(texts, health));
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

TEST(InstanceCapacityBook, LabelsOccupancyOrTheCooldownsMinutesAndCountsItDown) {
  InstanceCapacityBook book;
  EXPECT_EQ(book.label("crypt"), "0/0") << "never reported, and no class of that name";
  book.record("crypt", 2, 5, 0);
  EXPECT_EQ(book.label("crypt"), "2/5");
  // While a class cools, its label gives the wait and not the occupancy, in minutes rounded up: 61
  // s is "2m". The exact seconds stay available beside it, for the message shown at a closed
  // entrance.
  book.record("crypt", 0, 5, 61);
  EXPECT_EQ(book.label("crypt"), "2m");
  EXPECT_DOUBLE_EQ(book.cooldownSeconds("crypt"), 61);
  // 61 - 60.5 leaves half a second, which still rounds up to "1m", so a cooling entrance does not
  // read as zero minutes. One second more runs it out: the occupancy recorded earlier is shown
  // again and the wait stops at 0 without going below it.
  book.update(60.5);
  EXPECT_EQ(book.label("crypt"), "1m");
  book.update(1);
  EXPECT_EQ(book.label("crypt"), "0/5");
  EXPECT_DOUBLE_EQ(book.cooldownSeconds("crypt"), 0);
  // Bad numbers from a peer read as nothing.
  book.record("crypt", -3, -1, std::numeric_limits<double>::infinity());
  // Negative occupancy and limit read as 0. The infinite cooldown is not taken as a wait either,
  // or the label would show minutes here.
  EXPECT_EQ(book.label("crypt"), "0/0");
  for (std::size_t i = 0; i < InstanceCapacityBook::kMaxClasses + 10; ++i)
    book.record("c" + std::to_string(i), 0, 1, 0);
  // The book holds a bounded number of classes, so a peer that invents names cannot make it grow
  // without end. "crypt" was recorded before the loop and is the one pushed out.
  EXPECT_EQ(book.entry("crypt"), nullptr);
  // This name has to be among those the loop records: with a limit below 256, the last index,
  // kMaxClasses + 9, would stop short of 265.
  EXPECT_NE(book.entry("c265"), nullptr);
}

TEST(DungeonReopensText, RoundsUpToWholeSeconds) {
  // The time is rounded up as a whole before it is split: 61.2 s becomes 62, "1m 2s", and 59.5 s
  // becomes 60, "1m 0s" and not "60s". Under a minute the minutes are left out.
  EXPECT_EQ(dungeonReopensText(61.2), "Dungeon reopens in 1m 2s.");
  EXPECT_EQ(dungeonReopensText(59.5), "Dungeon reopens in 1m 0s.");
  EXPECT_EQ(dungeonReopensText(0.2), "Dungeon reopens in 1s.");
}

// The goblin says a worthless item's fate over its head and in the chat; a
// salvage NPC the catalog lacks is the town's goblin.
TEST(GameWorldRoot, AnUnworthySalvageIsTheGoblinsOwnWordOverItsHeadAndInTheChat) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enter(100, 92, 107);
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  for (int i = 0; i < 3; ++i) root->update(1.0 / 60);
  // The goblin is looked up anew for each question. The population owns the creatures, and the
  // pointer returned here is borrowed from it, so none is kept from one call to the next.
  const auto goblin = [&]() -> const Creature* {
    for (const auto& c : root->population().creatures().creatures()) {
      if (c->kind() == CreatureKind::npc && c->npcId() == "salvage_goblin") return c.get();
    }
    return nullptr;
  };
  ASSERT_NE(goblin(), nullptr) << "the town's goblin stands by its machine";
  EXPECT_FALSE(goblin()->speech().has_value());
  struct Case {
    const char* npcId;
    std::int64_t floorId;
  };
  // The first id is unknown and falls back to the goblin of the town on floor 100. The second is a
  // real NPC on floor 200. Both speak under the same name, so the floor id on the chat line is
  // what tells them apart.
  for (const Case& c : {Case{"no_such_npc", 100}, Case{"salvage_goblin_waset", 200}}) {
    SCOPED_TRACE(c.npcId);
    root->speakSalvageUnworthy(c.npcId);
    const auto& lines = root->hudState().chat.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "Unworthy, I chewed it up for sport.");
    EXPECT_EQ(lines.back().channel, ChatChannelType::say);
    EXPECT_EQ(lines.back().senderName, "Greedy Goblin");
    EXPECT_EQ(lines.back().floorId, c.floorId);
    // The hero is on floor 100, so that is where a speech bubble can be looked for. For the goblin
    // on floor 200 the chat line is the whole check.
    if (c.floorId == 100) {
      ASSERT_TRUE(goblin()->speech().has_value());
      EXPECT_EQ(goblin()->speech()->text, "Unworthy, I chewed it up for sport.");
    }
  }
}

// A walked stair changes floor without a flash; a portal flashes the hero
// through it.
TEST(GameWorldRoot, OnlyAPortalFlashesTheHeroThroughIt) {
  struct Case {
    const char* what;
    std::int64_t floor;
    bool teleport;
    std::size_t bursts;
  };
  // The flash as the hero leaves goes with the floor it left; the one where
  // it lands is what stays to be seen.
  const Case cases[] = {{"a plain stair", 100, false, 0}, {"a portal", 102, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto solo = std::make_shared<SoloWorld>(dataFolder());
    const sim::HeadlessFloorEntry* entry = solo->floor(c.floor);
    ASSERT_NE(entry, nullptr);
    const sim::HeadlessStairLink* stair = nullptr;
    for (const sim::HeadlessStairLink& s : entry->stairs) {
      // Takes the first stair of the wanted kind. Stairs that open an instance are passed over,
      // because they would lead into a new dungeon and not to the fixed toFloor that is compared
      // below.
      if (s.isTeleport() == c.teleport && !s.opensInstance && stair == nullptr) stair = &s;
    }
    ASSERT_NE(stair, nullptr);
    solo->enter(c.floor, stair->x, stair->y);
    // Level 60, so that a level requirement on the chosen stair does not refuse the hero and end
    // the test for a reason that has nothing to do with the flash.
    solo->world().actorState(kLocalActorId)->experience = sim::characterExperienceForLevel(60);
    auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
    root->update(1.0 / 60);
    ASSERT_TRUE(root->takeStairHere());
    // Without this, the plain stair's expected 0 bursts could also come from a hero who never left
    // the floor.
    ASSERT_EQ(solo->hero()->floorId, stair->toFloor) << "the stair took the hero";
    root->update(1.0 / 60);
    std::size_t bursts = 0;
    // The layer may have no child set at all, in which case the count stays 0, as the plain stair
    // expects.
    if (const engine::ComponentSet* shown = root->overlayLayer().childrenOrNull()) {
      for (std::size_t i = 0; i < shown->size(); ++i) {
        bursts += dynamic_cast<const TeleportBurstEffect*>(shown->at(i).get()) != nullptr ? 1 : 0;
      }
    }
    EXPECT_EQ(bursts, c.bursts);
  }
}

// Finds the stair on a floor that opens the given dungeon class. The result points into the floor
// data held by the world, so it must not be used after the SoloWorld is gone. It is null when the
// floor is unknown or no stair there opens that class, which callers assert before using it.
const sim::HeadlessStairLink* portalTo(const SoloWorld& solo, std::int64_t floor, const std::string& classId) {
  const sim::HeadlessFloorEntry* entry = solo.floor(floor);
  if (entry == nullptr) return nullptr;
  for (const sim::HeadlessStairLink& s : entry->stairs) {
    if (s.opensInstance && *s.opensInstance == classId) return &s;
  }
  return nullptr;
}

// The pack's entrances are stairs; a portal entrance would also lose its pad
// while cooling.
TEST(GameWorldRoot, ACoolingDungeonEntryShowsItsCooldownAndRefusesUntilItEnds) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  const sim::HeadlessStairLink* portal = portalTo(*solo, 101, "mossy_crypt");
  ASSERT_NE(portal, nullptr);
  // One tile below the entrance, near it but not on it. The hero is set on the entrance itself
  // later, when walking in is what is being tested.
  solo->enter(101, portal->x, portal->y + 1);
  std::vector<std::string> shown;
  auto root = std::make_shared<GameWorldRoot>(
      solo, WorldRootHooks{.showMessage = [&](const std::string& text) { shown.push_back(text); }});
  // The label the portal's pad carries, as drawn.
  const auto portalLabel = [&]() -> std::optional<std::string> {
    // The expected text comes from the root and is then looked for among the labels that exist. A
    // correct text that no label carries gives nullopt, so the checks below cover the label itself
    // and not just the calculation.
    const std::optional<std::string> wanted = root->entryPortalCapacityLabel(*portal);
    for (const TeleportPadLabel* label : root->padLabels()) {
      if (label->text() == wanted) return wanted;
    }
    return std::nullopt;
  };
  EXPECT_EQ(portalLabel(), "0/5");
  root->bridge().applyEvents({sim::InstanceCapacityChangedEvent{"mossy_crypt", 0, 5, 90}});
  // 90 - 1.1 leaves 88.9 s. That is "2m" on the label, rounded up to minutes, and "1m 29s" in the
  // refusal further down, rounded up to 89 seconds. No frame runs in between, so both are taken
  // from the same remainder.
  root->update(1.1);
  EXPECT_EQ(portalLabel(), "2m");
  // Walking in while it cools is refused with the time left.
  solo->enter(101, portal->x, portal->y);
  // Level 12 is high enough for this dungeon, as the tests that enter it at that level show, so
  // the cooldown is what remains to refuse the hero here.
  solo->world().actorState(kLocalActorId)->experience = sim::characterExperienceForLevel(12);
  EXPECT_FALSE(root->takeStairHere());
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(shown.back().starts_with("Dungeon reopens in 1m 29s.")) << shown.back();
  // One long frame past the end: the entrance is open again.
  root->update(95);
  EXPECT_EQ(portalLabel(), "0/5");
  EXPECT_EQ(root->instanceCapacity().cooldownSeconds("mossy_crypt"), 0);
}

// A portal's label: the dungeon's name over its live occupancy, centred over
// the tile and ending two pixels above it; a long name wraps within the
// label's width and no third line is ever drawn.
TEST(TeleportPadLabel, ANameOverItsLiveTextInAtMostTwoLinesWithinTheLabelsWidth) {
  engine::installQtEngineServices(dataFolder());
  struct Case {
    const char* name;
    std::string title;
    std::optional<std::string> live;
    std::vector<std::string> lines;
  };
  const std::string longName = "The Deep and Winding Lair of the Mouse King Below the Old Mill";
  // Either half may be missing: an empty title leaves the live text by itself, and a live text of
  // nullopt leaves the title. Neither case may leave a blank line where the missing half would be.
  const Case cases[] = {
      {"a name and its occupancy", "Mossy Crypt", "0/5", {"Mossy Crypt", "0/5"}},
      {"the occupancy alone", "", "2m", {"2m"}},
      {"no live text", "Mossy Crypt", std::nullopt, {"Mossy Crypt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TeleportPadLabel label(10, 20, c.title, [&] { return c.live; });
    engine::RecordingCanvas canvas;
    label.render(canvas);
    EXPECT_EQ(label.shownLines(), c.lines);
    ASSERT_FALSE(canvas.draws().empty());
    for (const auto& d : canvas.draws()) {
      const engine::Rect r = d.deviceRect();
      // A tile is 16 units wide, so tile row 20 begins at 320 and the label has to end by 318.
      // Across, the middle of column 10 is 10 * 16 + 8 = 168. The small margins allow for
      // fractions in the measured text.
      EXPECT_LE(r.bottom, 20 * 16 - 2 + 0.3) << "above the tile";
      EXPECT_NEAR((r.left + r.right) / 2, 10 * 16 + 8, 0.6) << "centred over it";
    }
  }
  std::optional<std::string> live = "0/5";
  TeleportPadLabel wrapped(10, 20, longName, [&] { return live; });
  engine::RecordingCanvas canvas;
  wrapped.render(canvas);
  const std::vector<std::string>& lines = wrapped.shownLines();
  // The limit of two lines covers the name and the live text together. A name that fills both
  // leaves no room for the occupancy, so "0/5" is not shown on this label.
  ASSERT_EQ(lines.size(), 2u) << "the long name takes both lines";
  // Joined by one space, the two lines must be the beginning of the name. That holds when the
  // break falls between words and nothing, such as an ellipsis, has been added where the rest is
  // cut off.
  EXPECT_TRUE(longName.starts_with(lines[0] + " " + lines[1])) << lines[0] << " / " << lines[1];
  for (const auto& d : canvas.draws()) {
    EXPECT_LE(d.deviceRect().width(), TeleportPadLabel::kMaxWidth + 1) << "within the label's width";
  }
  // The live text is read every frame.
  TeleportPadLabel pad(10, 20, "Mossy Crypt", [&] { return live; });
  pad.render(canvas);
  live = "3/5";
  pad.render(canvas);
  EXPECT_EQ(pad.shownLines().back(), "3/5");
}

// A dungeon the hero opens has as many levels as the player's setting asks
// (the world bounds the count); without the setting, the world's default.
TEST(GameWorldRoot, ADungeonTheHeroOpensHasTheLevelsTheSettingAsksFor) {
  struct Case {
    std::optional<std::int64_t> asked;
    std::size_t levels;
  };
  // No setting gives the world's default of 3, and 5 and 2 are taken as asked. A request for 40
  // comes back as 10, so the world's bound applies whatever the hook returns.
  for (const Case c : {Case{std::nullopt, 3}, Case{5, 5}, Case{2, 2}, Case{40, 10}}) {
    auto solo = std::make_shared<SoloWorld>(dataFolder());
    const sim::HeadlessStairLink* portal = portalTo(*solo, 101, "mossy_crypt");
    ASSERT_NE(portal, nullptr);
    solo->enter(101, portal->x, portal->y);
    solo->world().actorState(kLocalActorId)->experience = sim::characterExperienceForLevel(12);
    WorldRootHooks hooks;
    // The hook is left unset when nothing is asked, since a function returning some number would
    // not be the same as having no setting. The number is copied into the lambda, so it does not
    // depend on the loop's variable.
    if (c.asked) hooks.dungeonDepthLevels = [asked = *c.asked] { return asked; };
    auto root = std::make_shared<GameWorldRoot>(solo, std::move(hooks));
    ASSERT_TRUE(root->takeStairHere()) << c.levels;
    ASSERT_TRUE(root->activeInstance().has_value());
    EXPECT_EQ(root->activeInstance()->floorIds.size(), c.levels);
  }
}

// A dungeon with a stair of its own on another floor is entered by it, so the
// city gets no portal pad for it; one without (the paid cave) gets its pad.
TEST(GameWorldRoot, OnlyADungeonWithoutAStairOfItsOwnGetsAPortalPadInTheCity) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  const sim::HeadlessStairLink* stair = portalTo(*solo, 101, "mossy_crypt");
  ASSERT_NE(stair, nullptr);
  solo->enter(101, stair->x, stair->y);
  solo->world().actorState(kLocalActorId)->experience = sim::characterExperienceForLevel(12);
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  ASSERT_TRUE(root->takeStairHere());
  ASSERT_TRUE(root->activeInstance().has_value());
  root->update(1.0 / 60);
  // The instance is open at this point, as asserted above, so an empty list means that its pad was
  // withheld, both in the city and on the floor where the dungeon's stair stands.
  for (const std::int64_t floor : {std::int64_t{100}, std::int64_t{101}}) {
    EXPECT_TRUE(root->instanceService().entryPortalsOn(floor).empty()) << floor;
  }
  root->bridge().applyEvents({sim::InstanceOpenedEvent{.instanceId = "inst_paid",
                                                       .floorIds = {-1100, -1101},
                                                       .classId = "shallow_cave",
                                                       .seed = 7,
                                                       .cityFloorId = 100,
                                                       .cityX = 99,
                                                       .cityY = 97,
                                                       .levelCount = 2,
                                                       .actorId = std::string("local")}});
  // The announced city tile is where the pad appears. That there is exactly one also shows that
  // the first dungeon has still not been given any in the city.
  const std::vector<sim::HeadlessStairLink> pads = root->instanceService().entryPortalsOn(100);
  ASSERT_EQ(pads.size(), 1u);
  EXPECT_EQ(pads.front().x, 99);
  EXPECT_EQ(pads.front().y, 97);
}

TEST(GameWorldRoot, ABossDeathReportedTwiceOpensTheExitOnce) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->bridge().applyEvents({sim::InstanceOpenedEvent{
      .instanceId = "inst_a", .floorIds = {-1000, -1001}, .classId = "mossy_crypt", .actorId = std::string("local")}});
  ASSERT_TRUE(root->activeInstance().has_value());
  // The instance id decides whose boss this was. The same event is applied twice below and then
  // once with another id, and one chat line must come of the three.
  const sim::InstanceBossKilledEvent killed{std::optional<std::int64_t>(9), "inst_a"};
  root->bridge().applyEvents({killed});
  root->bridge().applyEvents({killed});
  // Another instance's boss is not ours.
  root->bridge().applyEvents({sim::InstanceBossKilledEvent{std::optional<std::int64_t>(9), "inst_b"}});
  const auto& lines = root->hudState().chat.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const ChatState::Line& l) { return l.text == "The exit portal has opened!"; }),
            1);
  // No capacity report was sent in this test, so the limit of five comes from the class itself. A
  // class that is neither reported nor known reads "0/0" instead.
  EXPECT_EQ(root->instanceCapacity().label("mossy_crypt"), "0/5");
}

// The world root keeps its own copy of the instance the world announced:
// the same seed and floor block, the level names, and the boss state.
TEST(GameWorldRoot, TheAnnouncedInstanceIsDrawnOnTheClientWithItsLevelNames) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->bridge().applyEvents({sim::InstanceOpenedEvent{.instanceId = "inst_a",
                                                       .floorIds = {-1000, -1001, -1002},
                                                       .classId = "mossy_crypt",
                                                       .seed = 42,
                                                       .levelCount = 3,
                                                       .actorId = std::string("local")}});
  const sim::DungeonInstance* mine = root->instanceService().activeInstance();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->instanceId, "inst_a");
  EXPECT_EQ(mine->seed, 42);
  EXPECT_EQ(mine->floorIds, (std::vector<std::int64_t>{-1000, -1001, -1002}));
  // The numeral follows the floor's place in the announced block: -1001 is the second of the three
  // ids, hence "II". Floors outside the block keep the name the solo world gives them, as the next
  // check shows.
  EXPECT_EQ(root->floorNameOf(-1001), "Mossy Crypt II");
  EXPECT_EQ(root->floorNameOf(101), solo->floorName(101));
  EXPECT_FALSE(mine->exitRevealed);
  root->bridge().applyEvents({sim::InstanceBossKilledEvent{std::optional<std::int64_t>(1703), "inst_a"}});
  EXPECT_TRUE(root->instanceService().activeInstance()->exitRevealed);
  // Word of an instance this client never held closes nothing it shows.
  root->bridge().applyEvents({sim::InstanceClosedEvent{"inst_other", {-2000}}});
  EXPECT_NE(root->hudState().banner.text(), "Dungeon has been closed");
  root->bridge().applyEvents({sim::InstanceClosedEvent{"inst_a", {-1000, -1001, -1002}}});
  EXPECT_EQ(root->instanceService().activeInstance(), nullptr);
  // The level name belongs to the open instance and goes with it. The same floor id may be
  // announced again for another dungeon, so an old name must not stay attached to it.
  EXPECT_NE(root->floorNameOf(-1001), "Mossy Crypt II");
  EXPECT_EQ(root->hudState().banner.text(), "Dungeon has been closed");
}

// Builds a request addressed to the hero unless told otherwise. The event is filled by position,
// with the recipient before the seconds, while this helper takes the seconds first so that the
// recipient can have a default.
sim::FriendTeleportRequestedEvent requestFrom(const std::string& id, const std::string& name, std::int64_t seconds,
                                              const std::string& to = "local") {
  return sim::FriendTeleportRequestedEvent{id, name, to, seconds};
}

TEST(FriendTeleportState, ARequestForThePlayerWaitsForItsAnswerUntilItRunsOut) {
  FriendTeleportState state;
  // The flag says whether the request is meant for this player. When it is false, nothing is
  // stored and no chat line is returned; when it is true, the line to show comes back as the
  // result.
  EXPECT_EQ(state.applyRequested(requestFrom("chr-bram", "Bram", 60, "chr-cid"), false), std::nullopt);
  EXPECT_FALSE(state.pending().has_value());

  EXPECT_EQ(state.applyRequested(requestFrom("chr-bram", "Bram", 60), true),
            std::optional<std::string>("Bram wants to teleport to you."));
  EXPECT_EQ(state.pending(), (PendingFriendTeleport{"chr-bram", "Bram"}));
  state.update(59.5);
  EXPECT_TRUE(state.pending().has_value());
  // The generation goes up when the request runs out, so something that remembers the last number
  // it saw can notice the change without comparing the request itself.
  const std::int64_t before = state.generation();
  state.update(0.6);
  EXPECT_FALSE(state.pending().has_value());
  EXPECT_GT(state.generation(), before);
  EXPECT_EQ(state.accept("local"), std::nullopt) << "an expired request has nothing to answer";
}

TEST(FriendTeleportState, ARequestWithoutTimeWaitsAndANewerOneKeepsItsOwnTime) {
  FriendTeleportState state;
  (void)state.applyRequested(requestFrom("chr-bram", "Bram", 0), true);
  // Zero seconds means that no time limit was given, not that the request has already run out. It
  // is still waiting after 1000 s.
  state.update(1000);
  EXPECT_TRUE(state.pending().has_value());

  (void)state.applyRequested(requestFrom("chr-bram", "Bram", 10), true);
  state.update(5);
  // The second one replaces the first: its 60 s run in full.
  (void)state.applyRequested(requestFrom("chr-cid", "Cid", 60), true);
  // By now 15 s have passed since the first request, whose limit was 10, while the second has used
  // 10 of its 60. If the old time were still running, the newer request would have been taken away
  // with it.
  state.update(10);
  EXPECT_EQ(state.pending(), (PendingFriendTeleport{"chr-cid", "Cid"}));
  state.reset();
  EXPECT_FALSE(state.pending().has_value());
}

TEST(FriendTeleportState, AnAnswerClosesThePromptAndNamesTheRequester) {
  for (const bool accept : {true, false}) {
    FriendTeleportState state;
    (void)state.applyRequested(requestFrom("chr-bram", "Bram", 60), true);
    // Answering returns the intent to be sent and takes the request down in the same call, whether
    // the answer is yes or no. The intent names the requester, so the world can match the answer
    // to the request it holds.
    const auto answer = accept ? state.accept("local") : state.decline("local");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, (sim::RespondFriendTeleportIntent{"local", "chr-bram", accept}));
    EXPECT_FALSE(state.pending().has_value());
    // A second press finds nothing waiting and gives nothing to send, so one request cannot be
    // answered twice.
    EXPECT_EQ(state.decline("local"), std::nullopt);
  }
}

sim::ActivitySummonOfferedEvent summonFrom(std::string name, std::string instance, std::int64_t seconds,
                                           std::string to = "local") {
  return sim::ActivitySummonOfferedEvent{.fromActorId = "p-" + name,
                                         .fromName = name,
                                         .toActorId = std::move(to),
                                         .classId = "crypt",
                                         .activityTitle = "the Drowned Crypt",
                                         .instanceId = std::move(instance),
                                         .expiresInSeconds = seconds};
}

TEST(ActivitySummonState, AnOfferWaitsForItsAnswerUntilItsMinuteRunsOut) {
  ActivitySummonState state;
  int told = 0;
  state.changed = [&] { ++told; };
  EXPECT_EQ(state.applyOffered(summonFrom("Mira", "i-1", 60, "p-3"), false), std::nullopt);
  EXPECT_FALSE(state.pending().has_value());
  // An offer meant for someone else does not call the listener either, so no prompt flickers for
  // it.
  EXPECT_EQ(told, 0);
  EXPECT_EQ(state.applyOffered(summonFrom("Mira", "i-1", 60), true),
            std::optional<std::string>("Mira invites you to the Drowned Crypt."));
  EXPECT_EQ(state.pending(), (PendingActivitySummon{"Mira", "the Drowned Crypt", "i-1"}));
  EXPECT_EQ(told, 1);
  state.update(59.5);
  EXPECT_TRUE(state.pending().has_value());
  state.update(0.6);
  EXPECT_FALSE(state.pending().has_value());
  // Two calls in all, one for the offer and one for its end at 59.5 + 0.6 = 60.1 s. The update
  // that merely ran the time down did not call the listener.
  EXPECT_EQ(told, 2);
  std::vector<sim::RespondActivitySummonIntent> sent;
  state.setSubmit([&](const sim::RespondActivitySummonIntent& i) { sent.push_back(i); });
  EXPECT_FALSE(state.accept("local")) << "an expired offer has nothing to answer";
  EXPECT_TRUE(sent.empty());
}

TEST(ActivitySummonState, ANewerOfferKeepsItsOwnTimeAndOneWithoutTimeWaits) {
  ActivitySummonState state;
  (void)state.applyOffered(summonFrom("Mira", "i-1", 10), true);
  state.update(5);
  // The second replaces the first: the first's time no longer counts.
  (void)state.applyOffered(summonFrom("Oren", "i-2", 60), true);
  state.update(10);
  EXPECT_EQ(state.pending(), (PendingActivitySummon{"Oren", "the Drowned Crypt", "i-2"}));
  (void)state.applyOffered(summonFrom("Oren", "i-3", 0), true);
  // The offer replaced here had 50 s left. Surviving 1000 s shows that an offer without a time
  // clears the old countdown instead of inheriting it, and secondsLeft() then has no number to
  // give.
  state.update(1000);
  EXPECT_EQ(state.pending(), (PendingActivitySummon{"Oren", "the Drowned Crypt", "i-3"}));
  EXPECT_EQ(state.secondsLeft(), std::nullopt);
  state.reset();
  EXPECT_FALSE(state.pending().has_value());
}

TEST(ActivitySummonState, AnAnswerClosesTheOfferAndIsSentOnlyOnceTheWorldIsThere) {
  for (const bool accept : {true, false}) {
    ActivitySummonState state;
    std::vector<sim::RespondActivitySummonIntent> sent;
    (void)state.applyOffered(summonFrom("Mira", "i-1", 60), true);
    // Before the world is set up the answer goes nowhere, and the offer with it.
    EXPECT_TRUE(accept ? state.accept("local") : state.decline("local"));
    EXPECT_FALSE(state.pending().has_value());
    state.setSubmit([&](const sim::RespondActivitySummonIntent& i) { sent.push_back(i); });
    (void)state.applyOffered(summonFrom("Mira", "i-1", 60), true);
    // An empty id is sent as "local", so an answer given before the session has an id still names
    // the hero.
    EXPECT_TRUE(accept ? state.accept("") : state.decline(""));
    EXPECT_EQ(sent, (std::vector<sim::RespondActivitySummonIntent>{{"local", accept}}));
    EXPECT_FALSE(accept ? state.accept("local") : state.decline("local"));
    // The offer answered before setSubmit was called is not sent later: one intent in all, from
    // the second offer. Nor did the repeated answer just above add another.
    EXPECT_EQ(sent.size(), 1u);
  }
}

TEST(ActivitySummonState, EachRefusalReadsInItsOwnWords) {
  // The last two rows share the general sentence: a refusal without a more exact cause, and an
  // empty reason. The player reads a sentence in either case and does not see the world's code.
  const std::pair<const char*, const char*> cases[] = {
      {"no_summon", "No activity invite pending."},
      {"summon_expired", "That activity invite expired."},
      {"not_in_party", "You are no longer in that party."},
      {"activity_closed", "That activity has already ended."},
      {"already_inside", "You are already inside."},
      {"busy", "Leave your current dungeon or arena first."},
      {"level_required", "Your level is too low for that activity."},
      {"in_combat", "You cannot teleport while in combat."},
      {"instance_full", "That activity is full."},
      {"unavailable", "Could not join the activity."},
      {"", "Could not join the activity."},
  };
  for (const auto& [reason, text] : cases) EXPECT_EQ(ActivitySummonState::rejectMessage(reason), text) << reason;
  EXPECT_EQ(ActivitySummonState::declinedMessage("  "), "A party member declined to join your activity.");
  EXPECT_EQ(ActivitySummonState::declinedMessage(" Mira "), "Mira declined to join your activity.");
}

// The bridge's handlers hold the request and say it; an answer the world no
// longer waits for comes back as its refusal, in the world's words.
TEST(GameWorldRoot, AFriendsTeleportRequestIsShownAndAnsweredThroughTheWorld) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  // With no request waiting the call returns false, so the caller can tell that there was nothing
  // to answer.
  EXPECT_FALSE(root->answerFriendTeleport(true));
  root->bridge().applyEvents({requestFrom("chr-bram", "Bram", 60, "someone-else")});
  EXPECT_FALSE(root->hudState().friendTeleport.pending().has_value());
  root->bridge().applyEvents({requestFrom("chr-bram", "Bram", 60)});
  ASSERT_TRUE(root->hudState().friendTeleport.pending().has_value());
  EXPECT_EQ(root->hudState().chat.lines().back().text, "Bram wants to teleport to you.");

  // The local world opened no such request: it answers that none waits.
  EXPECT_TRUE(root->answerFriendTeleport(true));
  EXPECT_FALSE(root->hudState().friendTeleport.pending().has_value());
  EXPECT_EQ(root->hudState().banner.text(), std::optional<std::string>("No teleport request is waiting."));
}

// The dungeon timer's plate is rounded, its corners shrunk with the plate it
// is laid out in: no corner point of its box lies on the plate's fill or rim.
TEST(HudMessages, TheDungeonTimersPlateHasRoundedCornersAtTheHudsScale) {
  engine::installQtEngineServices(dataFolder());
  const engine::Rect view = engine::Rect::fromLTRB(0, 0, 640, 360);
  GameHudState state;
  HudMessagesView messages(state, [&] { return view; });
  state.dungeonTimer.apply(125);
  // The picture is written only when the variable is set. It is made before the recording and on
  // an image of its own, so the checks below do not depend on it.
  if (const char* out = std::getenv("QUILL_SCREENSHOT_DIR")) {
    // A picture of the plate over grass, for a look.
    QImage image(640, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x4A, 0x7A, 0x3A));
    {
      // The inner block ends the painter before the image is saved; QPainter has to have finished
      // with an image before its pixels are read.
      QPainter painter(&image);
      engine::QPainterCanvas onImage(painter);
      messages.render(onImage);
    }
    image.save(QString::fromUtf8(out) + QStringLiteral("/dungeon_timer_plate.png"));
  }
  engine::RecordingCanvas canvas;
  messages.render(canvas);
  // The plate is drawn here at a third of the size it is laid out in, so the radius of 8 becomes
  // about 2.67. The checks below measure against the shrunken radius.
  const double radius = HudMessagesView::kDungeonTimerCornerRadius / 3;
  int plates = 0;
  for (const auto& c : canvas.commands()) {
    // The alpha is forced to opaque, so the two colours, the plate's fill and its rim, are
    // recognised however transparent they are drawn. Commands in other colours are passed over. If
    // the plate is recoloured, both values must follow, or the count at the end finds none.
    const std::uint32_t argb = c.paint.color.toArgb32() | 0xFF000000u;
    if (argb != 0xFF1F1814u && argb != 0xFFA8885Cu) continue;
    EXPECT_NE(c.op, engine::RecordingCanvas::Op::drawRect) << "a square-cornered plate";
    if (c.op != engine::RecordingCanvas::Op::drawPolygon) continue;
    ++plates;
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const engine::Vector2& p : c.points) {
      left = std::min<double>(left, p.x);
      top = std::min<double>(top, p.y);
      right = std::max<double>(right, p.x);
      bottom = std::max<double>(bottom, p.y);
    }
    // The plate must be wider than its two corners together, so that the rounding measured below
    // is that of separate corners.
    EXPECT_GT(right - left, 2 * radius);
    // A corner of radius r keeps every outline point at least r(sqrt 2 - 1)
    // from the box's corner; a square one puts a point on it. And no more
    // than that: the corner is not rounded at the laid-out 8.
    for (const engine::Vector2& corner : {engine::Vector2(left, top), engine::Vector2(right, top),
                                          engine::Vector2(right, bottom), engine::Vector2(left, bottom)}) {
      double nearest = 1e9;
      for (const engine::Vector2& p : c.points) nearest = std::min<double>(nearest, std::hypot(p.x - corner.x, p.y - corner.y));
      // With the radius at 8 / 3 the nearest outline point lies 2.67 * 0.414, about 1.10, from the
      // corner of the box. A square corner would give 0 and one rounded at the full 8 about 3.31,
      // and the margin of 0.05 shuts out both.
      EXPECT_NEAR(nearest, radius * (std::sqrt(2.0) - 1), 0.05);
    }
  }
  EXPECT_EQ(plates, 2) << "the plate's fill and its rim";
}

// The young chat lines stand over the world with no box of their own, so a
// grey system line over bright snow reads only by its dark rim: no letter's
// grey may touch the snow, not even at a corner, where a rim drawn only four
// ways leaves it open.
TEST(HudMessages, AGreySystemLineOverBrightSnowKeepsADarkEdgeRoundEveryLetter) {
  engine::installQtEngineServices(dataFolder());
  const engine::Rect view = engine::Rect::fromLTRB(0, 0, 640, 360);
  GameHudState state;
  HudMessagesView messages(state, [&] { return view; });
  state.chat.addSystem("Night Reign enlistment is open. Tap Night Reign under your status to join.");
  // The colour is asked for from the line itself, so the search through the pixels follows
  // whatever grey the chat gives its system lines.
  const std::uint32_t grey = chatLineArgb(state.chat.lines().back());
  QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
  // Fresh snow at noon.
  image.fill(QColor(0xF2, 0xF4, 0xF8));
  {
    // As with the plate's picture, the block closes the painter before the image's pixels are
    // read.
    QPainter painter(&image);
    engine::QPainterCanvas canvas(painter);
    messages.render(canvas);
  }
  // The line's own warm grey, not the neutral blend of the black rim into
  // the snow at a letter's smoothed edge.
  const auto isGrey = [&](QRgb c) {
    // Ten steps of room in each channel take in slight blending of the letter's colour. It is kept
    // narrow so that blends of rim and snow are not counted as letter pixels.
    return std::abs(qRed(c) - static_cast<int>((grey >> 16) & 0xFF)) <= 10 &&
           std::abs(qGreen(c) - static_cast<int>((grey >> 8) & 0xFF)) <= 10 &&
           std::abs(qBlue(c) - static_cast<int>(grey & 0xFF)) <= 10;
  };
  int letters = 0;
  int open = 0;
  // The outermost row and column on each side are left out, so that the nine pixels read around
  // each point stay inside the image.
  for (int y = 1; y + 1 < image.height(); ++y) {
    for (int x = 1; x + 1 < image.width(); ++x) {
      if (!isGrey(image.pixel(x, y))) continue;
      ++letters;
      bool touches = false;
      // Looks at all eight neighbours, the diagonal ones included, because a rim drawn four ways
      // leaves just those open. The snow's own grey value is about 243, well over the 200 that
      // counts as touching it, while the dark rim lies far below.
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) touches = touches || qGray(image.pixel(x + dx, y + dy)) > 200;
      }
      open += touches ? 1 : 0;
    }
  }
  // Without this a line that was not drawn, or was drawn in another colour, would have no grey
  // pixels and so none touching the snow, and the check below would pass.
  EXPECT_GT(letters, 100) << "the line is drawn in its grey";
  EXPECT_EQ(open, 0) << "of " << letters << " grey pixels, " << open << " touch the snow";
}

}  // namespace
}  // namespace quill::client
