#pragma once
// The game screen of solo play: boots the local world with its boot texts,
// then hosts the world root in the engine's widget. A boot that fails shows
// what failed and the way back to the title.
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "components/game/hud/game_screen_layout.h"
#include "components/game/hud/hud_state.h"
#include "components/game/hud/top_overlay_state.h"
#include "components/game/map/minimap_view.h"
#include "components/game/party/player_action_menu.h"
#include "components/game/party/player_action_menu_view.h"
#include "components/game/world/boot_backdrop.h"
#include "components/game/world/connection_lost_overlay.h"
#include "components/game/world/friend_teleport_prompt.h"
#include "components/game/world/game_overlay_stack.h"
#include "components/game/world/game_top_bar_view.h"
#include "components/game/world/hero_screen_controls.h"
#include "components/game/world/leave_game_scope.h"
#include "sim/items/loot_filter_config.h"

class QDialog;
class QPainter;
class QRectF;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quill::engine {
class GameWidget;
}

namespace quill::client {

class GameUiText;
class GameWorldRoot;
class QuestCompleteOverlay;
class ActivitySummonPrompt;
class TopOverlayView;
class GameUiSettings;
class RightDockPane;
class HotbarView;
class InventoryOverlay;
class MarketplaceOverlay;
class PlayerTradeView;
class ExchangeOverlay;
class ExchangeOverlayState;
class NetWorldSync;
class WorldMapScreen;
class TileSet;
class SoloWorld;
struct SoloStart;
class TopOverlayStateManager;
class ChatPanel;
class NightReignHudButton;
class NightReignCountdownOverlay;
class ArenaTimerHud;
class PartyHudView;
class PartyInviteOverlay;
class PlayerInspectPanel;
class ArenaVictoryOverlay;
class WarpPointsButton;
class WarpPointsPanel;

class GameView final : public QWidget {
 public:
  GameView(std::string dataFolder, std::function<void()> leave, QWidget* parent = nullptr);
  ~GameView() override;

