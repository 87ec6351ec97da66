/*
 * Writes a running account of what the application shows, one JSON object per line, to the file
 * named by an environment variable. A repeating timer owned by the root view drives everything:
 * each tick gathers the page, the visible widgets, the controls that screens paint themselves, the
 * game if one is on screen, and the sounds, then appends the line and flushes it. The gathering
 * functions run inside the timer's callback and read live widgets and world state directly,
 * keeping nothing between ticks. What does last from tick to tick is one shared state object: the
 * open file, its path, the clock and the set of floors already written. Positions are given in
 * screen coordinates, so each source's own coordinates are shifted by its widget's global origin
 * first.
 */
#include "app/test_driver/observer.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>

#include "app/root_view.h"
#include "audio/game_audio.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_panel_view.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_state.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/quest_complete_state.h"
#include "client/ui/shown_controls.h"
#include "components/game/items/boss_chest_state.h"
#include "components/game/items/ground_loot_projection.h"
#include "components/game/map/minimap_markers.h"
#include "components/game/map/path_finder.h"
#include "components/game/overlays/doll_tutorial_guide.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/shop_panel.h"
#include "components/game/story/chronicle_overlay.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "engine/components/fps_component.h"
#include "engine/components/mixins.h"
#include "imports/creature_balance.h"
#include "imports/headless_floors.h"
#include "imports/item_display.h"
#include "sim/map/floor_map.h"
#include "sim/npc/npc_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using nlohmann::json;

// Texts are cut so that a long story page cannot swell every line.
std::string cut(const QString& text, int limit = 240) {
  // The limit counts QString's UTF-16 units and leaves out the dots: a text of 300 comes out as
  // 240 plus "...", while one of exactly 240 is left whole.
  return (text.size() > limit ? text.left(limit) + QStringLiteral("...") : text).toStdString();
}

// The last two figures are width and height, not the right and bottom edges.
json rectOf(const QRect& r) {
  return json::array({r.x(), r.y(), r.width(), r.height()});
}

// The part of the widget the screen shows: inside its window and every
// parent (a card scrolled half out of its list shows only its visible half).
QRect shownRect(const QWidget* w) {
  // Starts from the whole widget in global coordinates and shrinks it parent by parent. A card 100
  // high whose top stands 20 above the lower edge of its list comes out 20 high; one scrolled
  // fully out comes out empty, which the callers test for.
  QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
    r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    // The window has already been intersected when the loop stops here. Going further would cut
    // the contents of a dialog by the widget that owns the dialog, although a window may reach
    // beyond its owner.
    if (p->isWindow()) break;
  }
  return r;
}

// Lists the visible widgets of each visible top-level window. A widget gets the first kind whose
// cast succeeds, and the remaining ones are tried no further, so a new kind that derives from a
// listed one has to be tested before it.
json widgetsShown() {
  json out = json::array();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    QList<QWidget*> all = top->findChildren<QWidget*>();
    // findChildren returns descendants without the window itself, so the window is put in front of
    // them.
    all.prepend(top);
    for (QWidget* w : all) {
      // isVisible is also false when an ancestor is hidden, so the pages lying under the current
      // one in the stack drop out here with all they contain.
      if (!w->isVisible()) continue;
      json e;
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        e["kind"] = "button";
        e["text"] = cut(b->text());
        // The key is missing on a plain button, which lets a reader tell "not checkable" from "not
        // checked".
        if (b->isCheckable()) e["checked"] = b->isChecked();
      } else if (auto* f = qobject_cast<QLineEdit*>(w)) {
        e["kind"] = "field";
        // A field that does not echo its input normally, such as a password field, is reported
        // with an empty text, so what was typed there never reaches the file.
        e["text"] = cut(f->echoMode() == QLineEdit::Normal ? f->text() : QString());
        e["placeholder"] = cut(f->placeholderText());
      } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty()) continue;
        e["kind"] = "label";
        e["text"] = cut(l->text());
      } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        e["kind"] = "choice";
        e["text"] = cut(c->currentText());
      } else if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
        e["kind"] = "slider";
        e["value"] = s->value();
      } else if (w->isWindow() || !w->objectName().isEmpty()) {
        // Other widgets count when they are windows or carry an object name. The unnamed ones are
        // passed over, but their children are still visited, because the list being walked is
        // already flat.
        e["kind"] = "panel";
      } else {
        continue;
      }
      const QRect r = shownRect(w);
      // Nothing of the widget is within its parents' bounds, so the entry begun above is dropped.
      if (r.isEmpty()) continue;
      e["name"] = w->objectName().toStdString();
      e["rect"] = rectOf(r);
      // This flag and the next are written when they hold and left out otherwise; a missing key
      // means enabled, or without focus.
      if (!w->isEnabled()) e["disabled"] = true;
      if (w->hasFocus()) e["focus"] = true;
      out.push_back(std::move(e));
    }
  }
  return out;
}

