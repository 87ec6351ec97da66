/*
 * Holds the process-wide editing switch, the working copy of one editing run, and the overlay on
 * which the handles are dragged. The overlay keeps no layout of its own: a press picks a handle,
 * moves go out through the drag callback as small deltas, and a handle shifts on screen only when
 * setHandles is called with new rectangles. The session adds each delta to its working copy and at
 * the end compares that copy with the saved one.
 */
#include "components/game/hud/hud_layout_editor.h"

#include <QHBoxLayout>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"

namespace quill::client {

HudLayoutEditing& HudLayoutEditing::instance() {
  static HudLayoutEditing flag;
  return flag;
}

void HudLayoutEditing::set(bool value) {
  if (_value == value) return;
  // Stored before anyone is told, so a listener that reads value() sees the new state, and one
  // that calls set() with the same value returns at once.
  _value = value;
  // A listener may leave (or join) while it is told: tell a copy.
  std::vector<Listener> told;
  told.reserve(_listeners.size());
  for (const auto& [id, listener] : _listeners) told.push_back(listener);
  // A listener removed during this round is still called in it, since the copy holds it; one added
  // during it first hears of the next change.
  for (const Listener& listener : told) listener(value);
}

int HudLayoutEditing::listen(Listener listener) {
  // Ids count up from 1 and are not handed out again, so a late unlisten with an old id cannot
  // remove someone else's listener.
  const int id = _next++;
  _listeners.emplace(id, std::move(listener));
  return id;
}

void HudLayoutEditing::unlisten(int id) {
  _listeners.erase(id);
}

void HudLayoutEditSession::drag(const HudLayoutGeometry& geometry, HudControl control, HudOffset delta) {
  _working = dragHudControl(_working, geometry, control, delta);
}

std::optional<HudLayoutOffsets> HudLayoutEditSession::toStore() const {
  // The comparison is with the saved places, not with whether a drag took place: a run that ends
  // where it began stores nothing.
  if (_working == _saved) return std::nullopt;
  return _working;
}

namespace {

QRectF toQt(const engine::Rect& r) {
  return {r.left, r.top, r.width(), r.height()};
}

UiButton* editorButton(const QString& text, const char* kind, const char* key, QWidget* parent,
                       std::function<void()> action) {
  auto* button = new UiButton(text, parent);
  button->setKind(kind);
  button->setObjectName(QString::fromLatin1(key));
  // The keyboard stays with the game: a button that took it would go with the
  // editor and leave the hero deaf to its keys until the next click on the world.
  button->setFocusPolicy(Qt::NoFocus);
  // The button is both sender and context, so the connection and the captured action go away with
  // it. The sound is asked for before the action runs.
  QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
    GameSfx::ui("ui/click");
    if (action) action();
  });
  return button;
}

}  // namespace

HudLayoutEditorOverlay::HudLayoutEditorOverlay(Actions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("hud-layout-barrier"));
  // The barrier swallows every press: the controls under it are not used.
  setAttribute(Qt::WA_NoMousePropagation);
  _panel = new QWidget(this);
  _panel->setObjectName(QStringLiteral("hud-layout-panel"));
  _panel->setAttribute(Qt::WA_StyledBackground);
  // The selector names the panel by its object name, so the border and background do not spread to
  // the title and buttons inside it.
  _panel->setStyleSheet(
      QStringLiteral("#hud-layout-panel { background: rgba(31, 24, 20, 235); border: 1px solid "
                     "#A8885C; border-radius: 10px; }"));
  auto* column = new QVBoxLayout(_panel);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(8);
  auto* title = new UiText(QStringLiteral("Drag the controls to move them"), _panel);
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  title->setStyleSheet(QStringLiteral("color: #EDE3D0;"));
  column->addWidget(title);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  row->addStretch(1);
  row->addWidget(editorButton(QStringLiteral("Reset"), "outlined", "hud-layout-reset", _panel, [this] {
    if (_actions.reset) _actions.reset();
  }));
  row->addWidget(editorButton(QStringLiteral("Cancel"), "outlined", "hud-layout-cancel", _panel, [this] {
    if (_actions.cancel) _actions.cancel();
  }));
  row->addWidget(editorButton(QStringLiteral("Done"), "filled", "hud-layout-done", _panel, [this] {
    if (_actions.done) _actions.done();
  }));
  row->addStretch(1);
  column->addLayout(row);
}

