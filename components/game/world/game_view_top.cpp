// The game view's top of the screen: the overlay over the world (the panels
// it mirrors, a trade, the link's trouble), the top bar and the world map.
#include "components/game/world/game_view.h"

#include <QApplication>
#include <QDateTime>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "audio/game_audio.h"
#include "client/core/diagnostics.h"
#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/settings/game_ui_settings.h"
#include "client/ui/theme.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/hud/death_overlay.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/right_pane_metrics.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/forge/forge_station_state.h"
#include "components/game/forge/holy_forge_screen_view.h"
#include "components/game/forge/occultist_screen_view.h"
#include "components/game/forge/salvage_overlay_state.h"
#include "components/game/forge/salvage_screen_view.h"
#include "components/game/forge/upgrade_success_overlay.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/chat_panel.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/panels/altar_overlays.h"
#include "components/game/map/online_players.h"
#include "components/game/map/world_map_screen.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/overlays/warp_points_panel.h"
#include "components/game/panels/arena_screen.h"
#include "components/game/panels/exchange_overlay.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/panels/item_details.h"
#include "components/game/panels/market_screen.h"
#include "components/game/panels/marketplace_overlay.h"
#include "components/game/panels/night_reign_screen.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/panel_phrase.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/player_trade_view.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/shop_screen_view.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/party/night_reign_widgets.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/ship/ship_voyage_panel.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/story/chronicle_overlay.h"
#include "components/game/story/quest_complete_overlay.h"
#include "components/game/world/arena_victory_overlay.h"
#include "components/game/world/boot_backdrop.h"
#include "components/game/world/dock_panes.h"
#include "components/game/world/game_top_bar_view.h"
#include "components/game/world/game_view_internal.h"
#include "components/game/world/party_views.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/world_root.h"
#include "engine/events/keyboard.h"
#include "engine/qt/game_widget.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/regen_rules.h"
#include "sim/progression/hunter_class.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

