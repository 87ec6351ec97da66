/*
 * Draws and drives the create form's own controls. The look functions turn a chosen or unchosen
 * state into colours, and an option asks for its look anew at each paint, so checking it needs no
 * other bookkeeping. The weapon icon loads its picture asynchronously and numbers each change of
 * item, so that a late result cannot replace a newer one. The rate row keeps its value apart from
 * the slider's position: a move is only reported, and the stored value and its text change through
 * setValue.
 */
#include "components/ui/characters/create_form_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "client/ui/theme.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/items/wand_infusion.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"
#include "sim/world/world_rates.h"

namespace quill::client {
namespace {

// The given alpha (0 to 1) replaces the colour's own, so the 0.14 used for chosen options leaves a
// faint tint of the frame's colour.
QColor createFormRowsWithAlpha(QRgb rgb, double alpha) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// The listed icons are named from the program's folder; the image cache reads below its images folder.
std::string createFormRowsImagePath(std::string_view asset) {
  // "assets/images/a/b.png" becomes "a/b.png"; a path without the prefix passes through unchanged.
  constexpr std::string_view kImages = "assets/images/";
  if (asset.starts_with(kImages)) asset.remove_prefix(kImages.size());
  return std::string(asset);
}

QColor createFormRowsDifficultyColor(GameDifficulty difficulty) {
  switch (difficulty) {
    case GameDifficulty::easy:
      return QColor::fromRgba(0xFF7FCB8A);
    case GameDifficulty::hard:
      return QColor::fromRgba(0xFFC45C5C);
    // Normal has no colour of its own here: it falls out of the switch to the form's gold.
    case GameDifficulty::normal:
      break;
  }
  return QColor::fromRgba(kCreateFormGold);
}

}  // namespace

FormOptionLook sexOptionLook(bool selected) {
  if (selected) {
    return {.borderWidth = 2,
            .border = QColor::fromRgba(kCreateFormGold),
            .fill = createFormRowsWithAlpha(kCreateFormGold, 0.14),
            .text = QColor::fromRgba(kCreateFormLightText),
            .icon = QColor::fromRgba(kCreateFormGold)};
  }
  return {.borderWidth = 1,
          .border = QColor::fromRgba(kCreateFormNeutralBorder),
          .fill = QColor(Qt::transparent),
          .text = QColor::fromRgba(kCreateFormNeutralText),
          .icon = QColor::fromRgba(kCreateFormNeutralText)};
}

FormOptionLook difficultyOptionLook(GameDifficulty difficulty, bool selected) {
  const QColor own = createFormRowsDifficultyColor(difficulty);
  if (selected) {
    return {.borderWidth = 2,
            .border = own,
            .fill = createFormRowsWithAlpha(own.rgba(), 0.14),
            .text = own,
            .icon = own};
  }
  // Gold is what a chosen normal is drawn in, so the unchosen one must take the neutral colours to
  // differ by more than its frame.
  if (difficulty == GameDifficulty::normal) {
    return {.borderWidth = 1,
            .border = QColor::fromRgba(kCreateFormNeutralBorder),
            .fill = QColor(Qt::transparent),
            .text = QColor::fromRgba(kCreateFormNeutralText),
            .icon = QColor::fromRgba(kCreateFormNeutralText)};
  }
  return {.borderWidth = 1,
          .border = createFormRowsWithAlpha(own.rgba(), 0.5),
          .fill = QColor(Qt::transparent),
          .text = own,
          .icon = own};
}

// lookFor must hold a callable: look() calls it without a check on every paint, and an empty
// std::function throws.
FormOption::FormOption(QString source, char16_t symbol, std::function<FormOptionLook(bool)> lookFor,
                       QWidget* parent)
    : UiButton(std::move(source), parent), _symbol(symbol), _lookFor(std::move(lookFor)) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

namespace {

// Its own face and size: the shell's style sheet sizes its buttons' texts larger.
QFont createFormRowsOptionFont() {
  return theme::interfaceFont(15);
}

}  // namespace

// Measured in the font paintEvent draws with, so a label that fits here is not cut there. A symbol
// takes 22 pixels and an 8 pixel gap, and the sides share 24: a label 60 wide with a symbol asks
// for 30 + 60 + 24 = 114.
QSize FormOption::sizeHint() const {
  const QFontMetrics metrics(createFormRowsOptionFont());
  const int symbol = _symbol != 0 ? 22 + 8 : 0;
  return {symbol + metrics.horizontalAdvance(text()) + 24, std::max(44, metrics.height() + 20)};
}

// Far narrower than the label may need, so a tight row can squeeze its options; paintEvent then
// shortens the label with an ellipsis.
QSize FormOption::minimumSizeHint() const {
  return {48, sizeHint().height()};
}

void FormOption::paintEvent(QPaintEvent* /*event*/) {
  const FormOptionLook look = this->look();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The frame's line lies wholly inside the option.
  const double half = look.borderWidth / 2.0;
  // A pen is centred on its path, so the box shrinks by half the line: 1 pixel for a border of 2,
  // half a pixel for a border of 1.
  const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
  p.setPen(QPen(look.border, look.borderWidth));
  p.setBrush(look.fill);
  p.drawRoundedRect(box, 10, 10);

  const QFont labelFont = createFormRowsOptionFont();
  const QFontMetrics metrics(labelFont);
  const int symbolWidth = symbol() != 0 ? 22 + 8 : 0;
  // At the minimum width of 48 with a symbol, 48 - 24 - 30 is negative, hence the floor at zero.
  const QString label = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 24 - symbolWidth));
  const int whole = symbolWidth + metrics.horizontalAdvance(label);
  // Symbol and label are centred as one group: in a width of 200 a 60 wide label with a symbol
  // makes 90, so the symbol starts at 55 and the label at 85.
  int x = (width() - whole) / 2;
  if (symbol() != 0) {
    p.setFont(theme::iconFont(22));
    p.setPen(look.icon);
    p.drawText(QRect(x, 0, 22, height()), Qt::AlignCenter, QString(QChar(symbol())));
    x += symbolWidth;
  }
  p.setFont(labelFont);
  p.setPen(look.text);
  p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
  if (hasFocus()) {
    p.setPen(QPen(look.border, 1, Qt::DotLine));
    // Without this the option's fill, still set as the brush, would tint the inside a second time.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 8, 8);
  }
}

