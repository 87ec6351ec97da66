// Pictures of every floor of the pack from the running program: the hero is
// put on each floor's arrival tile, at noon and at midnight where the floor
// lies under the open sky, and the game view is saved once the floor is shown
// and has settled.
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/root_view.h"
#include "app/test_driver/test_script.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/game_map.h"
#include "components/game/world/floor_presentation.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "imports/dungeon_floors.h"
#include "imports/headless_floors.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client::test_driver {
namespace {

// Turns the pack's floor table into a run of script steps. A first step waits for a booted solo
// game, lists the shots and appends two steps for each, one that places the hero and one that
// waits and saves the picture, then a closing step behind them. The two steps of a shot share a
// pair of timers: one runs from the placing, the other from the moment the floor looked ready. The
// second step reads what the first started, so the pair must keep its order.
struct FloorShot {
  std::int64_t floorId = 0;
  // "day" and "night" on floors under the open sky, "still" on the others.
  const char* time = "still";
  // True where the floor has darkness above zero or lies under water. It is only printed beside
  // the saved picture and does not change how the shot is taken.
  bool dark = false;
};

// A floor is pictured once its view's pictures are recorded and its night
// overlay stands at the hour's darkness, and the travel veil has had time to
// lift off it; a floor whose overlay is still easing (the hour changed on a
// floor under the open sky) is given the longer wait it always had.
constexpr qint64 kSettleMs = 3000;
// Counts unbroken readiness, while kSettleMs counts from the placing. A floor ready 400 ms after
// the placing is pictured at about 1200 ms; one that never stays ready is pictured at 3000 ms.
constexpr qint64 kReadyMs = 800;

bool floorPicturesSettledNight(GameWorldRoot& world, GameView& game) {
  // The target follows the clock at once and the overlay follows the target, so they are compared
  // within 0.001 instead of for equality.
  const double target = nightOverlayTarget(world.floorPresentation(), game.soloWorld()->world().dayNight().nightFactor());
  return std::fabs(world.sfx().nightOverlay() - target) < 0.001;
}

// QUILL_APP_TEST_FLOOR_PICTURES_ONLY=300,-1 keeps to the floors named.
std::set<std::int64_t> onlyFloors() {
  std::set<std::int64_t> out;
  if (const char* only = std::getenv("QUILL_APP_TEST_FLOOR_PICTURES_ONLY")) {
    for (const QString& part : QString::fromLocal8Bit(only).split(u',', Qt::SkipEmptyParts)) {
      bool ok = false;
      const qlonglong id = part.trimmed().toLongLong(&ok);
      // A part that is no number is dropped, so "300, x,-1" gives {-1, 300}. If no part parses,
      // the set stays empty, which shotsOfThePack takes as no filter.
      if (ok) out.insert(id);
    }
  }
  return out;
}

std::vector<FloorShot> shotsOfThePack() {
  const std::set<std::int64_t> only = onlyFloors();
  std::vector<FloorShot> shots;
  for (const sim::DungeonFloor& floor : sim::DungeonFloors::floors()) {
    if (!only.empty() && !only.contains(floor.id)) continue;
    const FloorPresentation look = presentFloor(floor.id, &floor, nullptr);
    const bool dark = look.darkness > 0 || look.underwater;
    // All three conditions must hold for two shots. They stand next to each other in the list, so
    // for the night one the hero is placed on the floor it is already on and the overlay check is
    // what holds the picture back.
    if (look.nightOverlayFollowsClock && look.surfaceDaylight && !look.indoor) {
      shots.push_back({floor.id, "day", dark});
      shots.push_back({floor.id, "night", dark});
    } else {
      shots.push_back({floor.id, "still", dark});
    }
  }
  return shots;
}

}  // namespace

