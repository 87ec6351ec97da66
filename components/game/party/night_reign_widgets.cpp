#include "components/game/party/night_reign_widgets.h"

#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "client/l10n/l10n.h"
#include "client/settings/global_event_mutes.h"
#include "components/game/hud/smoothed_row_bands.h"
#include "components/game/party/arena_state.h"
#include "components/game/party/night_reign_state.h"

namespace quill::client {
namespace {

// The chip's look: 12 px semibold pale lilac text, 8 px of padding left and
// right and 1 px above and below inside a 1 px border, on a dark violet
// panel with rounded ends.
constexpr int kNightReignChipPadX = 8;
constexpr int kNightReignChipPadY = 1;
constexpr qreal kNightReignChipRadius = 9;
const QColor kNightReignChipFill(28, 16, 48, 210);
const QColor kNightReignChipText(0xf1, 0xe9, 0xff);
const QColor kNightReignChipBorder(0x9b, 0x6b, 0xff);
const QColor kNightReignChipLockedBorder(0xe5, 0x48, 0x3b);

}  // namespace

NightReignHudButton::NightReignHudButton(NightReignState& state, std::function<GlobalEventMutes*()> mutes,
                                         std::function<void(std::string_view)> playSound, QWidget* parent)
    : QPushButton(parent), _state(&state), _mutes(std::move(mutes)), _playSound(std::move(playSound)) {
  setObjectName(QStringLiteral("night-reign-hud-button"));
  // Clicked, never focused: a focused button would take the game's keys.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  QFont chipFont = font();
  chipFont.setPixelSize(12);
  chipFont.setWeight(QFont::DemiBold);
  setFont(chipFont);
  _border = kNightReignChipBorder;
  connect(this, &QPushButton::clicked, this, [this] {
    _state->openPopup();
    if (_playSound) _playSound("ui/click");
  });
  _listening = Subscription(state, [this] { refresh(); });
  // A mute or unmute from the Events tab shows or hides the chip at once,
  // not at the next second's tick.
  if (GlobalEventMutes* m = _mutes ? _mutes() : nullptr) _mutesListening = Subscription(*m, [this] { refresh(); });
  _refreshTimer = new QTimer(this);
  _refreshTimer->setInterval(1000);
  connect(_refreshTimer, &QTimer::timeout, this, [this] {
    if (_state->isOpen() || _state->run()) refresh();
  });
  _refreshTimer->start();
  refresh();
}

std::optional<QString> nightReignHudLabelShown(const NightReignState& state) {
  const std::optional<std::string> label = nightReignHudLabel(state);
  if (!label) return std::nullopt;
  const QString english = QString::fromStdString(*label);
  const QString whole = L10n::render(english);
  if (whole != english) return whole;
  // A countdown or a time after the event's name is no word of any table,
  // and the tables hold no form of the label around it: the name is
  // translated on its own and the numbers follow it as they are.
  for (const QString& word : {QStringLiteral("Night Reign"), QStringLiteral("Loot")}) {
    if (english == word) return L10n::tr(word);
    if (english.startsWith(word + QLatin1Char(' '))) return L10n::tr(word) + english.mid(word.size());
  }
  return whole;
}

void NightReignHudButton::refresh() {
  const std::optional<QString> label = nightReignHudLabelShown(*_state);
  if (!label || nightReignHiddenOnHud(*_state, _mutes ? _mutes() : nullptr)) {
    hide();
    return;
  }
  // The moon, and a gold check for an enlisted player.
  QString text = QStringLiteral("\U0001F319 ") + *label;
  if (_state->enlistedTier() >= 0) text += QStringLiteral(" \u2714");
  const bool locked = _state->phase() == sim::NightReignPhase::locked;
  const QColor border = locked ? kNightReignChipLockedBorder : kNightReignChipBorder;
  if (border != _border) {
    _border = border;
    update();
  }
  if (this->text() != text) {
    setText(text);
    adjustSize();
  }
  // A HUD chip keeps its place among its siblings: raising it at every
  // refresh drew it over the panels open above the HUD (the Auction House).
  show();
}

QSize NightReignHudButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2 * (kNightReignChipPadX + 1),
          metrics.height() + 2 * (kNightReignChipPadY + 1)};
}