// The controls the screens paint themselves (the Auction House, the trade
// window, the counter, the forge and salvage screens), by name, where they
// stand on the screen.
json controlsShown() {
  // Finds the painted controls by asking each visible widget whether it also implements
  // ShownControls. The entries have the same name and rect keys as those of widgetsShown, plus the
  // name of the widget that paints them.
  json out = json::array();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (QWidget* w : top->findChildren<QWidget*>()) {
      const auto* painted = dynamic_cast<const ShownControls*>(w);
      if (painted == nullptr || !w->isVisible()) continue;
      const QRect seen = shownRect(w);
      const QPoint at = w->mapToGlobal(QPoint(0, 0));
      for (const ShownControl& c : painted->shownControls()) {
        // toAlignedRect rounds outwards, so no edge is lost: a control from 10.4 to 20.6 becomes
        // one starting at 10 with a width of 11. It is then moved from the widget's coordinates to
        // the screen's and cut to the part of the widget that shows.
        const QRect r = c.rect.toAlignedRect().translated(at) & seen;
        if (r.isEmpty()) continue;
        json e{{"name", c.name}, {"rect", rectOf(r)}, {"owner", w->objectName().toStdString()}};
        if (!c.enabled) e["disabled"] = true;
        out.push_back(std::move(e));
      }
    }
  }
  return out;
}

// Tries the two view names in order and takes the first that is visible; a view that exists but is
// hidden does not count. Null means no game is on screen, and the line then has no "game" key.
GameView* shownGame(RootView& root) {
  for (const char* name : {"game-view", "online-world-view"}) {
    auto* view = root.findChild<GameView*>(QString::fromUtf8(name));
    if (view != nullptr && view->isVisible()) return view;
  }
  return nullptr;
}

std::vector<std::string> numbersOver(const Creature& c) {
  std::vector<std::string> shown;
  for (const DamageAnimation& n : c.numbers().numbers()) shown.push_back(n.text());
  // The hero's gains float over it too, after its numbers.
  for (std::string& text : c.heroTexts().texts()) shown.push_back(std::move(text));
  return shown;
}

// Describes one creature, both for the hero's target and for the list of creatures on the floor.
// The keys from "npc" on appear when there is something to tell.
json creatureOf(const Creature& c) {
  json e{{"id", c.netId()},
         {"name", c.name()},
         {"creature", c.creatureId()},
         {"training_dummy", sim::CreatureBalanceData::isTrainingDummy(c.creatureId())},
         {"tile", json::array({c.tileX(), c.tileY()})},
         {"hp", c.hp()},
         {"max_hp", c.maxHp()},
         {"alive", c.alive()}};
  // There is no default case, so a kind added to the enum without a case here would be reported
  // without a "kind".
  switch (c.kind()) {
    case CreatureKind::monster:
      e["kind"] = "monster";
      break;
    case CreatureKind::npc:
      e["kind"] = "npc";
      break;
    case CreatureKind::hero:
      e["kind"] = "hero";
      break;
    case CreatureKind::remotePlayer:
      e["kind"] = "player";
      break;
  }
  if (!c.npcId().empty()) {
    // The id is given even when the catalog has no entry for it; "serves" is then missing.
    e["npc"] = c.npcId();
    if (const sim::NpcCatalogEntry* entry = sim::NpcCatalog::byId(c.npcId()))
      e["serves"] = std::string(sim::npcCapabilityName(entry->capability));
  }
  if (const auto numbers = numbersOver(c); !numbers.empty()) e["numbers"] = numbers;
  if (c.speech()) e["says"] = c.speech()->text;
  if (c.banner()) e["banner"] = c.banner()->text;
  return e;
}