  // The boot runs one stage per turn of the event loop, so each text shows.
  void boot();
  // The character to play instead of the hero defaults; set before `boot`.
  void setSoloStart(std::shared_ptr<SoloStart> start) { _start = std::move(start); }
  // Plays against a server's world instead of the local one; set before `boot`.
  void setRemote(std::shared_ptr<NetWorldSync> net) { _net = std::move(net); }
  [[nodiscard]] NetWorldSync* remote() const { return _net.get(); }
  // A remote world a player hosts (co-op) is drawn over the whole view with
  // the solo layout; set before `boot`.
  void setWholeViewWorld(bool whole) { _wholeView = whole; }
  // Where the world reads the player's view zoom percent; set before `boot`.
  void setViewZoomSource(std::function<int()> percent) { _viewZoomPercent = std::move(percent); }
  // The interface scale setting in percent, read each frame by the HUD.
  void setHudScaleSource(std::function<int()> percent) { _hudScalePercent = std::move(percent); }
  // Where the world reads the player's water-effects and heat-haze switches
  // each frame; set before `boot`. Unset, both effects stay on.
  void setMapEffectSources(std::function<bool()> waterEffects, std::function<bool()> heatHaze) {
    _waterEffects = std::move(waterEffects);
    _heatHaze = std::move(heatHaze);
  }
  // The touch scheme's walk control the player chose (none for the
  // keyboard), read while the game runs; set before `boot`.
  void setTouchWalkSource(TouchWalkSource source) { _touchWalk = std::move(source); }
  // The walk control the settings give for the screen's shape: none outside
  // the touch scheme, else the pad or the stick the player chose, where the
  // player dragged it, with the action group's spacing and place.
  [[nodiscard]] static std::optional<TouchWalkControl> touchWalkFromSettings(const GameUiSettings& settings,
                                                                             bool portrait);
  // What draws the target inside the touch attack button (set before boot).
  void setTargetPortraitFactory(TargetPortraitFactory make) { _makeTargetPortrait = std::move(make); }
  // The social panel (O) in place of its card; set before `boot`.
  void setSocialPanelFactory(std::function<QWidget*(QWidget* parent, TopOverlayStateManager& manager)> make) {
    _makeSocialPanel = std::move(make);
  }
  // The names whose chat the player blocked (the account service's list);
  // their lines stop showing from now on.
  void setBlockedNames(std::vector<std::string> names);
  // Whether a friend request waits for the player (the top bar marks Players).
  void setPendingFriendRequestSource(std::function<bool()> source) { _pendingFriendRequest = std::move(source); }
  // Blocks a player's chat for the account; the answer is the account's
  // blocked names now, or an error text.
  using BlockCharacter =
      std::function<void(const std::string& name,
                         std::function<void(std::optional<std::string> error, std::vector<std::string> blocked)>)>;
  void setBlockCharacter(BlockCharacter block);
  // Reports a received chat line to the account service; the answer is the
  // line the chat posts ("Report sent.", or why not).
  using ReportChat = std::function<void(const std::string& name, const std::string& channel, const std::string& text,
                                        std::function<void(std::string line)>)>;
  void setReportChat(ReportChat report) { _reportChat = std::move(report); }
  // Asked before a chat line leaves: the account's chat rules, accepted once.
  // The answer says whether the line may go, and a line for the chat log
  // when the acceptance could not be kept. Unset: every line goes.
  using ChatTermsGate =
      std::function<void(QWidget* parent, std::function<void(bool allowed, std::string systemLine)>)>;
  void setChatTermsGate(ChatTermsGate gate) { _chatTermsGate = std::move(gate); }
  // The account service's answers an administrator command waits for (the
  // role loaded before this program's own world judges it, and why one was
  // refused); unset in play without an account. `isAdministrator` is the
  // role the service holds, which this program's own world gives its hero
  // before it judges a command; a server's world takes it from the service
  // itself. Set before `boot`.
  void setAdminRolePorts(std::function<void(std::function<void()>)> ensureLoaded,
                         std::function<void(std::function<void(std::string)>)> explainRefusal,
                         std::function<bool()> isAdministrator = {}) {
    _ensureAdminRoleLoaded = std::move(ensureLoaded);
    _explainAdminRefusal = std::move(explainRefusal);
    _isAdministrator = std::move(isAdministrator);
  }
  [[nodiscard]] NightReignCountdownOverlay* nightReignCountdown() const { return _nightReignCountdown; }

