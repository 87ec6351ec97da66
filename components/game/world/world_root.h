#pragma once
// The game world on the engine. The world root holds the stages that the
// client's areas draw into, bottom to top:
//   mapLayer()      the floor's tiles (components/game/map/)
//   actorStage()    the hero, creatures, remote players and ground items,
//                   drawn in the order of their feet (character/, creatures/, items/)
//   overlayLayer()  what covers the actors: overlay tiles, effects, labels
//   hud()           screen space above the world, in the camera's viewport
// and the bridge (bridge()) whose handler table the areas add their event
// handlers to. The hero's drawn position glides along the steps the local
// world accepted; held keys become move intents at the world's own pace.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/notifier.h"
#include "components/game/ambient/impact_feedback.h"
#include "components/game/hud/hud_popup_placement.h"
#include "components/game/map/client_movement.h"
#include "components/game/map/path_finder.h"
#include "components/game/map/view_zoom.h"
#include "components/game/overlays/doll_tutorial_state.h"
#include "components/game/overlays/offscreen_threats.h"
#include "components/game/world/floor_change.h"
#include "components/game/world/floor_presentation.h"
#include "components/game/world/frame_probe.h"
#include "dungeon/tile_matrix.h"
#include "engine/core/change_notifier.h"
#include "engine/game/quarry_game.h"
#include "sim/map/stair_tiles.h"
#include "sim/map/tile_key.h"
#include "sim/world/net_instance_open.h"

namespace quill::engine {
class RasterBackend;
class FpsTextComponent;
template <class Base>
class HasVisibility;
}  // namespace quill::engine

namespace quill::sim {
class HeadlessActor;
class Clock;
class DungeonInstanceService;
class SimIntent;
struct InstanceOpenedEvent;
struct InstanceBossKilledEvent;
struct DungeonRewardGrantedEvent;
struct MoveRejectedEvent;
}  // namespace quill::sim

namespace quill::client {

struct GameHudState;
class InstanceCapacityBook;
class TeleportPadLabel;
class ActorStage;
class StatusChipsView;
class Bot;
class CritterLayer;
class AmbientCrittersLayer;
class DaylightGroundLayer;
class DaylightLayer;
class CaveFogLayer;
class CaveLightLayer;
class EnhancedLightingLayer;
class FootFxLayer;
class VozavuzovoFogLayer;
class VozavuzovoLayer;
class WardGlyphLayer;
class ScreenFx;
class StormLightning;
class ClientSfxWorldView;
class CombatFxLayer;
class SoulBondLayer;
class SpellFxLayer;
class SpellPlayback;
class NightWispsLayer;
class RainLayer;
class ClientRuntime;
class NetPresenceLayer;
class BootAssetPreload;
struct ClientObstacleGrid;
class FloorNav;
class GameMap;
class GameWorldSimBridge;
class LowerFloorGhosts;
class MapObstaclesLayer;
class MapOverlayLayer;
class Sfx;
class WorldManager;
class NetWorldSync;
class NpcInteraction;
class ActionBarState;
class HotbarBindPopupView;
class QuestBoardState;
class StashScreenState;
class NightReignScreenState;
class ArenaScreenState;
class ChestScreenState;
class SpellbookState;
class ChronicleOverlayState;
class ChronicleView;
class SkillTreeState;
class CharacterPanelState;
class CharacterPanelView;
class MarketScreenState;
class MarketplacePanelState;
class PlayerTradeState;
class BossChestState;
class BossChestMarker;
class ExchangeScreenState;
class SoloWorld;
class TileSet;
class TravelVeil;
class WorldPopulation;

inline constexpr double kTilePixels = 16;

// What the view shows besides the world: boot texts, sign messages.
struct WorldRootHooks {
  std::function<void(const std::string&)> showMessage;
  // Takes the message down before its time (the fall's, once the hero rose).
  std::function<void()> clearMessage;
  std::function<void(std::int64_t floorId)> floorChanged;
  // The player's view zoom setting in percent, read each frame; none keeps 100.
  std::function<int()> viewZoomPercent;
  // The player's switches for water ripples and reflections and for the
  // heat haze, read each frame; none leaves the effect on.
  std::function<bool()> waterEffects;
  std::function<bool()> heatHaze;
  // The enhanced lighting master switch, and each lighting effect by its
  // id ("fog", "weather", "daylight", ...) with the master switch applied,
  // read each frame; none leaves the enhanced effects off.
  std::function<bool()> enhancedLighting;
  std::function<bool(std::string_view)> lightingEffect;
  // The interface setting that shows the glow of enhanced gear; unset: shown.
  std::function<bool()> showEnhanceGlow;
  // Plays an interface sound cue ("world/thunder").
  std::function<void(std::string_view)> playCue;
  // Whether a text field (chat, a price) has the keyboard; while it has,
  // no key walks the hero, casts or uses anything. None: never.
  std::function<bool()> textFieldFocused;
  // The show-FPS and threat-zoom-out settings, read each frame; none hides
  // the frame rate and leaves the zoom-out on.
  std::function<bool()> showFps;
  std::function<bool()> threatZoomOut;
  // The off-screen attack arrows setting, read each frame; none shows them.
  std::function<bool()> offscreenAttackArrows;
  // Whether the player wants the unlock notices; unset: wanted.
  std::function<bool()> unlockPopupsWanted;
  // The interface scale setting in percent, read each frame; none keeps 100.
  std::function<int()> hudScalePercent;
  // The status size setting in percent (the status chips), read each
  // frame; none keeps 100.
  std::function<int()> statusScalePercent;
  // What the information popup stands above on this screen (the touch
  // scheme's walk control or the desktop hotbar), read each frame; none:
  // the desktop hotbar at the interface scale.
  std::function<HudInfoPopupPlacement()> infoPopupPlacement;
  // The player's auto-follow-on-attack choice, read each frame (none: off),
  // and where the hero turns it off when the player walks away from a target.
  std::function<bool()> autoFollowOnAttack;
  std::function<void(bool)> setAutoFollowOnAttack;
  // Writes the hero's save now (a changed look); none: the next autosave does.
  std::function<void()> saveNow;
  // Told at the end of every frame's update, once the world's panels moved.
  std::function<void()> afterUpdate;
  // The room the view's buttons at the top right take from the stage's
  // right edge, read each frame; none: nothing stands there.
  std::function<double()> topRightReserve;
  // A press held on another player's figure (its actor id, the world point
  // pressed): the player's action menu opens there. True when it opened,
  // and the press is then neither a Friend Healing pin nor a walk. None:
  // the press pins Friend Healing as before.
  std::function<bool(const std::string& actorId, engine::Vector2 worldPoint)> remotePlayerPressed;
  // How many levels a new dungeon the hero opens is asked to have (the
  // player's interface setting), read when one is opened; none: the world's
  // default. A story dungeon keeps its own count whatever is asked.
  std::function<std::int64_t()> dungeonDepthLevels;
  // Whether a screen or panel stands in front of the world, read each
  // frame: it takes the top bar's place, the health and mana bars with the
  // buttons. None: no panel is ever in front.
  std::function<bool()> panelInFront;
};

// The frame rate shown over the world's bottom-left corner.
using FpsCounter = engine::HasVisibility<engine::FpsTextComponent>;

class GameWorldRoot final : public engine::QuarryGame {
 public:
  static constexpr double kZoom = 3.0;
  static constexpr const char* kPartyStillInsideText =
      "Your party is still inside another dungeon. Wait for them to come out.";
  // Stage priorities inside the world; areas may add layers between them.
  static constexpr std::int64_t kMapPriority = 0;
  static constexpr std::int64_t kActorPriority = 100;
  static constexpr std::int64_t kOverlayPriority = 200;
  // The frame-rate readout's distance from the window's bottom-left corner.
  static constexpr double kFpsInset = 8;
  // The gilt frame laid just outside an online world window, in screen pixels.
  static constexpr double kWorldWindowBorder = 2;
  // Pictures of a new floor recorded a frame behind the travel veil.
  static constexpr int kVeiledWarmBudget = 24;

