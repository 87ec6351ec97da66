/*
 * Pins down how the audio catalog reads its JSON and answers queries. The catalog is static state
 * shared by the whole test program, so a test that depends on its contents first loads a string of
 * its own, which replaces earlier entries, and then asks for pools, places, zones or single
 * entries. Context parsing and file resolution are also tried directly, without a load.
 */
#include "audio/audio_catalog.h"

#include <gtest/gtest.h>

namespace quill::audio {
namespace {

std::vector<std::string> idsOf(const std::vector<const AudioEntry*>& entries) {
  std::vector<std::string> out;
  for (const AudioEntry* e : entries) out.push_back(e->id);
  return out;
}

// The third entry replaces the content of the first but not its position: a stays ahead of b while
// its file becomes two.ogg. The duplicate is listed with its category in front.
TEST(AudioCatalog, ARepeatedIdKeepsItsFirstPlaceAndTakesTheLastContent) {
  AudioCatalog::loadFromJsonString(R"({"music":[
    {"id":"a","file":"one.ogg","contexts":["floor:100"]},
    {"id":"b","file":"b.ogg","contexts":["floor:100"]},
    {"id":"a","file":"two.ogg","volume":0.5,"contexts":["floor:100"]}]})");
  ASSERT_EQ(AudioCatalog::duplicateIds(), (std::vector<std::string>{"music:a"}));
  EXPECT_EQ(idsOf(AudioCatalog::musicPoolFor({.floorId = 100})), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(AudioCatalog::music("a")->file, "two.ogg");
  EXPECT_DOUBLE_EQ(AudioCatalog::music("a")->volume, 0.5);
}

// Types are case-sensitive and the text splits at its first colon, so place:harbour:east names the
// place harbour:east. A floor number may carry either sign.
TEST(AudioCatalog, ContextTextsThatDoNotParseAreDroppedButKeptAsText) {
  const struct {
    const char* text;
    std::optional<MusicContext> context;
  } cases[] = {
      {":x", std::nullopt},
      {"floor:", std::nullopt},
      {"floor:abc", std::nullopt},
      {"Floor:100", std::nullopt},
      {"weather:rain", std::nullopt},
      {"nocolon", std::nullopt},
      {"floor:-203", MusicContext::floor(-203)},
      {"floor:+5", MusicContext::floor(5)},
      {"place:harbour:east", MusicContext::place("harbour:east")},
      {"boss:any", MusicContext::boss("any")},
  };
  for (const auto& c : cases) EXPECT_EQ(MusicContext::parse(c.text), c.context) << c.text;
  AudioCatalog::loadFromJsonString(R"({"music":[{"id":"a","contexts":[":x","floor:1",7,"place:a:b"]}]})");
  const AudioEntry* a = AudioCatalog::music("a");
  ASSERT_NE(a, nullptr);
  // The number 7 is not text and vanishes from both lists; :x stays as text but yields no context,
  // hence three texts and two contexts.
  EXPECT_EQ(a->contextTexts, (std::vector<std::string>{":x", "floor:1", "place:a:b"}));
  EXPECT_EQ(a->contexts.size(), 2U);
}

// A screen beats a boss, a boss beats the floor, and place beats ground, which beats floor. Only
// the winner's tracks form the pool; less specific ones are not mixed in.
TEST(AudioCatalog, PoolsFallFromTheMostSpecificContextThatHasTracks) {
  AudioCatalog::loadFromJsonString(R"({"music":[
    {"id":"title","contexts":["screen:welcome"]},
    {"id":"city","contexts":["floor:100"]},
    {"id":"market","contexts":["place:market"]},
    {"id":"wood","contexts":["ground:Old Wood"]},
    {"id":"deep","contexts":["instance:any"]},
    {"id":"anyboss","contexts":["boss:any"]},
    {"id":"kemetboss","contexts":["boss:kemet"]},
    {"id":"wyrm","contexts":["boss:512"]}]})");
  EXPECT_EQ(AudioCatalog::musicFor()->id, "title");
  // A screen ignores everything else.
  EXPECT_EQ(idsOf(AudioCatalog::musicPoolFor({.bossId = 512, .floorId = 100, .screen = "welcome"})),
            (std::vector<std::string>{"title"}));
  EXPECT_EQ(idsOf(AudioCatalog::musicPoolFor({.bossId = 512, .floorId = 100})), (std::vector<std::string>{"wyrm"}));
  // No track names boss 7, so its land decides; without a land, the next query falls to boss:any.
  EXPECT_EQ(idsOf(AudioCatalog::musicPoolFor({.bossId = 7, .bossLand = "kemet", .floorId = 100})),
            (std::vector<std::string>{"kemetboss"}));
  EXPECT_EQ(idsOf(AudioCatalog::musicPoolFor({.bossId = 7, .floorId = 100})), (std::vector<std::string>{"anyboss"}));
  EXPECT_EQ(idsOf(AudioCatalog::musicPoolFor({.floorId = 100, .ground = "Old Wood", .place = "market"})),
            (std::vector<std::string>{"market"}));
  EXPECT_EQ(idsOf(AudioCatalog::musicPoolFor({.floorId = 100, .ground = "Old Wood"})),
            (std::vector<std::string>{"wood"}));
  EXPECT_EQ(idsOf(AudioCatalog::musicPoolFor({.floorId = -1001, .instance = true})),
            (std::vector<std::string>{"deep"}));
  EXPECT_TRUE(AudioCatalog::musicPoolFor({.floorId = 300}).empty());
  EXPECT_TRUE(AudioCatalog::isBossTrack(*AudioCatalog::music("anyboss")));
  EXPECT_FALSE(AudioCatalog::isBossTrack(*AudioCatalog::music("city")));
}

