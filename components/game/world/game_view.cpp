#include "components/game/world/game_view.h"

#include "components/game/hud/chat_panel.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/story/quest_complete_overlay.h"
#include "components/game/world/activity_summon_prompt.h"
#include "components/game/world/friend_teleport_prompt.h"
#include "components/game/world/arena_victory_overlay.h"

#include "audio/game_audio.h"
#include "client/core/diagnostics.h"
#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/settings/game_ui_settings.h"
#include "client/ui/theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_panel_view.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/forge/forge_station_state.h"
#include "components/game/forge/holy_forge_screen_view.h"
#include "components/game/forge/occultist_screen_view.h"
#include "components/game/forge/salvage_overlay_state.h"
#include "components/game/forge/salvage_screen_view.h"
#include "components/game/forge/upgrade_success_overlay.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/bot_chat_commands.h"
#include "components/game/hud/death_overlay.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_state.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/right_pane_metrics.h"
#include "components/game/hud/spell_art.h"
#include "components/game/items/item_sprites.h"
#include "components/game/map/game_map.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/online_players.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/world_map_screen.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/overlays/dungeon_completion_overlay.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/overlays/kept_look_button.h"
#include "components/game/overlays/rank_reveal_overlay.h"
#include "components/game/overlays/warp_points_panel.h"
#include "components/game/panels/altar_overlays.h"
#include "components/game/panels/arena_screen.h"
#include "components/game/panels/exchange_overlay.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/panels/item_details.h"
#include "components/game/panels/loot_filter_dialog.h"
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
#include "components/game/party/arena_state.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/party/night_reign_widgets.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_action_menu_view.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/ship/ship_voyage_panel.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/story/chronicle_overlay.h"
#include "components/game/world/boot_backdrop.h"
#include "components/game/world/dismiss_on_any_input.h"
#include "components/game/world/dock_panes.h"
#include "components/game/world/game_top_bar_view.h"
#include "components/game/world/party_views.h"
#include "components/game/world/player_inspect_panel.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/world_root.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/events/keyboard.h"
#include "engine/qt/game_widget.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/item_display.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/regen_rules.h"
#include "sim/core/text.h"
#include "sim/npc/npc_catalog.h"
#include "sim/progression/hunter_class.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_session.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {

namespace {

// The in-world hour a solo world is entered at.
constexpr double kSoloBootHour = 4.5;
// The server refuses longer lines (counted in UTF-16 units, as here).
constexpr int kChatLineMaxLength = 255;
constexpr const char* kChatLineFull = "Message too long (max 255 characters).";

// What an edit leaves in a field that holds at most `limit` UTF-16 units.
// What was typed or pasted ends at the caret, so the excess is taken from
// just before it (never half a surrogate pair), and the caret follows.
struct LimitedEdit {
  QString text;
  int cursor = 0;
  bool cut = false;
};
LimitedEdit limitEdit(const QString& edited, int cursor, int limit) {
  if (edited.size() <= limit) return {edited, cursor, false};
  qsizetype from = std::max<qsizetype>(0, cursor - (edited.size() - limit));
  if (from > 0 && edited[from - 1].isHighSurrogate()) --from;
  QString text = edited.left(from) + edited.mid(cursor);
  // An edit that grew the line more than it holds before the caret (never
  // one typed or pasted) is cut from the end.
  if (text.size() > limit) text.truncate(text[limit - 1].isHighSurrogate() ? limit - 1 : limit);
  return {text, static_cast<int>(std::min<qsizetype>(from, text.size())), true};
}
// Below this height the top bar and the buttons under it take their compact forms.
constexpr int kShortViewHeight = 480;

// The dimming behind a notice, which takes every click on the world.
class TapScrim final : public QWidget {
 public:
  TapScrim(QColor colour, QWidget* parent) : QWidget(parent), _colour(colour) {}
  std::function<void()> pressed;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), _colour);
  }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (pressed) pressed();
  }

 private:
  QColor _colour;
};

// A spell's hotbar picture in a 48-pixel box.
class SpellIconBox final : public QWidget {
 public:
  explicit SpellIconBox(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }
  void setSpell(std::int64_t spellId) {
    _spellId = spellId;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const sim::SpellDef* def = sim::Spells::def(_spellId);
    if (def == nullptr) return;
    QPainter p(this);
    engine::QPainterCanvas canvas(p);
    paintSpellArt(canvas, *def, engine::Rect::fromLTWH(6, 6, 36, 36));
  }

 private:
  std::int64_t _spellId = 0;
};

// The chat line keeps the Return it said a line with. A plain line edit lets
// it travel on to the view, where the world's keys would say the line a
// second time (or ask the chat rules again, once a first asking closed and
// focus came back to the view).
class ChatEntry final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
  }
};

// A field the player types into: chat, a price, a name.
bool textEntryHasFocus() {
  const QWidget* w = QApplication::focusWidget();
  if (w == nullptr) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

}  // namespace