// Both rectangles are in the overlay's own coordinates, as they are painted and compared with
// mouse positions unchanged. One without width or height hides its handle: it is not painted,
// listed or grabbed.
void HudLayoutEditorOverlay::setHandles(const engine::Rect& walk, const engine::Rect& actions) {
  _walk = toQt(walk);
  _actionsRect = toQt(actions);
  update();
}

std::vector<ShownControl> HudLayoutEditorOverlay::shownControls() const {
  std::vector<ShownControl> out;
  if (!_walk.isEmpty()) out.push_back({"hud-layout-handle-walk", _walk});
  if (!_actionsRect.isEmpty()) out.push_back({"hud-layout-handle-actions", _actionsRect});
  return out;
}

QRect HudLayoutEditorOverlay::handleRect(HudControl control) const {
  return (control == HudControl::walk ? _walk : _actionsRect).toAlignedRect();
}

void HudLayoutEditorOverlay::resizeEvent(QResizeEvent*) {
  // Near the top, 12 pixels in from the edges, as wide as its texts need.
  const int width = std::min(std::max(0, this->width() - 24), std::max(_panel->sizeHint().width(), 280));
  // The width is fixed before adjustSize so that the word-wrapped title gets the height it needs
  // at that width. With an overlay 400 wide and a hint of 250 the panel is 280 wide and starts at
  // x = 60; with an overlay 200 wide it shrinks to 176.
  _panel->setFixedWidth(width);
  _panel->adjustSize();
  _panel->move((this->width() - width) / 2, 12);
}

void HudLayoutEditorOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(0, 0, 0, 102));
  const auto handle = [&p](const QRectF& r, const QString& label) {
    if (r.isEmpty()) return;
    p.setPen(QPen(theme::kPrimary, 2));
    QColor wash = theme::kPrimary;
    wash.setAlphaF(0.22F);
    p.setBrush(wash);
    // The 2-pixel pen is centred on the path, so the inset of 1 keeps the outline inside the
    // handle's rectangle.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 12, 12);
    // A dark chip in the middle: a four-way arrow and the handle's name.
    p.setFont(theme::interfaceFont(13, QFont::DemiBold));
    // The rendered text is measured, not the label, so the chip fits the words that are drawn.
    const QString text = L10n::render(label);
    const double textWidth = p.fontMetrics().horizontalAdvance(text);
    // The extra 40 pixels are 30 for the arrow to the left of the text and 10 to its right: a text
    // 60 wide gives a chip of 100.
    const QRectF chip(r.center().x() - (textWidth + 40) / 2, r.center().y() - 15, textWidth + 40, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x16, 0x11, 0x0E, 220));
    p.drawRoundedRect(chip, 15, 15);
    p.setPen(theme::kOnSurface);
    p.setFont(theme::iconFont(18));
    p.drawText(QRectF(chip.left() + 6, chip.top(), 22, chip.height()), Qt::AlignCenter,
               QString(QChar(theme::icon::fourWayArrows)));
    // Back from the icon font to the one the text was measured in; otherwise the name would not
    // match the chip's width.
    p.setFont(theme::interfaceFont(13, QFont::DemiBold));
    p.drawText(QRectF(chip.left() + 30, chip.top(), textWidth + 4, chip.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text);
  };
  handle(_walk, QStringLiteral("Move"));
  handle(_actionsRect, QStringLiteral("Actions"));
}

void HudLayoutEditorOverlay::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // On a small screen the two handles may overlap: the press takes the one
  // whose middle is nearer.
  const auto distance = [at](const QRectF& r) { return QLineF(at, r.center()).length(); };
  const bool onWalk = _walk.contains(at);
  const bool onActions = _actionsRect.contains(at);
  // At equal distance the walk handle wins.
  if (onWalk && (!onActions || distance(_walk) <= distance(_actionsRect))) {
    _dragging = HudControl::walk;
  } else if (onActions) {
    _dragging = HudControl::actions;
  } else {
    _dragging.reset();
  }
  _last = at;
  event->accept();
}

void HudLayoutEditorOverlay::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!_dragging) return;
  const QPointF at = event->position();
  const QPointF delta = at - _last;
  // Each delta runs from the previous move, not from the press: x going 10, 13, 18 reports 3 and
  // then 5. Leaving _last at the press point would count the earlier movement again.
  _last = at;
  if (_actions.drag && (delta.x() != 0 || delta.y() != 0)) _actions.drag(*_dragging, HudOffset{delta.x(), delta.y()});
}

void HudLayoutEditorOverlay::mouseReleaseEvent(QMouseEvent* event) {
  _dragging.reset();
  event->accept();
}

}  // namespace quill::client
