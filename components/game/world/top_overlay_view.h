#pragma once
// The layer of the game screen right above the world: it owns the top
// overlay state manager, shows the open panel of highest priority over the
// world, the world map above everything, and sees every key of the
// application before the focused widget does, for the game's shortcuts.
//
// A panel whose screen is not built yet shows a plain card naming it, with
// a way to close it; a screen plugs in by one line:
//   overlay->setPanelScreen(TopPanel::inventory, [](QWidget* parent, TopOverlayStateManager& m) { ... });
// The NPCs' panels are drawn by the world itself; the layer only mirrors
// their open flags, so the shortcuts and the hotkey rules see them.
#include <QObject>
#include <QPointer>
#include <vector>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "components/game/hud/top_overlay_keys.h"
#include "components/game/hud/top_overlay_state.h"

namespace quill::client {

// The order in which an open panel wins the screen (the player trade is
// stacked above whichever wins; the warp points list is the HUD's own).
inline constexpr std::array<TopPanel, 18> kTopPanelShowOrder = {
    TopPanel::inventory, TopPanel::character,         TopPanel::spellbook,  TopPanel::social,   TopPanel::questBoard,
    TopPanel::shop,      TopPanel::highForge,         TopPanel::occultist,  TopPanel::salvage,  TopPanel::marketplace,
    TopPanel::arena,     TopPanel::nightReign,        TopPanel::shipVoyage, TopPanel::exchange, TopPanel::dialogue,
    TopPanel::chronicle, TopPanel::inventoryTransfer, TopPanel::stash,
};

// The panel that fills the screen for these flags; none shows the HUD.
[[nodiscard]] std::optional<TopPanel> shownTopPanel(const TopOverlayStateManager& manager);

// The widget the keys go to: the application's focus widget, else the focus
// widget of `inWindow`'s window. A window can be left without its activation
// (a dialog of ours closed with no window manager to hand it back): the
// system still sends it the keys, which Qt gives to that widget, while the
// application reports no focus widget at all.
[[nodiscard]] QWidget* keyboardHolder(const QWidget* inWindow);

class TopOverlayView final : public QObject {
 public:
  using PanelScreenFactory = std::function<QWidget*(QWidget* parent, TopOverlayStateManager& manager)>;

  // The cards are children of `host` (the game screen), laid over it.
  TopOverlayView(TopOverlayPorts ports, QWidget* host);
  ~TopOverlayView() override;

  [[nodiscard]] TopOverlayStateManager& manager() { return *_manager; }
  // What the keys reach of the screen (chat, settings, the world); the
  // world map entries are the layer's own unless set here.
  [[nodiscard]] TopOverlayKeyPorts& keyPorts() { return _keys; }

  // The real screen of a panel, in place of its card.
  void setPanelScreen(TopPanel panel, PanelScreenFactory factory);
  // The panel is drawn by the world while `drawnByWorld` says so (the NPC's shop).
  void setPanelDrawnByWorld(TopPanel panel, std::function<bool()> drawnByWorld);
  // Whether the world draws this panel now, so it keeps the keyboard.
  [[nodiscard]] bool drawnByWorld(TopPanel panel) const {
    const auto& drawn = _drawnByWorld[TopOverlayStateManager::index(panel)];
    return drawn && drawn();
  }

  [[nodiscard]] bool worldMapOpen() const { return _worldMapOpen; }
  void openWorldMap();
  void closeWorldMap();

  // Decides a shortcut before the layer does, for the screens that handle
  // their own keys: true takes the key, false lets it go on to the focused
  // widget, none leaves it to the layer.
  void setKeyOverride(std::function<std::optional<bool>(HudKey)> decide) { _keyOverride = std::move(decide); }

  // Shows the panel of highest priority (and the trade above it), or nothing.
  void refresh();

  // Maps a key of the toolkit to the shortcut it is, or `other`.
  [[nodiscard]] static HudKey hudKeyOf(int qtKey);

  // Places the cards over the host's current size.
  void layoutCards();

  // Tests look inside through these.
  // What the layer shows now.
  [[nodiscard]] std::optional<TopPanel> shownPanel() const { return _shownKind; }
  [[nodiscard]] QWidget* shownPanelWidget() const { return _shown.data(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makePanel(TopPanel panel);
  QWidget* makeCard(const char* title, std::function<void()> close, bool dim);

  QWidget* _host;
  std::unique_ptr<TopOverlayStateManager> _manager;
  TopOverlayKeyPorts _keys;
  std::array<PanelScreenFactory, kTopPanelCount> _screens{};
  std::array<std::function<bool()>, kTopPanelCount> _drawnByWorld{};
  std::function<std::optional<bool>(HudKey)> _keyOverride;
  QPointer<QWidget> _shown;
  std::vector<QPointer<QWidget>> _madeScreens;
  std::optional<TopPanel> _shownKind;
  QPointer<QWidget> _trade;
  QPointer<QWidget> _warpPoints;
  QPointer<QWidget> _worldMap;
  bool _worldMapOpen = false;
  Notifier::ListenerId _listener = 0;
};

}  // namespace quill::client