  // With a tile set the floor is drawn with its tile art (map/); without one,
  // as flat shades.
  // With a network sync the world is a server's: `world` is the client's copy
  // of it, intents go to the server and its batches come through the sync.
  GameWorldRoot(std::shared_ptr<SoloWorld> world, WorldRootHooks hooks, std::shared_ptr<const TileSet> tiles = nullptr,
                std::shared_ptr<NetWorldSync> net = nullptr);
  ~GameWorldRoot() override;

  [[nodiscard]] engine::Component& mapLayer() const { return *_mapLayer; }
  [[nodiscard]] ActorStage& actorStage() const { return *_actorStage; }
  [[nodiscard]] engine::Component& overlayLayer() const { return *_overlayLayer; }
  [[nodiscard]] engine::Component& hud() const;
  // Told once each time the hero stands on another tile or floor: a step's
  // start, a stair, a warp, a rising. Every listener shares it (the
  // teleport stones beside the hero, the minimap); none replaces another.
  [[nodiscard]] engine::ChangeNotifier& heroTileChanged() { return _heroTileChanged; }
  // Told at the end of each frame's update, before the frame is drawn.
  [[nodiscard]] engine::ChangeNotifier& frameUpdated() { return _frameUpdated; }
  [[nodiscard]] GameWorldSimBridge& bridge() const { return *_bridge; }
  // The one entry for the client's intents: the local world in solo play.
  [[nodiscard]] ClientRuntime& runtime() const { return *_runtime; }