TEST(AudioCatalog, PlacesIncludeTheirCornersAndTheFirstOfOverlappingOnesWins) {
  AudioCatalog::loadFromJsonString(R"({"places":[
    {"name":"square","floor":100,"x0":10,"y0":10,"x1":20,"y1":20},
    {"name":"fountain","floor":100,"x0":15,"y0":15,"x1":25,"y1":25},
    {"name":"bad","floor":100,"x0":1.5,"y0":0,"x1":2,"y1":2},
    {"floor":100,"x0":0,"y0":0,"x1":2,"y1":2}]})");
  // Two of the four are dropped: one has a fractional x0, the other no name.
  EXPECT_EQ(AudioCatalog::places().size(), 2U);
  // Point 20,20 is the far corner of square and also lies inside fountain; square wins by coming
  // first. At 21,21 only fountain is left.
  EXPECT_EQ(AudioCatalog::placeAt(100, 20, 20)->name, "square");
  EXPECT_EQ(AudioCatalog::placeAt(100, 21, 21)->name, "fountain");
  EXPECT_EQ(AudioCatalog::placeAt(100, 26, 26), nullptr);
  EXPECT_EQ(AudioCatalog::placeAt(200, 12, 12), nullptr);
}

TEST(AudioCatalog, AnAmbienceZoneListsItsBedsSortedById) {
  AudioCatalog::loadFromJsonString(R"({"ambience":[
    {"id":"wind_b","contexts":["floor:100"]},{"id":"wind_a","contexts":["floor:100"]},
    {"id":"gulls","contexts":["place:harbour"]}]})");
  const auto zone = AudioCatalog::ambienceFor(100, std::nullopt, false, std::nullopt);
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->key, "floor:100");
  ASSERT_EQ(zone->entries.size(), 2U);
  EXPECT_EQ(zone->entries[0].id, "wind_a");
  // Floor 100 has beds too, but the place is more specific and supplies the key.
  EXPECT_EQ(AudioCatalog::ambienceFor(100, std::nullopt, false, std::string("harbour"))->key, "place:harbour");
  EXPECT_FALSE(AudioCatalog::ambienceFor(200, std::nullopt, false, std::nullopt));
}

TEST(AudioCatalog, FlagsAreTrueOnlyForTheLiteralTrue) {
  // A flag of the wrong type counts as false instead of throwing, unlike a numeric id. The
  // duration drops its fraction: 812.9 becomes 812, not 813.
  AudioCatalog::loadFromJsonString(
      R"({"sfx":[{"id":"a","loop":"true","preload":1},{"id":"b","loop":true,"durationMs":812.9}]})");
  const auto sfx = AudioCatalog::entries(AudioCategory::sfx);
  ASSERT_EQ(sfx.size(), 2U);
  EXPECT_FALSE(sfx[0]->loop);
  EXPECT_FALSE(sfx[0]->preload);
  EXPECT_TRUE(sfx[1]->loop);
  EXPECT_EQ(sfx[1]->durationMs, 812);
}

TEST(AudioCatalog, AFieldOfTheWrongTypeAbortsTheLoadKeepingWhatCameBefore) {
  EXPECT_THROW(AudioCatalog::loadFromJsonString(R"({"music":[{"id":"a"},{"id":5}]})"), std::runtime_error);
  // Loading is not all or nothing: entry a went in before the bad id threw, and it stays.
  EXPECT_NE(AudioCatalog::music("a"), nullptr);
  EXPECT_THROW(AudioCatalog::loadFromJsonString("{not json"), std::runtime_error);
  EXPECT_THROW(AudioCatalog::loadFromJsonString(R"({"places":{}})"), std::runtime_error);
  // A top-level array is valid JSON without sections, so nothing throws and the music list is
  // empty.
  AudioCatalog::loadFromJsonString("[1,2]");
  EXPECT_TRUE(AudioCatalog::entries(AudioCategory::music).empty());
}

TEST(AudioCatalog, FilesResolveOnlyUnderTheAssetRoot) {
  EXPECT_EQ(AudioCatalog::resolveFile("/pack", "audio/ui/click.ogg"), "/pack/audio/ui/click.ogg");
  EXPECT_EQ(AudioCatalog::resolveFile("/pack/", "a.ogg"), "/pack/a.ogg");
  // The third path climbs out in two steps: after audio, the first .. returns to the root and the
  // second leaves it.
  for (const char* bad : {"/etc/passwd", "../secret.ogg", "audio/../../x.ogg", "C:\\x.ogg", "audio\\..\\..\\x", ""}) {
    EXPECT_FALSE(AudioCatalog::resolveFile("/pack", bad)) << bad;
  }
  // Two dots inside a name are not a parent step and must not be refused.
  EXPECT_TRUE(AudioCatalog::resolveFile("/pack", "audio/a..b.ogg"));
}

}  // namespace
}  // namespace quill::audio
