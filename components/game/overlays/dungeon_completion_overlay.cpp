/*
 * Covers the parent with a dark veil and builds a reward card on it from whatever the shared
 * completion state holds. A change of that state leads to rebuild(), which throws the old card and
 * confetti away and, if a reward is present, makes both anew at the parent's size. widthsFor()
 * supplies the widths, and place() sets the card's height and position once its content exists. A
 * claim goes only to the state; the card vanishes through the listener, not through the button.
 */
#include "components/game/overlays/dungeon_completion_overlay.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/items/item_sprites.h"
#include "components/game/overlays/celebration_confetti.h"
#include "components/game/overlays/kept_look_button.h"

namespace quill::client {

namespace {

class Trophy final : public QWidget {
 public:
  explicit Trophy(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor gold(0xD4, 0xA8, 0x4B);
    p.setPen(QPen(gold, 3));
    p.setBrush(Qt::NoBrush);
    // Arc angles count in sixteenths of a degree, counterclockwise from three o'clock: this handle
    // runs from the top round the left side, the next from the bottom round the right.
    p.drawArc(QRectF(6, 10, 12, 14), 90 * 16, 180 * 16);
    p.drawArc(QRectF(30, 10, 12, 14), -90 * 16, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    QPainterPath cup;
    cup.moveTo(12, 6);
    cup.lineTo(36, 6);
    cup.cubicTo(36, 24, 30, 30, 24, 30);
    cup.cubicTo(18, 30, 12, 24, 12, 6);
    p.drawPath(cup);
    p.drawRect(QRectF(21, 29, 6, 8));
    p.drawRoundedRect(QRectF(14, 37, 20, 5), 2, 2);
  }
};

class RewardIcon final : public QWidget {
 public:
  RewardIcon(std::int64_t id, QWidget* parent) : QWidget(parent), _id(id) { setFixedSize(72, 72); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xA8, 0x88, 0x5C), 1));
    p.setBrush(QColor(0x14, 0x10, 0x0D));
    p.drawRoundedRect(QRectF(0.5, 0.5, 71, 71), 8, 8);
    ItemSprites::paint(p, QRectF(8, 8, 56, 56), _id);
  }

 private:
  std::int64_t _id;
};

// Plain text keeps a name with angle brackets from being read as markup. The transparent
// background is appended last, so it overrides a background in the given style; a caller wanting
// its own must take it out again.
GameUiText* text(const QString& source, bool translate, const QString& style, QWidget* parent) {
  auto* t = new GameUiText(source, translate, parent);
  t->setTextFormat(Qt::PlainText);
  t->setAlignment(Qt::AlignCenter);
  t->setWordWrap(true);
  t->setStyleSheet(style + QStringLiteral(" background: transparent;"));
  return t;
}

}  // namespace

// Clamping keeps scale() within 0.96 to 1; progress 0.5 gives half opacity and a scale of 0.98. A
// value equal to the held one asks for no repaint.
void FadeGrowEffect::setProgress(double progress) {
  const double p = std::clamp(progress, 0.0, 1.0);
  if (p == _progress) return;
  _progress = p;
  update();
}

void FadeGrowEffect::draw(QPainter* painter) {
  if (_progress >= 1) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  // The pixmap counts device pixels, so its size is divided by its ratio: 1040 pixels at ratio 2
  // are 520 logical units.
  const QRectF area(QPointF(offset), QSizeF(picture.size()) / picture.devicePixelRatio());
  painter->save();
  painter->setOpacity(painter->opacity() * opacity());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->translate(area.center());
  painter->scale(scale(), scale());
  painter->translate(-area.center());
  painter->drawPixmap(area.topLeft(), picture);
  painter->restore();
}

// Below 520 the card leaves 32 units of the screen free and a reward tile 80: a width of 400 gives
// 368 and 320, one of 30 gives 0 and 0. From 520 up both widths are constant.
std::pair<int, int> DungeonCompletionOverlay::widthsFor(int screenWidth) {
  if (screenWidth < 520) return {std::max(0, screenWidth - 32), std::max(0, screenWidth - 80)};
  return {520, 200};
}

DungeonCompletionOverlay::DungeonCompletionOverlay(DungeonCompletionState& state, QWidget* parent)
    : QWidget(parent), _state(state) {
  setObjectName(QStringLiteral("dungeon-completion-overlay"));
  // What a screen reader says of the veil the card stands on.
  setAccessibleName(L10n::render(QStringLiteral("Dungeon complete")));
  setFocusPolicy(Qt::StrongFocus);
  hide();
  // It covers the screen it stands on, whatever size that takes.
  if (parent != nullptr) parent->installEventFilter(this);
  _listener = _state.addListener([this] { rebuild(); });
  rebuild();
}