void GameView::makeTopOverlay() {
  TopOverlayPorts ports;
  ports.unfocusGame = [this] {
    // A window left inactive (a closed dialog, no window manager) still
    // sends its keys to its own focus widget while Qt reports none: the
    // game holding that keyboard gives it up all the same.
    if (_widget == nullptr || keyboardHolder(this) != _widget) return;
    // A panel the world draws (an NPC's counter, a dialogue) takes its keys
    // through the world, which keeps the keyboard for it.
    if (_overlay != nullptr) {
      const std::optional<TopPanel> shown = shownTopPanel(_overlay->manager());
      if (shown && _overlay->drawnByWorld(*shown)) return;
      // The merchant's counter keeps its keys in the world, as the world's panels do.
      if (shown == TopPanel::shop && _overlay->manager().shopVendor() == ShopVendor::ulf) return;
    }
    _widget->clearFocus();
  };
  ports.gameCanFocus = [this] { return _widget != nullptr && _widget->isVisible(); };
  ports.focusGame = [this] {
    // A text field that took the keyboard meanwhile keeps it.
    if (_widget != nullptr && !textEntryHasFocus(this)) focusWorld();
  };
  ports.afterFrame = [this](std::function<void()> task) { QTimer::singleShot(0, this, std::move(task)); };
  ports.playSound = [this](std::string_view key) {
    if (_playCue) _playCue(key);
  };
  const auto closeWorldPanels = [this] {
    if (_root) _root->npcs().closePanels();
  };
  for (TopPanel panel : {TopPanel::shop, TopPanel::dialogue, TopPanel::questBoard, TopPanel::stash,
                         TopPanel::marketplace, TopPanel::arena, TopPanel::nightReign}) {
    ports.closeSource[TopOverlayStateManager::index(panel)] = closeWorldPanels;
  }
  ports.closeSource[TopOverlayStateManager::index(TopPanel::salvage)] = [] { salvageOverlayStateManager().close(); };
  ports.closeSource[TopOverlayStateManager::index(TopPanel::shipVoyage)] = [] {
    if (shipVoyageOverlayState().isOpen()) shipVoyageOverlayState().close();
  };
  // Closing the forge's panel closes its report board's flag too.
  ports.closeSource[TopOverlayStateManager::index(TopPanel::highForge)] = [] {
    highForgeOverlayStateManager().setOpen(false);
  };
  ports.closeSource[TopOverlayStateManager::index(TopPanel::occultist)] = [] {
    occultistOverlayStateManager().setOpen(false);
  };
  ports.openNightReignPopup = [this] {
    if (_root) _root->openNightReignScreen();
  };
  ports.cancelTrade = [this] {
    if (_root && _root->playerTrade().active()) _root->playerTrade().cancelTrade();
  };
  _overlay = new TopOverlayView(std::move(ports), this);
  if (_makeSocialPanel) _overlay->setPanelScreen(TopPanel::social, _makeSocialPanel);
  // The merchant's counter and the personal shop (K) are one screen over the world.
  _overlay->setPanelScreen(TopPanel::shop, [this](QWidget* parent, TopOverlayStateManager& manager) -> QWidget* {
    if (!_root) return nullptr;
    auto* shop = new ShopScreenView(_root->npcs().shop(), manager, parent);
    shop->setBagCapacity([this]() -> std::int64_t {
      const sim::HeadlessActor* hero = _root ? _root->solo().hero() : nullptr;
      return hero != nullptr ? _root->solo().world().bagCapacity(*hero) : 0;
    });
    return shop;
  });
  _overlay->setPanelScreen(TopPanel::highForge, [this](QWidget* parent, TopOverlayStateManager& manager) -> QWidget* {
    if (!_root) return nullptr;
    HolyForgePanelState::Ports forgePorts;
    forgePorts.hero = [this] { return _root ? _root->solo().hero() : nullptr; };
    forgePorts.actorId = [this] { return _root ? _root->bridge().actorIdForLocal() : std::string(); };
    if (_root->runtime().canSubmitIntent()) {
      forgePorts.submit = [this](const sim::SimIntent& intent) {
        if (_root) _root->runtime().submitIntent(intent);
      };
    }
    forgePorts.playSound = [](std::string_view key) { GameSfx::ui(key); };
    auto* forge = new HolyForgeScreenView(std::move(forgePorts), highForgeOverlayStateManager(), manager, parent);
    forge->setBagCapacity([this]() -> std::int64_t {
      const sim::HeadlessActor* hero = _root ? _root->solo().hero() : nullptr;
      return hero != nullptr ? _root->solo().world().bagCapacity(*hero) : 0;
    });
    return forge;
  });
  // An Occultist's panel: a learned rite bound into a crafted item.
  _overlay->setPanelScreen(TopPanel::occultist, [this](QWidget* parent, TopOverlayStateManager& manager) -> QWidget* {
    if (!_root) return nullptr;
    ForgeInfuseState::Ports infusePorts;
    infusePorts.hero = [this] { return _root ? _root->solo().hero() : nullptr; };
    infusePorts.actorId = [this] { return _root ? _root->bridge().actorIdForLocal() : std::string(); };
    if (_root->runtime().canSubmitIntent()) {
      infusePorts.submit = [this](const sim::SimIntent& intent) {
        if (_root) _root->runtime().submitIntent(intent);
      };
    }
    infusePorts.banner = [this](const std::string& text) {
      if (_root) _root->hudState().banner.show(phrase(text));
    };
    infusePorts.playSound = [](std::string_view key) { GameSfx::ui(key); };
    return new OccultistScreenView(std::move(infusePorts), highForgeOverlayStateManager(),
                                   occultistOverlayStateManager(), manager, parent);
  });
  _overlay->setPanelScreen(TopPanel::salvage, [this](QWidget* parent, TopOverlayStateManager& manager) -> QWidget* {
    if (!_root) return nullptr;
    SalvagePanelState::Ports salvagePorts;
    salvagePorts.hero = [this] { return _root ? _root->solo().hero() : nullptr; };
    salvagePorts.actorId = [this] { return _root ? _root->bridge().actorIdForLocal() : std::string(); };
    if (_root->runtime().canSubmitIntent()) {
      salvagePorts.submit = [this](const sim::SimIntent& intent) {
        if (_root) _root->runtime().submitIntent(intent);
      };
    }
    auto* salvage = new SalvageScreenView(std::move(salvagePorts), salvageOverlayStateManager(), manager, parent);
    salvage->setBagCapacity([this]() -> std::int64_t {
      const sim::HeadlessActor* hero = _root ? _root->solo().hero() : nullptr;
      return hero != nullptr ? _root->solo().world().bagCapacity(*hero) : 0;
    });
    return salvage;
  });
  // A successful upgrade is celebrated over everything, one card at a time.
  _layers->add(GameLayer::upgradeSuccess, new UpgradeSuccessOverlay(upgradeSuccessState(), this));
  // The space action beside the Holy Forge opens its panel.
  if (_root) {
    InteractionPanels panels = _root->population().hero().interactionPanels();
    panels.openHolyForge = [this] {
      highForgeOverlayStateManager().open();
      if (_overlay != nullptr) _overlay->manager().open(TopPanel::highForge);
    };
    _root->population().hero().setInteractionPanels(std::move(panels));
  }
  for (TopPanel panel : {TopPanel::dialogue, TopPanel::questBoard, TopPanel::stash, TopPanel::marketplace,
                         TopPanel::arena, TopPanel::nightReign, TopPanel::playerTrade}) {
    _overlay->setPanelDrawnByWorld(panel, [] { return true; });
  }
  TopOverlayKeyPorts& keys = _overlay->keyPorts();
  keys.typing = [this] { return textEntryHasFocus(this); };
  // Escape closes an open altar, unless an offering is on its way.
  keys.offerAltarShowing = [this] { return _heroControls != nullptr && _heroControls->offerAltar().isOpen(); };
  keys.offerAltarSubmitting = [this] {
    return _heroControls != nullptr && _heroControls->offerAltar().selection().isSubmitting();
  };
  keys.closeOfferAltar = [this] {
    if (_heroControls != nullptr) _heroControls->offerAltar().close();
  };
  keys.summonAltarShowing = [this] { return _heroControls != nullptr && _heroControls->summonAltar().isOpen(); };
  keys.summonAltarSubmitting = [this] {
    return _heroControls != nullptr && _heroControls->summonAltar().selection().isSubmitting();
  };
  keys.closeSummonAltar = [this] {
    if (_heroControls != nullptr) _heroControls->summonAltar().close();
  };
  // The trade's gold dialog takes every key, Escape included (it closes the
  // dialog, not the trade).
  keys.worldTyping = [this] {
    return (_root && _root->npcs().typing()) || (_tradePanel != nullptr && _tradePanel->goldDialogOpen());
  };
  keys.chatOpen = [this] { return _chatEntry->isVisible(); };
  keys.chatTyped = [this] { return _chatEntry->text().toStdString(); };
  keys.focusChatInput = [this] { openChat(); };
  keys.unfocusChat = [this] {
    if (QWidget* focused = keyboardHolder(this)) focused->clearFocus();
  };
  keys.closeChat = [this] { closeChatLine(); };
  keys.submitChat = [this] { sayChatLine(); };
  keys.settingsOpen = [this] { return _settingsShown && _settingsShown(); };
  keys.openSettings = [this] {
    if (_openSettings && !noticeInFront()) _openSettings();
  };
  keys.dismissSettings = [this] {
    if (_dismissSettings) _dismissSettings();
  };
  keys.dismissPlayerMenu = [] { return playerActionMenuState().dismiss(); };
  keys.worldTakesEscape = [this] { return _root && _root->population().hero().target() != nullptr; };
  // The death screen's key works whichever widget holds the keyboard.
  keys.startOver = [this] {
    if (!_root || !_root->population().hero().dead()) return false;
    (void)_root->population().hero().respawn();
    return true;
  };
  keys.gameHasPrimaryFocus = [this] { return _widget != nullptr && keyboardHolder(this) == _widget; };
  keys.hotkeysSuppressed = [this] { return hotkeysSuppressed(); };
  keys.hasCharacter = [this] { return _root != nullptr; };
  // The real map is the view's own; the layer only opens and closes it.
  keys.worldMapOpen = [] { return WorldMapOverlayState::instance().isOpen(); };
  keys.openWorldMap = [this] {
    if (!WorldMapOverlayState::instance().isOpen()) toggleWorldMap();
  };
  keys.closeWorldMap = [] { WorldMapOverlayState::instance().close(); };
  // The bag, the character sheet and the spellbook are real screens with
  // keys of their own: while one is in front every shortcut is its (its
  // letter and Escape close it), and over the bare world their letters go
  // on to the world and the hero, which open them.
  _overlay->setKeyOverride([this](HudKey key) -> std::optional<bool> {
    // The lost link's screen holds every key until the link is back.
    if (_connectionLost != nullptr && _connectionLost->isVisible()) return false;
    if (!_root) return std::nullopt;
    // The hotbar's bind popup is modal in the world: Enter binds, Escape
    // closes it, and no shortcut goes past it.
    if (_root->hotbarBindPopup().isOpen()) return false;
    // The world map lies over every screen: Escape and M close it first.
    if (WorldMapOverlayState::instance().isOpen()) return std::nullopt;
    // The settings in front keep every letter from the world beneath.
    if (_settingsShown && _settingsShown()) return std::nullopt;
    SpellbookState& book = _root->spellbook();
    if (key == HudKey::p && book.isOpen()) {
      book.close();
      return true;
    }
    const bool screenInFront = (_inventory != nullptr && _inventory->isScreenOpen()) ||
                               (_marketplace != nullptr && _marketplace->isPanelOpen()) ||
                               (_tradePanel != nullptr && _tradePanel->goldDialogOpen()) ||
                               (_exchange != nullptr && _exchange->isDeskOpen()) || book.isOpen() ||
                               _root->characterPanel().isOpen() || _root->chronicle().isOpen();
    if (screenInFront) return key == HudKey::m ? std::nullopt : std::optional<bool>(false);
    if (key != HudKey::i && key != HudKey::c && key != HudKey::p && key != HudKey::j) return std::nullopt;
    // A card, an NPC's panel or a text field in front: the layer judges.
    if (_overlay->manager().hasOverlayOpen() || hotkeysSuppressed() || textEntryHasFocus(this) ||
        WorldMapOverlayState::instance().isOpen())
      return std::nullopt;
    return false;
  });
  // A sheet's letter the layer is handed opens the world's own sheet, as
  // the top bar's buttons do, never a card in its place; under the world
  // map it opens nothing, as the bag's letter does there.
  const auto openSheet = [this](auto open) {
    return [this, open] {
      if (!_root || WorldMapOverlayState::instance().isOpen() || topPanelInFront()) return;
      open(*_root);
      focusWorld();
    };
  };
  keys.openCharacter = openSheet([](GameWorldRoot& root) { root.characterPanel().open(); });
  keys.openSpellbook = openSheet([](GameWorldRoot& root) { root.spellbook().open(); });
  keys.openChronicle = openSheet([](GameWorldRoot& root) { root.chronicle().open(); });
  keys.spaceAction = [this] {
    if (_root) (void)_root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::space, {}}, {});
  };
  // The chat input giving the keyboard back with no panel open hands it to
  // the world again.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (_overlay == nullptr) return;
    if (old == _chatEntry && now != _chatEntry && !_overlay->manager().hasOverlayOpen()) {
      _overlay->manager().restoreGameFocus();
    }
  });
  wireShipVoyage();
}

