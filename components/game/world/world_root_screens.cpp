// The world root's screens in the NPC panel (the quest board) and the quest
// givers' dungeon entrances they reach.
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "audio/game_audio.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character/tap_interactions.h"
#include "components/game/creatures/world_population.h"
#include "components/game/forge/salvage_overlay_state.h"
#include "components/game/hud/hud_state.h"
#include "components/game/items/boss_chest_marker.h"
#include "components/game/items/boss_chest_state.h"
#include "components/game/map/minimap_queries.h"
#include "components/game/map/world_manager.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/panels/arena_screen.h"
#include "components/game/panels/chest_screen.h"
#include "components/game/panels/exchange_screen.h"
#include "components/game/panels/market_screen.h"
#include "components/game/panels/marketplace_panel_state.h"
#include "components/game/panels/night_reign_screen.h"
#include "components/game/panels/npc_dungeon_entrance.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/party/arena_state.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/party/pvp_toggle_notice.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/world/world_root.h"
#include "dungeon/dungeon_class.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/core/text.h"
#include "sim/map/floor_ids.h"
#include "sim/map/floor_map.h"
#include "sim/map/instance_entrance.h"
#include "sim/map/story_dungeons.h"
#include "sim/npc/npc_catalog.h"
#include "sim/party/night_reign_authority.h"
#include "sim/protocol/messages_altars.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/server/world_services.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {

// The ritual site beside the city's quest master, where a plain dungeon's portal stands.
constexpr std::int64_t kRitualSiteX = sim::InstanceEntranceAuthority::kPaidPortalX;
constexpr std::int64_t kRitualSiteY = sim::InstanceEntranceAuthority::kPaidPortalY;
// Where a giver the NPC catalog lacks sends the party back to.
constexpr std::int64_t kFallbackReturnX = 100;
constexpr std::int64_t kFallbackReturnY = 95;

bool obstacleAt(const sim::CachedFloorMap* map, std::int64_t x, std::int64_t y) {
  const sim::TileMatrix* obstacles = map != nullptr ? map->layer("obstacles") : nullptr;
  if (obstacles == nullptr || y < 0 || x < 0 || static_cast<std::size_t>(y) >= obstacles->size()) return false;
  const auto& row = (*obstacles)[static_cast<std::size_t>(y)];
  return static_cast<std::size_t>(x) < row.size() && row[static_cast<std::size_t>(x)] != 0;
}

}  // namespace

