// The records players' clients exchange: a player's pose with its loadout,
// look, stealth and the keys a message left out, an entity's pose, a chat
// line and a ground-loot spawn; and which peer messages only a host may send.
#include "net/net_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "net/net_message_guard.h"

namespace quill::client {
namespace {

using Json = nlohmann::ordered_json;

// Lists the keys in the order they are stored. This works because Json here is ordered_json, which
// keeps insertion order; the plain nlohmann::json sorts its keys, and the order checks below would
// fail.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(NetPose, TheBodySpriteIsOneOfTwoAndAMissingLookIsThatBodysOwn) {
  struct Case {
    Json sprite;
    std::int64_t expected;
    const char* piece;
  };
  // Only 46 selects the second body. Other numbers, 44 and 47 here, and an absent key all become
  // 45. The double 46.0 still counts as 46.
  for (const Case& c : {Case{44, 45, "warrior"}, Case{47, 45, "warrior"}, Case{46, 46, "lady"},
                        Case{nullptr, 45, "warrior"}, Case{46.0, 46, "lady"}}) {
    Json j = {{"peerId", "p1"}};
    // A null in the table stands for a key left out of the message, not for a null that was sent.
    if (!c.sprite.is_null()) j["spriteId"] = c.sprite;
    const auto pose = NetPose::fromJson(j);
    ASSERT_TRUE(pose) << c.sprite;
    EXPECT_EQ(pose->spriteId, c.expected) << c.sprite;
    EXPECT_EQ(pose->appearance.bodyId, c.piece) << c.sprite;
    EXPECT_EQ(pose->appearance.faceId, c.piece) << c.sprite;
    EXPECT_EQ(pose->appearance.hairId, c.piece) << c.sprite;
    // The look was filled in from the body, and this flag records that the sender did not give it,
    // so a default can be told from a choice.
    EXPECT_TRUE(pose->appearanceOmitted);
  }
  // One piece is enough for the look to count as given, although the face and hair are not named.
  const auto dressed = NetPose::fromJson(Json{{"spriteId", 46}, {"appearance", {{"bodyId", "elf"}}}});
  ASSERT_TRUE(dressed);
  EXPECT_EQ(dressed->appearance.bodyId, "elf");
  EXPECT_FALSE(dressed->appearanceOmitted);
}

TEST(NetPose, OmittedFlagsTellAMissingKeyFromANullOne) {
  // An empty object is a valid pose. The flags let a receiver keep what it already knew instead of
  // overwriting it with the defaults read here.
  const auto bare = NetPose::fromJson(Json::object());
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->nameOmitted);
  EXPECT_TRUE(bare->weaponLoadoutOmitted);
  EXPECT_TRUE(bare->reputationOmitted);
  EXPECT_TRUE(bare->uniqueArmorCarriedOmitted);
  EXPECT_TRUE(bare->nightDashOmitted);
  EXPECT_TRUE(bare->stalkOmitted);
  // These defaults are not zero: a pose with no life or level data still has a maximum of 1, level
  // 1 and some light.
  EXPECT_EQ(bare->maxHp, 1);
  EXPECT_EQ(bare->level, 1);
  EXPECT_DOUBLE_EQ(bare->lightRadius, 4);

  // A null value and a false one are both statements by the sender, so their flags must be off,
  // even though the values read match what an absent key gives.
  const auto nulls = NetPose::fromJson(Json{{"name", nullptr}, {"weaponItemId", nullptr}, {"stalk", false},
                                            {"reputation", nullptr}, {"nightDash", true}});
  ASSERT_TRUE(nulls);
  EXPECT_EQ(nulls->name, "");
  EXPECT_FALSE(nulls->nameOmitted);
  // The key is there, so the weapons are known: none held.
  EXPECT_FALSE(nulls->weaponLoadoutOmitted);
  EXPECT_FALSE(nulls->weaponItemId);
  EXPECT_FALSE(nulls->stalkOmitted);
  EXPECT_TRUE(nulls->nightDash);
  EXPECT_FALSE(nulls->reputationOmitted);
  // A null standing reads as peaceful, which is also the fallback for unknown texts.
  EXPECT_EQ(nulls->reputation, sim::PlayerReputation::peaceful);
  // Either weapon id makes the loadout known, so the secondary one alone is enough. The attack
  // element only describes a weapon and does not count.
  EXPECT_TRUE(netPoseJsonIncludesWeaponLoadout(Json{{"secondaryWeaponItemId", 9}}));
  EXPECT_FALSE(netPoseJsonIncludesWeaponLoadout(Json{{"weaponAttackElement", "fire"}}));
}

