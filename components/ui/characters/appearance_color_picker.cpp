/*
 * Lets a player choose the colour of one outfit region: a row shows the current colour and opens a
 * dialog with preset swatches and three sliders. Swatches and sliders write to the dialog's _state
 * and then call refresh, which sets preview, highlights, captions and slider positions from it, so
 * _state alone decides what is shown. A button stores the choice and accepts the dialog; the row
 * reads it when the dialog finishes and passes it to its callback. Colours travel as 0xRRGGBB
 * integers, and an empty optional stands for the piece's own colour.
 */
#include "components/ui/characters/appearance_color_picker.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "client/core/game_sfx.h"
#include "client/ui/modal_host.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"

namespace quill::client {

namespace {

// Saturation and value move in thousandths on their sliders; hue in degrees.
constexpr int kColorPickerFineSteps = 1000;

// Takes the three bytes apart: 0xD4A84B gives 212, 168 and 75. Bits above the lowest 24 are
// ignored.
QColor colorPickerOpaque(std::int64_t rgb) {
  return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>(rgb & 0xFF));
}

// The row's label: the interface face, bold, 11 pixels, spaced. Unhinted:
// at this size the face's hints lift the top bar of a capital T a pixel or
// two above the other capitals, so "TROUSERS" and "SHIRT" read as if set
// with a larger first or last letter.
QFont colorRowLabelFont() {
  QFont font = theme::interfaceFont(11, QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// The wrapping row of the palette: as many 28-pixel swatches a line as fit, 6 apart.
class ColorPickerPaletteRow final : public QWidget {
 public:
  explicit ColorPickerPaletteRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  // Makes the swatch a child of this row, so Qt deletes it with the row and _swatches needs no
  // ownership.
  void add(AppearanceColorSwatch* swatch) {
    swatch->setParent(this);
    _swatches.push_back(swatch);
    place();
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int w) const override {
    // 34 is a swatch plus its gap; the added 6 makes up for the gap the last swatch does not need.
    // Width 320 gives 326 / 34 = 9, which take 300 pixels, while ten would need 334. At least 1
    // keeps the division below valid in a very narrow row.
    const int perLine = std::max(1, (w + 6) / 34);
    // Rounds up: 10 swatches at 9 a line make (10 + 8) / 9 = 2 lines, 62 pixels high. Without
    // swatches the sum would be -6, and the row keeps one line's height.
    const int lines = (static_cast<int>(_swatches.size()) + perLine - 1) / perLine;
    return std::max(28, lines * 34 - 6);
  }
  [[nodiscard]] QSize sizeHint() const override { return {320, heightForWidth(320)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  // Must count swatches per line as heightForWidth does, or the last line falls outside the row.
  // At 9 a line, the swatch with index 9 stands at x 0, y 34.
  void place() {
    const int perLine = std::max(1, (width() + 6) / 34);
    for (std::size_t i = 0; i < _swatches.size(); ++i) {
      const int line = static_cast<int>(i) / perLine;
      const int column = static_cast<int>(i) % perLine;
      _swatches[i]->setGeometry(column * 34, line * 34, 28, 28);
    }
    // Keeps a layout from squeezing the wrapped lines. A change of height can bring another
    // resizeEvent, but the value depends on the width alone, so the next pass sets the same
    // minimum and it ends there.
    setMinimumHeight(heightForWidth(width()));
  }
  std::vector<AppearanceColorSwatch*> _swatches;
};

}  // namespace

AppearanceColorSwatch::AppearanceColorSwatch(std::optional<std::int64_t> color, bool highlighted, QWidget* parent)
    : QWidget(parent), _color(color), _highlighted(highlighted) {
  setFixedSize(28, 28);
}

void AppearanceColorSwatch::setColor(std::optional<std::int64_t> color, bool highlighted) {
  // refresh calls this for each preset at every slider step; only a swatch that changes is painted
  // again.
  if (_color == color && _highlighted == highlighted) return;
  _color = color;
  _highlighted = highlighted;
  update();
}

void AppearanceColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Inset by 1 because the pen is centred on the outline: the 2-pixel highlight border would
  // otherwise be cut at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(_highlighted ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x8A, 0x6A, 0x50), _highlighted ? 2 : 1.2));
  p.setBrush(_color ? colorPickerOpaque(*_color) : QColor(0x12, 0x0D, 0x0A));
  p.drawRoundedRect(box, 4, 4);
  if (!_color) {
    // The piece's own colour: a dark square with a stroke across it.
    p.setPen(QPen(QColor(0x8A, 0x6A, 0x50), 1.5));
    p.drawLine(QPointF(6, 22), QPointF(22, 6));
  }
}

void AppearanceColorSwatch::mousePressEvent(QMouseEvent* event) {
  // Without a tapped handler the press stays unaccepted and Qt passes it to the parent. The swatch
  // inside AppearanceColorPickerRow has none, so a click on it reaches the row and opens the
  // dialog.
  _pressed = tapped && event->button() == Qt::LeftButton;
  event->setAccepted(_pressed);
}

void AppearanceColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
  // A tap needs press and release of the left button on this swatch; moving off before the release
  // cancels it.
  const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  event->setAccepted(tap);
  // withClick returns a callable, which the last pair of brackets runs at once.
  if (tap && tapped) GameSfx::withClick(tapped)();
}

AppearanceColorDialog::AppearanceColorDialog(sim::OutfitColorRegion region, std::optional<std::int64_t> initial,
                                             QWidget* parent)
    : QDialog(parent), _state(region, initial) {
  setObjectName(QStringLiteral("appearance-color-dialog"));
  setWindowTitle(displayText(QString::fromStdString(regionDialogTitle(region))));
  setStyleSheet(QStringLiteral("QDialog { background: #1F1814; } QLabel { color: #EDE3D0; }"));
  // 320 to 380 wide within the window less 16 a side; at most 90 % of its height.
  const QWidget* host = parent != nullptr ? parent->window() : nullptr;
  const QSize area = host != nullptr ? host->size() : (screen() != nullptr ? screen()->size() : QSize(1280, 800));
  // A window 390 wide gives 358, one 1280 wide is held at 380. The lower limit wins in a window
  // narrower than 352.
  setFixedWidth(std::clamp(area.width() - 32, 320, 380));
  setMaximumHeight(std::max(200, area.height() * 9 / 10));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(10);
  auto* title = new UiText(QString::fromStdString(regionDialogTitle(region)), this);
  title->setObjectName(QStringLiteral("outfit-hsv-title"));
  title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #EDE3D0;"));
  column->addWidget(title);

  _preview = new QWidget(this);
  // refresh uses this name as the selector of the preview's style sheet, so the two must change
  // together.
  _preview->setObjectName(QStringLiteral("outfit-hsv-preview"));
  _preview->setFixedHeight(64);
  _preview->setAttribute(Qt::WA_StyledBackground, true);
  column->addWidget(_preview);

  auto* palette = new ColorPickerPaletteRow(this);
  for (const std::int64_t entry : regionPalette(region)) {
    auto* swatch = new AppearanceColorSwatch(entry, false, palette);
    swatch->setObjectName(QStringLiteral("appearance-preset-") + QString::number(entry));
    // entry is captured by value, since the loop variable is gone by the time a swatch is tapped.
    swatch->tapped = [this, entry] {
      _state.pickPreset(entry);
      refresh();
    };
    palette->add(swatch);
    _palette.push_back(swatch);
  }
  column->addWidget(palette);

  // The index runs hue, saturation, value, and is shared by the captions, the sliders,
  // setComponent and sliderText.
  constexpr std::array<const char*, 3> kKeys = {"outfit-hsv-hue", "outfit-hsv-saturation", "outfit-hsv-value"};
  for (int i = 0; i < 3; ++i) {
    auto* row = new QHBoxLayout;
    _captions[static_cast<std::size_t>(i)] = new UiText(QString(), this);
    _captions[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("outfit-hsv-caption-") + QString::number(i));
    _captions[static_cast<std::size_t>(i)]->setFixedWidth(92);
    _captions[static_cast<std::size_t>(i)]->setStyleSheet(QStringLiteral("color: #C4B49A; font-size: 11px;"));
    row->addWidget(_captions[static_cast<std::size_t>(i)]);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QString::fromUtf8(kKeys[static_cast<std::size_t>(i)]));
    slider->setRange(0, i == 0 ? 360 : kColorPickerFineSteps);
    // Saturation and value are scaled to 0 to 1, so position 375 becomes 0.375; hue passes as
    // whole degrees.
    connect(slider, &QSlider::valueChanged, this, [this, i](int at) {
      _state.setComponent(i, i == 0 ? at : static_cast<double>(at) / kColorPickerFineSteps);
      refresh();
    });
    row->addWidget(slider, 1);
    _sliders[static_cast<std::size_t>(i)] = slider;
    column->addLayout(row);
  }

  // Any height the dialog has beyond its parts stands above its buttons.
  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* original = new UiButton(QStringLiteral("Use original"), this);
  original->setObjectName(QStringLiteral("outfit-hsv-original"));
  original->setKind("flat");
  auto* apply = new UiButton(QStringLiteral("Apply"), this);
  apply->setObjectName(QStringLiteral("outfit-hsv-apply"));
  apply->setKind("filled");
  buttons->addWidget(original);
  buttons->addWidget(apply);
  column->addLayout(buttons);
  // "Use original" also ends as a stored integer, so choice() stays empty only when the dialog is
  // dismissed.
  connect(original, &QPushButton::clicked, this, [this] {
    GameSfx::withClick([this] { finishWith(AppearanceColorDialogState::kUseOriginal); })();
  });
  connect(apply, &QPushButton::clicked, this, [this] { GameSfx::withClick([this] { finishWith(_state.rgb()); })(); });
  // Comes last because refresh uses the preview, the presets, the captions and the sliders built
  // above.
  refresh();
}

void AppearanceColorDialog::finishWith(std::int64_t choice) {
  // Stored before accept, which emits finished; the row's handler reads the choice right then.
  _choice = choice;
  accept();
}

void AppearanceColorDialog::refresh() {
  const std::int64_t rgb = _state.rgb();
  // Padded to six hex digits: blue 0x0000FF has to become "#0000ff", as an unpadded "#ff" is no
  // colour.
  _preview->setStyleSheet(QStringLiteral("#outfit-hsv-preview { background: #%1; border: 1px solid #6B5340; "
                                         "border-radius: 6px; }")
                              .arg(static_cast<qlonglong>(rgb), 6, 16, QLatin1Char('0')));
  for (AppearanceColorSwatch* swatch : _palette) {
    if (swatch->color()) swatch->setColor(swatch->color(), _state.highlights(*swatch->color()));
  }
  const Hsv& hsv = _state.hsv();
  // Rounded, not cut: a product that comes out just under a whole number would otherwise put the
  // slider one step too low.
  const std::array<int, 3> at = {static_cast<int>(std::lround(hsv.h)),
                                 static_cast<int>(std::lround(hsv.s * kColorPickerFineSteps)),
                                 static_cast<int>(std::lround(hsv.v * kColorPickerFineSteps))};
  // The sliders hold whole steps while _state can hold finer values, as after a preset. A slider
  // that signalled here would write its rounded step back into _state and shift the chosen colour.
  for (std::size_t i = 0; i < 3; ++i) {
    _captions[i]->setSource(QString::fromStdString(_state.sliderText(static_cast<int>(i))));
    // Set from the colour without answering itself.
    const QSignalBlocker quiet(_sliders[i]);
    _sliders[i]->setValue(at[i]);
  }
}

AppearanceColorPickerRow::AppearanceColorPickerRow(sim::OutfitColorRegion region, std::optional<std::int64_t> color,
                                                   std::function<void(std::optional<std::int64_t>)> changed,
                                                   QWidget* parent)
    : QWidget(parent), _region(region), _color(color), _changed(std::move(changed)) {
  setObjectName(QStringLiteral("create-color-") + QString::fromStdString(regionKeyName(region)));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(36);
  auto* row = new QHBoxLayout(this);
  // The wide right margin keeps the value text clear of the chevron, which paintEvent draws from
  // 18 to 14 pixels before the edge.
  row->setContentsMargins(10, 4, 28, 4);
  row->setSpacing(10);
  std::string label = regionRowLabel(region);
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto* name = new UiText(QString::fromStdString(label), this);
  name->setObjectName(QStringLiteral("create-color-label-") + QString::fromStdString(regionKeyName(region)));
  // With the layout's spacing of 10, the swatch starts 84 pixels after the label does.
  name->setFixedWidth(84 - 10);
  name->setFont(colorRowLabelFont());
  name->setStyleSheet(QStringLiteral("color: #C4B49A;"));
  row->addWidget(name);
  _swatch = new AppearanceColorSwatch(color, color.has_value(), this);
  row->addWidget(_swatch);
  _value = new QLabel(this);
  _value->setObjectName(QStringLiteral("create-color-value-") + QString::fromStdString(regionKeyName(region)));
  _value->setTextFormat(Qt::PlainText);
  _value->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 12px;"));
  _value->setMinimumWidth(0);
  // The label's text must not ask for width: refreshText cuts it to the width the layout grants,
  // so a long value would otherwise widen the row instead of being shortened.
  _value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(_value, 1);
  refreshText();
}

// Does not call _changed, so an owner can answer that callback with setColor without a loop.
void AppearanceColorPickerRow::setColor(std::optional<std::int64_t> color) {
  _color = color;
  _swatch->setColor(color, color.has_value());
  refreshText();
}

QString AppearanceColorPickerRow::valueText() const {
  return displayText(QString::fromStdString(colorRowText(_color)));
}

void AppearanceColorPickerRow::refreshText() {
  // One line, cut with an ellipsis where the row is narrow.
  const QString text = valueText();
  // The tooltip keeps the whole text, even when the label shows a shortened one.
  _value->setToolTip(text);
  _value->setText(QFontMetrics(_value->font()).elidedText(text, Qt::ElideRight, std::max(0, _value->width())));
}

void AppearanceColorPickerRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Cut again from the full text, so a value shortened in a narrow row grows back when the row
  // widens.
  refreshText();
}

