#pragma once
// A screen drawn in the NPC panel's frame (the quest board, the stash, the
// marketplace): a title, a text, a list of answers picked by number, Tab for
// the screen's own switch and Escape to leave. The NPC wiring pages the list,
// routes the keys and closes the screen when the hero walks away.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::engine {
enum class LogicalKey : std::uint32_t;
}

namespace quill::client {

struct NpcScreenRequest;

// An amount typed digit by digit into a screen (a price, a count). A digit
// that would carry the number past its upper bound is refused, so the text
// never overflows and what Enter confirms is never above the bound. A
// starting amount is offered as typed; the first digit replaces it.
class PanelNumberEntry {
 public:
  void begin(std::int64_t minimum, std::int64_t maximum, std::optional<std::int64_t> initial = std::nullopt) {
    _active = true;
    _min = minimum;
    _max = maximum < minimum ? minimum : maximum;
    _value = initial && *initial >= 0 && *initial <= _max ? initial : std::nullopt;
    _offered = _value.has_value();
  }
  void end() {
    _active = false;
    _value.reset();
  }
  [[nodiscard]] bool active() const { return _active; }
  // False when the digit would pass the upper bound.
  bool typeDigit(int digit) {
    if (!_active || digit < 0 || digit > 9) return false;
    const std::int64_t v = _offered ? 0 : _value.value_or(0);
    // A bound below the digit is checked apart: (max - digit) / 10 would
    // round a negative toward zero and let the digit past it.
    if (_max < digit || v > (_max - digit) / 10) return false;
    _value = v * 10 + digit;
    _offered = false;
    return true;
  }
  void erase() {
    _offered = false;
    if (_value) _value = *_value >= 10 ? std::optional<std::int64_t>(*_value / 10) : std::nullopt;
  }
  [[nodiscard]] const std::optional<std::int64_t>& value() const { return _value; }
  // Within both bounds: what Enter may confirm.
  [[nodiscard]] bool acceptable() const { return _value && *_value >= _min && *_value <= _max; }
  [[nodiscard]] std::int64_t minimum() const { return _min; }
  [[nodiscard]] std::int64_t maximum() const { return _max; }
  [[nodiscard]] std::string text() const { return _value ? std::to_string(*_value) : std::string(); }

  // A key typed while the entry is active: a digit types (`ignored` when it
  // is refused), Backspace erases, Escape ends the entry, and Enter asks the
  // screen to confirm what was typed. Any other key is `ignored`.
  enum class Typed { ignored, taken, confirm };
  [[nodiscard]] Typed typeKey(engine::LogicalKey key);

 private:
  bool _active = false;
  std::int64_t _min = 0;
  std::int64_t _max = 0;
  std::optional<std::int64_t> _value;
  bool _offered = false;
};

inline constexpr const char* kNumberEntryFooter = "0-9 type   Backspace erase   Enter confirm   Esc back";

// The frame draws each line of a screen's text as it stands; a long sentence
// is broken between words so no line runs past the frame (counted in code
// points, which the frame's type keeps near one width).
inline constexpr std::size_t kPanelTextLineLength = 58;
[[nodiscard]] std::string wrapPanelText(const std::string& text, std::size_t lineLength = kPanelTextLineLength);

struct PanelScreenModel {
  std::string title;
  std::string text;
  // Every answer of the screen; the wiring cuts them into pages.
  std::vector<std::string> options;
  // The creature class whose animated portrait stands beside each answer, by
  // place; empty (or shorter than the answers) where none does.
  std::vector<std::string> optionPortraits;
  std::string footer;
};

class PanelScreen {
 public:
  PanelScreen() = default;
  PanelScreen(const PanelScreen&) = delete;
  PanelScreen& operator=(const PanelScreen&) = delete;
  virtual ~PanelScreen() = default;

  [[nodiscard]] virtual bool isOpen() const = 0;
  virtual void close() = 0;
  // Opens for an NPC's screen request; false when the request is for another screen.
  virtual bool openFor(const NpcScreenRequest& request) {
    (void)request;
    return false;
  }
  [[nodiscard]] virtual PanelScreenModel model() const = 0;
  // Picks an answer by its place in the whole list; false when there is none.
  virtual bool choose(std::size_t index) = 0;
  virtual void onTab() {}
  // While true the screen takes the typed keys (digits, Backspace, Enter,
  // Escape) before the panel does: Escape then ends the entry, not the panel.
  [[nodiscard]] virtual bool typing() const { return false; }
  // A key pressed while typing; false when the screen has no use for it.
  virtual bool onTypedKey(engine::LogicalKey key) {
    (void)key;
    return false;
  }
  // False once the hero has left the place the screen belongs to.
  [[nodiscard]] virtual bool inReach() const { return true; }
};

}  // namespace quill::client