void GameView::followLinkTrouble() {
  const std::optional<LinkTrouble> trouble = _linkTrouble ? _linkTrouble() : std::nullopt;
  if (!trouble && _connectionLost == nullptr) return;
  if (_connectionLost == nullptr) {
    _connectionLost = new ConnectionLostOverlay(this);
    _layers->add(GameLayer::connectionLost, _connectionLost);
  }
  const bool wasShown = _connectionLost->isVisible();
  _connectionLost->follow(trouble);
  // The keys go to the screen while it stands, and back to the world after.
  if (trouble && !wasShown) {
    _connectionLost->setFocus();
  } else if (!trouble && wasShown) {
    focusWorld();
  }
  // The server may have dropped the party while the link was down (a
  // restarted one keeps none): it is asked which party stands, also after
  // a drop too short for the overlay to show.
  if (trouble) {
    _linkTroubled = true;
  } else if (_linkTroubled) {
    _linkTroubled = false;
    partyState().requestSync();
  }
}

void GameView::mirrorWorldPanels() {
  followLinkTrouble();
  followSpellNoticeHint();
  // The settings and the top bar's height may have moved the docks.
  applyScreenLayout(false);
  dockHotbar();
  if (_rightDock != nullptr && _solo != nullptr) {
    // The docked sections follow the hero four times a second; each repaints
    // only when what it shows changed.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (_dockShownAtMs < 0 || now - _dockShownAtMs >= 250) {
      _dockShownAtMs = now;
      if (const sim::HeadlessActor* hero = _solo->hero()) {
        _rightDock->showHero(dockedHeroViewOf(
            *hero,
            sim::Timestamp(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::milliseconds(now))),
            &_root->characterPanel().combatDisplay()));
      }
    }
  }
  // A screen or panel in front takes the top bar's place until it closes.
  _topBar->setVisible(_root != nullptr && !_failed && !hudCovered());
  followMessageBehindPanels();
  _topBar->refresh();
  setWorldButtonsAside(_root != nullptr && hudCovered());
  // Another language chosen in play: the buttons under the bar say it too,
  // where they kept the words of the language they were made in.
  if (_buttonsRevision != L10n::revision()) {
    _buttonsRevision = L10n::revision();
    if (!_failed) _leaveButton->setText(L10n::render(QStringLiteral("Leave")));
    if (_coopButton != nullptr) _coopButton->setText(L10n::render(QStringLiteral("Host co-op")));
    // The room's chip was worded when the room last changed.
    if (_coopRoomCode != nullptr) showCoopRoom();
    resizeEvent(nullptr);
  }
  // The night reign's chip stands in the column under the bar, over the
  // world: a screen in front covers it as it covers the bar.
  if (_nightReignButton != nullptr) {
    if (hudCovered()) {
      _nightReignButton->hide();
    } else if (_nightReignButton->isHidden()) {
      _nightReignButton->refresh();
    }
  }
  if (_overlay == nullptr || !_root) return;
  NpcInteraction& npcs = _root->npcs();
  TopOverlayStateManager& manager = _overlay->manager();
  const PanelScreen* screen = npcs.openPanelScreen();
  manager.mirror(TopPanel::dialogue, npcs.dialogue().isOpen());
  // The counter is the NPC's; the personal shop the player opened stays.
  const bool merchant = npcs.shop().isOpen() && !npcs.shop().personal();
  if (merchant || manager.shopVendor() == ShopVendor::ulf) manager.mirror(TopPanel::shop, merchant);
  // The forge's board was opened (beside the forge, or by its keeper): its panel follows.
  if (highForgeOverlayStateManager().isOpen() && !manager.isOpen(TopPanel::highForge)) {
    manager.open(TopPanel::highForge);
  }
  if (salvageOverlayStateManager().isOpen() && !manager.isOpen(TopPanel::salvage)) manager.open(TopPanel::salvage);
  // An Occultist the hero turned to: the infusion panel follows its board.
  if (occultistOverlayStateManager().isOpen() && !manager.isOpen(TopPanel::occultist)) {
    manager.open(TopPanel::occultist);
  }
  manager.mirror(TopPanel::questBoard, screen == &_root->questBoard());
  manager.mirror(TopPanel::stash, screen == &_root->stashScreen());
  manager.mirror(TopPanel::marketplace,
                 screen == &_root->marketScreen() || (_marketplace != nullptr && _marketplace->isPanelOpen()));
  manager.mirror(TopPanel::arena, screen == &_root->arenaScreen());
  manager.mirror(TopPanel::nightReign, screen == &_root->nightReignScreen());
  mirrorTrade();
  soundOwnScreens();
}

