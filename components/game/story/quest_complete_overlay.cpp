/*
 * Shows the reward for a finished quest as a card over a dimmed parent, with confetti falling
 * behind it. The constructor builds the card once and leaves it hidden. refresh() then reads the
 * state: with a reward it fills the labels, makes new item rows and starts the confetti timer,
 * without one it hides everything. The button only changes the state and runs the callback, so the
 * card leaves the screen when refresh() next finds no reward.
 */
#include "components/game/story/quest_complete_overlay.h"

#include <QHBoxLayout>
#include <QLabel>

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include "components/game/hud/game_ui_text.h"

#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "components/game/hud/quest_complete_state.h"

namespace quill::client {
namespace {

// Serves both as the timer's interval and as the time step of the fall, so changing it keeps the
// confetti's speed.
constexpr int kTickMs = 33;
// scatterConfetti picks from this table with a literal 6, which must follow the number of colours.
const QColor kConfettiColours[] = {QColor(0xD4, 0xA8, 0x4B), QColor(0xE8, 0x6A, 0x4A), QColor(0x6A, 0xB8, 0xE0),
                                   QColor(0x8C, 0xCF, 0x6A), QColor(0xC8, 0x8A, 0xE0), QColor(0xF2, 0xE6, 0xC8)};

// The texts come translated (or are names): shown cleaned, never translated twice.
GameUiText* textLabel(const QString& text, int pixels, int weight, const QColor& colour, QWidget* parent) {
  auto* label = new GameUiText(text, false, parent);
  // Names are shown letter by letter; anything in them that looks like markup is not interpreted.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(theme::interfaceFont(pixels, weight));
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
  return label;
}

}  // namespace

// The state is held by reference and must outlive the overlay.
QuestCompleteOverlay::QuestCompleteOverlay(std::string dataFolder, QuestCompleteState& state,
                                           std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent), _dataFolder(std::move(dataFolder)), _state(state), _onContinue(std::move(onContinue)) {
  setObjectName(QStringLiteral("quest-complete-overlay"));
  // The dimmed screen takes every click, so nothing behind it is pressed by mistake.
  setAttribute(Qt::WA_NoSystemBackground);
  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("quest-complete-card"));
  _card->setAttribute(Qt::WA_StyledBackground);
  // The selector names the card's object name, so the border and background stay on the card and
  // do not spread to the widgets inside it. Renaming the object would lose the style.
  _card->setStyleSheet(
      QStringLiteral("#quest-complete-card { background: #231B16; border: 2px solid #D4A84B; "
                     "border-radius: 12px; }"));
  auto* layout = new QVBoxLayout(_card);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(8);
  layout->addWidget(
      textLabel(L10n::render(QStringLiteral("Congratulations!")), 26, QFont::Bold, theme::kPrimary, _card));
  _title = textLabel(QString(), 20, QFont::DemiBold, theme::kOnSurface, _card);
  _title->setObjectName(QStringLiteral("quest-complete-title"));
  layout->addWidget(_title);
  _receiver = textLabel(QString(), 15, QFont::Normal, theme::kLargeLabel, _card);
  _receiver->setObjectName(QStringLiteral("quest-complete-receiver"));
  layout->addWidget(_receiver);
  layout->addWidget(textLabel(L10n::render(QStringLiteral("The contract is fulfilled.")), 15, QFont::Normal,
                              theme::kLargeLabel, _card));
  auto* header = textLabel(L10n::render(QStringLiteral("Rewards")), 17, QFont::DemiBold, theme::kPrimary, _card);
  // Replaces the centring that textLabel gives every label.
  header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addSpacing(6);
  layout->addWidget(header);
  _experience = textLabel(QString(), 18, QFont::DemiBold, theme::kPrimary, _card);
  _experience->setObjectName(QStringLiteral("quest-complete-experience"));
  // This replaces the whole style sheet textLabel set, which is why the colour is given again.
  _experience->setStyleSheet(
      QStringLiteral("color: #D4A84B; background: #2E241D; border: 1px solid #6A5E50; "
                     "border-radius: 6px; padding: 6px;"));
  layout->addWidget(_experience);
  // Left empty here; refresh() puts one row in it for each item of the reward.
  _rows = new QVBoxLayout();
  _rows->setSpacing(6);
  layout->addLayout(_rows);
  _continue = new QPushButton(L10n::render(QStringLiteral("Continue")), _card);
  _continue->setObjectName(QStringLiteral("quest-complete-continue"));
  // Clicked, never focused: a focused button would take the game's keys.
  _continue->setFocusPolicy(Qt::NoFocus);
  _continue->setStyleSheet(QStringLiteral("font-size: 16px; padding: 8px 28px;"));
  layout->addSpacing(6);
  layout->addWidget(_continue, 0, Qt::AlignCenter);
  connect(_continue, &QPushButton::clicked, this, [this] {
    // Hidden at once; the save follows.
    if (_state.dismiss() && _onContinue) _onContinue();
  });
  _tick.setInterval(kTickMs);
  connect(&_tick, &QTimer::timeout, this, [this] { stepConfetti(); });
  hide();
}