TEST(NetPose, ReputationTextsAndLenientNames) {
  struct Case {
    Json value;
    sim::PlayerReputation expected;
  };
  // An unknown text or a value of another type falls back to peaceful without failing the pose.
  for (const Case& c : {Case{"hostile", sim::PlayerReputation::hostile}, Case{"neutral", sim::PlayerReputation::neutral},
                        Case{"villain", sim::PlayerReputation::peaceful}, Case{3, sim::PlayerReputation::peaceful}}) {
    const auto pose = NetPose::fromJson(Json{{"reputation", c.value}});
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->reputation, c.expected) << c.value;
  }
  const auto named = NetPose::fromJson(Json{{"name", "  Ada  "}});
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name, "Ada");
  // A name of the wrong type reads as empty and still counts as sent. This leniency belongs to the
  // name; a numeric peerId fails the whole record in the next test.
  const auto numberName = NetPose::fromJson(Json{{"name", 12}});
  ASSERT_TRUE(numberName);
  EXPECT_EQ(numberName->name, "");
  EXPECT_FALSE(numberName->nameOmitted);
}

TEST(NetPose, AValueOfTheWrongTypeFailsTheRecordAndNumbersTruncate) {
  // One wrong type rejects the record, also inside the nested look, and no half-read pose is
  // returned. Text such as "3" is not turned into a number.
  for (const Json& bad : {Json{{"x", "3"}}, Json{{"peerId", 7}}, Json{{"weaponItemId", "sword"}},
                          Json{{"chestLayer", 5}}, Json{{"appearance", {{"bodyId", 5}}}}, Json::array()}) {
    EXPECT_FALSE(NetPose::fromJson(bad)) << bad;
  }
  // Numbers are cut toward zero, so -2.7 becomes -2 and not -3, and the id 12.5 becomes 12.
  const auto pose = NetPose::fromJson(Json{{"floorId", 3.9}, {"hp", -2.7}, {"weaponItemId", 12.5}, {"moving", 1}});
  ASSERT_TRUE(pose);
  EXPECT_EQ(pose->floorId, 3);
  EXPECT_EQ(pose->hp, -2);
  EXPECT_EQ(pose->weaponItemId, 12);
  // Only JSON true walks.
  EXPECT_FALSE(pose->moving);
}

