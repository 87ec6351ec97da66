#pragma once
// The game screen's keyboard decisions and the HUD's scaled boxes, as plain
// rules: what Enter does to chat, what Escape closes first, and how a box
// scaled by the HUD scale lays its child out and maps a pointer into it.
#include <string>
#include <string_view>

#include "components/game/hud/game_screen_layout.h"
#include "engine/math/vector2.h"

namespace quill::client {

enum class ChatEnterAction { open, close, send };

// Enter with chat closed opens it; with chat open it sends what was typed,
// or closes the chat when only blanks were typed.
[[nodiscard]] ChatEnterAction chatEnterAction(bool chatOpen, std::string_view typed);

enum class EscapeHotkeyAction { unfocusChat, closeItemDetails, closeChat, closeOverlay, dismissSettings, openSettings };

[[nodiscard]] std::string toString(EscapeHotkeyAction action);

struct EscapeContext {
  // The chat input or any other text field has the keyboard.
  bool typing = false;
  // An item details card with a dismiss action is open over the bag.
  bool itemDetailsOpen = false;
  bool chatOpen = false;
  bool panelOpen = false;
  bool settingsOpen = false;
};

// The first that applies, after the world map and the altar overlays, which
// the top overlay closes before asking.
[[nodiscard]] EscapeHotkeyAction escapeHotkeyAction(const EscapeContext& context);

}  // namespace quill::client
