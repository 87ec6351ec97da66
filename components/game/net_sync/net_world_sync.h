#pragma once
// The game against a world that a server holds. The client keeps its own copy
// of the world (the content pack's floors, as in solo play) and never runs a
// rule in it: the server's word is written into the copy first (where the
// hero, the other players and the monsters stand, their vitals) and the batch
// then goes through the bridge as a local one does, so the world root, the
// hero and the creatures read one world whichever side holds it.
//
// The link is reached only through `RemoteSimLink`, so the game knows nothing
// of sockets; the online flow fills it from the simulation session and feeds
// the session's batches and snapshots here, in the order they came.
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/game/net_sync/net_peer_presence.h"
#include "sim/combat/combat_sheet_snapshot.h"
#include "sim/protocol/sim_message.h"
#include "sim/protocol/wire_json.h"
#include "sim/world/world_rates.h"

namespace quill::sim {
struct FloorDynamicDelta;
struct HeadlessActor;
class HeadlessEventApplier;
}  // namespace quill::sim

namespace quill::client {

class GameWorldRoot;
class SoloWorld;

// What the game asks of, and reads from, its link to a server.
struct RemoteSimLink {
  std::function<bool()> connected;
  // The link's heartbeat has stalled while connected: what the hero does
  // now would reach the server late or not at all.
  std::function<bool()> frozen;
  // A connection was asked for and not given up, also while the link is
  // down and reconnecting.
  std::function<bool()> onlineMode;
  // The actor id the server gave this client; empty before the welcome.
  std::function<std::string()> actorId;
  std::function<void(const sim::SimIntent&)> sendIntent;
  // Asks the server for the floor's world (it answers with a snapshot).
  std::function<void(std::int64_t floorId, const std::string& mapPath)> requestFloorInterest;
  // The world is shown: the server starts taking the player's intents.
  std::function<void()> gameplayReady;
  // What the other players are shown of this one: its hero's pose and the
  // effects of its shots, relayed by the server.
  std::function<void(const sim::wire::Json&)> publishPose;
  std::function<void(const sim::wire::Json&)> publishSpellFx;
  // The co-op room's own road for the same pose (none outside a room): the
  // pose goes there too, named by this client's actor id, so the room's
  // players still hear of this hero while the world's link lags or is down.
  std::function<void(const sim::wire::Json&)> publishRelayPose;
  // The players online as the server last listed them (its roster, else
  // the players of its last snapshot), and how a fresh list is asked for.
  std::function<std::vector<sim::wire::Json>()> onlineRoster;
  std::function<void()> requestOnlineRoster;
  // Whether the world's players are other machines' clients that may stop
  // without a word (a co-op world behind a relay): then a player whose
  // poses stop is hidden until it is heard from again, and this client's
  // hero is heard from while it stands still.
  std::function<bool()> hidesSilentPlayers;
  // Asked with each pose the hero publishes: the server answers with the
  // player's combat state, so a change it made (a buff run out, a shield
  // broken) reaches the sheet without waiting for an event.
  std::function<void()> requestCombatState;
  // The player's PvP choice and the link's count of welcomes: the choice is
  // sent once per change and again after every welcome, since a world the
  // link comes back to (or fails over to) starts every character with PvP on.
  std::function<bool()> pvpEnabled;
  std::function<void(bool)> setPvpEnabled;
  std::function<std::int64_t()> welcomeCount;
};

// The parts of a server's world snapshot the game reads (remote_world_snapshot.h).
struct RemoteWorldSnapshot;

// Where the server last put this client's hero.
struct RemotePose {
  std::int64_t floorId = 0;
  double x = 0;  // world pixels
  double y = 0;
};

class NetWorldSync {
 public:
  // Batches that come before the game view is built are kept, up to a bound;
  // beyond it the oldest go and a fresh snapshot is asked for on attach.
  static constexpr std::size_t kMaxHeldEvents = 4096;
  // A step the server never answered stops holding the hero after this long.
  static constexpr double kStepAnswerSeconds = 1.0;
  // What a server's stream can make the copy hold.
  static constexpr std::size_t kMaxRemotePlayers = 2048;
  static constexpr std::size_t kMaxMonsters = 20'000;
  static constexpr std::size_t kMaxGroundLoot = 20'000;

  explicit NetWorldSync(RemoteSimLink link);
  ~NetWorldSync();
  NetWorldSync(const NetWorldSync&) = delete;
  NetWorldSync& operator=(const NetWorldSync&) = delete;

