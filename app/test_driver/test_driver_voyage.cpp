// The solo voyage of the test driver: a new character is sent to the
// training doll, strikes it and is shown its proficiency on the character
// sheet; it is put before the town's captain, grows seasoned and reads the
// notices of its class and spells, then opens the sea chart from the
// captain's dialogue, taps another land and sails there.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/root_view.h"
#include "app/test_driver/test_script.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/hud_state.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "imports/creature_balance.h"
#include "sim/map/floor_ids.h"
#include "sim/npc/npc_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client::test_driver {
namespace {

// Fills a Script with steps that play one solo run, from a new character to the return to the
// character list. A step returns false to be called again later and true once its goal is met, so
// it tests the world's state first and sends a key, a click or a walk only when that state is not
// there yet. The steps look up the game view and world afresh on each call. What one step must
// leave for a later one lives in shared pointers: the land the hero set out from passes from the
// captain's approach to the chart and the arrival. The order of adding is the order of play.
std::string landOf(GameWorldRoot& world) {
  const sim::HeadlessActor* hero = world.solo().hero();
  const sim::Land* land = world.solo().world().landForFloor(hero->floorId);
  // A floor that belongs to no land gives a null pointer, and the word "none" stands for it in
  // comparisons and printed lines.
  return land != nullptr ? land->id : std::string("none");
}

// Gives one readable place for the printed lines: a hero on floor 2 at tile 10,12 reads "floor 2
// tile=10,12 in " followed by the land's id.
std::string where(GameWorldRoot& world) {
  const sim::HeadlessActor* hero = world.solo().hero();
  return "floor " + std::to_string(hero->floorId) + " tile=" + std::to_string(hero->tileX()) + "," +
         std::to_string(hero->tileY()) + " in " + landOf(world);
}

// A left click on the middle of a widget, as the mouse sends it.
void click(QWidget* widget) {
  // The middle in the widget's own coordinates: 40 by 20 gives 20,10. The event needs the same
  // point on the screen too, hence the mapping on the next line.
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  // By the time of a release no button is held any more, so the held buttons are none while the
  // button that caused the event is still the left one. sendEvent delivers at once, so both events
  // may live on the stack.
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// Gives an empty string for a text that is not found or is hidden, so callers can join the result
// into a line without testing it.
QString shownText(GameView& game, const char* name) {
  auto* text = game.findChild<GameUiText*>(QString::fromLatin1(name));
  return text != nullptr && text->isVisible() ? text->text() : QString();
}

// Adds the three steps of the lesson, which follow the hero's story flags: started, hit, done. The
// first drives the hero to the doll and ends on the hit flag, not on its own orders having been
// given.
void addDollSteps(Script& script, RootView* view) {
  script.steps.push_back({"the doll", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            const sim::HeadlessActor* hero = world->solo().hero();
                            // Tested before anything else, so that once the blow is recorded no
                            // further walk or target order goes out.
                            if (hero->storyFlag("tutorial.training_doll.hit")) {
                              say("struck the doll");
                              return true;
                            }
                            // Until the lesson has started the hero is given no orders, and the
                            // step just waits.
                            if (!hero->storyFlag("tutorial.training_doll.started")) return false;
                            const sim::HeadlessMonsterSnapshot* doll = nullptr;
                            for (const sim::HeadlessMonsterSnapshot* m :
                                 world->solo().world().monstersOnFloor(hero->floorId)) {
                              if (!m->alive || !sim::CreatureBalanceData::isTrainingDummy(m->creatureId)) continue;
                              // Keeps the nearest living doll, counted as steps along both axes
                              // added together: one at 3,1 from the hero counts 4 and beats one at
                              // 0,5, which counts 5. On a tie the first one found stays.
                              if (doll == nullptr ||
                                  std::abs(m->tileX() - hero->tileX()) + std::abs(m->tileY() - hero->tileY()) <
                                      std::abs(doll->tileX() - hero->tileX()) + std::abs(doll->tileY() - hero->tileY()))
                                doll = m;
                            }
                            if (doll == nullptr) return false;
                            BotGameApi api = BotGameApi::forCharacter(*world);
                            // The reach is measured another way than the choice above: the larger
                            // of the two axis distances. A doll at 3,4 from the hero is 4 away
                            // here and so within reach, though the sum would be 7.
                            const std::int64_t away =
                                std::max(std::abs(doll->tileX() - hero->tileX()), std::abs(doll->tileY() - hero->tileY()));
                            if (away <= 4) {
                              // The target is set only when the hero has none, so repeated calls
                              // do not give the order again while the fight goes on. The step
                              // still returns false, since the hit flag alone ends it.
                              if (world->population().hero().target() == nullptr) (void)api.target(doll->entityId);
                              return false;
                            }
                            // A new walk is ordered only when the hero is idle and has no route
                            // under way; otherwise each call would order the walk again in the
                            // middle of the last one.
                            if (api.heroIdle() && !world->walkingRoute()) (void)world->walkTo(doll->tileX(), doll->tileY());
                            return false;
                          }});
  script.steps.push_back({"the lesson's sheet", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            CharacterPanelState& sheet = world->characterPanel();
                            // An open sheet is not enough: the step also waits for the spotlight,
                            // which tells the lesson's sheet from one opened otherwise.
                            if (!sheet.isOpen() || !sheet.tutorialSpotlight()) return false;
                            // Drops the target that the doll step set, so the hero goes on without
                            // it.
                            world->population().hero().setTarget({});
                            say("the character sheet opened with the proficiency spotlight");
                            return true;
                          }});
  script.steps.push_back({"the lesson's end", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            const sim::HeadlessActor* hero = world->solo().hero();
                            // The flag is looked at before the key is sent, so the step may end
                            // with the sheet in either state; that is why the printed line tells
                            // which.
                            if (hero->storyFlag("tutorial.training_doll.done")) {
                              say(std::string("the lesson is over; the sheet is ") +
                                  (world->characterPanel().isOpen() ? "open" : "closed"));
                              return true;
                            }
                            // Sent again on each call for as long as the sheet stays open. With
                            // the sheet closed and the flag not yet set, the step only waits.
                            if (world->characterPanel().isOpen()) tapKey(*view, Qt::Key_Escape, QString());
                            return false;
                          }});
}

