/*
 * Builds small sound libraries from bare ids and checks how takes are grouped under a key, how a
 * key without takes falls back to another, and how one take is picked. Grouping comes first, since
 * resolving and picking both work on the grouped keys. Removing a file changes the groups, and
 * with them the outcome of later lookups.
 */
#include "audio/sfx_library.h"

#include <gtest/gtest.h>

#include <set>

namespace quill::audio {
namespace {

// The file name is the id plus ".ogg", which is why a test can remove a take by a path built from
// its id.
AudioEntry take(std::string id) {
  AudioEntry e;
  e.id = id;
  e.file = id + ".ogg";
  return e;
}

// The fixed seed makes the picks the same on every run, so the tests with many draws cannot pass
// or fail by chance.
SfxLibrary libraryOf(std::vector<std::string> ids, std::uint64_t seed = 7) {
  std::vector<AudioEntry> entries;
  for (auto& id : ids) entries.push_back(take(id));
  return SfxLibrary(entries, std::make_shared<AudioRandom>(seed));
}

// One trailing number is cut from an id to form its key, so "a/b_1_2" belongs to "a/b_1" and not
// to "a/b". Groups keep the order of first appearance, while takes sort as text, which puts
// click_10 before click_2.
TEST(SfxLibrary, TakesOfOneSoundShareAKeyInIdOrder) {
  SfxLibrary lib = libraryOf({"ui/click_2", "ui/click", "ui/click_10", "ui/click_1", "a/b_1_2"});
  EXPECT_EQ(lib.groups(), (std::vector<std::string>{"ui/click", "a/b_1"}));
  std::vector<std::string> ids;
  for (const auto& t : lib.takesOf("ui/click")) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"ui/click", "ui/click_1", "ui/click_10", "ui/click_2"}));
}

TEST(SfxLibrary, APickNeverRepeatsTheLastTake) {
  // With two takes the picks must alternate strictly; the larger counts show that avoiding the
  // last take still reaches all of them.
  for (const std::size_t n : {2U, 3U, 5U}) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < n; ++i) ids.push_back("ui/click_" + std::to_string(i + 1));
    SfxLibrary lib = libraryOf(ids);
    // Starts empty, so the first pick has nothing to clash with.
    std::string last;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
      const auto picked = lib.pick("ui/click");
      ASSERT_TRUE(picked);
      EXPECT_NE(picked->id, last);
      last = picked->id;
      seen.insert(last);
    }
    EXPECT_EQ(seen.size(), n);
  }
}

TEST(SfxLibrary, KeysResolveThroughFallbacksDepthFirst) {
  // A fallback may have fallbacks of its own: fire_pillar takes inferno when it is there and
  // otherwise reaches fire_impact. The generic monster key serves "wolf" but neither an empty name
  // nor one with a further underscore. hit_flesh resolves to itself although it has no take,
  // because it stands for the blade and blunt takes together.
  const struct {
    std::vector<std::string> ids;
    const char* key;
    std::optional<std::string> resolved;
  } cases[] = {
      {{"spell/fire_impact"}, "spell/fire_pillar", "spell/fire_impact"},
      {{"spell/inferno", "spell/fire_impact"}, "spell/fire_pillar", "spell/inferno"},
      {{"monster/generic_hurt"}, "monster/wolf_hurt", "monster/generic_hurt"},
      {{"monster/generic_hurt"}, "monster/generic_x_hurt", std::nullopt},
      {{"monster/generic_hurt"}, "monster/_hurt", std::nullopt},
      {{"combat/hit_blunt_flesh"}, "combat/hit_flesh", "combat/hit_flesh"},
      {{"combat/hit_blunt_flesh"}, "combat/hit_bone", "combat/hit_flesh"},
      {{}, "combat/hit_blade_flesh", std::nullopt},  // two keys naming each other end at the depth limit
      {{"ui/click"}, "ui/toggle_off", "ui/click"},
      {{"ui/click"}, "nothing/here", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(libraryOf(c.ids).resolve(c.key), c.resolved) << c.key;
}

TEST(SfxLibrary, TheCombinedFleshHitPlaysItsOwnTakesWhenItHasThem) {
  // Without takes of its own the combined key draws from both kinds. As soon as it has one, the
  // blade take is left out.
  SfxLibrary both = libraryOf({"combat/hit_blade_flesh", "combat/hit_blunt_flesh"});
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) seen.insert(both.pick("combat/hit_flesh")->id);
  EXPECT_EQ(seen, (std::set<std::string>{"combat/hit_blade_flesh", "combat/hit_blunt_flesh"}));
  SfxLibrary own = libraryOf({"combat/hit_flesh", "combat/hit_blade_flesh"});
  for (int i = 0; i < 20; ++i) EXPECT_EQ(own.pick("combat/hit_flesh")->id, "combat/hit_flesh");
}

TEST(SfxLibrary, AnUnreadableFileLeavesItsKeyToTheFallbacks) {
  SfxLibrary lib = libraryOf({"spell/inferno", "spell/fire_impact"});
  EXPECT_TRUE(lib.removeFile("spell/inferno.ogg"));
  // The second removal returns false because the take is already gone. The key's last take went
  // with it, so the key leaves groups() and resolves to its fallback.
  EXPECT_FALSE(lib.removeFile("spell/inferno.ogg"));
  EXPECT_FALSE(lib.has("spell/inferno"));
  EXPECT_EQ(lib.resolve("spell/inferno"), "spell/fire_impact");
  EXPECT_EQ(lib.groups(), (std::vector<std::string>{"spell/fire_impact"}));
  EXPECT_EQ(lib.pick("spell/fire_impact")->id, "spell/fire_impact");
}

}  // namespace
}  // namespace quill::audio