  // A batch of the server's events, in its order.
  void applyEvents(const std::vector<sim::SimEvent>& events);
  void applySnapshot(const RemoteWorldSnapshot& snapshot);
  // The link came back to a world that restarted: what only the old process
  // knew is closed in the game.
  void serverRestarted();

  // The server's day clock and the lands where it rains, as its welcome gave
  // them: the copy's darkness and rain are the server's, held until a copy
  // is bound. Later changes come as events. Names that are not rain lands
  // are ignored.
  void useWorldSky(std::int64_t dayNightOriginMs, const std::vector<std::string>& rainingLands);
  // The server's world rates, as its welcome gave them: what the copy shows
  // of the world (the regeneration an item card promises) is the server's
  // difficulty and rates, not a world of one's own. Held until a copy is bound.
  void useWorldRates(const sim::WorldRates& rates);

  // The copy the game shows: its own monsters go (the server's come in their
  // place) and the hero stands where the server last put it.
  void bindWorld(std::shared_ptr<SoloWorld> world);
  // The world root over that copy; what was held is applied, and the hero's
  // floor is asked for.
  void attach(GameWorldRoot& root);
  void detach(const GameWorldRoot& root);

  // A frame: the copy's clock, by which the hero's steps are paced.
  void update(double dt);
  // The hero asked for a step: no next one until the server answered.
  void stepSent();
  void onLocalFloorChanged(std::int64_t floorId);
  // The floors the view keeps built around the hero: its floor and the
  // floors its stairs lead to. What the copy holds of any other floor (its
  // monsters, the piles it kept aside) goes: the server sends a floor's
  // world afresh when the hero comes to it, and a long walk through many
  // floors must not keep them all.
  void refreshFloorInterestWindow(std::int64_t floorId, const std::vector<std::int64_t>& otherFloorIds);
  // The hero asked the server for something: a ranged attack is remembered
  // until the server's hit shows its shot (here and to the others).
  void intentSent(const sim::SimIntent& intent);

  // Another player's pose and spell effect, as the server relayed them. A
  // pose of a player the server has not placed, one of another floor than
  // the server's or more than a step from it is dropped: only the server
  // moves players. An effect of this client's own, or of a floor not
  // shown, is dropped. A pose that came by the co-op room's relay is read
  // the same way, so it cannot move anyone the world did not.
  void applyPeerPose(const sim::wire::Json& pose);
  void applyPeerSpellFx(const sim::wire::Json& fx);
  // The last pose shown of another player, by the server's actor id.
  [[nodiscard]] const PeerPose* peerPose(const std::string& actorId) const;
  // How long a player not heard from (no pose, no step, no travel) is still
  // shown, where the world hides silent players.
  static constexpr double kSilenceHideSeconds = 2.5;
  // Whether another player is hidden for its silence: shown again at its
  // next pose or move.
  [[nodiscard]] bool silent(const std::string& actorId) const;
  // Ranged attacks of the hero still waiting for the server's hit.
  static constexpr std::size_t kMaxPendingShots = 16;
  static constexpr double kShotAnswerSeconds = 2.0;

  [[nodiscard]] const RemoteSimLink& link() const { return _link; }
  [[nodiscard]] bool connected() const { return _link.connected && _link.connected(); }
  // True while the hero's input would be lost: the link is connected but
  // frozen, or set to connect but not connected (reconnecting).
  [[nodiscard]] bool linkBlocksInput() const {
    if (connected()) return _link.frozen && _link.frozen();
    return _link.onlineMode && _link.onlineMode();
  }
  [[nodiscard]] std::string actorId() const { return _link.actorId ? _link.actorId() : std::string(); }
  [[nodiscard]] const std::optional<RemotePose>& serverHeroPose() const { return _heroPose; }
  // The floor the server holds another player on; none when it holds none of that id.
  [[nodiscard]] std::optional<std::int64_t> heldPlayerFloor(const std::string& actorId) const;
  // The walk speed (pixels a second) the server last published for another
  // player's step; before its first, its sheet's; else 0.
  [[nodiscard]] double walkSpeedOf(const std::string& actorId) const;
  // Another player's combat sheet as the world published it, by actor id:
  // the whole sheet when the world sent one, else one made from the level
  // the world gives the player; none before either. The copy's combat
  // lookup answers with the same sheet, so the copy never reads a peer as
  // the level-1 stranger of its default.
  [[nodiscard]] const sim::CombatSheetSnapshot* sheetFor(const std::string& actorId) const;

