/*
 * Turns setting values into what the settings controls display: labels, step positions, enabled
 * buttons, icons and captions. The stepper models fill a StepDotsSpec, which layoutStepDots later
 * fits into the width at hand, as a row of dots or as a bar. The functions keep no state between
 * calls, so a control asks again whenever its setting changes.
 */
#include "client/settings/settings_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/l10n/game_languages.h"
#include "client/l10n/l10n.h"

namespace quill::client {

int roundHalfAwayInt(double value) {
  return static_cast<int>(std::round(value));
}

// Dots and gaps shrink by the same factor. Five dots of 8 with gaps of 5 need 60; in a width of 45
// the scale is 0.75, giving dots of 6 and gaps of 3.75. In a width of 24 the dots would be 3.2,
// below a minimum of 4, so a bar is used and the dot fields stay zero.
StepDotsLayout layoutStepDots(const StepDotsSpec& spec, double availableWidth) {
  const int n = std::max(spec.steps, 1);
  const double full = n * spec.diameter + std::max(n - 1, 0) * spec.gap;
  const double scale = std::isfinite(availableWidth) && full > availableWidth ? availableWidth / full : 1.0;
  StepDotsLayout layout;
  if (spec.diameter * scale >= spec.minDiameter) {
    layout.dotDiameter = spec.diameter * scale;
    layout.gap = spec.gap * scale;
    layout.rowWidth = n * layout.dotDiameter + (n - 1) * layout.gap;
    return layout;
  }
  layout.bar = true;
  // The clamp keeps the fill between 0 and 1 even when the current step lies outside the row.
  const int current = std::clamp(spec.current, 0, n - 1);
  // A single step would divide zero by zero, so it counts as full. With five steps, step 2 fills
  // 2/4, half the bar.
  layout.fill = n == 1 ? 1.0 : static_cast<double>(current) / (n - 1);
  return layout;
}

StepperModel viewZoomModel(const GameUiSettings& settings, bool online) {
  const int lower = GameUiSettings::viewZoomMinFor(online);
  const int value = settings.effectiveViewZoomPercent(online);
  char factor[32];
  // The factor is three times the percentage, so 100% reads "3.00×".
  std::snprintf(factor, sizeof factor, "%.2f", value * 3 / 100.0);
  StepperModel m;
  m.label = std::to_string(value) + "% (" + factor + "×)";
  // One dot per 5 points, plus one because both ends count. With a lower limit of 50 there would
  // be 31 dots, and 100% would sit at index 10.
  m.dots = {roundHalfAwayInt((200 - lower) / 5.0) + 1, roundHalfAwayInt((value - lower) / 5.0), 6, 3, 3};
  m.canDecrease = lower < value;
  m.canIncrease = value < 200;
  m.decreaseTooltip = "Zoom out";
  m.increaseTooltip = "Zoom in";
  return m;
}

StepperModel percentStepModel(int value, int lower, int upper) {
  StepperModel m;
  m.label = std::to_string(value) + "%";
  // One dot per 10 points. For 50 to 150 that is 11 dots, and a value of 75 is 2.5 steps up, which
  // rounds to index 3. The buttons compare the exact value with the limits, so rounding never
  // disables them early.
  m.dots = {roundHalfAwayInt((upper - lower) / 10.0) + 1, roundHalfAwayInt((value - lower) / 10.0), 8, 5, 4};
  m.canDecrease = lower < value;
  m.canIncrease = value < upper;
  m.decreaseTooltip = "Smaller";
  m.increaseTooltip = "Larger";
  return m;
}

StepperModel hotkeySpacingModel(int spacing) {
  static const char* const kLabels[] = {"Tight", "Narrow", "Medium", "Wide", "Spacious"};
  // Keeps the index inside the five labels: a stored 7 shows as "Spacious" with the increase
  // button off.
  const int s = std::clamp(spacing, 0, 4);
  StepperModel m;
  m.label = kLabels[s];
  m.dots = {5, s, 8, 5, 4};
  m.canDecrease = s > 0;
  m.canIncrease = s < 4;
  m.decreaseTooltip = "Tighter";
  m.increaseTooltip = "Wider";
  return m;
}

SpeakerIcon volumeIcon(int percent) {
  if (percent <= 0) return SpeakerIcon::muted;
  if (percent < 50) return SpeakerIcon::quiet;
  return SpeakerIcon::loud;
}

std::vector<LanguageChoice> languageChoices(const std::string& deviceNativeName) {
  std::vector<LanguageChoice> choices;
  const QString device = L10n::trf(QStringLiteral("Device language ({name})"),
                                   {{QStringLiteral("name"), QString::fromStdString(deviceNativeName)}});
  // The device row is translated here, with the name already filled in. Its empty value is what
  // currentLanguageChoice returns when no language is preferred, so the two must stay alike.
  choices.push_back({device.toStdString(), true, ""});
  for (const auto& language : GameLanguages::all) {
    choices.push_back({std::string(language.nativeName), false, std::string(language.code)});
  }
  return choices;
}

std::string viewZoomHint(bool online) {
  if (!online) return "Lower to see more of the map (100% = default)";
  return "Lower to see more of the map (100% = default, online down to " +
         std::to_string(GameUiSettings::mmoViewZoomMin) + "%)";
}

std::string touchControlsCaption(ControlScheme scheme, MobileWalkControl walk) {
  if (scheme == ControlScheme::keyboard) return "Desktop: WASD or arrow keys + hotkeys 1–0";
  if (walk == MobileWalkControl::arrows) return "Touch: arrow pad + right ability arc";
  return "Touch: left joystick + right ability arc";
}

std::string leaveButtonLabel(bool online) {
  return online ? "Logout" : "Save and Exit";
}

std::string formatDeletionDate(int year, int month, int day) {
  char text[48];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", year, month, day);
  return text;
}

}  // namespace quill::client