StartingWeaponIcon::StartingWeaponIcon(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("create-weapon-icon"));
  setFixedSize(kSide, kSide);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Element and item are compared separately because the wands share one item id: going from one
// wand to another repaints with the new glow and loads nothing.
void StartingWeaponIcon::setWeapon(const StartingWeapon& weapon) {
  std::optional<std::string> element;
  if (weapon.element) element = std::string(*weapon.element);
  if (element != _element) {
    _element = std::move(element);
    update();
  }
  if (weapon.itemId == _itemId) return;
  _itemId = weapon.itemId;
  // Dropped before the new load starts, so the former weapon's picture is not shown under the new
  // choice while it waits.
  _picture.reset();
  update();
  // The raised token makes every load still under way stale; its callback compares tokens and
  // leaves.
  load(++_token, itemIconPath(weapon.itemId), createFormRowsImagePath(weapon.iconAsset));
}

// Tries one path and, if that fails, the fallback under the same token. The guarded pointer lets
// the callback outlive the widget.
void StartingWeaponIcon::load(std::uint64_t token, const std::string& path, std::string fallback) {
  QPointer<StartingWeaponIcon> self(this);
  engine::Quarry::images().load(path).then([self, token, path, fallback](const engine::ImageFuture& settled) {
    // A later weapon's load has taken over, or the form is gone.
    if (self.isNull() || token != self->_token) return;
    if (settled.hasError() || settled.value() == nullptr) {
      // The second try gets an empty fallback, so a failure there ends the chain and the icon
      // stays blank.
      if (!fallback.empty() && fallback != path) self->load(token, fallback, {});
      return;
    }
    self->_picture = settled.value();
    self->update();
  });
}

