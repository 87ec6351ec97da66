// The game view's screens over the world: the bag, docked or in its own
// frame, the ship voyage panel and the loot filter.
#include "components/game/world/game_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <exception>

#include "audio/game_audio.h"
#include "client/core/diagnostics.h"
#include "client/core/game_sfx.h"
#include "client/ui/theme.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/panels/loot_filter_dialog.h"
#include "components/game/map/online_players.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/overlays/warp_points_panel.h"
#include "components/game/panels/arena_screen.h"
#include "components/game/panels/exchange_overlay.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/panels/item_details.h"
#include "components/game/panels/market_screen.h"
#include "components/game/panels/marketplace_overlay.h"
#include "components/game/panels/night_reign_screen.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/player_trade_view.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/ship/ship_voyage_panel.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/world/dock_panes.h"
#include "components/game/world/party_views.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/regen_rules.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/actor_binding.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

InventoryOverlay* GameView::makeBagScreen(QWidget* parent, bool docked) {
  InventoryOverlay::Ports ports;
  ports.screen.hero = [this]() -> const sim::HeadlessActor* { return _solo != nullptr ? _solo->hero() : nullptr; };
  ports.screen.submit = [this](const sim::SimIntent& intent) {
    // An intent that cannot leave is said so, never dropped in silence.
    if (!_root || (_net && !_net->connected()) || !_root->runtime().canSubmitIntent()) return false;
    _root->runtime().submitIntent(intent);
    return true;
  };
  ports.screen.actorId = [] { return std::string(kLocalActorId); };
  ports.screen.banner = [this](const std::string& text) {
    if (_root) _root->hudState().banner.show(text);
  };
  ports.screen.sound = [](const std::string& key) { GameSfx::ui(key); };
  ports.screen.regenMultiplier = [this] {
    return _solo != nullptr ? sim::worldRegenMultiplier(_solo->world().worldRates()) : 1.0;
  };
  // The bind popup is the HUD's, under the screen: the screen steps aside for it.
  ports.screen.bind = [this](const sim::HeadlessInventoryEntry& entry) {
    if (_inventory != nullptr) _inventory->closeScreen();
    const sim::HeadlessActor* hero = _solo != nullptr ? _solo->hero() : nullptr;
    const ItemDetailsViewData details = ItemDetailsViewData::fromItem(entry, hero, {});
    if (_root) _root->openHotbarBindPopup(entry.itemClassId, details.name, details.bindSubtitle());
  };
  ports.dataFolder = _dataFolder;
  // The docked bag stands beside the world, not over it: no stash or chest
  // opens in it and it hands back no keyboard.
  ports.docked = docked;
  if (docked) {
    ports.overGround = [this](QPoint global) {
      if (_widget == nullptr || !_widget->isVisible()) return false;
      const QPoint local = _widget->mapFromGlobal(global);
      if (!_widget->rect().contains(local)) return false;
      // The hotbar stands over the world and takes the release itself: an
      // item let go over it stays in the bag (it is bound through its card).
      const HotbarView* bar = worldHotbar();
      return bar == nullptr || !bar->containsLocalPoint(engine::Vector2(local.x(), local.y()));
    };
  } else {
    ports.stash = &_root->stashScreen();
    ports.chest = &_root->chestScreen();
    ports.closed = [this] { focusWorld(); };
  }
  return new InventoryOverlay(std::move(ports), parent);
}

