#pragma once
// One world of the simulation server and the players in it: the envelope of
// the simulation link on the server side. Transports hand it one message
// text at a time; it answers through each connection's link. Everything runs
// on the server's one loop thread.
//
// A player is a session keyed by character: it outlives its connection for a
// grace time, so a client that lost its link resumes with the batches it
// missed. Event batches are numbered per session from 1 and kept in a bounded
// log until acknowledged.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/sim_message.h"
#include "sim/protocol/wire_json.h"
#include "sim/server/actor_id_memory.h"
#include "sim/server/chat_authority.h"
#include "sim/server/intent_log.h"
#include "sim/server/login_queue.h"
#include "sim/server/night_reign_delivery_plan.h"
#include "sim/server/pose_relay_gate.h"
#include "sim/server/viewer_grid.h"
#include "sim/server/step_phases.h"
#include "sim/server/viewer_move_budget.h"
#include "sim/world/world_rates.h"

namespace quill::sim {

class AccountStashStore;
class ActorLockTable;
class Clock;
class MemoryAccountStashStore;
class SheetFirstStashStore;
class ShopPurchaseCoordinator;
class SocialCoordinator;
class WhisperDirectory;
class StashCoordinator;
class MemoryTradeTransactionStore;
class MarketplaceCoordinator;
class MarketplaceStore;
class MemoryMarketplaceStore;
class TradeCoordinator;
class TradeTransactionStore;
struct TradeParticipant;
struct ActorJoinedEvent;
struct HeadlessActor;
struct SimSocialRequestMessage;
class ShardWorld;
class WorldSimLog;
struct SimHelloMessage;
struct ClientFrame;
struct ContentVersionSet;
struct FriendPresence;

// A connection as the shard sees it.
class SimClientLink {
 public:
  virtual ~SimClientLink() = default;
  // One message; the transport frames it. A link whose peer reads too slowly
  // drops itself instead of queueing without bound.
  virtual void sendText(std::string text) = 0;
  // Closes after what was sent so far; the transport then calls detach.
  virtual void close() = 0;
  [[nodiscard]] virtual std::string peer() const = 0;
};

// Who a verified token names. The name and the administrator right come
// from the account store, never from the client.
struct SimPlayerIdentity {
  std::string accountId;
  std::string characterId;
  std::string sessionId;
  std::string name;
  bool isAdmin = false;
  // The world the character lives in; empty where the services keep no worlds.
  std::string worldId;
  // When the token of the session was issued, so a reset that voids the
  // sessions before a moment can find them among the players.
  std::int64_t sessionIssuedAtMs = 0;
};

// What a shard needs of the server around it; the stores sit behind it.
class ShardServices {
 public:
  virtual ~ShardServices() = default;
  // None for a forged, expired or revoked token, or one for another character.
  [[nodiscard]] virtual std::optional<SimPlayerIdentity> authenticate(
      const std::string& token, const std::optional<std::string>& characterId) = 0;
  // The stored sheet (an empty object for a new character). Throws on a store failure.
  [[nodiscard]] virtual wire::Json loadSheet(const SimPlayerIdentity& player) = 0;
  // False when the store failed; the failure is the store's to log.
  [[nodiscard]] virtual bool saveSheet(const SimPlayerIdentity& player, const wire::Json& sheet) = 0;
  // True when a sheet saveSheet took for the player is kept for good only
  // once the player's own machine has written it (a co-op guest, whose save
  // lives there) and says so through SimShard::sheetStoredElsewhere.
  [[nodiscard]] virtual bool storedOnlyWhenAcknowledged(const SimPlayerIdentity& player) {
    (void)player;
    return false;
  }
  // Takes the character's lease for this session, replacing an older one of
  // the same account; false when the store refuses.
  [[nodiscard]] virtual bool acquireLease(const SimPlayerIdentity& player) = 0;
  virtual void releaseLease(const SimPlayerIdentity& player) = 0;
  // A closing world hands its players on: the character may then move to
  // another world for a while, with the same session (world failover).
  virtual void grantMigration(const SimPlayerIdentity& player) { releaseLease(player); }
  // The server's friendships, shared by all its shards; none: no social actions.
  [[nodiscard]] virtual SocialCoordinator* social() { return nullptr; }
  // Whispers between the server's shards; none: a whisper reaches only the
  // players of its own shard.
  [[nodiscard]] virtual WhisperDirectory* whispers() { return nullptr; }
  // The account stashes, shared by all shards; none: the shard keeps its own
  // in memory for as long as it lives.
  [[nodiscard]] virtual AccountStashStore* stashStore() { return nullptr; }
  // Commits trades on the very sheets loadSheet and saveSheet keep; none:
  // the shard keeps a copy of its players' sheets in memory for trades and
  // saves what a trade committed through saveSheet.
  [[nodiscard]] virtual TradeTransactionStore* tradeStore() { return nullptr; }
  // The market all shards share, committing with the same sheets and
  // stashes; none: the shard keeps a market of its own in memory.
  [[nodiscard]] virtual MarketplaceStore* marketplaceStore() { return nullptr; }
  // Moves a character of another world into this one when its world granted
  // the move and the name is free here; false otherwise.
  [[nodiscard]] virtual bool adoptCharacter(const SimPlayerIdentity& player, const std::string& worldId) {
    (void)player;
    (void)worldId;
    return false;
  }
  // A whisper to a name no player of this world has, for the servers of the
  // cluster to hand to that player (SimShard::deliverRelayedWhisper); false
  // when there is no cluster, and the world answers "unknown_player".
  [[nodiscard]] virtual bool relayWhisper(const ChatEvent& line) {
    (void)line;
    return false;
  }
  // A party message for the other worlds of the cluster: an invitation
  // by name that no player here answers to, and the answers to one (see
  // SimShard::deliverRelayedParty). False when there are no other worlds:
  // the invitation then finds nobody.
  [[nodiscard]] virtual bool relayParty(const wire::Json& message) {
    (void)message;
    return false;
  }
  // A boss summoned in the world `worldId`: a notice every player of the
  // cluster sees, so the other worlds (of this server and of the others)
  // are told (SimShard::deliverRelayedNotice).
  virtual void relayBossSummoned(const std::string& worldId, const BossSummonedEvent& notice) {
    (void)worldId;
    (void)notice;
  }
  // An administrator started the night reign in the world `worldId` at
  // `startsAtMs`: the other worlds start theirs at the same instant, so each
  // tells its own players of it (SimShard::deliverRelayedNightReignStart).
  virtual void relayNightReignStart(const std::string& worldId, std::int64_t startsAtMs) {
    (void)worldId;
    (void)startsAtMs;
  }
};

struct SimShardOptions {
  std::string shardId = "world-1";
  std::size_t maxPlayers = 500;
  LoginQueue::Options loginQueue;
  std::size_t replicationLogDepth = 256;  // batches kept per player
  double reconnectGraceSeconds = 30;
  double inactivitySeconds = 900;
  double intentsPerSecond = 40;
  double intentBurst = 80;
  // Refused intents after which a connection counts as a flood and is closed.
  std::int64_t floodLimit = 400;
  WorldRates rates;
  std::int64_t dayNightOriginMs = 0;
  std::int64_t minClientSimVersion = 1;
  // A player's unchanged pose is relayed again after this long, so the
  // others can tell a player whose client stopped from one standing still;
  // 0: never (a crowd's quiet players cost nothing). Its viewers are then
  // all who hold it, not only those near.
  double poseKeepAliveSeconds = 0;
};

class SimShard {
 public:
  using ClientId = std::uint64_t;

