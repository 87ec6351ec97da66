#include "app/test_driver/test_driver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "app/root_view.h"
#include "app/test_driver/gui_stall_trace.h"
#include "app/test_driver/test_holds.h"
#include "app/test_driver/test_script.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/hud_state.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/shop_panel.h"
#include "components/game/world/game_view.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "components/ui/characters/character_select_page.h"
#include "engine/qt/game_widget.h"
#include "imports/creature_balance.h"
#include "imports/headless_floors.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/items/equip_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_stacking.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_combat.h"
#include "sim/quests/heartborn_authority.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/weather.h"
#include "sim/world/world_records.h"

namespace quill::client {
namespace test_driver {
namespace {

template <class T>
T* find(RootView& root, const char* name) {
  return root.findChild<T*>(QString::fromUtf8(name));
}

// The processor time of the whole process (every thread), user and system.
double processCpuMs() {
  rusage use{};
  if (getrusage(RUSAGE_SELF, &use) != 0) return 0;
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + t.tv_usec / 1000.0; };
  return ms(use.ru_utime) + ms(use.ru_stime);
}

}  // namespace

void typeInto(QWidget* field, const QString& text) {
  field->setFocus();
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &release);
  }
}

CharacterSelectPage* listedPage(RootView& root) {
  auto* page = root.findChild<CharacterSelectPage*>(QStringLiteral("character-select-page"));
  return page != nullptr && page->isVisible() && !page->state().loadingList() ? page : nullptr;
}

void printList(CharacterSelectPage& page) {
  for (const CharacterSave& save : page.state().saves()) {
    std::printf("quillmoor character name=\"%s\" floor=%lld tile=%lld,%lld\n", save.name.c_str(),
                static_cast<long long>(save.world.floorId), static_cast<long long>(save.world.gridX),
                static_cast<long long>(save.world.gridY));
  }
  if (page.state().listError())
    std::printf("quillmoor character list error=\"%s\"\n", page.state().listError()->c_str());
  std::fflush(stdout);
}

}  // namespace test_driver

// How much of a picture is a drawn world: its colours, and the share of its
// 32 x 32 blocks that are one flat colour (an empty area).
void printPictureMeasure(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  std::set<QRgb> colours;
  int blocks = 0;
  int flat = 0;
  for (int by = 0; by + 32 <= image.height(); by += 32) {
    for (int bx = 0; bx + 32 <= image.width(); bx += 32) {
      std::set<QRgb> inBlock;
      for (int y = by; y < by + 32; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = bx; x < bx + 32; ++x) {
          colours.insert(line[x]);
          inBlock.insert(line[x]);
        }
      }
      ++blocks;
      flat += inBlock.size() <= 2 ? 1 : 0;
    }
  }
  std::printf("quillmoor picture size=%dx%d colours=%zu blocks=%d flat=%d\n", image.width(), image.height(),
              colours.size(), blocks, flat);
  std::fflush(stdout);
}

namespace test_driver {
namespace {

// With QUILL_APP_TEST_RAIN set, rain falls on the land of the floor for a
// quarter of an hour, so its look can be seen without waiting for weather.
void rainWhenAsked(sim::HeadlessDungeonState& state, std::int64_t floorId) {
  if (std::getenv("QUILL_APP_TEST_RAIN") == nullptr) return;
  if (const std::optional<std::string> land = sim::LandWeather::rainLandOf(floorId)) {
    (void)sim::WeatherAuthority::setRain(state.weather(), *land, true, 900);
  }
}

// Keeps what its holds hold for as long as the program runs, on whichever
// world is booted, at the end of each of its frames' updates: a frame drawn
// before the hold was put back would show what the world's rules made of it.
class HoldKeeper final : public QObject {
 public:
  HoldKeeper(RootView& root, std::shared_ptr<TestHolds> holds)
      : QObject(&root), _root(root), _holds(std::move(holds)) {
    // A world booted later (the player left and came back) is found within a tick.
    auto* timer = new QTimer(this);
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, this, [this] { follow(); });
    timer->start();
    follow();
  }
  ~HoldKeeper() override { letGo(); }
  HoldKeeper(const HoldKeeper&) = delete;
  HoldKeeper& operator=(const HoldKeeper&) = delete;

 private:
  void follow() {
    GameView* view = gameView(_root);
    GameWorldRoot* world = view != nullptr && view->booted() ? view->worldRoot() : nullptr;
    if (world == _world && _view == view) return;
    letGo();
    if (world == nullptr) return;
    _view = view;
    _world = world;
    _world->frameUpdated().addListener<&HoldKeeper::apply>(this);
    apply();
  }
  // The world goes with its view: one whose view is gone is not touched.
  void letGo() {
    if (_view != nullptr && _world != nullptr && _view->worldRoot() == _world) {
      _world->frameUpdated().removeListener<&HoldKeeper::apply>(this);
    }
    _view = nullptr;
    _world = nullptr;
  }
  void apply() {
    if (_world != nullptr) _holds->apply(_world->solo().world());
  }

  RootView& _root;
  std::shared_ptr<TestHolds> _holds;
  QPointer<GameView> _view;
  GameWorldRoot* _world = nullptr;
};

void keepHolds(RootView& root, const std::shared_ptr<TestHolds>& holds) {
  new HoldKeeper(root, holds);
}

// The hour QUILL_APP_TEST_HOUR asks for, held; none when it asks none.
std::shared_ptr<TestHolds> heldHourWhenAsked() {
  auto holds = std::make_shared<TestHolds>();
  if (const char* h = std::getenv("QUILL_APP_TEST_HOUR"); h != nullptr && *h != '\0') holds->holdHour(std::atof(h));
  return holds;
}

void addSoloPlayStep(Script& script, RootView* view) {
  script.steps.push_back({"the welcome page", [view] {
                            auto* solo = find<QPushButton>(*view, "welcome-solo-button");
                            if (solo == nullptr || !solo->isVisible()) return false;
                            solo->click();
                            return true;
                          }});
}

}  // namespace

