#pragma once
// How many pieces of a stack to move: a slider from 1 to the stack, step
// buttons, and digits typed from the keyboard that make one number while
// they come within a second of each other. Qt-free; the dialog is drawn
// over it and its clock is injected.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quill::client {

// The amount typed digits stand for: none for no text; the maximum for a
// text longer than the maximum's digits plus one; else the number clamped to
// 1..maximum. Never overflows, whatever the text's length.
[[nodiscard]] std::optional<std::int64_t> typedAmount(const std::string& text, std::int64_t maximum);

class AmountSliderState {
 public:
  static constexpr double kTypedDigitsSeconds = 1.0;
  // Seconds on a steady clock.
  using Clock = std::function<double()>;

  // Below 2 no dialog opens: none for a maximum below 1, 1 for exactly 1.
  struct Opening {
    bool shown = false;
    std::optional<std::int64_t> immediate;
  };
  // `hint` is a short line under the item's name (what the forge asks for).
  Opening open(std::string title, std::string itemName, std::int64_t maximum, std::int64_t initial,
               std::string confirmLabel, Clock clock = {}, std::optional<std::string> hint = std::nullopt);
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] std::int64_t amount() const { return _amount; }
  [[nodiscard]] std::int64_t maximum() const { return _max; }
  [[nodiscard]] const std::string& title() const { return _title; }
  [[nodiscard]] const std::string& itemName() const { return _itemName; }
  [[nodiscard]] const std::string& confirmLabel() const { return _confirmLabel; }
  [[nodiscard]] const std::optional<std::string>& hint() const { return _hint; }
  // "37 / 50".
  [[nodiscard]] std::string readout() const;

  void setSlider(double position);
  void nudge(int step);
  void typeDigit(int digit);
  void backspace();
  // Closes with the amount shown, or with none.
  std::optional<std::int64_t> confirm();
  void cancel();

 private:
  void forgetStaleDigits();
  void setTyped(std::string text);
  [[nodiscard]] double now() const { return _clock ? _clock() : 0; }

  bool _open = false;
  std::string _title;
  std::string _itemName;
  std::string _confirmLabel;
  std::optional<std::string> _hint;
  std::int64_t _max = 1;
  std::int64_t _amount = 1;
  std::string _typed;
  double _typedAt = 0;
  Clock _clock;
};

}  // namespace quill::client
