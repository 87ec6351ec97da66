/*
 * Puts the city's NPCs on screen and runs a talk with one of them from request to panel.
 * CityNpcProxies mounts the catalog's entries once and turns those shown on a floor into creature
 * snapshots. NpcInteraction submits the talk and waits for the accepted event from the bridge; its
 * capability becomes a screen request, which runs at once or waits behind an answer of the
 * dialogue. Keys, picks and the drawn model share _page and look at the dialogue first, then the
 * shop, then the panel screens. _panelNpc names whom the hero must stay near, which update()
 * checks.
 */
#include "components/game/panels/npc_proxies.h"

#include "client/l10n/l10n.h"

#include <algorithm>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/creatures/world_population.h"
#include "components/game/forge/forge_station_state.h"
#include "components/game/forge/salvage_overlay_state.h"
#include "components/game/hud/hud_state.h"
#include "components/game/panels/quest_master_texts.h"
#include "engine/events/keyboard.h"
#include "sim/map/floor_ids.h"
#include "sim/npc/npc_authority.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {

// World units per tile: creatureOf multiplies by it, so tile 5 stands at 80.
constexpr double kTile = 16.0;

// The tile the world stands the NPC on; the catalog's while it has none.
std::string translated(const std::string& text) {
  return L10n::render(QString::fromStdString(text)).toStdString();
}

std::pair<std::int64_t, std::int64_t> tileOf(const sim::NpcCatalogEntry& entry,
                                             const sim::HeadlessDungeonState& world) {
  if (const sim::HeadlessNpcSnapshot* npc = world.npcs.get(std::string(entry.id))) return {npc->tileX, npc->tileY};
  return {entry.spawnTileX(), entry.spawnTileY()};
}

}  // namespace

std::string npcScreenName(NpcScreen screen) {
  // There is no default case, so a compiler that checks enum switches can point at a new screen
  // left without a name.
  switch (screen) {
    case NpcScreen::shop:
      return "Shop";
    case NpcScreen::questBoard:
      return "Quest board";
    case NpcScreen::salvage:
      return "Salvage";
    case NpcScreen::arena:
      return "Arena";
    case NpcScreen::marketplace:
      return "Marketplace";
    case NpcScreen::holyForge:
      return "Holy Forge";
    case NpcScreen::occultist:
      return "Occultist";
    case NpcScreen::shipVoyage:
      return "Ship voyage";
    case NpcScreen::exchange:
      return "Exchange";
  }
  return "Screen";
}

// Maps the capability the world accepted to the screen that serves it. An NPC the catalog lacks
// still gets its screen, with an empty name; a null world only costs the shop its second way to
// find a land.
std::optional<NpcScreenRequest> npcScreenFor(const sim::NpcInteractAcceptedEvent& accepted,
                                             const sim::HeadlessDungeonState* world) {
  const sim::NpcCatalogEntry* entry = sim::NpcCatalog::byId(accepted.npcId);
  const std::string name = entry != nullptr ? std::string(entry->name) : std::string();
  NpcScreenRequest r{.npcId = accepted.npcId};
  const std::string& c = accepted.capability;
  if (c == "shopUlf") {
    r.screen = NpcScreen::shop;
    r.title = name.empty() ? "Ulf" : name;
    // The shop sells as its land's merchant: the land of the floor it stands
    // on, or of the town a generated floor returns to.
    if (entry != nullptr) r.landId = entry->landId();
    if (entry != nullptr && !r.landId && world != nullptr) {
      if (const sim::Land* land = world->landForFloor(entry->floorId)) r.landId = land->id;
    }
  } else if (c == "questBoard") {
    r.screen = NpcScreen::questBoard;
    // The quest board waits on the activity cooldown, the arena on a field of its own.
    r.cooldownSeconds = accepted.activityCooldownRemainingSeconds;
  } else if (c == "salvageMachine") {
    r.screen = NpcScreen::salvage;
  } else if (c == "arenaMaster") {
    r.screen = NpcScreen::arena;
    r.cooldownSeconds = accepted.arenaCooldownRemainingSeconds;
  } else if (c == "marketplace") {
    r.screen = NpcScreen::marketplace;
  } else if (c == "holyForge") {
    r.screen = NpcScreen::holyForge;
  } else if (c == "occultist") {
    r.screen = NpcScreen::occultist;
    r.title = name;
  } else if (c == "shipCaptain") {
    r.screen = NpcScreen::shipVoyage;
    r.title = name;
  } else if (c == "materialExchange" || c == "runeExchange") {
    r.screen = NpcScreen::exchange;
    r.title = name;
  } else {
    // A capability without a screen is no failure: onInteractAccepted then holds an action that
    // does nothing, and the NPC may still talk.
    return std::nullopt;
  }
  return r;
}