  // The shard owns the world; the services, clock, log and recorder outlive it.
  SimShard(std::unique_ptr<ShardWorld> world, ShardServices& services, const Clock& clock, WorldSimLog& log,
           SimShardOptions options, IntentRecorder* recorder = nullptr);
  ~SimShard();
  SimShard(const SimShard&) = delete;
  SimShard& operator=(const SimShard&) = delete;

  [[nodiscard]] const std::string& shardId() const noexcept { return _options.shardId; }
  [[nodiscard]] const std::string& epoch() const noexcept { return _epoch; }
  [[nodiscard]] std::int64_t currentTick() const;
  [[nodiscard]] ShardWorld& shardWorld() noexcept { return *_world; }
  [[nodiscard]] std::size_t playerCount() const noexcept { return _sessions.size(); }

  ClientId attach(std::shared_ptr<SimClientLink> link);
  // The character's own machine has written its sheet of this revision (or
  // a later one): what it put on the ground before that sheet may be taken.
  void sheetStoredElsewhere(const std::string& characterId, std::int64_t sheetRevision);
  // One message text. Bad input is refused with a "sim_error"; a failure
  // while handling it is that player's fault, never the shard's.
  void receive(ClientId client, std::string_view text);
  // A message already read (the registry reads the hello to pick the shard).
  void receiveFrame(ClientId client, const ClientFrame& frame);
  // The transport closed. The player stays for the grace time, counted
  // from when the client was last heard: a connection dropped for its
  // silence has used `silentSeconds` of it already.
  void detach(ClientId client, double silentSeconds = 0);

