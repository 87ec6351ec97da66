/*
 * Draws the party list of the HUD and the prompt that answers an invitation, and turns presses on
 * them into calls on the shared party state. In the list, a party notice or a timer sample leads
 * to a rebuild, which replaces the cached rows, then resizes, then repaints. Painting, tooltips
 * and presses read those same rows and the same box methods, so what is drawn and what can be
 * pressed agree. The prompt keeps no copy of the invitation: a refresh reads the pending one again
 * and either fills and places the card or hides the overlay.
 */
#include "components/game/world/party_views.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "client/l10n/l10n.h"
#include "components/game/hud/hud_rules.h"
#include "components/game/overlays/kept_look_button.h"
#include "components/game/party/party_state.h"

namespace quill::client {

QString partyRowLevelText(int level) {
  // Looked up by its key: "Lv" is too short a text to be found again once
  // filled in, so the filled text would stay English.
  return L10n::trf(QStringLiteral("Lv {level}"), {{QStringLiteral("level"), QString::number(level)}});
}
namespace {

// These sizes are tied together by the drawing below. Within a row of 34 the name line takes the
// first 18 pixels, the shield strip starts at 19, the health bar at 22 and the figures at 25, so a
// change to the row height has to be carried into paintEvent.
constexpr int kPad = 6;
constexpr int kHeaderHeight = 26;
constexpr int kRowHeight = 34;
constexpr int kSmallBox = 16;
const QColor kPartyPanel(20, 16, 12, 200);
const QColor kBorder(0x8A, 0x6A, 0x3A);
const QColor kPartyGold(0xD4, 0xA8, 0x4B);
const QColor kDimBrown(0x8A, 0x7A, 0x66);
const QColor kBright(0xED, 0xE3, 0xD0);
const QColor kRed(0xD0, 0x4A, 0x3A);
const QColor kGreen(0x5C, 0xC0, 0x5A);
const QColor kPaleGreen(0xA8, 0xD8, 0xA0);
const QColor kBrightGreen(0x40, 0xF0, 0x60);
const QColor kGrey(0x55, 0x55, 0x55);
const QColor kShield(0xF0, 0xD0, 0x60);

// The size is in pixels, not points, because rows and boxes have fixed pixel heights that the text
// must fit.
QFont smallFont(int px, bool bold = false) {
  QFont f;
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

void drawHeart(QPainter& p, const QRectF& box, const QColor& color, bool filled) {
  const double s = 12;
  const QPointF c = box.center();
  QPainterPath path;
  path.moveTo(c.x(), c.y() + s * 0.40);
  path.cubicTo(c.x() - s * 0.60, c.y() - s * 0.05, c.x() - s * 0.35, c.y() - s * 0.55, c.x(), c.y() - s * 0.20);
  path.cubicTo(c.x() + s * 0.35, c.y() - s * 0.55, c.x() + s * 0.60, c.y() - s * 0.05, c.x(), c.y() + s * 0.40);
  p.setPen(QPen(color, 1.4));
  p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
  p.drawPath(path);
}

void drawArrow(QPainter& p, const QRectF& box, const QColor& color) {
  const QPointF c = box.center();
  QPolygonF arrow;
  arrow << QPointF(c.x() - 4, c.y() - 5) << QPointF(c.x() + 5, c.y()) << QPointF(c.x() - 4, c.y() + 5)
        << QPointF(c.x() - 1.5, c.y());
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(arrow);
}

// Half the size less 2 is the reach of each stroke from the centre: a size of 14 gives 5, so the
// cross spans 10 pixels before its round caps.
void drawClose(QPainter& p, const QRectF& box, const QColor& color, double size) {
  const QPointF c = box.center();
  const double h = size / 2 - 2;
  p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
  p.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() - h));
}

void drawFold(QPainter& p, const QRectF& box, const QColor& color) {
  const QPointF c = box.center();
  p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(c.x() - 5, c.y() + 2), QPointF(c.x(), c.y() - 3));
  p.drawLine(QPointF(c.x(), c.y() - 3), QPointF(c.x() + 5, c.y() + 2));
}

// The colour is taken by value because its alpha is changed here; the caller's constant stays as
// it is.
void drawGroup(QPainter& p, const QRectF& box, QColor color) {
  color.setAlphaF(0.9);
  const QPointF c = box.center();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(c.x() - 3, c.y() - 2), 2.2, 2.2);
  p.drawEllipse(QPointF(c.x() + 3, c.y() - 2), 2.2, 2.2);
  p.drawRoundedRect(QRectF(c.x() - 6, c.y() + 1, 5, 4), 1.5, 1.5);
  p.drawRoundedRect(QRectF(c.x() + 1, c.y() + 1, 5, 4), 1.5, 1.5);
}

