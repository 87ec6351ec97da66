/*
 * Draws the stepper rows, volume sliders and mute button, and wires them to the settings store. A
 * press runs a callback that changes the store and does not touch the label, dots or glyph itself;
 * the store's notification calls refresh(), which reads the value back and redraws. For the
 * steppers a model function turns the value into label, dots and button states. The factory
 * functions supply these callbacks, and several hold the store by reference, so it has to outlive
 * the controls.
 */
#include "client/ui/step_controls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProxyStyle>
#include <QSlider>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"

namespace quill::client {

StepDots::StepDots(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(10);
}

void StepDots::setSpec(const StepDotsSpec& spec) {
  _spec = spec;
  const bool bar = currentLayout().bar;
  setObjectName(bar ? QStringLiteral("step-dots-bar") : QStringLiteral("step-dots-row"));
  update();
}

QSize StepDots::sizeHint() const {
  // Measured without the widget's present width, so the hint asks for room for the row and does
  // not shrink along with the widget.
  const auto layout = layoutStepDots(_spec);
  return QSize(static_cast<int>(std::ceil(layout.rowWidth)), static_cast<int>(std::ceil(_spec.diameter)) + 2);
}

void StepDots::paintEvent(QPaintEvent*) {
  const StepDotsLayout layout = currentLayout();
  // A resize changes the width without passing through setSpec(), and the choice between bar and
  // dots depends on the width, so the name is set again here.
  setObjectName(layout.bar ? QStringLiteral("step-dots-bar") : QStringLiteral("step-dots-row"));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor dim(0x4A, 0x3E, 0x32);
  if (layout.bar) {
    const double h = _spec.minDiameter;
    const QRectF track(0, (height() - h) / 2, width(), h);
    p.setBrush(dim);
    p.drawRoundedRect(track, h / 2, h / 2);
    p.setBrush(theme::kPrimary);
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * layout.fill, h), h / 2, h / 2);
    return;
  }
  double x = (width() - layout.rowWidth) / 2;
  // At least one dot is drawn even when steps is 0. The gap goes before each dot but the first, so
  // 5 dots have 4 gaps, and current = 2 lights dots 0, 1 and 2.
  for (int i = 0; i < std::max(_spec.steps, 1); ++i) {
    if (i > 0) x += layout.gap;
    p.setBrush(i <= _spec.current ? theme::kPrimary : dim);
    p.drawEllipse(QRectF(x, (height() - layout.dotDiameter) / 2, layout.dotDiameter, layout.dotDiameter));
    x += layout.dotDiameter;
  }
}

// The subscription is initialised last, after the model and the child widgets that refresh() uses.
StepperRow::StepperRow(GameUiSettings& settings, std::function<StepperModel()> model, std::function<void(int)> adjust,
                       char16_t decreaseGlyph, char16_t increaseGlyph, QWidget* parent)
    : QWidget(parent),
      _model(std::move(model)),
      _decrease(new UiButton(QString(), this, decreaseGlyph)),
      _increase(new UiButton(QString(), this, increaseGlyph)),
      _label(new UiText(QString(), this)),
      _dots(new StepDots(this)),
      _subscription(settings.notifier(), [this] { refresh(); }) {
  setStyleSheet(QStringLiteral("StepperRow { border: 1px solid #3A2E24; border-radius: 10px; }"));
  auto* row = new QHBoxLayout(this);
  auto* middle = new QVBoxLayout();
  _label->setAlignment(Qt::AlignCenter);
  // A percentage read at a glance: its figures stand on the line.
  _label->setFont(theme::figuresFont(_label->font().pixelSize() > 0 ? _label->font().pixelSize() : 16));
  middle->addWidget(_label);
  middle->addWidget(_dots);
  for (UiButton* b : {_decrease, _increase}) {
    b->setFixedSize(44, 40);
    b->setKind("outlined");
  }
  row->addWidget(_decrease);
  row->addLayout(middle, 1);
  row->addWidget(_increase);
  // The inner lambda may hold adjust by reference because the wrapped call runs at once, within
  // this statement. The outer one keeps its own copy for later clicks.
  connect(_decrease, &QPushButton::clicked, this, [adjust] { GameSfx::withClick([&] { adjust(-1); })(); });
  connect(_increase, &QPushButton::clicked, this, [adjust] { GameSfx::withClick([&] { adjust(+1); })(); });
  // Label, dots and tooltips are still empty here, so the first fill cannot wait for a change in
  // the store.
  refresh();
}