TEST(NetPose, TheFullFormAndTheMovementFormKeepTheirKeysInOrder) {
  NetPose p;
  p.peerId = "p1";
  p.name = "Ada";
  p.spriteId = 46;
  // The look is set to match sprite 46 by hand, because assigning spriteId directly does not go
  // through the reading code that fills it in.
  p.appearance = NetPose::defaultAppearanceFor(46);
  p.weaponItemId = 3;
  p.weaponAttackElement = "fire";
  p.weaponEnhanceLevel = 2;
  p.bodyEnhanceLevel = 1;
  p.armorLayers = "robe";
  p.reputation = sim::PlayerReputation::hostile;
  // The keys both forms share are held in two lists, head and tail. The full form is then built by
  // inserting the extra keys where toJson writes them.
  const std::vector<std::string> head = {"peerId", "floorId", "x", "y", "hp", "maxHp", "facingX", "facingY",
                                         "vx", "vy", "moving", "spriteId"};
  const std::vector<std::string> tail = {"weaponItemId", "secondaryWeaponItemId", "weaponAttackElement",
                                         "weaponEnhanceLevel", "bodyEnhanceLevel", "armorLayers",
                                         "uniqueArmorCarried", "lightRadius", "greatLight", "nightDash", "stalk",
                                         "level"};
  std::vector<std::string> full = {"peerId", "name"};
  // Skips the first key of head, since peerId is already in the list and the name has to stand
  // directly after it.
  full.insert(full.end(), head.begin() + 1, head.end());
  full.push_back("appearance");
  full.insert(full.end(), tail.begin(), tail.end());
  full.push_back("reputation");
  EXPECT_EQ(keysOf(p.toJson()), full);
  // The movement form lacks the name, look and standing. A receiver reading it sees them as
  // omitted and must keep its earlier values.
  std::vector<std::string> movement = head;
  movement.insert(movement.end(), tail.begin(), tail.end());
  EXPECT_EQ(keysOf(p.toMovementJson()), movement);
  // An empty hand is written as null rather than left out. On reading, the present key says the
  // loadout is known and nothing is held there.
  EXPECT_TRUE(p.toJson()["secondaryWeaponItemId"].is_null());
  EXPECT_EQ(p.toJson()["reputation"], "hostile");

  // What is read back is what was written.
  const auto back = NetPose::fromJson(p.toJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->appearance, p.appearance);
  EXPECT_EQ(back->weaponItemId, 3);
  EXPECT_EQ(back->weaponAttackElement, "fire");
  EXPECT_EQ(back->armorLayers, "robe");
  EXPECT_EQ(back->reputation, sim::PlayerReputation::hostile);

  // A pose read without a standing writes none.
  const auto quiet = NetPose::fromJson(Json{{"peerId", "p2"}});
  ASSERT_TRUE(quiet);
  // The omission is remembered from reading to writing. Otherwise passing a pose on would turn
  // "not said" into a firm "peaceful".
  EXPECT_FALSE(quiet->toJson().contains("reputation"));
}

TEST(NetPose, WithStealthReplacesOnlyTheStealthAndClearsItsOmissions) {
  // Only two keys are sent, so the remaining omission flags start on and the changes made by
  // withStealth can be seen.
  const auto read = NetPose::fromJson(Json{{"peerId", "p1"}, {"level", 7}});
  ASSERT_TRUE(read);
  const NetPose hidden = read->withStealth(true, true);
  EXPECT_TRUE(hidden.nightDash);
  EXPECT_TRUE(hidden.stalk);
  EXPECT_FALSE(hidden.nightDashOmitted);
  EXPECT_FALSE(hidden.stalkOmitted);
  // This flag is cleared too, although the call passes no such value: the three go together as one
  // stealth state. The name and weapons keep their flags, as nothing new was learned about them.
  EXPECT_FALSE(hidden.uniqueArmorCarriedOmitted);
  EXPECT_TRUE(hidden.nameOmitted);
  EXPECT_TRUE(hidden.weaponLoadoutOmitted);
  EXPECT_EQ(hidden.level, 7);
}

TEST(NetEntityPose, AnIdIsRequiredAndLifeIsTheDefault) {
  // Without a numeric id the entity cannot be matched to anything, so the record fails. An id
  // written as text is refused, and so is a wrong type in an optional motion field.
  EXPECT_FALSE(NetEntityPose::fromJson(Json{{"name", "Bat"}}));
  EXPECT_FALSE(NetEntityPose::fromJson(Json{{"id", "7"}}));
  EXPECT_FALSE(NetEntityPose::fromJson(Json{{"id", 7}, {"fromX", "left"}}));
  // The id alone makes a living entity; death has to be sent as alive set to false.
  const auto living = NetEntityPose::fromJson(Json{{"id", 7}});
  ASSERT_TRUE(living);
  EXPECT_TRUE(living->alive);
  EXPECT_EQ(living->spriteId, 280);
  EXPECT_EQ(living->name, "Monster");
  // The motion and owner keys are left out when unset, not written as null. This differs from the
  // weapon keys of a player's pose.
  EXPECT_EQ(keysOf(living->toJson()), (std::vector<std::string>{"id", "spriteId", "name", "floorId", "x", "y", "hp",
                                                                 "maxHp", "facingX", "facingY", "vx", "vy", "moving",
                                                                 "alive"}));
  const auto dead = NetEntityPose::fromJson(
      Json{{"id", 8}, {"alive", false}, {"fromX", 1}, {"fromY", 2}, {"speed", 3}, {"motionSequence", 4},
           {"simulationTick", 5}, {"ownerActorId", "a1"}, {"summonId", "s1"}});
  ASSERT_TRUE(dead);
  EXPECT_FALSE(dead->alive);
  // The five motion keys are written between maxHp and facingX and the owner's two at the end,
  // whatever their place in the input.
  EXPECT_EQ(keysOf(dead->toJson()),
            (std::vector<std::string>{"id", "spriteId", "name", "floorId", "x", "y", "hp", "maxHp", "fromX", "fromY",
                                      "speed", "motionSequence", "simulationTick", "facingX", "facingY", "vx", "vy",
                                      "moving", "alive", "ownerActorId", "summonId"}));
}

