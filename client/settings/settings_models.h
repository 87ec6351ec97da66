#pragma once
// The logic of the settings controls, without widgets: what each stepper,
// step indicator, slider and language list shows and allows. The widgets in
// client/ui draw these and call the store's setters.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client/settings/game_ui_settings.h"

namespace quill::client {

// Rounds half away from zero (2.5 gives 3, -2.5 gives -3).
[[nodiscard]] int roundHalfAwayInt(double value);

struct StepDotsSpec {
  int steps = 1;
  int current = 0;
  double diameter = 8;
  double gap = 5;
  double minDiameter = 4;
};

struct StepDotsLayout {
  bool bar = false;
  // Dots: the scaled diameter and gap, and the row's width.
  double dotDiameter = 0;
  double gap = 0;
  double rowWidth = 0;
  // Bar: the lit fraction of the width, from the left.
  double fill = 0;
};

// `availableWidth` may be infinite (no limit).
[[nodiscard]] StepDotsLayout layoutStepDots(const StepDotsSpec& spec,
                                            double availableWidth = std::numeric_limits<double>::infinity());

struct StepperModel {
  std::string label;  // an English source text, shown translated
  StepDotsSpec dots;
  bool canDecrease = false;
  bool canIncrease = false;
  std::string decreaseTooltip;
  std::string increaseTooltip;
};

[[nodiscard]] StepperModel viewZoomModel(const GameUiSettings& settings, bool online);
[[nodiscard]] StepperModel percentStepModel(int value, int lower, int upper);
[[nodiscard]] StepperModel hotkeySpacingModel(int spacing);

enum class SpeakerIcon { muted, quiet, loud };
[[nodiscard]] SpeakerIcon volumeIcon(int percent);

// One row of a language list: the value is empty for the device row.
struct LanguageChoice {
  std::string label;
  bool translated = false;  // the device row is translated; native names never are
  std::string value;
};
// The device row ("Device language ({name})" filled through the table) and
// the sixteen languages in their order.
[[nodiscard]] std::vector<LanguageChoice> languageChoices(const std::string& deviceNativeName);

// Texts of the settings sheet that depend on state.
[[nodiscard]] std::string viewZoomHint(bool online);
[[nodiscard]] std::string touchControlsCaption(ControlScheme scheme, MobileWalkControl walk);
[[nodiscard]] std::string leaveButtonLabel(bool online);
// year-month-day with two-digit month and day.
[[nodiscard]] std::string formatDeletionDate(int year, int month, int day);

}  // namespace quill::client