// Adds the step that raises the hero and the one that reads the cards this brings up. The first
// acts once and returns true, as a second call would grant the levels and gold again.
void addNoticeSteps(Script& script, RootView* view) {
  script.steps.push_back({"a seasoned hero", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            // Five levels as the admin's grant gives them, their events shown as the world's are.
                            auto [events, levels] = world->solo().world().adminGrantLevels(kLocalActorId, 5);
                            // The grant hands its events back to the caller, so they are passed to
                            // the bridge here for the screen to learn of them.
                            world->bridge().applyEvents(events);
                            // Changing the purse needs a pointer that is not const, so the actor
                            // is asked of the world by its id.
                            sim::HeadlessActor* hero = world->solo().world().actorState(kLocalActorId);
                            hero->gold += 400;
                            say("grown to level " + std::to_string(hero->level()) + " with " +
                                std::to_string(hero->gold) + " gold");
                            return true;
                          }});
  // The count and the last line must outlast this function and be kept from one call to the next,
  // so the step holds them through shared pointers.
  auto seen = std::make_shared<int>(0);
  auto last = std::make_shared<QString>();
  script.steps.push_back({"the notices", [view, seen, last] {
                            GameView* game = gameView(*view);
                            if (game == nullptr || bootedRoot(*view) == nullptr) return false;
                            auto* card = game->findChild<QWidget*>(QStringLiteral("game-acknowledgement"));
                            // With no card on screen the answer depends on the count: at 0 the
                            // first notice is still awaited, and from 1 on the notices have been
                            // put away and the step is over.
                            if (card == nullptr || !card->isVisible()) return *seen > 0;
                            const QString title = shownText(*game, "game-acknowledgement-title");
                            const QString line = title + " / " + shownText(*game, "game-acknowledgement-text");
                            // The card just answered may still be up at the next call; comparing
                            // its text keeps it from being counted and printed twice.
                            if (line == *last) return false;
                            *last = line;
                            ++*seen;
                            say("notice: " + line.toStdString());
                            // The player reads it, then puts it (and what waits behind it) away.
                            auto* all = game->findChild<QPushButton*>(QStringLiteral("game-acknowledgement-all"));
                            auto* ok = game->findChild<QPushButton*>(QStringLiteral("game-acknowledgement-ok"));
                            // The button that puts away all waiting notices is preferred when it
                            // is shown; otherwise the one for a single notice is used.
                            QPushButton* press = all != nullptr && all->isVisible() ? all : ok;
                            if (press != nullptr && press->isVisible()) press->click();
                            return false;
                          }});
}

