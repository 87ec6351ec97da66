// Dialogue answers the world applies: a Hearthwarden moves a character's home
// to its own town only, only when the character stands by it, and answers
// that carry no effects send nothing back.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imports/quest_content.h"
#include "sim/map/residence.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/story_authority.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// Each warden offers its own town, and Bodvar is also asked for Waset, which
// he may not grant.
constexpr const char* kStoryAuthorityDialogues = R"({"npcs": {
  "registrar_kaldvik": {"entries": [{"node": "greet"}], "nodes": {"greet": {"text": "Hearth?", "choices": [
    {"id": "settle", "label": "Make Kaldvik my home.", "effects": [{"residence": "niflheim"}]},
    {"id": "wrong", "label": "Make Waset my home.", "effects": [{"residence": "kemet"}]},
    {"id": "bye", "label": "Not today."}]}}},
  "registrar_quill_watch": {"entries": [{"node": "greet"}], "nodes": {"greet": {"text": "Roll?", "choices": [
    {"id": "settle", "label": "Make Quill Watch my home.", "effects": [{"residence": "mainland"}]}]}}},
  "registrar_waset": {"entries": [{"node": "greet"}], "nodes": {"greet": {"text": "River?", "choices": [
    {"id": "settle", "label": "Make Waset my home.", "effects": [{"residence": "kemet"}, {"setFlag": "story.met_ipy"}]},
    {"id": "side", "label": "I stand with the goblins.", "effects": [{"setFlag": "story.faction.goblins"}]}]}}}
}})";

// The tests load a small dialogue set, place one player called p near an NPC and submit answers,
// then compare the returned flag event with the flags stored on the actor. The dialogue table is
// shared by the whole process, so the constructor saves it as text before replacing it and the
// destructor loads it back. An answer gives either one event, which the fixture unpacks by value,
// or an empty list when nothing is to be told. Homes are kept as residence flags, which the
// respawn and land lookups read through a callback.
class StoryChoices : public ::testing::Test {
 protected:
  StoryChoices() : h(std::make_unique<HeadlessDungeonState>(WorldBuildOptions{})) {
    // The dialogues other tests of this binary read are given back after.
    nlohmann::ordered_json npcs = nlohmann::ordered_json::object();
    // The graphs are collected under an "npcs" object because that is the shape the loader takes.
    // This has to happen before the load below replaces the table.
    for (const auto& [id, graph] : QuestContent::dialogues()) npcs[id] = graph;
    _before = nlohmann::ordered_json{{"npcs", npcs}}.dump();
    QuestContent::loadDialoguesFromJsonString(kStoryAuthorityDialogues);
  }
  ~StoryChoices() override { QuestContent::loadDialoguesFromJsonString(_before); }

  // A player standing `away` tiles east of the NPC's tile on its floor.
  HeadlessActor& playerBy(const std::string& npcId, std::int64_t away = 1) {
    // The position comes from the catalog's spawn tile, not from the live NPC. Tiles become pixels
    // at 16 each, so `away` of 4 puts the player 64 pixels east.
    const NpcCatalogEntry* npc = NpcCatalog::byId(npcId);
    EXPECT_NE(npc, nullptr) << npcId;
    return h.world().addActor(HeadlessActor("p", npc->floorId, static_cast<double>(npc->spawnTileX() + away) * 16,
                                            static_cast<double>(npc->spawnTileY()) * 16));
  }
  std::vector<SimEvent> say(const std::string& npcId, const std::string& choiceId) {
    return h.submit(StoryChoiceIntent{"p", npcId, "greet", choiceId, 1});
  }
  // The one event of an answer, by value: the list it came in is gone.
  static StoryFlagsEvent only(const std::vector<SimEvent>& events) {
    // These are EXPECT checks because the function returns a value. On a wrong answer a default
    // event is returned, so the test goes on and its own comparisons fail too.
    EXPECT_EQ(events.size(), 1u);
    const auto* e = events.empty() ? nullptr : events[0].as<StoryFlagsEvent>();
    EXPECT_NE(e, nullptr);
    return e != nullptr ? *e : StoryFlagsEvent{};
  }

  std::string _before;
  HeadlessWorldSimHarness h;
};

TEST_F(StoryChoices, AHearthwardenMovesTheHomeToItsTownAndTheDeadWakeThere) {
  HeadlessActor& a = playerBy("registrar_kaldvik");
  // The old home is set beforehand so the answer has something to replace: a character has one
  // home, and settling must clear kemet as well as set niflheim.
  a.storyFlags.insert_or_assign("residence.kemet", true);
  const StoryFlagsEvent e = only(say("registrar_kaldvik", "settle"));
  EXPECT_EQ(e.flags, (std::vector<std::string>{"residence.niflheim"}));
  EXPECT_EQ(e.clearedFlags, (std::vector<std::string>{"residence.kemet"}));
  EXPECT_EQ(e.message, "You now live in Kaldvik. You will wake here after death.");
  HeadlessActor* after = h.world().actorState("p");
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->storyFlag("residence.niflheim"));
  EXPECT_FALSE(after->storyFlag("residence.kemet"));
  const RespawnDestination home =
      RespawnDestinationAuthority::home([&](std::string_view f) { return after->storyFlag(f); });
  EXPECT_EQ(home, (RespawnDestination{300, 104, 103}));
}