void StepperRow::refresh() {
  // The model is asked once per redraw, so label, dots and button states all describe the same
  // value.
  const StepperModel m = _model();
  _label->setSource(QString::fromStdString(m.label));
  _dots->setSpec(m.dots);
  // A disabled button emits no clicks, so at a limit the row stops calling adjust in that
  // direction.
  _decrease->setEnabled(m.canDecrease);
  _increase->setEnabled(m.canIncrease);
  // As sources, so that the buttons translate them again when the language changes.
  _decrease->setTooltipSource(QString::fromStdString(m.decreaseTooltip));
  _increase->setTooltipSource(QString::fromStdString(m.increaseTooltip));
}

// The online flag is fixed when the row is made; a change of mode needs a new row.
StepperRow* makeViewZoomControl(GameUiSettings& settings, bool online, QWidget* parent) {
  return new StepperRow(
      settings, [&settings, online] { return viewZoomModel(settings, online); },
      [&settings, online](int steps) { settings.adjustViewZoom(steps, online); }, theme::icon::zoomOut,
      theme::icon::zoomIn, parent);
}

// The bounds only feed the model that is displayed. The adjust callback receives the plain -1 or
// +1, so it must turn that into its own step size.
StepperRow* makePercentStepControl(GameUiSettings& settings, std::function<int()> value, int lower, int upper,
                                   std::function<void(int)> adjust, QWidget* parent) {
  return new StepperRow(
      settings, [value, lower, upper] { return percentStepModel(value(), lower, upper); }, std::move(adjust),
      theme::icon::minus, theme::icon::plus, parent);
}

StepperRow* makeHotkeySpacingControl(GameUiSettings& settings, QWidget* parent) {
  return new StepperRow(
      settings, [&settings] { return hotkeySpacingModel(settings.mobileHotkeySpacing()); },
      [&settings](int delta) { settings.adjustMobileHotkeySpacing(delta); }, theme::icon::minus, theme::icon::plus,
      parent);
}

namespace {
char16_t speakerGlyph(SpeakerIcon icon) {
  switch (icon) {
    case SpeakerIcon::muted:
      return theme::icon::volumeOff;
    case SpeakerIcon::quiet:
      return theme::icon::volumeDown;
    case SpeakerIcon::loud:
      return theme::icon::volumeUp;
  }
  // Reached only by a value outside the three enumerators.
  return theme::icon::volumeUp;
}
}  // namespace

namespace {

// A press on a volume slider's track puts the knob where it was pressed (as
// a touch does), instead of moving it one step toward the press.
class PressPlacesKnobStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    if (hint == QStyle::SH_Slider_PageSetButtons) return Qt::NoButton;
    // All other hints keep the answers of the base style.
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// A volume slider sits in a scrolling sheet: the wheel over it scrolls the
// sheet instead of moving the volume, so it passes the wheel to its parents.
class WheelPassingSlider final : public QSlider {
 public:
  using QSlider::QSlider;

