/*
 * Holds one open flag per panel and runs the side effects that go with changing it. A change sets
 * the flag first, then does the panel's own step, then takes the keyboard from the world if
 * anything is still open, and last plays a sound and tells the listeners. Closing also schedules
 * the keyboard's return to the world. Player actions come in through open, close and the toggles,
 * while changes in the game's own states come in through mirror, which translates them into the
 * same calls. Listeners and ports can call back in the middle of this, so the order of the steps
 * matters.
 */
#include "components/game/hud/top_overlay_state.h"

#include "components/game/hud/trade_overlay_state.h"

#include <algorithm>

namespace quill::client {

namespace {

// The sound kind of each panel; the exchange sounds as a shop and the night
// reign panel has none.
std::optional<SfxPanel> sfxKind(TopPanel panel) {
  // Two panels of one kind make one entry in the set of open kinds, so opening the exchange over
  // an open shop changes nothing there and plays no sound.
  switch (panel) {
    case TopPanel::inventory:
      return SfxPanel::inventory;
    case TopPanel::character:
      return SfxPanel::character;
    case TopPanel::spellbook:
      return SfxPanel::spellbook;
    case TopPanel::social:
      return SfxPanel::social;
    case TopPanel::warpPoints:
      return SfxPanel::warpPoints;
    case TopPanel::shop:
    case TopPanel::exchange:
      return SfxPanel::shop;
    case TopPanel::playerTrade:
      return SfxPanel::playerTrade;
    case TopPanel::highForge:
      return SfxPanel::highForge;
    case TopPanel::occultist:
      return SfxPanel::occultist;
    case TopPanel::salvage:
      return SfxPanel::salvage;
    case TopPanel::marketplace:
      return SfxPanel::marketplace;
    case TopPanel::arena:
      return SfxPanel::arena;
    case TopPanel::nightReign:
      return std::nullopt;
    case TopPanel::shipVoyage:
      return SfxPanel::shipVoyage;
    case TopPanel::dialogue:
      return SfxPanel::dialogue;
    case TopPanel::chronicle:
      return SfxPanel::chronicle;
    case TopPanel::questBoard:
      return SfxPanel::questBoard;
    case TopPanel::inventoryTransfer:
      return SfxPanel::inventoryTransfer;
    case TopPanel::stash:
      return SfxPanel::stash;
  }
  return std::nullopt;
}

// When several kinds change at once, the earliest here gives the sound: with the bag and the stash
// both newly open, the bag's is played.
constexpr SfxPanel kSfxOrder[] = {
    SfxPanel::inventory,         SfxPanel::character, SfxPanel::spellbook,   SfxPanel::social,
    SfxPanel::warpPoints,        SfxPanel::shop,      SfxPanel::playerTrade, SfxPanel::highForge,
    SfxPanel::occultist,         SfxPanel::salvage,   SfxPanel::marketplace, SfxPanel::arena,
    SfxPanel::shipVoyage,        SfxPanel::dialogue,  SfxPanel::chronicle,   SfxPanel::questBoard,
    SfxPanel::inventoryTransfer, SfxPanel::stash,     SfxPanel::botMenu,     SfxPanel::testView,
};

}  // namespace

std::string SfxUi::openSound(SfxPanel panel) {
  switch (panel) {
    case SfxPanel::inventory:
      return "ui/open_bag";
    case SfxPanel::spellbook:
    case SfxPanel::chronicle:
      return "ui/open_book";
    case SfxPanel::warpPoints:
    case SfxPanel::shipVoyage:
      return "ui/open_map";
    case SfxPanel::shop:
    case SfxPanel::marketplace:
      return "ui/open_shop";
    case SfxPanel::highForge:
    case SfxPanel::salvage:
      return "ui/open_forge";
    case SfxPanel::questBoard:
      return "ui/open_scroll";
    case SfxPanel::inventoryTransfer:
    case SfxPanel::stash:
      return "ui/open_chest";
    default:
      return "ui/open_panel";
  }
}

std::string SfxUi::closeSound(SfxPanel panel) {
  switch (panel) {
    case SfxPanel::inventory:
      return "ui/close_bag";
    case SfxPanel::spellbook:
    case SfxPanel::chronicle:
      return "ui/close_book";
    default:
      return "ui/close_panel";
  }
}

// Opening wins over closing. From {shop} to {inventory} the first loop finds the bag and returns
// "ui/open_bag", so the shop's close sound is not played; from {shop} to {} the second loop
// returns "ui/close_panel". Equal sets give no sound.
std::optional<std::string> SfxUi::panelChange(const std::set<SfxPanel>& before, const std::set<SfxPanel>& after) {
  for (SfxPanel kind : kSfxOrder) {
    if (after.contains(kind) && !before.contains(kind)) return openSound(kind);
  }
  for (SfxPanel kind : kSfxOrder) {
    if (before.contains(kind) && !after.contains(kind)) return closeSound(kind);
  }
  return std::nullopt;
}

const char* topPanelTitle(TopPanel panel) {
  switch (panel) {
    case TopPanel::inventory:
      return "Bag";
    case TopPanel::character:
      return "Character";
    case TopPanel::spellbook:
      return "Spellbook";
    case TopPanel::social:
      return "Social";
    case TopPanel::warpPoints:
      return "Warp points";
    case TopPanel::shop:
      return "Shop";
    case TopPanel::playerTrade:
      return "Trade";
    case TopPanel::highForge:
      return "Holy Forge";
    case TopPanel::occultist:
      return "Occultist";
    case TopPanel::salvage:
      return "Salvage";
    case TopPanel::marketplace:
      return "Marketplace";
    case TopPanel::arena:
      return "Arena";
    case TopPanel::nightReign:
      return "Night Reign";
    case TopPanel::shipVoyage:
      return "Ship voyage";
    case TopPanel::exchange:
      return "Exchange";
    case TopPanel::dialogue:
      return "Dialogue";
    case TopPanel::chronicle:
      return "Chronicle";
    case TopPanel::questBoard:
      return "Quest board";
    case TopPanel::inventoryTransfer:
      return "Item transfer";
    case TopPanel::stash:
      return "Stash";
  }
  return "Panel";
}

TopOverlayStateManager::TopOverlayStateManager(TopOverlayPorts ports)
    : _ports(std::move(ports)),
      // It hears the trade overlay's signal for as long as it lives, and has nothing to do on it.
      _tradeOverlayListener(tradeOverlayStateManager().changes().addListener([] {})) {}

// Clearing the shared flag turns a focus task still waiting for its frame into a no-op.
TopOverlayStateManager::~TopOverlayStateManager() {
  *_alive = false;
  tradeOverlayStateManager().changes().removeListener(_tradeOverlayListener);
}

void TopOverlayStateManager::clearTradeOverlay() {
  tradeOverlayStateManager().close();
  if (_ports.clearTradeOverlay) _ports.clearTradeOverlay();
}

bool TopOverlayStateManager::hasOverlayOpen() const {
  return std::any_of(_open.begin(), _open.end(), [](bool open) { return open; });
}

// With the warp list alone open this is false while hasOverlayOpen is true: hotkeys are held back
// but the HUD stays.
bool TopOverlayStateManager::hasPanelInFront() const {
  for (std::size_t i = 0; i < kTopPanelCount; ++i) {
    if (_open[i] && static_cast<TopPanel>(i) != TopPanel::warpPoints) return true;
  }
  return false;
}

std::set<SfxPanel> TopOverlayStateManager::openPanels() const {
  std::set<SfxPanel> out;
  for (std::size_t i = 0; i < kTopPanelCount; ++i) {
    if (!_open[i]) continue;
    if (const auto kind = sfxKind(static_cast<TopPanel>(i))) out.insert(*kind);
  }
  return out;
}

void TopOverlayStateManager::notifyPanels() {
  std::set<SfxPanel> now = openPanels();
  const std::optional<std::string> sound = SfxUi::panelChange(_lastOpenPanels, now);
  // Stored before the sound and the listeners run, so a listener that changes a panel is compared
  // with the new set and the same sound is not played twice.
  _lastOpenPanels = std::move(now);
  if (sound && _ports.playSound) _ports.playSound(*sound);
  notifyListeners();
}

// Must run after the flag is set, since it reads the flags. With nothing open it does nothing;
// handing the keyboard back is the job of restoreGameFocus.
void TopOverlayStateManager::syncHotkeys() {
  // The hero's keys are held back by asking `hasOverlayOpen` when a key
  // comes, never by a flag kept here that a focus change could leave behind.
  if (!hasOverlayOpen()) return;
  if (_ports.unfocusGame) _ports.unfocusGame();
  if (_ports.clearLaunchMode) _ports.clearLaunchMode();
}

void TopOverlayStateManager::restoreGameFocus() {
  if (!_ports.gameCanFocus || !_ports.gameCanFocus()) return;
  // The task holds only a weak reference to the alive flag, so it can outlast the manager. It
  // tests the flag before touching any member.
  const auto focus = [alive = std::weak_ptr<bool>(_alive), this] {
    const auto still = alive.lock();
    if (!still || !*still) return;
    // Asked again because a frame may have passed and something else may have taken the keyboard.
    // Without afterFrame the task runs at once.
    if (_ports.gameCanFocus && _ports.gameCanFocus() && _ports.focusGame) _ports.focusGame();
  };
  if (_ports.afterFrame) {
    _ports.afterFrame(focus);
  } else {
    focus();
  }
}

void TopOverlayStateManager::open(TopPanel panel) {
  // The shop needs a vendor and a pane as well as its flag, so a plain open becomes the personal
  // shop.
  if (panel == TopPanel::shop) return openShop(ShopVendor::personal);
  set(panel, true);
  // The flag is already set here, so if a step makes the source report itself open, mirror finds
  // the panel open; for the night reign that ends the loop.
  switch (panel) {
    case TopPanel::character:
      if (_ports.refreshCombatDisplay) _ports.refreshCombatDisplay();
      break;
    case TopPanel::playerTrade:
      clearTradeOverlay();
      break;
    case TopPanel::nightReign:
      if (_ports.openNightReignPopup) _ports.openNightReignPopup();
      break;
    default:
      break;
  }
  syncHotkeys();
  notifyPanels();
}

// Starts on the buy pane each time, even when the shop is already open, so a repeated call would
// throw away the player's choice of the sell pane.
void TopOverlayStateManager::openShop(ShopVendor vendor) {
  set(TopPanel::shop, true);
  _shopVendor = vendor;
  _shopPane = ShopPane::buy;
  clearTradeOverlay();
  syncHotkeys();
  notifyPanels();
}

// Does not check that the panel was open: the panel's step, the notification and the focus restore
// run either way, so callers test isOpen first where that matters.
void TopOverlayStateManager::close(TopPanel panel) {
  // The flag goes first: closing the state behind the panel tells its
  // listener, which must find the two already equal and stop there.
  set(panel, false);
  switch (panel) {
    case TopPanel::character:
      if (_ports.finishDollTutorial) _ports.finishDollTutorial();
      break;
    case TopPanel::shop:
      _shopPane = ShopPane::buy;
      if (const auto& closeSource = _ports.closeSource[index(panel)]) closeSource();
      clearTradeOverlay();
      break;
    // These do not call closeSource here. For the item transfer, closeAnyOverlay calls it before
    // coming here.
    case TopPanel::inventory:
    case TopPanel::spellbook:
    case TopPanel::social:
    case TopPanel::warpPoints:
    case TopPanel::playerTrade:
    case TopPanel::inventoryTransfer:
      break;
    default:
      if (const auto& closeSource = _ports.closeSource[index(panel)]) closeSource();
      break;
  }
  syncHotkeys();
  notifyPanels();
  restoreGameFocus();
}

// Unlike close, it skips the panel's own step, so closeSource is not called back into a state that
// has already closed.
void TopOverlayStateManager::release(TopPanel panel) {
  set(panel, false);
  syncHotkeys();
  notifyPanels();
  restoreGameFocus();
}

// Called with the source's present state, possibly many times without a change. Most panels act
// only on a difference: for a dialogue the first true opens it, a second true does nothing, and
// false releases it. The cases below are the exceptions.
void TopOverlayStateManager::mirror(TopPanel panel, bool sourceOpen) {
  const bool ours = isOpen(panel);
  switch (panel) {
    case TopPanel::inventoryTransfer:
    case TopPanel::stash:
      // These copy the source's flag instead of setting theirs; a closed
      // source only clears it, with no focus handed back.
      if (panel == TopPanel::stash && !sourceOpen && !ours) return;
      set(panel, sourceOpen);
      syncHotkeys();
      notifyPanels();
      return;
    case TopPanel::nightReign:
      // Follows the source both ways, but through close instead of release, so closeSource runs
      // too. The equality test stops the echo when that call reports back.
      if (sourceOpen == ours) return;
      return sourceOpen ? open(panel) : close(panel);
    case TopPanel::playerTrade:
      // Every change of an active session reaches the panel (its offer moved).
      if (sourceOpen) return open(panel);
      if (ours) close(panel);
      return;
    case TopPanel::shop:
      // Opens when the shop is closed or shows the personal vendor. An open ulf shop is left
      // alone, or each update of its source would reset the pane to buy.
      if (sourceOpen && !(ours && _shopVendor == ShopVendor::ulf)) return openShop(ShopVendor::ulf);
      break;
    case TopPanel::salvage:
    case TopPanel::marketplace:
    case TopPanel::arena:
      // Reopens on every report, even when already open, so listeners are told of each change; the
      // set of kinds is then unchanged and no sound repeats.
      if (sourceOpen) return open(panel);
      break;
    default:
      if (sourceOpen && !ours) return open(panel);
      break;
  }
  // The world here closes its panels by itself (the hero walked away from
  // the NPC): the flag follows, or the hotkeys would stay off for good.
  if (!sourceOpen && ours) release(panel);
}

// Closes one panel per call. With the spellbook and the stash open, the first call closes the
// spellbook and the second the stash.
bool TopOverlayStateManager::closeAnyOverlay() {
  for (TopPanel panel : kTopPanelCloseOrder) {
    if (!isOpen(panel)) continue;
    if (panel == TopPanel::inventoryTransfer) {
      if (const auto& closeSource = _ports.closeSource[index(panel)]) closeSource();
    }
    close(panel);
    // Cancelled after the close, when the flag is already down: a report of the ended session then
    // finds nothing open in mirror and does not close the panel a second time.
    if (panel == TopPanel::playerTrade && _ports.cancelTrade) _ports.cancelTrade();
    return true;
  }
  return false;
}

bool TopOverlayStateManager::toggleWarpPointsFromHotkey() {
  if (isOpen(TopPanel::warpPoints)) {
    close(TopPanel::warpPoints);
    return true;
  }
  // False here leaves the key unhandled, so the list does not open over another panel.
  if (hasOverlayOpen()) return false;
  open(TopPanel::warpPoints);
  return true;
}

void TopOverlayStateManager::setShopPane(ShopPane pane) {
  // Choosing the pane already shown plays nothing and tells no one.
  if (_shopVendor != ShopVendor::ulf || pane == _shopPane) return;
  _shopPane = pane;
  if (_ports.playSound) _ports.playSound("ui/tab_switch");
  // The open panels have not changed, so this adds no panel sound to the tab's own and serves only
  // to tell the listeners.
  notifyPanels();
}

}  // namespace quill::client
