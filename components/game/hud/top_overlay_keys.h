#pragma once
// The game screen's own keys, seen before the world sees them: Escape closes
// what is in front (the world map, an altar, the chat's focus, an item card,
// the chat, a panel, the settings) or opens the settings; Enter opens,
// sends or closes the chat; Space acts when the world has lost the keyboard;
// and one letter per panel opens it or closes it. Key-downs only; modifiers
// are not looked at, so Ctrl+I is I.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "components/game/hud/top_overlay_state.h"

namespace quill::client {

enum class HudKey { escape, enter, space, i, p, c, o, j, k, t, m, other };

// What the keys reach of the screen; empty entries count as false or do nothing.
struct TopOverlayKeyPorts {
  std::function<bool()> worldMapOpen;
  std::function<void()> openWorldMap;
  std::function<void()> closeWorldMap;
  // An altar overlay over the world; one that is submitting stays.
  std::function<bool()> offerAltarShowing;
  std::function<bool()> offerAltarSubmitting;
  std::function<void()> closeOfferAltar;
  std::function<bool()> summonAltarShowing;
  std::function<bool()> summonAltarSubmitting;
  std::function<void()> closeSummonAltar;
  // The chat input, or any other text field, has the keyboard.
  std::function<bool()> typing;
  std::function<bool()> itemDetailsOpen;
  // Dismisses the item card; answers whether the key is taken.
  std::function<bool()> dismissItemDetails;
  std::function<bool()> chatOpen;
  std::function<std::string()> chatTyped;
  std::function<void()> focusChatInput;
  std::function<void()> unfocusChat;
  std::function<void()> closeChat;
  std::function<void()> submitChat;
  std::function<bool()> settingsOpen;
  std::function<void()> openSettings;
  std::function<void()> dismissSettings;
  // An open panel of the world takes a typed amount: every key is its.
  std::function<bool()> worldTyping;
  // Closes an open menu of what to do with another player; answers whether
  // one was open. Escape closes it before it lets go of a target or opens
  // the settings over it.
  std::function<bool()> dismissPlayerMenu;
  // The world has a use for Escape before the settings (a target to let go).
  std::function<bool()> worldTakesEscape;
  // Enter starts a fallen hero over; answers whether the hero lay dead.
  std::function<bool()> startOver;
  std::function<bool()> gameHasPrimaryFocus;
  std::function<bool()> hotkeysSuppressed;
  std::function<bool()> hasCharacter;
  std::function<void()> spaceAction;
  // The character sheet, the spellbook and the chronicle are screens of
  // their own, which their letters open through these (J opens the
  // chronicle's own state, whose change opens the panel). Without one the
  // letter opens nothing: no card stands in for them.
  std::function<void()> openCharacter;
  std::function<void()> openSpellbook;
  std::function<void()> openChronicle;
};

// The letters that open and close a panel, one row each. The bag's letter
// is none of them: the bag is the game view's own screen, which the world
// opens, and no card may stand in for it.
struct PanelHotkey {
  HudKey key;
  TopPanel panel;
};
inline constexpr std::array<PanelHotkey, 6> kPanelHotkeys = {{
    {HudKey::p, TopPanel::spellbook},
    {HudKey::c, TopPanel::character},
    {HudKey::o, TopPanel::social},
    {HudKey::j, TopPanel::chronicle},
    {HudKey::k, TopPanel::shop},
    {HudKey::t, TopPanel::warpPoints},
}};

[[nodiscard]] std::optional<TopPanel> panelForHotkey(HudKey key);

// Answers whether the key was handled; a handled key goes no further.
bool handleTopOverlayKey(TopOverlayStateManager& manager, const TopOverlayKeyPorts& ports, HudKey key);

}  // namespace quill::client