void GameView::soundOwnScreens() {
  std::set<SfxPanel> open;
  if (_inventory != nullptr && _inventory->isScreenOpen()) open.insert(SfxPanel::inventory);
  if (_root->spellbook().isOpen()) open.insert(SfxPanel::spellbook);
  if (_root->characterPanel().isOpen()) open.insert(SfxPanel::character);
  if (_root->chronicle().isOpen()) open.insert(SfxPanel::chronicle);
  if (open == _ownScreensOpen) return;
  const std::optional<std::string> sound = SfxUi::panelChange(_ownScreensOpen, open);
  _ownScreensOpen = std::move(open);
  if (sound && _playCue) _playCue(*sound);
}

void GameView::mirrorTrade() {
  if (_overlay == nullptr || !_root) return;
  // A trade session stands as a panel of its own over whatever is open, so
  // Escape closes it in the panels' order, and closing it ends the trade.
  // It follows the session as it changes, not a frame later: an Escape
  // pressed as the window appears ends the trade too.
  TopOverlayStateManager& manager = _overlay->manager();
  const bool trading = _root->playerTrade().active();
  if (trading != manager.isOpen(TopPanel::playerTrade)) manager.mirror(TopPanel::playerTrade, trading);
}

void GameView::setSettingsOpener(std::function<void()> open) {
  _openSettings = std::move(open);
  _topBar->refresh();
}