// The order is part of the result: ensure() hands out net ids by first appearance, so a new NPC
// placed in the middle shifts the ids of those first listed after it. An NPC with two capabilities
// may be listed twice; ensure() sorts that out.
std::vector<const sim::NpcCatalogEntry*> CityNpcProxies::mountOrder() {
  using C = sim::NpcCapability;
  std::vector<const sim::NpcCatalogEntry*> order;
  const auto add = [&order](const std::vector<const sim::NpcCatalogEntry*>& group) {
    order.insert(order.end(), group.begin(), group.end());
  };
  const auto one = [&order](std::string_view id) {
    // An id the catalog lacks is skipped, which keeps null pointers out of the order.
    if (const sim::NpcCatalogEntry* e = sim::NpcCatalog::byId(id)) order.push_back(e);
  };
  add(sim::NpcCatalog::withCapability(C::shopUlf));
  add(sim::NpcCatalog::questGivers());
  add(sim::NpcCatalog::withCapability(C::salvageMachine));
  add(sim::NpcCatalog::withCapability(C::holyForge));
  add(sim::NpcCatalog::withCapability(C::occultist));
  one("arena_master");
  one("auctioneer");
  add(sim::NpcCatalog::withCapability(C::shipCaptain));
  add(sim::NpcCatalog::withCapability(C::materialExchange));
  add(sim::NpcCatalog::withCapability(C::runeExchange));
  add(sim::NpcCatalog::withCapability(C::storyteller));
  return order;
}

bool CityNpcProxies::shownOn(const sim::NpcCatalogEntry& entry, std::int64_t floorId,
                             const std::function<bool(const std::string& eventId)>& eventActive) {
  return entry.floorId == floorId && entry.isPresent(eventActive);
}

// Mounts on the first call and answers true for it; later calls find the proxies and leave them
// alone, so net ids stay stable. For the order A, B, A the ids are kFirstNpcNetId, one less for B,
// and the first again for the repeated A: two proxies, three mounts.
bool CityNpcProxies::ensure() {
  if (!_proxies.empty()) return false;
  for (const sim::NpcCatalogEntry* entry : mountOrder()) {
    const std::string id(entry->id);
    const NpcProxy* held = _proxies.get(id);
    // A second mount replaces the first but keeps its place, and so its net id.
    const std::int64_t netId =
        held != nullptr ? held->netId : kFirstNpcNetId - static_cast<std::int64_t>(_proxies.size());
    _proxies.insert_or_assign(id, NpcProxy{.entry = entry, .netId = netId});
    ++_mounts;
  }
  return true;
}

// Does not mount by itself, so it finds nothing before the first ensure(). The pointer leads into
// _proxies and is not the caller's to free.
const NpcProxy* CityNpcProxies::byNetId(std::int64_t netId) const {
  for (const auto& [id, proxy] : _proxies) {
    if (proxy.netId == netId) return &proxy;
  }
  return nullptr;
}

namespace {

// Takes a tile and gives world units. Health equals its maximum, so the figure reads as unhurt.
CreatureSnapshot creatureOf(const std::string& id, const NpcProxy& proxy, std::int64_t floorId, std::int64_t x,
                            std::int64_t y, double speed) {
  return CreatureSnapshot{.netId = proxy.netId,
                          .kind = CreatureKind::npc,
                          .name = std::string(proxy.entry->name),
                          .floorId = floorId,
                          .x = static_cast<double>(x) * kTile,
                          .y = static_cast<double>(y) * kTile,
                          .hp = 9999,
                          .maxHp = 9999,
                          .speed = speed,
                          .npcId = id};
}

}  // namespace