// The map of walkable tiles of a floor, written once per floor and run.
void writeFloor(const std::string& base, GameWorldRoot& world, std::int64_t floorId, std::set<std::int64_t>& written) {
  // The set spares the walk over the whole floor on later ticks. A floor enters it once its file
  // has been opened and written to, so the early returns below lead to another try on the next
  // tick.
  if (written.contains(floorId)) return;
  const sim::CachedFloorMap* map = world.solo().floorMap(floorId);
  if (map == nullptr || map->width <= 0 || map->height <= 0) return;
  const PathFinder& paths = world.pathFinder();
  if (paths.layer() == nullptr) return;
  std::string rows;
  // One more than the width leaves room for the line break: a floor of 50 by 40 tiles takes 51 *
  // 40 = 2040 characters.
  rows.reserve(static_cast<std::size_t>((map->width + 1) * map->height));
  for (std::int32_t y = 0; y < map->height; ++y) {
    for (std::int32_t x = 0; x < map->width; ++x) {
      if (paths.canMoveTo(x, y)) {
        rows += '.';
      } else {
        // The tile has failed the plain test. A 'd' means it passes once the last argument is
        // true, and a '#' means it fails both ways.
        rows += paths.canMoveTo(x, y, nullptr, true) ? 'd' : '#';
      }
    }
    rows += '\n';
  }
  // The floor's file stands beside the observation file: with a base of "run.log", floor 3 goes to
  // "run.log.floor-3.txt". Opening it for writing replaces the one from an earlier run.
  const std::string path = base + ".floor-" + std::to_string(floorId) + ".txt";
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    std::fwrite(rows.data(), 1, rows.size(), f);
    std::fclose(f);
    written.insert(floorId);
  }
}