  // Tests look inside through these.
  // The floors kept built around the hero (see refreshFloorInterestWindow).
  [[nodiscard]] const std::vector<std::int64_t>& interestFloorIds() const { return _interestFloorIds; }
  [[nodiscard]] std::size_t pendingShotCount() const { return _pendingShots.size(); }
  [[nodiscard]] std::size_t heldEventCount() const { return _held.size(); }
  // Other players the copy holds, by the server's actor id.
  [[nodiscard]] std::size_t remotePlayerCount() const { return _remotePlayers.size(); }
  // Whether another player fights other players, as its sheet or its last
  // switch said; none before either. The client records each peer's flag
  // and decides nothing by it (the world settles every hit, and targeting
  // reads the player's own switch).
  [[nodiscard]] std::optional<bool> pvpEnabledOf(const std::string& actorId) const;
  // The looks kept of players that arrivals brought, by the rule the server
  // keeps them by; at most sim::kActorLookMemory.
  [[nodiscard]] std::size_t keptLookCount() const { return _looks.size(); }
  [[nodiscard]] std::size_t keptSheetCount() const { return _keptSheets.size(); }

 private:
  void mirror(const sim::SimEvent& event);
  // The world's quest answers in the copy's quest log; false for any other event.
  bool mirrorQuestLog(sim::HeadlessDungeonState& w, const sim::SimEvent& event);
  static void holdCrowdControl(sim::HeadlessActor& actor, const sim::ActorDamagedEvent& hit);
  // Raises the hero's pools as the server's sheet rebuild does after a level or a class.
  static void followServerMaxima(const sim::HeadlessDungeonState& world, sim::HeadlessActor& hero);
  void noteFailedEvent(const sim::SimEvent& event, const std::exception& error);
  void applySky();
  // What the batch grants and takes (loot, gold, the bag and gear) written
  // into the copy, the server's events for this client's player into the
  // hero.
  void applyGrants(const std::vector<sim::SimEvent>& events);
  // placeHeroAnyway: the copy's hero is put where the snapshot says whatever its
  // reason (the copy was just bound: its hero stands where the client's own
  // data put it, not where the server did).
  void mirrorSnapshot(const RemoteWorldSnapshot& snapshot, bool placeHeroAnyway = false);
  // The class the world gave the hero (kept when it has one) and the
  // teleport stones it woke, from a snapshot's actor.
  void takeCharacterRecords(const sim::wire::Json& actor, sim::HeadlessActor& hero);
  // The snapshot's instance opens in the view (unless shown already), and
  // one the view still shows closes when the snapshot names none. Held
  // until the view is there.
  void applyInstance(const sim::wire::Json& instance);
  // The bag and gear of the first snapshot that carries them, as the bag
  // event the game knows, applied with the events (held until they are).
  void hydrateBag(const RemoteWorldSnapshot& snapshot);
  // The copy's door at a tile takes the server's state; false when it had
  // it already, or the tile holds no door that can take that gid.
  bool setDoor(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t gid);
  // The door states a snapshot carries, for the floors it covers.
  [[nodiscard]] std::vector<sim::SimEvent> mirrorFloorDynamics(const RemoteWorldSnapshot& snapshot);
  // The piles a snapshot lists, into the copy; those the copy holds on the
  // floors it covers but it does not list are gone. Returned as the spawn
  // and removal events they are, for the view.
  [[nodiscard]] std::vector<sim::SimEvent> mirrorGroundLoot(const RemoteWorldSnapshot& snapshot);
  // The same door states into the game map's copy of the floor, when the
  // map holds that floor built: its obstacle rows and the holes onto the
  // floors below follow them, and its revision the server's.
  void applyToFloorRuntime(const sim::FloorDynamicDelta& delta, const RemoteWorldSnapshot& snapshot);
  // The copy's actor id for an actor of the server: "local" for this client's.
  [[nodiscard]] std::string mirrorId(const std::string& actorId) const;
  [[nodiscard]] bool isHero(const std::string& actorId) const;
  sim::HeadlessActor* place(const std::string& actorId, std::int64_t floorId, double x, double y);
  // Puts another player's figure at once where the world copy holds it.
  void snapRemoteFigure(const std::string& actorId, double x, double y);
  void placeHero(std::int64_t floorId, double x, double y);
  void heroReadyIn(double seconds);
  void upsertMonster(const sim::EntitySnapshotEvent& e);
  // The townsfolk's steps: the copy stands each NPC where the server has it.
  void mirrorNpc(sim::HeadlessDungeonState& w, const sim::NpcSnapshotEvent& e);
  void removeRemotePlayer(const std::string& actorId);
  // The floor a player's last travel, revival or arena start put it on:
  // until its next one (or it leaves) a snapshot row or arrival that still
  // places it on another floor is older news and is dropped.
  void pinFloor(const std::string& actorId, std::int64_t floorId);
  [[nodiscard]] bool pinnedElsewhere(const std::string& actorId, std::int64_t floorId) const;
  // An arrival's look, kept; one without a look takes the look kept of it,
  // which the server left out because this client keeps it.
  void applyArrivalLook(const sim::ActorJoinedEvent& e, sim::HeadlessActor& a);
  void followHero();
  void publishHeroPose(double dt);
  void publishPvpIfChanged();
  // The hero's own shot the server confirmed by a hit: flown here and
  // published to the others.
  // The hero's shots the server confirmed hit: their numbers are held while
  // the batch is applied, and shown when each shot lands.
  [[nodiscard]] std::vector<std::int64_t> holdConfirmedShotHits(const std::vector<sim::SimEvent>& events);
  // The hero's accepted ground slam and leap, told to the other players so
  // their screens throw its figure into the air as this one does.
  void publishOwnFlights(const std::vector<sim::SimEvent>& events);
  void showConfirmedShots(const std::vector<sim::SimEvent>& events, const std::vector<std::int64_t>& held);