// Floor and event are tested on each call, not at mounting, so a seasonal NPC comes and goes
// without a new mount or a new net id.
std::vector<CreatureSnapshot> CityNpcProxies::shownSnapshots(std::int64_t floorId,
                                                             const sim::HeadlessDungeonState& world) {
  (void)ensure();
  std::vector<CreatureSnapshot> out;
  for (const auto& [id, proxy] : _proxies) {
    if (!shownOn(*proxy.entry, floorId, world.seasonalEventActive)) continue;
    const auto [x, y] = tileOf(*proxy.entry, world);
    // An entry without a pace of its own gets 16.
    out.push_back(creatureOf(id, proxy, floorId, x, y, proxy.entry->speed > 0 ? proxy.entry->speed : 16));
  }
  return out;
}

// The place comes from the event, not from the world's snapshot as in shownSnapshots. Nothing is
// returned for an unknown NPC, for another floor, or while the NPC's event is not active.
std::optional<CreatureSnapshot> CityNpcProxies::followed(const sim::NpcSnapshotEvent& e, std::int64_t floorId,
                                                         const sim::HeadlessDungeonState& world) {
  (void)ensure();
  const NpcProxy* proxy = _proxies.get(e.npcId);
  if (proxy == nullptr || e.floorId != floorId || !shownOn(*proxy->entry, floorId, world.seasonalEventActive)) {
    return std::nullopt;
  }
  // A step glides at the pace the world tells; a standing view keeps the
  // figure's own pace.
  const double speed = e.moving && e.speed > 0 ? e.speed : 0.0;
  // A speed of 0 stands for "no pace told" here.
  return creatureOf(e.npcId, *proxy, floorId, e.tileX, e.tileY, speed);
}

// The callbacks set here capture this, so the object must stay at its address for as long as the
// shop, the dialogue or the bridge can call them. The ports have been moved from by now: the body
// reads _ports, not the parameter.
NpcInteraction::NpcInteraction(GameWorldSimBridge& bridge, GameHudState& hud, Ports ports)
    : _bridge(bridge), _hud(hud), _ports(std::move(ports)) {
  _shop.setPorts(ShopPanelState::Ports{.hero = _ports.hero,
                                       .actorId = _ports.actorId,
                                       .submit =
                                           [this](const sim::SimIntent& intent) {
                                             // Asked at the moment of the purchase or sale, not
                                             // when the port is set, so a later change in
                                             // canSubmit counts.
                                             if (submitting()) _ports.submit(intent);
                                           },
                                       .worldIsLocal = _ports.worldIsLocal});
  // Resolved anew for each intent, so a change of actor needs no new wiring.
  const auto actorId = [this] { return sim::submitIntentActorId(_ports.actorId ? _ports.actorId() : std::string()); };
  _dialogue.setHero(_ports.hero);
  _dialogue.setPlayerName([this] {
    const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
    return hero != nullptr ? hero->name : std::string();
  });
  _dialogue.setSubmitters(NpcDialogueState::Submitters{
      .storyChoice =
          [this, actorId](const StoryChoice& choice) {
            if (!submitting()) return;
            _ports.submit(sim::SimIntent(
                sim::StoryChoiceIntent{actorId(), choice.npcId, choice.nodeId, choice.choiceId, choice.times}));
          },
      .questMasterUtility =
          [this, actorId](const std::string& npcId, bool gamble) {
            if (!submitting()) return;
            const sim::QuestMasterEntry* master = sim::QuestMasterCatalog::byNpcId(npcId);
            std::optional<sim::QuestMasterUtilityKind> kind;
            // The gamble table is asked for by its own kind; otherwise the master's catalog entry
            // says which utility it is.
            if (gamble) {
              kind = sim::QuestMasterUtilityKind::gamble;
            } else if (master != nullptr) {
              kind = master->utility;
            }
            // An NPC that is no master has no utility to ask for.
            if (!kind) return;
            _ports.submit(sim::SimIntent(
                sim::QuestMasterUtilityIntent{actorId(), npcId, std::string(sim::questMasterUtilityName(*kind))}));
          },
      .waygateTravel =
          [this, actorId](const std::string& npcId, const std::string& leg) {
            if (!submitting()) return;
            _ports.submit(sim::SimIntent(sim::WaygateTravelIntent{actorId(), npcId, leg}));
          }});
  // Candidates are tried in order: a redirect set for the screen, the first panel screen that
  // takes the request, the built-in shop, and last a popup.
  _opener = [this](const NpcScreenRequest& request) {
    // The enum's value is the index, so _redirects needs a slot for each NpcScreen.
    if (const auto& redirect = _redirects[static_cast<std::size_t>(request.screen)]) {
      // Closing first lets the redirected view stand alone, and clears _panelNpc so that no
      // distance check hangs on this NPC.
      closeAll();
      redirect(request);
      return;
    }
    for (PanelScreen* screen : _screens) {
      // openFor both asks and opens: a screen that answers true is already open when showScreen
      // closes the rest.
      if (!screen->openFor(request)) continue;
      showScreen(*screen, request.npcId);
      return;
    }
    if (request.screen == NpcScreen::shop) {
      // A merchant without a name of his own is Ulf, whose goods he sells.
      _shop.open(request.title.empty() ? std::string("Ulf") : request.title, request.landId);
      _panelNpc = request.npcId;
      _page = 0;
      return;
    }
    // The other screens are later work; the player is told which one it is.
    const std::string name = npcScreenName(request.screen);
    // An arena request has no title and shows just "Arena"; an exchange puts the NPC's name and a
    // colon before "Exchange".
    _hud.popup.show(request.title.empty() ? name : request.title + ": " + name);
  };
  wire(bridge);
}