// There is no default case: a tone added later falls through to the grey at the end until it is
// given a colour of its own.
QColor toneColor(PartyHealthTone tone) {
  switch (tone) {
    case PartyHealthTone::empty:
      return kGrey;
    case PartyHealthTone::low:
      return kRed;
    case PartyHealthTone::healthy:
      return kGreen;
  }
  return kGrey;
}

}  // namespace

// The party is held by reference and must outlive this widget. The closing rebuild gives the list
// its rows and its size, or hides it, without waiting for a first notice or timer tick.
PartyHudView::PartyHudView(PartyState& party, Ports ports, QWidget* parent)
    : QWidget(parent), _party(party), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("game-party-hud"));
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  _listening = Subscription(party, [this] { rebuild(); });
  _refresh.setInterval(PartyHudModel::kRefreshMs);
  connect(&_refresh, &QTimer::timeout, this, [this] { sample(); });
  _refresh.start();
  rebuild();
}

// Catches what changes without a party notice. It compares fresh inputs with the rows last built
// and rebuilds only on a difference, so a quiet party costs no repaint.
void PartyHudView::sample() {
  const PartyHudInputs inputs = _ports.inputs ? _ports.inputs() : PartyHudInputs{};
  // The pin changes without a word to the list (a long press on a figure,
  // a member put out): a heart that no longer tells the pin is drawn again.
  bool pinMoved = false;
  // A folded list draws no hearts, so a moved pin needs no redraw there; unfolding rebuilds the
  // rows anyway.
  if (!_model.collapsed()) {
    for (const PartyMemberRow& row : _rows) {
      // With no pin set this is false for the row, so a row still marked as pinned counts as
      // changed. When the pin goes from one member to another, both rows differ and one rebuild
      // covers them.
      const bool pinned = inputs.friendHealPinned && *inputs.friendHealPinned == row.actorId;
      pinMoved = pinMoved || pinned != row.friendHealPinned;
    }
  }
  // The model's tick stands first so that it runs on every sample. With the operands swapped, a
  // moved pin would skip it through short-circuiting.
  if (_model.refreshTick(_party, inputs) || pinMoved) rebuild();
}

// Rows are replaced whole, so an index or reference into them must not be used after this call.
// The size is set before the repaint is asked for, since it follows from the new row count.
// Without an inputs port the rows are built from default inputs.
void PartyHudView::rebuild() {
  ++_rebuilds;
  const PartyHudInputs inputs = _ports.inputs ? _ports.inputs() : PartyHudInputs{};
  _rows = PartyHudModel::rows(_party, inputs);
  relayout();
  update();
}

void PartyHudView::relayout() {
  // No rows means no list at all: the widget is hidden and shrunk to nothing, and the paint, press
  // and tooltip code each return early on the same condition.
  if (_rows.empty()) {
    hide();
    setFixedSize(0, 0);
    return;
  }
  if (_model.collapsed()) {
    setFixedSize(84, kHeaderHeight + 4);
  } else {
    // Three members give 26 + 3 * 34 + 6 = 134 pixels of height. The folded form above is 84 by 30
    // whatever the count.
    setFixedSize(kWidth, kHeaderHeight + static_cast<int>(_rows.size()) * kRowHeight + kPad);
  }
  // The list is part of the HUD: it keeps its place in the stack, so a
  // window opened over the game (the Auction House, a bag) stays over it
  // however often the members' figures change.
  show();
}

int PartyHudView::rowTop(std::size_t row) const {
  return kHeaderHeight + static_cast<int>(row) * kRowHeight;
}

// Unfolded, the box starts at 140 - 2 - 26 - 26 = 86 and leaves the corner to the fold box.
// Folded, it takes the corner itself, at 84 - 2 - 26 = 56.
QRect PartyHudView::leaveBox() const {
  return QRect(width() - 2 - 26 - (_model.collapsed() ? 0 : 26), 2, 26, 26);
}

// Meaningful only while the list is unfolded. In the folded form this rectangle is the same as the
// leave box, so callers test for the folded state before they ask for it.
QRect PartyHudView::foldBox() const {
  return QRect(width() - 2 - 26, 2, 26, 26);
}

// Used in the folded form, where it covers x from 2 up to 56, exactly where the leave box begins.
QRect PartyHudView::expandBox() const {
  return QRect(2, 2, width() - 4 - 26, 26);
}

