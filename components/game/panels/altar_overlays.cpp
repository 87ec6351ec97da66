/*
 * Draws the two altar screens on one shared panel. The base view builds the frame, the bag grid
 * and the footer once; refresh then reads the state through calls such as stateOpen, selection and
 * rows, and brings labels, marks and tiles in line with it. Taps go the other way: a tile passes
 * its bag slot to tap, and the cross, the Close button and the veil ask for closeState, all of
 * them only while nothing is being submitted. The view remembers just what it last drew, so a
 * change of state is seen after the next refresh.
 */
#include "components/game/panels/altar_overlays.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "components/game/hud/close_cross.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/hud_views.h"
#include "components/game/items/item_sprites.h"

namespace quill::client {
namespace {

const QColor kGold(0xD4, 0xA8, 0x4B);
const QColor kBody(0xED, 0xE3, 0xD0);
const QColor kSecondary(0x8A, 0x7A, 0x66);

GameUiText* text(const QString& source, const char* style, QWidget* parent, const char* name = nullptr) {
  auto* t = new GameUiText(source, true, parent);
  t->setTextFormat(Qt::PlainText);
  t->setStyleSheet(QString::fromLatin1(style));
  if (name != nullptr) t->setObjectName(QString::fromLatin1(name));
  return t;
}

// A number over a picture: filled over a dark rim so it reads on any icon.
void paintOutlined(QPainter& p, const QPointF& baseline, const QString& s, const QFont& font, const QColor& fill) {
  QPainterPath path;
  path.addText(baseline, font, s);
  // The rim goes first because half of its stroke falls inside the glyphs; the fill drawn next
  // covers that half. A font sized in points has a pixelSize of -1, so its points are turned into
  // pixels at 96 per 72: 12 points give about 16.
  p.setPen(QPen(QColor(0, 0, 0, 230),
                OutlinedNumberText::strokeWidthFor(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 1.33),
                Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(path);
}

// Corners are fractions of the box, so one shape serves different sizes: in a 14 px box they lie
// at x 2.5, 5.9 and 11.8.
void paintCheck(QPainter& p, const QRectF& box, const QColor& colour, double width) {
  QPainterPath tick;
  tick.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.55);
  tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.78);
  tick.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.26);
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

}  // namespace

// ---- A bag tile.

AltarSelectionTile::AltarSelectionTile(const AltarBagRow& row, std::int64_t timesOffered, QWidget* parent)
    : QPushButton(parent), _row(row), _offered(timesOffered) {
  // The slot, not the item, names the tile, so two stacks of one item stay apart. The tile draws
  // the offered count it was made with: rebuildTiles makes new tiles when the selection changes.
  setObjectName(QStringLiteral("altar-tile-%1").arg(row.slotIndex));
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setMaximumWidth(kMaxSide);
  setMinimumSize(72, 72);
  // Item names may come from a peer's content: they are shown as plain words.
  setAccessibleName(QString::fromStdString(row.displayName));
}

void AltarSelectionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  const bool chosen = _offered > 0;
  p.setPen(QPen(chosen ? kGold : QColor(0x4A, 0x3A, 0x2C), chosen ? 2 : 1));
  p.setBrush(chosen ? QColor(0x3A, 0x2C, 0x1E) : (underMouse() ? QColor(0x2E, 0x24, 0x1C) : QColor(0x1A, 0x14, 0x10)));
  p.drawRoundedRect(box, 8, 8);
  const double side = box.width();
  // Placed by the box's width alone: a 72 px tile has a box of 70 and so an icon of 39.2, starting
  // 15.4 from the box's left and 8.4 from its top. The name hangs from the icon's lower edge.
  const QRectF icon(box.left() + side * 0.22, box.top() + side * 0.12, side * 0.56, side * 0.56);
  ItemSprites::paint(p, icon, _row.itemId);
  QFont nameFont = font();
  nameFont.setPixelSize(11);
  p.setFont(nameFont);
  p.setPen(kBody);
  const QRectF nameBox(box.left() + 4, icon.bottom() + 2, box.width() - 8, 14);
  p.drawText(nameBox, Qt::AlignCenter,
             QFontMetrics(nameFont).elidedText(QString::fromStdString(_row.displayName), Qt::ElideRight,
                                               static_cast<int>(nameBox.width())));
  QFont small = font();
  small.setPixelSize(12);
  small.setBold(true);
  // A single item shows no number. paintOutlined starts at the left end of the baseline, so right
  // alignment takes the measured width: 14 px of text in a box ending at 71 starts at 52.
  if (_row.count >= 2) {
    const QString count = QStringLiteral("x%1").arg(_row.count);
    const double w = QFontMetricsF(small).horizontalAdvance(count);
    paintOutlined(p, QPointF(box.right() - 5 - w, icon.bottom() - 2), count, small, Qt::white);
  }
  if (chosen) {
    const QString offered =
        L10n::trf(QStringLiteral("offered x{count}"), {{QStringLiteral("count"), QString::number(_offered)}});
    QFont tag = font();
    tag.setPixelSize(10);
    p.setFont(tag);
    p.setPen(kGold);
    p.drawText(QRectF(box.left() + 5, box.bottom() - 15, box.width() - 10, 13), Qt::AlignLeft | Qt::AlignVCenter,
               offered);
    paintCheck(p, QRectF(box.right() - 18, box.top() + 4, 14, 14), kGold, 2);
  }
}

