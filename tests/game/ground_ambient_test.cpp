// The biomes' ground colours: which tiles carry one, how each cell's hue is
// turned by its place, and the light grid that lays them where a tile of
// another biome lies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/ground_ambient.h"
#include "components/game/lighting/light_moods.h"
#include "dungeon/biome_tiles.h"

namespace quill::client {
namespace {

// The expected channels keep the proportions 0.5 : 1 : 0.75, and the largest, green, is the
// strength itself: red is 0.255 * 0.5 = 0.1275 and blue 0.255 * 0.75 = 0.19125.
TEST(BiomeGroundAmbient, BiomesAndAreasKeepTheirHueAtTheirStrength) {
  const auto graveyard = BiomeGroundAmbient::ambientFor("graveyard");
  ASSERT_NE(graveyard, nullptr);
  EXPECT_NEAR(graveyard->red, 0.1275, 1e-9);
  EXPECT_NEAR(graveyard->green, 0.255, 1e-9);
  EXPECT_NEAR(graveyard->blue, 0.19125, 1e-9);
  EXPECT_EQ(graveyard->biomeId, "graveyard");
  // A name without a ground colour, known or not, must give null and not a black ambient: the
  // theme loops below tell the two apart by the null test.
  for (const char* none : {"undercroft", "rain", "snowstorm", "surface", "no such biome"})
    EXPECT_EQ(BiomeGroundAmbient::ambientFor(none), nullptr) << none;

  const std::span<const GlowArea> warren = BiomeLightMood::glowAreasOf(-2);
  const GlowArea* mud = nullptr;
  // Keeps the last area that has an ambient; mud stays null when there is none, and the assertion
  // then ends the test before it is dereferenced.
  for (const GlowArea& a : warren) mud = a.hasAmbient() ? &a : mud;
  ASSERT_NE(mud, nullptr);
  const auto area = BiomeGroundAmbient::forArea(*mud);
  // Red and blue are expected as four-decimal roundings, hence the wider tolerance than for green,
  // the peak channel.
  EXPECT_NEAR(area->red, 0.1195, 1e-4);
  EXPECT_NEAR(area->green, 0.22, 1e-9);
  EXPECT_NEAR(area->blue, 0.0910, 1e-4);
  EXPECT_EQ(BiomeGroundAmbient::forArea(*mud), area) << "made once per area";
}

TEST(BiomeGroundAmbient, TheGidTableHoldsTheBiomesTilesAndTheFixedRanges) {
  const GroundAmbient* pink = BiomeGroundAmbient::byGid(13314);
  const GroundAmbient* green = BiomeGroundAmbient::byGid(13313);
  ASSERT_NE(pink, nullptr);
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(pink->biomeId, "vozavuzovo_crypt");
  EXPECT_GT(pink->red, pink->green) << "13314 is the crypt's pink among its green";
  EXPECT_GT(green->green, green->red);
  // Both sides are plain pointers, so equality means the very same object, not merely equal
  // channels.
  EXPECT_EQ(BiomeGroundAmbient::byGid(13300), green) << "one shared ambient per colour and strength";
  EXPECT_NE(BiomeGroundAmbient::byGid(13316), green);
  EXPECT_NEAR(BiomeGroundAmbient::byGid(7510)->blue, 0.3, 1e-9);
  // A gid below the table or far past its end (1 << 30 is 1073741824) has to give null rather than
  // serve as an index.
  EXPECT_EQ(BiomeGroundAmbient::byGid(-1), nullptr);
  EXPECT_EQ(BiomeGroundAmbient::byGid(1 << 30), nullptr);
  EXPECT_EQ(BiomeGroundAmbient::byGid(0), nullptr);
  // Every theme's ground carries its biome's colour when the biome has one.
  for (const sim::BiomeTileTheme& theme : sim::BiomeTiles::themes()) {
    const auto expected = BiomeGroundAmbient::ambientFor(theme.id);
    const GroundAmbient* got = BiomeGroundAmbient::byGid(theme.floorGid);
    // Themes without a colour of their own are passed over, so nothing is claimed about what their
    // floor tile carries.
    if (expected == nullptr) continue;
    ASSERT_NE(got, nullptr) << theme.id;
    EXPECT_EQ(got->biomeId, theme.id);
  }
}

TEST(GroundAmbient, EachCellShimmersByItsSlotAndASlotIsWorkedOutOnce) {
  const auto a = GroundAmbient::scaled("x", 0xFF40C0FF, 0.2);
  EXPECT_NEAR(std::max({a->red, a->green, a->blue}), 0.2, 1e-12);
  // Cells whose slots match show exactly the same colour.
  std::optional<std::pair<int, int>> twin;
  // Searches row 3 for the first column sharing column 0's slot, so the test needs no knowledge of
  // how many slots there are. It starts at 1 because column 0 would match itself.
  for (int c = 1; c < 5000 && !twin; ++c) {
    if (GroundAmbient::slotOf(c, 3) == GroundAmbient::slotOf(0, 3)) twin = std::pair{c, 3};
  }
  ASSERT_TRUE(twin);
  EXPECT_EQ(a->shimmerAt(0, 3), a->shimmerAt(twin->first, twin->second));
  bool differs = false;
  // One differing cell among the 39 is enough, as single cells may well share column 0's slot.
  for (int c = 1; c < 40; ++c) differs = differs || a->shimmerAt(c, 7) != a->shimmerAt(0, 7);
  EXPECT_TRUE(differs) << "the hue turns from cell to cell";
  for (int c = 0; c < 40; ++c) {
    const auto s = a->shimmerAt(c, 7);
    // Turning the hue moves light between the channels, but the largest must stay within one
    // percent of 0.2.
    EXPECT_NEAR(std::max({s[0], s[1], s[2]}), 0.2, 0.002) << "the brightness stays";
  }
  std::vector<float> r(4), g(4), b(4);
  a->writeShimmer(5, 6, r, g, b, 2);
  const float first = r[2];
  a->writeShimmer(5, 6, r, g, b, 2);
  EXPECT_EQ(r[2], first);
  // Two writes for the same cell count as one shimmer made, and the many shimmerAt calls above add
  // nothing to the count.
  EXPECT_EQ(a->shimmersMade(), 1u);
  a->writeShimmer(5, 6, r, g, b, 9);  // beyond the lists: nothing written
  const auto dark = GroundAmbient::scaled("y", 0xFF000000, 0.3);
  // Black has no brightest channel to scale up to 0.3, so the result must be exact zeros; a NaN
  // from dividing by that zero peak would fail here.
  EXPECT_EQ(dark->shimmerAt(3, 4), (std::array<double, 3>{0, 0, 0}));
}

// A floor of plain ground with a patch of a biome's tiles in the middle.
struct AmbientStage {
  engine::Rect view = engine::Rect::fromLTWH(0, 0, 320, 240);
  GidRows ground = GidRows(40, std::vector<std::int32_t>(40, 1));
  GidRows obstacles = GidRows(40, std::vector<std::int32_t>(40, 0));
  std::shared_ptr<Sfx> sfx = std::make_shared<Sfx>();
  // Declared last so that it is destroyed first, while the view and grids its sources point to
  // still exist.
  std::unique_ptr<EnhancedLightingLayer> layer;
  AmbientStage(std::int32_t gid) {
    for (int r = 5; r < 10; ++r) {
      for (int c = 5; c < 10; ++c) ground[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = gid;
    }
    // The sources capture this, so a stage must stay where it was built and not be copied or
    // moved. They read the members at each call, which lets a test change the view between
    // updates.
    layer = std::make_unique<EnhancedLightingLayer>(
        EnhancedLightingLayer::Sources{.enabled = [] { return true; },
                                       .visibleWorldRect = [this] { return view; },
                                       .chatLine = {},
                                       .nightFactor = [] { return 1.0; },
                                       .obstacles = [this] { return &obstacles; },
                                       .sfx = sfx,
                                       .mapLayers = [this] { return std::vector<const GidRows*>{&ground}; }},
        1);
    layer->onMount();
  }
  ~AmbientStage() { layer->onRemove(); }
};

TEST(EnhancedGroundAmbient, ABiomesTilesShimmerOnAnotherBiomesFloorAndNotOnTheirOwn) {
  // Two biomes whose moods send no drifting lights, so only the ground lights the grid.
  const auto still = [](const std::string& id) {
    const BiomeLightMood* m = BiomeLightMood::byId(id);
    // A biome without a mood counts as not still, so it is never picked for the stage.
    return m != nullptr && !m->wanderer();
  };
  const sim::BiomeTileTheme* theme = nullptr;
  const sim::BiomeTileTheme* other = nullptr;
  for (const sim::BiomeTileTheme& t : sim::BiomeTiles::themes()) {
    // The first match supplies the patch's tiles and the second the foreign floor. The pointers
    // are used after the loop, so they must refer to the lasting theme list.
    if (BiomeGroundAmbient::ambientFor(t.id) == nullptr || !still(t.id)) continue;
    if (theme == nullptr) {
      theme = &t;
    } else if (other == nullptr) {
      other = &t;
    }
  }
  // Checking other covers theme too, since other is set only once theme is.
  ASSERT_NE(other, nullptr);
  struct Case {
    std::string floorBiome;
    bool shimmers;
  };
  for (const Case& c : {Case{other->id, true}, Case{theme->id, false}}) {
    AmbientStage s(theme->floorGid);
    s.layer->setFloorMood(c.floorBiome, std::nullopt, 7000, false, false, false);
    s.layer->update(1.0 / 60);
    EXPECT_EQ(s.layer->hasGroundAmbient(), c.shimmers) << c.floorBiome;
    const std::uint32_t inside = s.layer->tintAt(7, 7);
    const std::uint32_t outside = s.layer->tintAt(30, 30);
    EXPECT_EQ(outside, 0u) << c.floorBiome << ": plain ground gets nothing";
    if (c.shimmers) {
      EXPECT_NE(inside, 0u) << "the patch casts its colour";
    } else {
      EXPECT_EQ(inside, 0u) << "its own floor's mood lights it already";
    }
    // The baseline is taken after the first update, which has already gathered the ground for this
    // view.
    const std::size_t fills = s.layer->groundAmbientFills();
    for (int i = 0; i < 5; ++i) s.layer->update(1.0 / 60);
    EXPECT_EQ(s.layer->groundAmbientFills(), fills) << "gathered again only when the grid moves";
    // A shift of 32 pixels is two 16-pixel tiles and must cost exactly one more gathering, also in
    // the case where the patch casts nothing.
    s.view = engine::Rect::fromLTWH(32, 0, 320, 240);
    s.layer->update(1.0 / 60);
    EXPECT_EQ(s.layer->groundAmbientFills(), fills + 1);
  }
}

}  // namespace
}  // namespace quill::client