QPushButton* GameView::settingsButton() const {
  return _openSettings ? _topBar->button("game-settings-button") : nullptr;
}

void GameView::makeTopBar() {
  GameTopBarPorts ports;
  const auto hero = [this]() -> const sim::HeadlessActor* { return _solo != nullptr ? _solo->hero() : nullptr; };
  ports.className = [hero] {
    const sim::HeadlessActor* a = hero();
    if (a == nullptr) return std::string("Hunter");
    // The class none is named "Hunter", as the save card names it.
    return std::string(sim::hunterClassDisplayName(sim::hunterClassFromId(a->hunterClassId)));
  };
  ports.level = [hero]() -> std::int64_t {
    const sim::HeadlessActor* a = hero();
    return a != nullptr ? a->level() : 1;
  };
  ports.unspentSkillPoints = [hero]() -> std::int64_t {
    const sim::HeadlessActor* a = hero();
    return a != nullptr ? unspentSkillPoints(*a) : 0;
  };
  // The dot speaks of a server's link; a solo world has none.
  ports.connection = [this]() -> std::optional<TopBarConnection> {
    if (!_net || !_net->connected() || !_connection) return std::nullopt;
    return _connection();
  };
  ports.chatVisible = [this] { return _chatEntry != nullptr && _chatEntry->isVisible(); };
  ports.unreadPrivate = [this] { return _root && _root->hudState().chat.hasUnreadPrivate(); };
  ports.pendingFriendRequest = [this] { return _pendingFriendRequest && _pendingFriendRequest(); };
  ports.pvpEnabled = [this] { return _pvpEnabled && _pvpEnabled(); };
  ports.togglePvp = [this] {
    if (_setPvpEnabled) _setPvpEnabled(!(_pvpEnabled && _pvpEnabled()));
  };
  ports.mobile = [this] { return _uiSettings != nullptr && _uiSettings->scheme() == ControlScheme::mobile; };
  // A short window takes the compact bar: the rows under the hero's bars
  // would leave no room for the messages above the chat line.
  // Without a choice of the player's own the bar is compact exactly when
  // the right pane, under the full bar, has no room for the spell list:
  // the rows the compact bar saves give the pane that room.
  ports.compact = [this] {
    if (_uiSettings != nullptr) {
      _uiSettings->rightPaneHasRoomForSpells =
          rightPaneHasRoomForSpells(&_layout, gameTopBarHeight().value(), gameTopBarFullHeight().value());
    }
    return height() < kShortViewHeight || (_uiSettings != nullptr && _uiSettings->compactTopBarFor());
  };
  ports.collapsed = [this] { return _uiSettings != nullptr && _uiSettings->topBarCollapsedNow(); };
  ports.setCollapsed = [this](bool collapsed) {
    if (_uiSettings != nullptr) _uiSettings->setTopBarCollapsed(collapsed);
    resizeEvent(nullptr);
  };
  // The buttons open what the letters open.
  // Each sounds at once, so the button's own click stays silent.
  ports.openInventory = [this] {
    if (_inventory != nullptr && !_inventory->isScreenOpen() && !topPanelInFront()) _inventory->toggleBag();
    if (_root) soundOwnScreens();
  };
  // The sheets the world draws take their keys (Escape, their letter)
  // through the world, which an open warp list took the keyboard from.
  ports.openSpellbook = [this] {
    if (!_root || topPanelInFront()) return;
    _root->spellbook().open();
    soundOwnScreens();
    focusWorld();
  };
  ports.openShop = [this] {
    if (_overlay != nullptr && !topPanelInFront()) _overlay->manager().openShop(ShopVendor::personal);
  };
  ports.openSocial = [this] {
    if (_overlay != nullptr && !topPanelInFront()) _overlay->manager().open(TopPanel::social);
  };
  ports.openCharacter = [this] {
    if (!_root || topPanelInFront()) return;
    _root->characterPanel().open();
    soundOwnScreens();
    focusWorld();
  };
  ports.toggleChat = [this] {
    if (_chatEntry->isVisible()) {
      closeChatLine();
      focusWorld();
    } else {
      openChat();
    }
  };
  ports.openSettings = [this] {
    if (_openSettings) _openSettings();
  };
  ports.settingsAvailable = [this] { return static_cast<bool>(_openSettings); };
  _topBar = new GameTopBarView(std::move(ports), this);
  _chatButton = _topBar->button("game-chat-button");
  _topBar->setVisible(false);
}