// The listener captures this, so it must be gone before the object is. The state in turn must
// outlive the overlay, which holds it by reference.
DungeonCompletionOverlay::~DungeonCompletionOverlay() {
  _state.removeListener(_listener);
}

void DungeonCompletionOverlay::rebuild() {
  // Deleting the card takes its children with it: scroll area, effect and a running animation. The
  // QPointers then read null, and deleting null does nothing on the first run.
  delete _card.data();
  delete _confetti.data();
  const std::optional<DungeonCompletionReward>& reward = _state.shown();
  if (!reward) {
    hide();
    return;
  }
  // Resizing a visible overlay runs resizeEvent() at once. With the old card already deleted, that
  // finds nothing to rebuild or place, so the build is not entered twice.
  if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
  _confetti = new CelebrationConfetti(this);
  _confetti->setGeometry(rect());
  _confetti->show();
  const auto [cardWidth, rewardWidth] = widthsFor(width());
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("dungeon-completion-card"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral(
      "QWidget#dungeon-completion-card { background: #1F1814; border: 1px solid #A8885C; border-radius: 12px; }"));
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(1, 1, 1, 1);
  auto* scroll = new QScrollArea(card);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* body = new QWidget(scroll);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(22, 20, 22, 20);
  column->setSpacing(10);
  column->addWidget(new Trophy(body), 0, Qt::AlignCenter);
  GameUiText* title = text(QStringLiteral("Dungeon Complete!"), true,
                           QStringLiteral("color: #D4A84B; font-size: 26px; font-weight: bold;"), body);
  title->setObjectName(QStringLiteral("dungeon-completion-title"));
  column->addWidget(title);
  GameUiText* cleared = text(QString::fromStdString("You cleared " + reward->className + "."), true,
                             QStringLiteral("color: #EDE3D0; font-size: 16px;"), body);
  cleared->setObjectName(QStringLiteral("dungeon-completion-cleared"));
  column->addWidget(cleared);
  GameUiText* pill =
      text(QString::fromStdString("Bonus experience: +" + std::to_string(reward->gainedExperience)), true,
           QStringLiteral("color: #F2D48A; font-size: 15px; font-weight: bold; border: 1px solid #D4A84B;"
                          " border-radius: 12px; padding: 4px 14px; background: rgba(212,168,75,40);"),
           body);
  pill->setObjectName(QStringLiteral("dungeon-completion-experience"));
  // A wrapping label is laid out narrower than its words, and the pill is
  // one line high: the amount broke off below it, unseen.
  pill->setWordWrap(false);
  // The pill's tint would lose to the transparent background that text() appended, so that
  // declaration is removed.
  pill->setStyleSheet(pill->styleSheet().replace(QStringLiteral(" background: transparent;"), QString()));
  column->addWidget(pill, 0, Qt::AlignCenter);
  std::vector<std::int64_t> items = reward->received;
  if (items.size() > kDungeonRewardCardsShown) items.resize(kDungeonRewardCardsShown);
  if (!items.empty()) {
    GameUiText* heading = text(QStringLiteral("Your reward"), true,
                               QStringLiteral("color: #D4A84B; font-size: 17px; font-weight: bold;"), body);
    heading->setObjectName(QStringLiteral("dungeon-completion-reward-heading"));
    column->addWidget(heading);
    auto* grid = new QWidget(body);
    auto* cards = new QGridLayout(grid);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    // The 44 is the column's left and right margins; the extra 10 makes up for the gap the last
    // tile does not need. A 520 card with 200 tiles gives 486 / 210 = 2 per row, 368 with 320
    // gives 334 / 330 = 1. The floor of 1 keeps the divisions by perRow valid on tiny screens.
    const int perRow = std::max(1, (cardWidth - 44 + 10) / (rewardWidth + 10));
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto* tile = new QWidget(grid);
      tile->setObjectName(QStringLiteral("dungeon-reward-card"));
      tile->setFixedWidth(rewardWidth);
      auto* v = new QVBoxLayout(tile);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(4);
      v->addWidget(new RewardIcon(items[i], tile), 0, Qt::AlignCenter);
      GameUiText* name = text(QString::fromStdString(dungeonRewardName(items[i])), true,
                              QStringLiteral("color: #EDE3D0; font-size: 14px;"), tile);
      name->setObjectName(QStringLiteral("dungeon-reward-name"));
      name->setMaximumHeight(2 * name->fontMetrics().lineSpacing() + 4);
      v->addWidget(name);
      if (const std::vector<std::string> parts = dungeonRewardSubtitleParts(items[i]); !parts.empty()) {
        QStringList shown;
        for (const std::string& part : parts) shown << L10n::render(QString::fromStdString(part));
        GameUiText* line = text(shown.join(QStringLiteral(" - ")), false,
                                QStringLiteral("color: #8A7A66; font-size: 12px;"), tile);
        line->setObjectName(QStringLiteral("dungeon-reward-subtitle"));
        line->setMaximumHeight(2 * line->fontMetrics().lineSpacing() + 4);
        v->addWidget(line);
      }
      // Tiles fill row by row: with two per row, index 3 lands in row 1, column 1.
      cards->addWidget(tile, static_cast<int>(i) / perRow, static_cast<int>(i) % perRow, Qt::AlignTop);
    }
    column->addWidget(grid, 0, Qt::AlignCenter);
  }
  // What the bag had no room for is not a card of the reward: the player is
  // told where it lies instead.
  std::vector<std::int64_t> laid = reward->laid;
  if (laid.size() > kDungeonRewardCardsShown) laid.resize(kDungeonRewardCardsShown);
  for (const std::int64_t id : laid) {
    GameUiText* line = text(QString::fromStdString(dungeonRewardLaidLine(id)), true,
                            QStringLiteral("color: #E8A0A0; font-size: 14px;"), body);
    line->setObjectName(QStringLiteral("dungeon-reward-laid"));
    column->addWidget(line);
  }
  auto* claim = new KeptLookButton(L10n::render(QStringLiteral("Claim")), body);
  claim->setObjectName(QStringLiteral("dungeon-completion-claim"));
  claim->setFocusPolicy(Qt::NoFocus);
  claim->setStyleSheet(QStringLiteral("QPushButton { color: #1F1814; background: #D4A84B; border-radius: 8px;"
                                      " font-size: 16px; font-weight: bold; padding: 8px 36px; }"));
  connect(claim, &QPushButton::clicked, this, [this] {
    GameSfx::withClick([this] {
      _state.claim();
      if (claimed) claimed();
    })();
  });
  column->addWidget(claim, 0, Qt::AlignCenter);
  scroll->setWidget(body);
  outer->addWidget(scroll);
  // The width must be set before place() centres the card and before show(): a resize event
  // delivered by show() compares it with widthsFor() and would rebuild again on a mismatch.
  card->setFixedWidth(cardWidth);
  _card = card;
  place();
  // The card fades in and grows to its size over 180 ms on an ease-out curve.
  auto* grow = new FadeGrowEffect(card);
  card->setGraphicsEffect(grow);
  auto* in = new QVariantAnimation(card);
  in->setDuration(180);
  in->setStartValue(0.0);
  in->setEndValue(1.0);
  in->setEasingCurve(QEasingCurve::OutCubic);
  connect(in, &QVariantAnimation::valueChanged, grow, [grow](const QVariant& v) { grow->setProgress(v.toDouble()); });
  _entrance = in;
  in->start(QAbstractAnimation::DeleteWhenStopped);
  _confetti->lower();
  show();
  raise();
  card->show();
}

