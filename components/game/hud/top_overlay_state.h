#pragma once
// Which full-screen panel of the game screen is open. Some panels the player
// opens (the bag, the character sheet, the spellbook, the social panel, the
// warp points list, the personal shop); most are opened by the world (an
// NPC's shop, a dialogue, a quest board, a stash) and mirrored here from
// their own states. Around every change the manager keeps three things
// true: the gameplay hotkeys are off while any panel is open (the game
// screen asks `hasOverlayOpen` each time a key comes), the keyboard
// goes back to the world a frame after a panel closes, and a panel sound plays.
//
// The flags are independent: opening one never clears another, so a panel
// the world opens lands on top of one the player opened, and the view shows
// the one of highest priority.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "client/core/notifier.h"

namespace quill::client {

enum class TopPanel : std::size_t {
  inventory,
  character,
  spellbook,
  social,
  warpPoints,
  shop,
  playerTrade,
  highForge,
  occultist,
  salvage,
  marketplace,
  arena,
  nightReign,
  shipVoyage,
  exchange,
  dialogue,
  chronicle,
  questBoard,
  inventoryTransfer,
  stash,
};
inline constexpr std::size_t kTopPanelCount = 20;

// The English title of a panel, as its card names it.
[[nodiscard]] const char* topPanelTitle(TopPanel panel);

// The order `closeAnyOverlay` closes the open panels in.
inline constexpr std::array<TopPanel, kTopPanelCount> kTopPanelCloseOrder = {
    TopPanel::inventory,  TopPanel::character,  TopPanel::spellbook,         TopPanel::social,
    TopPanel::warpPoints, TopPanel::shop,       TopPanel::playerTrade,       TopPanel::highForge,
    TopPanel::occultist,  TopPanel::salvage,    TopPanel::marketplace,       TopPanel::arena,
    TopPanel::nightReign, TopPanel::shipVoyage, TopPanel::exchange,          TopPanel::dialogue,
    TopPanel::chronicle,  TopPanel::questBoard, TopPanel::inventoryTransfer, TopPanel::stash,
};

// The panel kinds of the interface sounds, in the order that picks a sound.
enum class SfxPanel {
  inventory,
  character,
  spellbook,
  social,
  warpPoints,
  shop,
  playerTrade,
  highForge,
  occultist,
  salvage,
  marketplace,
  arena,
  shipVoyage,
  dialogue,
  chronicle,
  questBoard,
  inventoryTransfer,
  stash,
  botMenu,
  testView,
};

struct SfxUi {
  // The open sound of the first kind that came, else the close sound of the
  // first that left, else none.
  [[nodiscard]] static std::optional<std::string> panelChange(const std::set<SfxPanel>& before,
                                                              const std::set<SfxPanel>& after);
  [[nodiscard]] static std::string openSound(SfxPanel panel);
  [[nodiscard]] static std::string closeSound(SfxPanel panel);
};

enum class ShopVendor { personal, ulf };
enum class ShopPane { buy, sell };

// What the manager reaches of the game; each may be left empty.
struct TopOverlayPorts {
  // Takes the keyboard from the world (a panel is open).
  std::function<void()> unfocusGame;
  // Drops a spell waiting for its target.
  std::function<void()> clearLaunchMode;
  std::function<bool()> gameCanFocus;
  std::function<void()> focusGame;
  // Runs a task after the next frame.
  std::function<void(std::function<void()>)> afterFrame;
  std::function<void(std::string_view key)> playSound;
  // The character sheet shows the world's combat figures fresh.
  std::function<void()> refreshCombatDisplay;
  // Closing the character sheet ends the training doll's tutorial.
  std::function<void()> finishDollTutorial;
  // The world's state behind a panel, closed when the panel closes.
  std::array<std::function<void()>, kTopPanelCount> closeSource{};
  // The player trade is cancelled when Escape closes its panel.
  std::function<void()> cancelTrade;
  // The trade overlay's own open flag, cleared when a shop or a trade opens.
  std::function<void()> clearTradeOverlay;
  std::function<void()> openNightReignPopup;
};

class TopOverlayStateManager final : public Notifier {
 public:
  explicit TopOverlayStateManager(TopOverlayPorts ports = {});
  TopOverlayStateManager(const TopOverlayStateManager&) = delete;
  TopOverlayStateManager& operator=(const TopOverlayStateManager&) = delete;
  ~TopOverlayStateManager() override;

  [[nodiscard]] bool isOpen(TopPanel panel) const { return _open[index(panel)]; }
  [[nodiscard]] bool hasOverlayOpen() const;
  // A panel other than the warp points list is open: the HUD gives way to
  // it. The list drops down from the HUD's own button and keeps the HUD
  // (the top bar, the minimap, the chat) on screen around it.
  [[nodiscard]] bool hasPanelInFront() const;
  [[nodiscard]] std::set<SfxPanel> openPanels() const;
  [[nodiscard]] ShopVendor shopVendor() const { return _shopVendor; }
  [[nodiscard]] ShopPane shopPane() const { return _shopPane; }

  // Sets the flag with the panel's own step, then syncs the hotkeys and notifies.
  void open(TopPanel panel);
  void openShop(ShopVendor vendor = ShopVendor::personal);
  // Clears the flag with the panel's own step (closing the world's state
  // behind it), then syncs, notifies and gives the world the keyboard back.
  void close(TopPanel panel);
  // The world's state behind a panel closed by itself: the flag follows
  // without touching that state again.
  void release(TopPanel panel);

  // What a feature state's change means for its panel: the rules by which
  // each panel follows its source (see the .cpp).
  void mirror(TopPanel panel, bool sourceOpen);

  // Closes the first open panel in `kTopPanelCloseOrder`; false with none open.
  bool closeAnyOverlay();
  // The T key: closes an open list; refuses while another panel is open.
  bool toggleWarpPointsFromHotkey();
  // Only the NPC's shop has a sell pane to switch to.
  void setShopPane(ShopPane pane);

  // Plays the panel sound of the change since the last notification, then
  // tells the listeners.
  void notifyPanels();
  void restoreGameFocus();

  [[nodiscard]] static std::size_t index(TopPanel panel) { return static_cast<std::size_t>(panel); }

 private:
  void syncHotkeys();
  void clearTradeOverlay();
  void set(TopPanel panel, bool value) { _open[index(panel)] = value; }

  TopOverlayPorts _ports;
  std::array<bool, kTopPanelCount> _open{};
  std::set<SfxPanel> _lastOpenPanels;
  ShopVendor _shopVendor = ShopVendor::personal;
  ShopPane _shopPane = ShopPane::buy;
  // A focus restore scheduled before this manager went away must not touch it.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::uint64_t _tradeOverlayListener = 0;
};

}  // namespace quill::client
