/*
 * Draws the rows of a PlayerActionMenu by hand and turns mouse presses into its actions. refresh()
 * is the centre: menu state changes, watched notifiers and the poll timer lead to it, and it
 * copies the rows, sizes and places the box, and shows or hides it. Painting, hit testing and
 * shownControls() then work from that same copy and from rowRect(), so what is drawn and what is
 * clicked agree. A click goes to the menu's run(), which may close the menu and so bring refresh()
 * round again.
 */
#include "components/game/party/player_action_menu_view.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>

#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "components/game/hud/hud_views.h"

namespace quill::client {
namespace {

// Rows take half of this on either side: with a width of 210 they start at x 3 and are 204 wide.
constexpr int kPad = 6;
constexpr int kIconBox = 20;
const QColor kPanel(20, 16, 12, 225);
const QColor kBorder(0x8A, 0x6A, 0x3A);
const QColor kGold(0xD4, 0xA8, 0x4B);
const QColor kBright(0xED, 0xE3, 0xD0);
const QColor kRowHover(255, 255, 255, 14);

// These code points lie in Unicode's private use area, so they have a meaning only in the icon
// font and must be drawn with theme::iconFont().
char16_t glyphOf(PlayerActionIcon icon) {
  switch (icon) {
    case PlayerActionIcon::sword:
      return 0xE1B3;
    case PlayerActionIcon::footsteps:
      return 0xE536;
    case PlayerActionIcon::groupAdd:
      return 0xE7F0;
    case PlayerActionIcon::teleport:
      return 0xE569;
    case PlayerActionIcon::personAdd:
      return 0xE7FE;
    case PlayerActionIcon::personRemove:
      return 0xE15D;
    case PlayerActionIcon::chat:
      return 0xE0B7;
    case PlayerActionIcon::trade:
      return 0xE8D4;
    case PlayerActionIcon::eye:
      return 0xE8F4;
    case PlayerActionIcon::block:
      return 0xE14B;
  }
  // Reached only by a value outside the enum; it is the person glyph that the header also uses.
  return 0xE7FD;
}

}  // namespace

PlayerActionMenuView::PlayerActionMenuView(PlayerActionMenu& menu, std::vector<Notifier*> watch,
                                           std::function<void()> click, QWidget* parent)
    : QWidget(parent), _menu(menu), _click(std::move(click)) {
  setObjectName(QStringLiteral("player-action-menu"));
  // The translucent background lets the corners outside the rounded panel show what lies behind,
  // and the focus policy keeps a click here from taking the keyboard focus.
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  _subscriptions.emplace_back(menu.state(), [this] { refresh(); });
  for (Notifier* n : watch) {
    if (n != nullptr) _subscriptions.emplace_back(*n, [this] { refresh(); });
  }
  _poll.setInterval(500);
  connect(&_poll, &QTimer::timeout, this, [this] { refresh(); });
  // The timer is only configured above; this call starts it and shows the box if the menu is
  // already open, and hides the widget otherwise.
  refresh();
}

// Brings the widget in line with the menu. Without a target it drops the rows and stops the timer,
// so a closed menu costs no polling.
void PlayerActionMenuView::refresh() {
  std::vector<PlayerActionRow> rows = _menu.rows();
  const bool shown = _menu.state().target().has_value();
  if (!shown) {
    _rows.clear();
    _poll.stop();
    hide();
    return;
  }
  _rows = std::move(rows);
  if (!_poll.isActive()) _poll.start();
  // Seven rows give 30 + 7 * 28 + 6 = 232 pixels. The size has to be set before placeAt(), which
  // reads height() to keep the box inside its parent.
  const int height = kHeaderHeight + static_cast<int>(_rows.size()) * kRowHeight + kPad;
  if (this->height() != height || width() != kWidth) setFixedSize(kWidth, height);
  placeAt(_topRight);
  if (!isVisible()) {
    show();
    raise();
  }
  update();
}

void PlayerActionMenuView::placeAt(QPoint topRight) {
  _topRight = topRight;
  // It hangs from its corner, but in a short window a box that long would
  // run past the bottom edge and lose its last rows: it rises instead, over
  // what stands above it, until it ends a few pixels inside the window.
  int top = topRight.y();
  if (const QWidget* host = parentWidget(); host != nullptr) {
    const int lowest = host->height() - kEdgeGap - height();
    // With a box of 232 and a parent 240 high, lowest is 240 - 4 - 232 = 4, so a wanted top of 50
    // becomes 4. In a parent 200 high lowest is -36 and the top stops at 0, which keeps the header
    // in view.
    top = std::max(0, std::min(top, lowest));
  }
  move(topRight.x() - kWidth, top);
}

QRectF PlayerActionMenuView::rowRect(std::size_t index) const {
  return {static_cast<double>(kPad / 2), static_cast<double>(kHeaderHeight + static_cast<int>(index) * kRowHeight),
          static_cast<double>(kWidth - kPad), static_cast<double>(kRowHeight)};
}

QRectF PlayerActionMenuView::closeRect() const {
  return {static_cast<double>(kWidth - kPad - 22), 4.0, 22.0, 22.0};
}

// QRectF::contains() counts the edges as inside, so a point on the line between two rows matches
// both; searching from the top gives it to the upper one.
std::optional<std::size_t> PlayerActionMenuView::rowAt(const QPointF& point) const {
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    if (rowRect(i).contains(point)) return i;
  }
  return std::nullopt;
}