  RemoteSimLink _link;
  std::shared_ptr<SoloWorld> _world;
  std::unique_ptr<sim::HeadlessEventApplier> _applier;
  GameWorldRoot* _root = nullptr;
  std::deque<sim::SimEvent> _held;
  bool _droppedHeld = false;
  std::unique_ptr<RemoteWorldSnapshot> _heldSnapshot;
  // The last snapshot's instance while there is no view to open it in.
  std::unique_ptr<sim::wire::Json> _heldInstance;
  std::optional<RemotePose> _heroPose;
  struct Sky {
    std::int64_t dayNightOriginMs = 0;
    std::vector<std::string> rainingLands;
  };
  std::optional<Sky> _sky;
  std::optional<sim::WorldRates> _rates;
  // The server's bag came once: later snapshots keep what the batches said since.
  bool _bagHydrated = false;
  std::size_t _failedEvents = 0;
  // The other players the copy holds, with the walk speed of their last step.
  std::unordered_map<std::string, double> _remotePlayers;
  // The look of each player an arrival brought, kept when the player leaves
  // the view, so that it may come back without it.
  std::unordered_map<std::string, sim::CharacterPieceAppearance> _looks;
  // Poses of the other players, bounded by the players the copy holds.
  std::unordered_map<std::string, PeerPose> _peerPoses;
  PosePublisher _posePublisher;
  // The look the last full pose carried: poses leave it out until it changes
  // (or the link connects again), and the server relays the look it last had.
  std::optional<sim::CharacterPieceAppearance> _lastPublishedAppearance;
  // The PvP choice last sent, with the welcome it was sent after.
  std::optional<std::pair<bool, std::int64_t>> _lastPvpPublication;
  // Peers' spell effects are played at a bounded rate each.
  PeerFxRateGate _fxGate;
  double _fxClock = 0;
  struct PendingShot {
    std::int64_t entityId = 0;
    std::string kind;
    double age = 0;
  };
  std::deque<PendingShot> _pendingShots;
  std::vector<std::int64_t> _interestFloorIds;
  // Bounded by the players the copy holds.
  std::unordered_map<std::string, std::int64_t> _pinnedFloors;
  // Seconds since each held player was last heard from.
  std::unordered_map<std::string, double> _silence;
  void heardFrom(const std::string& actorId);
  // Peers' sheets, bounded by the players the copy holds.
  std::unordered_map<std::string, sim::CombatSheetSnapshot> _peerSheets;
  std::unordered_map<std::string, bool> _peerPvpEnabled;
  // Every sheet the world sent of another player, kept by the rule the
  // server keeps them by (as looks are), so one who comes back into view
  // without it has it again; at most sim::kActorLookMemory.
  std::unordered_map<std::string, sim::CombatStateEvent> _keptSheets;
  void keepSheet(const sim::CombatStateEvent& sheet);
  void takeWholeSheet(const sim::CombatStateEvent& sheet);
  void takePeerSheet(sim::CombatSheetSnapshot sheet);
  void takePeerLevel(const std::string& actorId, std::int64_t level);
  [[nodiscard]] bool hidesSilentPlayers() const { return _link.hidesSilentPlayers && _link.hidesSilentPlayers(); }
};

}  // namespace quill::client