void GameView::buildInventoryScreens() {
  _inventory = makeBagScreen(this, false);
  _inventory->setGeometry(rect());
  _root->population().hero().setInventoryOpener([this] { _inventory->toggleBag(); });
  _root->setStashScreenOpener([this] { _inventory->openStash(); });
  _root->setChestScreenOpener([this] { _inventory->openChest(); });
  // The Auctioneer opens the Auction House's own window; it closes once the
  // hero walks out of talking range.
  // The last world's windows read states that went with it.
  delete _marketplace.data();
  delete _tradeInvite.data();
  delete _tradePanel.data();
  delete _exchange.data();
  _exchange = nullptr;
  MarketplaceOverlay::Ports market{.state = &_root->marketplacePanel(), .dataFolder = _dataFolder};
  market.closed = [this] { focusWorld(); };
  auto auctioneer = std::make_shared<std::string>();
  market.inReach = [this, auctioneer] { return _root && (auctioneer->empty() || _root->npcs().heroNear(*auctioneer)); };
  _marketplace = new MarketplaceOverlay(std::move(market), this);
  _marketplace->setGeometry(rect());
  // The trade with another player: its invitation over the game, its window under it.
  _tradeInvite = new PlayerTradeView(PlayerTradeView::Part::inviteBanner, _root->playerTrade(), this);
  _tradePanel = new PlayerTradeView(PlayerTradeView::Part::panel, _root->playerTrade(), this);
  _tradePanel->releaseKeys = [this] { focusWorld(); };
  _tradePanel->sessionChanged = [this] { mirrorTrade(); };
  _tradePanel->passKey = [this](QKeyEvent* event) {
    if (_widget == nullptr) return false;
    _widget->setFocus();
    QApplication::sendEvent(_widget, event);
    return event->isAccepted();
  };
  _layers->add(GameLayer::tradeInvite, _tradePanel);
  _layers->add(GameLayer::tradeInvite, _tradeInvite);
  // An exchange desk opens its own window; the trade is the desk's story answer.
  if (!_exchangeState) _exchangeState = std::make_unique<ExchangeOverlayState>();
  _exchangeState->onSubmit = [this](const sim::StoryChoiceIntent& intent) {
    if (!_root || (_net && !_net->connected()) || !_root->runtime().canSubmitIntent()) return;
    _root->runtime().submitIntent(sim::simIntentWithActorId(intent, _root->bridge().actorIdForLocal()));
  };
  ExchangeOverlay::Ports desk{.state = _exchangeState.get(), .dataFolder = _dataFolder};
  desk.title = [](const std::string& npcId) {
    const sim::NpcCatalogEntry* npc = sim::NpcCatalog::byId(npcId);
    return npc != nullptr ? std::string(npc->name) : std::string("Trader");
  };
  desk.held = [this](std::int64_t classId) {
    const sim::HeadlessActor* hero = _solo != nullptr ? _solo->hero() : nullptr;
    std::int64_t n = 0;
    if (hero != nullptr) {
      for (const auto& e : hero->inventory) n += e.itemClassId == classId ? e.count : 0;
    }
    return n;
  };
  desk.closed = [this] { focusWorld(); };
  desk.inReach = [this] { return _root && _exchangeState && _root->npcs().heroNear(_exchangeState->npcId()); };
  _exchange = new ExchangeOverlay(std::move(desk), this);
  _exchange->setGeometry(rect());
  _root->npcs().redirectScreen(NpcScreen::exchange,
                               [this](const NpcScreenRequest& request) { _exchange->openDesk(request.npcId); });
  _root->npcs().redirectScreen(NpcScreen::marketplace, [this, auctioneer](const NpcScreenRequest& request) {
    *auctioneer = request.npcId;
    _marketplace->openPanel();
  });
  _root->setInventoryChanged([this] {
    _inventory->notifier().notify();
    if (_dockedBag != nullptr) _dockedBag->notifier().notify();
  });
}