  // One fixed step of the world and its delivery, then the clock-driven
  // housekeeping (combat-state coalescing, grace and inactivity). Throws
  // only when the world itself fails; the registry then replaces the shard.
  void tick();
  [[nodiscard]] const StepPhases& lastStepPhases() const noexcept { return _lastPhases; }

  // The drain notice to every player, then, at 0 seconds, the move to another
  // world. From the first notice the world admits no new sign-ins; its
  // players' reconnects still come in.
  void announceDrain(std::int64_t remainingSeconds);
  [[nodiscard]] bool closing() const { return _closingWorld; }
  // A whisper another server relayed (ShardServices::relayWhisper): to the
  // player named `toName` when it plays here; false when none does.
  bool deliverRelayedWhisper(const ChatEvent& line);
  // A party message of another world (ShardServices::relayParty): an
  // invitation to a player here, or the word on one a player here sent.
  // A message about nobody here, or one that makes no sense, changes nothing.
  void deliverRelayedParty(const wire::Json& message);
  // A boss summon notice of another world (ShardServices::relayBossSummoned)
  // to every player here; it is not relayed again.
  void deliverRelayedNotice(const BossSummonedEvent& notice);
  // Another world's administrator start (ShardServices::relayNightReignStart):
  // this world's reign starts then too, and its status tells the players
  // here; one already held or already past changes nothing. Not relayed again.
  void deliverRelayedNightReignStart(std::int64_t startsAtMs);
  // Saves every player and closes every connection without a fatal error,
  // so clients reconnect (to this server's next shard, or elsewhere).
  void evacuate();
  // Saves every player now; the number that failed.
  std::size_t saveAll();
  // The account's sessions issued before `issuedBeforeMs` were voided (a
  // password reset, an account deletion): each such player is saved and
  // leaves, and a connected one is told with a fatal "invalid token", as
  // its next sign-in with that token would be. The number that left.
  std::size_t endSessionsOf(const std::string& accountId, std::int64_t issuedBeforeMs);
  // The one session signed out (the account service's logout): its player
  // is saved and leaves as above. The number that left.
  std::size_t endSession(const std::string& accountId, const std::string& sessionId);
  // The character's lease for this session was taken by another server
  // (this one was paused or cut off meanwhile): the player leaves at once,
  // unsaved, since the other server plays it now, and a connected one is
  // told with a fatal "signed in on another device or session expired".
  // False when no such session plays here.
  bool endTakenSession(const std::string& characterId, const std::string& sessionId);
  // The determinism record's last line; the world's hash.
  std::uint64_t endRecording();

  // Sends every player's pending events as one batch; the tick ends with it.
  void flush();

  // Where a player's friend is, for the friend teleport: not friends (also
  // for a requester without a connection or an empty friend id), offline,
  // connected to another world, or online here with its actor id.
  [[nodiscard]] FriendPresence friendPresenceFor(const std::string& requesterActorId,
                                                 const std::string& friendAccountId) const;

  // For tests and tools: the batch number last sent to a character.
  [[nodiscard]] std::int64_t lastBatchSeqOf(const std::string& characterId) const;

