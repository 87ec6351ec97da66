#include "components/game/panels/panel_screen.h"

#include "engine/events/keyboard.h"

namespace quill::client {

PanelNumberEntry::Typed PanelNumberEntry::typeKey(engine::LogicalKey key) {
  using engine::LogicalKey;
  if (!_active) return Typed::ignored;
  if (key >= LogicalKey::digit0 && key <= LogicalKey::digit9) {
    const auto digit = static_cast<int>(static_cast<std::uint32_t>(key) - static_cast<std::uint32_t>(LogicalKey::digit0));
    return typeDigit(digit) ? Typed::taken : Typed::ignored;
  }
  switch (key) {
    case LogicalKey::backspace:
      erase();
      return Typed::taken;
    case LogicalKey::enter:
      return Typed::confirm;
    case LogicalKey::escape:
      end();
      return Typed::taken;
    default:
      return Typed::ignored;
  }
}

}  // namespace quill::client