// Puts the hero before the first ship captain in the mount order who is shown on his own floor,
// and writes the land into `from`. The voyage steps read that value when they run, so this step
// has to come before them.
void addApproach(Script& script, RootView* view, const std::shared_ptr<std::string>& from) {
  script.steps.push_back({"the captain's approach", [view, from] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            for (const sim::NpcCatalogEntry* entry : CityNpcProxies::mountOrder()) {
                              if (entry->capability != sim::NpcCapability::shipCaptain ||
                                  !CityNpcProxies::shownOn(*entry, entry->floorId, nullptr))
                                continue;
                              // The hero is placed first and the land read after, because landOf
                              // goes by the floor the hero stands on at that moment.
                              world->placeHero(entry->floorId, entry->approachTileX(), entry->approachTileY());
                              *from = landOf(*world);
                              say("went to " + std::string(entry->name) + " on " + where(*world));
                              return true;
                            }
                            say("no captain in the content");
                            // This only asks the event loop to stop and then comes back, so the
                            // step returns true and is not run again in the meantime.
                            QCoreApplication::exit(1);
                            return true;
                          }});
}

// Adds the talk, the chart, the choice of a land and the arrival. Each starts from the screen the
// one before left open, so their order is fixed.
void addVoyage(Script& script, RootView* view, const std::shared_ptr<std::string>& from) {
  script.steps.push_back({"the captain's dialogue", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            if (!world->npcs().dialogue().isOpen()) {
                              // The key is sent on each call until the dialogue is open, and the
                              // options are read on a later call.
                              tapKey(*view, Qt::Key_E, QStringLiteral("e"));
                              return false;
                            }
                            std::string options;
                            for (const NpcDialogueOption& o : world->npcs().dialogue().options())
                              options += (options.empty() ? "" : " | ") + o.label;
                            say("talked to " + world->npcs().dialogue().speaker() + ": " + options);
                            return true;
                          }});
  script.steps.push_back({"the sea chart", [view] {
                            GameView* game = gameView(*view);
                            GameWorldRoot* world = bootedRoot(*view);
                            if (game == nullptr || world == nullptr) return false;
                            auto* panel = game->findChild<QWidget*>(QStringLiteral("ship-voyage-panel"));
                            // The chart is looked for before the dialogue, so once it is visible
                            // the answer key is not sent again.
                            if (panel != nullptr && panel->isVisible()) {
                              say("the chart: \"" + shownText(*game, "ship-voyage-title").toStdString() + "\" \"" +
                                  shownText(*game, "ship-voyage-header").toStdString() + "\" \"" +
                                  shownText(*game, "ship-voyage-status").toStdString() + "\"");
                              return true;
                            }
                            // The first answer is the captain's service.
                            if (world->npcs().dialogue().isOpen()) tapKey(*view, Qt::Key_1, QStringLiteral("1"));
                            return false;
                          }});
  auto picked = std::make_shared<std::string>();
  script.steps.push_back({"a land picked", [view, from, picked] {
                            GameView* game = gameView(*view);
                            if (game == nullptr) return false;
                            auto* chart = game->findChild<QWidget*>(QStringLiteral("ship-voyage-chart"));
                            if (chart == nullptr) return false;
                            // The search takes in children at any depth, so the name's prefix
                            // picks out the land labels. Of these, only a visible one with the
                            // pointing hand as its cursor is taken as open to a tap.
                            for (QWidget* island : chart->findChildren<QWidget*>()) {
                              const QString name = island->objectName();
                              if (!name.startsWith(QStringLiteral("ship_chart_label_")) || !island->isVisible() ||
                                  island->cursor().shape() != Qt::PointingHandCursor)
                                continue;
                              *picked = name.mid(17).toStdString();
                              // The prefix is 17 characters long, so cutting it off leaves the
                              // land's id: "ship_chart_label_north" gives "north". The land the
                              // hero set out from is passed over, since the arrival step waits for
                              // a different one.
                              if (*picked == *from) continue;
                              say("tapped " + *picked + " on the chart");
                              click(island);
                              return true;
                            }
                            // With no label fit to tap yet, the chart is searched again at the
                            // next call.
                            return false;
                          }});
  script.steps.push_back({"across the sea", [view, from, picked] {
                            GameView* game = gameView(*view);
                            GameWorldRoot* world = bootedRoot(*view);
                            if (game == nullptr || world == nullptr) return false;
                            // Arrival is judged by the land under the hero and not by the chart,
                            // whose panel may or may not still be up; the line printed below tells
                            // which.
                            if (landOf(*world) == *from) return false;
                            auto* panel = game->findChild<QWidget*>(QStringLiteral("ship-voyage-panel"));
                            say("sailed from " + *from + " to " + where(*world) + "; the chart is " +
                                (panel != nullptr && panel->isVisible() ? "still shown" : "put away") +
                                ", banner \"" + world->hudState().banner.text().value_or("") + "\", " +
                                std::to_string(world->solo().hero()->gold) + " gold left");
                            return true;
                          }});
}

}  // namespace