// The icon is looked up by class id, so item 42 reads "42.png" in the items folder. If the picture
// cannot be loaded the frame stays empty but keeps its 40 pixels, and the names still line up. The
// caller has to add the row to the layout and keep track of it.
QWidget* QuestCompleteOverlay::itemRow(std::int64_t itemClassId, const QString& text) {
  auto* row = new QWidget(_card);
  row->setObjectName(QStringLiteral("quest-complete-item"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  auto* frame = new QLabel(row);
  frame->setFixedSize(40, 40);
  frame->setAlignment(Qt::AlignCenter);
  frame->setStyleSheet(QStringLiteral("background: #2E241D; border: 1px solid #6A5E50; border-radius: 4px;"));
  const QPixmap icon(QString::fromStdString(_dataFolder) + QStringLiteral("/assets/images/items/") +
                     QString::number(itemClassId) + QStringLiteral(".png"));
  // Pixel art stays sharp.
  if (!icon.isNull()) frame->setPixmap(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::FastTransformation));
  h->addWidget(frame);
  auto* name = textLabel(text, 16, QFont::Normal, theme::kOnSurface, row);
  name->setObjectName(QStringLiteral("quest-complete-item-text"));
  name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  h->addWidget(name, 1);
  return row;
}

// Can be called again at any time: rows from the last reward are replaced and the confetti starts
// over.
void QuestCompleteOverlay::refresh() {
  const std::optional<QuestCompleteReward>& reward = _state.reward();
  if (!reward) {
    // Without a reward the timer must not go on stepping a hidden screen.
    _tick.stop();
    _confetti.clear();
    hide();
    return;
  }
  _title->setSource(QString::fromStdString(reward->title));
  _receiver->setSource(msg(QStringLiteral("{name} acknowledges your work."),
                           {{QStringLiteral("name"), QString::fromStdString(reward->receiver)}}));
  // A quest that gives no experience shows no empty "+0" box.
  _experience->setVisible(reward->experience > 0);
  // Through the table's own entry: "XP" is too few letters for the renderer
  // to recognise the filled text by its template.
  _experience->setSource(
      L10n::trf(QStringLiteral("+{xp} XP"), {{QStringLiteral("xp"), QString::number(reward->experience)}}), false);
  for (QWidget* row : _itemRows) row->deleteLater();
  _itemRows.clear();
  for (const QuestCompleteItem& item : reward->items) {
    // The name is asked for as a single item and the count added after translation, so the
    // translated text does not depend on the number. Three of an item end in " ×3", one alone gets
    // no count.
    const QuestCompleteItem named{item.itemClassId, 1};
    QString text = L10n::render(QString::fromStdString(questCompleteItemText(named)));
    if (item.count > 1) text += QStringLiteral(" \u00d7") + QString::number(item.count);
    QWidget* row = itemRow(item.itemClassId, text);
    _rows->addWidget(row);
    _itemRows.push_back(row);
  }
  // Comes before the card and the confetti are placed, because both are laid out from the
  // overlay's own width and height.
  if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
  placeCard();
  scatterConfetti();
  _tick.start();
  show();
  // Puts the overlay above widgets that were added to the parent after it.
  raise();
}

void QuestCompleteOverlay::placeCard() {
  // Keeps 16 pixels free on each side but never goes below 200: a window 360 wide allows 328, as
  // long as kMaxCardWidth is not smaller.
  const int width = std::min(kMaxCardWidth, std::max(200, this->width() - 32));
  // The width is fixed before the height is asked for, since the labels wrap and a narrower card
  // needs more lines.
  _card->setFixedWidth(width);
  _card->adjustSize();
  // The card is as high as its content wants, up to the window less 32, with 120 as the least that
  // limit can become.
  const int height = std::min(_card->sizeHint().height(), std::max(120, this->height() - 32));
  _card->setFixedHeight(height);
  _card->move((this->width() - width) / 2, (this->height() - height) / 2);
}

void QuestCompleteOverlay::scatterConfetti() {
  _confetti.clear();
  const auto next = [this] {
    // A linear congruential generator. The lowest 8 bits, the least random ones in this kind, are
    // dropped; for a 32-bit seed the result is at least 0 and below 1. The seed is kept in the
    // object, so each scatter continues the sequence and looks different.
    _seed = _seed * 1'664'525U + 1'013'904'223U;
    return static_cast<double>(_seed >> 8) / static_cast<double>(1U << 24);
  };
  const double w = std::max(1, width());
  const double h = std::max(1, height());
  for (int i = 0; i < kConfettiPieces; ++i) {
    Piece piece;
    // Some start above the screen, so the fall keeps coming for a while.
    piece.at = QPointF(next() * w, -next() * h * 0.8);
    // Sideways from -30 to 30 pixels a second, downwards from 90 to 210. In a window 600 high a
    // piece starting 480 above it at the slowest speed needs about 12 seconds to fall out.
    piece.velocity = QPointF((next() - 0.5) * 60.0, 90.0 + next() * 120.0);
    piece.angle = next() * 360.0;
    piece.spin = (next() - 0.5) * 400.0;
    piece.colour = kConfettiColours[static_cast<std::size_t>(next() * 6.0) % 6];
    _confetti.push_back(piece);
  }
}

void QuestCompleteOverlay::stepConfetti() {
  const double dt = kTickMs / 1000.0;
  // 20 pixels past the edge, so a turning piece is wholly out of sight before it is removed.
  const double bottom = height() + 20.0;
  // Each piece falls once; the celebration settles and the timer stops.
  std::erase_if(_confetti, [&](Piece& piece) {
    piece.at += piece.velocity * dt;
    // The sideways push follows the sine of the piece's angle, turned from degrees into radians,
    // which makes a spinning piece sway. The speed downwards never changes.
    piece.velocity.setX(piece.velocity.x() + std::sin(piece.angle * 0.0174533) * 8.0 * dt);
    piece.angle += piece.spin * dt;
    return piece.at.y() > bottom;
  });
  // The repaint below still runs on this last step and clears the final piece from the screen.
  if (_confetti.empty()) _tick.stop();
  update();
}

// Qt paints child widgets after their parent, so the card covers both the dimming and the
// confetti.
void QuestCompleteOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 204));
  p.setPen(Qt::NoPen);
  for (const Piece& piece : _confetti) {
    // Each piece moves and turns the painter for itself; without the restore these changes would
    // add up from piece to piece.
    p.save();
    p.translate(piece.at);
    p.rotate(piece.angle);
    p.setBrush(piece.colour);
    // Centred on the origin, so the piece turns about its own middle.
    p.drawRect(QRectF(-4, -2, 8, 4));
    p.restore();
  }
}

void QuestCompleteOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only the card is placed anew; pieces already falling keep their positions.
  placeCard();
}

}  // namespace quill::client