  // Where ranged attacks on the hero came from, for the edge arrows.
  [[nodiscard]] OffscreenThreatTracker& threats() { return _threats; }
  // The camera eases out while attackers out of sight are remembered.
  [[nodiscard]] const ThreatZoomAnimator& threatZoom() const { return _threatZoom; }
  // The dungeon instance the hero opened or joined, as the world announced it.
  [[nodiscard]] const std::optional<sim::NetInstanceOpen>& activeInstance() const { return _activeInstance; }
  // The tile-art map, when the root was given a tile set.
  [[nodiscard]] GameMap* gameMap() const { return _gameMap.get(); }
  // The monsters of the floors below seen through the shown floor's holes.
  [[nodiscard]] LowerFloorGhosts* lowerFloorGhosts() const { return _ghosts.get(); }
  // The hero, creatures and ground loot of the viewed floor (creatures/).
  [[nodiscard]] WorldPopulation& population() const { return *_population; }
  [[nodiscard]] const WorldRootHooks& hooks() const { return _hooks; }
  // A text field of the view has the keyboard, or an open panel takes a
  // typed amount (a price, a count): keys are then text, not play.
  [[nodiscard]] bool textFieldFocused() const;
  [[nodiscard]] const PathFinder& pathFinder();
  // The darkness over the world and the lights that cut it.
  [[nodiscard]] Sfx& sfx() const { return *_sfx; }
  // Rain over the view while the floor's land rains, critters about the hero.
  [[nodiscard]] RainLayer& rain() const { return *_rain; }
  [[nodiscard]] CritterLayer& critters() const { return *_critters; }
  [[nodiscard]] NightWispsLayer& wisps() const { return *_wisps; }
  // The floor's light mood and the camera's colour grade, flashes and shake.
  [[nodiscard]] EnhancedLightingLayer& enhancedLighting() const { return *_enhanced; }
  [[nodiscard]] ScreenFx& screenFx() const { return *_screenFx; }
  [[nodiscard]] const ImpactFeedback& impactFeedback() const { return _impact; }
  // Sun shafts over the surface floors by day, dappled shade under the trees.
  [[nodiscard]] DaylightLayer& daylight() const { return *_daylight; }
  [[nodiscard]] CaveLightLayer& caveLight() const { return *_caveLight; }
  // The hunting grounds of the shown floor; none below ground.
  [[nodiscard]] const std::vector<std::array<std::int64_t, 2>>& huntingGroundTiles() const {
    return _huntingGroundTiles;
  }
  // Whether a lighting effect is on: its own switch under the master switch.
  [[nodiscard]] bool lightingEffectOn(std::string_view id) const;
  // An enhancement level as the gear's glow shows it: 0 with the glow off.
  [[nodiscard]] std::int64_t visibleEnhanceLevel(std::int64_t level) const {
    return !_hooks.showEnhanceGlow || _hooks.showEnhanceGlow() ? level : 0;
  }
  // How close to death the hero is for the heartbeat: 0 from a quarter of
  // its life up (and while dead), 0.35 just below, 1 at the last point.
  [[nodiscard]] double lowHealthLevel() const;
  // Rain falls on the shown floor and the weather effect is on.
  [[nodiscard]] bool rainShownHere() const;
  // What the world's events and the peers' spells sound like, and how
  // spells are shown: every accepted cast and every peer's effect record.
  [[nodiscard]] SpellPlayback& spellPlayback() const { return *_spellPlayback; }
  [[nodiscard]] const SoulBondLayer& soulBonds() const { return *_soulBonds; }
  // The automated player's hooks (off unless switched on): it plays
  // through the same entries as the keys and taps.
  [[nodiscard]] Bot& bot() const { return *_bot; }
  // The NPCs of the shown floor, their dialogues and the merchant's counter.
  [[nodiscard]] NpcInteraction& npcs() const { return *_npcs; }
  // The hotbar's model, and the popup that binds a spell or item to it.
  [[nodiscard]] ActionBarState& actionBar() const { return *_actionBar; }
  [[nodiscard]] HotbarBindPopupView& hotbarBindPopup() const { return *_bindPopup; }
  void openHotbarBindPopup(std::int64_t id, std::string title, std::string subtitle = {});
  // The interface scale of the HUD (1 at 100 %).
  [[nodiscard]] double hudScale() const;
  // What the HUD piece under a point of the view says of itself (a status
  // chip's tooltip), translated; empty where none speaks.
  [[nodiscard]] std::string hudTooltipAt(engine::Vector2 point) const;
  // The quest giver's board, drawn in the NPC panel (components/game/quest_board.h).
  [[nodiscard]] QuestBoardState& questBoard() const { return *_questBoard; }
  // The account stash at a stash tile or a quest master's cache, and the
  // auctioneer's marketplace, drawn in the same panel.
  [[nodiscard]] StashScreenState& stashScreen() const { return *_stashScreen; }
  // Where an opened stash is shown: the stash grid screen when one is set,
  // else the NPC panel's list.
  void setStashScreenOpener(std::function<void()> open) { _openStashScreen = std::move(open); }
  // A chest of the map the hero looks into, and where its screen is shown.
  [[nodiscard]] ChestScreenState& chestScreen() const { return *_chestScreen; }
  void setChestScreenOpener(std::function<void()> open) { _openChestScreen = std::move(open); }
  // Told whenever the world's answer changed the hero's bag, gear or stash.
  void setInventoryChanged(std::function<void()> changed) { _inventoryChanged = std::move(changed); }
  [[nodiscard]] MarketScreenState& marketScreen() const { return *_marketScreen; }
  // The Auction House's panel: what its window shows and every request it sends.
  [[nodiscard]] MarketplacePanelState& marketplacePanel() const { return *_marketplacePanel; }
  // A trade with another player: the invitation, both offers, the confirmations.
  [[nodiscard]] PlayerTradeState& playerTrade() const { return *_playerTrade; }
  // The server came back without what only its old process knew: an open
  // trade or invitation is closed here too, and the player is told.
  void worldForgotSession();
  // The boss chests the world told of, and their marker on the floor.
  [[nodiscard]] BossChestState& bossChests() const { return *_bossChests; }
  // The night reign's window (its HUD chip opens it) and the Arena Master's.
  [[nodiscard]] NightReignScreenState& nightReignScreen() const { return *_nightReignScreen; }
  [[nodiscard]] ArenaScreenState& arenaScreen() const { return *_arenaScreen; }
  // Opens the night reign's window in the NPC panel and asks for a status.
  void openNightReignScreen();
  // The spellbook over the view; K opens and closes it.
  [[nodiscard]] SpellbookState& spellbook() const { return *_spellbook; }
  // The chronicle over the view; J opens and closes it.
  [[nodiscard]] ChronicleOverlayState& chronicle() const { return *_chronicle; }
  // The character panel (C) and the skill tree state its Skills tab sends through.
  [[nodiscard]] CharacterPanelState& characterPanel() const { return *_characterPanel; }
  [[nodiscard]] CharacterPanelView& characterPanelView() const { return *_characterPanelView; }
  // The lore spots quest masters marked for the hero's map (bounded: the ids come from the world).
  [[nodiscard]] const std::vector<std::string>& sensedLoreIds() const { return _sensedLoreIds; }
  static constexpr std::size_t kMaxSensedLoreIds = 4096;
  // A quest giver opens a dungeon entrance on request: the giver's checks in
  // their order, then the world is asked to open it. Answers what the giver
  // says (empty: nothing). `placesCityPortal` for a plain dungeon, whose
  // portal stands at the city's ritual site.
  std::string openDezoduActivity(const std::string& classId, std::int64_t goldCost, std::int64_t levelCount,
                                 bool placesCityPortal, bool teleportPlayer);
  // The banner, chat lines, popup and dungeon timer the HUD draws.
  [[nodiscard]] GameHudState& hudState() { return *_hudOwner; }
  // A generated floor's level name, else the pack's floor name.
  [[nodiscard]] std::string floorNameOf(std::int64_t floorId) const;
  // The labels over the shown floor's dungeon portals.
  [[nodiscard]] std::vector<const TeleportPadLabel*> padLabels() const;
  // The label of a portal stair: its dungeon's cooldown or occupancy; none
  // for a stair that leads into no dungeon.
  [[nodiscard]] std::optional<std::string> entryPortalCapacityLabel(const sim::HeadlessStairLink& stair) const;

