#include "components/ui/characters/residency_picker.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/core/game_sfx.h"
#include "app/ui/ui_text.h"

namespace quill::client {

ResidencyPickerPage::ResidencyPickerPage(std::function<void(std::optional<std::string>)> chosen, QWidget* parent)
    : QWidget(parent), _chosen(std::move(chosen)) {
  setObjectName(QStringLiteral("residency-picker"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->addStretch(1);
  auto* title = new UiText(QStringLiteral("Choose your residency"), this);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 26px;"));
  layout->addWidget(title);
  auto* line = new UiText(QStringLiteral("Your adventure starts in this town, and you wake here after death."), this);
  line->setAlignment(Qt::AlignCenter);
  line->setStyleSheet(QStringLiteral("color: #C4B49A;"));
  layout->addWidget(line);
  for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(line)}) {
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  layout->addSpacing(18);
  auto* row = new QHBoxLayout;
  row->setSpacing(18);
  for (int i = 0; i < static_cast<int>(std::size(kResidencyCards)); ++i) {
    const ResidencyCard& card = kResidencyCards[i];
    auto* button = new UiButton(
        QString::fromUtf8(card.townName) + QStringLiteral("\n") + QString::fromUtf8(card.description), this);
    button->setObjectName(QStringLiteral("residency-card-") + QString::fromUtf8(card.landId));
    button->setCheckable(true);
    button->setKind("segment");
    button->setMinimumHeight(180);
    button->setMaximumWidth(480);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button, &QAbstractButton::clicked, this, [this, i] { GameSfx::withClick([this, i] { select(i); })(); });
    row->addWidget(button);
    _cards.push_back(button);
  }
  layout->addLayout(row);
  layout->addStretch(1);
  auto* footer = new QHBoxLayout;
  footer->addWidget(new UiText(QStringLiteral("A Hearthwarden in every town can move your residency later."), this), 1);
  _confirm = new UiButton(QString(), this);
  _confirm->setObjectName(QStringLiteral("residency-confirm"));
  _confirm->setKind("filled");
  connect(_confirm, &QAbstractButton::clicked, this, [this] { GameSfx::withClick([this] { confirm(); })(); });
  footer->addWidget(_confirm);
  layout->addLayout(footer);
  select(0);
}

void ResidencyPickerPage::select(int index) {
  _selected = index;
  for (int i = 0; i < static_cast<int>(_cards.size()); ++i) _cards[i]->setChecked(i == index);
  _confirm->setSource(QStringLiteral("Live in ") + QString::fromUtf8(kResidencyCards[index].townName));
}

void ResidencyPickerPage::confirm() {
  if (_chosen) _chosen(std::string(kResidencyCards[_selected].landId));
}

void ResidencyPickerPage::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), QColor(0x16, 0x11, 0x0E));
}

}  // namespace quill::client
