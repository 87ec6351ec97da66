// The solo journey of the test driver: a new character walks down from the
// ward into the town and back, into a dungeon by its stair, down its floors
// to the boss, fells it and climbs back out; between the stages it leaves
// the world and enters it again, and says where the save put it back.
#include <QElapsedTimer>
#include <QPushButton>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/test_driver/test_script.h"
#include "app/root_view.h"
#include "components/game/world/bot_hooks.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/world_population.h"
#include "components/game/world/game_view.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/hud/hud_state.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/world/world_root.h"
#include "components/ui/characters/character_select_page.h"
#include "imports/headless_floors.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/items/item_stacking.h"
#include "sim/map/floor_ids.h"
#include "sim/protocol/messages_progression.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/world_records.h"

namespace quill::client::test_driver {
namespace {

// Builds the script of the whole journey from reusable groups of steps: travel by stairs, leave
// and enter again, gear, boss. A step is a function run again and again until it returns true, so
// each one looks the world up afresh and does one small thing per run. What must last between runs
// or pass from one step to the next lives in shared pointers held by the lambdas. Fights restart
// the script's step timer, so long ones do not use up the time of the walk. The order of the
// groups matters: level and weapon come before the dungeon, and the boss before the way back up.
struct Place {
  std::int64_t floor = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const Place&) const = default;
};

// Taken as a copy, so a place noted before leaving stays valid after the world and its hero are
// gone.
Place placeOf(const sim::HeadlessActor& hero) {
  return {hero.floorId, hero.tileX(), hero.tileY()};
}

std::string text(const Place& p) {
  return "floor " + std::to_string(p.floor) + " tile=" + std::to_string(p.x) + "," + std::to_string(p.y);
}

// Monsters on the way wear the hero down: it drinks (as a player would) when
// at half its life, so the journey is about the way and the saves.
void keepAlive(GameWorldRoot& world) {
  sim::HeadlessActor* hero = world.solo().world().actorState(kLocalActorId);
  // Life is set straight to full and no item is used up. The test is strict: with 100 at most, 50
  // is left alone and 49 becomes 100. A hero at 0 is not raised.
  if (hero != nullptr && hero->hp > 0 && hero->hp * 2 < hero->maxHp) hero->hp = hero->maxHp;
}

// While the hero fights, every five seconds: its target (as the client
// holds it and as the world does), and the monsters within four tiles, so a
// slow fight says whether the hero is walled in, misses, or aims at nothing.
void reportFight(GameWorldRoot& world, QElapsedTimer& since) {
  Creature* target = world.population().hero().target();
  if (target == nullptr) return;
  // An unstarted timer lets the first report through at once. The timer is not reset between
  // fights, so a new fight that starts 2 s after a report waits 3 s more for its own.
  if (since.isValid() && since.elapsed() < 5'000) return;
  since.start();
  const sim::HeadlessActor* hero = world.solo().hero();
  const sim::HeadlessDungeonState& state = world.solo().world();
  // Null when the client still aims at a creature the world no longer holds; the line says so
  // instead of reading its place and life.
  const sim::HeadlessMonsterSnapshot* held = state.monster(target->netId());
  std::string line = "fight: hero " + text(placeOf(*hero)) + " hp=" + std::to_string(hero->hp) + "/" +
                     std::to_string(hero->maxHp) + " aims at " + target->name() + " #" +
                     std::to_string(target->netId()) + " drawn " + std::to_string(target->tileX()) + "," +
                     std::to_string(target->tileY()) + " hp=" + std::to_string(target->hp());
  if (held == nullptr) {
    line += " (not in the world)";
  } else {
    line += " world " + std::to_string(held->tileX()) + "," + std::to_string(held->tileY()) +
            " hp=" + std::to_string(held->hp) + (held->alive ? "" : " dead");
  }
  int beside = 0;
  for (const sim::HeadlessMonsterSnapshot* m : state.monstersOnFloor(hero->floorId)) {
    if (!m->alive) continue;
    // The larger of the two offsets, so diagonals count as one step: a monster 1 across and 1 down
    // is 1 away, one 3 across and 4 down is 4 away and still listed.
    const std::int64_t away = std::max(std::abs(m->tileX() - hero->tileX()), std::abs(m->tileY() - hero->tileY()));
    if (away > 4) continue;
    beside += away <= 1 ? 1 : 0;
    line += " | " + m->name + " #" + std::to_string(m->entityId) + " " + std::to_string(m->tileX()) + "," +
            std::to_string(m->tileY()) + " hp=" + std::to_string(m->hp);
  }
  const Character& fighter = world.population().hero();
  line += " | beside the hero: " + std::to_string(beside) + " | swings sent: " + std::to_string(fighter.attacksSent()) +
          " (" + fighter.attackKind() + ") | worn:";
  for (const auto& [slot, item] : hero->equipment) line += " " + std::to_string(item.itemClassId);
  say(line);
}

// A fight that is being won gets more time: the step's minute starts again
// each time the target has lost life since the last look.
void keepTimeWhileItBleeds(GameWorldRoot& world, Script& script) {
  // Static, so the entity id and life last seen are shared by the travel steps and the boss step,
  // and survive from one step to the next.
  static std::pair<std::int64_t, std::int64_t> last{0, 0};
  const Creature* target = world.population().hero().target();
  if (target == nullptr) return;
  const sim::HeadlessMonsterSnapshot* m = world.solo().world().monster(target->netId());
  if (m == nullptr) return;
  // The id must match, so turning to another monster with less life does not count as a wound.
  // From 40 to 37 restarts the time; staying at 37 does not.
  if (last.first == m->entityId && m->hp < last.second) script.sinceStep.restart();
  // Stored even when life went up, so after healing from 37 to 39 a fall to 38 counts again.
  last = {m->entityId, m->hp};
}

// A hero with a blade whose target stands out of reach while monsters crowd
// it (walled in, it cannot close in) turns on one beside it, as a player would.
void fightWhatStandsBeside(GameWorldRoot& world) {
  Character& hero = world.population().hero();
  const Creature* target = hero.target();
  // Other kinds of attack are left with their target, since distance alone does not stop them as
  // it does a blade.
  if (target == nullptr || hero.attackKind() != "melee") return;
  const sim::HeadlessActor* actor = world.solo().hero();
  const auto away = [&](const sim::TileXY& t) {
    return std::max(std::abs(t.x - actor->tileX()), std::abs(t.y - actor->tileY()));
  };
  // A target on the hero's own or a neighbouring tile, diagonals included, is within reach and is
  // kept.
  if (away({target->tileX(), target->tileY()}) <= 1) return;
  BotGameApi api = BotGameApi::forCharacter(world);
  for (const BotCreatureView& m : api.monsters()) {
    // The distance is tested first, so target() is asked only about neighbours. If it refuses one,
    // the loop tries the next; if it refuses them all, the old target stays.
    if (away(m.tile) <= 1 && api.target(m.netId)) {
      say("turned from " + target->name() + " out of reach to " + m.name + " beside the hero");
      return;
    }
  }
}

// Walks to a stair of the hero's floor that `pick` chooses and takes it,
// until `arrived` holds on the floor the hero stands on.
void addTravel(Script& script, RootView* view, const char* what,
               std::function<bool(const sim::HeadlessStairLink&)> pick, std::function<bool(GameWorldRoot&)> arrived) {
  // The floor last seen, empty until the first run. It is shared because the step must remember it
  // between runs to notice a change of floor.
  auto from = std::make_shared<std::optional<std::int64_t>>();
  auto fightReport = std::make_shared<QElapsedTimer>();
  Script* timed = &script;
  script.steps.push_back({what, [view, what, pick, arrived, from, timed, fightReport] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            keepAlive(*world);
                            reportFight(*world, *fightReport);
                            const sim::HeadlessActor* hero = world->solo().hero();
                            if (!*from) *from = hero->floorId;
                            // One line is printed for each change of floor, so a way over three
                            // stairs gives three lines. This comes before the arrival test, or the
                            // last change would go unreported.
                            if (hero->floorId != **from) {
                              say(std::string(what) + ": from floor " + std::to_string(**from) + " to " +
                                  text(placeOf(*hero)));
                              *from = hero->floorId;
                            }
                            // Tested before the fighting, so the step ends on arrival even if the
                            // hero still has a target.
                            if (arrived(*world)) return true;
                            BotGameApi api = BotGameApi::forCharacter(*world);
                            // Monsters in the way are fought first, as a player would.
                            if (world->population().hero().target() != nullptr) {
                              // While a target is held the step ends here, so no walk is begun
                              // that would pull the hero out of the fight.
                              fightWhatStandsBeside(*world);
                              keepTimeWhileItBleeds(*world, *timed);
                              return false;
                            }
                            for (const BotCreatureView& m : api.monsters()) {
                              // Monsters further than four tiles off are passed by, so the hero
                              // does not clear the whole floor. One that target() refuses is
                              // skipped as well and does not block the way.
                              if (std::max(std::abs(m.tile.x - hero->tileX()), std::abs(m.tile.y - hero->tileY())) > 4)
                                continue;
                              // Each fight has its own minute: a crowded floor takes a while.
                              if (api.target(m.netId)) {
                                timed->sinceStep.restart();
                                return false;
                              }
                            }
                            // A walk takes many runs of this step. Asking for a new one only when
                            // the hero is idle and no route is left keeps it from being started
                            // over each time.
                            if (!api.heroIdle() || world->walkingRoute()) return false;
                            const sim::HeadlessFloorEntry* floor = world->solo().floor(hero->floorId);
                            if (floor == nullptr) return false;
                            // A way out of the dungeon before any other the pick takes.
                            for (const bool out : {true, false}) {
                              // The first pass skips stairs that lead to instance floors, the
                              // second skips the others. On a floor with one stair up inside the
                              // dungeon and one to the outside, both picked, the outside one is
                              // tried first.
                              for (const sim::HeadlessStairLink& s : floor->stairs) {
                                if (!pick(s) || (sim::isInstanceFloorId(s.toFloor) == out)) continue;
                                // The stair is taken only from its own tile. The step still
                                // returns false: the next runs see the new floor and decide there
                                // whether the hero has arrived.
                                if (hero->tileX() == s.x && hero->tileY() == s.y) {
                                  (void)world->takeStairHere();
                                  return false;
                                }
                                // If no walk to this stair can start, the loop goes on to the next
                                // one picked; if none can, the whole search is made again on the
                                // next run.
                                if (world->walkTo(s.x, s.y)) return false;
                              }
                            }
                            return false;
                          }});
}

bool onFloor(GameWorldRoot& world, std::int64_t floor) {
  return world.solo().hero()->floorId == floor;
}

// Holds on any floor of any dungeon, since only the kind of floor id is tested and not which
// dungeon it belongs to.
bool inInstance(GameWorldRoot& world) {
  return sim::isInstanceFloorId(world.solo().hero()->floorId);
}

bool hasStair(GameWorldRoot& world, const char* dir) {
  const sim::HeadlessFloorEntry* floor = world.solo().floor(world.solo().hero()->floorId);
  // A floor that is not found counts as having no stair in that direction.
  if (floor == nullptr) return false;
  for (const sim::HeadlessStairLink& s : floor->stairs) {
    if (s.dir == dir) return true;
  }
  return false;
}

// Leaves the world by its button, finds the character listed, enters it
// again and says whether it stands where it left.
void addSaveAndLoad(Script& script, RootView* view, const std::string& label) {
  // Written by the first of the three steps and compared in the last, by which time the world it
  // was read from has been left.
  auto left = std::make_shared<Place>();
  script.steps.push_back({"the way out", [view, left, label] {
                            GameWorldRoot* world = bootedRoot(*view);
                            // The hero must be idle, or a step still under way could change its
                            // tile between the note taken here and the leaving.
                            if (world == nullptr || !BotGameApi::forCharacter(*world).heroIdle()) return false;
                            *left = placeOf(*world->solo().hero());
                            say(label + ": left on " + text(*left));
                            gameView(*view)->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
                            return true;
                          }});
  script.steps.push_back({"the character list", [view, left, label] {
                            // The list is read only once the game view is gone, so the save looked
                            // at is the one from after the leaving.
                            if (gameView(*view) != nullptr) return false;
                            CharacterSelectPage* page = listedPage(*view);
                            if (page == nullptr || page->state().saves().empty()) return false;
                            // The first save is reported and the first card button is clicked, so
                            // both must belong to the journey's hero.
                            const CharacterSave& save = page->state().saves().front();
                            const Place listed{save.world.floorId, save.world.gridX, save.world.gridY};
                            say(label + ": listed on " + text(listed));
                            for (auto* enter :
                                 page->findChildren<QPushButton*>(QStringLiteral("character-card-enter"))) {
                              enter->click();
                              return true;
                            }
                            return false;
                          }});
  script.steps.push_back({"the world again", [view, left, label] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr || world->solo().hero() == nullptr) return false;
                            const Place back = placeOf(*world->solo().hero());
                            // A lost place is only printed. The step succeeds either way and the
                            // journey goes on, so the result has to be read from the output and
                            // not from the exit code.
                            say(label + ": " + (back == *left ? "back where it left, on " : "LOST its place, now on ") +
                                text(back));
                            return true;
                          }});
}

