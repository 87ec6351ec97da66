#pragma once
// A world that a player's own client hosts for its co-op room: the same
// shard, envelope and rules as the dedicated server, with the stores in
// memory. The host registers who may join (its own character and each
// guest the room admits) with a token it made; a saved sheet goes to the
// host's save hook. The client's loop drives the steps.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/protocol/wire_json.h"
#include "sim/server/fixed_step_accumulator.h"
#include "sim/server/sim_shard.h"
#include "sim/server/social_coordinator.h"
#include "sim/server/trade_transaction_store.h"
#include "sim/server/world_sim_log.h"
#include "sim/world/world_rates.h"

namespace quill::sim {

struct CoopWorldContent;
class CoopWorldHost;

// One client's connection to the hosted world. Messages cross as text, so
// the client and the world never share a value.
class CoopClientLink {
 public:
  // One message text from the client; nothing after close.
  void receive(std::string_view text);
  // The client goes; the world keeps its player for the grace time.
  void close();
  [[nodiscard]] bool closed() const noexcept { return _closed; }

 private:
  friend class CoopWorldHost;
  CoopClientLink(CoopWorldHost& host, SimShard::ClientId id) : _host(&host), _id(id) {}
  CoopWorldHost* _host;
  SimShard::ClientId _id;
  std::weak_ptr<SimClientLink> _link;
  bool _closed = false;
};

class CoopWorldHost {
 public:
  static constexpr const char* kWorldId = "coop";
  // Below the clients' own keep-alive interval (a second), so one that comes
  // a little early is still relayed.
  static constexpr double kPoseKeepAliveSeconds = 0.75;

  // The content outlives the host. seed 0: a random world.
  // rates: the host character's experience and drop multipliers and difficulty.
  CoopWorldHost(const CoopWorldContent& content, std::uint64_t seed, const Clock& clock, WorldRates rates = {});
  ~CoopWorldHost();
  CoopWorldHost(const CoopWorldHost&) = delete;
  CoopWorldHost& operator=(const CoopWorldHost&) = delete;

  // Who may join with the token; the character's sheet as it was saved.
  // savedElsewhere: the character's save lives on another machine (a guest's),
  // which says through sheetStored when it has written a sheet; until then
  // what it put on the ground is taken by nobody else.
  void admit(const std::string& token, SimPlayerIdentity who, wire::Json sheet, bool savedElsewhere = false);
  // The token no longer opens the world; a player in it stays until it leaves.
  void revoke(const std::string& token);
  // The machine that keeps the character's save wrote its sheet of this
  // revision (the "sheetRevision" of a sheet onSheetSaved gave).
  void sheetStored(const std::string& characterId, std::int64_t sheetRevision);
  // Called with every sheet the world saves (logout, checkpoint, autosave).
  std::function<void(const std::string& characterId, const wire::Json& sheet)> onSheetSaved;
  // Called when a trade commits, before its two sheets reach onSheetSaved.
  std::function<void(const CoopTradeCommit& commit)> onTradeCommitted;

  // send: one message text to the client; onClosed: the world closed the link.
  std::shared_ptr<CoopClientLink> connect(std::function<void(std::string)> send, std::function<void()> onClosed);

  // Runs the steps that the elapsed time allows (a stall never fast-forwards).
  void advance(double seconds);
  [[nodiscard]] SimShard& shard() noexcept { return *_shard; }
  [[nodiscard]] std::size_t playerCount() const noexcept { return _shard->playerCount(); }

 private:
  friend class CoopClientLink;
  class Services;
  class Link;

  // Closes the world asked for, done between messages and steps: the shard
  // expects a transport to detach later, never inside its own call.
  void settle();
  // A hello with an admitted token that names another character than the one
  // the token was admitted for.
  [[nodiscard]] bool helloForAnotherCharacter(std::string_view text) const;

  const Clock* _clock;
  WorldSimLog _log;
  struct Closing {
    SimShard::ClientId id;
    std::weak_ptr<CoopClientLink> client;
    std::function<void()> onClosed;
  };
  std::vector<Closing> _closing;
  std::unique_ptr<Services> _services;
  std::unique_ptr<SimShard> _shard;
  FixedStepAccumulator _steps{0.05, FixedStepAccumulator::kHostBacklogSeconds};
};

}  // namespace quill::sim
