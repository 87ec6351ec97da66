/*
 * Maps the state of the game screen to the one action that Enter or Escape stands for. Nothing is
 * carried out here: the caller gets an enum value and acts on it.
 */
#include "components/game/hud/hud_input.h"

#include <algorithm>
#include <cctype>

namespace quill::client {

namespace {

// Empty text counts as blank too, because all_of holds on an empty range. The unsigned char
// parameter matters: isspace is undefined for negative values, which bytes from 0x80 up could give
// as plain char.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

ChatEnterAction chatEnterAction(bool chatOpen, std::string_view typed) {
  if (!chatOpen) return ChatEnterAction::open;
  return blank(typed) ? ChatEnterAction::close : ChatEnterAction::send;
}

std::string toString(EscapeHotkeyAction action) {
  switch (action) {
    case EscapeHotkeyAction::unfocusChat:
      return "EscapeHotkeyAction.unfocusChat";
    case EscapeHotkeyAction::closeItemDetails:
      return "EscapeHotkeyAction.closeItemDetails";
    case EscapeHotkeyAction::closeChat:
      return "EscapeHotkeyAction.closeChat";
    case EscapeHotkeyAction::closeOverlay:
      return "EscapeHotkeyAction.closeOverlay";
    case EscapeHotkeyAction::dismissSettings:
      return "EscapeHotkeyAction.dismissSettings";
    case EscapeHotkeyAction::openSettings:
      return "EscapeHotkeyAction.openSettings";
  }
  return "EscapeHotkeyAction.openSettings";
}

EscapeHotkeyAction escapeHotkeyAction(const EscapeContext& c) {
  // The order is the rule: with typing and chatOpen both set, Escape gives up the focus, and chat
  // closes on a later press made with typing false.
  if (c.typing) return EscapeHotkeyAction::unfocusChat;
  if (c.itemDetailsOpen) return EscapeHotkeyAction::closeItemDetails;
  if (c.chatOpen) return EscapeHotkeyAction::closeChat;
  if (c.panelOpen) return EscapeHotkeyAction::closeOverlay;
  if (c.settingsOpen) return EscapeHotkeyAction::dismissSettings;
  return EscapeHotkeyAction::openSettings;
}

}  // namespace quill::client