  // Answers the friend's teleport request the HUD shows; false without one.
  bool answerFriendTeleport(bool accept);
  // The player's answer to the pending activity summons; false without one.
  bool answerActivitySummon(bool accept);

  // The view zoom setting, in percent. Offline the world fills the view at
  // the game's own zoom; online the zoom follows the setting (never below
  // 60 %) and the world is drawn in a centred window twelve tiles across
  // times the vision scale, so every player sees as far whatever the screen.
  void setViewZoomPercent(int percent);
  [[nodiscard]] int viewZoomPercent() const { return _viewZoomPercent; }
  [[nodiscard]] double visionScale() const;
  // The percent's factor times the layout scale of the screen (1 up to
  // 1920 x 1080), or times `worldZoomScale` when one is set.
  [[nodiscard]] double baseViewZoom() const;
  // A scale the view's layout sets in place of the screen's; a new value
  // applies at once once the game has a size.
  void setWorldZoomScale(std::optional<double> scale);
  [[nodiscard]] std::optional<double> worldZoomScale() const { return _worldZoomScale; }
  // A world hosted by a player (co-op) fills the view at the game's own zoom,
  // as solo play does, though it is played over a link.
  void setWholeViewWorld(bool whole);
  // The debug switch: while on, each frame's update and render are timed
  // and the timings are shown beside the frame rate.
  void setDebugMode(bool on);
  // The frame rate's text; none until it was first shown.
  [[nodiscard]] FpsCounter* fpsCounter() const { return _fps.get(); }
  // The screen rectangle the world is drawn in: the whole view offline, a
  // centred square of the vision's tiles online (the HUD keeps the whole view).
  [[nodiscard]] engine::Rect worldWindow() const;
  void renderTree(engine::Canvas& canvas) override;
  void onGameResize(engine::Vector2 size) override;
  // The keys the host holds down, read once a frame.
  void setHeldKeys(const engine::KeySet* keys) { _keys = keys; }
  void update(double dt) override;
  engine::KeyEventResult onKeyEvent(const engine::KeyEvent& event, const engine::KeySet& keysPressed) override;