// Sets the report for a step that waits in vain, then adds the whole run in order. The steps and
// the report keep `view` as a bare pointer, so the root view must outlive the script.
void addVoyageSteps(Script& script, RootView* view) {
  script.diagnose = [view] {
    GameWorldRoot* world = bootedRoot(*view);
    // The report may be asked for before a world is up. Both returns must have the same type for
    // the lambda, hence the explicit string here.
    if (world == nullptr) return std::string("no world shown");
    const sim::HeadlessActor* hero = world->solo().hero();
    std::string flags;
    for (const char* f : {"tutorial.training_doll.started", "tutorial.training_doll.hit", "tutorial.training_doll.done"})
      flags += std::string(" ") + f + "=" + (hero->storyFlag(f) ? "yes" : "no");
    return "hero on " + where(*world) + " level=" + std::to_string(hero->level()) + " gold=" +
           std::to_string(hero->gold) + flags + " banner=\"" + world->hudState().banner.text().value_or("") +
           "\" sheet=" + (world->characterPanel().isOpen() ? "open" : "closed") +
           " dialogue=" + (world->npcs().dialogue().isOpen() ? "open" : "closed");
  };
  addNewCharacterSteps(script, view, QStringLiteral("Sailor"), "residency-card-mainland");
  script.steps.push_back({"the world", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            say("entered on " + where(*world));
                            return true;
                          }});
  addDollSteps(script, view);
  // The hero stands before the captain first: a hero put on another floor
  // by the driver starts anew there, so the levels and the purse come after.
  auto from = std::make_shared<std::string>();
  // The string is still empty while the steps are being added; it is filled only when the approach
  // runs.
  addApproach(script, view, from);
  addNoticeSteps(script, view);
  addVoyage(script, view, from);
  script.steps.push_back({"the end", [view] {
                            if (bootedRoot(*view) == nullptr) return false;
                            // Leaves by the game's own button, and the next step waits for the
                            // result.
                            gameView(*view)->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
                            return true;
                          }});
  script.steps.push_back({"the character list at the end", [view] {
                            // The game view has to be gone before the list is looked for. The list
                            // is printed before the window is closed, as it belongs to that
                            // window.
                            if (gameView(*view) != nullptr) return false;
                            CharacterSelectPage* page = listedPage(*view);
                            if (page == nullptr) return false;
                            printList(*page);
                            view->close();
                            return true;
                          }});
}

}  // namespace quill::client::test_driver