void addFloorPictureSteps(Script& script, RootView* view, const QString& folder) {
  // The steps run after this function has returned and append to the same script through this
  // pointer, so the script must outlive them and stay at its address.
  Script* running = &script;
  script.steps.push_back(
      {"the floors to picture", [view, running, folder] {
         auto* game = gameView(*view);
         if (game == nullptr || !game->booted() || game->worldRoot() == nullptr || game->soloWorld() == nullptr) {
           return false;
         }
         const std::vector<FloorShot> shots = shotsOfThePack();
         std::printf("quillmoor floor pictures: %zu\n", shots.size());
         std::fflush(stdout);
         for (const FloorShot& shot : shots) {
           // Each shot gets fresh timers, so no time is carried over from the floor before. Both
           // lambdas hold them, and a timer not yet started reads as invalid.
           auto placed = std::make_shared<QElapsedTimer>();
           auto ready = std::make_shared<QElapsedTimer>();
           running->steps.push_back({"a floor placed", [view, shot, placed, ready] {
                                       GameWorldRoot* world = bootedRoot(*view);
                                       GameView* game = gameView(*view);
                                       if (world == nullptr || game == nullptr) return false;
                                       const sim::HeadlessFloorEntry* floor = game->soloWorld()->floor(shot.floorId);
                                       // A missing floor is reported and passed over: placed is
                                       // never started, so the next step sees an invalid timer and
                                       // finishes without a picture.
                                       if (floor == nullptr) {
                                         std::printf("quillmoor floor picture floor=%lld missing\n",
                                                     static_cast<long long>(shot.floorId));
                                         std::fflush(stdout);
                                         return true;
                                       }
                                       // Only "night" gets hour 0; "day" and "still" both get
                                       // noon. The string_view makes this a comparison of the text
                                       // and not of two pointers.
                                       game->soloWorld()->world().dayNight().alignNowToHour(
                                           std::string_view(shot.time) == "night" ? 0.0 : 12.0);
                                       world->placeHero(shot.floorId, floor->x, floor->y);
                                       placed->start();
                                       ready->invalidate();
                                       return true;
                                     }});
           running->steps.push_back(
               {"a floor shown", [view, shot, placed, ready, folder] {
                  GameWorldRoot* world = bootedRoot(*view);
                  GameView* game = gameView(*view);
                  if (world == nullptr || game == nullptr || !placed->isValid()) return true;
                  // This wait has no fallback to kSettleMs: until the world reports the wanted
                  // floor no picture is taken, or it would show the floor before under the new
                  // name.
                  if (world->floorId() != shot.floorId) return false;
                  const bool shown = world->gameMap() == nullptr || world->gameMap()->readyToShow(shot.floorId);
                  if (!shown || !floorPicturesSettledNight(*world, *game)) {
                    ready->invalidate();
                  } else if (!ready->isValid()) {
                    ready->start();
                  }
                  const bool settled = ready->isValid() && ready->elapsed() >= kReadyMs;
                  if (!settled && placed->elapsed() < kSettleMs) return false;
                  auto* widget = game->findChild<QWidget*>(QStringLiteral("game-widget"));
                  const QImage picture = (widget != nullptr ? widget->grab() : game->grab()).toImage();
                  const QString name = QStringLiteral("%1/floor_%2_%3.png")
                                           .arg(folder)
                                           .arg(shot.floorId)
                                           .arg(QString::fromLatin1(shot.time));
                  // A failed save, as when the folder does not exist, is printed as saved=0 and
                  // the run goes on.
                  const bool saved = picture.convertToFormat(QImage::Format_ARGB32).save(name);
                  std::printf("quillmoor floor picture floor=%lld time=%s dark=%d saved=%d\n",
                              static_cast<long long>(shot.floorId), shot.time, shot.dark ? 1 : 0, saved ? 1 : 0);
                  printPictureMeasure(picture);
                  return true;
                }});
         }
         // Appended after the loop, so it stands behind all the shots and closes the program even
         // when the list is empty.
         running->steps.push_back({"the last floor", [view] {
                                     std::printf("quillmoor floor pictures done\n");
                                     std::fflush(stdout);
                                     view->close();
                                     return true;
                                   }});
         return true;
       }});
}

}  // namespace quill::client::test_driver