void StartingWeaponIcon::paintEvent(QPaintEvent* /*event*/) {
  const std::shared_ptr<engine::Image> shown = picture();
  if (shown == nullptr) return;
  QPainter painter(this);
  engine::QPainterCanvas canvas(painter);
  engine::Paint paint;
  paint.color = engine::Color::white();
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  // Pixel art: the whole picture fitted in the box, its shape kept.
  const double w = shown->width();
  const double h = shown->height();
  if (w <= 0 || h <= 0) return;
  // The smaller ratio wins: a 16 x 32 picture gets min(1.75, 0.875) and is drawn 14 x 28, 7 pixels
  // in from the left.
  const double scale = std::min(kSide / w, kSide / h);
  const double dw = w * scale;
  const double dh = h * scale;
  // Painted before the picture so that it lies behind; as the method returns early without a
  // picture, no glow shows alone.
  if (_element) {
    WandInfusion::paintGlow(canvas, engine::Rect::fromLTWH(0, 0, kSide, kSide),
                            damageElementFromName(*_element));
  }
  canvas.drawImageRect(*shown, engine::Rect::fromLTWH(0, 0, w, h),
                       engine::Rect::fromLTWH((kSide - dw) / 2, (kSide - dh) / 2, dw, dh), paint);
}

// The key names the row and is also the id selector of its style sheet, so it must be a valid
// selector name. The selector keeps the frame's border to this row.
RateSliderRow::RateSliderRow(const QString& label, const QString& key, std::function<void(std::int64_t)> changed,
                             QWidget* parent)
    : QFrame(parent), _changed(std::move(changed)) {
  setObjectName(key);
  setStyleSheet(QStringLiteral("#%1 { border: 1px solid #3A2E24; border-radius: 10px; background: #181310; }"
                               " QLabel { border: none; background: transparent; }")
                    .arg(key));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  auto* name = new UiText(label, this);
  name->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 13px; font-weight: bold;"));
  top->addWidget(name, 1);
  _valueText = new QLabel(this);
  // The rate row's value is found by the row's label.
  _valueText->setObjectName(label + QStringLiteral("-value"));
  _valueText->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 14px; font-weight: bold;"));
  _valueText->setFont(theme::figuresFont(14));
  _valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(_valueText);
  column->addLayout(top);

  auto* bottom = new QHBoxLayout;
  auto* low = new QLabel(QStringLiteral("1x"), this);
  auto* high = new QLabel(QStringLiteral("10x"), this);
  for (QLabel* end : {low, high}) {
    end->setStyleSheet(QStringLiteral("color: #A89880; font-size: 11px;"));
    end->setFont(theme::figuresFont(11));
  }
  // The low end's text has one width in every row, so the sliders of the rows start at one x.
  low->setFixedWidth(QFontMetrics(low->font()).horizontalAdvance(QStringLiteral("10x")));
  _slider = new QSlider(Qt::Horizontal, this);
  _slider->setObjectName(key + QStringLiteral("-slider"));
  _slider->setRange(1, 10);
  _slider->setSingleStep(1);
  _slider->setPageStep(1);
  _slider->setTickPosition(QSlider::NoTicks);
  bottom->addWidget(low);
  bottom->addWidget(_slider, 1);
  bottom->addWidget(high);
  column->addLayout(bottom);

  // Does not store the moved value: _value and the text stay as they were until setValue is
  // called. Connected after setRange, whose own change of the slider from 0 to 1 is thus not
  // reported.
  connect(_slider, &QSlider::valueChanged, this, [this](int moved) {
    const std::int64_t clamped = sim::WorldRates::clampMultiplier(moved);
    if (clamped == _value) return;
    if (_changed) _changed(clamped);
  });
  // _value and the slider already stand at 1; this call fills in the text and the tooltip.
  setValue(1);
}

void RateSliderRow::setValue(std::int64_t value) {
  _value = sim::WorldRates::clampMultiplier(value);
  const QString shown = QString::number(_value) + QStringLiteral("x");
  _valueText->setText(shown);
  _slider->setToolTip(shown);
  if (_slider->value() != static_cast<int>(_value)) {
    // A value set from code must not be announced as a move of the slider. The slider still
    // repaints, which does not depend on its signals.
    const QSignalBlocker quiet(_slider);
    _slider->setValue(static_cast<int>(_value));
  }
}

}  // namespace quill::client