  // Asks for one step in a direction; false when the world refused it.
  bool step(int dirX, int dirY);
  // Walks to a tile along a path, one step per move request, planning again
  // around tiles the world refused; false when no path leads there.
  bool walkTo(std::int64_t tileX, std::int64_t tileY);
  // With `exactFirst` false the walk ends beside the tile (a chest, an altar).
  bool walkTo(std::int64_t tileX, std::int64_t tileY, bool exactFirst);
  // The touch joystick's direction, each part -1, 0 or 1; (0, 0) lets go.
  // Held walk keys win over it.
  void setJoystickDirection(int dx, int dy);
  [[nodiscard]] std::pair<int, int> joystickDirection() const { return {_joystickX, _joystickY}; }
  // A tap or click at a point of the world.
  void tapWorld(engine::Vector2 worldPoint);
  // A press held on the world: another player's action menu when the press
  // is on its figure and the hook opens one, else the Friend Healing pin.
  // True when the press was taken (its release is then no tap).
  bool holdWorld(engine::Vector2 worldPoint);
  // A press held this long on another player opens its action menu.
  static constexpr double kPlayerMenuHoldSeconds = 0.45;
  // How long a walk sent onto a stair or portal waits beside it while
  // someone stands there before it ends where it is.
  static constexpr double kTravelTileWaitSeconds = 6.0;
  // Opens the action menu of the other player whose figure is at the world
  // point; false when none stands there (or it lies dead).
  bool openPlayerActionMenuAt(engine::Vector2 worldPoint);
  // The world point drawn at a point of the game widget, where the world
  // itself takes presses there (no HUD piece lies over it).
  [[nodiscard]] std::optional<engine::Vector2> worldPointAtScreen(engine::Vector2 widgetPoint);
  [[nodiscard]] bool walkingRoute() const { return _route.has_value(); }
  // Ends a click route where the hero stands: something else walks it now.
  void dropRoute() {
    _route.reset();
    _path.clear();
  }
  // The world manager's input block: a floor change in flight, or a link to
  // a server that is frozen or reconnecting, so steps and taps would be lost.
  [[nodiscard]] bool simInputBlocked() const;
  [[nodiscard]] const std::deque<sim::TileXY>& routePath() const { return _path; }
  // Puts the hero on a tile of a floor at once (a test's arrival): a floor
  // the client had not built is built on this frame; the view follows.
  void placeHero(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY);
  // The night overlay at once where the world's clock puts it, as on the
  // first floor shown: after the clock was set by hand, the night would
  // otherwise ease there over half a minute.
  void snapNightToClock();
  // The hero arrives on a tile of a floor as after a journey (a teleport, a
  // stair): a floor the client had not built is built behind the travel
  // veil, its pictures recorded over the veil's frames, and shown once ready.
  void travelTo(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY);
  // Takes the stair the hero stands on; false when there is none or it
  // refused (the refusal is shown).
  bool takeStairHere();
  // The salvage NPC (the town's goblin when the id names none) says that
  // the item was worth nothing: over its head and in the chat.
  void speakSalvageUnworthy(const std::string& npcId);
  // E beside a sign: asks the world to read it; false when no sign of the
  // hero's floor stands on or next to the hero's tile.
  bool readSignBeside();
  // E beside a chest of the map: looks into the nearest one within the
  // world's reach; false when none stands that near.
  bool openChestBeside();
  // The world put the hero somewhere of its own accord (a server's snapshot):
  // the view follows to its floor and tile, unless it is gliding there already.
  void followAuthoritativeHero();
  // Whether a refusal of the hero's step moves it back where it was refused.
  [[nodiscard]] bool heroTakesMoveRejected(const sim::MoveRejectedEvent& rejected) const;
  // The server's world, when the game plays against one.
  [[nodiscard]] NetWorldSync* net() const { return _net.get(); }
  // The relay session's peers shown in this world.
  [[nodiscard]] NetPresenceLayer* presence() const { return _presence.get(); }
  // The floors the stairs of a floor lead to, among those that exist: the
  // floors kept built around the hero, and the world's window with them.
  [[nodiscard]] std::vector<std::int64_t> stairNeighbourFloorIds(std::int64_t floorId) const;

  [[nodiscard]] std::int64_t floorId() const { return _floorChange.floorId(); }
  [[nodiscard]] engine::Vector2 heroDrawnPosition() const { return _drawn; }
  [[nodiscard]] SoloWorld& solo() const { return *_solo; }

  // How the shown floor looks: its darkness, daylight, rain and night.
  [[nodiscard]] const FloorPresentation& floorPresentation() const { return _presentation; }