  [[nodiscard]] PartyInviteOverlay* partyInvite() const { return _partyInvite; }
  [[nodiscard]] PlayerInspectPanel* playerInspect() const { return _playerInspect; }
  // The server friendships the player action menu reads and changes (only
  // its friend ports are taken), and the notifier that tells of a change.
  void setFriendSocial(PlayerActionPorts friends, Notifier* changes);
  // The hero's Friend Healing pin, as the party rows show and toggle it:
  // offered while the hero has the spell.
  [[nodiscard]] bool friendHealingAvailable() const;
  [[nodiscard]] std::optional<std::string> friendHealPinned() const;
  void toggleFriendHeal(const std::string& actorId);
  [[nodiscard]] ArenaVictoryOverlay* arenaVictory() const { return _arenaVictory; }
  // Where the arrangement of the touch controls is read and stored.
  void setHudLayoutStore(HudLayoutStore store) { _hudLayoutStore = std::move(store); }
  [[nodiscard]] HeroScreenControls* heroControls() const { return _heroControls; }
  // Where the minimap reads the interface scale and its own size, and steps
  // the size; set before `boot`. Unset, both stay at 100 %.
  void setMinimapSettings(MinimapSettingsPorts settings) { _minimapSettings = std::move(settings); }
  // Where the player's loot filter is kept between sessions: it is handed to
  // the world once the hero is in it, and every change is written back.
  struct LootFilterStore {
    std::function<sim::LootFilterConfig()> read;
    std::function<void(const sim::LootFilterConfig&)> write;
  };
  void setLootFilterStore(LootFilterStore store) { _lootFilterStore = std::move(store); }
  [[nodiscard]] MinimapWidget* minimap() const { return _minimap; }
  // The full-screen map, once it was first opened.
  [[nodiscard]] WorldMapScreen* worldMap() const { return _worldMap; }
  // Opens the full map at the shown floor, or closes it.
  void toggleWorldMap();
  // Where the world reads the enhanced lighting switch and each lighting
  // effect by its id (the master switch applied), and how it plays a sound
  // cue; set before `boot`. Unset, the enhanced effects stay off.
  void setLightingSources(std::function<bool()> enhanced, std::function<bool(std::string_view)> effect,
                          std::function<void(std::string_view)> cue) {
    _enhancedLighting = std::move(enhanced);
    _lightingEffect = std::move(effect);
    _playCue = std::move(cue);
  }
  // Where the world reads the show-FPS and threat-zoom-out settings each
  // frame; set before `boot`. Unset, no frame rate and the zoom-out on.
  void setDisplaySources(std::function<bool()> showFps, std::function<bool()> threatZoomOut) {
    _showFps = std::move(showFps);
    _threatZoomOut = std::move(threatZoomOut);
  }
  // Hands the hero to the start's `persist`, as the game does every 20 s,
  // after each floor change, when the player acknowledges a quest, class or
  // arena win, and when the player leaves.
  void persistHero();
  // Solo play offers to host a co-op room: the button runs `host`, which
  // opens the room and closes the game to enter the co-op world with the
  // same character. Set before `boot`; without it there is no button.
  void setCoopHost(std::function<void()> host);
  // Runs once, when the first floor is drawn and the player can move.
  void setWorldShown(std::function<void()> shown) { _worldShown = std::move(shown); }
  // The co-op room the player is in, shown beside Leave, followed as
  // `changes` tell. A host's label gives the code to friends: while the relay
  // has lost the room it says it is reopening, and the host is told when it
  // goes and when it is open again. A guest's label says which room it
  // joined, or that the room is offline.
  struct CoopRoomShown {
    QString code;
    bool online = false;
    bool guest = false;
  };
  void watchCoopRoom(Notifier& changes, std::function<CoopRoomShown()> read);
  // The game's settings entry: a Settings button beside Leave, and Escape
  // when the world has no use for it, run `open`. Set before `boot`; without
  // it there is neither.
  void setSettingsOpener(std::function<void()> open);
  [[nodiscard]] QPushButton* settingsButton() const;
  // The interface settings the top bar reads (compact, folded, the touch
  // scheme) and folds through; none: the full bar.
  void setUiSettings(GameUiSettings* settings);
  // The title screens' landscape and title mark behind the loading words.
  void setBootScenery(const BootScenery& scenery);
  // The PvP preference the top bar's shield shows and switches.
  void setPvpPreference(std::function<bool()> enabled, std::function<void(bool)> set);
  // What the link says of the connection, for the top bar's dot (online only).
  void setConnectionSource(std::function<std::optional<TopBarConnection>()> source) { _connection = std::move(source); }
  // What the server's link says while it is down (none while it is up),
  // read once a frame: the lost-link screen covers the game meanwhile.
  void setLinkTroubleSource(std::function<std::optional<LinkTrouble>()> source) { _linkTrouble = std::move(source); }
  // The settings the screen is laid out by (side panes, the HUD scale, the
  // zoom, the touch scheme), read again every frame; unset, the defaults.
  void setScreenSettingsSource(std::function<GameScreenSettings()> source);
  // Whether the settings sheet is up and how it is put away: Escape closes
  // it when nothing else is in front.
  void setSettingsSheet(std::function<bool()> shown, std::function<void()> dismiss) {
    _settingsShown = std::move(shown);
    _dismissSettings = std::move(dismiss);
  }
  // What the Leave button does: the hero is saved, then the game is left.
  void leaveGame();
  // The world turned the way out down: Leave works again.
  void leaveRefused() { _leaveScope->refused(); }
  [[nodiscard]] LeaveGameScope& leaveScope() { return *_leaveScope; }
  // A passing complaint of the server: the ones the player must see (a
  // refused logout, the inactivity warning) become a banner.
  // Failover moved the character to another world: the player is told which.
  void onWorldMoved(const std::string& worldName);
  void onSimNonFatalError(const std::string& text);
  // Everyone the client knows to be online, the hero included, by name.
  [[nodiscard]] std::vector<OnlinePlayer> onlineRoster() const;
  // Opens the chat line for a private message to a player.
  void openWhisper(const std::string& name);
  [[nodiscard]] const std::string& whisperTarget() const { return _whisperTo; }
  // Gives the keyboard back to the world, as a closed panel does.
  void focusWorld();
  // A line over the world for a few seconds.
  void showMessage(const QString& text, int milliseconds = 4000);
  // The chat line the Chat button opens: Enter says it to the players around
  // the hero ("/y " yells it, other "/" lines are commands the server reads),
  // Escape closes it unsaid.
  void openChat();
  // The loot filter dialog over the world (the hero's Q hold opens it); one
  // at a time, its saved filter sent to the world as the hero's.
  void openLootFilter();
  [[nodiscard]] QDialog* lootFilterDialog() const;
  [[nodiscard]] QString bootText() const;
  [[nodiscard]] GameWorldRoot* worldRoot() const { return _root.get(); }
  // The panels over the world and the game's shortcuts; there once the world is.
  [[nodiscard]] TopOverlayView* topOverlay() const { return _overlay; }
  // While a panel is open or the chat has the keyboard, the keys neither
  // walk the hero nor use its hotbar.
  // Worked out each time from the chat's focus and the open panels, so no
  // order of focus changes and panel closes can leave it behind.
  [[nodiscard]] bool hotkeysSuppressed() const;
  [[nodiscard]] SoloWorld* soloWorld() const { return _solo.get(); }
  [[nodiscard]] bool booted() const { return _root != nullptr; }
  [[nodiscard]] bool bootFailed() const { return _failed; }