// ---- Marks.

AltarMark::AltarMark(Kind kind, QWidget* parent, int side) : QWidget(parent), _kind(kind) {
  setFixedSize(side, side);
  _turn = new QTimer(this);
  _turn->setInterval(60);
  // A step of 30 degrees each 60 ms makes a full turn in 12 steps, or 720 ms; the remainder brings
  // 360 back to 0.
  connect(_turn, &QTimer::timeout, this, [this] {
    _angle = (_angle + 30) % 360;
    update();
  });
  setKind(kind);
}

// Only the spinner moves, so the timer runs for it alone and the other marks stand still. The
// object name follows the kind, so a search for altar-spinner finds a mark only while it spins.
// The constructor calls this last, once the timer exists.
void AltarMark::setKind(Kind kind) {
  _kind = kind;
  setObjectName(kind == Kind::spinner ? QStringLiteral("altar-spinner") : QStringLiteral("altar-mark"));
  if (kind == Kind::spinner) {
    _turn->start();
  } else {
    _turn->stop();
  }
  update();
}

void AltarMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  const double w = box.width();
  switch (_kind) {
    case Kind::check:
      paintCheck(p, box, kGold, 2);
      break;
    case Kind::arrow: {
      p.setPen(QPen(kSecondary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const double y = box.center().y();
      p.drawLine(QPointF(box.left() + w * 0.15, y), QPointF(box.right() - w * 0.15, y));
      p.drawLine(QPointF(box.right() - w * 0.15, y), QPointF(box.right() - w * 0.45, y - w * 0.3));
      p.drawLine(QPointF(box.right() - w * 0.15, y), QPointF(box.right() - w * 0.45, y + w * 0.3));
      break;
    }
    case Kind::sparkle: {
      // Four points at radius r are joined by curves whose control points sit close to the centre,
      // at 0.22 r on both axes, so the sides bow inward. For a 16 px mark the box is 13, r 6.5 and
      // k 1.43.
      QPainterPath star;
      const QPointF c = box.center();
      const double r = w / 2;
      const double k = r * 0.22;
      star.moveTo(c.x(), c.y() - r);
      star.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
      star.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
      star.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
      star.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
      p.setPen(Qt::NoPen);
      p.setBrush(kGold);
      p.drawPath(star);
      break;
    }
    case Kind::paw: {
      p.setPen(Qt::NoPen);
      p.setBrush(kGold);
      p.drawEllipse(QRectF(box.left() + w * 0.25, box.top() + w * 0.48, w * 0.5, w * 0.42));
      const double toe = w * 0.2;
      for (const auto& [x, y] :
           {std::pair{0.08, 0.3}, std::pair{0.3, 0.08}, std::pair{0.52, 0.08}, std::pair{0.72, 0.3}}) {
        p.drawEllipse(QRectF(box.left() + w * x, box.top() + w * y, toe, toe * 1.2));
      }
      break;
    }
    case Kind::spinner: {
      p.setPen(QPen(QColor(kGold.red(), kGold.green(), kGold.blue(), 60), 2));
      p.drawEllipse(box);
      p.setPen(QPen(kGold, 2, Qt::SolidLine, Qt::RoundCap));
      // drawArc counts in sixteenths of a degree, counter-clockwise for positive values. The minus
      // makes the arc turn clockwise; its length is 100 degrees.
      p.drawArc(box, -_angle * 16, 100 * 16);
      break;
    }
  }
}

// ---- The shared panel.

AltarOverlayView::AltarOverlayView(QWidget* parent) : QWidget(parent) {
  hide();
  _frame = new QWidget(this);
  _frame->setObjectName(QStringLiteral("altar-frame"));
  _frame->setAttribute(Qt::WA_StyledBackground);
  _frame->setStyleSheet(
      QStringLiteral("QWidget#altar-frame { background: #1F1814; border: 1px solid #A8885C; border-radius: 12px; }"));
  _column = new QVBoxLayout(_frame);
  _column->setContentsMargins(24, 18, 24, 18);
  _column->setSpacing(10);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  // Made without words: refresh fills the title, subtitle, instruction and status each time.
  _title =
      text({}, "color: #D4A84B; font-size: 22px; font-weight: bold; background: transparent;", _frame, "altar-title");
  _subtitle = text({}, "color: #8A7A66; font-size: 13px; background: transparent;", _frame, "altar-subtitle");
  titles->addWidget(_title);
  titles->addWidget(_subtitle);
  header->addLayout(titles, 1);
  _cross = new QPushButton(_frame);
  _cross->setIcon(closeCrossIcon(18, QColor(0xED, 0xE3, 0xD0), QColor(0x5A, 0x4C, 0x3E)));
  _cross->setIconSize(QSize(18, 18));
  _cross->setObjectName(QStringLiteral("altar-cross"));
  _cross->setAccessibleName(L10n::render(QStringLiteral("Close")));
  _cross->setFocusPolicy(Qt::NoFocus);
  _cross->setFixedSize(30, 30);
  _cross->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
  connect(_cross, &QPushButton::clicked, this, [this] { GameSfx::withClick([this] { closeUnlessBusy(); })(); });
  header->addWidget(_cross, 0, Qt::AlignTop);
  _column->addLayout(header);

  auto* instructionRow = new QWidget(_frame);
  instructionRow->setObjectName(QStringLiteral("altar-instruction-row"));
  instructionRow->setAttribute(Qt::WA_StyledBackground);
  instructionRow->setStyleSheet(QStringLiteral(
      "QWidget#altar-instruction-row { background: #2A211B; border: 1px solid #4A3A2C; border-radius: 8px; }"));
  auto* instruction = new QHBoxLayout(instructionRow);
  instruction->setContentsMargins(12, 8, 12, 8);
  instruction->addWidget(text(QStringLiteral("Offering"),
                              "color: #D4A84B; font-size: 12px; font-weight: bold; background: transparent;",
                              instructionRow, "altar-instruction-label"));
  _instruction =
      text({}, "color: #EDE3D0; font-size: 14px; background: transparent;", instructionRow, "altar-instruction");
  instruction->addWidget(_instruction, 1);
  _instructionMark = new AltarMark(AltarMark::Kind::arrow, instructionRow, 18);
  instruction->addWidget(_instructionMark);
  _column->addWidget(instructionRow);

  _empty = text(QStringLiteral("Your bag is empty."), "color: #8A7A66; font-size: 15px; background: transparent;",
                _frame, "altar-empty-bag");
  _empty->setAlignment(Qt::AlignCenter);
  // The hint and the bag both stretch, and refresh shows exactly one of them, so the one in view
  // gets the spare height.
  _column->addWidget(_empty, 1);
  _scroll = new QScrollArea(_frame);
  _scroll->setObjectName(QStringLiteral("altar-bag"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _grid = new QWidget(_scroll);
  _gridLayout = new QGridLayout(_grid);
  _gridLayout->setContentsMargins(0, 0, 0, 0);
  _gridLayout->setSpacing(kTileGap);
  // Keeps the tiles together at the top left; otherwise the grid would spread a short row over the
  // whole width.
  _gridLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  _scroll->setWidget(_grid);
  _column->addWidget(_scroll, 1);

  // The footer: the refusal, the status bar and Close.
  _message = new QLabel(_frame);
  _message->setObjectName(QStringLiteral("altar-message"));
  _message->setTextFormat(Qt::PlainText);
  _message->setAlignment(Qt::AlignCenter);
  _message->setWordWrap(true);
  _message->setStyleSheet(QStringLiteral("color: #C45A4A; font-size: 14px; background: transparent;"));
  auto* footer = new QHBoxLayout;
  auto* bar = new QWidget(_frame);
  bar->setObjectName(QStringLiteral("altar-status-bar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(QStringLiteral(
      "QWidget#altar-status-bar { background: #2A211B; border: 1px solid #3A2E24; border-radius: 8px; }"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(14, 8, 14, 8);
  barRow->addStretch(1);
  _statusMark = new AltarMark(AltarMark::Kind::sparkle, bar, 16);
  barRow->addWidget(_statusMark);
  _status = text({}, "color: #C4B49A; font-size: 14px; background: transparent;", bar, "altar-status");
  barRow->addWidget(_status);
  barRow->addStretch(1);
  footer->addWidget(bar, 1);
  _close = new QPushButton(L10n::render(QStringLiteral("Close")), _frame);
  _close->setObjectName(QStringLiteral("altar-close"));
  _close->setFocusPolicy(Qt::NoFocus);
  _close->setStyleSheet(
      QStringLiteral("QPushButton { color: #D4A84B; background: transparent; border: none;"
                     " font-size: 15px; padding: 6px 16px; } QPushButton:disabled { color: #5A4C3E; }"));
  connect(_close, &QPushButton::clicked, this, [this] { GameSfx::withClick([this] { closeUnlessBusy(); })(); });
  footer->addWidget(_close);
  // These two must stay the last items of the column: the summon altar puts its box before them by
  // counting two back from the end.
  _column->addWidget(_message);
  _column->addLayout(footer);
}

// Shared by the cross, the Close button and the veil. refresh greys out the two buttons while
// busy, but the veil has no such state, so the check has to be here. Nothing is hidden at this
// point: the view goes when refresh finds the state closed.
void AltarOverlayView::closeUnlessBusy() {
  if (selection().isSubmitting()) return;
  closeState();
}

void AltarOverlayView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(kScrimArgb));
}

void AltarOverlayView::mousePressEvent(QMouseEvent* event) {
  // The veil takes every tap beside the panel: it closes the altar, except
  // while an offering is on its way.
  event->accept();
  if (_frame->geometry().contains(event->position().toPoint())) return;
  closeUnlessBusy();
}

void AltarOverlayView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Leaves 12 px on each side: a view 300 px wide gives 276, as long as kPanelWidth allows it. In
  // a smaller view the 240 takes over.
  const int w = std::min(kPanelWidth, std::max(240, width() - 24));
  const int h = std::min(kPanelHeight, std::max(240, height() - 24));
  _frame->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
  // A new width can change the number of columns. A hidden or closed altar needs no tiles; refresh
  // lays them out when it opens.
  if (isVisible() && stateOpen()) rebuildTiles(rows());
}

void AltarOverlayView::place() {
  if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
}

void AltarOverlayView::rebuildTiles(const std::vector<AltarBagRow>& bag) {
  const int room = std::max(1, _scroll->viewport()->width());
  // A row of n tiles has only n - 1 gaps, so one gap is added to the room first: with sides of 100
  // and gaps of 10, a room of 320 gives 330 / 110 = 3 columns. There is at least one column, since
  // the placing below divides by it.
  const int columns = std::max(1, (room + kTileGap) / (AltarSelectionTile::kMaxSide + kTileGap));
  const AltarSelection& s = selection();
  // Unchanged tiles are left in place. A click needs press and release on the same button, so a
  // refresh between the two would lose it if the tiles were made anew.
  if (bag == _shownRows && s.selectedInventoryIndices() == _shownSelection && columns == _shownColumns) return;
  _shownRows = bag;
  _shownSelection = s.selectedInventoryIndices();
  _shownColumns = columns;
  while (QLayoutItem* item = _gridLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The tapped tile may be the one going: it goes once its tap is done,
      // hidden and nameless until then.
      w->hide();
      // The new tiles take the same slot names, and a search by name must not come upon the old
      // ones.
      w->setObjectName({});
      w->deleteLater();
    }
    delete item;
  }
  int i = 0;
  for (const AltarBagRow& row : bag) {
    auto* tile = new AltarSelectionTile(row, s.timesSelected(row.slotIndex), _grid);
    tile->setFixedSize(AltarSelectionTile::kMaxSide, AltarSelectionTile::kMaxSide);
    // Copied, since row refers into the caller's list, which is gone by the time of a tap.
    const std::int64_t slot = row.slotIndex;
    connect(tile, &QPushButton::clicked, this, [this, slot] {
      GameSfx::withClick([this, slot] {
        // Taps while an offering is on its way do nothing.
        if (!selection().isSubmitting()) tap(slot);
      })();
    });
    _gridLayout->addWidget(tile, i / columns, i % columns);
    // Seen at once, not at the event loop's next turn.
    if (_grid->isVisible()) tile->show();
    ++i;
  }
}

void AltarOverlayView::refresh() {
  if (!stateOpen()) {
    hide();
    return;
  }
  const AltarSelection& s = selection();
  const bool busy = s.isSubmitting();
  _title->setSource(title());
  _subtitle->setSource(busy ? busySubtitle() : QStringLiteral("Select item(s) from your bag"));
  // The state's sentences are in the player's language already.
  _instruction->setSource(QString::fromStdString(instruction()), false);
  _instructionMark->setKind(s.complete() ? AltarMark::Kind::check : waitingMark());
  const std::vector<AltarBagRow> bag = rows();
  _empty->setVisible(bag.empty());
  _scroll->setVisible(!bag.empty());
  refreshExtras(busy);
  _message->setText(QString::fromStdString(s.message().value_or("")));
  // Without a message the label is hidden and gives its height back to the bag.
  _message->setVisible(s.message().has_value());
  _statusMark->setKind(busy ? AltarMark::Kind::spinner : footerMark());
  _status->setSource(QString::fromStdString(status()), false);
  _close->setEnabled(!busy);
  _cross->setEnabled(!busy);
  if (!isVisible()) {
    // Sized before it is shown, so it does not appear first at its old size; raise puts it over
    // siblings made later.
    place();
    show();
    raise();
  }
  // Comes last because the column count is taken from the scroll area's width, which the placing
  // and showing above settle.
  rebuildTiles(bag);
}

// ---- The two altars.

OfferAltairOverlay::OfferAltairOverlay(OfferAltairOverlayState& state, QWidget* parent)
    : AltarOverlayView(parent), _state(state) {
  setObjectName(QStringLiteral("offer-altar-overlay"));
}

QString OfferAltairOverlay::title() const {
  return QStringLiteral("Offer Altair");
}

QString OfferAltairOverlay::busySubtitle() const {
  return QStringLiteral("Offering selected items...");
}

SummonAltairOverlay::SummonAltairOverlay(SummonAltairOverlayState& state, QWidget* parent)
    : AltarOverlayView(parent), _state(state) {
  setObjectName(QStringLiteral("summon-altar-overlay"));
  _private = new QCheckBox(L10n::render(QStringLiteral("Private summon (do not announce to the world)")), _frame);
  _private->setObjectName(QStringLiteral("altar-private-summon"));
  _private->setFocusPolicy(Qt::NoFocus);
  // The box is drawn in the panel's own colours: the platform's box, dark on
  // this dark card, left only the text to see and no sign of a choice.
  _private->setStyleSheet(QStringLiteral(
      "QCheckBox { color: #EDE3D0; font-size: 14px; background: transparent; spacing: 8px; }"
      "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid #A8885C; border-radius: 3px;"
      " background: #1A140E; }"
      "QCheckBox::indicator:checked { background: #D4A84B; border-color: #D4A84B; }"
      "QCheckBox::indicator:disabled { border-color: #5A4A36; }"
      "QCheckBox::indicator:checked:disabled { background: #7A6436; border-color: #7A6436; }"));
  // toggled also fires when refreshExtras sets the box from the state; only a change made by the
  // player may be written back.
  connect(_private, &QCheckBox::toggled, this, [this](bool on) {
    if (!_refreshing) _state.setPrivateSummon(on);
  });
  // Between the bag and the footer.
  _column->insertWidget(_column->count() - 2, _private);
}

QString SummonAltairOverlay::title() const {
  return QStringLiteral("Summon Altair");
}

QString SummonAltairOverlay::busySubtitle() const {
  return QStringLiteral("Summoning the configured monster...");
}

// refresh calls this on its way from the bag to the message. setChecked sends toggled at once when
// the value changes, so the flag needs to be up just around these calls. The box cannot be
// switched while a summon is on its way.
void SummonAltairOverlay::refreshExtras(bool busy) {
  _refreshing = true;
  _private->setChecked(_state.privateSummon());
  _private->setEnabled(!busy);
  _refreshing = false;
}

}  // namespace quill::client