void NightReignHudButton::paintEvent(QPaintEvent*) {
  const QString key = text() + QChar(u'\n') + QString::number(_border.rgba(), 16) + QChar(u'\n') + font().key();
  _look.paint(*this, key, [this](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // The panel fills the whole rounded box and the border is the ring
    // between it and the box 1 px inside, as the style sheet drew them;
    // drawn whole, the style sheet's panel waited on Qt's thread pool.
    const QRectF outer(rect());
    QPainterPath ring;
    ring.addRoundedRect(outer, kNightReignChipRadius, kNightReignChipRadius);
    ring.addRoundedRect(outer.adjusted(1, 1, -1, -1), kNightReignChipRadius - 1, kNightReignChipRadius - 1);
    p.setPen(Qt::NoPen);
    drawInSmoothedRowBands(p, outer, [&] {
      p.setBrush(kNightReignChipFill);
      p.drawRoundedRect(outer, kNightReignChipRadius, kNightReignChipRadius);
      p.setBrush(_border);
      p.drawPath(ring);
    });
    p.setPen(kNightReignChipText);
    p.drawText(rect().adjusted(kNightReignChipPadX + 1, kNightReignChipPadY + 1, -(kNightReignChipPadX + 1),
                               -(kNightReignChipPadY + 1)),
               Qt::AlignCenter | Qt::TextSingleLine, text());
  });
}

NightReignCountdownOverlay::NightReignCountdownOverlay(NightReignState& state, std::function<GlobalEventMutes*()> mutes,
                                                       QWidget* parent)
    : QWidget(parent),
      _state(&state),
      _mark(new QLabel(this)),
      _caption(new QLabel(this)),
      _mutes(std::move(mutes)) {
  setObjectName(QStringLiteral("night-reign-countdown"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _mark->setObjectName(QStringLiteral("night-reign-countdown-mark"));
  QFont markFont = _mark->font();
  markFont.setPointSize(96);
  markFont.setWeight(QFont::ExtraBold);
  _mark->setFont(markFont);
  // The violet glow; the number's own colour turns red in the last five.
  auto* glow = new QGraphicsDropShadowEffect(_mark);
  glow->setColor(QColor(0x9b, 0x5c, 0xff, 200));
  glow->setBlurRadius(28);
  glow->setOffset(0, 0);
  _mark->setGraphicsEffect(glow);
  QFont captionFont = _caption->font();
  captionFont.setPointSize(22);
  captionFont.setBold(true);
  _caption->setFont(captionFont);
  // Clear behind the text, whatever the view's own sheet paints: the glow
  // is the number's, not a box's.
  _caption->setStyleSheet(QStringLiteral("color: #f1e9ff; background: transparent;"));
  for (QLabel* label : {_mark, _caption}) {
    // A label takes the clicks its overlay lets through unless told not to.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
  }
  _listening = Subscription(state, [this] { sync(); });
  if (GlobalEventMutes* m = _mutes ? _mutes() : nullptr) _mutesListening = Subscription(*m, [this] { sync(); });
  hide();
  sync();
}

void NightReignCountdownOverlay::sync() {
  const std::optional<int> mark = nightReignCountdownShown(*_state, _mutes ? _mutes() : nullptr);
  if (mark != _shownMark) {
    _shownMark = mark;
    if (!mark) {
      hide();
    } else {
      _mark->setStyleSheet(*mark > 5 ? QStringLiteral("color: #b48cff; background: transparent;")
                                     : QStringLiteral("color: #ff4a4a; background: transparent;"));
      _mark->setText(QString::number(*mark));
      _caption->setText(L10n::render(QStringLiteral("Night Reign begins soon")));
      adjustSize();
      if (parentWidget() != nullptr) {
        move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
      }
      show();
      raise();
    }
  }
  if (_state->isOpen()) {
    if (_syncTimer == nullptr) {
      _syncTimer = new QTimer(this);
      _syncTimer->setInterval(200);
      connect(_syncTimer, &QTimer::timeout, this, [this] { sync(); });
      _syncTimer->start();
    }
  } else if (_syncTimer != nullptr) {
    _syncTimer->stop();
    _syncTimer->deleteLater();
    _syncTimer = nullptr;
  }
}

ArenaTimerHud::ArenaTimerHud(ArenaTimerState& state, QWidget* parent) : QLabel(parent), _state(&state) {
  setObjectName(QStringLiteral("arena-timer-hud"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAlignment(Qt::AlignCenter);
  _listening = Subscription(state, [this] { refresh(); });
  hide();
  refresh();
}

void ArenaTimerHud::refresh() {
  const std::optional<double>& left = _state->remainingSeconds();
  if (!left) {
    hide();
    return;
  }
  const QString colour = arenaTimerUrgent(*left) ? QStringLiteral("#ff4a4a") : QStringLiteral("#ffcf5a");
  setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: bold; color: %1; padding: 2px 10px;"
                               " background: rgba(20, 14, 8, 215); border: 1px solid #a0703a; border-radius: 6px; }")
                    .arg(colour));
  setText(L10n::render(QString::fromStdString(arenaTimerText(*left))));
  adjustSize();
  if (parentWidget() != nullptr) move((parentWidget()->width() - width()) / 2, y());
  show();
  raise();
}

}  // namespace quill::client
