#pragma once
// The small self-updating controls of the settings screens: the three
// stepper rows with their dot indicator, the two volume sliders and the mute
// button. Each reads the settings store at every redraw and changes it only
// through its setters.
#include <QSlider>
#include <QWidget>
#include <functional>

#include "client/settings/game_ui_settings.h"
#include "client/settings/settings_models.h"
#include "client/ui/ui_text.h"

namespace quill::client {

class StepDots : public QWidget {
 public:
  explicit StepDots(QWidget* parent = nullptr);
  void setSpec(const StepDotsSpec& spec);
  [[nodiscard]] const StepDotsSpec& spec() const { return _spec; }
  [[nodiscard]] StepDotsLayout currentLayout() const { return layoutStepDots(_spec, width()); }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StepDotsSpec _spec;
};

// A framed row: decrease button, the value label above the dots, increase button.
class StepperRow : public QWidget {
 public:
  StepperRow(GameUiSettings& settings, std::function<StepperModel()> model, std::function<void(int)> adjust,
             char16_t decreaseGlyph, char16_t increaseGlyph, QWidget* parent = nullptr);
  [[nodiscard]] UiText* label() const { return _label; }
  [[nodiscard]] StepDots* dots() const { return _dots; }
  void refresh();

  // Tests look inside through these.
  [[nodiscard]] UiButton* decreaseButton() const { return _decrease; }
  [[nodiscard]] UiButton* increaseButton() const { return _increase; }

 private:
  std::function<StepperModel()> _model;
  UiButton* _decrease;
  UiButton* _increase;
  UiText* _label;
  StepDots* _dots;
  Subscription _subscription;
};

[[nodiscard]] StepperRow* makeViewZoomControl(GameUiSettings& settings, bool online, QWidget* parent = nullptr);
[[nodiscard]] StepperRow* makePercentStepControl(GameUiSettings& settings, std::function<int()> value, int lower,
                                                 int upper, std::function<void(int)> adjust, QWidget* parent = nullptr);
[[nodiscard]] StepperRow* makeHotkeySpacingControl(GameUiSettings& settings, QWidget* parent = nullptr);

class AudioVolumeControl : public QWidget {
 public:
  AudioVolumeControl(GameUiSettings& settings, const char* sliderKey, std::function<int()> value,
                     std::function<void(int, bool)> change, QWidget* parent = nullptr);
  [[nodiscard]] QSlider* slider() const { return _slider; }
  [[nodiscard]] QString valueText() const;
  [[nodiscard]] SpeakerIcon icon() const { return volumeIcon(_value()); }
  void refresh();
  // The drag as the slider reports it: a position while dragging, then the end.
  void dragTo(double position);
  void endDrag(double position);

 private:
  std::function<int()> _value;
  std::function<void(int, bool)> _change;
  QSlider* _slider;
  QLabel* _speaker;
  QLabel* _percent;
  bool _refreshing = false;
  Subscription _subscription;
};

[[nodiscard]] AudioVolumeControl* makeMusicVolumeControl(GameUiSettings& settings, QWidget* parent = nullptr);
[[nodiscard]] AudioVolumeControl* makeSfxVolumeControl(GameUiSettings& settings, QWidget* parent = nullptr);

class SoundMuteButton : public UiIconButton {
 public:
  explicit SoundMuteButton(GameUiSettings& settings, QWidget* parent = nullptr);
  void refresh();

 private:
  GameUiSettings& _settings;
  Subscription _subscription;
  // After the button's own scope, which sets the tooltip as the spoken label: the label is "Sound on" or "Sound off".
  L10nScope _language;
};

}  // namespace quill::client