void DungeonCompletionOverlay::place() {
  if (!_card) return;
  // rebuild() sets _card only after the scroll area has its body, so both lookups find something.
  QWidget* body = _card->findChild<QScrollArea*>()->widget();
  const int wanted = body->sizeHint().height() + 4;
  // At height 800 the card may take 752: content wanting 600 gets 600 and sits at y 100, content
  // wanting 900 gets 752 and scrolls. Under a height of 168 the floor of 120 wins.
  const int h = std::min(wanted, std::max(120, height() - 48));
  _card->setFixedHeight(h);
  _card->move((width() - _card->width()) / 2, (height() - h) / 2);
}

void DungeonCompletionOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_confetti) _confetti->setGeometry(rect());
  // From 600 to 800 wide the card stays 520 and is only moved; from 500 to 480 it goes from 468 to
  // 448 and everything is built again, entrance included.
  if (_card && widthsFor(width()).first != _card->width()) {
    rebuild();
    return;
  }
  place();
}

void DungeonCompletionOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(0xCC0C0908));
}

void DungeonCompletionOverlay::mousePressEvent(QMouseEvent* event) {
  // The barrier does not dismiss it: only "Claim" does.
  event->accept();
}

// Accepting each key keeps it from travelling on to the parent, Escape included.
void DungeonCompletionOverlay::keyPressEvent(QKeyEvent* event) {
  event->accept();
}

bool DungeonCompletionOverlay::eventFilter(QObject* watched, QEvent* event) {
  // An overlay hidden for want of a reward need not follow, since rebuild() takes the parent's
  // size before showing it. The event is still passed on, so the parent handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

}  // namespace quill::client