void addNewCharacterSteps(Script& script, RootView* view, const QString& name, const char* home) {
  script.steps.push_back({"the character list", [view] {
                            CharacterSelectPage* page = listedPage(*view);
                            if (page == nullptr) return false;
                            find<QPushButton>(*view, "character-create-button")->click();
                            return true;
                          }});
  script.steps.push_back({"the create dialog", [view, name] {
                            auto* dialog =
                                view->findChild<CreateCharacterDialog*>(QStringLiteral("create-character-dialog"));
                            if (dialog == nullptr || !dialog->isVisible()) return false;
                            typeInto(dialog->nameField(), name);
                            dialog->findChild<QPushButton*>(QStringLiteral("create-submit"))->click();
                            return true;
                          }});
  script.steps.push_back({"the residency picker", [view, home] {
                            auto* confirm = find<QPushButton>(*view, "residency-confirm");
                            if (confirm == nullptr || !confirm->isVisible()) return false;
                            if (home != nullptr) {
                              if (auto* card = find<QPushButton>(*view, home)) card->click();
                            }
                            confirm->click();
                            return true;
                          }});
}

void say(const std::string& line) {
  std::printf("quillmoor playthrough: %s\n", line.c_str());
  std::fflush(stdout);
}

GameView* gameView(RootView& root) {
  // Solo play's view and the online one have names of their own.
  if (auto* solo = find<GameView>(root, "game-view")) return solo;
  return find<GameView>(root, "online-world-view");
}

GameWorldRoot* bootedRoot(RootView& root) {
  GameView* game = gameView(root);
  return game != nullptr && game->booted() ? game->worldRoot() : nullptr;
}

void tapKey(RootView& root, Qt::Key key, const QString& text) {
  GameView* game = gameView(root);
  QWidget* widget = game != nullptr ? game->findChild<QWidget*>(QStringLiteral("game-widget")) : nullptr;
  if (widget == nullptr) return;
  // The game takes keys only while it holds the focus, as a player's click gives it.
  if (!widget->hasFocus()) {
    QApplication::setActiveWindow(widget->window());
    widget->setFocus(Qt::MouseFocusReason);
  }
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

namespace {

// The banner over the hero (a refusal says why there).
std::string bannerOverHero(GameWorldRoot& world) {
  const auto& banner = world.population().hero().creature().banner();
  return banner ? banner->text : std::string();
}

// A new character walks up to the town's merchant, talks with E, opens the
// counter from the dialogue, buys its first ware, leaves the counter with
// Esc, and leaves the world; each step is printed as it happens.
void addMerchantSteps(Script& script, RootView* view) {
  auto merchant = std::make_shared<std::string>();
  auto goldBefore = std::make_shared<std::int64_t>(0);
  auto bagBefore = std::make_shared<std::size_t>(0);
  auto shopBefore = std::make_shared<std::uint64_t>(0);
  script.steps.push_back({"the merchant's approach", [view, merchant] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            const sim::HeadlessActor* hero = world->solo().hero();
                            // The merchant of the hero's floor, else the first one (the city's).
                            const sim::NpcCatalogEntry* chosen = nullptr;
                            for (const sim::NpcCatalogEntry* entry : CityNpcProxies::mountOrder()) {
                              if (entry->capability != sim::NpcCapability::shopUlf ||
                                  !CityNpcProxies::shownOn(*entry, entry->floorId, nullptr))
                                continue;
                              if (chosen == nullptr || entry->floorId == hero->floorId) chosen = entry;
                              if (entry->floorId == hero->floorId) break;
                            }
                            if (chosen != nullptr) {
                              *merchant = std::string(chosen->id);
                              world->placeHero(chosen->floorId, chosen->approachTileX(), chosen->approachTileY());
                              say("went to " + std::string(chosen->name) + " on floor " +
                                  std::to_string(chosen->floorId) + " tile=" + std::to_string(chosen->approachTileX()) +
                                  "," + std::to_string(chosen->approachTileY()));
                              return true;
                            }
                            say("no merchant in the content");
                            QCoreApplication::exit(1);
                            return true;
                          }});
  script.steps.push_back({"the merchant's dialogue", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            if (!world->npcs().dialogue().isOpen()) {
                              tapKey(*view, Qt::Key_E, QStringLiteral("e"));
                              return false;
                            }
                            std::string options;
                            for (const NpcDialogueOption& o : world->npcs().dialogue().options())
                              options += (options.empty() ? "" : " | ") + o.label;
                            say("talked to " + world->npcs().dialogue().speaker() + ": " + options);
                            return true;
                          }});
  script.steps.push_back({"the merchant's counter", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            NpcInteraction& npcs = world->npcs();
                            if (npcs.shop().isOpen()) {
                              say("opened the counter \"" + npcs.shop().title() + "\" with " +
                                  std::to_string(npcs.shop().lines().size()) + " wares");
                              return true;
                            }
                            if (!npcs.dialogue().isOpen()) return false;
                            // The first answer is the merchant's service.
                            tapKey(*view, Qt::Key_1, QStringLiteral("1"));
                            return false;
                          }});
  script.steps.push_back({"a purchase", [view, goldBefore, bagBefore, shopBefore] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr || !world->npcs().shop().isOpen()) return false;
                            const sim::HeadlessActor* hero = world->solo().hero();
                            *goldBefore = hero->gold;
                            *bagBefore = hero->inventory.size();
                            *shopBefore = world->npcs().shop().revision();
                            tapKey(*view, Qt::Key_1, QStringLiteral("1"));
                            return true;
                          }});
  script.steps.push_back({"the purchase's answer", [view, goldBefore, bagBefore, shopBefore] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            const sim::HeadlessActor* hero = world->solo().hero();
                            const bool changed = hero->gold != *goldBefore || hero->inventory.size() != *bagBefore;
                            if (!changed && world->npcs().shop().revision() == *shopBefore) return false;
                            say("bought: gold " + std::to_string(*goldBefore) + " -> " + std::to_string(hero->gold) +
                                ", bag " + std::to_string(*bagBefore) + " -> " +
                                std::to_string(hero->inventory.size()) + ", over the hero \"" + bannerOverHero(*world) +
                                "\", banner \"" + world->hudState().banner.text().value_or("") + "\"");
                            tapKey(*view, Qt::Key_Escape, QString());
                            return true;
                          }});
  script.steps.push_back({"the counter closing", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr || world->npcs().panelOpen()) return false;
                            say("left the counter");
                            return true;
                          }});
}