// Builds the account in stages and returns what it has as soon as a stage is missing. While the
// game boots, a reader gets the boot state and text without "hero" or the other world keys, so
// those have to be treated as optional.
json gameShown(GameView& view, const std::string& base, std::set<std::int64_t>& floorsWritten) {
  json g{{"booted", view.booted()}, {"name", view.objectName().toStdString()}};
  if (view.bootFailed()) g["boot_failed"] = true;
  g["boot_text"] = cut(view.bootText());
  GameWorldRoot* world = view.worldRoot();
  auto* widget = view.findChild<QWidget*>(QStringLiteral("game-widget"));
  if (world == nullptr || widget == nullptr) return g;
  const sim::HeadlessActor* a = world->solo().hero();
  if (a == nullptr) return g;

  // Where the world is drawn on the screen and how a tile maps to it.
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  // The window is where the world is drawn, in the widget's coordinates; the rectangle after it is
  // the part of the world seen there, in world units.
  const engine::Rect window = world->worldWindow();
  const engine::Rect seen = world->camera().visibleWorldRect();
  const double seenWidth = seen.right - seen.left;
  // Guards the division below and leaves "view" out while there is no area to map.
  if (seenWidth > 0 && window.right > window.left) {
    // Screen pixels per world unit, taken from the widths and used for both directions. With a
    // window 960 wide showing 480 units the scale is 2. If the widget stands at 100, the window's
    // left is 40 and the seen left is 96, the origin is 100 + 40 - 96 * 2 = -52; world x 96 then
    // lands at -52 + 192 = 140, the window's left edge on the screen.
    const double scale = (window.right - window.left) / seenWidth;
    g["view"] = {{"rect", json::array({origin.x() + window.left, origin.y() + window.top, window.right - window.left,
                                       window.bottom - window.top})},
                 {"widget", rectOf(QRect(origin, widget->size()))},
                 {"tile_px", scale * kTilePixels},
                 // The screen point of the world's (0, 0): a tile's centre is this
                 // plus (tile + 0.5) * tile_px.
                 {"origin", json::array({origin.x() + window.left - seen.left * scale,
                                         origin.y() + window.top - seen.top * scale})},
                 {"tiles", json::array({std::floor(seen.left / kTilePixels), std::floor(seen.top / kTilePixels),
                                        std::ceil(seen.right / kTilePixels), std::ceil(seen.bottom / kTilePixels)})}};
  }
  g["focus"] = widget->hasFocus();
  // The character panel is drawn inside the game's widget: its named pieces
  // are offered as the painted screens offer theirs, by name and where they stand.
  if (world->characterPanel().isOpen()) {
    json panel = json::array();
    // The boxes are in the game widget's coordinates, so the widget's origin is added to their
    // corner while their size stays as it is.
    for (const auto& [key, box] : world->characterPanelView().namedBoxes()) {
      panel.push_back({{"name", key},
                       {"rect", json::array({origin.x() + box.left, origin.y() + box.top, box.width(), box.height()})},
                       {"owner", "character-panel"}});
    }
    g["character_panel"] = std::move(panel);
  }
  // The hotbar under the world is drawn there too; docked in the right pane
  // its grid offers its cells among the painted controls instead.
  for (const auto& child : world->hud().children().toList()) {
    const auto* bar = dynamic_cast<const HotbarView*>(child.get());
    if (bar == nullptr || bar->dockGrid()) continue;
    json cells = json::array();
    for (const auto& [key, box] : bar->namedBoxes()) {
      cells.push_back({{"name", key},
                       {"rect", json::array({origin.x() + box.left, origin.y() + box.top, box.width(), box.height()})},
                       {"owner", "hotbar"}});
    }
    g["hotbar_controls"] = std::move(cells);
  }

  Character& hero = world->population().hero();
  const HeroVitals v = heroVitalsOf(*a);
  // Name, place and figures come from the simulation's actor, while death, movement, talk and
  // attacks come from the Character that the world view holds. "moving" joins two tests, so it
  // turns false when the figure stands still and no route is being walked either.
  json h{{"name", a->name},
         {"floor", a->floorId},
         {"floor_name", world->floorNameOf(a->floorId)},
         {"tile", json::array({a->tileX(), a->tileY()})},
         {"hp", a->hp},
         {"max_hp", a->maxHp},
         {"mana", a->mana},
         {"max_mana", a->maxMana},
         {"xp", a->experience},
         {"level", a->level()},
         {"gold", a->gold},
         {"in_fight", v.inFight},
         {"dead", hero.dead()},
         {"moving", hero.creature().moving() || world->walkingRoute()},
         // The NPC a press on its figure walks the hero to, to talk there.
         {"walks_to_talk", hero.pendingNpcTalk()},
         {"attacks_sent", hero.attacksSent()}};
  // The class the world drew for the hero ("" before level 3), as the
  // screens name it: a journey picks a fighter the class can carry.
  h["class"] = a->hunterClassId ? *a->hunterClassId : std::string();
  if (const auto numbers = numbersOver(hero.creature()); !numbers.empty()) h["numbers"] = numbers;
  if (hero.creature().banner()) h["banner"] = hero.creature().banner()->text;
  if (hero.creature().speech()) h["says"] = hero.creature().speech()->text;
  json bag = json::array();
  for (const sim::HeadlessInventoryEntry& item : a->inventory) {
    bag.push_back({{"id", item.itemClassId},
                   {"name", sim::ItemDisplay::nameForId(item.itemClassId, item.enhanceLevel)},
                   {"count", item.count}});
  }
  h["bag"] = bag;
  // Keyed by slot, which becomes text because JSON keys are strings: slot 3 is "3". Unlike in the
  // bag, the name is asked for without the enhancement level. Empty equipment gives an empty
  // object, not a missing key.
  json worn = json::object();
  for (const auto& [slot, item] : a->equipment)
    worn[std::to_string(slot)] = sim::ItemDisplay::nameForId(item.itemClassId);
  h["worn"] = worn;
  json hotbar = json::array();
  // An empty cell is written as null so that the others keep their positions: [12, null, 7] has
  // its second cell free.
  for (const auto& slot : a->hotbarItemIds) hotbar.push_back(slot ? json(*slot) : json(nullptr));
  h["hotbar"] = hotbar;
  // The phase is worked out afresh from the actor's story flags, which the lambda looks up by
  // name. Phases other than the two named below are reported as "none".
  const DollTutorialPhase phase = dollTutorialPhaseOf([a](std::string_view flag) { return a->storyFlag(flag); });
  h["tutorial"] = phase == DollTutorialPhase::findDoll          ? "find_doll"
                  : phase == DollTutorialPhase::showProficiency ? "show_proficiency"
                                                                : "none";
  g["hero"] = h;

  // The hero's bars, where they are drawn on the screen, and whether they
  // are left undrawn: the world alone is drawn inside its window, the HUD
  // across the whole widget, so they never are.
  const std::optional<TopBarGeometry>& placedBar = placedTopBarGeometry();
  // Takes the geometry the bars were placed with, if there is one, and otherwise the default for
  // the widget's size.
  const TopBarGeometry bars =
      placedBar ? *placedBar
                : HeroVitalsBar::defaultGeometry(engine::Rect::fromLTWH(0, 0, widget->width(), widget->height()));
  // One rectangle around both bars, from the top of the health bar to the bottom of the mana bar.
  // With a health bar from 10 to 210 and a mana bar ending at 180, the block ends at 210.
  const engine::Rect block = engine::Rect::fromLTRB(bars.health.left, bars.health.top,
                                                    std::max(bars.health.right, bars.mana.right), bars.mana.bottom);
  const QRect vitals(origin.x() + static_cast<int>(block.left), origin.y() + static_cast<int>(block.top),
                     static_cast<int>(block.width()), static_cast<int>(block.height()));
  // The right and bottom edges may pass the widget by half a pixel, which absorbs fractional
  // layout: in a widget 800 wide, 800.4 is still inside and 800.6 is clipped. An empty block
  // counts as clipped too.
  const bool inside = block.left >= 0 && block.top >= 0 && block.right <= widget->width() + 0.5 &&
                      block.bottom <= widget->height() + 0.5 && !block.isEmpty();
  g["vitals"] = {{"rect", rectOf(vitals)}, {"clipped", !inside}};

  if (const Creature* t = hero.target()) g["target"] = creatureOf(*t);
  json creatures = json::array();
  for (const CreatureManager::Ptr& c : world->population().creatures().creatures()) {
    // The hero's own creature is left out because "hero" already describes it, and so are
    // creatures on other floors.
    if (c == nullptr || c.get() == &hero.creature() || c->floorId() != a->floorId) continue;
    creatures.push_back(creatureOf(*c));
  }
  g["creatures"] = creatures;
  json loot = json::array();
  for (const GroundItemView* item : world->population().loot().onFloor(a->floorId)) {
    // The projection's id serves for both the id and the name, so the two agree; currency gets the
    // fixed name "gold" instead.
    const std::int64_t id = GroundLootProjection::displayClassId(*item);
    loot.push_back({{"tile", json::array({item->tileX, item->tileY})},
                    {"id", id},
                    {"name", item->isCurrency ? std::string("gold") : sim::ItemDisplay::nameForId(id)},
                    {"count", item->count},
                    {"gold", item->isCurrency},
                    {"reserved", item->reservedFor.has_value()}});
  }
  g["loot"] = loot;
  // The boss chests standing on the floor, as the hero's client knows them.
  json chests = json::array();
  for (const BossChestView* chest : world->bossChests().onFloor(a->floorId)) {
    chests.push_back({{"key", chest->chestKey},
                      {"tile", json::array({chest->tileX, chest->tileY})},
                      {"eligible", chest->eligible},
                      {"items", chest->itemCount}});
  }
  g["boss_chests"] = chests;

  NpcInteraction& npcs = world->npcs();
  if (const auto panel = npcs.panel()) {
    // The panel's texts are given whenever a panel is up; "shop" and "dialogue" are added when
    // those parts are open, which tells a reader what sort of panel it is.
    json p{{"title", panel->title}, {"text", panel->text}, {"options", panel->options}, {"footer", panel->footer}};
    if (npcs.shop().isOpen()) p["shop"] = npcs.shop().mode() == ShopPanelState::Mode::sell ? "sell" : "buy";
    if (npcs.dialogue().isOpen()) p["dialogue"] = npcs.dialogue().speaker();
    g["panel"] = p;
  }
  GameHudState& hud = world->hudState();
  if (const auto& text = hud.banner.text()) g["banner"] = *text;
  if (const auto& text = hud.popup.text()) g["popup"] = *text;
  json chat = json::array();
  const auto& lines = hud.chat.lines();
  // Starts at the twelfth line from the end: with 30 lines, at index 18. The size is compared
  // first because it is unsigned, and subtracting 12 from a shorter list would wrap round to a
  // huge index.
  for (std::size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i) {
    // The age is measured on the chat's own clock, the one the line's "at" is compared with, and
    // not on the clock behind "t".
    chat.push_back({{"text", ChatState::formattedLine(lines[i])}, {"age", hud.chat.clock() - lines[i].at}});
  }
  g["chat"] = chat;
  // The hunts the HUD's status row shows, the quest marks the minimap draws
  // on this floor, and whether the chronicle is open.
  json hunts = json::array();
  for (const QuestHudChip& chip : activeQuestHudChips(*a)) {
    hunts.push_back({{"quest", chip.questId}, {"quarry", chip.creatureName}, {"text", chip.text()}});
  }
  g["hunts"] = hunts;
  json marks = json::array();
  // Markers are collected for the whole world and then narrowed to the hero's floor.
  for (const QuestMarker& m : questMarkersOnFloor(collectQuestMapMarkers(world->solo().world(), *a), a->floorId)) {
    marks.push_back({{"quest", m.questId}, {"label", m.label}, {"tile", json::array({m.x, m.y})}});
  }
  g["quest_marks"] = marks;
  g["chronicle"] = world->chronicle().isOpen();
  // The card of a quest just turned in, while it shows.
  if (const auto& reward = hud.questComplete.reward()) {
    json items = json::array();
    for (const QuestCompleteItem& item : reward->items) items.push_back(questCompleteItemText(item));
    g["quest_complete"] = {{"title", reward->title}, {"experience", reward->experience}, {"items", items}};
  }
  // The chat's lines and the banner are laid out over the whole game
  // widget (bottom left, top centre), which the HUD draws across whatever
  // the world's window: they are never left undrawn.
  g["messages_clipped"] = false;

  // What the map shows of the floor: its stairs, its hunting grounds and
  // the NPCs placed on it.
  json places{{"hunting_grounds", world->huntingGroundTiles()}};
  // A floor the solo world has no entry for leaves "stairs" out, whereas a floor without stairs
  // gives an empty list.
  if (const sim::HeadlessFloorEntry* floor = world->solo().floor(a->floorId)) {
    json stairs = json::array();
    for (const sim::HeadlessStairLink& s : floor->stairs) {
      // "instance" is an empty string for a stair that opens none, so the key is present on each
      // stair.
      stairs.push_back({{"tile", json::array({s.x, s.y})},
                        {"dir", s.dir},
                        {"to", s.toFloor},
                        {"kind", s.kind},
                        {"instance", s.opensInstance.value_or("")}});
    }
    places["stairs"] = stairs;
  }
  json placed = json::array();
  for (const sim::NpcCatalogEntry* entry : CityNpcProxies::mountOrder()) {
    if (entry->floorId != a->floorId || !CityNpcProxies::shownOn(*entry, a->floorId, nullptr)) continue;
    placed.push_back({{"id", std::string(entry->id)},
                      {"name", std::string(entry->name)},
                      {"serves", std::string(sim::npcCapabilityName(entry->capability))},
                      {"tile", json::array({entry->spawnTileX(), entry->spawnTileY()})},
                      {"approach", json::array({entry->approachTileX(), entry->approachTileY()})}});
  }
  places["npcs"] = placed;
  g["places"] = places;
  if (const auto* fps = world->fpsCounter()) g["fps_shown"] = fps->isVisible();

  // Called on each tick that gets this far, and returns at once for a floor already written. It
  // needs the hero's floor, so no map is written before there is a hero.
  writeFloor(base, *world, a->floorId, floorsWritten);
  return g;
}

}  // namespace

