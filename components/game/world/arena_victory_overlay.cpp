/*
 * Shows the reward of a won arena match on a card over a dimmed screen. The constructor builds the
 * widgets once, and refresh, run by the state's notifications, fills them from the reward or hides
 * the overlay when there is none. Continue clears the reward first and then calls the owner's
 * callback. The state is held by reference, so it must outlive the overlay.
 */
#include "components/game/world/arena_victory_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "client/l10n/l10n.h"
#include "components/game/party/arena_state.h"
#include "imports/item_display.h"

namespace quill::client {
namespace {

// Makes a centred, wrapping label. Plain text format keeps Qt from reading markup into names and
// translated words.
QLabel* line(const QString& text, int px, bool bold, const char* color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  // Each arg fills the lowest placeholder left, so the order here must stay colour, size, weight.
  // A label that is not bold gets an empty third part.
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3 background: transparent;")
                           .arg(QString::fromLatin1(color))
                           .arg(px)
                           .arg(bold ? QStringLiteral("font-weight: bold;") : QString()));
  return label;
}

}  // namespace

ArenaVictoryOverlay::ArenaVictoryOverlay(std::string dataFolder, ArenaVictoryState& state,
                                         std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent), _dataFolder(std::move(dataFolder)), _state(state), _onContinue(std::move(onContinue)) {
  setObjectName(QStringLiteral("arena-victory-overlay"));
  // A QWidget subclass does not paint its stylesheet background without this attribute, and the
  // scrim is that background.
  setAttribute(Qt::WA_StyledBackground);
  // The scrim takes every click, so nothing behind it is pressed by mistake.
  setStyleSheet(QStringLiteral("QWidget#arena-victory-overlay { background: rgba(0,0,0,150); }"));
  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("arena-victory-card"));
  _card->setAttribute(Qt::WA_StyledBackground);
  _card->setStyleSheet(QStringLiteral(
      "QWidget#arena-victory-card { background: #231B16; border: 2px solid #D4A84B; border-radius: 12px; }"));
  auto* layout = new QVBoxLayout(_card);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(8);
  layout->addWidget(line(L10n::render(QStringLiteral("Victory!")), 28, true, "#D4A84B", _card));
  layout->addWidget(
      line(L10n::render(QStringLiteral("You defeated the arena champion.")), 16, false, "#EDE3D0", _card));
  _experience = line(QString(), 18, true, "#D4A84B", _card);
  _experience->setObjectName(QStringLiteral("arena-victory-experience"));
  _gold = line(QString(), 18, true, "#E8C860", _card);
  _gold->setObjectName(QStringLiteral("arena-victory-gold"));
  layout->addWidget(_experience);
  layout->addWidget(_gold);
  // Icon and name share one container, so a reward without a gem can hide both in one call. The
  // stretches on either side keep the pair centred.
  _gemRow = new QWidget(_card);
  auto* gem = new QHBoxLayout(_gemRow);
  gem->setContentsMargins(0, 0, 0, 0);
  gem->setSpacing(10);
  _gemIcon = new QLabel(_gemRow);
  _gemIcon->setFixedSize(36, 36);
  _gemIcon->setAlignment(Qt::AlignCenter);
  _gemName = line(QString(), 16, false, "#EDE3D0", _gemRow);
  _gemName->setObjectName(QStringLiteral("arena-victory-gem"));
  gem->addStretch(1);
  gem->addWidget(_gemIcon);
  gem->addWidget(_gemName);
  gem->addStretch(1);
  layout->addWidget(_gemRow);
  _continue = new QPushButton(L10n::render(QStringLiteral("Return to the city")), _card);
  _continue->setObjectName(QStringLiteral("arena-victory-continue"));
  // Clicked, never focused: a focused button would take the game's keys.
  _continue->setFocusPolicy(Qt::NoFocus);
  _continue->setStyleSheet(QStringLiteral(
      "QPushButton { font-size: 16px; padding: 8px 28px; background: #D4A84B; color: #1A140E; border-radius: 6px; }"));
  layout->addSpacing(6);
  layout->addWidget(_continue, 0, Qt::AlignCenter);
  connect(_continue, &QPushButton::clicked, this, [this] {
    // Hidden at once; the save follows.
    _state.clear();
    if (_onContinue) _onContinue();
  });
  _listening = Subscription(state, [this] { refresh(); });
  // A reward already in the state at this point stays unseen until refresh runs.
  hide();
}

// Can be called repeatedly: the same labels are refilled, so nothing from an earlier reward has to
// be removed.
void ArenaVictoryOverlay::refresh() {
  const auto& reward = _state.reward();
  if (!reward) {
    hide();
    return;
  }
  _experience->setText(QStringLiteral("+") + QString::number(reward->gainedExperience) + QStringLiteral(" XP"));
  _gold->setText(QStringLiteral("+") + QString::number(reward->goldGained) + QStringLiteral(" ") +
                 L10n::render(QStringLiteral("gold")));
  // An id of 0 or less means no gem; the row is hidden and its old name and icon stay unread.
  _gemRow->setVisible(reward->gemItemClassId > 0);
  if (reward->gemItemClassId > 0) {
    _gemName->setText(QString::fromStdString(sim::ItemDisplay::nameForId(reward->gemItemClassId)));
    // The icon file is named after the item id, so id 12 loads 12.png. If it cannot be loaded the
    // pixmap is null, and the label is then emptied so that an earlier gem's picture does not
    // remain beside the new name.
    const QPixmap icon(QString::fromStdString(_dataFolder) + QStringLiteral("/assets/images/items/") +
                       QString::number(reward->gemItemClassId) + QStringLiteral(".png"));
    // Pixel art stays sharp.
    _gemIcon->setPixmap(icon.isNull() ? QPixmap() : icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::FastTransformation));
  }
  // Placed after the texts are set, because the card's height follows from them.
  place();
  show();
  raise();
}

// Covers the parent and centres the card. There is no resize handler here, so whoever resizes the
// parent must call this again.
void ArenaVictoryOverlay::place() {
  if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
  // Leaves 24 px at either side up to a width of 440: an overlay 400 wide gives 352, one 1000 wide
  // gives 440, and one 220 wide stops at 200.
  const int w = std::min(440, std::max(200, width() - 48));
  _card->setFixedWidth(w);
  _card->adjustSize();
  // A card taller than the overlay starts at 8, which keeps its heading in view.
  _card->move((width() - w) / 2, std::max(8, (height() - _card->height()) / 2));
}

// QWidget ignores a press by default and Qt then offers it to the parent; accepting it ends it
// here.
void ArenaVictoryOverlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

}  // namespace quill::client