// Empty for a folded list, a row out of range or a member who can't be teleported to, so callers
// need no checks of their own. The box starts at 140 - 6 - 34 - 16 = 84 and ends at 100, where the
// level text begins.
std::optional<QRect> PartyHudView::teleportBox(std::size_t row) const {
  if (_model.collapsed() || row >= _rows.size() || !_rows[row].canTeleport) return std::nullopt;
  // Left of the level text, which keeps the row's right end.
  return QRect(kWidth - kPad - 34 - kSmallBox, rowTop(row) + 1, kSmallBox, kSmallBox);
}

std::optional<QRect> PartyHudView::friendHealBox(std::size_t row) const {
  if (_model.collapsed() || row >= _rows.size() || !_rows[row].canToggleFriendHeal) return std::nullopt;
  // The heart moves right when there is no teleport arrow: its box starts at 68 beside an arrow
  // and at 84 without one. The two boxes of a row therefore never overlap.
  const int right = _rows[row].canTeleport ? kWidth - kPad - 34 - kSmallBox : kWidth - kPad - 34;
  return QRect(right - kSmallBox, rowTop(row) + 1, kSmallBox, kSmallBox);
}

QString PartyHudView::tooltipAt(const QPoint& point) const {
  if (_rows.empty()) return {};
  // The leave box comes before the folded check because it exists in both forms; everything after
  // that check belongs to the unfolded list only.
  if (leaveBox().contains(point)) return L10n::render(QStringLiteral("Leave party"));
  if (_model.collapsed()) return {};
  if (foldBox().contains(point)) return L10n::render(QStringLiteral("Minimize party list"));
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    if (const auto box = teleportBox(i); box && box->contains(point)) {
      return L10n::render(QStringLiteral("Teleport to party member"));
    }
    if (const auto box = friendHealBox(i); box && box->contains(point)) {
      return L10n::render(_rows[i].friendHealPinned ? QStringLiteral("Stop auto Friend Healing on this member")
                                                    : QStringLiteral("Auto Friend Healing on this member"));
    }
  }
  return {};
}

void PartyHudView::paintEvent(QPaintEvent*) {
  if (_rows.empty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kBorder, 1));
  p.setBrush(kPartyPanel);
  // The half pixel offset puts the one pixel border on pixel centres, so its straight sides stay
  // sharp under antialiasing and inside the widget.
  p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 6, 6);
  if (_model.collapsed()) {
    const QRect box = expandBox();
    drawGroup(p, QRectF(box.left() + 4, box.top(), 14, box.height()), kPartyGold);
    p.setFont(smallFont(12, true));
    p.setPen(kBright);
    p.drawText(QRect(box.left() + 22, box.top(), box.width() - 22, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QString::number(_rows.size()));
    drawClose(p, leaveBox(), kRed, 14);
    // The folded form ends here, with the icon, the member count and the leave cross; the row code
    // below relies on the unfolded width.
    return;
  }
  p.setFont(smallFont(10, true));
  p.setPen(kPartyGold);
  p.drawText(QRect(kPad, 2, 80, 26), Qt::AlignVCenter | Qt::AlignLeft, L10n::render(QStringLiteral("PARTY")));
  drawClose(p, leaveBox(), kRed, 14);
  drawFold(p, foldBox(), kDimBrown);
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    const PartyMemberRow& row = _rows[i];
    const int top = rowTop(i);
    const QString level = partyRowLevelText(row.stats.level);
    p.setFont(smallFont(11));
    p.setPen(kDimBrown);
    p.drawText(QRect(kWidth - kPad - 34, top, 34, 18), Qt::AlignVCenter | Qt::AlignRight, level);
    // The right limit of the name starts at the level text and moves left with each icon drawn.
    // The arrow has to come before the heart, as the heart lies further left and sets the final
    // limit.
    int labelRight = kWidth - kPad - 34;
    if (const auto box = teleportBox(i)) {
      drawArrow(p, *box, kPartyGold);
      labelRight = box->left();
    }
    if (const auto box = friendHealBox(i)) {
      drawHeart(p, *box, row.friendHealPinned ? kBrightGreen : kPaleGreen, row.friendHealPinned);
      labelRight = box->left();
    }
    // Player names are drawn as given, cut with an ellipsis.
    p.setFont(smallFont(11, row.isLocal));
    p.setPen(row.isLocal ? kBright : kDimBrown);
    // With both icons the name gets 68 - 6 - 2 = 60 pixels, with neither 92. The font is set
    // before this point because the ellipsis is measured with the painter's current font, and the
    // local player's is bold.
    const QRect labelBox(kPad, top, std::max(0, labelRight - kPad - 2), 18);
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(QString::fromStdString(row.label), Qt::ElideRight, labelBox.width()));
    const int barTop = top + 19;
    const int barWidth = kWidth - 2 * kPad;
    // The shield is measured against maximum health. A shield of 50 on a maximum of 200 fills a
    // quarter of the 128 pixel bar, 32 pixels. A shield above the maximum stops at the full width,
    // and a maximum of zero is read as 1 so nothing divides by zero.
    if (row.stats.shield > 0) {
      const double share = std::clamp(static_cast<double>(row.stats.shield) /
                                          static_cast<double>(std::max<std::int64_t>(1, row.stats.maxHitPoints)),
                                      0.0, 1.0);
      p.setPen(Qt::NoPen);
      p.setBrush(kShield);
      p.drawRoundedRect(QRectF(kPad, barTop, barWidth * share, 2), 1, 1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawRect(QRectF(kPad, barTop + 3, barWidth, 3));
    const double fill = partyHealthFill(row.stats.hitPoints, row.stats.maxHitPoints);
    p.setBrush(toneColor(partyHealthTone(row.stats.hitPoints, row.stats.maxHitPoints)));
    if (fill > 0) p.drawRect(QRectF(kPad, barTop + 3, barWidth * fill, 3));
    // The lower bound of 1 keeps the clamp's limits in order when the maximum is zero or negative.
    // Hit points outside the range are shown as 0 or as the maximum.
    const std::int64_t maximum = std::max<std::int64_t>(1, row.stats.maxHitPoints);
    const std::int64_t value = std::clamp<std::int64_t>(row.stats.hitPoints, 0, maximum);
    const std::vector<std::string> candidates = vitalLabelCandidates(value, maximum, row.stats.shield);
    p.setFont(smallFont(9));
    p.setPen(kDimBrown);
    QString shown;
    // The first candidate that fits the bar's width is kept. If none fits, the last one is drawn
    // even though it is too wide, so the order of the candidates decides what is shown.
    for (const std::string& c : candidates) {
      shown = QString::fromStdString(c);
      if (p.fontMetrics().horizontalAdvance(shown) <= barWidth) break;
    }
    p.drawText(QRect(kPad, barTop + 6, barWidth, 10), Qt::AlignVCenter | Qt::AlignLeft, shown);
  }
}