  // The panels over the margins beside the stage (outside server play).
  static constexpr std::uint32_t kLetterboxFillArgb = 0xFF17120E;
  static constexpr std::uint32_t kLetterboxFrameArgb = 0xFF6B5340;
  static constexpr std::uint32_t kLetterboxInnerLineArgb = 0xFF0A0806;

  // Tests look inside through these.
  [[nodiscard]] PartyHudView* partyHud() const { return _partyHud; }
  // The menu of what to do with another player; none before the boot ends.
  [[nodiscard]] PlayerActionMenuView* playerActionMenu() const { return _playerActionView.data(); }
  [[nodiscard]] BootBackdrop* bootBackdrop() const { return _bootBackdrop; }
  [[nodiscard]] GameTopBarView* topBar() const { return _topBar; }
  [[nodiscard]] ConnectionLostOverlay* connectionLostOverlay() const { return _connectionLost; }
  [[nodiscard]] const GameScreenLayout& screenLayout() const { return _layout; }
  [[nodiscard]] RightDockPane* rightDockPane() const { return _rightDock; }
  // The bag in the left docked pane; none while the layout has no such pane.
  [[nodiscard]] InventoryOverlay* dockedBag() const { return _dockedBag; }
  // The minimap docked at the top of the right pane, while there is one.
  [[nodiscard]] MinimapWidget* dockedMinimap() const { return _dockedMinimap; }
  [[nodiscard]] QLineEdit* chatEntry() const { return _chatEntry; }
  // The bag and gear screen (I) and the stash screen over the world; none before the boot ends.
  [[nodiscard]] InventoryOverlay* inventoryOverlay() const { return _inventory; }
  // Every boot text shown so far, in order.
  [[nodiscard]] const QStringList& bootTexts() const { return _bootTexts; }
  // The line over the boot's stages: who is entering, in English.
  [[nodiscard]] const QString& bootTitle() const { return _bootTitle; }
  // The loading screen's state: active from `boot` until the world shows or fails.
  [[nodiscard]] const GameBootState& bootState() const { return _bootState; }
  // The overlays over the world and its HUD, in their fixed order.
  [[nodiscard]] const GameOverlayStack& overlayStack() const { return *_layers; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The action bar's tooltips, asked of the world's widget.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static void paintLetterboxPanel(QPainter& p, const QRectF& margin);
  void makeTopOverlay();
  // The chat line's right-click on a received line.
  void blockChatSender(const std::string& name);
  void makeTopBar();
  [[nodiscard]] bool topPanelInFront() const;
  // The HUD's own widgets lie over the world's drawing, the travel veil
  // included: while a screen is in front or the hero travels they step aside.
  [[nodiscard]] bool hudCovered() const;
  // Shows the message while its time runs and no screen is in front of it.
  void followMessageBehindPanels();
  // The view's own buttons over the world (Leave, co-op, the minimap's
  // column, the party list) give way to a screen in front, as the top bar
  // does, and those that stood come back when it closes.
  void setWorldButtonsAside(bool aside);
  // What of the HUD stays live over the warp list's veil: the top bar's
  // band and the view's own pieces shown over the world, the chat among them.
  [[nodiscard]] QRegion warpListHudRegion() const;
  [[nodiscard]] GameScreenSettings screenSettings() const;
  // Resolves the layout; with `force` false only a changed one is applied.
  void applyScreenLayout(bool force);
  void layoutPieces(const QRect& stage);
  // Insets from the view's left and right edges as insets from the world
  // stage's own: in solo play the stage stands between the docks, in server
  // play it covers the view and the docks lie over it.
  [[nodiscard]] std::pair<double, double> insetsOverStage(std::pair<double, double> fromView) const;
  // The warp points button and the player action menu under the minimap.
  void placeMinimapColumn(const QRect& stage);
  // The party's list under Leave, and under the night reign's chip while
  // that shows.
  void placePartyHud();
  // The hotbar stands in the right pane's spell card while the pane has room
  // for it, else under the world.
  void dockHotbar();
  [[nodiscard]] HotbarView* worldHotbar() const;
  // The loading words, the scene behind them, its title and ring.
  void placeBootPieces();
  // The world's own panels (an NPC's counter, dialogue, board, stash, market)
  // as the top overlay sees them, once a frame.
  void mirrorWorldPanels();
  void mirrorTrade();
  void soundOwnScreens();
  void followLinkTrouble();
  void runStage(int stage);
  void buildInventoryScreens();
  // The ship captains' panel: the NPC, the record, the top overlay and the world.
  void wireShipVoyage();
  // A bag screen given the world, the modal one and the docked one alike.
  [[nodiscard]] InventoryOverlay* makeBagScreen(QWidget* parent, bool docked);
  void setBootText(const QString& text);
  void showBootState();
  void fail(const QString& what);
  // The notice on top of the others, shown on the one card, or the card hidden when none waits.
  enum class ShownNotice { none, classUnlock, spellUnlock, teleportStoneUnlock };
  [[nodiscard]] ShownNotice noticeOnTop() const;
  // A notice's card stands in front of the world: Escape then opens no settings over it.
  [[nodiscard]] bool noticeInFront() const { return _ack != nullptr && _ack->isVisible(); }
  void showAcknowledgement();
  // The new spell's card says where the bar holds the spell as the bar stands
  // now, read again every frame while the card shows.
  void followSpellNoticeHint();
  // Puts away the shown notice, or with `all` every spell waiting.
  void acknowledgeShown(bool all);
  void sayChatLine();
  void sendChatLine(const std::string& line);
  void installChatSendPorts();
  // The party's list in the HUD, the invitation's prompt, the inspect panel
  // and the arena's victory card.
  void makePartyViews();
  // The player action menu's ports for what this view holds now.
  [[nodiscard]] PlayerActionPorts playerActionPorts();
  void reportChatLine(const std::string& name, const std::string& channel, const std::string& text);
  void onWorldMapChanged();
  [[nodiscard]] MinimapRosterPorts rosterPorts();
  void closeChatLine();

  std::string _dataFolder;
  std::function<void()> _leave;
  std::shared_ptr<SoloWorld> _solo;
  std::shared_ptr<SoloStart> _start;
  std::shared_ptr<NetWorldSync> _net;
  std::function<int()> _viewZoomPercent;
  std::function<int()> _hudScalePercent;
  std::function<bool()> _waterEffects;
  std::function<bool()> _heatHaze;
  TouchWalkSource _touchWalk;
  TargetPortraitFactory _makeTargetPortrait;
  std::function<QWidget*(QWidget*, TopOverlayStateManager&)> _makeSocialPanel;
  std::vector<std::string> _blockedNames;
  BlockCharacter _blockCharacter;
  ReportChat _reportChat;
  ChatTermsGate _chatTermsGate;
  // A line held while the chat rules are asked.
  bool _askingChatTerms = false;
  std::function<void(std::function<void()>)> _ensureAdminRoleLoaded;
  std::function<void(std::function<void(std::string)>)> _explainAdminRefusal;
  std::function<bool()> _isAdministrator;
  std::function<bool()> _pendingFriendRequest;
  ChatPanel* _chatPanel = nullptr;
  HudLayoutStore _hudLayoutStore;
  HeroScreenControls* _heroControls = nullptr;
  MinimapSettingsPorts _minimapSettings;
  LootFilterStore _lootFilterStore;
  MinimapWidget* _minimap = nullptr;
  MinimapWidget* _dockedMinimap = nullptr;
  std::string _whisperTo;
  std::unique_ptr<LeaveGameScope> _leaveScope;
  qint64 _dockShownAtMs = -1;
  // The language revision the Leave and Host co-op buttons were last worded in.
  int _buttonsRevision = -1;
  // The bag, the spellbook, the character sheet and the chronicle open
  // outside the panel stack, which sounds its own: these are the ones seen
  // open at the last update.
  std::set<SfxPanel> _ownScreensOpen;
  WorldMapScreen* _worldMap = nullptr;
  std::function<bool()> _enhancedLighting;
  std::function<bool(std::string_view)> _lightingEffect;
  std::function<void(std::string_view)> _playCue;
  std::function<bool()> _showFps;
  std::function<bool()> _threatZoomOut;
  QTimer* _autosave = nullptr;
  std::shared_ptr<GameWorldRoot> _root;
  std::shared_ptr<const TileSet> _tiles;
  engine::GameWidget* _widget = nullptr;
  TopOverlayView* _overlay = nullptr;
  std::function<GameScreenSettings()> _screenSettings;
  GameScreenLayout _layout;
  // A new height of the top bar moves the docks under it.
  Subscription _topBarHeightWatch;
  QWidget* _leftDock = nullptr;
  InventoryOverlay* _dockedBag = nullptr;
  RightDockPane* _rightDock = nullptr;
  InventoryOverlay* _inventory = nullptr;
  // The Auction House's window, opened by the Auctioneer.
  QPointer<MarketplaceOverlay> _marketplace;
  // Guarded: the top overlay may take the trade's window down itself.
  QPointer<PlayerTradeView> _tradeInvite;
  QPointer<PlayerTradeView> _tradePanel;
  // An exchange desk's window and what is chosen in it.
  std::unique_ptr<ExchangeOverlayState> _exchangeState;
  QPointer<ExchangeOverlay> _exchange;
  // The captains' panel follows its record, which outlives this view.
  Subscription _shipVoyageWatch;
  Subscription _coopRoomWatch;
  std::function<CoopRoomShown()> _coopRoomRead;
  std::optional<CoopRoomShown> _coopRoomShown;
  QPointer<QDialog> _lootFilter;
  GameUiText* _boot = nullptr;
  BootBackdrop* _bootBackdrop = nullptr;
  GameUiText* _message = nullptr;
  QPushButton* _leaveButton = nullptr;
  QPushButton* _coopButton = nullptr;
  GameUiText* _coopRoomCode = nullptr;
  void showCoopRoom();
  GameTopBarView* _topBar = nullptr;
  GameOverlayStack* _layers = nullptr;
  std::function<std::optional<LinkTrouble>()> _linkTrouble;
  ConnectionLostOverlay* _connectionLost = nullptr;
  // The link was in trouble since the last frame it was sound, whether or
  // not the overlay got to show.
  bool _linkTroubled = false;
  GameUiSettings* _uiSettings = nullptr;
  std::function<bool()> _pvpEnabled;
  std::function<void(bool)> _setPvpEnabled;
  std::function<std::optional<TopBarConnection>()> _connection;
  std::function<void()> _openSettings;
  std::function<bool()> _settingsShown;
  std::function<void()> _dismissSettings;
  QPushButton* _chatButton = nullptr;
  QLineEdit* _chatEntry = nullptr;
  // Whether the player was told the chat line is full since it last had room.
  bool _chatFullSaid = false;
  std::function<void()> _coopHost;
  std::function<void()> _worldShown;
  QTimer* _messageTimer = nullptr;
  QWidget* _ack = nullptr;
  QuestCompleteOverlay* _questComplete = nullptr;
  ActivitySummonPrompt* _summonPrompt = nullptr;
  // Guarded: a panel closing may let the widget go before the view does.
  QPointer<FriendTeleportPrompt> _friendTeleport;
  GameUiText* _ackTitle = nullptr;
  GameUiText* _ackText = nullptr;
  QPointer<NightReignHudButton> _nightReignButton;
  NightReignCountdownOverlay* _nightReignCountdown = nullptr;
  ArenaTimerHud* _arenaTimer = nullptr;
  PartyHudView* _partyHud = nullptr;
  PartyInviteOverlay* _partyInvite = nullptr;
  PlayerInspectPanel* _playerInspect = nullptr;
  ArenaVictoryOverlay* _arenaVictory = nullptr;
  PlayerActionPorts _friendPorts;
  Notifier* _friendChanges = nullptr;
  std::unique_ptr<PlayerActionMenu> _playerActions;
  QPointer<PlayerActionMenuView> _playerActionView;
  QPointer<WarpPointsButton> _warpButton;
  // The open warp list, placed again as the HUD steps aside or comes back.
  QPointer<WarpPointsPanel> _warpList;
  // The buttons a screen in front has put aside, to show again after it.
  std::vector<QPointer<QWidget>> _buttonsAside;
  bool _worldButtonsAside = false;
  // The stage the minimap's column was last placed on.
  QRect _columnStage;
  QPushButton* _ackOk = nullptr;
  // The unlock notices' own lines: under the title, the large gold name,
  // the spell's icon, the waiting spells, and "Close All".
  QWidget* _ackDim = nullptr;
  GameUiText* _ackLead = nullptr;
  GameUiText* _ackBig = nullptr;
  QWidget* _ackIcon = nullptr;
  GameUiText* _ackWaiting = nullptr;
  QPushButton* _ackAll = nullptr;
  QPointer<QObject> _anyInput;
  ShownNotice _noticeShown = ShownNotice::none;
  std::array<Subscription, 3> _noticeWatch;
  QStringList _bootTexts;
  QString _bootTitle;
  QString _bootName;
  // The loading screen: who enters, then each stage's text, until the world shows.
  GameBootState _bootState;
  bool _failed = false;
  bool _wholeView = false;
};

}  // namespace quill::client