void PlayerActionMenuView::clickAt(const QPointF& point) {
  if (!_menu.state().target()) return;
  if (closeRect().contains(point)) {
    _menu.state().close();
    if (_click) _click();
    return;
  }
  const std::optional<std::size_t> row = rowAt(point);
  if (!row) return;
  // The action is copied out first because run() can close the menu, and the refresh that follows
  // clears _rows.
  const PlayerAction action = _rows[*row].action;
  _menu.run(action);
  if (_click) _click();
}

void PlayerActionMenuView::mousePressEvent(QMouseEvent* event) {
  clickAt(event->position());
  // Accepted wherever it lands in the box, so a press between the controls does not travel on to
  // the parent widget.
  event->accept();
}

void PlayerActionMenuView::paintEvent(QPaintEvent*) {
  const std::optional<PlayerActionTarget>& target = _menu.state().target();
  if (!target) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel border on whole pixels and keeps it within the
  // widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(kBorder, 1));
  p.setBrush(kPanel);
  p.drawRoundedRect(box, 6, 6);

  // The header: who the menu is for, and its close button.
  p.setPen(kGold);
  p.setFont(theme::iconFont(18));
  const QRectF personBox(kPad, 5, kIconBox, kIconBox);
  p.drawText(personBox, Qt::AlignCenter, QString(QChar(0xE7FD)));
  // The person box ends at 26 and the close button starts at 182, so the name gets x 30 to 178,
  // four pixels clear on both sides.
  const QRectF nameBox(personBox.right() + 4, 4, closeRect().left() - personBox.right() - 8, 22);
  p.setFont(theme::interfaceFont(14, QFont::Bold));
  p.setPen(kBright);
  // A player's name is theirs, shown as it is, never translated or read as markup.
  const QString name = QString::fromStdString(GameUiTheme::sanitizeDisplayText(target->name));
  p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(name, Qt::ElideRight, static_cast<int>(nameBox.width())));
  p.setFont(theme::iconFont(16));
  p.setPen(kBright);
  p.drawText(closeRect(), Qt::AlignCenter, QString(QChar(theme::icon::close)));
  p.setPen(QPen(QColor(kBorder.red(), kBorder.green(), kBorder.blue(), 120), 1));
  p.drawLine(QPointF(kPad, kHeaderHeight - 2), QPointF(kWidth - kPad, kHeaderHeight - 2));

  // Read from the cursor at paint time, so each repaint, including the one from the half-second
  // poll, brings the highlight up to date.
  const QPoint hover = mapFromGlobal(QCursor::pos());
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    const PlayerActionRow& row = _rows[i];
    const QRectF r = rowRect(i);
    p.setOpacity(row.enabled ? 1.0 : 0.45);
    if (r.contains(hover)) {
      p.setPen(Qt::NoPen);
      p.setBrush(kRowHover);
      p.drawRoundedRect(r, 4, 4);
    }
    p.setFont(theme::iconFont(16));
    p.setPen(kGold);
    const QRectF icon(r.left() + kPad, r.top() + (r.height() - kIconBox) / 2, kIconBox, kIconBox);
    p.drawText(icon, Qt::AlignCenter, QString(QChar(glyphOf(row.icon))));
    p.setFont(theme::interfaceFont(13));
    p.setPen(kBright);
    const QRectF label(icon.right() + 8, r.top(), r.right() - icon.right() - 12, r.height());
    // Row labels are English keys that go through L10n::render() only here, before the cut, so
    // that the width is measured on the text really drawn.
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(L10n::render(QString::fromStdString(row.label)), Qt::ElideRight,
                                          static_cast<int>(label.width())));
  }
  p.setOpacity(1.0);
}

std::vector<ShownControl> PlayerActionMenuView::shownControls() const {
  // Indexed by the numeric value of PlayerAction, so the order must match the enum: trade is the
  // ninth value, index 8. A new action needs its name at the same position.
  static constexpr std::array<const char*, 11> kNames = {
      "attack", "follow", "invite-to-party", "teleport-to-party-member", "add-friend", "remove-friend",
      "request-pending", "message", "trade", "inspect", "block"};
  std::vector<ShownControl> out{{"player-action-close", closeRect()}};
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    out.push_back({std::string("player-action-") + kNames[static_cast<std::size_t>(_rows[i].action)], rowRect(i),
                   _rows[i].enabled});
  }
  return out;
}

}  // namespace quill::client