GameView::GameView(std::string dataFolder, std::function<void()> leave, QWidget* parent)
    : QWidget(parent), _dataFolder(std::move(dataFolder)), _leave(std::move(leave)) {
  setObjectName(QStringLiteral("game-view"));
  // Every screen of this game reads its item pictures from this folder.
  ItemSprites::setDataFolder(_dataFolder);
  // The music and ambience follow the hero while this view lives.
  audio::GameMusic::enterWorld();
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0x0A, 0x08, 0x06));
  setPalette(p);
  _bootState.changed = [this] {
    showBootState();
    // The spells wait while the world loads.
    if (_ack != nullptr) showAcknowledgement();
  };
  _bootBackdrop = new BootBackdrop(this);
  // The boot's words are put together in the player's language as they change.
  _boot = new GameUiText({}, false, this);
  _boot->setObjectName(QStringLiteral("game-boot-text"));
  _boot->setTextFormat(Qt::PlainText);
  _boot->setAlignment(Qt::AlignCenter);
  _boot->setWordWrap(true);
  _boot->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 22px; background: transparent;"));
  _message = new GameUiText({}, true, this);
  _message->setObjectName(QStringLiteral("game-message"));
  // Sign texts come from content and peers: never markup.
  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  _message->setAlignment(Qt::AlignCenter);
  _message->setStyleSheet(
      QStringLiteral("color: #EDE3D0; background: rgba(20,16,12,220); border: 1px solid #9A7A3A;"
                     " border-radius: 8px; padding: 10px; font-size: 18px;"));
  _message->hide();
  // It lies over the cards on its layer for a few seconds (a floor's name
  // over the dungeon's reward card on the way out): it tells, and lets
  // every click through to what it covers.
  _message->setAttribute(Qt::WA_TransparentForMouseEvents);
  _messageTimer = new QTimer(this);
  _messageTimer->setSingleShot(true);
  connect(_messageTimer, &QTimer::timeout, _message, &QWidget::hide);
  _ack = new QWidget(this);
  _ack->setObjectName(QStringLiteral("game-acknowledgement"));
  _ack->setAttribute(Qt::WA_StyledBackground);
  _ack->setStyleSheet(
      QStringLiteral("QWidget#game-acknowledgement { background: rgba(20,16,12,235); border: 2px solid #D4A84B;"
                     " border-radius: 10px; }"));
  auto* ackLayout = new QVBoxLayout(_ack);
  ackLayout->setContentsMargins(20, 16, 20, 16);
  ackLayout->setSpacing(10);
  _ackTitle = new GameUiText({}, true, _ack);
  _ackTitle->setObjectName(QStringLiteral("game-acknowledgement-title"));
  _ackTitle->setTextFormat(Qt::PlainText);
  _ackTitle->setAlignment(Qt::AlignCenter);
  _ackTitle->setStyleSheet(
      QStringLiteral("color: #D4A84B; font-size: 24px; font-weight: bold; background: transparent;"));
  _ackText = new GameUiText({}, true, _ack);
  _ackText->setObjectName(QStringLiteral("game-acknowledgement-text"));
  // Quest titles come from content and the server: never markup.
  _ackText->setTextFormat(Qt::PlainText);
  _ackText->setAlignment(Qt::AlignCenter);
  _ackText->setWordWrap(true);
  _ackText->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 17px; background: transparent;"));
  _ackOk = new KeptLookButton(L10n::render(QStringLiteral("OK")), _ack);
  _ackOk->setObjectName(QStringLiteral("game-acknowledgement-ok"));
  _ackOk->setStyleSheet(QStringLiteral("font-size: 16px; padding: 6px 22px;"));
  // The buttons over the game are clicked, never focused: a focused button
  // took Escape, Tab and the arrows from the game until the world was clicked.
  _ackOk->setFocusPolicy(Qt::NoFocus);
  const auto line = [this](const char* name, const QString& style) {
    auto* t = new GameUiText({}, true, _ack);
    t->setObjectName(QString::fromLatin1(name));
    t->setTextFormat(Qt::PlainText);
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    t->setStyleSheet(style + QStringLiteral(" background: transparent;"));
    return t;
  };
  _ackLead = line("game-acknowledgement-lead", QStringLiteral("color: #EDE3D0; font-size: 16px;"));
  _ackBig = line("game-acknowledgement-name", QStringLiteral("color: #D4A84B; font-size: 30px; font-weight: bold;"));
  _ackWaiting = line("game-acknowledgement-waiting", QStringLiteral("color: #8A7A66; font-size: 14px;"));
  _ackIcon = new SpellIconBox(_ack);
  _ackAll = new KeptLookButton(L10n::render(QStringLiteral("Close All")), _ack);
  _ackAll->setObjectName(QStringLiteral("game-acknowledgement-all"));
  _ackAll->setStyleSheet(QStringLiteral("font-size: 16px; padding: 6px 22px;"));
  _ackAll->setFocusPolicy(Qt::NoFocus);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  buttons->addWidget(_ackOk, 1);
  buttons->addWidget(_ackAll, 1);
  ackLayout->addWidget(_ackTitle);
  ackLayout->addWidget(_ackLead);
  ackLayout->addWidget(_ackIcon, 0, Qt::AlignCenter);
  ackLayout->addWidget(_ackBig);
  ackLayout->addWidget(_ackText);
  ackLayout->addWidget(_ackWaiting);
  ackLayout->addLayout(buttons);
  _ack->hide();
  // The world dims behind a notice; a tap there does nothing to a class
  // notice and puts away a celebration.
  _ackDim = new TapScrim(QColor::fromRgba(0xCC0C0908), this);
  _ackDim->setObjectName(QStringLiteral("game-acknowledgement-dim"));
  _ackDim->hide();
  _noticeWatch = {Subscription(classUnlockState(), [this] { showAcknowledgement(); }),
                  Subscription(spellUnlockState(), [this] { showAcknowledgement(); }),
                  Subscription(teleportStoneUnlockState(), [this] { showAcknowledgement(); })};
  connect(_ackOk, &QPushButton::clicked, this, [this] { acknowledgeShown(false); });
  connect(_ackAll, &QPushButton::clicked, this, [this] { acknowledgeShown(true); });
  _layers = new GameOverlayStack(this);
  _layers->add(GameLayer::banner, _message);
  _layers->add(GameLayer::classUnlock, _ackDim);
  _layers->add(GameLayer::classUnlock, _ack);
  _layers->add(GameLayer::rankReveal, new RankRevealOverlay(this));
  _layers->add(GameLayer::boot, _bootBackdrop);
  _layers->add(GameLayer::boot, _boot);
  _leaveButton = new KeptLookButton(L10n::render(QStringLiteral("Leave")), this);
  _leaveButton->setObjectName(QStringLiteral("game-leave-button"));
  _leaveButton->setStyleSheet(QStringLiteral("font-size: 16px; padding: 6px 14px;"));
  _leaveButton->setFocusPolicy(Qt::NoFocus);
  connect(_leaveButton, &QPushButton::clicked, this, [this] { leaveGame(); });
  makeTopBar();
  _topBarHeightWatch = Subscription(gameTopBarHeight(), [this] {
    // Told after the bar's layout; the screen's layout follows in turn.
    QMetaObject::invokeMethod(this, [this] { applyScreenLayout(false); }, Qt::QueuedConnection);
  });
  _chatEntry = new ChatEntry(this);
  _chatEntry->setObjectName(QStringLiteral("game-chat-entry"));
  // The line's own limit is kept below, where it can say that it cut what
  // was typed or pasted; a line edit's limit would swallow it silently.
  _chatEntry->hide();
  connect(_chatEntry, &QLineEdit::textEdited, this, [this](const QString& typed) {
    const LimitedEdit kept = limitEdit(typed, _chatEntry->cursorPosition(), kChatLineMaxLength);
    if (kept.cut) {
      _chatEntry->setText(kept.text);
      _chatEntry->setCursorPosition(kept.cursor);
      // A banner, seen over the open chat window whichever tab it shows; it
      // also keeps the line in the log.
      if (!_chatFullSaid && _root) _root->hudState().banner.show(kChatLineFull);
      _chatFullSaid = true;
    } else if (typed.size() < kChatLineMaxLength) {
      _chatFullSaid = false;
    }
  });
  connect(_chatEntry, &QLineEdit::textChanged, this, [this](const QString& now) {
    if (now.isEmpty()) _chatFullSaid = false;
  });
  connect(_chatEntry, &QLineEdit::returnPressed, this, [this] { sayChatLine(); });
  _leaveScope = std::make_unique<LeaveGameScope>(LeaveGameScope::Steps{
      .persist =
          [this](const LeaveGameScope::Done& done) {
            persistHero();
            // Saved once on the way out; the view may outlive the click.
            _start.reset();
            done();
          },
      // The link is the flow's: its leave callback logs out and lets it go.
      .disconnect = [](const LeaveGameScope::Done& done) { done(); },
      // Qt closes the page on the next turn of the event loop itself.
      .afterFrame = nullptr,
      .close =
          [this](const std::optional<std::string>&) {
            if (_leave) _leave();
          },
      .mounted = nullptr,
      .diag = diagnosticPrint()});
  _autosave = new QTimer(this);
  _autosave->setInterval(20'000);
  connect(_autosave, &QTimer::timeout, this, [this] { persistHero(); });
}

// Closing the window while playing saves the character as it stands.
GameView::~GameView() {
  // The overlay's listeners reach into this view; they go before its parts do.
  QObject::disconnect(qApp, nullptr, this, nullptr);
  if (_root) {
    InteractionPanels panels = _root->population().hero().interactionPanels();
    panels.openHolyForge = nullptr;
    _root->population().hero().setInteractionPanels(std::move(panels));
  }
  _shipVoyageWatch.reset();
  // The record lives on; the next world starts with the panel closed.
  if (shipVoyageOverlayState().isOpen()) shipVoyageOverlayState().close();
  delete _warpButton.data();
  delete _overlay;
  _overlay = nullptr;
  // The player menu's box reads the menu this view owns; the menu's player
  // holds this world's callbacks, which go with it.
  delete _playerActionView.data();
  _playerActionView = nullptr;
  playerActionMenuState().close();
  // The friend's request lives in the world root's state, which goes first.
  delete _friendTeleport.data();
  _friendTeleport = nullptr;
  // The trade's views listen to the world root's trade state, which goes first.
  delete _tradeInvite.data();
  _tradeInvite = nullptr;
  delete _tradePanel.data();
  _tradePanel = nullptr;
  delete _exchange.data();
  _exchange = nullptr;
  WorldMapOverlayState::instance().removeListener<&GameView::onWorldMapChanged>(this);
  WorldMapOverlayState::instance().close();
  // The night event's marks were this world's.
  NightReignMinimapMarks::instance().clear();
  persistHero();
  _noticeWatch = {};
  if (_root) _root->hudState().questComplete.changed = nullptr;
  if (_root) _root->hudState().activitySummon.changed = nullptr;
  audio::GameMusic::leaveWorld();
}