void GameView::setWorldButtonsAside(bool aside) {
  if (!aside) {
    if (!_worldButtonsAside) return;
    _worldButtonsAside = false;
    if (_minimap != nullptr) _minimap->coverBehindPanel(false);
    for (const QPointer<QWidget>& w : _buttonsAside) {
      if (w) w->show();
    }
    _buttonsAside.clear();
    if (_warpList) _warpList->place();
    return;
  }
  const bool turning = !_worldButtonsAside;
  _worldButtonsAside = true;
  // Each frame while aside: one that its own code showed again goes too.
  // The chat is the HUD's as well: its log and line would lie over the
  // sheets the world draws (the character sheet, the spellbook). The warp
  // list's button goes with the rest, and the list, which drops down from
  // it, hides with it until the panel in front closes.
  // The minimap lays itself out on every poll, between frames: it keeps
  // itself hidden rather than being hidden again a frame late.
  if (_minimap != nullptr) _minimap->coverBehindPanel(true);
  for (QWidget* w : std::initializer_list<QWidget*>{_leaveButton, _coopButton, _coopRoomCode, _warpButton.data(),
                                                    _partyHud, _chatPanel, _chatEntry}) {
    if (w == nullptr || !w->isVisible()) continue;
    w->hide();
    if (std::find(_buttonsAside.begin(), _buttonsAside.end(), w) == _buttonsAside.end()) _buttonsAside.emplace_back(w);
  }
  if (turning && _warpList) _warpList->place();
}

