// The residency picker: its default, its two layouts, the monster strips
// from the content pack, the map of a town and its failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>
#include <memory>

#include "components/ui/characters/creature_animation_preview.h"
#include "components/ui/characters/residency_picker.h"
#include "imports/dungeon_floors.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/floor_map.h"

namespace quill::client {
namespace {

std::string sourceFolder() {
  const char* root = std::getenv("QUILL_SOURCE_DIR");
  return root != nullptr ? root : ".";
}

void settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ResidencyPicker, WithoutATapTheConfirmNamesKaldvikAndTheBackKeyDoesNothing) {
  std::vector<std::optional<std::string>> answers;
  ResidencyPickerPage page([&](std::optional<std::string> land) { answers.push_back(land); });
  page.resize(1280, 720);
  page.show();
  auto* confirm = page.findChild<QAbstractButton*>(QStringLiteral("residency-confirm"));
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->text(), QStringLiteral("Live in Kaldvik"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&page, &escape);
  EXPECT_TRUE(answers.empty());
  // Tapping a card selects it, and the confirm follows.
  page.findChild<QAbstractButton*>(QStringLiteral("residency-card-kemet"))->click();
  EXPECT_EQ(confirm->text(), QStringLiteral("Live in Waset"));
  EXPECT_TRUE(page.findChild<QAbstractButton*>(QStringLiteral("residency-card-kemet"))->isChecked());
  EXPECT_FALSE(page.findChild<QAbstractButton*>(QStringLiteral("residency-card-niflheim"))->isChecked());
  page.select(0);
  confirm->click();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], "niflheim");
}

TEST(ResidencyPicker, TheCardsStandSideBySideFrom900PixelsUp) {
  EXPECT_TRUE(residencyWideLayout(900));
  EXPECT_FALSE(residencyWideLayout(899));
  ResidencyPickerPage page([](auto) {});
  page.resize(900, 700);
  page.show();
  settle();
  EXPECT_TRUE(page.wide());
  const auto* kald = page.findChild<QWidget*>(QStringLiteral("residency-card-niflheim"));
  const auto* waset = page.findChild<QWidget*>(QStringLiteral("residency-card-kemet"));
  EXPECT_EQ(kald->y(), waset->y());
  page.resize(899, 700);
  settle();
  EXPECT_FALSE(page.wide());
  EXPECT_LT(kald->y(), waset->y());
}

// A wide page that has room for the cards shows no scroll bar, and a scroll
// bar, where one is needed, never pushes the third card out of sight.
TEST(ResidencyPicker, WideCardsShowWhollyAndScrollOnlyWhenTooTall) {
  struct Case {
    int width;
    int height;
    bool scrolls;
  };
  for (const Case& c : {Case{1280, 720, false}, Case{1920, 1080, false}, Case{900, 700, false}, Case{900, 360, true},
                        Case{1280, 380, true}}) {
    for (const bool withContent : {false, true}) {
      ResidencyPickerPage page([](auto) {});
      // With the content pack the cards hold their pictures and monsters.
      if (withContent) {
        sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(sourceFolder()));
        page.setDataFolder(sourceFolder());
      }
      page.resize(c.width, c.height);
      page.show();
      settle();
      const auto* scroll = page.findChild<QScrollArea*>(QStringLiteral("residency-scroll"));
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.scrolls) << c.width << " x " << c.height;
      const QWidget* viewport = scroll->viewport();
      for (const char* land : {"niflheim", "kemet", "mainland"}) {
        const auto* card = page.findChild<QWidget*>(QStringLiteral("residency-card-") + QString::fromLatin1(land));
        ASSERT_NE(card, nullptr);
        const QRect shown(card->mapTo(viewport, QPoint(0, 0)), card->size());
        EXPECT_GE(shown.left(), 0) << land << " at " << c.width << " x " << c.height;
        EXPECT_LE(shown.right(), viewport->width() - 1) << land << " at " << c.width << " x " << c.height;
        if (!c.scrolls) {
          EXPECT_LE(shown.bottom(), viewport->height() - 1) << land << " at " << c.width << " x " << c.height;
        }
      }
    }
  }
}

TEST(ResidencyPicker, TheMapSquareKeepsWithinItsBounds) {
  EXPECT_EQ(residencyMapSide(300), 240);
  EXPECT_EQ(residencyMapSide(600), 480);
  EXPECT_EQ(residencyMapSide(840), 720);
  EXPECT_EQ(residencyMapSide(2160), 720);
}