// On the road below the start floor's ward a monster is brought beside a
// hero of one life point; Space strikes it, it strikes back, the hero falls
// and rises again at home on Enter; then the player leaves the world.
void addFallAndRiseSteps(Script& script, RootView* view) {
  script.steps.push_back({"a monster beside the hero", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            world->placeHero(SoloWorld::kStartFloor, 101, 121);
                            sim::HeadlessDungeonState& state = world->solo().world();
                            const sim::HeadlessActor* hero = world->solo().hero();
                            for (const sim::HeadlessMonsterSnapshot* m : state.monstersOnFloor(hero->floorId)) {
                              if (!m->alive || sim::CreatureBalanceData::isTrainingDummy(m->creatureId)) continue;
                              for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                                if (!state.tryMoveMonsterToTile(m->entityId, hero->tileX() + dx, hero->tileY() + dy))
                                  continue;
                                state.actorState(kLocalActorId)->hp = 1;
                                say("met a monster at " + std::to_string(hero->tileX() + dx) + "," +
                                    std::to_string(hero->tileY() + dy));
                                return true;
                              }
                            }
                            return false;
                          }});
  script.steps.push_back({"the hero's fall", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            if (!world->population().hero().dead()) {
                              tapKey(*view, Qt::Key_Space, QStringLiteral(" "));
                              return false;
                            }
                            const sim::HeadlessActor* hero = world->solo().hero();
                            say("fell on floor " + std::to_string(hero->floorId) + " hp=" + std::to_string(hero->hp));
                            return true;
                          }});
  script.steps.push_back(
      {"the hero rising", [view] {
         GameWorldRoot* world = bootedRoot(*view);
         if (world == nullptr) return false;
         if (world->population().hero().dead()) {
           tapKey(*view, Qt::Key_Return, QStringLiteral("\r"));
           return false;
         }
         const sim::HeadlessActor* hero = world->solo().hero();
         say("rose on floor " + std::to_string(hero->floorId) + " tile=" + std::to_string(hero->tileX()) + "," +
             std::to_string(hero->tileY()) + " hp=" + std::to_string(hero->hp) + "/" + std::to_string(hero->maxHp));
         find<GameView>(*view, "game-view")->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
         return true;
       }});
}

}  // namespace

// Runs the script's steps on the event loop, one when its condition holds; a
// step that waits a minute in vain ends the program with what did not appear.
void runScript(RootView& root, const std::shared_ptr<Script>& script) {
  auto* timer = new QTimer(&root);
  timer->setInterval(50);
  script->sinceStep.start();
  // For looking at the screens: the windows as pictures, named after the step.
  const auto shoot = [script](const QString& name) {
    const char* shots = std::getenv("QUILL_APP_TEST_SHOTS");
    if (shots == nullptr) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      w->grab().save(QString::fromLocal8Bit(shots) +
                     QStringLiteral("/%1-%2.png")
                         .arg(name)
                         .arg(w->objectName().isEmpty() ? QStringLiteral("window") : w->objectName()));
    }
  };
  auto waitShots = std::make_shared<int>(0);
  auto sinceShot = std::make_shared<QElapsedTimer>();
  sinceShot->start();
  QObject::connect(timer, &QTimer::timeout, &root, [script, timer, shoot, waitShots, sinceShot] {
    if (script->at >= script->steps.size()) return timer->stop();
    if (script->steps[script->at].run()) {
      shoot(QStringLiteral("step-%1").arg(script->at));
      ++script->at;
      script->sinceStep.restart();
      *waitShots = 0;
      sinceShot->restart();
    } else if (sinceShot->elapsed() > 15'000) {
      // A step that waits long is shown every 15 s of its wait.
      ++*waitShots;
      sinceShot->restart();
      shoot(QStringLiteral("step-%1-wait-%2").arg(script->at).arg(*waitShots));
    }
    if (script->at < script->steps.size() && script->sinceStep.elapsed() > 60'000) {
      std::printf("quillmoor test driver: %s did not appear\n", script->steps[script->at].what);
      if (script->diagnose) std::printf("quillmoor test driver: %s\n", script->diagnose().c_str());
      std::fflush(stdout);
      timer->stop();
      QCoreApplication::exit(1);
    }
  });
  timer->start();
}

}  // namespace test_driver