 private:
  // A logged event that a catch-up must ask again whether its receiver may
  // have: the night reign's rules that read where the receiver stands.
  struct PlacedRule {
    std::size_t begin = 0, end = 0;  // the event's text within the batch's items
    NightReignDeliveryPlan::Rule rule;
  };
  struct Batch {
    std::int64_t seq = 0;
    std::int64_t tick = 0;
    std::string eventsInner;        // the list's items, comma-joined, without brackets
    std::vector<PlacedRule> rules;  // empty for nearly every batch
  };
  struct Session {
    SimPlayerIdentity identity;
    std::string actorId;
    std::shared_ptr<const wire::Json> sheet;  // as last loaded or saved
    ClientId client = 0;
    std::int64_t nextBatchSeq = 1;
    std::int64_t ackedBatchSeq = 0;
    std::deque<Batch> log;
    // The tick of the newest batch the log no longer holds (0: none dropped),
    // so a catch-up by tick knows whether the log still reaches back to it.
    std::int64_t droppedThroughTick = 0;
    std::string pending;  // events not yet in a batch, comma-joined
    std::vector<PlacedRule> pendingRules;
    bool ready = false;
    bool announced = false;
    double disconnectedAt = -1;
    double lastActiveAt = 0;
    bool inactivityWarned = false;
    // Where the player's view of the monsters was last brought up to date:
    // its client holds the latest state of every monster within the view
    // range of this point (see refreshViews).
    bool viewSet = false;
    std::int64_t viewFloor = 0, viewX = 0, viewY = 0;
    // Where the actor stood at the end of the last step (or its arrival),
    // and at the end of the one before.
    bool placed = false;
    std::int64_t atFloor = 0, atX = 0, atY = 0;
    bool wasPlaced = false;
    std::int64_t wasFloor = 0, wasX = 0, wasY = 0;
    // The look of each player as its last arrival reached this player's
    // client (a hash of its written form), kept by the rule the client keeps
    // looks by (kActorLookMemory), so one seen again with the same look is
    // sent where it stands without it.
    ActorIdMemory<std::uint64_t> looksSent;
    // The version of each player's combat sheet this client was last sent,
    // kept by the same rule: its client keeps the sheets it took, so one
    // seen again with the same sheet is introduced without it. The low 32
    // bits of the version tell it: the same low bits on another sheet take
    // four billion changes on the shard in between.
    ActorIdMemory<std::uint32_t> sheetsSent;
    // Which of the player's poses go on to its viewers, and the last one that went.
    PoseRelayGate poseGate;
    // Until when (the shard's seconds) the step its viewers were last sent
    // of it lasts: while it does, their clients draw it walking.
    double walkingUntil = -1;
    // How many chat lines the player may still say before it must wait.
    ChatFloodGate chatGate;
    // The pose as it was last relayed (stamped, with the sender's id): a
    // client that meets the player later is sent it, placed where the
    // player stands then, or it would draw the figure bare and facing the
    // default way until the player's next turn.
    std::shared_ptr<const wire::Json> lastPose;
    // The poses of the players the pending batch introduces to this client,
    // sent after that batch: its client drops a pose of a player it does
    // not hold yet.
    std::vector<std::shared_ptr<const std::string>> posesOwed;
    // The moves of farther players this client is yet to be sent.
    ViewerMoveBudget moveBudget;
    // The poses of farther players it is yet to be sent, by the same rules
    // at a slower pace: each the latest its player relayed.
    ViewerMoveBudget poseBudget;
    // Within this many tiles another player's moves and poses reach the
    // client at once: fewer the more players crowd around it (see
    // measureNearRing), so a crowd is not all sent at the pace of the few
    // beside it.
    std::int64_t nearTiles = 6;
    // Which clients hold this player, by their session's slot: the viewer
    // slot's generation, shifted, with the low bit set once the client was
    // introduced to it (name, look, hit points and true tile) and clear
    // while it holds only what an event about it placed. A client holds the
    // players in its view and no others; every event about a player it
    // holds reaches it, so it holds each where it stands (refreshPlayerViews
    // keeps this, sendSnapshot starts it over). Kept on the held player's
    // side, so delivering one player's event reads one row.
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    std::vector<std::uint32_t> heldBy;
    // Announced and not invisible, as of the last step.
    bool shown = false;
    // The last step at most walked it a tile on the same floor, changing
    // nothing else of how others see it.
    bool walkedOnly = false;
    // Its client was sent a whole snapshot of its view: the next step
    // settles it with every player near, even if it stands still by then.
    bool settleViews = false;
    // The combat sheet last built of this player (at `sheetStep`, with the
    // health it had then; `sheetText` once written), which the clients that
    // hold it have been sent unless `sheetChanged`. The next goes to them
    // only when it differs in more than the health and mana of the moment:
    // the world's hits, heals and casts tell them those.
    std::optional<CombatStateEvent> sheetShown;
    std::int64_t sheetHp = 0, sheetMaxHp = 0;
    // Numbers each change, so a client's copy is known by its number.
    std::uint64_t sheetVersion = 0;
    std::string sheetText;
    std::int64_t sheetStep = -1;
    bool sheetChanged = false;
    // Tells this stay in the world from an earlier or later one of the same character.
    std::uint64_t serial = 0;
  };
  struct Connection {
    std::shared_ptr<SimClientLink> link;
    std::string characterId;  // empty before an accepted hello
    double tokens = 0;
    double refilledAt = 0;
    std::int64_t refused = 0;
    double combatStateAt = -1;
    bool combatStatePending = false;
    bool closing = false;
  };