void PartyHudView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const auto clicked = [this] {
    if (_ports.click) _ports.click();
  };
  if (_rows.empty()) return;
  // A press anywhere on the list is kept here, also between the boxes, so it does not pass on to
  // the view below.
  event->accept();
  if (leaveBox().contains(at)) {
    _party.leave();
    clicked();
    return;
  }
  // This has to come before the fold box, which in this form lies on the leave box. Apart from
  // leaving, a folded list reacts only to being opened.
  if (_model.collapsed()) {
    if (expandBox().contains(at)) {
      _model.expand();
      rebuild();
      clicked();
    }
    return;
  }
  if (foldBox().contains(at)) {
    _model.collapse();
    rebuild();
    clicked();
    return;
  }
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    if (const auto box = teleportBox(i); box && box->contains(at)) {
      _party.teleportTo(_rows[i].actorId);
      clicked();
      return;
    }
    if (const auto box = friendHealBox(i); box && box->contains(at)) {
      if (_ports.toggleFriendHeal) _ports.toggleFriendHeal(_rows[i].actorId);
      // The heart is redrawn at once instead of at the next sample. The return that follows also
      // ends the walk over the rows, which this call has just replaced.
      rebuild();
      clicked();
      return;
    }
  }
}

// Only the tooltip request is handled here; other events must reach the base class, which hands
// them to the paint and mouse methods. An empty text hides a tip left from the spot the pointer
// was on before.
bool PartyHudView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = tooltipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
  }
  return QWidget::event(event);
}

