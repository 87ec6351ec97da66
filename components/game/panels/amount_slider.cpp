/*
 * Keeps one chosen amount between 1 and a maximum, fed by slider, step and typed digits. Typed
 * text is held apart from the amount: digits build on it until a pause, a slider move or a nudge
 * clears it. Confirm hands the amount out and closes the state.
 */
#include "components/game/panels/amount_slider.h"

#include <algorithm>
#include <cmath>

namespace quill::client {

// With a maximum of 50, "12" gives 12, "75" gives 50, "0" gives 1 and "5a" gives nothing.
std::optional<std::int64_t> typedAmount(const std::string& text, std::int64_t maximum) {
  if (text.empty() || maximum < 1) return std::nullopt;
  const std::size_t maxDigits = std::to_string(maximum).size();
  if (text.size() > maxDigits + 1) return maximum;
  // At most 20 digits of a 19-digit maximum: read in unsigned arithmetic
  // with a stop at the maximum, so no text can overflow.
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > static_cast<std::uint64_t>(maximum)) return maximum;
  }
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(value), 1, maximum);
}

AmountSliderState::Opening AmountSliderState::open(std::string title, std::string itemName, std::int64_t maximum,
                                                   std::int64_t initial, std::string confirmLabel, Clock clock,
                                                   std::optional<std::string> hint) {
  // Neither early return opens the slider: below 1 there is nothing to choose, and a maximum of 1
  // is answered at once with 1.
  if (maximum < 1) return {false, std::nullopt};
  if (maximum == 1) return {false, 1};
  _open = true;
  _title = std::move(title);
  _itemName = std::move(itemName);
  _confirmLabel = std::move(confirmLabel);
  _hint = std::move(hint);
  _max = maximum;
  _amount = std::clamp<std::int64_t>(initial, 1, maximum);
  _typed.clear();
  _clock = std::move(clock);
  return {true, std::nullopt};
}

std::string AmountSliderState::readout() const {
  return std::to_string(_amount) + " / " + std::to_string(_max);
}

void AmountSliderState::setSlider(double position) {
  // NaN would pass through the clamp, so it is stopped here. Clamping comes before rounding to
  // keep llround within range; 3.6 becomes 4.
  if (!_open || !std::isfinite(position)) return;
  _typed.clear();
  _amount = std::clamp<std::int64_t>(std::llround(std::clamp(position, 1.0, static_cast<double>(_max))), 1, _max);
}

void AmountSliderState::nudge(int step) {
  if (!_open) return;
  _typed.clear();
  _amount = std::clamp<std::int64_t>(_amount + step, 1, _max);
}

void AmountSliderState::forgetStaleDigits() {
  // Only the text expires; the amount stays, and the next digit starts a new number.
  if (!_typed.empty() && now() - _typedAt > kTypedDigitsSeconds) _typed.clear();
}

void AmountSliderState::setTyped(std::string text) {
  _typed = std::move(text);
  _typedAt = now();
  // Empty text yields no number, so erasing the last digit keeps the previous amount.
  if (const auto typed = typedAmount(_typed, _max)) _amount = *typed;
}

void AmountSliderState::typeDigit(int digit) {
  if (!_open || digit < 0 || digit > 9) return;
  forgetStaleDigits();
  // Past the length that can still mean a number the text stops growing:
  // it already stands for the maximum.
  if (_typed.size() > std::to_string(_max).size() + 1) {
    // Setting the same text again still renews its time.
    setTyped(_typed);
    return;
  }
  setTyped(_typed + static_cast<char>('0' + digit));
}

void AmountSliderState::backspace() {
  if (!_open) return;
  forgetStaleDigits();
  if (_typed.empty()) return;
  // The text may exceed the maximum: with 50, "125" shows 50, and one backspace gives 12.
  std::string shorter = _typed;
  shorter.pop_back();
  setTyped(std::move(shorter));
}

std::optional<std::int64_t> AmountSliderState::confirm() {
  // A second confirm, or one after cancel, returns nothing.
  if (!_open) return std::nullopt;
  _open = false;
  _typed.clear();
  return _amount;
}

void AmountSliderState::cancel() {
  _open = false;
  _typed.clear();
}

}  // namespace quill::client