// The seasoned hero's weapon: a starting bow strikes the crypt's armoured
// dead for a point a shot, so a fight there lasts minutes. The greatsword a
// hero of that level would have found is given into the bag, put on the
// hotbar (there is no bag screen yet) and worn with its digit key.
void addGearSteps(Script& script, RootView* view) {
  static constexpr std::int64_t kGreatsword = 8777;
  // The hotbar index of the sword, shared by the two steps. It stays -1 if no slot was free, which
  // tells the second step to do nothing.
  auto slot = std::make_shared<int>(-1);
  script.steps.push_back(
      {"a greatsword on the hotbar", [view, slot] {
         GameWorldRoot* world = bootedRoot(*view);
         if (world == nullptr) return false;
         sim::HeadlessActor* hero = world->solo().world().actorState(kLocalActorId);
         // With an instance id, as every row a world grants has one.
         const std::string id = sim::planBagGrantInstanceId(hero->inventory, &sim::headlessStackableItem, kGreatsword);
         sim::applyBagItemGrant(hero->inventory, 1, &sim::headlessStackableItem, kGreatsword, {.itemInstanceId = id});
         // The slots are changed in a copy and handed over whole as an intent through the bridge,
         // unlike the bag, which is written to directly. The other slots must be in the copy, as
         // the intent carries the full row.
         sim::HotbarSlots slots = sim::HotbarAuthority::sanitize(hero->hotbarItemIds);
         const auto empty = std::find(slots.begin(), slots.end(), std::nullopt);
         // With no free slot the step still succeeds and the hero goes on with the weapon it has.
         if (empty == slots.end()) {
           say("the hotbar is full");
           return true;
         }
         *empty = kGreatsword;
         *slot = static_cast<int>(empty - slots.begin());
         (void)world->bridge().submitAndApply(sim::SetHotbarIntent{.actorId = kLocalActorId, .slots = slots});
         return true;
       }});
  script.steps.push_back({"the greatsword worn", [view, slot] {
                            GameWorldRoot* world = bootedRoot(*view);
                            // Two cases in one return: without a world it gives false and the step
                            // waits; with a world but no slot it gives true and the step is passed
                            // over.
                            if (world == nullptr || *slot < 0) return world != nullptr;
                            const sim::HeadlessActor* hero = world->solo().hero();
                            // Looked at before the key is pressed, so a sword already worn ends
                            // the step and no further press is sent. Until then each run presses
                            // the key again.
                            for (const auto& [at, item] : hero->equipment) {
                              if (item.itemClassId != kGreatsword) continue;
                              say("wore the greatsword from hotbar slot " + std::to_string(*slot + 1) + "; attacks " +
                                  world->population().hero().attackKind());
                              return true;
                            }
                            // Slots count from 0 but keys from 1, with 0 as the tenth: index 0
                            // gives key 1, index 8 gives key 9, and index 9 gives (9 + 1) % 10 =
                            // 0.
                            const int key = (*slot + 1) % 10;
                            tapKey(*view, static_cast<Qt::Key>(Qt::Key_0 + key), QString::number(key));
                            return false;
                          }});
}