QRegion GameView::warpListHudRegion() const {
  QRegion hud;
  if (_topBar->navRow()->isVisible() || _topBar->rightRow()->isVisible()) hud += QRect(0, 0, width(), _topBar->bottom());
  for (const QWidget* w : std::initializer_list<const QWidget*>{
           _leaveButton, _coopButton, _coopRoomCode, _minimap, _warpButton.data(), _partyHud, _chatPanel, _chatEntry,
           _nightReignButton}) {
    if (w != nullptr && w->isVisible()) hud += w->geometry();
  }
  return hud;
}

bool GameView::hotkeysSuppressed() const {
  return (_chatEntry != nullptr && keyboardHolder(this) == _chatEntry) ||
         (_overlay != nullptr && _overlay->manager().hasOverlayOpen());
}

void GameView::followMessageBehindPanels() {
  // A screen or dialogue in front is being read: a floor's name or a refusal
  // told meanwhile waits behind it for what is left of its time, instead of
  // lying over its lines (a dialogue's last choices, where it stood).
  const bool wanted = _messageTimer->isActive() && !hudCovered();
  if (wanted == _message->isVisible()) return;
  _message->setVisible(wanted);
  if (wanted) _layers->restack();
}

bool GameView::topPanelInFront() const {
  // A real screen or a card in front keeps the world's buttons from opening
  // another. The warp list is no screen: the HUD stays around it.
  return (_overlay != nullptr && _overlay->manager().hasPanelInFront()) ||
         (_inventory != nullptr && _inventory->isScreenOpen()) || (_root && _root->spellbook().isOpen()) ||
         (_root && _root->characterPanel().isOpen()) || (_root && _root->chronicle().isOpen());
}

bool GameView::hudCovered() const {
  // The veil tells where the hero is going; the name of the floor arrived
  // at, told while it still stands, shows once it lifts.
  return topPanelInFront() || (_root && travelState().active());
}

void GameView::toggleWorldMap() {
  WorldMapOverlayState& state = WorldMapOverlayState::instance();
  if (state.isOpen()) {
    state.close();
  } else if (_root) {
    state.open(_root->floorId());
  }
}

void GameView::onWorldMapChanged() {
  const auto& floor = WorldMapOverlayState::instance().floorId();
  if (!floor || !_root) {
    if (_worldMap != nullptr && _worldMap->isVisible()) {
      _worldMap->hide();
      focusWorld();
    }
    return;
  }
  if (_worldMap == nullptr) {
    _worldMap = new WorldMapScreen(_root, _minimapSettings.hudScalePercent, this);
    _worldMap->setGeometry(rect());
  }
  _worldMap->showFloor(*floor);
  _layers->add(GameLayer::worldMap, _worldMap);
  _worldMap->show();
  _layers->restack();
  _worldMap->setFocus();
}

}  // namespace quill::client