TEST(ResidencyPicker, AMinimapDrawsGroundWaterAndObstaclesOnePixelATile) {
  sim::CachedFloorMap map;
  map.width = 3;
  map.height = 1;
  map.layers.emplace("ground", sim::TileMatrix{sim::TileRow{5, 5, 0}});
  map.layers.emplace("water", sim::TileMatrix{sim::TileRow{0, 7, 0}});
  map.layers.emplace("obstacles", sim::TileMatrix{sim::TileRow{9, 0, 0}});
  const QImage image = residencyMinimap(map);
  ASSERT_EQ(image.size(), QSize(3, 1));
  EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
  EXPECT_GT(qBlue(image.pixel(1, 0)), qRed(image.pixel(1, 0)));
  EXPECT_LT(qGray(image.pixel(0, 0)), qGray(QColor(0xB8, 0xA0, 0x78).rgb()));
}

TEST(CreatureAnimationPreview, ShowsEachFrameForItsTimeAndLoops) {
  struct Case {
    std::int64_t elapsedMs;
    int frames;
    int shown;
  };
  for (const Case c : {Case{0, 5, 0},
                       {119, 5, 0},
                       {120, 5, 1},
                       {599, 5, 4},
                       {600, 5, 0},
                       {-50, 5, 0},
                       {10'000, 1, 0},
                       {10'000, 0, 0}}) {
    EXPECT_EQ(CreatureAnimationPreview::frameAt(c.elapsedMs, c.frames), c.shown) << c.elapsedMs << " " << c.frames;
  }
  // A creature the catalog does not know is its plain body, one still frame.
  CreatureAnimationPreview unknown(sourceFolder(), 987654321, 56);
  EXPECT_EQ(unknown.frameCount(), 1);
  EXPECT_FALSE(unknown.frame(0).isNull());
}

TEST(ResidencyPicker, TheCardsShowTheTownsMonstersAndItsMapOrSayItIsUnavailable) {
  ResidencyPickerPage bare([](auto) {});
  bare.show();
  // Without its files the map says so, and the picker stays usable.
  QDialog* missing = bare.openMap(0);
  ASSERT_NE(missing, nullptr);
  auto* square = missing->findChild<QLabel*>(QStringLiteral("residency-minimap-niflheim"));
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->text(), QStringLiteral("Map unavailable."));
  missing->findChild<QAbstractButton*>(QStringLiteral("residency-map-close"))->click();
  settle();

  sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(sourceFolder()));
  ResidencyPickerPage page([](auto) {});
  page.setDataFolder(sourceFolder());
  page.resize(1280, 720);
  page.show();
  const std::vector<std::int64_t> ids = residencyMonsterIds(kResidencyCards[2]);
  ASSERT_EQ(ids.size(), 3u);
  const sim::DungeonFloor* city = sim::DungeonFloors::byId(100);
  ASSERT_NE(city, nullptr);
  CreatureAnimationPreview* animated = nullptr;
  for (const std::int64_t id : ids) {
    EXPECT_NE(std::find(city->creatures.begin(), city->creatures.end(), id), city->creatures.end()) << id;
    auto* monster = page.findChild<CreatureAnimationPreview*>(QStringLiteral("residency-monster-mainland-%1").arg(id));
    ASSERT_NE(monster, nullptr) << id;
    ASSERT_GE(monster->frameCount(), 1) << id;
    EXPECT_FALSE(monster->frame(0).isNull()) << id;
    EXPECT_EQ(monster->size(), QSize(56, 56));
    if (monster->frameCount() > 1) animated = monster;
  }
  // The town's monsters move: a strip of frames loops at 120 ms a frame.
  ASSERT_NE(animated, nullptr);
  EXPECT_EQ(animated->periodMs(), animated->frameCount() * 120);
  EXPECT_NE(animated->frame(0), animated->frame(1));
  const int first = animated->shownFrame();
  QElapsedTimer waited;
  waited.start();
  while (animated->shownFrame() == first && waited.elapsed() < 2000) QApplication::processEvents();
  EXPECT_NE(animated->shownFrame(), first);
  QDialog* map = page.openMap(2);
  auto* picture = map->findChild<QLabel*>(QStringLiteral("residency-minimap-mainland"));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->text().isEmpty());
  EXPECT_FALSE(picture->pixmap().isNull());
  EXPECT_GE(picture->width(), 240);
  EXPECT_LE(picture->width(), 720);
  map->reject();
  settle();
}

}  // namespace
}  // namespace quill::client