// Without a submit port nothing can be sent; without canSubmit there is no further condition.
bool NpcInteraction::submitting() const {
  return _ports.submit && (!_ports.canSubmit || _ports.canSubmit());
}

void NpcInteraction::wire(GameWorldSimBridge& bridge) {
  // The handlers keep a pointer because capturing the reference by value would copy the bridge
  // itself. The bridge must outlive them.
  GameWorldSimBridge* b = &bridge;
  bridge.on<sim::NpcInteractAcceptedEvent>([this, b](const sim::NpcInteractAcceptedEvent& e) {
    // Another player's accepted talk must not open a panel here.
    if (b->isSubmitterActor(e.actorId) || b->isLocalActor(e.actorId)) onInteractAccepted(e);
  });
  const auto local = [b](const std::string& id) { return b->isSubmitterActor(id) || b->isLocalActor(id); };
  bridge.on<sim::ShopPurchaseEvent>([this, local](const sim::ShopPurchaseEvent& e) {
    // The shop hears of purchases by other actors too, marked as not local, and decides itself
    // whether there is a text to show.
    if (const auto text = _shop.onPurchase(e, local(e.actorId))) _hud.banner.show(*text);
  });
  bridge.on<sim::ShopSellEvent>([this, local](const sim::ShopSellEvent& e) {
    if (const auto text = _shop.onSell(e, local(e.actorId))) _hud.banner.show(*text);
  });
  bridge.on<sim::ShopPurchaseRejectedEvent>(
      [this, local](const sim::ShopPurchaseRejectedEvent& e) { (void)_shop.onRejected(e, local(e.actorId)); });
  bridge.on<sim::QuestMasterUtilityEvent>([this, local](const sim::QuestMasterUtilityEvent& e) {
    // Unlike the shop events, another actor's utility result is dropped right here.
    if (!local(e.actorId)) return;
    // The banner is a chat line too, so whispers and gamble results stay readable.
    if (auto banner = questMasterUtilityBanner(e)) _hud.banner.show(std::move(banner->text), banner->seconds);
  });
}

// Without a world port this returns early: no figures, no tile claims and no check of the open
// panel.
std::vector<CreatureSnapshot> NpcInteraction::syncCityNpcs(std::int64_t floorId) {
  if (!_ports.world) return {};
  sim::HeadlessDungeonState& world = _ports.world();
  std::vector<CreatureSnapshot> shown = _proxies.shownSnapshots(floorId, world);
  // Every NPC the world stands on the floor holds its tile, shown or not:
  // the steps that follow move the claims on.
  for (const sim::SimEvent& event : sim::NpcAuthority::baselineNpcSnapshots(world)) {
    const auto* npc = event.as<sim::NpcSnapshotEvent>();
    if (npc == nullptr || npc->floorId != floorId) continue;
    _bridge.collisionIndex().reconcileNpc(floorId, npc->npcId, npc->tileX, npc->tileY);
  }
  // A panel of an NPC the hero left behind on another floor closes.
  update();
  return shown;
}

// Yields only the moved figure; the tile claims that syncCityNpcs sets are not touched here.
std::optional<CreatureSnapshot> NpcInteraction::followNpc(const sim::NpcSnapshotEvent& e, std::int64_t floorId) {
  if (!_ports.world) return std::nullopt;
  return _proxies.followed(e, floorId, _ports.world());
}