 protected:
  // An ignored wheel event travels on to the parent widget, and since QSlider's own handler is not
  // called the value stays put.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// The sliders move in steps of 5.
int volumeStep(double position) {
  // Position 42 gives 8.4, rounded to 8, so 40; position 43 gives 8.6, rounded to 9, so 45.
  return roundHalfAwayInt(position / 5.0) * 5;
}

}  // namespace

AudioVolumeControl::AudioVolumeControl(GameUiSettings& settings, const char* sliderKey, std::function<int()> value,
                                       std::function<void(int, bool)> change, QWidget* parent)
    : QWidget(parent),
      _value(std::move(value)),
      _change(std::move(change)),
      _slider(new WheelPassingSlider(Qt::Horizontal, this)),
      _speaker(new QLabel(this)),
      _percent(new QLabel(this)),
      _subscription(settings.notifier(), [this] { refresh(); }) {
  _slider->setObjectName(QString::fromLatin1(sliderKey));
  // 0 to 100 in 20 divisions: steps of 5.
  _slider->setRange(0, 100);
  _slider->setSingleStep(5);
  _slider->setPageStep(5);
  _slider->setTickInterval(5);
  auto* style = new PressPlacesKnobStyle;
  // QWidget::setStyle() does not take ownership, so the slider is made the parent and deletes the
  // style with itself.
  style->setParent(_slider);
  _slider->setStyle(style);
  _speaker->setFont(theme::iconFont(22));
  _percent->setTextFormat(Qt::PlainText);
  // pixelSize() is -1 for a font sized in points; 16 is used then.
  _percent->setFont(theme::figuresFont(_percent->font().pixelSize() > 0 ? _percent->font().pixelSize() : 16));
  // A fixed width keeps the slider's length steady while the text goes from "5%" to "100%".
  _percent->setFixedWidth(44);
  _percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* row = new QHBoxLayout(this);
  row->addWidget(_speaker);
  row->addWidget(_slider, 1);
  row->addWidget(_percent);
  // Moves during a drag are passed on as not to be persisted; the release passes the final value
  // with persist set.
  connect(_slider, &QSlider::sliderMoved, this, [this](int position) { dragTo(position); });
  connect(_slider, &QSlider::sliderReleased, this, [this] { endDrag(_slider->value()); });
  // Keyboard and page steps arrive as value changes without a drag.
  connect(_slider, &QSlider::valueChanged, this, [this](int position) {
    // Two cases are filtered out: refresh() setting the knob, which would write the store from its
    // own notification, and a drag in progress, which would persist at every move.
    if (!_refreshing && !_slider->isSliderDown()) endDrag(position);
  });
  refresh();
}

QString AudioVolumeControl::valueText() const {
  return QString::number(_value()) + QStringLiteral("%");
}

void AudioVolumeControl::refresh() {
  _refreshing = true;
  const int v = _value();
  // During a drag the knob stays under the pointer: at 43 the store is given 45, and setting that
  // here would pull the knob away. A refresh after the release puts it on the stored step.
  if (!_slider->isSliderDown()) _slider->setValue(v);
  _slider->setAccessibleDescription(QString::number(v) + QStringLiteral("%"));
  _slider->setToolTip(QString::number(v) + QStringLiteral("%"));
  _speaker->setText(QString(QChar(speakerGlyph(volumeIcon(v)))));
  _percent->setText(valueText());
  _refreshing = false;
}

void AudioVolumeControl::dragTo(double position) {
  const int v = volumeStep(position);
  // Compared before _change() overwrites the stored value, so the tick sounds when the step
  // changes: going from 43 to 44 stays on 45 and is silent.
  if (v != _value()) GameSfx::sliderTick();
  _change(v, false);
}

// Persists even when the step equals the last one dragged to, because the drag passed its values
// with persist off.
void AudioVolumeControl::endDrag(double position) {
  _change(volumeStep(position), true);
}

AudioVolumeControl* makeMusicVolumeControl(GameUiSettings& settings, QWidget* parent) {
  return new AudioVolumeControl(
      settings, "music_volume_slider", [&settings] { return settings.musicVolumePercent(); },
      [&settings](int v, bool persist) { settings.setMusicVolumePercent(v, persist); }, parent);
}

AudioVolumeControl* makeSfxVolumeControl(GameUiSettings& settings, QWidget* parent) {
  return new AudioVolumeControl(
      settings, "sfx_volume_slider", [&settings] { return settings.sfxVolumePercent(); },
      [&settings](int v, bool persist) { settings.setSfxVolumePercent(v, persist); }, parent);
}

// Listens to the language as well as the store, because the accessible name is set as rendered
// text and must be rendered again after a switch.
SoundMuteButton::SoundMuteButton(GameUiSettings& settings, QWidget* parent)
    : UiIconButton(theme::icon::volumeUp, QString(), parent),
      _settings(settings),
      _subscription(settings.notifier(), [this] { refresh(); }),
      _language([this] { refresh(); }) {
  setObjectName(QStringLiteral("sound-mute-button"));
  // The click only toggles the setting; glyph and texts follow through refresh().
  connect(this, &QToolButton::clicked, this,
          [this] { GameSfx::withClick([this] { _settings.toggleAudioMuted(); })(); });
  refresh();
}

void SoundMuteButton::refresh() {
  const bool muted = _settings.audioMuted();
  setGlyph(muted ? theme::icon::volumeOff : theme::icon::volumeUp);
  setTooltipSource(muted ? QStringLiteral("Unmute sound") : QStringLiteral("Mute sound"));
  // Set after the tooltip, which would otherwise serve as the spoken label. The tooltip names what
  // a press will do, while this name tells the present state: when muted, "Unmute sound" against
  // "Sound off".
  setAccessibleName(L10n::render(muted ? QStringLiteral("Sound off") : QStringLiteral("Sound on")));
}

}  // namespace quill::client