  // Tests look inside through these.
  // The change between floors (the map bench waits for it).
  [[nodiscard]] FloorChange& floorChange() { return _floorChange; }
  // What covers the view while the hero travels to a floor being built.
  [[nodiscard]] const TravelVeil& travelVeil() const { return *_veil; }
  // The floors the client searches without showing them, and the shown
  // floor's path finder over its live obstacle grid (doors as they toggle).
  [[nodiscard]] FloorNav& floorNav() const { return *_floorNav; }
  // The background preload of every floor's map and navigation, one piece a frame.
  [[nodiscard]] const BootAssetPreload& assetPreload() const { return *_assetPreload; }
  [[nodiscard]] MapOverlayLayer* mapOverlay() const { return _mapOverlay.get(); }
  // The shown floor's ground items and the map questions of its tiles.
  [[nodiscard]] WorldManager& worldManager() const { return *_worldManager; }
  // The critter swarm of the wildlife effect.
  [[nodiscard]] AmbientCrittersLayer& ambientCritters() const { return *_ambientCritters; }
  // The haunted land's fog and set piece (its draft makes the torches
  // gutter), the ward ring's runes, the caves' fog and the footstep kicks.
  [[nodiscard]] VozavuzovoFogLayer& vozavuzovoFog() const { return *_vozavuzovoFog; }
  [[nodiscard]] VozavuzovoLayer& vozavuzovoHaunts() const { return *_vozavuzovoHaunts; }
  [[nodiscard]] WardGlyphLayer& wardGlyphs() const { return *_wardGlyphs; }
  [[nodiscard]] const SpellFxLayer& spellFx() const { return *_spellFx; }
  [[nodiscard]] CombatFxLayer& combatFx() const { return *_combatFx; }
  [[nodiscard]] const BossChestMarker& bossChestMarker() const { return *_bossChestMarker; }
  [[nodiscard]] ExchangeScreenState& exchangeScreen() const { return *_exchangeScreen; }
  [[nodiscard]] ChronicleView& chronicleView() const { return *_chronicleView; }
  [[nodiscard]] SkillTreeState& skillTree() const { return *_skillTree; }
  // Occupancy and re-entry cooldowns of the dungeon classes, as the world reported them.
  [[nodiscard]] const InstanceCapacityBook& instanceCapacity() const { return *_capacityOwner; }
  // The client's own copy of the instances the hero opened or joined: their
  // floors drawn from the world's seed, level names, stairs and boss state.
  [[nodiscard]] const sim::DungeonInstanceService& instanceService() const { return *_instances; }
  [[nodiscard]] bool debugMode() const { return _debugMode; }
  [[nodiscard]] const FrameTimings& frameTimings() const { return _frameTimings; }

 private:
  // Whether the hero stands on (or steps onto) a stair of the shown floor
  // that is walked, not a portal.
  [[nodiscard]] bool plainStairUnderHero() const;
  // Whether the hero's tile in the world is a stair, an instance's entry pad
  // or the city's paid portal: a tile that takes the hero once it stands there.
  [[nodiscard]] bool travelTileUnderHero() const;
  void wireHandlers();
  // The screens drawn in the NPC panel and the hooks that open them.
  void wireScreens();
  void wireNightReignAndArena(const std::function<void(const sim::SimIntent&)>& submit);
  void wirePlayerTrade(const std::function<bool(const std::string&)>& mine);
  void wireBossChests(const std::function<bool(const std::string&)>& mine);
  // The client party state's link to this world, and the party events' texts.
  void wireParty();
  void wireCharacterPanel();
  // C opens the character panel while nothing else is open; an open panel
  // takes every key pressed (a released key still lets the hero stop).
  bool onCharacterPanelKey(const engine::KeyEvent& event);
  void wireSpellPlayback();
  // The combat effect layer, mounted and handed to the creature manager with
  // the other places it puts effects.
  void wireCombatFx();
  void updateFrame(double dt);
  // Raises the doll's lesson, opens its sheet and ends it when the sheet closes.
  void followDollTutorial();
  void renderFrame(engine::Canvas& canvas);
  // The frame rate's place and visibility, and the debug timings beside it.
  void syncFpsCounter();
  void snapToHero();
  // Ends the travel state once the change is done and the veil's minimum has passed.
  void endTravelVeilWhenDue();
  // From the start of a change to another floor until its veil is gone:
  // no held key walks the hero and no stair takes it meanwhile.
  [[nodiscard]] bool floorChangeInFlight() const { return _floorChange.inFlight() || _travelEndWanted; }
  void wireHud();
  void updateThreatZoom(double dt);
  // The camera's zoom: the base zoom eased out by the threat zoom.
  void applyViewZoom();
  // Rebuilds the portal pads and waystones of the shown floor.
  void syncTeleportProps();
  void adoptInstance(const sim::InstanceOpenedEvent& opened);
  void tryActivateNearbyTeleportStone();
  // Notifies `heroTileChanged` when the hero's floor or tile is not the one
  // last told.
  void noteHeroTile();
  // Once a second: the pads are rebuilt when a dungeon entry's cooldown
  // started or ended since the last rebuild.
  void refreshCooldownEntryVisuals(double dt);
  [[nodiscard]] std::optional<std::string> portalClassId(const sim::HeadlessStairLink& stair) const;
  void onInstanceBossKilled(const sim::InstanceBossKilledEvent& killed);
  // The world sealed the boss floor's stair up: the client's instance copy
  // follows once, with a banner, and the shown deepest floor loses the stair.
  void syncBossFightSeal();
  // The drawn stair of the deepest floor, erased or put back as the fight stands.
  void drawBossFloorStair();
  void showDungeonCompletionReward(const sim::DungeonRewardGrantedEvent& reward);
  // The city pad the client placed for its instance, under the hero.
  bool takeEntryPadHere(const sim::HeadlessActor& hero);
  // A stair, an instance pad or the paid portal on the shown floor: a tile
  // the hero is sent to in order to travel through it.
  [[nodiscard]] bool isTravelTile(std::int64_t x, std::int64_t y) const;
  // The same question for many tiles of the hero's floor, its answers gathered once.
  [[nodiscard]] sim::TilePredicate travelTiles() const;
  // The city's paid portal stands on that floor's tile.
  [[nodiscard]] static bool isPaidPortalTile(std::int64_t floorId, std::int64_t x, std::int64_t y);
  // The walk direction of the keys held (a text field's keys are its own),
  // else the joystick's.
  [[nodiscard]] std::optional<WalkDirection> heldWalkDirection() const;
  // Someone of the party, the hero included, is alive on the open instance's floors.
  [[nodiscard]] bool partyAliveInsideActiveInstance() const;
  // Opens the portal's dungeon (or enters the one open) and takes the hero in.
  bool enterInstance(const sim::HeadlessStairLink& portal, const std::string& classId);
  [[nodiscard]] FloorChange::Ports floorChangePorts();
  void show(const std::string& text);
  // A player the presence stopped showing, or who went, is no longer followed.
  void stopFollowingPeer(const std::string& peerId);
  bool planRoute();
  void followRoute();
  void onLocalMoveRejected(const sim::MoveRejectedEvent& rejected);
  // Builds the shown floor's obstacle grid when the floor changed and
  // registers it with the navigation registry.
  void activateFloorNav();
  // Asks the world to open the map chest on the tile when the hero stands within reach.
  bool openChestInReach(std::int64_t x, std::int64_t y);
  // The shown floor's darkness.
  void lightFloor();
  // The atmosphere layers and the camera's post-process, made once.
  void buildAtmosphere();
  void buildScreenOverlays();
  // A grid of the shown floor's map by layer name, or none.
  [[nodiscard]] const sim::TileMatrix* floorGrid(std::string_view layer) const;
  // The world manager's ground items from the world's loot of the shown floor.
  void reloadGroundItems();