void GameWorldRoot::wireScreens() {
  // The board asks for story activities only: a class that is no story
  // dungeon would be a plain one, whose portal goes to the ritual site.
  // The board's record outlives the root; a new character's world starts
  // with the board shut and owes nothing to the cooldowns another's gave.
  _questBoard->manager().closeQuestBoard();
  _questBoard->manager().forgetCooldowns();
  _questBoard->setActivityLauncher([this](const ActivityLaunch& launch) {
    return openDezoduActivity(launch.classId, launch.goldCost, launch.levelCount,
                              !sim::InstanceEntranceAuthority::isStoryDungeon(launch.classId), launch.teleportPlayer);
  });
  _npcs->attachScreen(*_questBoard);

  const auto submit = [this](const sim::SimIntent& intent) {
    if (_net == nullptr || _net->connected()) _runtime->submitIntent(intent);
  };
  _stashScreen = std::make_unique<StashScreenState>(
      StashScreenState::Ports{.hero = [this] { return _solo->hero(); },
                              .send = submit,
                              .nowMicros = nullptr,
                              .canSend = [this] { return _net == nullptr || _net->connected(); }});
  _chestScreen = std::make_unique<ChestScreenState>(
      ChestScreenState::Ports{.hero = [this] { return _solo->hero(); },
                              .send = submit,
                              .canSend = [this] { return _net == nullptr || _net->connected(); },
                              .actorId = [this] { return _bridge->actorIdForLocal(); }});
  _chestScreen->setOpened([this] {
    if (_openChestScreen) _openChestScreen();
  });
  // A chest within reach is looked into: the screen opens with the world's
  // answer, and what passes between bag and chest goes by its intents.
  _worldManager->chestTapped = [this](std::int32_t x, std::int32_t y) {
    const sim::HeadlessActor* a = _solo->hero();
    if (a != nullptr) (void)_chestScreen->lookInto(a->floorId, x, y);
  };
  _marketScreen = std::make_unique<MarketScreenState>(
      MarketScreenState::Ports{.hero = [this] { return _solo->hero(); },
                               .actorId = [this] { return _bridge->actorIdForLocal(); },
                               .submit = submit});
  _marketplacePanel = std::make_unique<MarketplacePanelState>(MarketplacePanelState::Ports{
      .hero = [this] { return _solo->hero(); },
      .canSubmit = [this] { return (_net == nullptr || _net->connected()) && _runtime->canSubmitIntent(); },
      .submit = submit,
      .now = nullptr,
      .actorId = [this] { return _bridge->actorIdForLocal(); }});
  _exchangeScreen = std::make_unique<ExchangeScreenState>(
      ExchangeScreenState::Ports{.hero = [this] { return _solo->hero(); },
                                 .actorId = [this] { return _bridge->actorIdForLocal(); },
                                 .submit = submit});
  _npcs->attachScreen(*_stashScreen);
  _npcs->attachScreen(*_marketScreen);
  _npcs->attachScreen(*_exchangeScreen);
  // The hero walked to a stash tile it was sent to: the stash opens there.
  InteractionPanels panels = _population->hero().interactionPanels();
  panels.openStash = [this](std::int64_t floor, std::int64_t x, std::int64_t y) {
    _stashScreen->openAt(floor, x, y);
    if (_openStashScreen) {
      _openStashScreen();
    } else {
      _npcs->showScreen(*_stashScreen);
    }
  };
  _population->hero().setInteractionPanels(std::move(panels));
  const auto mine = [this](const std::string& id) {
    return _bridge->isLocalActor(id) || _bridge->isSubmitterActor(id);
  };
  _bridge->on<sim::StashUpdatedEvent>([this, mine](const sim::StashUpdatedEvent& e) {
    if (!mine(e.actorId)) return;
    // Gold moved into or out of the stash: the answer carries the purse the
    // world left, and the copy of a server's world hears of it before its
    // next snapshot, so the purse shown and the one the server judges agree.
    if (e.gold) {
      if (sim::HeadlessActor* hero = _solo->world().actorState(kLocalActorId)) {
        hero->gold = std::max<std::int64_t>(0, *e.gold);
      }
    }
    _stashScreen->applyEvent(e);
    if (_inventoryChanged) _inventoryChanged();
  });
  _bridge->on<sim::StashErrorEvent>([this, mine](const sim::StashErrorEvent& e) {
    if (!mine(e.actorId)) return;
    _stashScreen->applyEvent(e);
    if (_inventoryChanged) _inventoryChanged();
  });
  _bridge->on<sim::MapChestContentsEvent>([this, mine](const sim::MapChestContentsEvent& e) {
    if (!mine(e.actorId)) return;
    const bool wasOpen = _chestScreen->isOpen();
    // A refused look opens nothing; it is said over the world instead.
    if (_chestScreen->applyEvent(e) && !e.ok && !wasOpen) _hudState.banner.show(chestRefusalSentence(e.reason));
    if (_inventoryChanged) _inventoryChanged();
  });
  _bridge->on<sim::EquipmentChangedEvent>([this, mine](const sim::EquipmentChangedEvent& e) {
    if (mine(e.actorId) && _inventoryChanged) _inventoryChanged();
  });
  _bridge->on<sim::MarketplaceSnapshotEvent>([this, mine](const sim::MarketplaceSnapshotEvent& e) {
    if (!mine(e.actorId)) return;
    _marketScreen->applySnapshot(e);
    _marketplacePanel->applyEvent(e);
    if (_inventoryChanged) _inventoryChanged();
  });
  _bridge->on<sim::MarketplaceRejectedEvent>([this, mine](const sim::MarketplaceRejectedEvent& e) {
    if (!mine(e.actorId)) return;
    _marketScreen->applyRejected(e);
    _marketplacePanel->applyEvent(e);
  });
  wirePlayerTrade(mine);
  wireBossChests(mine);
  wireNightReignAndArena(submit);
  wireParty();
  // A quest master's services that open a screen: the cache is a stash, the
  // salvage the salvager's machine, the supplies a merchant's counter of the
  // master's land.
  _bridge->on<sim::QuestMasterUtilityEvent>([this, mine](const sim::QuestMasterUtilityEvent& e) {
    if (!mine(e.actorId) || !e.reason.empty()) return;
    const sim::QuestMasterEntry* master = sim::QuestMasterCatalog::byNpcId(e.npcId);
    if (master == nullptr) return;
    if (e.kind == "sense") {
      for (const std::string& id : e.loreIds) {
        if (_sensedLoreIds.size() >= kMaxSensedLoreIds) break;
        if (std::find(_sensedLoreIds.begin(), _sensedLoreIds.end(), id) == _sensedLoreIds.end()) {
          _sensedLoreIds.push_back(id);
        }
      }
    }
    const sim::NpcCatalogEntry* npc = sim::NpcCatalog::byId(e.npcId);
    if (e.kind == "cache" && master->cacheTile) {
      _stashScreen->openAt(master->floorId, master->cacheTile->first, master->cacheTile->second);
      if (_openStashScreen) {
        _openStashScreen();
      } else {
        _npcs->showScreen(*_stashScreen);
      }
    } else if (e.kind == "salvage") {
      // The machine serves the master, so an unworthy salvage is his to scorn.
      salvageOverlayStateManager().open(e.npcId);
    } else if (e.kind == "supply") {
      _npcs->openScreen(NpcScreenRequest{.screen = NpcScreen::shop,
                                         .npcId = e.npcId,
                                         .title = npc != nullptr ? std::string(npc->name) : std::string(),
                                         .landId = master->landId});
    }
  });
  // A story dungeon opened for the hero starts its giver's cooldown on the board.
  _bridge->on<sim::InstanceOpenedEvent>([this](const sim::InstanceOpenedEvent& opened) {
    if (opened.actorId && !_bridge->isLocalActor(*opened.actorId)) return;
    const sim::HeadlessActor* hero = _solo->hero();
    if (hero == nullptr || !sim::InstanceEntranceAuthority::isStoryDungeon(opened.classId)) return;
    const std::string giver(sim::StoryDungeons::giverFor(opened.classId));
    _questBoard->manager().setCooldownRemaining(giver, sim::StoryDungeons::remainingSecondsForGiver(
                                                 giver, _solo->world().clock().now(), hero->activityStartedAtByGiver));
  });
  // An administrator's clear: the board forgets every giver's deadline too,
  // or it would keep its cards shut on cooldowns the world no longer holds.
  _bridge->on<sim::DezoduActivityCooldownClearedEvent>([this](const sim::DezoduActivityCooldownClearedEvent& e) {
    if (_bridge->isLocalActor(e.actorId)) _questBoard->manager().forgetCooldowns();
  });
  // A story opener refused for its cooldown: the board shows what is left.
  _bridge->on<sim::MoveRejectedEvent>([this](const sim::MoveRejectedEvent& rejected) {
    if (!_bridge->isLocalActor(rejected.actorId) || rejected.reason != "activity_cooldown") return;
    const sim::HeadlessActor* hero = _solo->hero();
    if (hero == nullptr) return;
    const std::string& giver = _questBoard->giverNpcId();
    const double left = sim::StoryDungeons::remainingSecondsForGiver(giver, _solo->world().clock().now(),
                                                                     hero->activityStartedAtByGiver);
    if (left > 0) {
      _questBoard->manager().setCooldownRemaining(giver, left);
      _hudState.banner.show("Next activity in " + sim::AccountPlayCooldown::formatRemaining(left) + ".");
    } else {
      _hudState.banner.show("That activity is not ready yet.");
    }
  });
}