void addBossSteps(Script& script, RootView* view) {
  // The entity id found by the first step, by which the second looks the boss up anew on each run
  // instead of keeping a pointer into the world.
  auto boss = std::make_shared<std::int64_t>(0);
  Script* timed = &script;
  script.steps.push_back({"the boss", [view, boss] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            keepAlive(*world);
                            sim::HeadlessDungeonState& state = world->solo().world();
                            const sim::HeadlessActor* hero = world->solo().hero();
                            for (const sim::HeadlessMonsterSnapshot* m : state.monstersOnFloor(hero->floorId)) {
                              // Only a living monster in the world's set of bosses counts. On a
                              // floor without one the step keeps waiting.
                              if (!m->alive || !state.bossEntityIds.contains(m->entityId)) continue;
                              *boss = m->entityId;
                              say("met the boss " + m->name + " hp=" + std::to_string(m->hp) + " at " +
                                  std::to_string(m->tileX()) + "," + std::to_string(m->tileY()));
                              return true;
                            }
                            return false;
                          }});
  auto fightReport = std::make_shared<QElapsedTimer>();
  script.steps.push_back(
      {"the boss's fall", [view, boss, timed, fightReport] {
         GameWorldRoot* world = bootedRoot(*view);
         if (world == nullptr) return false;
         keepAlive(*world);
         reportFight(*world, *fightReport);
         sim::HeadlessMonsterSnapshot* m = world->solo().world().monster(*boss);
         // A boss that is gone from the world counts as fallen just like one still held but dead,
         // so the step does not depend on how long the body is kept.
         if (m == nullptr || !m->alive) {
           say("the boss fell; banner \"" + world->hudState().banner.text().value_or("") + "\", the way up " +
               (hasStair(*world, "up") ? "open" : "closed"));
           return true;
         }
         BotGameApi api = BotGameApi::forCharacter(*world);
         const sim::HeadlessActor* hero = world->solo().hero();
         const std::int64_t away = std::max(std::abs(m->tileX() - hero->tileX()), std::abs(m->tileY() - hero->tileY()));
         // Any target counts here, guards included, so the hero finishes the fight it is in before
         // the step looks at the boss again.
         if (world->population().hero().target() != nullptr) {
           fightWhatStandsBeside(*world);
           keepTimeWhileItBleeds(*world, *timed);
           return false;
         }
         // This stands before the search for guards, so with the boss 5 tiles off and a guard next
         // to the hero, the boss is still aimed at first. A hero with a blade may then turn to the
         // guard through fightWhatStandsBeside.
         if (away <= 6) {
           // A hero of level twelve cannot fell it: it is struck down to its last point.
           if (m->hp > 1) m->hp = 1;
           (void)api.target(*boss);
           return false;
         }
         // Its guards first, then on towards it.
         for (const BotCreatureView& near : api.monsters()) {
           // Reached only while the boss is more than 6 tiles away. Each guard taken on restarts
           // the step's time, as on the stairs' way.
           if (std::max(std::abs(near.tile.x - hero->tileX()), std::abs(near.tile.y - hero->tileY())) <= 4 &&
               api.target(near.netId)) {
             timed->sinceStep.restart();
             return false;
           }
         }
         // The boss's tile is read when the walk starts. If it has moved by the time the hero is
         // idle again, the next walk goes to the new tile.
         if (api.heroIdle() && !world->walkingRoute()) (void)world->walkTo(m->tileX(), m->tileY());
         return false;
       }});
}

}  // namespace