void AppearanceColorPickerRow::pick() {
  // One dialog at a time: further clicks do nothing until the finished handler clears _dialog.
  if (_dialog != nullptr) return;
  auto* dialog = new AppearanceColorDialog(_region, _color, this);
  // The dialog deletes itself after closing, so the handler below has to clear _dialog and copy
  // the choice out while the dialog still exists.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  _dialog = dialog;
  QPointer<AppearanceColorPickerRow> self(this);
  connect(dialog, &QDialog::finished, this, [self, dialog](int result) {
    if (!self) return;
    // Cleared before _changed runs, so the callback finds the row ready to open again.
    self->_dialog = nullptr;
    const std::optional<std::int64_t> choice = dialog->choice();
    // Dismissed: nothing was chosen and nothing changes.
    if (result != QDialog::Accepted || !choice) return;
    // A negative choice stands for the original colour and becomes an empty optional; 0 is black
    // and passes as a colour. The row keeps showing its old colour until setColor is called.
    if (self->_changed) self->_changed(*choice < 0 ? std::nullopt : choice);
  });
  modal::open(dialog);
}

void AppearanceColorPickerRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(0x3A, 0x2E, 0x24), 1));
  p.setBrush(QColor(0x18, 0x13, 0x10));
  // The half-pixel inset centres the 1-pixel pen on whole pixels, which keeps the straight edges
  // sharp.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  // The chevron at the right, in gold.
  const QPointF tip(width() - 14, height() / 2.0);
  p.setPen(QPen(QColor(0xD4, 0xA8, 0x4B), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // In a row 300 wide and 36 high the tip is at (286, 18), with arms from (282, 12) and (282, 24).
  p.drawPolyline(QPolygonF({tip + QPointF(-4, -6), tip, tip + QPointF(-4, 6)}));
}

void AppearanceColorPickerRow::mousePressEvent(QMouseEvent* event) {
  // Also receives presses that the swatch left unaccepted. Any other button is accepted but starts
  // no tap.
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void AppearanceColorPickerRow::mouseReleaseEvent(QMouseEvent* event) {
  // The dialog opens on release, and only if the pointer is still over the row.
  const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  event->accept();
  if (tap) GameSfx::withClick([this] { pick(); })();
}

}  // namespace quill::client