// True means the request went out, not that the NPC agreed: the panel waits for
// onInteractAccepted. The counter gives repeated talks to the same NPC different request ids.
bool NpcInteraction::talkTo(const std::string& npcId) {
  if (!submitting() || npcId.empty()) return false;
  const std::string id = sim::submitIntentActorId(_ports.actorId ? _ports.actorId() : std::string());
  _ports.submit(sim::SimIntent(sim::InteractNpcIntent{id, npcId, "npc-" + std::to_string(_nextRequest++)}));
  return true;
}

// Prepares what the NPC's service would open, then lets the dialogue go first. When the dialogue
// has nothing to say, the service opens at once.
void NpcInteraction::onInteractAccepted(const sim::NpcInteractAcceptedEvent& accepted) {
  const sim::HeadlessDungeonState* world = _ports.world ? &_ports.world() : nullptr;
  const std::optional<NpcScreenRequest> request = npcScreenFor(accepted, world);
  // The request is captured by value because an answer may run this long after the event is gone.
  const auto action = [this, request] {
    if (request) openScreen(*request);
  };
  std::function<void()> quests;
  if (request && request->screen == NpcScreen::questBoard) {
    NpcScreenRequest pane = *request;
    // The same request with its cooldown, differing only in the pane, so the dialogue can offer
    // the quests apart from the board's service.
    pane.pane = "quests";
    quests = [this, pane] { openScreen(pane); };
  }
  const sim::NpcCatalogEntry* entry = sim::NpcCatalog::byId(accepted.npcId);
  _shop.close();
  for (PanelScreen* screen : _screens) screen->close();
  // Set before anything opens: a redirected screen clears _panelNpc through closeAll, and setting
  // it after action() would bring the NPC back.
  _panelNpc = accepted.npcId;
  _page = 0;
  if (!_dialogue.openNpc(entry != nullptr ? std::string(entry->name) : std::string(), accepted.npcId, action, quests)) {
    action();
  }
}

// The first open one in list order, null when none is. showScreen closes the others, so normally
// there is a single candidate.
PanelScreen* NpcInteraction::openPanelScreen() const {
  for (PanelScreen* screen : _screens) {
    if (screen->isOpen()) return screen;
  }
  return nullptr;
}

// Called once the screen has opened itself, which is why it is spared in the loop. The NPC's id is
// kept for the distance check in update().
void NpcInteraction::showScreen(PanelScreen& screen, const std::string& npcId) {
  _dialogue.close();
  _shop.close();
  for (PanelScreen* other : _screens) {
    if (other != &screen) other->close();
  }
  _panelNpc = npcId;
  _page = 0;
}

// Leaves _page alone; opening a talk, the shop or a screen from here sets it back to 0.
void NpcInteraction::closeAll() {
  _dialogue.close();
  _shop.close();
  for (PanelScreen* screen : _screens) screen->close();
  _panelNpc.clear();
}

void NpcInteraction::openScreen(const NpcScreenRequest& request) {
  // Noted before the branches, so the station screens that return early are remembered too.
  _lastScreen = request;
  // The station screens read what they show from their states, which
  // forget an old result on opening; the game view's overlay opens their
  // panel from the state, so no stand-in names them as well.
  if (request.screen == NpcScreen::holyForge) {
    highForgeOverlayStateManager().open();
    return;
  }
  if (request.screen == NpcScreen::occultist) {
    // An empty title is passed as no title at all, not as an empty name.
    occultistOverlayStateManager().open(request.title.empty() ? std::nullopt
                                                              : std::optional<std::string>(request.title));
    return;
  }
  if (request.screen == NpcScreen::salvage) {
    salvageOverlayStateManager().open(request.npcId);
    return;
  }
  // Reached by the remaining screens only: a redirect for the forge, the occultist or salvage
  // would not be asked from here.
  if (_opener) _opener(request);
}

// Any missing piece (hero, world or the NPC's snapshot) counts as not near, so update() also
// closes the panel of an NPC the world no longer holds. The floor is compared as well, since tiles
// on two floors can have the same numbers.
bool NpcInteraction::heroNear(const std::string& npcId) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr || !_ports.world) return false;
  const sim::HeadlessDungeonState& world = _ports.world();
  const sim::HeadlessNpcSnapshot* npc = world.npcs.get(npcId);
  if (npc == nullptr) return false;
  return npc->floorId == hero->floorId && sim::npcWithinTalkRange(npc->tileX, npc->tileY, hero->tileX(), hero->tileY());
}