void GameWorldRoot::wirePlayerTrade(const std::function<bool(const std::string&)>& mine) {
  _playerTrade = std::make_unique<PlayerTradeState>(PlayerTradeState::Ports{
      .hero = [this] { return _solo->hero(); },
      .online = [this] { return _net != nullptr && _net->connected(); },
      .canSubmit = [this] { return _runtime->canSubmitIntent(); },
      .submit = [this](const sim::SimIntent& intent) { _runtime->submitIntent(intent); },
      .actorId = [this] { return _bridge->actorIdForLocal(); },
      .nowMicros = nullptr,
      .banner = [this](const std::string& text) { _hudState.banner.show(text); },
      .isLocal = mine});
  // The banner puts its line in the chat too: said once, it shows once in each.
  const auto say = [this](const std::string& text) { _hudState.banner.show(text); };
  _bridge->on<sim::TradeInviteReceivedEvent>([this, mine, say](const sim::TradeInviteReceivedEvent& e) {
    // The world hands the sender its own request back once it went out.
    if (mine(e.fromActorId) && !mine(e.toActorId)) {
      const std::string_view name = sim::trimAscii(e.toName);
      say("Trade request sent to " + (name.empty() ? std::string("a player") : std::string(name)) + ".");
      return;
    }
    _playerTrade->applyInvite(e);
  });
  _bridge->on<sim::TradeOpenedEvent>([this](const sim::TradeOpenedEvent& e) { _playerTrade->applyOpened(e); });
  _bridge->on<sim::TradeUpdatedEvent>([this](const sim::TradeUpdatedEvent& e) { _playerTrade->applyUpdated(e); });
  _bridge->on<sim::TradeCancelledEvent>([this, say](const sim::TradeCancelledEvent& e) {
    if (const auto sentence = _playerTrade->applyCancelled(e)) say(*sentence);
  });
  _bridge->on<sim::TradeErrorEvent>([this, mine, say](const sim::TradeErrorEvent& e) {
    if (mine(e.actorId)) say(_playerTrade->applyError(e));
  });
  _bridge->on<sim::TradeCompletedEvent>([this, mine](const sim::TradeCompletedEvent& e) {
    if (!mine(e.actorId)) return;
    _playerTrade->reset();
    if (_inventoryChanged) _inventoryChanged();
  });
}