void GameView::makeTopOverlay() {
  TopOverlayPorts ports;
  ports.setHotkeysSuppressed = [this](bool suppressed) { _hotkeysSuppressed = suppressed; };
  ports.unfocusGame = [this] {
    if (_widget == nullptr || !_widget->hasFocus()) return;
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
    if (_widget != nullptr && !textEntryHasFocus()) _widget->setFocus();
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
  keys.typing = [] { return textEntryHasFocus(); };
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
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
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
  keys.worldTakesEscape = [this] { return _root && _root->population().hero().target() != nullptr; };
  keys.worldTakesEnter = [this] { return _root && _root->population().hero().dead(); };
  keys.gameHasPrimaryFocus = [this] { return _widget != nullptr && QApplication::focusWidget() == _widget; };
  keys.hotkeysSuppressed = [this] { return _hotkeysSuppressed; };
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
    if (_overlay->manager().hasOverlayOpen() || _hotkeysSuppressed || textEntryHasFocus() ||
        WorldMapOverlayState::instance().isOpen())
      return std::nullopt;
    return false;
  });
  keys.spaceAction = [this] {
    if (_root) (void)_root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::space, {}}, {});
  };
  // The chat input taking the keyboard silences the hotkeys; giving it back
  // with no panel open hands the keyboard to the world again.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (_overlay == nullptr) return;
    if (now == _chatEntry) {
      _hotkeysSuppressed = true;
    } else if (old == _chatEntry && !_overlay->manager().hasOverlayOpen()) {
      _hotkeysSuppressed = false;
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
  _topBar->setVisible(_root != nullptr && !_failed && !topPanelInFront());
  _topBar->refresh();
  // Another language chosen in play: the buttons under the bar say it too,
  // where they kept the words of the language they were made in.
  if (_buttonsRevision != L10n::revision()) {
    _buttonsRevision = L10n::revision();
    if (!_failed) _leaveButton->setText(L10n::render(QStringLiteral("Leave")));
    if (_coopButton != nullptr) _coopButton->setText(L10n::render(QStringLiteral("Host co-op")));
    resizeEvent(nullptr);
  }
  // The night reign's chip stands in the column under the bar, over the
  // world: a screen in front covers it as it covers the bar.
  if (_nightReignButton != nullptr) {
    if (topPanelInFront()) {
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

void GameView::openChat() {
  if (!_root) return;
  if (_chatPanel != nullptr) {
    _chatPanel->show();
    _chatPanel->raise();
  }
  // Says whom the line goes to, and how commands are typed where others hear.
  const ChatHint hint = chatHint(_root->hudState().chat, _net != nullptr && _net->connected());
  const QString source = QString::fromStdString(hint.text);
  _chatEntry->setPlaceholderText(
      L10n::render(hint.privateName ? msg(source, {{QStringLiteral("pm"), QString::fromStdString(*hint.privateName)}})
                                    : source));
  _chatEntry->show();
  _chatEntry->raise();
  _layers->restack();
  _chatEntry->setFocus();
}

void GameView::sayChatLine() {
  const QString typed = _chatEntry->text();
  const std::string line = typed.trimmed().toStdString();
  if (_askingChatTerms) return;
  if (!line.empty() && _root && _chatTermsGate) {
    _askingChatTerms = true;
    QPointer<GameView> self(this);
    _chatTermsGate(this, [self, typed](bool allowed, std::string systemLine) {
      if (!self) return;
      self->_askingChatTerms = false;
      if (self->_root && !systemLine.empty()) self->_root->hudState().chat.addSystem(systemLine);
      if (allowed) {
        self->sendChatLine(typed.trimmed().toStdString());
        return;
      }
      // Nothing leaves, and what was typed stays for another try.
      self->openChat();
      self->_chatEntry->setText(typed);
    });
    return;
  }
  sendChatLine(line);
}

void GameView::sendChatLine(const std::string& line) {
  // The chat line opened for a player's whisper belongs to that player's tab.
  if (_root && !_whisperTo.empty()) _root->hudState().chat.selectPrivateChat(_whisperTo);
  closeChatLine();
  if (_widget != nullptr) _widget->setFocus();
  if (line.empty() || !_root) return;
  _root->hudState().chat.sendRaw(line);
}

void GameView::installChatSendPorts() {
  ChatState& chat = _root->hudState().chat;
  ChatSendPorts ports;
  ports.localActorId = [this] { return _root ? _root->bridge().actorIdForLocal() : std::string(); };
  ports.senderName = [this] {
    const sim::HeadlessActor* hero = _root ? _root->solo().hero() : nullptr;
    return hero != nullptr ? hero->name : std::string("You");
  };
  // The live hero's floor, not the save's: the sheet lags behind a floor change.
  ports.senderFloor = [this] {
    const sim::HeadlessActor* hero = _root ? _root->solo().hero() : nullptr;
    return hero != nullptr ? hero->floorId : std::int64_t{0};
  };
  ports.sessionConnected = [this] { return _net != nullptr && _net->connected(); };
  ports.runsSimulation = [this] { return _net == nullptr; };
  ports.worldReady = [this] { return _root != nullptr; };
  ports.canSubmitNow = [this] { return _root != nullptr && _root->runtime().canSubmitIntent(); };
  ports.submitIntent = [this](const sim::SimIntent& intent) {
    if (_root) _root->runtime().submitIntent(intent);
  };
  ports.submitChat = [this](const std::string& channel, const std::string& text,
                            const std::optional<std::string>& target) {
    if (_root) _root->runtime().submitIntent(sim::ChatIntent{_root->bridge().actorIdForLocal(), channel, text, target});
  };
  ports.sessionNames = [this] {
    std::vector<std::string> names;
    for (const OnlinePlayer& p : onlineRoster()) names.push_back(p.name);
    return names;
  };
  ports.resolvePeerName = [this](std::string_view name) -> std::optional<std::string> {
    // Only the players of a session count: in solo play nobody else is there.
    if (_net == nullptr) return std::nullopt;
    const std::string key = sim::toLowerAscii(sim::trimAscii(name));
    const std::string hero = OnlinePlayers::localName(_solo != nullptr ? _solo->hero() : nullptr);
    for (const OnlinePlayer& p : onlineRoster()) {
      if (p.name != hero && sim::toLowerAscii(sim::trimAscii(p.name)) == key) return p.name;
    }
    return std::nullopt;
  };
  ports.showLocalBubble = [this](ChatChannelType, const std::string& text) {
    if (!_root) return;
    if (Creature* figure = _root->population().creatures().handle(kHeroNetId).get()) figure->say(text);
  };
  // The party commands are the party state's requests, as the HUD's are.
  ports.partyInvite = [](const std::string& name) { partyState().inviteByName(name); };
  ports.partyKick = [](const std::string& name) { partyState().kickByName(name); };
  ports.partyLeave = [] { partyState().leave(); };
  ports.partyAccept = [] { partyState().acceptInvite(); };
  ports.partyDecline = [] { partyState().declineInvite(); };
  ports.ensureAdminRoleLoaded = _ensureAdminRoleLoaded;
  ports.explainAdminRefusal = _explainAdminRefusal;
  chat.setSendPorts(std::move(ports));
}

void GameView::makePartyViews() {
  const auto click = [] { GameSfx::ui("ui/click"); };
  PartyHudView::Ports ports{
      .inputs =
          [this] {
            PartyHudInputs in;
            if (!_root || !_solo) return in;
            in.friendHealPinned = friendHealPinned();
            in.friendHealingVisible = friendHealingAvailable();
            sim::HeadlessDungeonState& world = _solo->world();
            in.statsOf = [&world](const std::string& id, bool isLocal) {
              return partyMemberStatsIn(world, id, isLocal);
            };
            return in;
          },
      .toggleFriendHeal = [this](const std::string& id) { toggleFriendHeal(id); },
      .click = click};
  _partyHud = new PartyHudView(partyState(), std::move(ports), this);
  _partyInvite = new PartyInviteOverlay(
      partyState(), click,
      [this] {
        if (_widget != nullptr) _widget->setFocus();
      },
      this);
  _layers->add(GameLayer::partyInvite, _partyInvite);
  _playerInspect = new PlayerInspectPanel(playerInspectState(), _dataFolder, click, this);
  _layers->add(GameLayer::playerInspect, _playerInspect);
  // What the menu showed belongs to the world that went.
  playerActionMenuState().close();
  _playerActions = std::make_unique<PlayerActionMenu>(playerActionMenuState(), playerActionPorts());
  _playerActionView = new PlayerActionMenuView(*_playerActions, {&partyState(), _friendChanges}, click, this);
  _arenaVictory = new ArenaVictoryOverlay(
      _dataFolder, arenaVictoryState(),
      [this] {
        if (_root) persistHero();
        if (_widget != nullptr) _widget->setFocus();
      },
      this);
  _layers->add(GameLayer::arenaVictory, _arenaVictory);
  if (!_root) return;
  // The settings follow the hero into a match's PvP and out of it again; a
  // world of this program's own loaded after a match left half-way holds none.
  if (_uiSettings != nullptr && _net == nullptr && _uiSettings->arenaPvpForced) _uiSettings->leaveArenaPvp();
  const auto local = [this](const std::string& id) {
    return _root && (_root->bridge().isLocalActor(id) || _root->bridge().isSubmitterActor(id));
  };
  _root->bridge().on<sim::ArenaMatchStartedEvent>([this, local](const sim::ArenaMatchStartedEvent& e) {
    if (local(e.actorId) && _uiSettings != nullptr) _uiSettings->enterArenaPvp();
  });
  _root->bridge().on<sim::ArenaVictoryEvent>([this, local](const sim::ArenaVictoryEvent& e) {
    if (local(e.actorId) && _uiSettings != nullptr) _uiSettings->leaveArenaPvp();
  });
  _root->bridge().on<sim::ArenaDefeatEvent>([this, local](const sim::ArenaDefeatEvent& e) {
    if (local(e.actorId) && _uiSettings != nullptr) _uiSettings->leaveArenaPvp();
  });
}

bool GameView::friendHealingAvailable() const {
  const sim::HeadlessActor* me = _root && _solo ? _solo->hero() : nullptr;
  return me != nullptr &&
         sim::SpellUnlocks::isVisibleForCharacter(spellCharacterOf(*me), PartyHudModel::kFriendHealingSpellId);
}

std::optional<std::string> GameView::friendHealPinned() const {
  if (!_root) return std::nullopt;
  return _root->population().hero().friendHealPin().pinned();
}

void GameView::toggleFriendHeal(const std::string& actorId) {
  // The hero's own pin: it takes only the hero or a member of its party and
  // says who Friend Healing now goes to.
  if (_root) (void)_root->population().hero().pinFriendHeal(actorId);
}

PlayerActionPorts GameView::playerActionPorts() {
  PlayerActionPorts ports = _friendPorts;
  ports.party = &partyState();
  ports.inspect = &playerInspectState();
  ports.online = [this] { return _net != nullptr && _net->connected(); };
  ports.requestTrade = [this](const std::string& actorId) {
    if (_root) _root->playerTrade().requestTrade(actorId);
  };
  ports.message = [this](const std::string& name) { openWhisper(name); };
  if (_blockCharacter) ports.block = [this](const std::string& name) { blockChatSender(name); };
  ports.banner = [this](const std::string& text) {
    if (_root) _root->hudState().banner.show(text);
  };
  return ports;
}

void GameView::setFriendSocial(PlayerActionPorts friends, Notifier* changes) {
  _friendPorts = PlayerActionPorts{.friendMatchingName = std::move(friends.friendMatchingName),
                                   .requestPendingTo = std::move(friends.requestPendingTo),
                                   .sendFriendRequest = std::move(friends.sendFriendRequest),
                                   .removeFriend = std::move(friends.removeFriend)};
  _friendChanges = changes;
  if (_playerActions) _playerActions->setPorts(playerActionPorts());
}

void GameView::setBlockCharacter(BlockCharacter block) {
  _blockCharacter = std::move(block);
  if (_playerActions) _playerActions->setPorts(playerActionPorts());
}

void GameView::leaveGame() {
  // A second click while the first leave runs must not save and pop again.
  _leaveScope->leave();
}

void GameView::onSimNonFatalError(const std::string& text) {
  const std::optional<NonFatalBanner> banner = nonFatalErrorBanner(text);
  if (!banner || !_root) return;
  _root->hudState().banner.show(banner->text, banner->seconds);
}

void GameView::onWorldMoved(const std::string& worldName) {
  if (!_root) return;
  const QString line = msg(QStringLiteral("Moved to world {name}."), {{QStringLiteral("name"), QString::fromStdString(worldName)}});
  // The banner writes its line into the chat log as well.
  _root->hudState().banner.show(line.toStdString(), 6);
}

std::vector<OnlinePlayer> GameView::onlineRoster() const {
  const sim::HeadlessActor* hero = _solo != nullptr ? _solo->hero() : nullptr;
  const std::string heroName = OnlinePlayers::localName(hero);
  const OnlinePlayer me{.name = heroName, .level = minimapPlayerLevel(hero)};
  std::vector<OnlinePlayer> others;
  if (_net != nullptr) {
    // The server's roster names the hero too; it is listed once, first-hand.
    if (_net->link().onlineRoster) others = OnlinePlayers::fromRoster(_net->link().onlineRoster());
    std::erase_if(others, [&heroName](const OnlinePlayer& p) { return OnlinePlayers::isHero(p, heroName); });
  } else if (_solo != nullptr) {
    others = OnlinePlayers::fromWorld(_solo->world(), kLocalActorId);
  }
  return OnlinePlayers::roster(me, std::move(others));
}

MinimapRosterPorts GameView::rosterPorts() {
  MinimapRosterPorts ports;
  ports.players = [this] { return onlineRoster(); };
  ports.heroName = [this] { return OnlinePlayers::localName(_solo != nullptr ? _solo->hero() : nullptr); };
  if (_net != nullptr && _net->link().requestOnlineRoster) {
    ports.request = [this] {
      if (_net != nullptr && _net->connected() && _net->link().requestOnlineRoster) _net->link().requestOnlineRoster();
    };
  }
  ports.message = [this](const std::string& name) { openWhisper(name); };
  ports.host = this;
  return ports;
}

void GameView::setBlockedNames(std::vector<std::string> names) {
  _blockedNames = std::move(names);
  if (_root) _root->hudState().chat.safety().replaceBlocked(_blockedNames);
}

void GameView::blockChatSender(const std::string& name) {
  if (!_root) return;
  ChatState& chat = _root->hudState().chat;
  if (!_blockCharacter) {
    chat.addSystem("Log in to report or block a player.");
    return;
  }
  QPointer<GameView> self(this);
  _blockCharacter(name, [self, name](std::optional<std::string> error, std::vector<std::string> blocked) {
    if (!self || !self->_root) return;
    ChatState& chat = self->_root->hudState().chat;
    if (error) {
      chat.addSystem("Could not update chat safety.");
      return;
    }
    self->setBlockedNames(std::move(blocked));
    chat.addSystem("Blocked " + name + ".");
  });
}

void GameView::reportChatLine(const std::string& name, const std::string& channel, const std::string& text) {
  if (!_root) return;
  if (!_reportChat) {
    _root->hudState().chat.addSystem("Log in to report or block a player.");
    return;
  }
  QPointer<GameView> self(this);
  _reportChat(name, channel, text, [self](std::string line) {
    if (self && self->_root) self->_root->hudState().chat.addSystem(std::move(line));
  });
}

void GameView::openWhisper(const std::string& name) {
  if (!_root || name.empty()) return;
  _root->hudState().chat.selectPrivateChat(name);
  _whisperTo = name;
  openChat();
}

void GameView::closeChatLine() {
  _chatEntry->clear();
  _chatEntry->hide();
  if (_chatPanel != nullptr) _chatPanel->hide();
  _whisperTo.clear();
}

void GameView::focusWorld() {
  if (_widget != nullptr) _widget->setFocus();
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
    const sim::HunterClass cls = sim::hunterClassFromId(a->hunterClassId);
    return cls == sim::HunterClass::none ? std::string("No class yet") : std::string(sim::hunterClassDisplayName(cls));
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
  ports.compact = [this] {
    return height() < kShortViewHeight || (_uiSettings != nullptr && _uiSettings->compactTopBarFor());
  };
  ports.collapsed = [this] { return _uiSettings != nullptr && _uiSettings->topBarCollapsedNow(); };
  ports.setCollapsed = [this](bool collapsed) {
    if (_uiSettings != nullptr) _uiSettings->setTopBarCollapsed(collapsed);
    resizeEvent(nullptr);
  };
  // The buttons open what the letters open.
  ports.openInventory = [this] {
    if (_inventory != nullptr && !_inventory->isScreenOpen() && !topPanelInFront()) _inventory->toggleBag();
  };
  ports.openSpellbook = [this] {
    if (_root && !topPanelInFront()) _root->spellbook().open();
  };
  ports.openShop = [this] {
    if (_overlay != nullptr && !topPanelInFront()) _overlay->manager().openShop(ShopVendor::personal);
  };
  ports.openSocial = [this] {
    if (_overlay != nullptr && !topPanelInFront()) _overlay->manager().open(TopPanel::social);
  };
  ports.openCharacter = [this] {
    if (_root && !topPanelInFront()) _root->characterPanel().open();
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
  ports.click = [] { GameSfx::ui("ui/click"); };
  _topBar = new GameTopBarView(std::move(ports), this);
  _chatButton = _topBar->button("game-chat-button");
  _topBar->setVisible(false);
}

bool GameView::topPanelInFront() const {
  // A real screen or a card in front keeps the world's buttons from opening another.
  return (_overlay != nullptr && _overlay->manager().hasOverlayOpen()) ||
         (_inventory != nullptr && _inventory->isScreenOpen()) || (_root && _root->spellbook().isOpen()) ||
         (_root && _root->characterPanel().isOpen());
}

void GameView::setUiSettings(GameUiSettings* settings) {
  _uiSettings = settings;
  _topBar->refresh();
  resizeEvent(nullptr);
}

void GameView::setPvpPreference(std::function<bool()> enabled, std::function<void(bool)> set) {
  _pvpEnabled = std::move(enabled);
  _setPvpEnabled = std::move(set);
  _topBar->refresh();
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

void GameView::keyPressEvent(QKeyEvent* event) {
  // M, which the world has no use for, opens the full map.
  if (event->key() == Qt::Key_M && !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier && _root) {
    toggleWorldMap();
    event->accept();
    return;
  }
  // Escape reaches the view only when nothing in the world took it (no
  // panel open, no text field): then it opens the settings, though not over
  // a notice, which that Escape puts away (or, for a class, leaves waiting
  // for its button).
  if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && _openSettings && _root) {
    if (!noticeInFront()) _openSettings();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void GameView::setCoopHost(std::function<void()> host) {
  _coopHost = std::move(host);
  if (!_coopHost || _coopButton != nullptr) return;
  _coopButton = new KeptLookButton(L10n::render(QStringLiteral("Host co-op")), this);
  _coopButton->setObjectName(QStringLiteral("game-coop-host-button"));
  _coopButton->setStyleSheet(QStringLiteral("font-size: 16px; padding: 6px 14px;"));
  _coopButton->setFocusPolicy(Qt::NoFocus);
  _coopButton->hide();
  connect(_coopButton, &QPushButton::clicked, this, [this] {
    // The co-op world starts from the save as it stands now.
    persistHero();
    if (_coopHost) _coopHost();
  });
}

void GameView::watchCoopRoom(Notifier& changes, std::function<CoopRoomShown()> read) {
  _coopRoomRead = std::move(read);
  _coopRoomShown.reset();
  _coopRoomWatch = Subscription(changes, [this] { showCoopRoom(); });
  showCoopRoom();
}

void GameView::showCoopRoom() {
  const CoopRoomShown now = _coopRoomRead ? _coopRoomRead() : CoopRoomShown{};
  if (_coopRoomCode == nullptr) {
    _coopRoomCode = new GameUiText({}, false, this);
    _coopRoomCode->setObjectName(QStringLiteral("game-coop-room-code"));
    _coopRoomCode->setTextFormat(Qt::PlainText);
    _coopRoomCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _coopRoomCode->setStyleSheet(
        QStringLiteral("color: #F0DDA0; background: rgba(20,14,10,200); border: 1px solid #6B5340; border-radius: 6px;"
                       " padding: 4px 10px; font-size: 15px;") +
        theme::figuresFamilyCss());
  }
  const L10nValues codeArg{{QStringLiteral("code"), now.code}};
  _coopRoomCode->setSource(now.online ? L10n::trf(QStringLiteral("Co-op room {code}"), codeArg)
                                      : L10n::trf(QStringLiteral("Co-op room {code}: reopening…"), codeArg),
                           false);
  _coopRoomCode->setVisible(!now.code.isEmpty());
  _coopRoomCode->raise();
  _layers->restack();
  resizeEvent(nullptr);
  // Friends cannot come in while the room is gone: the host hears of it
  // once when it goes and once when it is back, not at every change.
  const bool was = _coopRoomShown && _coopRoomShown->online;
  if (_coopRoomShown && was != now.online && _root) {
    const std::string line = now.online
                                 ? "Your co-op room is open again: friends can join with its code."
                                 : "Lost the co-op relay: no one can join until it is back. The room reopens by itself.";
    // The banner writes its line into the chat as well.
    _root->hudState().banner.show(line, 6);
  }
  _coopRoomShown = now;
}

void GameView::persistHero() {
  if (!_start || !_start->persist || !_solo || _failed) return;
  if (const sim::HeadlessActor* hero = _solo->hero()) _start->persist(*hero);
}

QString GameView::bootText() const {
  return _boot->isVisible() || !_root ? _boot->text() : QString();
}

void GameView::setBootText(const QString& text) {
  _bootState.setDetail(text.toStdString());
  _bootTexts << text;
}

void GameView::showBootState() {
  if (!_bootState.active()) return;
  // The headline is put together in the player's language; the name is the player's own.
  const QString headline = _bootName.isEmpty()
                               ? L10n::render(QString::fromStdString(_bootState.headline()))
                               : msg(QStringLiteral("Entering as {name}…"), {{QStringLiteral("name"), _bootName}});
  const QString detail = QString::fromStdString(_bootState.detail());
  _boot->setSource(detail.isEmpty() ? headline : headline + QStringLiteral("\n") + L10n::render(detail), false);
  _bootBackdrop->showLoading();
  _boot->show();
  _layers->restack();
  placeBootPieces();
}

void GameView::setBootScenery(const BootScenery& scenery) {
  _bootBackdrop->setScenery(scenery);
  placeBootPieces();
}

void GameView::placeBootPieces() {
  _bootBackdrop->setGeometry(rect());
  _boot->setGeometry(rect().adjusted(40, 40, -40, -40));
  const int words = _boot->fontMetrics()
                        .boundingRect(QRect(0, 0, std::max(1, _boot->width()), 100000),
                                      Qt::AlignCenter | Qt::TextWordWrap, _boot->text())
                        .height();
  _bootBackdrop->placeAround(_boot->geometry(), words);
}

void GameView::boot() {
  _failed = false;
  const std::string name = _start ? _start->heroName : std::string();
  _bootName = QString::fromStdString(name);
  _bootState.begin(name);
  _bootTitle = QString::fromStdString(_bootState.headline());
  runStage(0);
}

void GameView::runStage(int stage) {
  try {
    switch (stage) {
      case 0:
        setBootText(QStringLiteral("Loading catalogs…"));
        break;
      case 1:
        _solo = std::make_shared<SoloWorld>(_dataFolder);
        setBootText(QStringLiteral("Loading sprites…"));
        break;
      case 2: {
        // The tile art is read from the same data folder as the content pack.
        const auto bundle = std::make_shared<engine::FolderAssetBundle>(_dataFolder);
        engine::Images images("assets/images/", bundle, std::make_shared<engine::QtImageDecoder>());
        _tiles = TileSet::load(images, 2001, 2002,
                               [bundle](const std::string& path) { return bundle->load("assets/images/" + path); });
        _solo->enterStartFloor();
        // A world of one's own starts its day just before dawn; a server's
        // world keeps the server's clock.
        if (!_net) _solo->world().dayNight().alignNowToHour(kSoloBootHour);
        if (!_net && _start && _start->prepareWorld) _start->prepareWorld(*_solo);
        if (_start && _start->restore) {
          sim::HeadlessActor hero = *_solo->hero();
          _start->restore(hero);
          _solo->enterHero(std::move(hero));
        }
        // The player sees the hero it enters with, in a world of its own.
        if (!_net) _solo->standInPlainSight();
        if (!_net && _start && _start->rates) {
          // The chosen experience multiplier is the world's; the hero's own
          // is its rings', rebuilt with its sheet, so the two never compound.
          _solo->world().setWorldRates(*_start->rates);
          if (sim::HeadlessActor* hero = _solo->world().actorState(kLocalActorId)) {
            sim::CombatSheetAuthority::applyToActor(_solo->world(), *hero);
          }
        }
        // A server's world: the hero stands where the server has it.
        if (_net) _net->bindWorld(_solo);
        setBootText(msg(QStringLiteral("Building {floor}…"),
                        {{QStringLiteral("floor"), QString::fromStdString(_solo->floorName(_solo->hero()->floorId))}}));
        break;
      }
      case 3:
        _root = std::make_shared<GameWorldRoot>(
            _solo,
            WorldRootHooks{
                .showMessage = [this](const std::string& text) { showMessage(QString::fromStdString(text)); },
                .showTimedMessage =
                    [this](const std::string& text, double seconds) {
                      showMessage(QString::fromStdString(text), static_cast<int>(std::lround(seconds * 1000)));
                    },
                .clearMessage =
                    [this] {
                      _messageTimer->stop();
                      _message->hide();
                    },
                .floorChanged =
                    [this](std::int64_t floorId) {
                      showMessage(QString::fromStdString(_solo->floorName(floorId)));
                      // A floor change is a point the player would not want to
                      // replay after a crash: the save follows it at once. The
                      // root's own first floor comes before the save's world is
                      // loaded into it, and a save then would drop that world.
                      if (_root) persistHero();
                    },
                .viewZoomPercent = _viewZoomPercent,
                .waterEffects = _waterEffects,
                .heatHaze = _heatHaze,
                .enhancedLighting = _enhancedLighting,
                .lightingEffect = _lightingEffect,
                .showEnhanceGlow = [this] { return _uiSettings == nullptr || _uiSettings->showEnhanceGlow(); },
                .playCue = _playCue,
                .textFieldFocused = [this] { return textEntryHasFocus() || _hotkeysSuppressed; },
                .showFps = _showFps,
                .threatZoomOut = _threatZoomOut,
                .unlockPopupsWanted = [this] { return _uiSettings == nullptr || _uiSettings->unlockPopups(); },
                .hudScalePercent = _hudScalePercent,
                .autoFollowOnAttack = [this] { return _uiSettings != nullptr && _uiSettings->autoFollowOnAttack(); },
                .setAutoFollowOnAttack =
                    [this](bool on) {
                      if (_uiSettings != nullptr) _uiSettings->setAutoFollowOnAttack(on);
                    },
                .saveNow =
                    [this] {
                      if (_root) persistHero();
                    },
                .afterUpdate = [this] { mirrorWorldPanels(); },
                .topRightReserve =
                    [this] {
                      // The minimap under the bar's right end: the chips and the
                      // dungeon timer stand left of it.
                      if (_minimap == nullptr || !_minimap->isVisible() || _minimap->docked()) return 8.0;
                      const QRect stage = _widget != nullptr ? _widget->geometry() : rect();
                      return static_cast<double>(std::max(0, stage.right() + 1 - _minimap->x()) + 4);
                    },
                .dungeonDepthLevels = [this]() -> std::int64_t {
                  return _uiSettings != nullptr ? _uiSettings->dungeonDepthLevels() : sim::kDefaultInstanceLevelCount;
                }},
            _tiles, _net);
        _root->setWholeViewWorld(_wholeView);
        // The quest's card waits for "Continue", which is where the game saves.
        _questComplete = new QuestCompleteOverlay(
            _dataFolder, _root->hudState().questComplete,
            [this] {
              persistHero();
              if (_widget != nullptr) _widget->setFocus();
            },
            this);
        _layers->add(GameLayer::questComplete, _questComplete);
        _root->hudState().questComplete.changed = [this] {
          if (_questComplete != nullptr) _questComplete->refresh();
        };
        {
          // The dungeon's reward card waits for "Claim"; a card left from an
          // earlier world is not shown in this one.
          dungeonCompletionState().claim();
          auto* completion = new DungeonCompletionOverlay(dungeonCompletionState(), this);
          completion->claimed = [this] {
            persistHero();
            if (_widget != nullptr) _widget->setFocus();
          };
          _layers->add(GameLayer::questComplete, completion);
        }
        // A party member's summons waits over the game for Join or Decline.
        _summonPrompt = new ActivitySummonPrompt(
            _root->hudState().activitySummon,
            [this](bool accept) {
              if (_root) (void)_root->answerActivitySummon(accept);
              if (_widget != nullptr) _widget->setFocus();
            },
            this);
        _layers->add(GameLayer::activitySummon, _summonPrompt);
        _root->hudState().activitySummon.changed = [this] {
          if (_summonPrompt != nullptr) _summonPrompt->refresh();
        };
        // A friend's wish to come to the hero waits over the game for an answer.
        delete _friendTeleport.data();
        _friendTeleport = new FriendTeleportPrompt(
            _root->hudState().friendTeleport,
            [this](bool accept) {
              if (_root) (void)_root->answerFriendTeleport(accept);
              if (_widget != nullptr) _widget->setFocus();
            },
            this);
        _layers->add(GameLayer::friendTeleport, _friendTeleport);
        makePartyViews();
        _root->population().hero().setLootFilterOpener([this] { openLootFilter(); });
        // The kept filter is the hero's from the start of every session.
        if (_lootFilterStore.read) {
          sim::SetLootFilterIntent kept;
          kept.actorId = kLocalActorId;
          kept.filter = _lootFilterStore.read().sanitized();
          (void)_root->bridge().submitAndApply(kept);
        }
        if (_start && _start->worldLoaded) _start->worldLoaded(_root);
        setBootText(QStringLiteral("Lighting the world…"));
        break;
      default: {
        _widget = new engine::GameWidget(_root, this);
        _widget->setObjectName(QStringLiteral("game-widget"));
        _widget->installEventFilter(this);
        _root->setHeldKeys(&_widget->keysPressed());
        _widget->setGeometry(rect());
        // The status chips speak of themselves under the pointer.
        _widget->installEventFilter(this);
        _widget->show();
        _widget->lower();
        // Whatever gives the view the focus (a page shown, an overlay or
        // panel closing onto it) gives it to the world.
        setFocusProxy(_widget);
        _widget->setFocus();
        _bootState.end();
        if (auto shown = std::move(_worldShown)) shown();
        // Spells told while the world loaded were never seen to be earned here.
        spellUnlockState().clear();
        // A class or stone still told from before this world loaded shows now.
        showAcknowledgement();
        _boot->hide();
        _bootBackdrop->hideAll();
        _heroControls = new HeroScreenControls(
            _root, this, _touchWalk, _makeTargetPortrait,
            HudLayoutStore{
                .load = [this] { return _hudLayoutStore.load ? _hudLayoutStore.load() : HudLayoutOffsets{}; },
                .save =
                    [this](const HudLayoutOffsets& offsets) {
                      if (_hudLayoutStore.save) _hudLayoutStore.save(offsets);
                    }});
        // Every static floor's minimap picture is built in the background,
        // one after another, while the player looks around the first one.
        MinimapCache::instance().preloadStaticFloors(
            MinimapCache::catalogFloors(), _dataFolder,
            [](const std::string& map) { return GameMap::loadCacheEntry(map); });
        _minimap = new MinimapWidget(
            _root, _minimapSettings, [](std::int64_t floorId) { WorldMapOverlayState::instance().open(floorId); },
            this);
        _minimap->setRoster(rosterPorts());
        _minimap->installEventFilter(this);
        WorldMapOverlayState::instance().addListener<&GameView::onWorldMapChanged>(this);
        buildInventoryScreens();
        _root->hudState().chat.safety().replaceBlocked(_blockedNames);
        installChatSendPorts();
        _chatPanel = new ChatPanel(
            _root->hudState().chat, [this](const std::string& name) { blockChatSender(name); }, this);
        _chatPanel->setReportLine([this](const std::string& name, const std::string& channel, const std::string& text) {
          reportChatLine(name, channel, text);
        });
        _chatPanel->hide();
        _root->hudState().chat.addSystem(_net != nullptr && _net->connected()
                                             ? "Chat ready. Enter to talk. /y yell, /w Name whisper."
                                             : "Chat ready (solo). Enter to talk.");
        makeTopOverlay();
        _nightReignButton = new NightReignHudButton(
            nightReignState(), [] { return nightReignMutes(); }, [](std::string_view key) { GameSfx::ui(key); },
            this);
        _nightReignCountdown = new NightReignCountdownOverlay(nightReignState(), [] { return nightReignMutes(); }, this);
        _layers->add(GameLayer::nightReignCountdown, _nightReignCountdown);
        _arenaTimer = new ArenaTimerHud(arenaTimerState(), this);
        // Lines reach other players only through a server, but commands
        // (calling bots among them) are typed in solo play too.
        _topBar->setVisible(true);
        _topBar->refresh();
        applyScreenLayout(true);
        _leaveButton->raise();
        _topBar->raise();
        // The party's list over the rest of the HUD, under every window.
        if (_partyHud != nullptr) _partyHud->raise();
        if (_coopButton != nullptr && !_net) {
          _coopButton->show();
          _coopButton->raise();
          resizeEvent(nullptr);
        }
        _layers->add(GameLayer::death, _heroControls->deathOverlay());
        _layers->add(GameLayer::offerAltar, _heroControls->offerAltarOverlay());
        _layers->add(GameLayer::summonAltar, _heroControls->summonAltarOverlay());
        if (_start) _autosave->start();
        return;
      }
    }
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
    return;
  }
  QTimer::singleShot(0, this, [this, stage] { runStage(stage + 1); });
}

bool GameView::eventFilter(QObject* watched, QEvent* event) {
  // The minimap opens, closes and grows by the player's clicks: what hangs
  // under it follows.
  if (watched == _minimap && _minimap != nullptr) {
    const QEvent::Type t = event->type();
    if (t == QEvent::Resize || t == QEvent::Move || t == QEvent::Show || t == QEvent::Hide) {
      placeMinimapColumn(_columnStage);
    }
    return QWidget::eventFilter(watched, event);
  }
  if (watched == _widget && _root && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // A right click on another player opens its menu; anywhere else it lets the menu go.
    const QPointF at = static_cast<QMouseEvent*>(event)->position();
    const std::optional<engine::Vector2> world = _root->worldPointAtScreen(engine::Vector2(at.x(), at.y()));
    if (!world || !_root->openPlayerActionMenuAt(*world)) playerActionMenuState().close();
    return false;
  }
  if (watched != _widget || event->type() != QEvent::ToolTip || !_root) return QWidget::eventFilter(watched, event);
  auto* help = static_cast<QHelpEvent*>(event);
  const engine::Vector2 at(help->pos().x(), help->pos().y());
  // An open character panel lies over the bar; then the action bar's slots,
  // the chips and the rest of the HUD.
  QString text;
  if (_root->isLoaded()) text = QString::fromStdString(_root->characterPanelView().tooltipAt(at));
  for (const auto& child : _root->hud().children().toList()) {
    if (!text.isEmpty()) break;
    if (auto* bar = dynamic_cast<HotbarView*>(child.get())) {
      if (const std::string slot = bar->tooltipAt(at); !slot.empty()) text = L10n::render(QString::fromStdString(slot));
      break;
    }
  }
  if (text.isEmpty()) text = QString::fromStdString(_root->hudTooltipAt(at));
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), text, _widget);
  }
  return true;
}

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
      return _widget != nullptr && _widget->isVisible() && _widget->rect().contains(_widget->mapFromGlobal(global));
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
  _tradeInvite = new PlayerTradeView(PlayerTradeView::Part::inviteBanner, _root->playerTrade(), _dataFolder, this);
  _tradePanel = new PlayerTradeView(PlayerTradeView::Part::panel, _root->playerTrade(), _dataFolder, this);
  _tradePanel->releaseKeys = [this] { focusWorld(); };
  _tradePanel->sessionChanged = [this] { mirrorTrade(); };
  _tradePanel->passKey = [this](QKeyEvent* event) {
    if (_widget == nullptr) return false;
    focusWorld();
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
      if (_warpButton == nullptr || !_warpButton->isVisible()) return std::nullopt;
      return _warpButton->geometry();
    };
    return new WarpPointsPanel(std::move(ports), parent);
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

void GameView::fail(const QString& what) {
  _failed = true;
  // The loading screen ends with a failure too; the failure is said in its place.
  _bootState.end();
  _ack->hide();
  if (_coopButton != nullptr) _coopButton->hide();
  _topBar->setVisible(false);
  _noticeWatch = {};
  if (_root) _root->hudState().questComplete.changed = nullptr;
  delete _questComplete;
  _questComplete = nullptr;
  if (_root) _root->hudState().activitySummon.changed = nullptr;
  delete _summonPrompt;
  _summonPrompt = nullptr;
  delete _friendTeleport.data();
  _friendTeleport = nullptr;
  // The party's views read the world that is going; a new boot makes them again.
  delete _partyHud;
  _partyHud = nullptr;
  delete _partyInvite;
  _partyInvite = nullptr;
  delete _playerInspect;
  _playerInspect = nullptr;
  playerActionMenuState().close();
  delete _playerActionView.data();
  _playerActionView = nullptr;
  _playerActions.reset();
  delete _arenaVictory;
  _arenaVictory = nullptr;
  delete _heroControls;
  _heroControls = nullptr;
  delete _warpButton.data();
  delete _overlay;
  _overlay = nullptr;
  if (_minimap != nullptr) _minimap->removeEventFilter(this);
  delete _minimap;
  _minimap = nullptr;
  WorldMapOverlayState::instance().removeListener<&GameView::onWorldMapChanged>(this);
  delete _worldMap;
  _worldMap = nullptr;
  delete _inventory;
  _inventory = nullptr;
  delete _marketplace.data();
  _marketplace = nullptr;
  delete _tradeInvite.data();
  _tradeInvite = nullptr;
  delete _tradePanel.data();
  _tradePanel = nullptr;
  delete _exchange.data();
  _exchange = nullptr;
  // The docked bag reads the world that is going.
  delete _leftDock;
  _leftDock = nullptr;
  _dockedBag = nullptr;
  _root.reset();
  if (_net) _net->bindWorld(nullptr);
  _solo.reset();
  _boot->setSource(L10n::render(QStringLiteral("The world could not be loaded:")) + QStringLiteral("\n") + what, false);
  // The scene stays behind the failure; only the ring stops.
  _bootBackdrop->showFailure();
  _boot->show();
  placeBootPieces();
  _leaveButton->setText(L10n::render(QStringLiteral("Back to the title")));
  // The way back stands on the failed boot's own layer, over its words.
  _layers->add(GameLayer::boot, _leaveButton);
  _layers->restack();
}

void GameView::showMessage(const QString& text, int milliseconds) {
  _message->setSource(text);
  _message->show();
  _layers->restack();
  resizeEvent(nullptr);
  _messageTimer->start(milliseconds);
}

void GameView::acknowledgeShown(bool all) {
  // The acknowledged moment is kept: a crash after it never replays it.
  if (!_root) return;
  switch (_noticeShown) {
    case ShownNotice::none:
      return;
    case ShownNotice::classUnlock:
      classUnlockState().dismiss();
      persistHero();
      break;
    case ShownNotice::spellUnlock: {
      SpellUnlockState& spells = spellUnlockState();
      std::vector<std::int64_t> celebrated;
      if (all) {
        for (const sim::SpellDef& spell : spells.queue()) celebrated.push_back(spell.id);
      } else if (spells.pending() != nullptr) {
        celebrated.push_back(spells.pending()->id);
      }
      if (all) {
        spells.clear();
      } else {
        spells.dismiss();
      }
      if (_start && _start->spellCelebrated) {
        for (const std::int64_t id : celebrated) _start->spellCelebrated(id);
      }
      persistHero();
      break;
    }
    case ShownNotice::teleportStoneUnlock:
      // A found stone is only news: nothing of the hero changed to save.
      teleportStoneUnlockState().dismiss();
      break;
  }
  if (_widget != nullptr) _widget->setFocus();
}

GameView::ShownNotice GameView::noticeOnTop() const {
  if (!_root || _failed) return ShownNotice::none;
  // The notices stand on layers of their own, the spells' above the stone's
  // above the class's; the spells wait while the world loads or a class is
  // told, so a class gained (which brings spells) is seen first.
  const bool classWaits = classUnlockState().pendingClass().has_value();
  if (spellUnlockState().pending() != nullptr && !classWaits && !_bootState.active()) return ShownNotice::spellUnlock;
  if (teleportStoneUnlockState().stoneName()) return ShownNotice::teleportStoneUnlock;
  if (classWaits) return ShownNotice::classUnlock;
  return ShownNotice::none;
}

void GameView::showAcknowledgement() {
  _noticeShown = noticeOnTop();
  // A new spell or a found stone is a celebration: any key or tap puts it
  // away (and the key still acts); the class waits for its button.
  if (_anyInput) _anyInput->deleteLater();
  _anyInput = nullptr;
  if (_noticeShown == ShownNotice::none) {
    _ack->hide();
    _ackDim->hide();
    return;
  }
  const bool celebration = _noticeShown != ShownNotice::classUnlock;
  if (celebration) {
    _anyInput = new DismissOnAnyInput(_ack, [this] {
      if (_ack->isVisible()) acknowledgeShown(true);
    });
  }
  static_cast<TapScrim*>(_ackDim)->pressed = [this, celebration] {
    if (celebration && _ack->isVisible()) acknowledgeShown(true);
  };
  QString ok = QStringLiteral("Continue");
  QString title;
  QString lead;
  QString big;
  QString text;
  QString waiting;
  std::int64_t iconSpell = 0;
  bool several = false;
  GameLayer layer = GameLayer::classUnlock;
  switch (_noticeShown) {
    case ShownNotice::none:
      break;
    case ShownNotice::classUnlock:
      title = QStringLiteral("Congratulations!");
      lead = QStringLiteral("You reached level 3.\nYour path is clear — you have become a");
      big = QString::fromStdString(std::string(sim::hunterClassDisplayName(*classUnlockState().pendingClass())));
      break;
    case ShownNotice::spellUnlock: {
      layer = GameLayer::spellUnlock;
      const sim::SpellDef& spell = *spellUnlockState().pending();
      title = QStringLiteral("New Spell Unlocked!");
      lead = QString::fromStdString("Level " + std::to_string(sim::SpellUnlocks::unlockLevelFor(spell.id)) + " reached");
      iconSpell = spell.id;
      big = QString::fromStdString(spell.name);
      // A spell the bar has no room for waits in the spellbook.
      _root->actionBar().tryAutoBindSpell(spell.id);
      const std::optional<int> slot = _root->actionBar().slotIndexOf(spell.id);
      text = slot ? QString::fromStdString("Added to hotkey " + ActionBarState::hotkeyLabel(*slot) + ".")
                  : QStringLiteral("Open the spellbook to bind it to your hotbar.");
      const std::size_t n = spellUnlockState().queue().size();
      several = n >= 2;
      if (n == 2) waiting = QStringLiteral("+ 1 more spell waiting");
      if (n > 2) waiting = QString::fromStdString("+ " + std::to_string(n - 1) + " more spells waiting");
      ok = several ? QStringLiteral("Next") : QStringLiteral("Continue");
      break;
    }
    case ShownNotice::teleportStoneUnlock:
      layer = GameLayer::teleportStoneUnlock;
      title = QStringLiteral("Warp point unlocked!");
      big = QString::fromStdString(*teleportStoneUnlockState().stoneName());
      text = QStringLiteral("This destination is now available in your warp points.");
      break;
  }
  _ackOk->setText(L10n::render(ok));
  _ackAll->setVisible(several);
  _ackTitle->setSource(title);
  _ackLead->setSource(lead);
  _ackLead->setVisible(!lead.isEmpty());
  // Names of classes, spells and stones are the tables' too.
  _ackBig->setSource(big);
  _ackBig->setVisible(!big.isEmpty());
  _ackText->setSource(text);
  _ackText->setVisible(!text.isEmpty());
  _ackWaiting->setSource(waiting);
  _ackWaiting->setVisible(!waiting.isEmpty());
  static_cast<SpellIconBox*>(_ackIcon)->setSpell(iconSpell);
  _ackIcon->setVisible(iconSpell != 0);
  _layers->move(_ackDim, layer);
  _layers->move(_ack, layer);
  _ackDim->show();
  _ack->show();
  _layers->restack();
  resizeEvent(nullptr);
}

void GameView::setScreenSettingsSource(std::function<GameScreenSettings()> source) {
  _screenSettings = std::move(source);
  applyScreenLayout(true);
}

GameScreenSettings GameView::screenSettings() const {
  GameScreenSettings settings = _screenSettings ? _screenSettings() : GameScreenSettings{};
  settings.serverPlay = _net != nullptr && !_wholeView;
  return settings;
}

void GameView::applyScreenLayout(bool force) {
  const GameScreenLayout layout = resolveGameScreenLayout({static_cast<double>(width()), static_cast<double>(height())},
                                                          0, screenSettings(), gameTopBarHeight().value());
  if (!force && layout == _layout) return;
  _layout = layout;
  // The strip's wings over the docks follow the bar's height.
  update();
  const auto toRect = [](const engine::Rect& r) {
    return QRect(static_cast<int>(std::lround(r.left)), static_cast<int>(std::lround(r.top)),
                 static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height())));
  };
  // The docks hold the bag and the right pane once the world is there; the
  // world's stage sits between them.
  const bool world = _widget != nullptr;
  if (world && _layout.leftDock) {
    if (_leftDock == nullptr) {
      auto* card = new DockSectionCard("Bag", this);
      card->setObjectName(QStringLiteral("docked-backpack"));
      _leftDock = card;
      // The bag itself, in its docked form, under the card's title.
      _dockedBag = makeBagScreen(card, true);
      _dockedBag->setObjectName(QStringLiteral("docked-bag"));
      card->setContent(_dockedBag);
      _dockedBag->openBag();
    }
    _leftDock->setGeometry(toRect(*_layout.leftDock).adjusted(6, 6, -6, 0));
    _leftDock->show();
  } else if (_leftDock != nullptr) {
    // Gone at once, not at the event loop's next turn.
    _leftDock->hide();
    _leftDock->deleteLater();
    _leftDock = nullptr;
    _dockedBag = nullptr;
  }
  if (world && _layout.rightDock) {
    if (_rightDock == nullptr) {
      _rightDock = new RightDockPane(_dataFolder, this);
      // The pane holds the minimap: the floating one steps aside.
      _dockedMinimap = new MinimapWidget(
          _root, _minimapSettings, [](std::int64_t floorId) { WorldMapOverlayState::instance().open(floorId); },
          _rightDock);
      _dockedMinimap->setObjectName(QStringLiteral("right-pane-map"));
      _dockedMinimap->setRoster(rosterPorts());
      _rightDock->setMinimap(_dockedMinimap, [map = _dockedMinimap](double edge) { map->setDockedSize(edge); });
      // The world answers with the hero's whole combat sheet, online and solo alike.
      _rightDock->refreshCombat = [this] {
        if (_root) _root->runtime().submitIntent(sim::SimIntent(sim::RequestCombatStateIntent{.actorId = "local"}));
      };
      _rightDock->section(RightDockPane::Part::gear)->clicked = [this] {
        if (_inventory != nullptr) _inventory->toggleBag();
      };
      _dockShownAtMs = -1;
    }
    const engine::Rect& dock = *_layout.rightDock;
    _rightDock->setFitsSpells(rightPaneFitsSpells({dock.width(), dock.height()}));
    _rightDock->setGeometry(toRect(dock));
    _rightDock->show();
  } else if (_rightDock != nullptr) {
    _rightDock->hide();
    _rightDock->deleteLater();
    _rightDock = nullptr;
    _dockedMinimap = nullptr;
  }
  if (_minimap != nullptr) _minimap->stepAside(_rightDock != nullptr);
  // Online the world still draws its own square inside the whole view: the
  // stage keeps the view until it draws only the layout's window.
  layoutPieces(world && !_layout.serverPlay ? toRect(_layout.stageRect) : rect());
}

HotbarView* GameView::worldHotbar() const {
  return _root ? hotbarIn(_root->hud()) : nullptr;
}

void GameView::dockHotbar() {
  HotbarView* bar = worldHotbar();
  if (bar == nullptr) return;
  const QRect area = _rightDock != nullptr ? _rightDock->spellGridArea() : QRect();
  if (area.isEmpty()) {
    bar->setDockGrid(std::nullopt);
    return;
  }
  // The cells stand in the card's own coordinates; the card draws them.
  const RightPaneMetrics& m = _rightDock->metrics();
  const double bleed = DockedHotbarGrid::kBleed;
  const HotbarView::DockGrid grid{.area = engine::Rect::fromLTWH(bleed, bleed, area.width(), area.height()),
                                  .columns = m.columns(),
                                  .slotSize = m.slotSize(),
                                  .gap = DockSlots::kGap};
  if (bar->dockGrid() != grid) bar->setDockGrid(grid);
  if (!_rightDock->hotbarGrid()->bar) _rightDock->hotbarGrid()->bar = [this] { return worldHotbar(); };
}

void GameView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // Over docks the strip runs on to the window's edges, as the world's HUD
  // draws it over the stage, so the bar reads as one across the window.
  if (!_layout.leftDock && !_layout.rightDock) return;
  const std::optional<TopBarGeometry>& bar = placedTopBarGeometry();
  if (!_root || !bar || bar->form == TopBarForm::collapsed) return;
  const int foot = _topBar->bottom();
  QPainter p(this);
  const auto wing = [&](int left, int right) {
    if (right <= left) return;
    QColor plate(0x12, 0x0E, 0x0B);
    plate.setAlphaF(HeroVitalsBar::kPlateOpacity);
    p.fillRect(QRect(left, 0, right - left, foot), plate);
    QColor sheen(0x2A, 0x21, 0x1A);
    sheen.setAlphaF(0.35);
    p.fillRect(QRect(left, 0, right - left, foot / 2), sheen);
    QColor line(0x6B, 0x53, 0x40);
    line.setAlphaF(0.85);
    p.fillRect(QRect(left, foot - 1, right - left, 1), line);
  };
  const QRect stage = _widget != nullptr ? _widget->geometry() : rect();
  wing(0, stage.left());
  wing(stage.right() + 1, width());
}