  [[nodiscard]] double now() const;
  void send(ClientId client, const wire::Json& message);
  void sendError(ClientId client, std::string_view message, bool fatal, std::optional<std::string_view> code = {});
  void closeClient(ClientId client);

  void handle(ClientId client, Connection& c, const ClientFrame& frame);
  void handleHello(ClientId client, Connection& c, const SimHelloMessage& hello);
  void helloRefused(const Connection& c, std::string_view reason);
  void admit(ClientId client, Connection& c, const SimHelloMessage& hello, const SimPlayerIdentity& who);
  // A new character's first entry settles it in the land its player chose
  // at creation: it starts in that land's town and wakes there after a fall.
  void settleNewCharacter(const std::string& actorId, const std::string& landId);
  void resume(ClientId client, Connection& c, Session& s, const SimHelloMessage& hello);
  void welcome(ClientId client, const Session& s);
  [[nodiscard]] static ContentVersionSet welcomeContentVersions();
  // The connection's tokens for an intent, pose or effect (one) or a request (more); false when
  // the message is refused (and the connection closed once it keeps flooding).
  [[nodiscard]] bool takeToken(ClientId client, Connection& c, const Session& s, double cost = 1);
  void handleIntent(ClientId client, Connection& c, Session& s, const ClientFrame& frame);
  void runIntent(Session& s, const SimIntent& intent);
  // A whisper to nobody of this shard goes to the server's other shards; the
  // refusal becomes the speaker's copy of the line when one takes it.
  void whisperElsewhere(const Session& s, const ChatIntent& chat, std::vector<SimEvent>& events);
  // Stash requests, trades and quill-coin carts go to their coordinators,
  // which answer when they have committed.
  [[nodiscard]] bool routeEconomyIntent(ClientId client, Session& s, const SimIntent& intent);
  void handleLogout(ClientId client, Session& s);
  void handleCheckpoint(ClientId client, Session& s);
  void handleSocialRequest(ClientId client, Session& s, const SimSocialRequestMessage& request);
  // Announces the player to its friends and sends it its friendships.
  void joinSocial(Session& s);
  void leaveSocial(Session& s);
  void sendSnapshot(ClientId client, Session& s, std::string_view reason);
  [[nodiscard]] wire::Json playerJson(const std::string& actorId) const;
  // The snapshot's record of the instance a player is in or belongs to; null for none.
  [[nodiscard]] wire::Json instanceJsonFor(const HeadlessActor& a) const;
  // Puts the world's name, level and health of the sender into a pose it
  // relays, in place of whatever the sender claimed.
  void stampWorldStanding(const Session& s, wire::Json& pose) const;
  void playerFault(ClientId client, const std::string& what);
  // Hands a whisper to a name not in this world to the cluster; true when it went.
  bool relayedElsewhere(Session& s, const ChatIntent& chat);
  // Saves and lets go each of these characters, telling a connected one its token is void.
  std::size_t endVoided(const std::vector<std::string>& characterIds);
  void markReady(Session& s);