// Sets up the observation and returns at once; the work is done later by the timer, on the thread
// of the root view's event loop. It takes effect when the environment variable names a file that
// can be opened.
void installObserver(RootView& root) {
  const char* file = std::getenv("QUILL_APP_OBSERVE");
  if (file == nullptr || *file == '\0') return;
  // Appending keeps the lines of earlier runs. Their "t" starts anew with each run, so a drop in
  // it marks where a run begins.
  std::FILE* out = std::fopen(file, "a");
  if (out == nullptr) {
    std::fprintf(stderr, "quillmoor: cannot write the observation file %s\n", file);
    return;
  }
  // Owns the open file and closes it on destruction. Copying is ruled out because two copies would
  // close the same file twice.
  struct State {
    State(std::FILE* f, std::string path) : out(f), base(std::move(path)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { std::fclose(out); }
    std::FILE* out;
    std::string base;
    std::set<std::int64_t> floors;
    QElapsedTimer clock;
  };
  // The callback holds a share of the state, which outlives this function through it. When the
  // connection goes with the timer or the root view, the last share is dropped and the file is
  // closed.
  auto state = std::make_shared<State>(out, file);
  state->clock.start();
  auto* timer = new QTimer(&root);
  timer->setInterval(500);
  RootView* view = &root;
  // The root view is both the timer's parent and the connection's context, so the callback cannot
  // run after the view is destroyed. That is what makes the plain pointer to it sufficient.
  QObject::connect(timer, &QTimer::timeout, &root, [view, state] {
    json line{{"t", state->clock.elapsed()}};
    QWidget* page = view->currentPage();
    line["page"] = page != nullptr ? page->objectName().toStdString() : std::string();
    if (QWidget* modal = QApplication::activeModalWidget()) line["modal"] = modal->objectName().toStdString();
    if (QWidget* focus = QApplication::focusWidget()) line["focus"] = focus->objectName().toStdString();
    line["window"] = rectOf(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
    line["active"] = view->isActiveWindow();
    line["widgets"] = widgetsShown();
    line["controls"] = controlsShown();
    if (GameView* game = shownGame(*view)) line["game"] = gameShown(*game, state->base, state->floors);
    // What has been heard: each effect's count so far, and the track playing.
    json sounds = json::object();
    // The counts are totals, so a sound played between two ticks shows as a difference between two
    // lines.
    for (const auto& [key, count] : audio::GameSfx::director().playedCounts()) sounds[key] = count;
    line["sounds"] = std::move(sounds);
    const auto& track = audio::GameMusic::music().currentId();
    // A chosen track is not enough: without a voice to play it, the value is null.
    line["music"] = track && audio::GameMusic::music().hasVoice() ? json(*track) : json(nullptr);
    // An indent of -1 keeps the object on one line, and line breaks within texts are escaped, so
    // one line is one snapshot. Bytes that are not valid UTF-8 are replaced; the default handler
    // would throw out of the timer's callback.
    const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace);
    std::fputs(text.c_str(), state->out);
    std::fputc('\n', state->out);
    // Hands the finished line over at once, so a program following the file sees it without
    // waiting for the buffer to fill, and it is not lost if the application ends abruptly.
    std::fflush(state->out);
  });
  timer->start();
}

}  // namespace quill::client
