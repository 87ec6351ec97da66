#include "components/game/world/dock_panes.h"

#include "client/l10n/l10n.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "components/game/hud/right_pane_metrics.h"

namespace quill::client {

namespace {

constexpr int kInset = 6;

int px(double v) {
  return static_cast<int>(std::floor(std::max(v, 0.0)));
}

}  // namespace

DockSectionCard::DockSectionCard(const char* title, QWidget* parent) : QFrame(parent) {
  QString name = QString::fromLatin1(title).toLower();
  setObjectName(QStringLiteral("dock-card-") + name);
  setAttribute(Qt::WA_StyledBackground);
  // Matched by a property, not the name: a docked card may be renamed, and
  // its labels (frames too) must not take the border.
  setProperty("dockCard", true);
  setStyleSheet(
      QStringLiteral("QFrame[dockCard=\"true\"] { background: rgba(20,16,12,225); border: 1px solid #9A7A3A;"
                     " border-radius: 8px; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kInset, kInset, kInset, kInset);
  layout->setSpacing(4);
  auto* heading = new QLabel(L10n::render(QString::fromLatin1(title)), this);
  heading->setObjectName(QStringLiteral("dock-card-title"));
  heading->setTextFormat(Qt::PlainText);
  heading->setStyleSheet(
      QStringLiteral("color: #D4A84B; font-size: 13px; font-weight: bold; background: transparent;"
                     " border: none;"));
  layout->addWidget(heading);
  layout->addStretch(1);
}

void DockSectionCard::setContent(QWidget* content) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (_content) _content->deleteLater();
  _content = content;
  if (content == nullptr) return;
  content->setParent(this);
  column->insertWidget(1, content, 1);
}

RightDockPane::RightDockPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("docked-right-pane"));
  static constexpr const char* kTitles[kParts] = {"Minimap", "Status", "Gear", "Offense", "Spells"};
  for (std::size_t i = 0; i < kParts; ++i) _cards[i] = new DockSectionCard(kTitles[i], this);
  layoutParts();
}

void RightDockPane::setFitsSpells(bool fits) {
  if (fits == _fitsSpells) return;
  _fitsSpells = fits;
  layoutParts();
}

void RightDockPane::setPart(Part part, QWidget* view) {
  card(part)->setContent(view);
  layoutParts();
}

void RightDockPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

void RightDockPane::layoutParts() {
  const double w = std::max(width() - 2.0 * kInset, 0.0);
  const double h = std::max(height() - 2.0 * kInset, 0.0);
  const RightPaneMetrics m{w, h};
  // Right-aligned, top to bottom: minimap, gear and status, offense, spells.
  double y = kInset;
  const double right = kInset + w;
  const double map = m.paneMapSize(_fitsSpells);
  card(Part::minimap)->setGeometry(px(right - map), px(y), px(map), px(map));
  y += map + 6;
  DockSectionCard* status = card(Part::status);
  const GearStatusRowLayout row = layoutGearStatusRow(w, {m.gearWidth(), m.gearHeight()}, [status](double width) {
    return static_cast<double>(status->heightForWidth(static_cast<int>(width)) > 0
                                   ? status->heightForWidth(static_cast<int>(width))
                                   : status->sizeHint().height());
  });
  card(Part::gear)
      ->setGeometry(px(kInset + row.gear.left), px(y + row.gear.top), px(row.gear.width()), px(row.gear.height()));
  status->setGeometry(px(kInset + row.status.left), px(y + row.status.top), px(row.status.width()),
                      px(row.status.height()));
  y += row.size.height + 6;
  const double spells = _fitsSpells ? m.spellsHeight() + 24 : 0;
  const double bottom = kInset + h;
  const double offense = std::max(bottom - y - (spells > 0 ? spells + 6 : 0), 0.0);
  card(Part::offense)->setGeometry(px(kInset), px(y), px(w), px(offense));
  card(Part::spells)->setVisible(_fitsSpells);
  if (_fitsSpells) card(Part::spells)->setGeometry(px(kInset), px(bottom - spells), px(w), px(spells));
}

}  // namespace quill::client