void addJourneySteps(Script& script, RootView* view) {
  // Puts the hero's state into one line when it is called. It holds only the view and looks the
  // world up then, so it also works with no world shown.
  script.diagnose = [view] {
    GameWorldRoot* world = bootedRoot(*view);
    if (world == nullptr) return std::string("no world shown");
    const sim::HeadlessActor* hero = world->solo().hero();
    std::string shown =
        "hero on " + text(placeOf(*hero)) + " hp=" + std::to_string(hero->hp) + " banner=\"" +
        world->hudState().banner.text().value_or("") + "\" route=" + (world->walkingRoute() ? "yes" : "no") +
        " path=" + std::to_string(world->routePath().size()) +
        (world->routePath().empty() ? std::string()
                                    : " next=" + std::to_string(world->routePath().front().x) + "," +
                                          std::to_string(world->routePath().front().y)) +
        " ready=" + (world->solo().heroReadyToStep() ? "yes" : "no") + " over-hero=\"" +
        (world->population().hero().creature().banner() ? world->population().hero().creature().banner()->text
                                                        : std::string()) +
        "\" level=" + std::to_string(hero->level());
    const sim::HeadlessDungeonState& state = world->solo().world();
    shown += " clock=" + std::to_string(state.elapsedSeconds) +
             " moveReadyAt=" + std::to_string(hero->moveReadyAtSeconds) + " stun=" + std::to_string(hero->stunSeconds) +
             " slow=" + std::to_string(hero->slowSeconds);
    shown += " bosses=" + std::to_string(state.bossEntityIds.size()) +
             " monsters=" + std::to_string(state.monstersOnFloor(hero->floorId).size());
    // Bosses are named at any distance on the floor, other monsters only within four tiles on both
    // axes. A boss that near appears twice, once in each form.
    for (const sim::HeadlessMonsterSnapshot* m : state.monstersOnFloor(hero->floorId)) {
      if (state.bossEntityIds.contains(m->entityId)) shown += " boss(" + m->name + ")";
      if (std::abs(m->tileX() - hero->tileX()) <= 4 && std::abs(m->tileY() - hero->tileY()) <= 4)
        shown += " near(" + m->name + " " + std::to_string(m->tileX()) + "," + std::to_string(m->tileY()) +
                 " hp=" + std::to_string(m->hp) + ")";
    }
    if (const sim::HeadlessFloorEntry* floor = world->solo().floor(hero->floorId)) {
      for (const sim::HeadlessStairLink& s : floor->stairs)
        shown += " stair(" + s.dir + " " + std::to_string(s.x) + "," + std::to_string(s.y) + ")";
    }
    return shown;
  };
  addNewCharacterSteps(script, view, QStringLiteral("Wanderer"), "residency-card-mainland");
  script.steps.push_back({"the world", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            say("entered on " + text(placeOf(*world->solo().hero())));
                            return true;
                          }});
  // The pick and the arrival name the same floor: only a stair that leads straight to floor 100 is
  // taken, and standing on that floor ends the step.
  addTravel(
      script, view, "the way down to the town", [](const sim::HeadlessStairLink& s) { return s.toFloor == 100; },
      [](GameWorldRoot& w) { return onFloor(w, 100); });
  addSaveAndLoad(script, view, "in town");
  addTravel(
      script, view, "the way up to the ward", [](const sim::HeadlessStairLink& s) { return s.toFloor == 101; },
      [](GameWorldRoot& w) { return onFloor(w, 101); });
  const std::string dungeon = std::getenv("QUILL_APP_TEST_JOURNEY_DUNGEON") != nullptr
                                  ? std::string(std::getenv("QUILL_APP_TEST_JOURNEY_DUNGEON"))
                                  : std::string("mossy_crypt");
  // The dungeons ask for a level a new hero lacks: it is given the experience of one that played a while.
  script.steps.push_back({"a seasoned hero", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            sim::HeadlessActor* hero = world->solo().world().actorState(kLocalActorId);
                            // The maximum keeps a hero that already has more experience from being
                            // set back. This has to come before the dungeon's stair, which asks
                            // for the level.
                            hero->experience = std::max(hero->experience, sim::characterExperienceForLevel(12));
                            say("grown to level " + std::to_string(hero->level()));
                            return true;
                          }});
  addGearSteps(script, view);
  // Looks only at stairs of the floor the hero stands on, which is why the way up to floor 101
  // comes first. The optional is tested before it is read, as a stair need not open a dungeon.
  addTravel(
      script, view, "the dungeon's stair",
      [dungeon](const sim::HeadlessStairLink& s) { return s.opensInstance && *s.opensInstance == dungeon; },
      [](GameWorldRoot& w) { return inInstance(w); });
  if (std::getenv("QUILL_APP_TEST_JOURNEY_NO_DUNGEON_SAVE") == nullptr) addSaveAndLoad(script, view, "in the dungeon");
  // The bottom is known by having no stair down, so the number of floors need not be given. In a
  // dungeon of three floors the first two are walked through and the third ends the step; with a
  // single floor it ends at once.
  addTravel(
      script, view, "the way down to the boss", [](const sim::HeadlessStairLink& s) { return s.dir == "down"; },
      [](GameWorldRoot& w) { return inInstance(w) && !hasStair(w, "down"); });
  addBossSteps(script, view);
  addSaveAndLoad(script, view, "on the boss floor");
  // Takes stairs up inside the dungeon and any stair that leads out of it, floor after floor,
  // until the hero stands on a floor that is no instance. It follows the boss steps, which report
  // whether the way up is open.
  addTravel(
      script, view, "the way back up",
      [](const sim::HeadlessStairLink& s) { return s.dir == "up" || !sim::isInstanceFloorId(s.toFloor); },
      [](GameWorldRoot& w) { return !inInstance(w); });
  addSaveAndLoad(script, view, "out of the dungeon");
  // Does not wait for the hero to be idle as addSaveAndLoad does, because no place is compared
  // after this leaving.
  script.steps.push_back({"the end", [view] {
                            GameWorldRoot* world = bootedRoot(*view);
                            if (world == nullptr) return false;
                            gameView(*view)->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
                            return true;
                          }});
  // Waits until the game view is gone and the list holds a save, so what is printed is the state
  // after the last leaving; only then is the program closed.
  script.steps.push_back({"the character list at the end", [view] {
                            if (gameView(*view) != nullptr) return false;
                            CharacterSelectPage* page = listedPage(*view);
                            if (page == nullptr || page->state().saves().empty()) return false;
                            printList(*page);
                            view->close();
                            return true;
                          }});
}

}  // namespace quill::client::test_driver
