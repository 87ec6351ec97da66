// Pictures of every land by day and by night and of a cave, with the
// enhanced lighting off and on, drawn through the real world root: the night
// is darker than the day, the enhanced lighting adds its lights, glows and
// particles where it is on and nothing where it is off, the haunted land
// wears its fog and the city its critters. With QUILL_LIGHTING_PICTURES
// naming a folder the pictures are written there to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "components/game/ambient/ambient_layers.h"
#include "components/game/ambient/critter_swarm.h"
#include "components/game/ambient/haunted_layers.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/light_moods.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/headless_floors.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/engine/qt/painted_frame.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

double meanLight(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
  }
  return sum / (image.width() * image.height());
}

// The share of pixels whose colour differs by more than a few levels.
double changed(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      n += d > 6 ? 1 : 0;
    }
  }
  return static_cast<double>(n) / (a.width() * a.height());
}

struct Shot {
  QImage picture;
  std::size_t glows = 0;
  std::size_t particles = 0;
  std::size_t tileLights = 0;
  std::size_t critters = 0;
  bool fog = false;
};

class Lands : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    root = std::make_unique<GameWorldRoot>(
        solo, WorldRootHooks{.waterEffects = [this] { return enhanced; },
                             .heatHaze = [this] { return enhanced; },
                             .enhancedLighting = [this] { return enhanced; },
                             .lightingEffect = [this](std::string_view) { return enhanced; }});
    root->onGameResize(engine::Vector2(640, 360));
    (void)root->load();
    root->mount();
  }

  // The hero at the floor's arrival at that hour, the enhanced lighting as
  // asked, after two seconds of frames.
  Shot shoot(std::int64_t floorId, int hour, bool on,
             std::optional<std::pair<std::int64_t, std::int64_t>> at = std::nullopt, bool settle = false) {
    const sim::HeadlessFloorEntry* entry = solo->floor(floorId);
    EXPECT_NE(entry, nullptr) << floorId;
    if (entry == nullptr) return {};
    if (at) {
      root->placeHero(floorId, at->first, at->second);
    } else if (root->floorId() != floorId) {
      root->placeHero(floorId, entry->x, entry->y);
    }
    solo->world().dayNight().alignNowToHour(hour);
    enhanced = on;
    // The night eases in with an eight-second time constant: with `settle`,
    // a minute of world in large steps lets it settle first.
    if (settle) {
      for (int i = 0; i < 120; ++i) root->update(0.5);
    }
    for (int i = 0; i < 120; ++i) root->update(1.0 / 60);
    Shot s;
    s.picture = engine::testing::paintedFrame(*root, QSize(640, 360), Qt::black);
    const EnhancedLightingLayer& light = root->enhancedLighting();
    s.glows = light.glowsDrawn();
    s.particles = light.particlesDrawn();
    s.tileLights = light.tileLights().size();
    s.critters = root->ambientCritters().swarm().critters().size();
    s.fog = root->vozavuzovoFog().isActive();
    if (const char* folder = std::getenv("QUILL_LIGHTING_PICTURES")) {
      QDir().mkpath(QString::fromUtf8(folder));
      const QString name = QStringLiteral("%1/floor%2_%3_%4.png")
                               .arg(QString::fromUtf8(folder))
                               .arg(floorId)
                               .arg(hour == 12 ? QStringLiteral("day") : QStringLiteral("night"))
                               .arg(on ? QStringLiteral("on") : QStringLiteral("off"));
      s.picture.save(name);
    }
    return s;
  }

  bool enhanced = false;
  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
};

TEST_F(Lands, EachLandByDayAndNightShowsItsLightsOnlyWithTheEnhancedLighting) {
  struct Land {
    std::int64_t floor;
    const char* name;
  };
  for (const Land land : {Land{100, "the city"}, Land{200, "Waset"}, Land{300, "Niflheim"}, Land{400, "Lanternfall"}}) {
    SCOPED_TRACE(land.name);
    const Shot dayOff = shoot(land.floor, 12, false, std::nullopt, true);
    const Shot dayOn = shoot(land.floor, 12, true);
    const Shot nightOff = shoot(land.floor, 0, false, std::nullopt, true);
    const Shot nightOn = shoot(land.floor, 0, true);
    EXPECT_GT(meanLight(dayOff.picture), meanLight(nightOff.picture) + 8) << "the night is darker";
    // Off, the enhanced lighting draws nothing at all.
    for (const Shot* off : {&dayOff, &nightOff}) {
      EXPECT_EQ(off->glows, 0u);
      EXPECT_EQ(off->particles, 0u);
      EXPECT_EQ(off->tileLights, 0u);
    }
    // On, the view is lit otherwise, and at night it glows and drifts.
    EXPECT_GT(changed(dayOff.picture, dayOn.picture), 0.05);
    EXPECT_GT(changed(nightOff.picture, nightOn.picture), 0.05);
    EXPECT_GT(nightOn.glows + nightOn.particles, 0u) << "lights, glows or particles at night";
    if (land.floor == 400) {
      EXPECT_TRUE(nightOn.fog) << "the haunted land's fog";
      EXPECT_FALSE(nightOff.fog);
    }
  }
}

TEST_F(Lands, TheCityHasCrittersByDayAndACaveGlowsWithItsTilesAndDriftingLights) {
  const Shot city = shoot(100, 12, true);
  EXPECT_GT(city.critters, 0u) << "critters about the city at noon";
  const Shot still = shoot(100, 12, false);
  EXPECT_EQ(still.critters, 0u) << "none with the wildlife off";

  // Beside a glowing tile of the cave's (a crystal, a mushroom, a lamp).
  const sim::CachedFloorMap* map = solo->floorMap(-1);
  ASSERT_NE(map, nullptr);
  const TileGlowLookup lookup = TileGlowLookup::forFloor(root->enhancedLighting().mood(), -1);
  std::optional<std::pair<std::int64_t, std::int64_t>> glowing;
  for (const char* name : {"obstacles", "items", "overlay"}) {
    const sim::TileMatrix* rows = map->layer(name);
    for (std::size_t y = 0; rows != nullptr && y < rows->size() && !glowing; ++y) {
      for (std::size_t x = 0; x < (*rows)[y].size() && !glowing; ++x) {
        const auto c = static_cast<std::int32_t>(x);
        const auto r = static_cast<std::int32_t>(y);
        if (lookup.at((*rows)[y][x], c, r) != nullptr) glowing = std::pair{c, r + 1};
      }
    }
  }
  ASSERT_TRUE(glowing.has_value()) << "the cave has tiles that glow";
  const Shot caveOff = shoot(-1, 0, false, glowing);
  const Shot caveOn = shoot(-1, 0, true, glowing);
  EXPECT_GT(changed(caveOff.picture, caveOn.picture), 0.05);
  EXPECT_GT(caveOn.tileLights, 0u) << "the cave's crystals and mushrooms glow";
  EXPECT_GT(caveOn.particles, 0u) << "spores and the wanderers' wisps";
  EXPECT_FALSE(root->enhancedLighting().wanderers().empty()) << root->enhancedLighting().mood().id;
  EXPECT_GT(meanLight(caveOn.picture), meanLight(caveOff.picture)) << "the cave is lit more, not less";
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
