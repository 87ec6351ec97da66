#include "components/game/world/game_view.h"
#include "components/game/world/game_view_internal.h"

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

#include <QHelpEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/hud/death_overlay.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_panel_view.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/right_pane_metrics.h"
#include "components/game/panels/altar_overlays.h"
#include "components/game/map/game_map.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/online_players.h"
#include "components/game/map/tile_set.h"
#include "components/game/map/world_map_screen.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/panels/item_details.h"
#include "components/game/panels/market_screen.h"
#include "components/game/panels/marketplace_overlay.h"
#include "components/game/panels/player_trade_view.h"
#include "components/game/panels/exchange_overlay.h"
#include "components/game/party/arena_state.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/party/night_reign_widgets.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/quest_board_view.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/world/boot_backdrop.h"
#include "components/game/world/dismiss_on_any_input.h"
#include "components/game/world/dock_panes.h"
#include "components/game/world/game_top_bar_view.h"
#include "components/game/overlays/kept_look_button.h"
#include "components/game/world/party_views.h"
#include "components/game/world/player_inspect_panel.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/world/world_root.h"
#include "sim/spells/spell_catalog.h"
#include "components/game/hud/spell_art.h"
#include "components/game/hud/action_bar_state.h"
#include "engine/qt/qpainter_canvas.h"
#include "components/game/ship/ship_voyage_panel.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/overlays/rank_reveal_overlay.h"
#include "components/game/overlays/warp_points_panel.h"
#include "components/game/overlays/dungeon_completion_overlay.h"
#include "engine/cache/asset_bundle.h"
#include "engine/cache/images.h"
#include "engine/qt/game_widget.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/regen_rules.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/protocol/messages_instance.h"
#include "sim/spells/spell_access.h"
#include "sim/world/headless_actor.h"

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
  _ack->setStyleSheet(noticeCardStyle(false));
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
  // The buttons click after they act, as every button of the game does.
  connect(_ackOk, &QPushButton::clicked, this, [this] { GameSfx::withClick([this] { acknowledgeShown(false); })(); });
  connect(_ackAll, &QPushButton::clicked, this, [this] { GameSfx::withClick([this] { acknowledgeShown(true); })(); });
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
  // The chip may be gone already; while it stands, its hiding as the view's
  // parts go must not place the party list among parts that are gone.
  if (_nightReignButton) _nightReignButton->removeEventFilter(this);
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