void GameWorldRoot::worldForgotSession() {
  if (const auto sentence = _playerTrade->closeForgotten()) _hudState.banner.show(*sentence);
}

void GameWorldRoot::wireBossChests(const std::function<bool(const std::string&)>& mine) {
  _bossChests = std::make_unique<BossChestState>();
  _bossChestMarker = std::make_shared<BossChestMarker>(
      *_bossChests,
      BossChestMarker::Ports{
          .floorId = [this] { return floorId(); },
          .heroAt = [this]() -> std::optional<std::array<std::int64_t, 3>> {
            const sim::HeadlessActor* a = _solo->hero();
            if (a == nullptr) return std::nullopt;
            return std::array<std::int64_t, 3>{a->floorId, a->tileX(), a->tileY()};
          },
          .open =
              [this](const std::string& key) {
                if ((_net != nullptr && !_net->connected()) || !_runtime->canSubmitIntent()) return;
                _runtime->submitIntent(sim::SimIntent(sim::OpenBossChestIntent{_bridge->actorIdForLocal(), key}));
              }},
      // Over the ground loot, under the actors.
      1001);
  (void)_population->creatures().addFx(_bossChestMarker);
  _bridge->on<sim::BossChestEvent>([this, mine](const sim::BossChestEvent& e) {
    if (mine(e.actorId)) _bossChests->apply(e);
  });
  _bridge->on<sim::BossChestRemovedEvent>(
      [this](const sim::BossChestRemovedEvent& e) { _bossChests->remove(e.chestKey); });
  // Every player near a fading chest hears of it; only one with loot in it is warned.
  _bridge->on<sim::BossChestExpiringEvent>([this](const sim::BossChestExpiringEvent& e) {
    if (!_bossChests->warnsOfFading(e.chestKey)) return;
    // The banner writes its own line into the chat.
    _hudState.banner.show(bossChestFadingText(e.secondsRemaining), 3);
  });
  _bridge->on<sim::BossChestOpenedEvent>([this, mine](const sim::BossChestOpenedEvent& e) {
    if (!mine(e.actorId)) return;
    // The banner writes its own line into the chat: the sentence is told once.
    if (const auto sentence = BossChestState::openedMessage(e)) _hudState.banner.show(*sentence);
    if (_inventoryChanged) _inventoryChanged();
  });
}