void NpcInteraction::update() {
  // The answers follow the hero: what the world grants while the talk is
  // open (a flag, a quest) shows or hides them without reopening it.
  _dialogue.refreshChoices();
  if (!panelOpen()) return;
  // A screen of a place (a stash) closes when the hero walks off from it.
  if (PanelScreen* screen = openPanelScreen(); screen != nullptr && !screen->inReach()) {
    closeAll();
    return;
  }
  // An empty _panelNpc means the panel is tied to nobody, so distance does not close it.
  if (_panelNpc.empty() || heroNear(_panelNpc)) return;
  closeAll();
}

// A dialogue or shop in front takes the keys, so a screen behind it does not count as typing.
bool NpcInteraction::typing() const {
  if (_dialogue.isOpen() || _shop.isOpen()) return false;
  const PanelScreen* screen = openPanelScreen();
  return screen != nullptr && screen->typing();
}

// True means the key is used up and must go no further. Presses act; what happens to releases and
// to other events depends on the key and on whether a screen is typing.
bool NpcInteraction::onKey(const engine::KeyEvent& event) {
  using engine::LogicalKey;
  if (!panelOpen()) return false;
  const LogicalKey key = event.logicalKey;
  const bool down = event.type == engine::KeyEventType::down;
  // Relies on digit1 to digit9 being consecutive in LogicalKey; the index computed below needs the
  // same.
  const bool digit = key >= LogicalKey::digit1 && key <= LogicalKey::digit9;
  // Releases pass on: a key held before the panel opened (a hotbar slot
  // casting while held) must still see its release.
  if (event.type == engine::KeyEventType::up) return false;
  const bool panelKey = digit || key == LogicalKey::escape || key == LogicalKey::tab || key == LogicalKey::pageUp ||
                        key == LogicalKey::pageDown;
  PanelScreen* screen = _dialogue.isOpen() || _shop.isOpen() ? nullptr : openPanelScreen();
  // A screen taking an amount gets the keys first; the keys it has no use
  // for are swallowed too, so typing a price neither walks nor casts.
  if (screen != nullptr && screen->typing()) {
    if (down) (void)screen->onTypedKey(key);
    return true;
  }
  // What is neither press nor release, such as a repeat, does nothing here, but for the panel's
  // keys it is still kept from the world.
  if (!down) return panelKey;
  // The last branch counts on panelOpen(): with no dialogue and no shop open, a screen must be, or
  // the pointer would be null.
  const std::size_t count = _dialogue.isOpen() ? _dialogue.options().size()
                            : _shop.isOpen()   ? _shop.optionLabels().size()
                                               : screen->model().options.size();
  // Rounds up: at nine a page, ten answers give (10 + 8) / 9 = 2 pages. At least one page remains
  // for an empty list, or the remainders below would divide by zero.
  const std::size_t pages = std::max<std::size_t>(1, (count + kOptionsPerPage - 1) / kOptionsPerPage);
  if (key == LogicalKey::escape) {
    closeAll();
    return true;
  }
  if (key == LogicalKey::pageDown) {
    _page = (_page + 1) % pages;
    return true;
  }
  if (key == LogicalKey::pageUp) {
    // Adding pages first keeps the unsigned value from wrapping below zero: from page 0 of 3, (0 +
    // 3 - 1) % 3 = 2, the last page.
    _page = (_page + pages - 1) % pages;
    return true;
  }
  if (key == LogicalKey::tab) {
    if (_shop.isOpen()) {
      _shop.toggleMode();
      // The other mode has a list of its own, so the old page number means nothing there.
      _page = 0;
    } else if (screen != nullptr) {
      screen->onTab();
      _page = 0;
    }
    // Tab is used up in a dialogue too, though it changes nothing there.
    return true;
  }
  if (!digit) return false;
  (void)chooseOnPage(
      static_cast<std::size_t>(static_cast<std::uint32_t>(key) - static_cast<std::uint32_t>(LogicalKey::digit1)));
  // A digit without an answer behind it is used up as well, so a mistaken pick does not reach the
  // hotbar.
  return true;
}