void GameView::focusWorld() {
  // The keys come back to a window a closed dialog left inactive (with no
  // window manager to hand the activation back, Qt would see no focus at
  // all, and the world would ignore every key), unless another window of
  // ours is the active one.
  if (QApplication::activeWindow() == nullptr && isVisible()) window()->activateWindow();
  // The bag's screen in front of the world keeps the keys (Escape closes it
  // first) until it closes, whatever closed above it (the world map, the
  // settings, a notice).
  if (_inventory != nullptr && _inventory->isScreenOpen() && !_inventory->isDocked()) {
    _inventory->setFocus();
    return;
  }
  if (_widget != nullptr) _widget->setFocus();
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

void GameView::persistHero() {
  if (!_start || !_start->persist || !_solo || _failed) return;
  if (const sim::HeadlessActor* hero = _solo->hero()) _start->persist(*hero);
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
        // A world of one's own gives its hero the role the account service
        // holds, at every step; a server's world takes it from the service itself.
        if (!_net && _isAdministrator) _solo->keepAdministratorRoleWith(_isAdministrator);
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
                .clearMessage =
                    [this] {
                      _messageTimer->stop();
                      _message->hide();
                    },
                .floorChanged =
                    [this](std::int64_t floorId) {
                      // The root knows a generated level's own name, which
                      // the pack's floor list does not.
                      showMessage(QString::fromStdString(_root ? _root->floorNameOf(floorId)
                                                               : _solo->floorName(floorId)));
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
                .textFieldFocused = [this] { return textEntryHasFocus(this) || hotkeysSuppressed(); },
                .showFps = _showFps,
                .threatZoomOut = _threatZoomOut,
                .offscreenAttackArrows =
                    [this] { return _uiSettings == nullptr || _uiSettings->offscreenAttackArrows(); },
                .unlockPopupsWanted = [this] { return _uiSettings == nullptr || _uiSettings->unlockPopups(); },
                .hudScalePercent = _hudScalePercent,
                .statusScalePercent =
                    [this] { return _uiSettings != nullptr ? _uiSettings->statusScalePercent() : 100; },
                .infoPopupPlacement =
                    [this] {
                      const double scale = (_hudScalePercent ? _hudScalePercent() : 100) / 100.0;
                      HudInfoPopupPlacement placed = _heroControls != nullptr
                                                         ? _heroControls->infoPopupPlacement(scale)
                                                         : HudInfoPopupPlacement{.hudScale = scale};
                      // The spells in the right pane take the hotbar out of the world.
                      placed.hotbarDocked = !placed.touch && _rightDock != nullptr && _rightDock->fitsSpells();
                      return placed;
                    },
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
                      // Beside a right dock they keep clear of the pane over the view.
                      const QRect stage = _widget != nullptr ? _widget->geometry() : rect();
                      // With the minimap docked or hidden the warp points button
                      // stands under the bar's right end, in the chips' row:
                      // they keep clear of it too.
                      const double warp = _warpButton != nullptr && _warpButton->isVisible()
                                              ? static_cast<double>(std::max(0, stage.right() + 1 - _warpButton->x()) + 4)
                                              : 0.0;
                      if (_minimap != nullptr && _minimap->docked()) {
                        return std::max(8.0 + insetsOverStage({0.0, _layout.hudRightInset()}).second, warp);
                      }
                      if (_minimap == nullptr || !_minimap->isVisible()) return std::max(8.0, warp);
                      return static_cast<double>(std::max(0, stage.right() + 1 - _minimap->x()) + 4);
                    },
                .dungeonDepthLevels = [this]() -> std::int64_t {
                  return _uiSettings != nullptr ? _uiSettings->dungeonDepthLevels() : sim::kDefaultInstanceLevelCount;
                },
                .panelInFront = [this] { return topPanelInFront(); }},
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
        _heroControls->setDesktopHotbarInsets([this] {
          // Beside docks the bar keeps to the world window; without one it
          // keeps to the stage's own edges.
          if (!_layout.leftDock && !_layout.rightDock) return std::pair<double, double>(0, 0);
          return insetsOverStage(hotbarInsetsOverWorld(&_layout));
        });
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
        // The party's list under the chip moves as the chip shows, hides or
        // grows.
        _nightReignButton->installEventFilter(this);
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
  if (watched == _nightReignButton && _nightReignButton != nullptr) {
    const QEvent::Type t = event->type();
    if (t == QEvent::Resize || t == QEvent::Move || t == QEvent::Show || t == QEvent::Hide) placePartyHud();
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
  if (watched == _widget && _root && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const engine::Vector2 at(wheel->position().x(), wheel->position().y());
    // The open character panel scrolls under the wheel, forty pixels a notch.
    const double dy = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 3.0;
    if (_root->isLoaded() && _root->characterPanelView().wheel(at, dy)) return true;
    // The wheel over the quest board runs its list of contracts.
    const int notches = wheel->angleDelta().y();
    for (const auto& child : _root->hud().children().toList()) {
      auto* board = dynamic_cast<QuestBoardView*>(child.get());
      if (board != nullptr && board->scrollAt(at, notches < 0 ? 1 : (notches > 0 ? -1 : 0))) return true;
    }
    return QWidget::eventFilter(watched, event);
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
      if (const std::string slot = bar->shownTooltipAt(at); !slot.empty()) text = QString::fromStdString(slot);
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
  // The button was sized for "Leave"; no layout runs after a failure to grow it.
  _leaveButton->adjustSize();
  // The way back stands on the failed boot's own layer, over its words.
  _layers->add(GameLayer::boot, _leaveButton);
  _layers->restack();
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
    case ShownNotice::classUnlock: {
      title = QStringLiteral("Congratulations!");
      // The class comes with level 3; levels granted at once bring it at the level they reach.
      const sim::HeadlessActor* hero = _root->solo().hero();
      const std::int64_t level = std::max<std::int64_t>(3, hero != nullptr ? hero->level() : 3);
      lead = QString::fromStdString("You reached level " + std::to_string(level) +
                                    ".\nYour path is clear — you have become a");
      big = QString::fromStdString(std::string(sim::hunterClassDisplayName(*classUnlockState().pendingClass())));
      break;
    }
    case ShownNotice::spellUnlock: {
      layer = GameLayer::spellUnlock;
      const sim::SpellDef& spell = *spellUnlockState().pending();
      title = QStringLiteral("New Spell Unlocked!");
      // A spell its skill node teaches opens when the node is learned: past
      // its level, the node is what opened it, not the level.
      const sim::HeadlessActor* hero = _root->solo().hero();
      const std::int64_t opensAt = sim::SpellUnlocks::unlockLevelFor(spell.id);
      lead = !sim::SkillSpellMods::spellLearned(spell.id, nullptr) && hero != nullptr && hero->level() > opensAt
                 ? QStringLiteral("Learned in the skill tree")
                 : QString::fromStdString("Level " + std::to_string(opensAt) + " reached");
      iconSpell = spell.id;
      big = QString::fromStdString(spell.name);
      // The card only reads the bar: the announcement bound the spell when
      // it told of it, and a second bind from here went to a server that
      // had not answered the first, with the bar as it stood before it.
      text = spellNoticeHint(_root->actionBar(), spell.id);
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
  // A new spell is told on a night-blue card, the class and the stone on the
  // brown one.
  const QString look = noticeCardStyle(_noticeShown == ShownNotice::spellUnlock);
  if (_ack->styleSheet() != look) _ack->setStyleSheet(look);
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

}  // namespace quill::client