void GameView::placeMinimapColumn(const QRect& stage) {
  _columnStage = stage;
  // The warp points button stands under the minimap's players chip, or under
  // the top bar's right end while the minimap is docked or hidden; the player
  // action menu hangs under the button, at the same right edge.
  const bool underMap = _minimap != nullptr && _minimap->isVisible() && !_minimap->docked();
  const int right = underMap ? _minimap->geometry().right() + 1 : stage.right() - 8;
  int top = underMap ? _minimap->geometry().bottom() + 6 : _topBar->rightBottom() + 4;
  if (_warpButton != nullptr) {
    _warpButton->move(right - _warpButton->width(), top);
    _warpButton->raise();
    top += _warpButton->height() + 3;
  }
  if (_playerActionView != nullptr) _playerActionView->placeAt(QPoint(right, top));
}

void GameView::resizeEvent(QResizeEvent* event) {
  if (event != nullptr) QWidget::resizeEvent(event);
  applyScreenLayout(true);
}

void GameView::layoutPieces(const QRect& stage) {
  if (_widget != nullptr) _widget->setGeometry(stage);
  // The bag and the full map cover the whole view, docks included.
  if (_inventory != nullptr) _inventory->setGeometry(rect());
  if (_marketplace != nullptr) _marketplace->setGeometry(rect());
  if (_exchange != nullptr) _exchange->setGeometry(rect());
  if (_questComplete != nullptr) _questComplete->setGeometry(rect());
  if (_summonPrompt != nullptr) _summonPrompt->place();
  if (_friendTeleport != nullptr) _friendTeleport->place();
  if (_heroControls != nullptr) _heroControls->layout();
  if (_overlay != nullptr) _overlay->layoutCards();

  if (_worldMap != nullptr) _worldMap->setGeometry(rect());
  if (_connectionLost != nullptr && _connectionLost->isVisible()) _connectionLost->setGeometry(rect());
  placeBootPieces();
  // The top bar across the stage's top, whose strip and bars the world
  // draws from the same geometry; under its left end the purse line, then
  // Leave (and Host co-op).
  const int left = stage.left() + 12;
  // Its form first (a short window takes the compact one), then its place.
  _topBar->refresh();
  _topBar->place(stage);
  const int buttonsTop = _topBar->bottom() + static_cast<int>(HeroVitalsBar::kPurseHeight) + 4;
  // In a short window the buttons under the bar shrink with it.
  const QString buttonLook = height() < kShortViewHeight ? QStringLiteral("font-size: 14px; padding: 2px 10px;")
                                                         : QStringLiteral("font-size: 16px; padding: 6px 14px;");
  for (QPushButton* button : {_leaveButton, _coopButton}) {
    if (button != nullptr && button->styleSheet() != buttonLook) button->setStyleSheet(buttonLook);
  }
  _leaveButton->adjustSize();
  _leaveButton->move(left, buttonsTop);
  int nextX = _leaveButton->x() + _leaveButton->width() + 8;
  if (_coopButton != nullptr) {
    _coopButton->adjustSize();
    _coopButton->move(nextX, buttonsTop);
  }
  if (_coopRoomCode != nullptr) {
    _coopRoomCode->adjustSize();
    _coopRoomCode->move(nextX, buttonsTop + std::max(0, (_leaveButton->height() - _coopRoomCode->height()) / 2));
    _coopRoomCode->raise();
  }
  // The night reign's chip in the left column under the buttons; the
  // countdown over the middle; the arena clock under the top bar.
  if (_nightReignButton != nullptr) {
    _nightReignButton->move(left, buttonsTop + _leaveButton->height() + 6);
    _nightReignButton->refresh();
  }
  if (_nightReignCountdown != nullptr) {
    _nightReignCountdown->move(stage.left() + (stage.width() - _nightReignCountdown->width()) / 2,
                               stage.top() + (stage.height() - _nightReignCountdown->height()) / 2);
  }
  // The party's list under the night reign's chip, whether the chip shows or not.
  if (_partyHud != nullptr) {
    int top = buttonsTop + _leaveButton->height() + 6;
    if (_nightReignButton != nullptr && _nightReignButton->isVisible()) top += _nightReignButton->height() + 6;
    _partyHud->move(left, top);
  }
  if (_partyInvite != nullptr) _partyInvite->place();
  if (_playerInspect != nullptr) _playerInspect->place();
  if (_arenaVictory != nullptr) _arenaVictory->place();
  if (_arenaTimer != nullptr) {
    _arenaTimer->move(stage.left() + (stage.width() - _arenaTimer->width()) / 2, _topBar->bottom() + 6);
  }
  // Below the top bar's right-hand buttons the minimap takes the corner.
  if (_minimap != nullptr) _minimap->place(_topBar->rightBottom() + 4);
  placeMinimapColumn(stage);
  if (_overlay != nullptr) _overlay->layoutCards();
  _chatEntry->setFixedWidth(std::max(160, std::min(stage.width() - 24, 420)));
  // Above the hotbar the world draws at its stage's foot, at its scale.
  const int foot = static_cast<int>(std::ceil(
      _root ? HotbarView::reservedHeight(engine::Rect::fromLTWH(0, 0, stage.width(), stage.height()), _root->hudScale())
            : HotbarView::kReservedHeight));
  _chatEntry->move(left, stage.bottom() + 1 - _chatEntry->height() - 12 - foot);
  if (_chatPanel != nullptr) {
    const int tall = std::clamp(stage.height() / 3, 120, 260);
    _chatPanel->setFixedSize(_chatEntry->width(), tall);
    _chatPanel->move(left, std::max(stage.top(), _chatEntry->y() - 4 - tall));
  }
  const int w = std::min(stage.width() - 40, 560);
  _message->setFixedWidth(w);
  _message->adjustSize();
  // Above the chat line, which reaches the middle of a narrow window.
  const int messageBottom = std::min(stage.bottom() + 1 - 30 - foot, _chatEntry->y() - 8);
  _message->move(stage.left() + (stage.width() - w) / 2, messageBottom - _message->height());
  _ackDim->setGeometry(rect());
  const int ackWidth = std::min(stage.width() - 48, 420);
  _ack->setFixedWidth(std::max(ackWidth, 200));
  _ack->adjustSize();
  _ack->move(stage.left() + (stage.width() - _ack->width()) / 2,
             stage.top() + std::max(0, (stage.height() - _ack->height()) / 3));
  // The pieces above raised themselves as they were laid out.
  _layers->restack();
}

std::optional<TouchWalkControl> GameView::touchWalkFromSettings(const GameUiSettings& settings, bool portrait) {
  if (settings.scheme() != ControlScheme::mobile) return std::nullopt;
  const HudOffset walk = settings.hudLayout().of(HudControl::walk, portrait);
  const HudOffset actions = settings.hudLayout().of(HudControl::actions, portrait);
  return TouchWalkControl{.arrowPad = settings.useWalkArrows(),
                          .hudScalePercent = settings.hudScalePercent(),
                          .offsetX = walk.x,
                          .offsetY = walk.y,
                          .hotkeySpacing = settings.mobileHotkeySpacing(),
                          .actionsOffsetX = actions.x,
                          .actionsOffsetY = actions.y};
}

}  // namespace quill::client