PartyInviteOverlay::PartyInviteOverlay(PartyState& party, std::function<void()> click, std::function<void()> answered,
                                       QWidget* parent)
    : QWidget(parent), _party(party), _click(std::move(click)), _answered(std::move(answered)) {
  setObjectName(QStringLiteral("game-party-invite"));
  setAttribute(Qt::WA_StyledBackground);
  // The scrim takes every click, so nothing under it is reached.
  setStyleSheet(QStringLiteral("QWidget#game-party-invite { background: rgba(0,0,0,140); }"));
  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("game-party-invite-card"));
  _card->setAttribute(Qt::WA_StyledBackground);
  _card->setStyleSheet(
      QStringLiteral("QWidget#game-party-invite-card { background: rgba(24,19,14,245); border: 1px solid #8A6A3A;"
                     " border-radius: 12px; }"));
  auto* layout = new QVBoxLayout(_card);
  layout->setContentsMargins(24, 18, 24, 18);
  layout->setSpacing(0);
  _title = new QLabel(L10n::render(QStringLiteral("Party invite")), _card);
  _title->setAlignment(Qt::AlignCenter);
  _title->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 26px; font-weight: bold; background: transparent;"));
  _message = new QLabel(_card);
  _message->setObjectName(QStringLiteral("game-party-invite-message"));
  // The inviter's name comes from another player: never markup.
  _message->setTextFormat(Qt::PlainText);
  _message->setAlignment(Qt::AlignCenter);
  _message->setWordWrap(true);
  _message->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 16px; background: transparent;"));
  _note = new QLabel(L10n::render(QStringLiteral("Nearby members on the same floor share 50% XP.")), _card);
  _note->setAlignment(Qt::AlignCenter);
  _note->setWordWrap(true);
  _note->setStyleSheet(QStringLiteral("color: #8A7A66; font-size: 13px; background: transparent;"));
  layout->addWidget(_title);
  layout->addSpacing(14);
  layout->addWidget(_message);
  layout->addSpacing(8);
  layout->addWidget(_note);
  layout->addSpacing(22);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  _decline = new KeptLookButton(L10n::render(QStringLiteral("Decline")), _card);
  _decline->setObjectName(QStringLiteral("game-party-invite-decline"));
  _accept = new KeptLookButton(L10n::render(QStringLiteral("Accept")), _card);
  _accept->setObjectName(QStringLiteral("game-party-invite-accept"));
  _decline->setStyleSheet(QStringLiteral("font-size: 15px; padding: 6px 18px;"));
  _accept->setStyleSheet(QStringLiteral(
      "QPushButton { font-size: 15px; padding: 6px 18px; background: #D4A84B; color: #1A140E; border-radius: 6px; }"));
  // Without focus the buttons leave the keyboard with whatever had it before the prompt came up.
  // The equal stretch shares the row's width between them.
  for (KeptLookButton* b : {_decline, _accept}) {
    b->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(b, 1);
  }
  layout->addLayout(buttons);
  // The party gets the answer first, then the click port runs, then the answered port, so the last
  // one sees a party that has already been told. Either port may be empty.
  connect(_accept, &QPushButton::clicked, this, [this] {
    _party.acceptInvite();
    if (_click) _click();
    if (_answered) _answered();
  });
  connect(_decline, &QPushButton::clicked, this, [this] {
    _party.declineInvite();
    if (_click) _click();
    if (_answered) _answered();
  });
  _listening = Subscription(party, [this] { refresh(); });
  // Hidden explicitly first, so that showing the parent does not bring up an empty prompt; the
  // refresh then shows it if an invitation is already waiting.
  hide();
  refresh();
}

void PartyInviteOverlay::refresh() {
  const auto& pending = _party.pendingInvite();
  if (!pending) {
    hide();
    return;
  }
  // The name is joined to the translated text, which brings its own leading space. It is not
  // passed through the translation itself.
  QString text = QString::fromStdString(pending->fromName) + L10n::render(QStringLiteral(" invited you to their party."));
  if (pending->otherWorld) text += QLatin1Char('\n') + L10n::render(QStringLiteral("Accepting takes you to their world."));
  _message->setText(text);
  // Placed after the text is set, because the card's height follows from the wrapped message, and
  // before it is shown, so it appears at its final size. It is raised only when it comes up, not
  // on later refreshes.
  place();
  if (!isVisible()) {
    show();
    raise();
  }
}

// Covers the whole parent and centres the card. A parent 360 wide gives a card of 312, one 1000
// wide gives 400, and one 220 wide still gives 200. The width is fixed before the height is
// adjusted, since the wrapped labels need it; a card taller than the view starts 8 pixels from the
// top.
void PartyInviteOverlay::place() {
  const QWidget* p = parentWidget();
  if (p == nullptr) return;
  setGeometry(p->rect());
  const int w = std::min(400, std::max(200, p->width() - 48));
  _card->setFixedWidth(w);
  _card->adjustSize();
  _card->move((width() - w) / 2, std::max(8, (height() - _card->height()) / 2));
}

// A press beside the card is swallowed and does not count as an answer; only the two buttons do
// that.
void PartyInviteOverlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

}  // namespace quill::client