void GameWorldRoot::wireNightReignAndArena(const std::function<void(const sim::SimIntent&)>& submit) {
  NightReignState& night = nightReignState();
  // What a state knew of another world (another character, another server) is not this one's.
  night.reset();
  const auto playUi = [](std::string_view key) { audio::GameSfx::ui(key); };
  _nightReignScreen = std::make_unique<NightReignScreenState>(
      night,
      NightReignScreenState::Ports{.goldAndLevel = [this]() -> std::optional<std::pair<std::int64_t, std::int64_t>> {
                                     const sim::HeadlessActor* a = _solo->hero();
                                     if (a == nullptr) return std::nullopt;
                                     return std::pair{a->gold, a->level()};
                                   },
                                   .actorId = [this] { return _bridge->actorIdForLocal(); },
                                   .submit = submit,
                                   .mutes = [] { return nightReignMutes(); },
                                   .nowUtcMs =
                                       [] {
                                         return std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                             .count();
                                       },
                                   .playSound = playUi});
  _npcs->attachScreen(*_nightReignScreen);
  // The chip only sets the state's flag; the panel follows it here, so the
  // same flag opens it from the chip, a test or a key.
  _nightReignPopup = Subscription(night, [this] {
    const bool shown = _npcs->openPanelScreen() == _nightReignScreen.get();
    if (nightReignState().popupOpen() && !shown) _npcs->showScreen(*_nightReignScreen);
  });
  ArenaOverlayStateManager& arena = arenaOverlayStateManager();
  arena.close();
  arenaTimerState().clear();
  arenaVictoryState().clear();
  _arenaScreen = std::make_unique<ArenaScreenState>(
      arena, ArenaScreenState::Ports{
                 .actorId = [this] { return _bridge->actorIdForLocal(); }, .submit = submit, .playSound = playUi});
  _npcs->attachScreen(*_arenaScreen);

  const auto local = [this](const std::string& id) {
    return _bridge->isLocalActor(id) || _bridge->isSubmitterActor(id);
  };
  const NightReignEventSink sink{
      .isLocalActor = local,
      .setGold =
          [this](std::int64_t gold) {
            // The copy of a server's world hears of the fee before its next snapshot.
            if (sim::HeadlessActor* hero = _solo->world().actorState(kLocalActorId)) {
              hero->gold = std::max<std::int64_t>(0, gold);
            }
            if (_inventoryChanged) _inventoryChanged();
          },
      .showBanner = [this](const std::string& text, double seconds) { _hudState.banner.show(text, seconds); },
      .addChatSystem = [this](const std::string& text) { _hudState.chat.addSystem(text); },
      .localQuadrant = [this]() -> std::optional<std::int64_t> {
        const sim::HeadlessActor* a = _solo->hero();
        if (a == nullptr || !sim::NightReignRules::isEventFloor(a->floorId)) return std::nullopt;
        return sim::NightReignRules::quadrantAt(a->tileX(), a->tileY());
      },
      .playSound = [](const std::string& key) { audio::GameSfx::ui(key); }};
  const auto nightEvent = [sink](const auto& e) {
    (void)applyNightReignEvent(sim::SimEvent(e), sink, nightReignState(), nightReignMutes());
  };
  _bridge->on<sim::NightReignStatusEvent>(nightEvent);
  _bridge->on<sim::NightReignEnlistmentEvent>(nightEvent);
  _bridge->on<sim::NightReignRunEvent>(nightEvent);
  _bridge->on<sim::NightReignWaveIncomingEvent>(nightEvent);
  _bridge->on<sim::NightReignResultEvent>(nightEvent);
  // The night event's monsters and bosses of the hero's own quarter, which both maps draw.
  _bridge->on<sim::NightReignMarkersEvent>([nightEvent](const sim::NightReignMarkersEvent& e) {
    nightEvent(e);
    const NightReignState& state = nightReignState();
    if (state.markerFloorId() >= 0) {
      NightReignMinimapMarks::instance().apply(state.markerFloorId(), state.markerTiles(), state.bossMarkerTiles());
    } else {
      NightReignMinimapMarks::instance().clear();
    }
  });
  _bridge->on<sim::NightReignResultEvent>([local](const sim::NightReignResultEvent& e) {
    if (local(e.actorId)) NightReignMinimapMarks::instance().clear();
  });

  // The arena's clock, its refusals and its cooldown; the victory card and
  // the defeat banner are the HUD handlers'.
  const auto arenaEvent = [local](const auto& e) {
    if (!local(e.actorId)) return;
    ArenaEventOutcome outcome;
    (void)applyArenaEvent(sim::SimEvent(e), arenaOverlayStateManager(), arenaTimerState(), arenaVictoryState(),
                          outcome);
  };
  _bridge->on<sim::ArenaMatchStartedEvent>(arenaEvent);
  // The hero's copy keeps the match's time for its save; a clear forgets it.
  _bridge->on<sim::ArenaMatchStartedEvent>([this, local](const sim::ArenaMatchStartedEvent& e) {
    if (sim::HeadlessActor* hero = local(e.actorId) ? _solo->world().actorState(kLocalActorId) : nullptr) {
      rememberArenaMatchStart(hero->arenaLastMatchAt, _bridge->isSimAuthority(), _wallClock->now());
    }
  });
  _bridge->on<sim::ArenaCooldownClearedEvent>([this, local](const sim::ArenaCooldownClearedEvent& e) {
    if (sim::HeadlessActor* hero = local(e.actorId) ? _solo->world().actorState(kLocalActorId) : nullptr) forgetArenaMatch(hero->arenaLastMatchAt);
  });
  _bridge->on<sim::ArenaTimerEvent>(arenaEvent);
  _bridge->on<sim::ArenaVictoryEvent>(arenaEvent);
  _bridge->on<sim::ArenaDefeatEvent>(arenaEvent);
  _bridge->on<sim::ArenaCooldownClearedEvent>(arenaEvent);
  _bridge->on<sim::ArenaStartRejectedEvent>([this, local](const sim::ArenaStartRejectedEvent& e) {
    if (!local(e.actorId)) return;
    ArenaEventOutcome outcome;
    (void)applyArenaEvent(sim::SimEvent(e), arenaOverlayStateManager(), arenaTimerState(), arenaVictoryState(),
                          outcome);
    // The window closed when the start was sent; the refusal is said over the world too.
    if (const auto sentence = arenaRejectLabel(arenaOverlayStateManager().rejectReason(),
                                               arenaOverlayStateManager().cooldownRemainingSeconds())) {
      _hudState.banner.show(*sentence);
    } else if (e.cooldownRemainingSeconds > 0) {
      _hudState.banner.show("Next fight in " + sim::AccountPlayCooldown::formatRemaining(e.cooldownRemainingSeconds) +
                            ".");
    }
  });
  PvpToggleNotice& pvp = pvpToggleNotice();
  pvp.reset();
  _pvpBannerOwner =
      pvp.setShowBanner([this](const std::string& text, double seconds) { _hudState.banner.show(text, seconds); });
  _bridge->on<sim::PvpEnabledAckEvent>([local](const sim::PvpEnabledAckEvent& e) {
    if (local(e.actorId)) pvpToggleNotice().confirmed(e.pvpEnabled);
  });
  // No status is asked for here: the world sends one every second while the
  // event is open, and the window asks again when it opens.
}