  // Every event to its audience, into each receiver's pending batch.
  void deliver(const std::vector<SimEvent>& events, const Session* origin);
  void appendBatch(Session& s, std::string inner, std::vector<PlacedRule> rules);
  // One event's text into the player's pending batch; a rule is kept when
  // a catch-up must ask it again.
  static void appendPending(Session& s, std::string_view text, const NightReignDeliveryPlan::Rule* rule);
  void dropLoggedBatch(Session& s);
  // The logged batch's items that the player may have now (its position read now).
  [[nodiscard]] std::string catchupItems(const Session& s, const Batch& b) const;
  // The logged batches after the player's last acknowledged batch or tick as
  // one catch-up; false when the log no longer reaches back that far.
  [[nodiscard]] bool sendCatchup(ClientId client, Session& s, const SimHelloMessage& hello);
  // Sends each player the monsters and townsfolk that came into its view
  // since it moved.
  void refreshViews();
  // Whether a townsman's step is one the viewer's view holds, by the tile
  // it reached or the one it left.
  [[nodiscard]] static bool npcStepInView(const Session& viewer, const NpcSnapshotEvent& step);
  // Each client that a step brought another player into or out of view of
  // is introduced to it or told that it left.
  void refreshPlayerViews(const std::vector<Session*>& stepped);
  enum class Held : std::uint8_t { none, placed, introduced };
  [[nodiscard]] static Held heldState(const Session& viewer, const Session& subject);
  static void setHeld(const Session& viewer, Session& subject, Held held);
  // The texts that introduce one player to a client: its arrival, whole
  // and without its look, and a travel with its hit points.
  struct Arrival {
    std::string whole, bare, travel;
    std::uint64_t look = 0;
    // The player's last pose, where it stands now; none before its first.
    std::shared_ptr<const std::string> pose;
  };
  [[nodiscard]] static Arrival arrivalOf(ActorJoinedEvent joined, const HeadlessActor* a);
  // The subject's last relayed pose as one who meets it now is sent it: on
  // the tile the world holds it on, with the world's word of its standing
  // and gear as they are now. None when it never posed or is not in the world.
  [[nodiscard]] std::shared_ptr<const std::string> meetingPoseOf(const Session& subject) const;
  // The arrival's look as the viewer's client will hold it; true when it
  // holds that look already.
  static bool rememberLook(Session& viewer, const std::string& actorId, const Arrival& arrival);
  void introduce(Session& viewer, Session& subject, const Arrival& arrival);
  // A player's open-world standing to a client that meets it after the word
  // of its last attack went out: nothing for a peaceful one.
  void tellStanding(Session& viewer, const std::string& subjectId);
  // The player's combat sheet as the world holds it now, built at most once
  // a step while its health stands; false for a player not in the world.
  bool refreshSheet(Session& subject);
  // That sheet's text, written only when it is sent.
  [[nodiscard]] const std::string& sheetTextOf(Session& subject);
  // The sheet to every client that holds the player, when it changed since
  // they were last sent one.
  void publishSheet(Session& subject);
  // The player's sheet to one client, remembered as its client will keep it.
  void sendSheet(Session& viewer, Session& subject);
  // Each player's sheet looked at again, a share of the players each step,
  // so a change reaches those who hold it within a second.
  void publishSheets();
  [[nodiscard]] static bool inView(const Session& viewer, std::int64_t floorId, std::int64_t x, std::int64_t y);
  void takeSlot(Session& s);
  void releaseSlot(const Session& s);
  void setView(Session& s, const HeadlessActor& a);
  static void place(Session& s, const HeadlessActor* a);
  void flushSession(Session& s);
  void releaseHeldMoves();
  // The held poses due now, each after the batch that carries its player's
  // move there.
  void releaseHeldPoses();
  // The players within `radius` tiles of a point, as the last step left
  // them (the grids follow the roster: rebuilt when it changed).
  template <class F>
  void playersNear(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t radius, F&& f);
  void buildGrids();
  // A fresh mark for _visited.
  std::uint32_t nextVisit();
  // The viewer's near ring for the crowd now around it.
  void measureNearRing(Session& viewer);
  [[nodiscard]] static std::int64_t poseRingOf(const Session& viewer);
  // A relayed pose of `sender` to every player whose view holds it: near
  // ones now, the rest through their budgets.
  // A walker's turn (`heldForAll`) waits in every viewer's pose budget.
  void relayPose(const Session& sender, const std::string& text, bool heldForAll);
  // Saves the player's sheet and keeps it, lightened, as the base of the
  // next save; `saved`, when given, gets the whole sheet as stored.
  [[nodiscard]] bool saveSession(Session& s, wire::Json* saved = nullptr);
  // Stores at once every player whose own goods the batch put on the
  // ground (a drop, a death's spill), before anyone can pick them up.
  void storeSpilledGoods(const std::vector<SimEvent>& events);
  // Whether the player may pick up what lies within reach: not while a pile
  // lies there whose earlier owner's stored sheet still holds it.
  [[nodiscard]] bool mayTakeFromGround(const Session& s);
  // Whether a pile put down out of a player's stored sheet lies within the
  // player's reach; such a pile is in no stored sheet until its taker's is.
  [[nodiscard]] bool playerGoodsInReach(const Session& s);
  // Save, release the lease, leave the world, tell the others.
  void unregister(const std::string& characterId, bool save);
  void housekeeping();