// The mainland is the home of a character with no residence flag. Moving back is therefore told as
// a cleared flag with an empty list of set ones, and the land lookup then falls to mainland by
// itself.
TEST_F(StoryChoices, MovingBackToQuillWatchClearsTheLandAndSetsNothing) {
  HeadlessActor& a = playerBy("registrar_quill_watch");
  a.storyFlags.insert_or_assign("residence.kemet", true);
  const StoryFlagsEvent e = only(say("registrar_quill_watch", "settle"));
  EXPECT_TRUE(e.flags.empty());
  EXPECT_EQ(e.clearedFlags, (std::vector<std::string>{"residence.kemet"}));
  EXPECT_EQ(e.message, "You now live in Quill Watch again. You will wake there after death.");
  EXPECT_EQ(Residence::landOf([&](std::string_view f) { return h.world().actorState("p")->storyFlag(f); }).id,
            "mainland");
}

TEST_F(StoryChoices, AWardenGrantsNoOtherTownsHome) {
  (void)playerBy("registrar_kaldvik");
  // This choice is in the warden's own graph and the player stands in reach, so the refusal comes
  // from the rule on who may settle where. It is silent, with no message and no flag.
  EXPECT_TRUE(say("registrar_kaldvik", "wrong").empty());
  EXPECT_FALSE(h.world().actorState("p")->storyFlag("residence.kemet"));
  struct Case {
    const char* npc;
    const char* land;
    bool may;
  };
  // The table asks that rule directly. More than one NPC can serve a land, as sexton_mabry does
  // for the mainland, while a plain merchant serves none and an empty land is refused.
  for (const Case& c : std::vector<Case>{{"registrar_waset", "kemet", true},
                                         {"registrar_waset", "niflheim", false},
                                         {"registrar_quill_watch", "mainland", true},
                                         {"registrar_quill_watch", "kemet", false},
                                         {"sexton_mabry", "mainland", true},
                                         {"ulf", "mainland", false},
                                         {"registrar_kaldvik", "", false}}) {
    EXPECT_EQ(StoryAuthority::npcMaySettle(c.npc, c.land), c.may) << c.npc << " " << c.land;
  }
}

TEST_F(StoryChoices, FromFourTilesAwayTheAnswerOnlyAsksToComeCloser) {
  (void)playerBy("registrar_kaldvik", 4);
  // Distance is the refusal that does speak: one event comes back with a message and no flags. The
  // other tests stand one tile away and get through.
  const StoryFlagsEvent e = only(say("registrar_kaldvik", "settle"));
  EXPECT_EQ(e.message, "Move closer to talk.");
  EXPECT_TRUE(e.flags.empty());
  EXPECT_FALSE(h.world().actorState("p")->storyFlag("residence.niflheim"));
}

TEST_F(StoryChoices, AnswersWithoutEffectsOrUnknownToTheGraphSendNothing) {
  (void)playerBy("registrar_kaldvik");
  // The four cases are an answer without effects, an unknown choice, an unknown node and an
  // unknown actor. They look alike to the sender, and the last check confirms that no flag was
  // written.
  EXPECT_TRUE(say("registrar_kaldvik", "bye").empty());
  EXPECT_TRUE(say("registrar_kaldvik", "no-such-choice").empty());
  EXPECT_TRUE(h.submit(StoryChoiceIntent{"p", "registrar_kaldvik", "no-node", "settle", 1}).empty());
  EXPECT_TRUE(h.submit(StoryChoiceIntent{"ghost", "registrar_kaldvik", "greet", "settle", 1}).empty());
  EXPECT_TRUE(h.world().actorState("p")->storyFlags.empty());
}

TEST_F(StoryChoices, EffectsApplyInOrderAndAChosenSideStopsTheOther) {
  HeadlessActor& a = playerBy("registrar_waset");
  const StoryFlagsEvent e = only(say("registrar_waset", "settle"));
  // The flags are listed in the order of the effects in the graph, the home first and then the
  // story flag. The event gathers both, so one answer with two effects is still one event.
  EXPECT_EQ(e.flags, (std::vector<std::string>{"residence.kemet", "story.met_ipy"}));
  EXPECT_EQ(e.message, "You now live in Waset. You will wake here after death.");
  // A second time nothing is new, but the warden still says where one lives.
  const StoryFlagsEvent again = only(say("registrar_waset", "settle"));
  EXPECT_TRUE(again.flags.empty());
  EXPECT_FALSE(again.message.empty());
  // The other side is set directly on the actor, since no answer in these dialogues grants it.
  // Asking for the goblins then yields a message and leaves their flag unset.
  h.world().actorState("p")->storyFlags.insert_or_assign("story.faction.elves", true);
  (void)a;
  const StoryFlagsEvent side = only(say("registrar_waset", "side"));
  EXPECT_EQ(side.message, "You have already chosen your side.");
  EXPECT_FALSE(h.world().actorState("p")->storyFlag("story.faction.goblins"));
}

}  // namespace
}  // namespace quill::sim