void GameWorldRoot::openNightReignScreen() {
  _nightReignScreen->open();
}

std::string GameWorldRoot::openDezoduActivity(const std::string& classId, std::int64_t goldCost,
                                              std::int64_t levelCount, bool placesCityPortal, bool teleportPlayer) {
  const sim::HeadlessActor* hero = _solo->hero();
  const sim::HeadlessDungeonState& world = _solo->world();
  const bool story = sim::InstanceEntranceAuthority::isStoryDungeon(classId);
  const sim::StoryDungeon* activity = sim::StoryDungeons::byClassId(classId);
  const std::int64_t here = floorId();

  NpcEntranceRequest r;
  r.placesCityPortal = placesCityPortal;
  r.cityHasEntryPortal = !_instances->entryPortalsOn(sim::kCityFloorId).empty();
  bool insideShard = false;
  world.instanceShards.forEach([&](const std::string&, const auto& shard) {
    if (shard != nullptr && shard->ownsFloor(here)) insideShard = true;
  });
  r.onInstanceFloor = insideShard || _instances->ownsFloor(here);
  r.partyStillInside = partyAliveInsideActiveInstance();
  r.classKnown = sim::DungeonClasses::byId(classId) != nullptr;
  r.heroLevel = hero != nullptr ? hero->level() : 1;
  r.requiredLevel = sim::InstanceEntranceAuthority::requiredLevelForClass(classId);
  r.storyActivity = story;
  if (story && hero != nullptr) {
    r.activityCooldownSeconds =
        sim::StoryDungeons::remainingSecondsForClass(classId, world.clock().now(), hero->activityStartedAtByGiver);
    r.activityCooldownText = sim::AccountPlayCooldown::formatRemaining(r.activityCooldownSeconds);
  }
  if (activity != nullptr && activity->entryItemId) {
    const std::int64_t item = *activity->entryItemId;
    r.needsEntryItem = true;
    r.hasEntryItem = hero != nullptr && std::any_of(hero->inventory.begin(), hero->inventory.end(),
                                                    [&](const sim::HeadlessInventoryEntry& e) {
                                                      return e.itemClassId == item && e.count > 0;
                                                    });
    if (sim::ItemImport::byId(item) != nullptr) r.entryItemName = sim::ItemDisplay::nameForId(item);
  }
  r.floorChangeOrDead = _floorChange.inFlight() || hero == nullptr || hero->hp <= 0;
  r.goldCost = goldCost;
  r.heroGold = hero != nullptr ? hero->gold : 0;
  r.ritualSiteBlocked = placesCityPortal && obstacleAt(_solo->floorMap(sim::kCityFloorId), kRitualSiteX, kRitualSiteY);
  if (const std::optional<std::string> refusal = npcEntranceRefusal(r)) {
    if (r.heroLevel < r.requiredLevel && refusal->starts_with("Level ")) _hudState.banner.show(*refusal);
    return *refusal;
  }

  // Where the party comes back to: the giver's own ground, or the city.
  const std::string giverId = activity != nullptr ? std::string(activity->giverNpcId) : std::string("dezodu");
  const sim::NpcCatalogEntry* giver = sim::NpcCatalog::byId(giverId);
  const std::int64_t returnFloor = placesCityPortal || giver == nullptr ? sim::kCityFloorId : giver->floorId;
  const std::int64_t giverX = giver != nullptr ? giver->spawnTileX() : kFallbackReturnX;
  const std::int64_t giverY = giver != nullptr ? giver->spawnTileY() : kFallbackReturnY;
  const std::int64_t entranceX = placesCityPortal ? kRitualSiteX : giverX;
  const std::int64_t entranceY = placesCityPortal ? kRitualSiteY : giverY;

  const std::optional<std::string> before =
      _activeInstance ? _activeInstance->instanceId : std::optional<std::string>();
  const std::int64_t floorBefore = hero->floorId;
  // The world seeds, prices and places the instance; the client's copy and
  // the city pad follow its instance-opened answer.
  _runtime->submitIntent(
      sim::OpenInstanceIntent{kLocalActorId, classId, 0, returnFloor, entranceX, entranceY, levelCount, goldCost});
  if (!placesCityPortal && here == sim::kCityFloorId) syncTeleportProps();
  if (_bridge->isSimAuthority()) {
    // The local world answered already: a refusal has said why in its own
    // banner, and the giver claims no entrance that is not there.
    const bool opened =
        _activeInstance && _activeInstance->classId == classId && (_activeInstance->instanceId != before || !before);
    if (!opened) return {};
    const sim::HeadlessActor* after = _solo->hero();
    // A story opener is sent in by the world itself; a plain portal is walked into when asked.
    if (teleportPlayer && !story && after != nullptr && after->floorId == floorBefore &&
        !_activeInstance->floorIds.empty() && _solo->floorMap(_activeInstance->floorIds.front()) != nullptr) {
      _runtime->submitIntent(sim::TravelIntent{kLocalActorId, _activeInstance->floorIds.front(), 0, 0});
    }
  }
  if (!story) {
    _hudState.banner.show(kEntranceOpenedBanner);
    return kEntranceOpenedReply;
  }
  _hudState.banner.show(std::string(activity->title));
  return {};
}

}  // namespace quill::client