  // What the trade coordinator knows of the shard's players.
  [[nodiscard]] std::optional<TradeParticipant> tradeParticipant(const std::string& actorId);
  // The connected character's sheet, saved first so the store holds the
  // live bag and purse the pre-check sees; none without a connection or
  // when the save failed.
  [[nodiscard]] std::optional<wire::Json> tradeSheet(const std::string& accountId, const std::string& characterId);
  void tradeSheetCommitted(const std::string& characterId, const wire::Json& sheet);
  void marketCommitted(const std::string& actorId, const std::string& characterId,
                       const std::optional<std::int64_t>& sheetRevision);
  // Sellers and buyers whose offers a request filled are shown their market
  // afresh once that request is answered, so their mailbox and offers move
  // without a refresh.
  void tellMarketOwners();

  [[nodiscard]] Session* sessionOf(const Connection& c);
  [[nodiscard]] Session* sessionByActor(const std::string& actorId);

  // Parties across the worlds of the cluster. An invitation to a name no
  // player here has goes to the other worlds; accepting one moves the
  // invited player into the inviter's world, which then joins the two.
  [[nodiscard]] bool partyAcrossWorlds(Session& s, const SimIntent& intent);
  void partyArrived(Session& s);
  void expirePartyWords(double t);
  void moveToWorld(Session& s, const std::string& worldId);
  [[nodiscard]] Session* sessionByName(std::string_view name);
  struct PartyWordAwaited {  // an invitation out, waiting to be found
    std::string toName;
    double until = 0;
  };
  struct PartyInviteIn {  // an invitation from another world, pending here
    std::string fromWorldId, fromCharacterId, fromName;
  };
  struct PartyArrival {  // a player on its way here to join a party
    std::string inviterCharacterId;
    double until = 0;
  };
  std::map<std::string, PartyWordAwaited> _partyInvitesOut;  // by the inviter's character id
  std::map<std::string, PartyInviteIn> _partyInvitesIn;       // by the invited character id
  std::map<std::string, PartyArrival> _partyArrivals;         // by the arriving character id

