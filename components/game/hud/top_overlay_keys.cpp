/*
 * Routes one key-down through a fixed chain of checks, where the first that applies decides. A
 * world panel taking a typed amount comes first, then Escape, then text entry, then the settings
 * sheet, and after those Enter, Space, M and the panel letters. State is read through the ports at
 * the moment of the key, and panels are opened and closed through the manager. The answer matters
 * as much as the action: true swallows the key, false lets it travel on to the world.
 */
#include "components/game/hud/top_overlay_keys.h"

#include "components/game/hud/hud_input.h"

namespace quill::client {

namespace {

bool ask(const std::function<bool()>& f) {
  return f && f();
}
void run(const std::function<void()>& f) {
  if (f) f();
}

// The map and the altars are tested before the shared rule, so one press closes just the front
// layer. With the map over an open shop, the first Escape closes the map and the second reaches
// the shop.
bool handleEscape(TopOverlayStateManager& manager, const TopOverlayKeyPorts& ports) {
  if (ask(ports.worldMapOpen)) {
    run(ports.closeWorldMap);
    return true;
  }
  if (ask(ports.offerAltarShowing)) {
    // While the altar is submitting, Escape is still swallowed, so it cannot fall through and
    // close something behind.
    if (!ask(ports.offerAltarSubmitting)) run(ports.closeOfferAltar);
    return true;
  }
  if (ask(ports.summonAltarShowing)) {
    if (!ask(ports.summonAltarSubmitting)) run(ports.closeSummonAltar);
    return true;
  }
  const EscapeHotkeyAction action = escapeHotkeyAction({.typing = ask(ports.typing),
                                                        .itemDetailsOpen = ask(ports.itemDetailsOpen),
                                                        .chatOpen = ask(ports.chatOpen),
                                                        .panelOpen = manager.hasOverlayOpen(),
                                                        .settingsOpen = ask(ports.settingsOpen)});
  switch (action) {
    case EscapeHotkeyAction::unfocusChat:
      run(ports.unfocusChat);
      manager.restoreGameFocus();
      return true;
    case EscapeHotkeyAction::closeItemDetails:
      return ask(ports.dismissItemDetails);
    case EscapeHotkeyAction::closeChat:
      run(ports.closeChat);
      manager.restoreGameFocus();
      return true;
    case EscapeHotkeyAction::closeOverlay:
      return manager.closeAnyOverlay();
    case EscapeHotkeyAction::dismissSettings:
      run(ports.dismissSettings);
      return true;
    case EscapeHotkeyAction::openSettings:
      // An open player menu uses up the press. Otherwise false hands Escape to the world when it
      // has a target to let go, and settings open only when neither applies.
      if (ask(ports.dismissPlayerMenu)) return true;
      if (ask(ports.worldTakesEscape)) return false;
      run(ports.openSettings);
      return true;
  }
  return true;
}

void openPanel(TopOverlayStateManager& manager, const TopOverlayKeyPorts& ports, TopPanel panel) {
  switch (panel) {
    case TopPanel::character:
      return run(ports.openCharacter);
    case TopPanel::spellbook:
      return run(ports.openSpellbook);
    case TopPanel::chronicle:
      return run(ports.openChronicle);
    case TopPanel::shop:
      return manager.openShop(ShopVendor::personal);
    default:
      return manager.open(panel);
  }
}

}  // namespace

std::optional<TopPanel> panelForHotkey(HudKey key) {
  for (const PanelHotkey& row : kPanelHotkeys) {
    if (row.key == key) return row.panel;
  }
  return std::nullopt;
}

bool handleTopOverlayKey(TopOverlayStateManager& manager, const TopOverlayKeyPorts& ports, HudKey key) {
  // Comes before the Escape branch, so even Escape is left to the amount field.
  if (ask(ports.worldTyping)) return false;
  if (key == HudKey::escape) return handleEscape(manager, ports);
  if (ask(ports.typing)) return false;
  // The settings sheet in front keeps the game's keys: no letter opens the
  // map, a panel or a sheet beneath it. Enter and Space stay the sheet's,
  // which press its focused button (and Enter still raises a fallen hero).
  if (ask(ports.settingsOpen)) {
    if (key == HudKey::enter) return ask(ports.startOver);
    return key != HudKey::space;
  }
  switch (key) {
    case HudKey::enter: {
      if (manager.hasOverlayOpen()) return false;
      if (ask(ports.startOver)) return true;
      const std::string typed = ports.chatTyped ? ports.chatTyped() : std::string();
      switch (chatEnterAction(ask(ports.chatOpen), typed)) {
        case ChatEnterAction::open:
          run(ports.focusChatInput);
          break;
        case ChatEnterAction::close:
          run(ports.closeChat);
          manager.restoreGameFocus();
          break;
        case ChatEnterAction::send:
          run(ports.submitChat);
          break;
      }
      return true;
    }
    case HudKey::space:
      // When the world has the keyboard, false lets it handle Space itself, so the action does not
      // run from both places.
      if (ask(ports.gameHasPrimaryFocus) || ask(ports.hotkeysSuppressed) || !ask(ports.hasCharacter)) return false;
      run(ports.spaceAction);
      manager.restoreGameFocus();
      return true;
    case HudKey::m:
      // The world map lies over every panel; it opens only over the world.
      if (ask(ports.worldMapOpen)) {
        run(ports.closeWorldMap);
        return true;
      }
      if (manager.hasOverlayOpen()) return false;
      run(ports.openWorldMap);
      return true;
    default:
      break;
  }
  const std::optional<TopPanel> panel = panelForHotkey(key);
  if (!panel) return false;
  // The warp list goes through the manager's own toggle, which makes the same checks as the steps
  // below.
  if (*panel == TopPanel::warpPoints) return manager.toggleWarpPointsFromHotkey();
  if (manager.isOpen(*panel)) {
    manager.close(*panel);
    return true;
  }
  // A letter does not stack a panel on another: C with the stash open answers false, while C with
  // the character sheet open was already handled above as a close.
  if (manager.hasOverlayOpen()) return false;
  openPanel(manager, ports, *panel);
  return true;
}

}  // namespace quill::client