namespace quill::client {

void GameWorldRoot::wireParty() {
  PartyState& party = partyState();
  // Held as this world's own: a world built before the last one is gone
  // keeps its ports when that one lets go of its own.
  party.setPorts(PartyState::Ports{
      .localActorId = [this] { return _bridge->actorIdForLocal(); },
      .isLocalActor = [this](const std::string& id) { return _bridge->isLocalActor(id) || _bridge->isSubmitterActor(id); },
      .submit =
          [this](const sim::SimIntent& intent) {
            _runtime->submitIntent(intent);
            return true;
          },
      .retainFriendHeal =
          [this](std::span<const std::string> ids) {
            if (ids.empty()) {
              population().hero().friendHealPin().clear();
            } else {
              population().hero().friendHealPin().retainMembers(ids);
            }
          }},
      this);
  // What the state knew belongs to the world it came from.
  party.reset();
  const PartyEventSink sink{
      .showBanner = [this](const std::string& text, double seconds) { _hudState.banner.show(text, seconds); },
      .addChatSystem = [this](const std::string& text) { _hudState.chat.addSystem(text); },
      .bannerPostsToChat = true};
  const auto partyEvent = [sink](const auto& e) { (void)applyPartyEvent(sim::SimEvent(e), partyState(), sink); };
  // The HUD's own handlers already tell of an invitation and its refusal:
  // here they only change the party state, so each is said once.
  const PartyEventSink quiet{.showBanner = nullptr, .addChatSystem = nullptr, .bannerPostsToChat = true};
  const auto quietPartyEvent = [quiet](const auto& e) {
    (void)applyPartyEvent(sim::SimEvent(e), partyState(), quiet);
  };
  _bridge->on<sim::PartyUpdatedEvent>(partyEvent);
  _bridge->on<sim::PartyActionRejectedEvent>(partyEvent);
  _bridge->on<sim::PartyInviteReceivedEvent>(quietPartyEvent);
  _bridge->on<sim::PartyInviteDeclinedEvent>(quietPartyEvent);

  PlayerInspectState& inspect = playerInspectState();
  inspect.close();
  inspect.attach(PlayerInspectState::Ports{
      .localActorId = [this] { return _bridge->actorIdForLocal(); },
      .isLocalActor = [this](const std::string& id) { return _bridge->isLocalActor(id) || _bridge->isSubmitterActor(id); },
      .submit =
          [this](const sim::SimIntent& intent) {
            _runtime->submitIntent(intent);
            return true;
          },
      .localStatus = [this]() -> std::optional<PlayerInspectState::LocalStatus> {
        const sim::HeadlessActor* hero = _solo->hero();
        if (hero == nullptr) return std::nullopt;
        return PlayerInspectState::LocalStatus{
            .inCombat = hero->hasCombatStatus(),
            .walking = _solo->world().elapsedSeconds < hero->moveReadyAtSeconds};
      },
      .showBanner = [this](const std::string& text) { _hudState.banner.show(text); }});
  _bridge->on<sim::PlayerInspectedEvent>([](const sim::PlayerInspectedEvent& e) { playerInspectState().apply(e); });
}

}  // namespace quill::client