  std::unique_ptr<ShardWorld> _world;
  std::unique_ptr<RecordedWorld> _ops;
  ShardServices* _services;
  const Clock* _clock;
  WorldSimLog* _log;
  SimShardOptions _options;
  std::string _epoch;
  LoginQueue _queue;
  ClientId _nextClient = 1;
  bool _closingWorld = false;
  // While a notice of another world is handed out: it is not sent on again.
  bool _deliveringRelayed = false;
  std::map<ClientId, Connection> _connections;
  // By character id; a map, so a session stays where it is while others come and go.
  std::map<std::string, Session> _sessions;
  std::uint64_t _nextSessionSerial = 1;
  // Piles of a spill whose owner's sheet could not be stored: that sheet
  // still holds them, so nobody else may take them until it is stored, and
  // not even the owner once that stay in the world ended (a new one loads
  // the old sheet). By loot key: the character and its stay's serial.
  // A pile whose owner's sheet was saved where it is kept for good only
  // once the owner's machine acknowledges it waits for that revision instead.
  struct UnstoredPile {
    std::string characterId;
    std::uint64_t serial = 0;
    // 0: the store refused the sheet; above: the revision awaited.
    std::int64_t awaitedRevision = 0;
  };
  std::map<std::string, UnstoredPile> _unstoredPiles;
  // Piles put down out of a player's sheet that was stored without them
  // (a drop, a death's spill), by loot key, for as long as they lie.
  std::set<std::string> _playerPiles;
  std::vector<std::string> _marketOwnersToTell;
  std::int64_t _marketNewsCount = 0;
  // The sessions in the order players joined: delivery walks this, never the map.
  std::vector<Session*> _roster;
  std::map<std::string, Session*> _characterByActor;
  // Each slot's generation (bumped as it is taken) and the free slots; a
  // slot per session at once, so the record of who holds whom stays bounded.
  std::vector<std::uint32_t> _slotGenerations;
  std::vector<std::uint32_t> _freeSlots;
  std::shared_ptr<ViewerMoveBudget::Latest> _latestMoves = std::make_shared<ViewerMoveBudget::Latest>();
  std::shared_ptr<ViewerMoveBudget::Latest> _latestPoses = std::make_shared<ViewerMoveBudget::Latest>();
  // The session holding each slot, or none.
  std::vector<Session*> _bySlot;
  // Where the players stood at the end of the last step and of the one
  // before, by their index in _gridRoster; stale once the roster changed.
  ViewerGrid _atGrid, _wasGrid;
  std::vector<Session*> _gridRoster;
  // Each one's places as the grids were built, read for every pair near.
  struct GridSpot {
    std::int64_t atX = 0, atY = 0, wasX = 0, wasY = 0;
    bool walkedOnly = false;
  };
  std::vector<GridSpot> _gridSpots;
  bool _gridsStale = true;
  // Receivers already taken for one event or pair, by slot: equal to _visit.
  std::vector<std::uint32_t> _visited;
  std::uint32_t _visit = 0;
  std::vector<Session*> _receivers;
  // The pairs whose record changed since the last step other than by it (an
  // event placed a player, a snapshot or an arrival introduced one): each
  // is settled at the next step, wherever its two stand by then. The
  // viewer's and the held player's slot and generation.
  struct Mark {
    std::uint32_t viewerSlot, viewerGeneration, subjectSlot, subjectGeneration;
  };
  std::vector<Mark> _marks;
  // The last number given a changed sheet (Session::sheetVersion).
  std::uint64_t _sheetVersions = 0;
  // The economy: one lock table for every coordinator of the shard.
  std::unique_ptr<ActorLockTable> _locks;
  std::unique_ptr<MemoryAccountStashStore> _ownStashes;
  // The stashes as the stash and coin-shop coordinators commit to them: the
  // player's sheet stored first.
  std::unique_ptr<SheetFirstStashStore> _sheetFirstStashes;
  std::unique_ptr<StashCoordinator> _stash;
  std::unique_ptr<ShopPurchaseCoordinator> _coinShop;
  std::unique_ptr<MemoryTradeTransactionStore> _ownTrades;
  std::unique_ptr<TradeCoordinator> _trade;
  // When the idle trades are next looked at (the shard's own seconds).
  double _nextTradeExpiryAt = 0;
  // The copy of the players' sheets the shard's own market commits on.
  std::unique_ptr<MemoryTradeTransactionStore> _marketSheets;
  std::unique_ptr<MemoryMarketplaceStore> _ownMarket;
  std::unique_ptr<MarketplaceCoordinator> _market;
  StepPhases _lastPhases;
};

}  // namespace quill::sim
