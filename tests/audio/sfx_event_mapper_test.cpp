/*
 * Feeds simulation events one at a time to a mapper placed on a small fake world and compares the
 * sound cues that come back by key and, where it matters, by position, pitch, gain and exact flag.
 * The fake world answers questions about names and positions, so the ids put into an event steer
 * the result. The mapper remembers things between calls, such as which hunters have announced
 * themselves or how far an item has climbed, so the order of calls inside a test is part of what
 * it checks. The fixture gives each test a new world and mapper, so no memory carries over.
 */
#include "audio/sfx_event_mapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_status.h"

namespace quill::audio {
namespace {

// The player is the listener at a fixed tile. Tests vary the world by filling actors, which starts
// empty, or by choosing entity ids from names.
class FakeWorld final : public SfxWorldView {
 public:
  std::string localActorId() const override { return "me"; }
  std::optional<SfxPos> listener() const override { return SfxPos{100, 10, 10}; }
  // The local id is answered before the map is searched, so an entry for "me" in actors would have
  // no effect. An unlisted id yields nullopt, which leaves the mapper with whatever earlier events
  // told it.
  std::optional<SfxPos> actorPos(const std::string& id) const override {
    if (id == "me") return listener();
    const auto it = actors.find(id);
    return it == actors.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<std::string> entityName(std::int64_t id) const override {
    const auto it = names.find(id);
    return it == names.end() ? std::nullopt : std::optional(it->second);
  }
  // Named entities share one tile, two steps from the listener on the same floor. An id without a
  // name has no position either, so 99 acts as a monster that is not shown.
  std::optional<SfxPos> entityPos(std::int64_t id) const override {
    return names.contains(id) ? std::optional(SfxPos{100, 12, 10}) : std::nullopt;
  }
  bool isFemale(const std::string&) const override { return false; }
  std::optional<std::pair<std::int32_t, std::int32_t>> tileGidsAt(std::int64_t, std::int64_t,
                                                                  std::int64_t) const override {
    return std::nullopt;
  }
  std::map<std::string, SfxPos> actors;
  // The three names fall into different sound families (wolf, insect, undead), so the expected
  // keys tell which entity the mapper looked up.
  std::map<std::int64_t, std::string> names{{1, "Frost Wolf"}, {2, "Cave Beetle"}, {3, "Skeleton"}};
};

// Keeps order and duplicates, so comparing the result also checks the sequence in which the cues
// are returned.
std::vector<std::string> keysOf(const std::vector<SfxCue>& cues) {
  std::vector<std::string> out;
  for (const auto& c : cues) out.push_back(c.key);
  return out;
}

class MapperFixture : public ::testing::Test {
 protected:
  FakeWorld world;
  // Must stay below world: members are built in declaration order, and the mapper goes on reading
  // this same object, so positions a test adds later are seen.
  SfxEventMapper mapper{world};
};

// Three near misses of one event: a message from the player to itself is silent, one without a
// recipient is silent, and only sender "ann" with recipient "me" gives the whisper.
TEST_F(MapperFixture, AWhisperSoundsOnlyFromSomeoneElseToThePlayer) {
  EXPECT_TRUE(mapper.cuesFor(sim::ChatEvent{.actorId = "me", .text = "x", .toActorId = "me"}).empty());
  EXPECT_TRUE(mapper.cuesFor(sim::ChatEvent{.actorId = "ann", .text = "x"}).empty());
  EXPECT_EQ(keysOf(mapper.cuesFor(sim::ChatEvent{.actorId = "ann", .text = "x", .toActorId = "me"})),
            (std::vector<std::string>{"social/chat_whisper"}));
}

TEST_F(MapperFixture, AHuntStartsOnceAndEachHunterAnnouncesItselfOnce) {
  const sim::CombatStatusEvent hunted{.actorId = "me", .monstersTargeting = true, .targeterEntityIds = {2}};
  // The sole targeter is the beetle, so the hunt opens with the insect sound. Repeating the same
  // status gives nothing, because the hunt is already running.
  EXPECT_EQ(keysOf(mapper.cuesFor(hunted)), (std::vector<std::string>{"monster/insect_squeak"}));
  EXPECT_TRUE(mapper.cuesFor(hunted).empty());
  for (std::int64_t source : {1, 3}) {
    const auto cues = mapper.cuesFor(
        sim::ActorDamagedEvent{.actorId = "me", .damageDealt = 5, .hp = 50, .maxHp = 100, .sourceEntityId = source});
    // The aggro cue is read with back() because it follows the sound of the hit itself.
    EXPECT_EQ(keysOf(cues).back(), source == 1 ? "monster/wolf_aggro" : "monster/undead_aggro");
  }
  auto cues = mapper.cuesFor(
      sim::ActorDamagedEvent{.actorId = "me", .damageDealt = 5, .hp = 50, .maxHp = 100, .sourceEntityId = 1});
  EXPECT_EQ(keysOf(cues), (std::vector<std::string>{"combat/hit_player_soft"})) << "the wolf announced itself already";
  // The end of the hunt is silent but clears the memory of who has announced itself. Without this
  // call the wolf's next hit would give the hit sound alone, as it did just above.
  EXPECT_TRUE(mapper.cuesFor(sim::CombatStatusEvent{.actorId = "me", .monstersTargeting = false}).empty());
  cues = mapper.cuesFor(
      sim::ActorDamagedEvent{.actorId = "me", .damageDealt = 5, .hp = 50, .maxHp = 100, .sourceEntityId = 1});
  EXPECT_EQ(keysOf(cues), (std::vector<std::string>{"combat/hit_player_soft", "monster/wolf_aggro"}));
  EXPECT_TRUE(cues[1].exact);
  EXPECT_DOUBLE_EQ(cues[1].gain, 0.8);
}

TEST_F(MapperFixture, EnhancementsClimbAMajorScaleOnOneItem) {
  // Steps in semitones above the root. A step n gives the pitch factor 2^(n/12), so the fifth
  // success, at 7, plays at about 1.498.
  const double expected[] = {0, 2, 4, 5, 7};
  for (int i = 0; i < 5; ++i) {
    const auto cues = mapper.cuesFor(
        sim::ItemEnhancedEvent{.actorId = "me", .success = true, .itemClassId = 9, .itemInstanceId = "sword"});
    ASSERT_EQ(cues.size(), 1U);
    EXPECT_NEAR(*cues[0].pitch, std::pow(2.0, expected[i] / 12), 1e-12);
    // Loudness rises with the streak as well: 1.0 for the first success, 1.24 for the fifth.
    EXPECT_NEAR(cues[0].gain, 1 + 0.06 * i, 1e-12);
  }
  // A failure has its own key and ends the streak: the next success on the same sword is back at
  // pitch 1.0 instead of climbing on.
  EXPECT_EQ(
      keysOf(mapper.cuesFor(sim::ItemEnhancedEvent{.actorId = "me", .success = false, .itemInstanceId = "sword"})),
      (std::vector<std::string>{"forge/enhance_fail"}));
  EXPECT_DOUBLE_EQ(
      *mapper.cuesFor(sim::ItemEnhancedEvent{.actorId = "me", .success = true, .itemInstanceId = "sword"})[0].pitch,
      1.0);
  // Another item starts at the root, even right after a success on the sword.
  EXPECT_DOUBLE_EQ(
      *mapper.cuesFor(sim::ItemEnhancedEvent{.actorId = "me", .success = true, .itemInstanceId = "axe"})[0].pitch, 1.0);
}

TEST_F(MapperFixture, HitsDeathsAndBlocksOfThePlayerAndOfMonsters) {
  // Zero damage counts as a block and replaces the hit sound.
  EXPECT_EQ(keysOf(mapper.cuesFor(sim::ActorDamagedEvent{.actorId = "me", .damageDealt = 0})),
            (std::vector<std::string>{"combat/block"}));
  // A lethal blow gives two cues, the hit first and then the death, because hp has reached 0.
  EXPECT_EQ(keysOf(mapper.cuesFor(sim::ActorDamagedEvent{.actorId = "me", .damageDealt = 90, .hp = 0, .maxHp = 100})),
            (std::vector<std::string>{"combat/hit_player_soft", "player/death"}));
  // This actor is neither in the fake world nor placed by an earlier event, so there is no
  // position to play the hit at.
  EXPECT_TRUE(mapper.cuesFor(sim::ActorDamagedEvent{.actorId = "stranger", .damageDealt = 5}).empty());
  // The skeleton's name decides both cues: the material that is struck and the family that cries
  // out.
  EXPECT_EQ(keysOf(mapper.cuesFor(sim::EntityDamagedEvent{.entityId = 3, .damageDealt = 4})),
            (std::vector<std::string>{"combat/hit_bone", "monster/undead_hurt"}));
  EXPECT_EQ(keysOf(mapper.cuesFor(sim::EntityKilledEvent{.entityId = 1})),
            (std::vector<std::string>{"monster/wolf_death"}));
  EXPECT_TRUE(mapper.cuesFor(sim::EntityKilledEvent{.entityId = 99}).empty()) << "a monster the client does not show";
  EXPECT_NEAR(SfxEventMapper::playerHitGain(40, 100), 1.0, 1e-12);
  // Gain grows with the square root of the damage share, measured against 40% of full health. For
  // 10 of 100 that is 0.1 / 0.4 = 0.25, whose root is 0.5, giving 0.35 + 0.325 = 0.675. Zero
  // damage leaves the floor of 0.35, and 40 of 100 reaches 1.0.
  EXPECT_NEAR(SfxEventMapper::playerHitGain(10, 100), 0.35 + 0.65 * std::sqrt(0.25), 1e-12);
  EXPECT_DOUBLE_EQ(SfxEventMapper::playerHitGain(0, 100), 0.35);
}

TEST_F(MapperFixture, StairsSoundTheirDirectionAndOnlyWithATravelCooldown) {
  (void)mapper.cuesFor(sim::MoveStartedEvent{.actorId = "me", .floorId = 100});
  // No cooldown is set on this event, so the change of floor stays silent; the last check sends
  // the same travel with one and is heard.
  EXPECT_TRUE(mapper.cuesFor(sim::TravelEvent{.actorId = "me", .floorId = -101}).empty());
  EXPECT_EQ(SfxEventMapper::stairsSound(100, -101), "world/stairs_down");
  EXPECT_EQ(SfxEventMapper::stairsSound(-102, -101), "world/stairs_up");
  // A negative target does not by itself mean down: from floor 100, -101 is down but -1001 is up.
  EXPECT_EQ(SfxEventMapper::stairsSound(100, -1001), "world/stairs_up");
  EXPECT_EQ(keysOf(mapper.cuesFor(sim::TravelEvent{.actorId = "me", .floorId = -101, .spellCooldownSeconds = 1})),
            (std::vector<std::string>{"world/stairs_down"}));
}

TEST_F(MapperFixture, OtherActorsAreHeardWhereTheyWereLastSeenAndForgottenWhenTheyLeave) {
  (void)mapper.cuesFor(sim::MoveStartedEvent{.actorId = "ann", .floorId = 100, .toX = 13, .toY = 10});
  // The event carries its own tile, and that wins over the remembered one: the cue is at x 14, not
  // at 13 where the move was heading.
  const auto cues = mapper.cuesFor(sim::ActorRevivedEvent{.actorId = "ann", .floorId = 100, .tileX = 14, .tileY = 10});
  ASSERT_EQ(cues.size(), 1U);
  EXPECT_EQ(cues[0].at, (SfxPos{100, 14, 10}));
  (void)mapper.cuesFor(sim::ActorLeftEvent{.actorId = "ann"});
  // Ann is not in world.actors, so once she has left, nothing can place her and the heal is
  // dropped.
  EXPECT_TRUE(mapper.cuesFor(sim::ActorHealedEvent{.actorId = "ann", .itemClassId = 288}).empty());
}

TEST_F(MapperFixture, ACastIsHeardFromItsCasterButABuffWearingOffIsNot) {
  // The cast event holds no coordinates, so the expected position can come only from this entry.
  world.actors["ann"] = SfxPos{100, 13, 10};
  const auto cues = mapper.cuesFor(sim::SpellCastEvent{.actorId = "ann", .spellId = 9001, .accepted = true});
  ASSERT_EQ(cues.size(), 1U);
  EXPECT_EQ(cues[0].key, "spell/heal");
  EXPECT_EQ(cues[0].at, (SfxPos{100, 13, 10}));
  // An accepted cast whose named buff is reported inactive means the buff has ended, so it must
  // not sound like a new cast.
  EXPECT_TRUE(
      mapper
          .cuesFor(sim::SpellCastEvent{
              .actorId = "me", .spellId = 9041, .accepted = true, .buffKind = "stone_skin", .buffActive = false})
          .empty());
  // A refused cast is voiced by its reason, not by the key of the spell.
  EXPECT_EQ(keysOf(mapper.cuesFor(
                sim::SpellCastEvent{.actorId = "me", .spellId = 9041, .accepted = false, .reason = "mana"})),
            (std::vector<std::string>{"spell/out_of_mana"}));
}

// The lights and the blood aura report no running state with their casts:
// every accepted cast of theirs is heard.
TEST_F(MapperFixture, TheLightsAndTheBloodAuraAreHeardAtEveryCast) {
  struct Case {
    std::int64_t spellId;
    const char* kind;
    const char* key;
  };
  // buffActive is false here just as in the silent stone_skin case, so that flag alone must not
  // mute a cast.
  for (const Case& c : {Case{9007, "weak_light", "spell/light"}, Case{9047, "great_light", "spell/light"},
                        Case{9045, "blood_aura", "spell/blood_cast"}}) {
    EXPECT_EQ(keysOf(mapper.cuesFor(sim::SpellCastEvent{.actorId = "me",
                                                        .spellId = c.spellId,
                                                        .accepted = true,
                                                        .buffKind = c.kind,
                                                        .buffSeconds = 30,
                                                        .buffActive = false})),
              (std::vector<std::string>{c.key}))
        << c.kind;
  }
}

TEST_F(MapperFixture, TheMemoryOfOtherActorsStaysBounded) {
  for (int i = 0; i < 5000; ++i) {
    (void)mapper.cuesFor(sim::MoveStartedEvent{.actorId = "bot-" + std::to_string(i), .floorId = 100 + i % 3});
  }
  // With 5000 different ids the mapper has to drop some to stay within 1024. The lower bound keeps
  // a mapper that remembers nobody from passing.
  EXPECT_LE(mapper.trackedActors(), 1024U);
  EXPECT_GT(mapper.trackedActors(), 0U);
}

}  // namespace
}  // namespace quill::audio
