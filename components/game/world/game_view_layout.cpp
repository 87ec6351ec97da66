// The game view's layout: where the world, the HUD, the hotbar and the
// minimap column stand for the screen's size and settings, and its painting.
#include "components/game/world/game_view.h"

#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <cmath>
#include <exception>

#include "audio/game_audio.h"
#include "client/core/diagnostics.h"
#include "client/settings/game_ui_settings.h"
#include "client/ui/theme.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/hud/death_overlay.h"
#include "components/game/hud/chat_panel.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/hud/right_pane_metrics.h"
#include "components/game/items/item_sprites.h"
#include "components/game/map/minimap_cache.h"
#include "components/game/map/world_map_screen.h"
#include "components/game/overlays/warp_points_panel.h"
#include "components/game/panels/exchange_overlay.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/panels/marketplace_overlay.h"
#include "components/game/panels/player_trade_view.h"
#include "components/game/party/night_reign_widgets.h"
#include "components/game/ship/ship_voyage_panel.h"
#include "components/game/story/quest_complete_overlay.h"
#include "components/game/world/activity_summon_prompt.h"
#include "components/game/world/arena_victory_overlay.h"
#include "components/game/world/dock_panes.h"
#include "components/game/world/game_view_internal.h"
#include "components/game/world/party_views.h"
#include "components/game/world/player_inspect_panel.h"
#include "components/game/world/top_overlay_view.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "sim/protocol/messages_session.h"

namespace quill::client {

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
  // The world is zoomed by the layout's scale: online the layout grows its
  // square to fill the shorter side, and a world zoomed by the bare canvas
  // scale drew a smaller square inside it.
  if (_root) _root->setWorldZoomScale(layout.scale);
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
    const bool fitsSpells = rightPaneFitsSpells({dock.width(), dock.height()});
    _rightDock->setFitsSpells(fitsSpells);
    // With the spells in the pane the hotbar, and its Q button, leave the
    // world: the docked map's label row takes the button.
    _dockedMinimap->setPullLoot(
        MinimapPullLootPorts{
            .down = [this] { if (_root) _root->population().hero().pullLootHold().onPressDown(); },
            .up = [this] { if (_root) _root->population().hero().pullLootHold().onPressUp(); },
            .cancel = [this] { if (_root) _root->population().hero().pullLootHold().cancel(); },
            .tooltip = pullLootTooltip()},
        fitsSpells);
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
  if (!_root) return;
  QPainter p(this);
  // Outside server play a window of another shape than the world's leaves
  // margins beside the stage: each is a framed panel, so the world reads as
  // set into the screen rather than cut off by bare black.
  if (!_layout.serverPlay) {
    for (const engine::Rect& margin : gameWorldLetterboxRects(_layout.screenSize, _layout.stageRect)) {
      paintLetterboxPanel(p, QRectF(margin.left, margin.top, margin.width(), margin.height()));
    }
  }
  // Over docks the strip runs on to the window's edges, as the world's HUD
  // draws it over the stage, so the bar reads as one across the window.
  if (!_layout.leftDock && !_layout.rightDock) return;
  const std::optional<TopBarGeometry>& bar = placedTopBarGeometry();
  if (!bar || bar->form == TopBarForm::collapsed) return;
  const int foot = _topBar->bottom();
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

void GameView::paintLetterboxPanel(QPainter& p, const QRectF& margin) {
  // On whole pixels, so the lines are as sharp as the HUD's plates.
  const QRect r = margin.toRect();
  p.fillRect(r, QColor::fromRgba(kLetterboxFillArgb));
  // A bronze line 3 px in and a dark one inside it.
  const auto frame = [&p](const QRect& f, std::uint32_t argb) {
    if (f.width() < 2 || f.height() < 2) return;
    const QColor c = QColor::fromRgba(argb);
    p.fillRect(QRect(f.left(), f.top(), f.width(), 1), c);
    p.fillRect(QRect(f.left(), f.bottom(), f.width(), 1), c);
    p.fillRect(QRect(f.left(), f.top(), 1, f.height()), c);
    p.fillRect(QRect(f.right(), f.top(), 1, f.height()), c);
  };
  frame(r.adjusted(3, 3, -3, -3), kLetterboxFrameArgb);
  frame(r.adjusted(4, 4, -4, -4), kLetterboxInnerLineArgb);
}

void GameView::placePartyHud() {
  if (_partyHud == nullptr || _leaveButton == nullptr) return;
  // The chip comes and goes by itself (the night reign's hours, a screen in
  // front): the list follows it, so neither hides the other.
  int top = _leaveButton->y() + _leaveButton->height() + 6;
  if (_nightReignButton != nullptr && _nightReignButton->isVisible()) top += _nightReignButton->height() + 6;
  _partyHud->move(_leaveButton->x(), top);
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

std::pair<double, double> GameView::insetsOverStage(std::pair<double, double> fromView) const {
  const QRect stage = _widget != nullptr ? _widget->geometry() : rect();
  return {std::max(0.0, fromView.first - stage.left()),
          std::max(0.0, fromView.second - (width() - (stage.right() + 1)))};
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
  // Over a left dock the world window's edge is the HUD's left edge.
  const double leftInset = _layout.leftDock ? _layout.worldWindow.left : 0;
  const int left = stage.left() + static_cast<int>(std::lround(insetsOverStage({leftInset, 0}).first)) + 12;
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
  placePartyHud();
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
  // Beside a docked bag the chat comes down as far as the centred hotbar
  // leaves room for.
  const int lift = leftInset > 0 ? static_cast<int>(std::ceil(dockedChatLift(
                                       leftInset, _root ? _root->hudScale() : 1.0, static_cast<double>(width()))))
                                 : foot;
  _chatEntry->move(left, stage.bottom() + 1 - _chatEntry->height() - 12 - lift);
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
             stage.top() + std::max(0, (stage.height() - _ack->height()) / 2));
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