void installTestDriver(RootView& root) {
  using namespace test_driver;
  RootView* view = &root;
  // A window of another size, to see the screens at it (QUILL_APP_TEST_WINDOW=640x360).
  if (const char* size = std::getenv("QUILL_APP_TEST_WINDOW")) {
    const QStringList parts = QString::fromLocal8Bit(size).split(QLatin1Char('x'));
    // After the shell's own first size, which comes once the driver is installed.
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0) {
      const QSize wanted(parts[0].toInt(), parts[1].toInt());
      QTimer::singleShot(0, &root, [view, wanted] { view->resize(wanted); });
    }
  }
  if (std::getenv("QUILL_APP_TEST_ONLINE") != nullptr) {
    auto script = std::make_shared<Script>();
    addOnlineSteps(*script, view);
    runScript(root, script);
    return;
  }
  // Every floor of the pack by day and by night, saved in the folder named.
  if (const char* folder = std::getenv("QUILL_APP_TEST_FLOOR_PICTURES")) {
    auto script = std::make_shared<Script>();
    addSoloPlayStep(*script, view);
    addNewCharacterSteps(*script, view, QStringLiteral("Surveyor"), "residency-card-mainland");
    addFloorPictureSteps(*script, view, QString::fromLocal8Bit(folder));
    runScript(root, script);
    return;
  }
  // The city from the running program: enter solo play, go to the city and
  // save what the game view shows, with its measure.
  if (const char* picture = std::getenv("QUILL_APP_TEST_CITY_PICTURE")) {
    auto script = std::make_shared<Script>();
    const QString path = QString::fromLocal8Bit(picture);
    auto frames = std::make_shared<int>(0);
    // The world's clock follows the wall clock; a picture for the docs asks
    // for its hour so it does not depend on when it was taken.
    std::optional<double> hour;
    if (const char* h = std::getenv("QUILL_APP_TEST_HOUR"); h != nullptr && *h != '\0') hour = std::atof(h);
    addSoloPlayStep(*script, view);
    addNewCharacterSteps(*script, view, QStringLiteral("Mapper"), "residency-card-mainland");
    script->steps.push_back({"the world", [view, hour] {
                               auto* game = find<GameView>(*view, "game-view");
                               if (game == nullptr || !game->booted() || game->worldRoot() == nullptr) return false;
                               const sim::HeadlessFloorEntry* city = game->soloWorld()->floor(100);
                               if (city == nullptr) return false;
                               if (hour) game->soloWorld()->world().dayNight().alignNowToHour(*hour);
                               game->worldRoot()->placeHero(100, city->x, city->y);
                               if (auto holds = heldHourWhenAsked(); holds->holdsAnything()) keepHolds(*view, holds);
                               return true;
                             }});
    // A second of frames, so the view has followed the hero and the caches are warm.
    script->steps.push_back({"the city on screen", [view, path, frames] {
                               auto* game = find<GameView>(*view, "game-view");
                               if (game == nullptr || ++*frames < 20) return false;
                               auto* widget = game->findChild<QWidget*>(QStringLiteral("game-widget"));
                               const QImage shot = (widget != nullptr ? widget->grab() : game->grab()).toImage();
                               shot.convertToFormat(QImage::Format_ARGB32).save(path);
                               printPictureMeasure(shot);
                               view->close();
                               return true;
                             }});
    runScript(root, script);
    return;
  }
  // The client standing idle, for measuring what a frame costs: a new
  // character placed on the start tile of the floor QUILL_APP_TEST_STAND
  // names, three seconds to settle, then QUILL_APP_TEST_STAND_SECONDS
  // (30) of standing, after which the frames drawn and the process's
  // processor time are printed, the view is saved where
  // QUILL_APP_TEST_STAND_PICTURE says, and the program closes.
  if (const char* stand = std::getenv("QUILL_APP_TEST_STAND")) {
    auto script = std::make_shared<Script>();
    const std::int64_t floorId = std::atoll(stand);
    double seconds = 30;
    if (const char* s = std::getenv("QUILL_APP_TEST_STAND_SECONDS"); s != nullptr && std::atof(s) > 0) {
      seconds = std::atof(s);
    }
    std::optional<double> hour;
    if (const char* h = std::getenv("QUILL_APP_TEST_HOUR"); h != nullptr && *h != '\0') hour = std::atof(h);
    addSoloPlayStep(*script, view);
    addNewCharacterSteps(*script, view, QStringLiteral("Stander"), "residency-card-mainland");
    auto clock = std::make_shared<QElapsedTimer>();
    auto cpuAtStart = std::make_shared<double>(0);
    auto trace = std::make_shared<std::unique_ptr<GuiStallTrace>>();
    script->steps.push_back({"the standing floor", [view, hour, floorId, clock] {
                               auto* game = find<GameView>(*view, "game-view");
                               if (game == nullptr || !game->booted() || game->worldRoot() == nullptr) return false;
                               const sim::HeadlessFloorEntry* floor = game->soloWorld()->floor(floorId);
                               if (floor == nullptr) {
                                 std::printf("quillmoor test driver: no floor %lld\n", static_cast<long long>(floorId));
                                 std::fflush(stdout);
                                 QCoreApplication::exit(1);
                                 return true;
                               }
                               if (hour) game->soloWorld()->world().dayNight().alignNowToHour(*hour);
                               rainWhenAsked(game->soloWorld()->world(), floorId);
                               game->worldRoot()->placeHero(floorId, floor->x, floor->y);
                               // A player who starts the game at this hour finds its night
                               // already there; the hour set by hand would otherwise be
                               // measured fading in or out.
                               game->worldRoot()->snapNightToClock();
                               if (auto holds = heldHourWhenAsked(); holds->holdsAnything()) keepHolds(*view, holds);
                               clock->start();
                               return true;
                             }});
    const auto gameWidget = [view] {
      auto* game = find<GameView>(*view, "game-view");
      return game != nullptr ? game->findChild<engine::GameWidget*>(QStringLiteral("game-widget")) : nullptr;
    };
    script->steps.push_back({"three settled seconds", [gameWidget, clock, cpuAtStart, trace] {
                               engine::GameWidget* widget = gameWidget();
                               if (widget == nullptr || clock->elapsed() < 3000) return false;
                               widget->resetPaintStats();
                               // A long wait between two frames is explained by what ran in it.
                               if (dynamic_cast<TracedApplication*>(QCoreApplication::instance()) != nullptr) {
                                 *trace = std::make_unique<GuiStallTrace>(widget);
                               }
                               *cpuAtStart = processCpuMs();
                               clock->restart();
                               std::printf("quillmoor standing starts\n");
                               std::fflush(stdout);
                               return true;
                             }});
    script->steps.push_back(
        {"the standing time", [view, gameWidget, clock, cpuAtStart, seconds, floorId, trace] {
           engine::GameWidget* widget = gameWidget();
           if (widget == nullptr || clock->elapsed() < seconds * 1000) return false;
           const double cpu = processCpuMs() - *cpuAtStart;
           const double wall = static_cast<double>(clock->nsecsElapsed()) / 1e6;
           const engine::GameWidget::PaintStats& stats = widget->paintStats();
           const double frames = static_cast<double>(std::max<std::int64_t>(stats.frames, 1));
           std::printf(
               "quillmoor standing floor=%lld seconds=%.1f frames=%lld fps=%.1f cpu_percent=%.1f "
               "cpu_ms_per_frame=%.2f longest_paint_ms=%.1f longest_gap_ms=%.1f\n",
               static_cast<long long>(floorId), wall / 1000, static_cast<long long>(stats.frames), frames * 1000 / wall,
               100 * cpu / wall, cpu / frames, stats.longestPaintMs, stats.longestGapMs);
           if (*trace) {
             std::printf("quillmoor standing gaps over 33 ms: %lld; the longest: %s\n",
                         static_cast<long long>((*trace)->slowGaps()),
                         GuiStallTrace::describe((*trace)->longest()).c_str());
             std::printf("quillmoor standing gaps: the longest but for waiting on a processor: %s\n",
                         GuiStallTrace::describe((*trace)->longestOwn()).c_str());
             std::printf("quillmoor standing gaps: the longest single events:%s\n",
                         (*trace)->describeLongestEvents().c_str());
             trace->reset();
           }
           std::fflush(stdout);
           // What it looked like at the end, to set beside another build's.
           if (const char* picture = std::getenv("QUILL_APP_TEST_STAND_PICTURE")) {
             widget->grab().toImage().convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(picture));
           }
           view->close();
           return true;
         }});
    runScript(root, script);
    return;
  }
  // A field seen through a hole, played by hand: with QUILL_APP_TEST_FIELD_BELOW
  // set, a new character stands in the city under the upper wards'
  // overlook while a wild growth is laid there, and two seconds later it is
  // up on the overlook, where the field burns on below the open edge.
  if (std::getenv("QUILL_APP_TEST_FIELD_BELOW") != nullptr) {
    auto script = std::make_shared<Script>();
    addSoloPlayStep(*script, view);
    addNewCharacterSteps(*script, view, QStringLiteral("Gazer"), "residency-card-mainland");
    auto laid = std::make_shared<QElapsedTimer>();
    script->steps.push_back({"the field in the city", [view, laid] {
                               GameWorldRoot* world = bootedRoot(*view);
                               if (world == nullptr) return false;
                               world->placeHero(100, 98, 176);
                               // By day, so the field is plain to see.
                               world->solo().world().dayNight().alignNowToHour(12);
                               const engine::Vector2 at(98 * 16.0 + 8, 171 * 16.0 + 8);
                               world->spellPlayback().playSpellVisual(sim::spell_ids::wildGrowth, at, at, {});
                               laid->start();
                               say("a wild growth laid in the city at 98,171");
                               return true;
                             }});
    script->steps.push_back({"up on the overlook", [view, laid] {
                               GameWorldRoot* world = bootedRoot(*view);
                               if (world == nullptr || laid->elapsed() < 2000) return false;
                               world->placeHero(SoloWorld::kStartFloor, 98, 165);
                               say("on the overlook at 98,165");
                               return true;
                             }});
    // Then, every second and a half, an ice wave is cast in the city below
    // the open edge, as another player's cast there is reported.
    auto waves = std::make_shared<int>(0);
    script->steps.push_back(
        {"waves cast below", [view, laid, waves] {
           GameWorldRoot* world = bootedRoot(*view);
           if (world == nullptr || laid->elapsed() < 3500 + 1500 * *waves) return false;
           const bool shown = world->spellPlayback().playCast(sim::SpellCastEvent{
               .actorId = "below", .spellId = 9028, .accepted = true, .floorId = 100, .toTileX = 98, .toTileY = 171});
           say(shown ? "an ice wave cast in the city below" : "the wave below is not shown");
           return ++*waves >= 6;
         }});
    runScript(root, script);
    return;
  }
  // A hero of a class to cast with, played by hand: a new character of the
  // class QUILL_APP_TEST_CASTER names at level 150 with a deep well of mana,
  // its hotbar holding QUILL_APP_TEST_CASTER_SPELLS (ids, comma-separated;
  // else the first ten spells the class has), on the road below the start
  // floor's ward with a monster of great life held four tiles east of it.
  // QUILL_APP_TEST_CASTER_GEAR (item class ids, comma-separated; a trailing
  // '*' makes the piece a crafted one with passives, and rite ids after it,
  // ':'-separated, make those its passives) is worn, each piece in the slot
  // a quick equip would choose, so a unique piece's aura or a rite's work in
  // a fight is seen.
  if (const char* caster = std::getenv("QUILL_APP_TEST_CASTER")) {
    static constexpr std::int64_t kCasterWell = 100000;
    auto script = std::make_shared<Script>();
    const std::string classId = caster;
    std::vector<std::int64_t> spells;
    if (const char* list = std::getenv("QUILL_APP_TEST_CASTER_SPELLS")) {
      for (const QString& part : QString::fromLocal8Bit(list).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qlonglong id = part.trimmed().toLongLong(&ok);
        if (ok && id > 0) spells.push_back(id);
      }
    }
    // A piece given as "id+N" is worn enhanced to +N, so its glow is seen.
    struct Worn {
      std::int64_t itemClassId = 0;
      bool crafted = false;
      std::int64_t enhance = 0;
      std::vector<std::int64_t> rites;
    };
    std::vector<Worn> gear;
    if (const char* list = std::getenv("QUILL_APP_TEST_CASTER_GEAR")) {
      for (QString part : QString::fromLocal8Bit(list).split(u',', Qt::SkipEmptyParts)) {
        part = part.trimmed();
        const qsizetype star = part.indexOf(u'*');
        const bool crafted = star >= 0;
        std::vector<std::int64_t> rites;
        if (crafted) {
          for (const QString& rite : part.mid(star + 1).split(u':', Qt::SkipEmptyParts)) {
            bool riteOk = false;
            const qlonglong riteId = rite.trimmed().toLongLong(&riteOk);
            if (riteOk && riteId > 0) rites.push_back(riteId);
          }
          part.truncate(star);
        }
        std::int64_t enhance = 0;
        if (const qsizetype plus = part.indexOf(u'+'); plus > 0) {
          enhance = std::clamp<std::int64_t>(part.mid(plus + 1).toLongLong(), 0, 20);
          part.truncate(plus);
        }
        bool ok = false;
        const qlonglong id = part.toLongLong(&ok);
        if (ok && id > 0) gear.push_back({id, crafted, enhance, std::move(rites)});
      }
    }
    // QUILL_APP_TEST_CASTER_BAG: item class ids, each with an optional "xN"
    // count, laid in the bag (a row a unit for what does not stack), so a
    // full bag can be played with.
    std::vector<std::pair<std::int64_t, std::int64_t>> bagged;
    if (const char* list = std::getenv("QUILL_APP_TEST_CASTER_BAG")) {
      for (const QString& part : QString::fromLocal8Bit(list).split(u',', Qt::SkipEmptyParts)) {
        const QStringList idAndCount = part.trimmed().split(u'x');
        bool ok = false;
        const qlonglong id = idAndCount.front().toLongLong(&ok);
        if (!ok || id <= 0) continue;
        const qlonglong count = idAndCount.size() > 1 ? idAndCount[1].toLongLong() : 1;
        if (count > 0) bagged.emplace_back(id, std::min<qlonglong>(count, 1000));
      }
    }
    // The hour, when asked, so a spell can be seen landing in the night.
    std::optional<double> hour;
    if (const char* h = std::getenv("QUILL_APP_TEST_HOUR"); h != nullptr && *h != '\0') hour = std::atof(h);
    addSoloPlayStep(*script, view);
    addNewCharacterSteps(*script, view, QStringLiteral("Caster"), "residency-card-mainland");
    script->steps.push_back(
        {"the caster and its mark", [view, classId, spells, gear, bagged, hour] {
           GameWorldRoot* world = bootedRoot(*view);
           if (world == nullptr) return false;
           world->placeHero(SoloWorld::kStartFloor, 101, 121);
           sim::HeadlessDungeonState& state = world->solo().world();
           if (hour) state.dayNight().alignNowToHour(*hour);
           rainWhenAsked(state, SoloWorld::kStartFloor);
           sim::HeadlessActor* hero = state.actorState(kLocalActorId);
           hero->hunterClassId = classId;
           hero->experience = sim::characterExperienceForLevel(150);
           hero->mana = hero->maxMana = kCasterWell;
           for (const auto& [itemClassId, crafted, enhance, rites] : gear) {
             const std::int64_t slot = sim::EquipAuthority::quickEquipSlot(*hero, itemClassId);
             if (slot < 0) {
               say("no slot for item " + std::to_string(itemClassId));
               continue;
             }
             sim::HeadlessInventoryEntry worn{.itemClassId = itemClassId, .enhanceLevel = enhance};
             if (crafted) worn.craft = sim::CraftedItemData::sample(static_cast<int>(slot));
             if (crafted && !rites.empty()) worn.craft->passives = rites;
             hero->equipment[slot] = worn;
             say("wearing " + std::to_string(itemClassId) + (crafted ? " (crafted)" : "") + " in slot " +
                 std::to_string(slot));
           }
           for (const auto& [itemClassId, count] : bagged) {
             for (std::int64_t n = 0; n < count; ++n) {
               const std::string id =
                   sim::planBagGrantInstanceId(hero->inventory, &sim::headlessStackableItem, itemClassId);
               sim::applyBagItemGrant(hero->inventory, 1, &sim::headlessStackableItem, itemClassId,
                                      {.itemInstanceId = id});
             }
           }
           if (!bagged.empty()) say("the bag holds " + std::to_string(hero->inventory.size()) + " rows");
           // The sheet the fight reads is built from the level, class and gear
           // just given, as a level won in play rebuilds it; else the spells
           // strike with a new character's first-level damage.
           sim::CombatSheetAuthority::applyToActor(state, *hero);
           hero->mana = hero->maxMana = kCasterWell;
           std::vector<std::int64_t> bar = spells;
           if (bar.empty()) {
             for (const sim::SpellDef* d :
                  sim::SpellUnlocks::visibleForCharacter(sim::SpellCharacter{.hunterClassId = classId, .level = 150})) {
               if (bar.size() < 10) bar.push_back(d->id);
             }
           }
           hero->hotbarItemIds.assign(10, std::nullopt);
           for (std::size_t i = 0; i < bar.size() && i < 10; ++i) hero->hotbarItemIds[i] = bar[i];
           for (const sim::HeadlessMonsterSnapshot* m : state.monstersOnFloor(hero->floorId)) {
             if (!m->alive || sim::CreatureBalanceData::isTrainingDummy(m->creatureId)) continue;
             if (!state.tryMoveMonsterToTile(m->entityId, hero->tileX() + 4, hero->tileY())) continue;
             // It stands still and lives through every spell, so each is seen landing on it.
             sim::HeadlessMonsterSnapshot* mark = state.monster(m->entityId);
             mark->hp = mark->maxHp = 1'000'000;
             mark->freezeRemainingSeconds = 3600;
             // QUILL_APP_TEST_CASTER_BOSS=LIFE: the mark is a boss of that much
             // life instead, so its death leaves a boss chest to open by hand.
             if (const char* boss = std::getenv("QUILL_APP_TEST_CASTER_BOSS"); boss != nullptr && std::atoll(boss) > 0) {
               mark->hp = mark->maxHp = std::atoll(boss);
               state.bossEntityIds.insert(m->entityId);
               say("the mark is a boss of " + std::to_string(mark->hp) + " life");
             }
             std::string ids;
             for (const std::int64_t id : bar) ids += (ids.empty() ? "" : ",") + std::to_string(id);
             say("a " + classId + " at " + std::to_string(hero->tileX()) + "," + std::to_string(hero->tileY()) +
                 " with " + ids + "; monster " + std::to_string(m->entityId) + " at " +
                 std::to_string(hero->tileX() + 4) + "," + std::to_string(hero->tileY()));
             return true;
           }
           return false;
         }});
    // The hero's target is the held monster, so the keys cast at it at once.
    script->steps.push_back({"the mark as the target", [view] {
                               GameWorldRoot* world = bootedRoot(*view);
                               if (world == nullptr) return false;
                               const sim::HeadlessActor* hero = world->solo().hero();
                               for (const sim::HeadlessMonsterSnapshot* m :
                                    world->solo().world().monstersOnFloor(hero->floorId)) {
                                 if (m->freezeRemainingSeconds < 60) continue;
                                 CreatureHandle mark = world->population().creatures().handle(m->entityId);
                                 if (!mark) return false;
                                 world->population().hero().setTarget(std::move(mark));
                                 // A full well of life again, so the mark's bites do not end the play,
                                 // and both wells and the hour kept through every kill and level.
                                 sim::HeadlessActor* self = world->solo().world().actorState(kLocalActorId);
                                 self->hp = self->maxHp = kCasterWell;
                                 self->mana = self->maxMana = kCasterWell;
                                 auto holds = heldHourWhenAsked();
                                 holds->holdWells(kLocalActorId, kCasterWell, kCasterWell);
                                 // QUILL_APP_TEST_CASTER_LIFE (a share of the well) starts the
                                 // caster that close to death, for the screen's low-health beat.
                                 if (const char* life = std::getenv("QUILL_APP_TEST_CASTER_LIFE");
                                     life != nullptr && std::atof(life) > 0 && std::atof(life) < 1) {
                                   self->hp = static_cast<std::int64_t>(std::atof(life) * kCasterWell);
                                 }
                                 keepHolds(*view, holds);
                                 say("targeted monster " + std::to_string(m->entityId));
                                 // QUILL_APP_TEST_CASTER_AT (floor,x,y) then moves the caster
                                 // there, for playing a place far from the start floor.
                                 if (const char* at = std::getenv("QUILL_APP_TEST_CASTER_AT")) {
                                   const QStringList parts = QString::fromLocal8Bit(at).split(u',');
                                   if (parts.size() == 3) {
                                     // A placed hero is a new actor: the caster's bag, bar and
                                     // class go with it to the new place.
                                     sim::HeadlessActor kept = *self;
                                     world->placeHero(parts[0].toLongLong(), parts[1].toLongLong(),
                                                      parts[2].toLongLong());
                                     if (sim::HeadlessActor* moved =
                                             world->solo().world().actorState(kLocalActorId)) {
                                       kept.floorId = moved->floorId;
                                       kept.x = moved->x;
                                       kept.y = moved->y;
                                       *moved = std::move(kept);
                                       world->population().hero().syncFromWorld();
                                     }
                                     say("the caster moved to " + std::string(at));
                                   }
                                 }
                                 return true;
                               }
                               return false;
                             }});
    // QUILL_APP_TEST_SUMMON_ALTAR ("creature,item,item..."): a summon altar
    // stands three tiles west of the caster, asking for those items and
    // calling up that creature, since no shipped floor has one to play.
    if (const char* altar = std::getenv("QUILL_APP_TEST_SUMMON_ALTAR")) {
      std::vector<std::int64_t> ids;
      for (const QString& part : QString::fromLocal8Bit(altar).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qlonglong id = part.trimmed().toLongLong(&ok);
        if (ok && id > 0) ids.push_back(id);
      }
      if (ids.size() >= 2) {
        script->steps.push_back({"the summon altar", [view, ids] {
                                   GameWorldRoot* world = bootedRoot(*view);
                                   if (world == nullptr) return false;
                                   sim::HeadlessDungeonState& state = world->solo().world();
                                   const sim::HeadlessActor* hero = state.actorState(kLocalActorId);
                                   if (hero == nullptr) return false;
                                   // The caster stays by the altar rather than going after its mark.
                                   world->population().hero().clearTarget();
                                   sim::SummonAltair placed{.x = hero->tileX() - 3,
                                                            .y = hero->tileY(),
                                                            .itemIds = {ids.begin() + 1, ids.end()},
                                                            .creatureId = ids.front()};
                                   std::vector<sim::SummonAltair> altars;
                                   if (const auto* held = state.summonAltairsByFloor.get(hero->floorId)) altars = *held;
                                   altars.push_back(placed);
                                   state.summonAltairsByFloor.insert_or_assign(hero->floorId, std::move(altars));
                                   say("a summon altar at " + std::to_string(placed.x) + "," +
                                       std::to_string(placed.y) + " calling creature " +
                                       std::to_string(placed.creatureId) + "; the caster at " +
                                       std::to_string(hero->tileX()) + "," + std::to_string(hero->tileY()));
                                   return true;
                                 }});
      }
    }
    // QUILL_APP_TEST_ARENA_BOT_LIFE (hit points): once the caster starts an
    // arena match by hand, each champion it faces is held at no more than
    // that much life, so a match can be won in its hundred seconds and its
    // end seen.
    if (const char* life = std::getenv("QUILL_APP_TEST_ARENA_BOT_LIFE"); life != nullptr && *life != '\0') {
      // 0 has the champions fall as the match begins.
      const std::int64_t botLife = std::max<std::int64_t>(0, std::atoll(life));
      script->steps.push_back({"the arena champions weakened", [view, botLife] {
                                 if (bootedRoot(*view) == nullptr) return false;
                                 // Held there on every tick, as the champions heal, for every
                                 // match the caster starts.
                                 auto* hold = new QTimer(view);
                                 hold->setInterval(50);
                                 QObject::connect(hold, &QTimer::timeout, view, [view, botLife] {
                                   GameWorldRoot* world = bootedRoot(*view);
                                   if (world == nullptr) return;
                                   sim::HeadlessDungeonState& state = world->solo().world();
                                   const sim::ArenaMatchRecord* match =
                                       state.arenaMatches.activeMatchFor(kLocalActorId);
                                   if (match == nullptr) return;
                                   for (const std::string& botId : match->botIds) {
                                     if (sim::HeadlessActor* bot = state.actorState(botId)) {
                                       bot->hp = std::min(bot->hp, botLife);
                                     }
                                   }
                                 });
                                 hold->start();
                                 say("arena champions held at " + std::to_string(botLife) + " life");
                                 return true;
                               }});
    }
    runScript(root, script);
    return;
  }
  // A heartborn's fall, for reading its chart by hand: once the player has
  // entered a world, the boss QUILL_APP_TEST_HEARTBORN_DROP names (a creature
  // class) is counted slain by the hero, and its scorched chart lies two
  // tiles east of the hero as the hero's own loot, as the boss would drop it.
  if (const char* boss = std::getenv("QUILL_APP_TEST_HEARTBORN_DROP")) {
    auto script = std::make_shared<Script>();
    addSoloPlayStep(*script, view);
    const std::string className = boss;
    script->steps.push_back({"the heartborn's drop", [view, className] {
                               GameWorldRoot* world = bootedRoot(*view);
                               if (world == nullptr) return false;
                               const sim::HeadlessActor* hero = world->solo().hero();
                               std::vector<sim::SimEvent> events = sim::HeartbornAuthority::rollTraceDrops(
                                   className, hero->floorId, hero->tileX() + 2, hero->tileY(), {kLocalActorId},
                                   world->solo().world());
                               say("the " + className + "'s drop: " + std::to_string(events.size()) + " events");
                               world->bridge().applyEvents(std::move(events));
                               return true;
                             }});
    runScript(root, script);
    return;
  }
  if (std::getenv("QUILL_APP_TEST_VOYAGE") != nullptr) {
    auto script = std::make_shared<Script>();
    addSoloPlayStep(*script, view);
    addVoyageSteps(*script, view);
    runScript(root, script);
    return;
  }
  if (std::getenv("QUILL_APP_TEST_JOURNEY") != nullptr) {
    auto script = std::make_shared<Script>();
    addSoloPlayStep(*script, view);
    addJourneySteps(*script, view);
    runScript(root, script);
    return;
  }
  if (std::getenv("QUILL_APP_TEST_PLAYTHROUGH") != nullptr) {
    auto script = std::make_shared<Script>();
    addSoloPlayStep(*script, view);
    addNewCharacterSteps(*script, view, QStringLiteral("Player One"), "residency-card-mainland");
    addMerchantSteps(*script, view);
    addFallAndRiseSteps(*script, view);
    script->steps.push_back({"the character list after play", [view] {
                               if (find<GameView>(*view, "game-view") != nullptr) return false;
                               CharacterSelectPage* page = listedPage(*view);
                               if (page == nullptr || page->state().saves().empty()) return false;
                               printList(*page);
                               view->close();
                               return true;
                             }});
    runScript(root, script);
    return;
  }
  const char* create = std::getenv("QUILL_APP_TEST_CREATE_CHARACTER");
  const bool list = std::getenv("QUILL_APP_TEST_LIST_CHARACTERS") != nullptr;
  if (create == nullptr && !list) return;
  auto script = std::make_shared<Script>();
  addSoloPlayStep(*script, view);
  if (create != nullptr) {
    addNewCharacterSteps(*script, view, QString::fromLocal8Bit(create), nullptr);
    script->steps.push_back({"the world", [view] {
                               auto* game = find<GameView>(*view, "game-view");
                               if (game == nullptr || !game->booted()) return false;
                               const sim::HeadlessActor* hero = game->soloWorld()->hero();
                               // One step east, so the test sees a position that play changed.
                               (void)game->soloWorld()->submit(sim::MoveStartIntent{
                                   kLocalActorId, hero->floorId, hero->tileX(), hero->tileY(), 1, 0, 0, 1});
                               std::printf("quillmoor played floor=%lld tile=%lld,%lld\n",
                                           static_cast<long long>(hero->floorId), static_cast<long long>(hero->tileX()),
                                           static_cast<long long>(hero->tileY()));
                               std::fflush(stdout);
                               game->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
                               return true;
                             }});
  }
  script->steps.push_back({"the listed characters", [view, create] {
                             if (find<GameView>(*view, "game-view") != nullptr) return false;
                             CharacterSelectPage* page = listedPage(*view);
                             if (page == nullptr || (create != nullptr && page->state().saves().empty())) return false;
                             printList(*page);
                             view->close();
                             return true;
                           }});
  runScript(root, script);
}

}  // namespace quill::client
