#include "components/game/overlays/warp_points_panel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "components/game/hud/game_ui_text.h"
#include "sim/map/floor_features.h"
#include "sim/map/teleport_stones.h"

namespace quill::client {

std::string warpFloorLabel(std::int64_t floorId) {
  if (std::optional<std::string> label = sim::Lands::labelFor(floorId)) return *label;
  return "Floor " + std::to_string(floorId);
}

WarpPointsView warpPointsView(const sim::HeadlessActor& hero, const sim::Land* land) {
  WarpPointsView view;
  if (hero.hasFightStatus()) view.lockLines.emplace_back("Fight status \u2014 warp locked");
  const bool combat = hero.hasCombatStatus() || hero.engagedWithMonsters;
  if (combat && !hero.hasFightStatus()) view.lockLines.emplace_back("Combat status \u2014 warp locked");
  view.locked = hero.hasFightStatus() || combat;
  for (const sim::WarpPointListEntry& e : sim::TeleportStoneAuthority::listDiscoveredDestinations(
           hero.gold, land, sim::TeleportStoneCatalog::all(), hero.discoveredTeleportStoneIds)) {
    WarpDestinationTile tile;
    tile.stoneId = e.stone.id;
    tile.name = e.stone.name;
    tile.affordable = e.affordable;
    tile.enabled = e.affordable && !view.locked;
    tile.line = e.affordable ? warpFloorLabel(e.stone.floorId) + " - " + std::to_string(e.stone.goldPrice) + " gold"
                             : "Need " + std::to_string(e.stone.goldPrice) + " gold";
    view.tiles.push_back(std::move(tile));
  }
  return view;
}

namespace {

GameUiText* line(const QString& text, const char* style, QWidget* parent) {
  auto* label = new GameUiText(text, true, parent);
  label->setWordWrap(true);
  label->setStyleSheet(QString::fromLatin1(style));
  return label;
}

}  // namespace

WarpPointsPanel::WarpPointsPanel(Ports ports, QWidget* parent) : QWidget(parent), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("warp-points-panel"));
  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("panel-card"));
  _card->setAttribute(Qt::WA_StyledBackground);
  _card->setStyleSheet(
      QStringLiteral("QWidget#panel-card { background: #1F1814; border: 2px solid #9A7A3A; border-radius: 12px; }"));
  auto* layout = new QVBoxLayout(_card);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  auto* title = line(QStringLiteral("Warp Points"), "color: #D4A84B; font-size: 17px; font-weight: bold;", _card);
  title->setObjectName(QStringLiteral("warp-points-title"));
  titles->addWidget(title);
  titles->addWidget(line(QStringLiteral("Travel to discovered stones"), "color: #C4B49A; font-size: 12px;", _card));
  header->addLayout(titles, 1);
  auto* close = new QPushButton(QStringLiteral("\u2715"), _card);
  close->setObjectName(QStringLiteral("warp-points-close"));
  close->setAccessibleName(L10n::render(QStringLiteral("Close")));
  close->setFocusPolicy(Qt::NoFocus);
  close->setFixedSize(28, 28);
  close->setStyleSheet(QStringLiteral("color: #EDE3D0; background: transparent; border: none; font-size: 16px;"));
  connect(close, &QPushButton::clicked, this, [this] {
    GameSfx::withClick([this] {
      if (_ports.close) _ports.close();
    })();
  });
  header->addWidget(close, 0, Qt::AlignTop);
  layout->addLayout(header);
  _list = new QVBoxLayout;
  _list->setSpacing(6);
  layout->addLayout(_list);
  rebuild();
  // Gold, fights and the land change while the list is open.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] { rebuild(); });
  timer->start(250);
}

void WarpPointsPanel::rebuild() {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  WarpPointsView view = hero != nullptr ? warpPointsView(*hero, _ports.land ? _ports.land() : nullptr) : WarpPointsView{};
  if (!_ports.submit) {
    for (WarpDestinationTile& t : view.tiles) t.enabled = false;
  }
  if (_built && view == _shown) return;
  _built = true;
  _shown = view;
  while (QLayoutItem* item = _list->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  if (view.tiles.empty()) {
    auto* empty = line(QStringLiteral("Visit a teleport stone to unlock warp travel."),
                       "color: #C4B49A; font-size: 13px;", _card);
    empty->setObjectName(QStringLiteral("warp-points-empty"));
    _list->addWidget(empty);
  }
  if (!view.tiles.empty()) {
    for (const std::string& lock : view.lockLines) {
      _list->addWidget(line(QString::fromStdString(lock), "color: #C45A4A; font-size: 12px; font-weight: bold;", _card));
    }
  }
  for (const WarpDestinationTile& tile : view.tiles) {
    const QString text = L10n::render(QString::fromStdString(tile.name)) + QLatin1Char('\n') +
                         L10n::render(QString::fromStdString(tile.line));
    auto* button = new QPushButton(text + (tile.enabled ? QStringLiteral("  \u2196") : QString()), _card);
    button->setObjectName(QString::fromStdString("warp-destination-" + tile.stoneId));
    button->setFocusPolicy(Qt::NoFocus);
    button->setEnabled(tile.enabled);
    button->setStyleSheet(
        tile.enabled
            ? QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; color: #EDE3D0; background: #2E241C;"
                             " border: 1px solid #D4A84B; border-radius: 8px; font-size: 13px; }")
            : QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; color: %1; background: #181310;"
                             " border: 1px solid #4A3A2C; border-radius: 8px; font-size: 13px; }")
                  .arg(tile.affordable ? QStringLiteral("#8A7A66") : QStringLiteral("rgba(196,92,92,0.85)")));
    const std::string id = tile.stoneId;
    connect(button, &QPushButton::clicked, this, [this, id] { GameSfx::withClick([this, id] { warpTo(id); })(); });
    _list->addWidget(button);
  }
  _card->adjustSize();
  resize(std::max(width(), _card->width()), _card->height());
}

void WarpPointsPanel::warpTo(const std::string& stoneId) {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr || hero->hasFightStatus() || hero->hasCombatStatus() || hero->engagedWithMonsters) return;
  if (!_ports.submit) return;
  _ports.submit(sim::WarpTeleportStoneIntent{"", stoneId});
  if (_ports.close) _ports.close();
}

}  // namespace quill::client
