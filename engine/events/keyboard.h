#pragma once
// Key events as the engine sees them, and the mixins that route them to
// components.
#include <cstdint>
#include <set>
#include <string>

namespace quill::engine {

// Logical keys: printable keys are the Unicode code point of their unshifted
// lower-case character ('a', '1', ' '); the others live above the Unicode range.
enum class LogicalKey : std::uint32_t {
  none = 0,
  space = ' ',
  digit0 = '0',
  digit1,
  digit2,
  digit3,
  digit4,
  digit5,
  digit6,
  digit7,
  digit8,
  digit9,
  keyA = 'a',
  keyB,
  keyC,
  keyD,
  keyE,
  keyF,
  keyG,
  keyH,
  keyI,
  keyJ,
  keyK,
  keyL,
  keyM,
  keyN,
  keyO,
  keyP,
  keyQ,
  keyR,
  keyS,
  keyT,
  keyU,
  keyV,
  keyW,
  keyX,
  keyY,
  keyZ,
  special = 0x0110000,
  arrowLeft,
  arrowRight,
  arrowUp,
  arrowDown,
  enter,
  escape,
  tab,
  backspace,
  deleteKey,
  home,
  end,
  pageUp,
  pageDown,
  shiftLeft,
  shiftRight,
  controlLeft,
  controlRight,
  altLeft,
  altRight,
  metaLeft,
  metaRight,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
};

using KeySet = std::set<LogicalKey>;

enum class KeyEventType { down, repeat, up };
enum class KeyEventResult { handled, ignored };

struct KeyEvent {
  KeyEventType type = KeyEventType::down;
  LogicalKey logicalKey = LogicalKey::none;
  // The text the key produces, UTF-8, empty for keys that produce none.
  std::string character;
};

// A component that receives key events.
class KeyboardHandler {
 public:
  virtual ~KeyboardHandler() = default;
  // True lets the event go on to further handlers, false consumes it.
  virtual bool onKeyEvent(const KeyEvent& /*event*/, const KeySet& /*keysPressed*/) { return true; }
};

}  // namespace quill::engine