  std::shared_ptr<SoloWorld> _solo;
  std::shared_ptr<NetWorldSync> _net;
  std::shared_ptr<NetPresenceLayer> _presence;
  WorldRootHooks _hooks;
  // Before the bridge: its banner and chat ports write here. Held apart, and
  // the dungeon classes' book below too, so that this header, which most of
  // the client includes, need not carry what they include.
  std::unique_ptr<GameHudState> _hudOwner;
  GameHudState& _hudState;
  std::unique_ptr<GameWorldSimBridge> _bridge;
  std::unique_ptr<ClientRuntime> _runtime;
  std::shared_ptr<engine::Component> _mapLayer;
  std::shared_ptr<ActorStage> _actorStage;
  std::shared_ptr<engine::Component> _overlayLayer;
  std::shared_ptr<engine::Component> _hud;
  std::shared_ptr<StatusChipsView> _chipsView;
  std::shared_ptr<TravelVeil> _veil;
  // A floor change asked to build its floor on the frame (placeHero).
  bool _buildAtOnce = false;
  // The map's pictures are drawn by the toolkit whatever services the host installed.
  std::unique_ptr<engine::RasterBackend> _raster;
  std::shared_ptr<GameMap> _gameMap;
  std::unique_ptr<MapObstaclesLayer> _obstacles;
  std::shared_ptr<LowerFloorGhosts> _ghosts;
  std::shared_ptr<MapOverlayLayer> _mapOverlay;
  std::shared_ptr<Sfx> _sfx;
  std::shared_ptr<WorldManager> _worldManager;
  std::shared_ptr<RainLayer> _rain;
  std::shared_ptr<CritterLayer> _critters;
  std::shared_ptr<AmbientCrittersLayer> _ambientCritters;
  std::shared_ptr<NightWispsLayer> _wisps;
  std::shared_ptr<EnhancedLightingLayer> _enhanced;
  std::shared_ptr<DaylightLayer> _daylight;
  std::shared_ptr<DaylightGroundLayer> _daylightGround;
  std::shared_ptr<ScreenFx> _screenFx;
  std::unique_ptr<StormLightning> _storm;
  ImpactFeedback _impact;
  std::shared_ptr<VozavuzovoFogLayer> _vozavuzovoFog;
  std::shared_ptr<VozavuzovoLayer> _vozavuzovoHaunts;
  std::shared_ptr<WardGlyphLayer> _wardGlyphs;
  std::shared_ptr<CaveFogLayer> _caveFog;
  std::shared_ptr<CaveLightLayer> _caveLight;
  std::shared_ptr<FootFxLayer> _footFx;
  std::vector<std::array<std::int64_t, 2>> _huntingGroundTiles;
  // Before the population, which asks it for the floor's NPCs.
  std::unique_ptr<NpcInteraction> _npcs;
  std::unique_ptr<ActionBarState> _actionBar;
  std::shared_ptr<HotbarBindPopupView> _bindPopup;
  std::unique_ptr<QuestBoardState> _questBoard;
  std::unique_ptr<StashScreenState> _stashScreen;
  std::function<void()> _openStashScreen;
  std::unique_ptr<ChestScreenState> _chestScreen;
  std::function<void()> _openChestScreen;
  std::function<void()> _inventoryChanged;
  std::unique_ptr<MarketScreenState> _marketScreen;
  std::unique_ptr<MarketplacePanelState> _marketplacePanel;
  std::unique_ptr<PlayerTradeState> _playerTrade;
  std::unique_ptr<BossChestState> _bossChests;
  std::shared_ptr<BossChestMarker> _bossChestMarker;
  std::unique_ptr<ExchangeScreenState> _exchangeScreen;
  std::unique_ptr<NightReignScreenState> _nightReignScreen;
  std::unique_ptr<ArenaScreenState> _arenaScreen;
  Subscription _nightReignPopup;
  int _pvpBannerOwner = 0;
  std::unique_ptr<SpellbookState> _spellbook;
  std::unique_ptr<ChronicleOverlayState> _chronicle;
  std::shared_ptr<ChronicleView> _chronicleView;
  std::unique_ptr<SkillTreeState> _skillTree;
  std::unique_ptr<CharacterPanelState> _characterPanel;
  // The doll's lesson: this world's character, and whether its sheet was open last frame.
  std::uint64_t _dollCharacter = DollTutorialState::newCharacterToken();
  bool _characterSheetWasOpen = false;
  std::shared_ptr<CharacterPanelView> _characterPanelView;
  std::vector<std::string> _sensedLoreIds;
  std::unique_ptr<WorldPopulation> _population;
  std::unique_ptr<ClientSfxWorldView> _sfxView;
  std::shared_ptr<SpellFxLayer> _spellFx;
  std::shared_ptr<SoulBondLayer> _soulBonds;
  std::shared_ptr<CombatFxLayer> _combatFx;
  std::unique_ptr<SpellPlayback> _spellPlayback;
  std::unique_ptr<Bot> _bot;
  std::unique_ptr<FloorNav> _floorNav;
  std::unique_ptr<BootAssetPreload> _assetPreload;
  std::shared_ptr<ClientObstacleGrid> _shownObstacles;
  std::optional<std::int64_t> _shownObstaclesFloor;
  PathFinder _pathFinder;
  int _joystickX = 0;
  int _joystickY = 0;
  const engine::KeySet* _keys = nullptr;
  FloorChange _floorChange;
  OffscreenThreatTracker _threats;
  ThreatZoomAnimator _threatZoom;
  int _viewZoomPercent = 100;
  std::optional<double> _worldZoomScale;
  bool _wholeView = false;
  // Whether the world is drawn in the centred window of a shared world.
  [[nodiscard]] bool windowedWorld() const { return _net != nullptr && !_wholeView; }
  bool _debugMode = false;
  FrameTimings _frameTimings;
  std::shared_ptr<FpsCounter> _fps;
  std::optional<sim::NetInstanceOpen> _activeInstance;
  std::vector<std::shared_ptr<engine::Component>> _teleportProps;
  std::unique_ptr<InstanceCapacityBook> _capacityOwner;
  InstanceCapacityBook& _capacity;
  std::unique_ptr<sim::Clock> _wallClock;
  std::unique_ptr<sim::DungeonInstanceService> _instances;
  FloorPresentation _presentation;
  // The first floor shown snaps its night overlay; later ones blend.
  bool _firstLighting = true;
  // The dungeon classes whose entry was cooling at the last pad rebuild.
  std::vector<std::string> _coolingEntries;
  double _cooldownCheckSeconds = 0;
  // The instance whose opened exit was announced; a boss death reported
  // twice is told once.
  std::optional<std::string> _exitAnnouncedFor;
  // The up stair of the boss floor while the fight keeps it sealed, and
  // the one to draw again once the boss is dead.
  std::optional<sim::TileXY> _sealedBossStair;
  std::optional<sim::TileXY> _stairToRestore;
  std::optional<std::string> _sealedFor;
  // The instance whose seal the world reported (online, the only news of it).
  std::optional<std::string> _bossFightReportedFor;
  double _clockSeconds = 0;
  // When the travel veil's minimum began to run (below 0: not yet), and
  // whether its change is done so the veil may end.
  double _travelVeiledAt = -1;
  bool _travelEndWanted = false;
  // The frames this world has stepped, and the one its last travel began in.
  std::uint64_t _updates = 0;
  std::optional<std::uint64_t> _travelBeganAtUpdate;
  engine::ChangeNotifier _heroTileChanged;
  engine::ChangeNotifier _frameUpdated;
  std::optional<std::array<std::int64_t, 3>> _heroTileTold;
  MoveRejectionFilter _rejections;
  std::vector<PendingStep> _pending;
  std::optional<ClickMoveRoute> _route;
  // A chest tapped out of reach, opened when the walk to it ends.
  std::optional<sim::TileXY> _pendingChest;
  std::deque<sim::TileXY> _path;
  // The hero is drawn gliding from the start of its step to its end.
  engine::Vector2 _from;
  engine::Vector2 _to;
  engine::Vector2 _drawn;
  double _glide = 1;
  double _glideSeconds = 0.25;
  bool _stairArmed = false;
  // The direction held as a travel moved the hero: while it stays held it
  // walks the hero onto no stair or portal.
  std::optional<WalkDirection> _heldThroughTravel;
};

}  // namespace quill::client