// Digits and clicks both end here, with the row counted from 0 on the current page. At nine a
// page, the third row of the second page is 1 * 9 + 2 = 11.
bool NpcInteraction::chooseOnPage(std::size_t indexOnPage) {
  if (!panelOpen() || indexOnPage >= kOptionsPerPage) return false;
  const std::size_t index = _page * kOptionsPerPage + indexOnPage;
  if (_dialogue.isOpen()) {
    // A pick may lead to another node or close the talk. The revision tells whether anything
    // changed; if not, the player stays on the same page.
    const std::uint64_t before = _dialogue.revision();
    const bool chosen = _dialogue.choose(index);
    if (_dialogue.revision() != before) _page = 0;
    return chosen;
  }
  if (_shop.isOpen()) return _shop.choose(index);
  PanelScreen* screen = openPanelScreen();
  if (screen == nullptr || screen->typing()) return false;
  const bool chosen = screen->choose(index);
  // A pick that shortened the list keeps the page on what is left.
  const std::size_t left = screen->isOpen() ? screen->model().options.size() : 0;
  // At nine a page, a pick on the second page that leaves nine rows gives 9 >= 9 and returns to
  // the first. A screen that closed itself counts as 0 rows and resets the page too.
  if (_page * kOptionsPerPage >= left) _page = 0;
  return chosen;
}

// Collects the whole list of whatever is in front, then cuts out one page. The order of the
// branches must match chooseOnPage, or a digit would pick from a list other than the one drawn.
std::optional<NpcInteraction::PanelModel> NpcInteraction::panel() const {
  PanelModel model;
  std::vector<std::string> all;
  std::vector<std::string> portraits;
  if (_dialogue.isOpen()) {
    model.title = _dialogue.speaker();
    model.text = _dialogue.text();
    for (const NpcDialogueOption& o : _dialogue.options()) all.push_back(o.label);
    model.footer = "1-9 answer   Esc leave";
  } else if (_shop.isOpen()) {
    model.title = _shop.title();
    model.text = _shop.mode() == ShopPanelState::Mode::buy ? "Buy" : "Sell";
    all = _shop.optionLabels();
    // This row exists only in the drawn model: optionLabels() stays empty, so there are no goods
    // behind its number.
    if (all.empty())
      all.push_back(_shop.mode() == ShopPanelState::Mode::buy ? "Nothing for sale" : "Your bag is empty");
    model.footer = "1-9 pick   Tab buy/sell   PgUp/PgDn page   Esc leave";
  } else if (const PanelScreen* screen = openPanelScreen()) {
    model = screen->model();
    all = std::move(model.options);
    portraits = std::move(model.optionPortraits);
    // A vector that was moved from has no guaranteed content, so both are cleared before the
    // page's rows are added.
    model.options.clear();
    model.optionPortraits.clear();
  } else {
    return std::nullopt;
  }
  const std::size_t pages = std::max<std::size_t>(1, (all.size() + kOptionsPerPage - 1) / kOptionsPerPage);
  // The list can shrink while _page stays, so the page drawn is held to the last one. pages is at
  // least 1, so the subtraction cannot wrap.
  const std::size_t page = std::min(_page, pages - 1);
  // With eleven rows at nine a page, the second page takes places 9 and 10 and numbers them 1 and
  // 2.
  for (std::size_t i = page * kOptionsPerPage; i < all.size() && i < (page + 1) * kOptionsPerPage; ++i) {
    // Numbered after translation: "1. " alone is no text a table can hold.
    model.options.push_back(std::to_string(i - page * kOptionsPerPage + 1) + ". " + translated(all[i]));
    // Missing portraits are filled with empty names, so both lists keep the same length and row i
    // of one belongs to row i of the other.
    model.optionPortraits.push_back(i < portraits.size() ? portraits[i] : std::string());
  }
  // Pages count from 0 inside and from 1 for the player. The keys' text and the page count are
  // translated apart and then joined.
  if (pages > 1) {
    model.footer =
        translated(model.footer) + "   " +
        translated(msg(QStringLiteral("page {page}/{pages}"), {{QStringLiteral("page"), QString::number(page + 1)},
                                                               {QStringLiteral("pages"), QString::number(pages)}})
                       .toStdString());
  }
  return model;
}

}  // namespace quill::client