void GameView::wireShipVoyage() {
  ShipVoyageOverlayState& voyage = shipVoyageOverlayState();
  // A captain's service opens the panel under the captain's name.
  _root->npcs().redirectScreen(NpcScreen::shipVoyage, [](const NpcScreenRequest& request) {
    shipVoyageOverlayState().open(request.title.empty() ? std::nullopt : std::optional<std::string>(request.title));
  });
  _shipVoyageWatch = Subscription(voyage, [this] {
    if (_overlay == nullptr) return;
    TopOverlayStateManager& manager = _overlay->manager();
    const bool open = shipVoyageOverlayState().isOpen();
    if (open && !manager.isOpen(TopPanel::shipVoyage)) {
      // A chart read from the bag takes the screen: the bag makes way, as
      // the chronicle does, so no screen is left open behind the panel
      // without the keys that close it.
      if (_inventory != nullptr && _inventory->isScreenOpen() && !_inventory->isDocked()) _inventory->closeScreen();
      manager.open(TopPanel::shipVoyage);
    }
    if (!open && manager.isOpen(TopPanel::shipVoyage)) manager.release(TopPanel::shipVoyage);
  });
  _overlay->setPanelScreen(TopPanel::shipVoyage, [this](QWidget* parent, TopOverlayStateManager& manager) -> QWidget* {
    if (!_root) return nullptr;
    ShipVoyagePanel::Ports ports;
    ports.hero = [this]() -> const sim::HeadlessActor* { return _root ? _root->solo().hero() : nullptr; };
    ports.land = [this]() -> const sim::Land* {
      const sim::HeadlessActor* hero = _root ? _root->solo().hero() : nullptr;
      return hero != nullptr ? _root->solo().world().landForFloor(hero->floorId) : nullptr;
    };
    if (_root->runtime().canSubmitIntent()) {
      ports.submit = [this](const sim::SailShipIntent& intent) {
        if (!_root || (_net && !_net->connected())) return;
        _root->runtime().submitIntent(sim::simIntentWithActorId(intent, _root->bridge().actorIdForLocal()));
      };
    }
    ports.close = [&manager] { manager.close(TopPanel::shipVoyage); };
    return new ShipVoyagePanel(shipVoyageOverlayState(), std::move(ports), parent);
  });
  // The warp points list, dropped down from the HUD (T).
  _overlay->setPanelScreen(TopPanel::warpPoints, [this](QWidget* parent, TopOverlayStateManager& manager) -> QWidget* {
    if (!_root) return nullptr;
    WarpPointsPanel::Ports ports;
    ports.hero = [this]() -> const sim::HeadlessActor* { return _root ? _root->solo().hero() : nullptr; };
    ports.land = [this]() -> const sim::Land* {
      const sim::HeadlessActor* hero = _root ? _root->solo().hero() : nullptr;
      return hero != nullptr ? _root->solo().world().landForFloor(hero->floorId) : nullptr;
    };
    if (_root->runtime().canSubmitIntent()) {
      ports.submit = [this](const sim::WarpTeleportStoneIntent& intent) {
        if (!_root || (_net && !_net->connected())) return;
        _root->runtime().submitIntent(sim::simIntentWithActorId(intent, _root->bridge().actorIdForLocal()));
      };
    }
    ports.close = [&manager] { manager.close(TopPanel::warpPoints); };
    ports.trigger = [this]() -> std::optional<QRect> {
      if (_warpButton == nullptr) return std::nullopt;
      // Put aside by a screen that has just closed, it is back where it
      // stood at the next frame: the list drops down from there at once.
      const bool returning =
          !topPanelInFront() &&
          std::find(_buttonsAside.begin(), _buttonsAside.end(), _warpButton.data()) != _buttonsAside.end();
      if (!_warpButton->isVisible() && !returning) return std::nullopt;
      return _warpButton->geometry();
    };
    ports.hudRegion = [this] { return warpListHudRegion(); };
    _warpList = new WarpPointsPanel(std::move(ports), parent);
    return _warpList.data();
  });
  // The HUD's own button for the list, with the look of its open state.
  _warpButton = new WarpPointsButton(
      [this] {
        if (_overlay == nullptr) return;
        TopOverlayStateManager& m = _overlay->manager();
        if (m.isOpen(TopPanel::warpPoints)) {
          m.close(TopPanel::warpPoints);
        } else {
          m.open(TopPanel::warpPoints);
        }
      },
      this);
  _warpButton->show();
  (void)_overlay->manager().addListener([this] {
    if (_warpButton != nullptr && _overlay != nullptr) {
      _warpButton->setOpen(_overlay->manager().isOpen(TopPanel::warpPoints));
    }
  });
}

QDialog* GameView::lootFilterDialog() const {
  return _lootFilter.data();
}

void GameView::openLootFilter() {
  if (_lootFilter) {
    _lootFilter->raise();
    return;
  }
  const sim::HeadlessActor* hero = _solo != nullptr ? _solo->hero() : nullptr;
  if (hero == nullptr || _root == nullptr) return;
  auto* dialog = new LootFilterDialog(
      hero->lootFilter,
      [this](const sim::SetLootFilterIntent& intent) {
        if (_lootFilterStore.write) _lootFilterStore.write(intent.filter);
        if (_root) (void)_root->bridge().submitAndApply(intent);
      },
      this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  _lootFilter = dialog;
  // Closed, it hands the keyboard back to the world.
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    // A panel drawn inside the view is not a window that closing deletes.
    dialog->deleteLater();
    focusWorld();
  });
  dialog->open();
  // Opened by a held key the world had, it takes the keyboard itself, so
  // Escape closes it rather than reaching the view behind (the settings).
  dialog->setFocus(Qt::OtherFocusReason);
}

}  // namespace quill::client