TEST(NetChatAndLoot, DefaultsAndOptionalKeys) {
  const auto chat = NetChat::fromJson(Json{{"text", "hi"}});
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->channel, "say");
  EXPECT_EQ(chat->fromName, "Adventurer");
  // With no receiver set, neither toPeerId nor toName is written.
  EXPECT_EQ(keysOf(chat->toJson()), (std::vector<std::string>{"channel", "text", "fromName", "floorId", "x", "y"}));
  NetChat whisper = *chat;
  whisper.toPeerId = "p2";
  whisper.toName = "Bea";
  EXPECT_EQ(keysOf(whisper.toJson()).back(), "toName");
  // The wrong type fails the chat line; the text is not converted or replaced by an empty one.
  EXPECT_FALSE(NetChat::fromJson(Json{{"text", 5}}));

  // Both ids are required, and giving just one of them is refused in either combination.
  EXPECT_FALSE(NetLootSpawn::fromJson(Json{{"itemId", 3}}));
  EXPECT_FALSE(NetLootSpawn::fromJson(Json{{"lootId", 3}}));
  const auto loot = NetLootSpawn::fromJson(Json{{"lootId", "l1"}, {"itemId", 40}});
  ASSERT_TRUE(loot);
  EXPECT_EQ(loot->count, 1);
  // The attack element and the enhancement level appear only once set, as the copy below shows,
  // while count and gold are written even at their defaults.
  EXPECT_EQ(keysOf(loot->toJson()),
            (std::vector<std::string>{"lootId", "itemId", "x", "y", "floorId", "count", "gold"}));
  NetLootSpawn blade = *loot;
  blade.attackElement = "ice";
  blade.enhanceLevel = 3;
  EXPECT_EQ(keysOf(blade.toJson()), (std::vector<std::string>{"lootId", "itemId", "x", "y", "floorId", "count", "gold",
                                                              "attackElement", "enhanceLevel"}));
}

TEST(NetMessageGuard, HostOnlyKindsCountOnlyFromTheKnownHost) {
  using S = std::optional<std::string>;
  // The sender and the host are optional because either may be unknown when a message arrives, and
  // the type because a message may lack one.
  struct Case {
    S sender, host;
    std::optional<std::string_view> type;
    bool accepted;
  };
  // A host-only kind passes only when the sender equals a known host. Two empty ids are equal and
  // still refused, since an empty id names no host. Other kinds, and messages with no type, pass
  // from anyone, even when both sides are unknown.
  const std::vector<Case> cases = {
      {"h1", "h1", "loot_grant", true},
      {"g2", "h1", "loot_grant", false},
      {"g2", "h1", "pose", true},
      {std::nullopt, std::nullopt, "chat", true},
      {"g2", std::nullopt, "sim_events", false},
      {"", "", "sim_events", false},
      {std::nullopt, "h1", "entity_delta", false},
      {"h1", "h1", "instance_boss_fight_started", true},
      {"g2", "h1", std::nullopt, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetMessageGuard::acceptHostAuthoritative(c.sender, c.host, c.type), c.accepted)
        << c.sender.value_or("-") << " " << c.host.value_or("-") << " " << c.type.value_or("-");
  }
  EXPECT_FALSE(NetMessageGuard::isHostOnlyType(std::nullopt));
  EXPECT_TRUE(NetMessageGuard::isHostOnlyType("kill_reward"));
  // The kind is matched as a whole: one extra letter makes it an ordinary message. A new host-only
  // kind must therefore be listed under its exact text.
  EXPECT_FALSE(NetMessageGuard::isHostOnlyType("kill_rewards"));
}

}  // namespace
}  // namespace quill::client
