#include "server/server_app.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "server/account_service.h"
#include "server/cluster_bus.h"
#include "server/cluster_directory.h"
#include "server/data_folder_lock.h"
#include "server/descriptor_limits.h"
#include "server/http_listener.h"
#include "server/listen_failure.h"
#include "server/relay_service.h"
#include "server/session_tokens.h"
#include "server/stores.h"
#include "server/transports.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/core/display_text.h"
#include "sim/protocol/envelope.h"
#include "sim/server/content_filter.h"
#include "sim/server/shard_world.h"
#include "sim/server/sim_shard_registry.h"
#include "sim/server/social_coordinator.h"
#include "sim/server/whisper_directory.h"
#include "sim/server/world_services.h"
#include "sim/server/world_sim_log.h"

namespace quill::build_paths {
extern const char* const sourceRoot;  // this build's, made by CMake
}  // namespace quill::build_paths

namespace quill::server {
namespace {

double threadCpuMillis() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

namespace asio = boost::asio;
using sim::wire::Json;

constexpr std::int64_t kLeaseMs = 60'000;
// The server id of a closed world's hand-over; no server is named so.
constexpr const char* kMigrationServerId = "(migrating)";
constexpr std::int64_t kMigrationGrantMs = 120'000;
constexpr auto kStep = std::chrono::milliseconds(50);
constexpr int kMaxStepsPerFiring = 10;

// What a shard needs of the stores, through the account service's checks.
class StoreShardServices final : public sim::ShardServices {
 public:
  StoreShardServices(ServerStore& store, AccountService& accounts, const sim::Clock& clock, std::string serverId,
                     sim::WorldSimLog& log, ClusterDirectory& cluster)
      : _store(&store),
        _accounts(&accounts),
        _clock(&clock),
        _serverId(std::move(serverId)),
        _log(&log),
        _cluster(&cluster) {}

  std::optional<sim::SimPlayerIdentity> authenticate(const std::string& token,
                                                    const std::optional<std::string>& characterId) override {
    return _accounts->authenticate(token, characterId);
  }
  Json loadSheet(const sim::SimPlayerIdentity& p) override {
    const auto c = _store->characterById(p.characterId);
    if (!c || c->accountId != p.accountId) throw StoreError("the character is not the account's");
    return c->sheet;
  }
  bool saveSheet(const sim::SimPlayerIdentity& p, const Json& sheet) override {
    try {
      return _store->saveSheet(p.accountId, p.characterId, sheet);
    } catch (const LeaseLost&) {
      // The store hands the session's end to the loop; nothing was written.
      _log->warn("sheet save refused: the lease moved on", {{"characterId", p.characterId}});
      return false;
    } catch (const StoreError& e) {
      _log->error("sheet store failed", {{"characterId", p.characterId}, {"cause", e.what()}});
      return false;
    }
  }
  bool acquireLease(const sim::SimPlayerIdentity& p) override {
    const std::int64_t now = _clock->nowMillis();
    const LeaseRecord wanted{p.characterId, p.sessionId, _serverId, now + kLeaseMs};
    // A closed world's hand-over ends when the character comes into a world
    // again, its own or another; the first server to take it has it.
    if (const auto held = _store->lease(p.characterId); held && held->serverId == kMigrationServerId) {
      if (_store->takeOverLease(wanted, kMigrationServerId)) return true;
    }
    if (_store->acquireLease(wanted, now)) return true;
    // A server that died keeps its leases until they expire; one no longer
    // heard from gives them up at once, so its players come in elsewhere.
    const auto held = _store->lease(p.characterId);
    if (!held || held->serverId == kMigrationServerId || _cluster->alive(held->serverId)) return false;
    if (!_store->takeOverLease(wanted, held->serverId)) return false;
    _log->info("lease taken over", {{"characterId", p.characterId}, {"from", held->serverId}});
    return true;
  }
  void releaseLease(const sim::SimPlayerIdentity& p) override { _store->releaseLease(p.characterId, p.sessionId); }
  void grantMigration(const sim::SimPlayerIdentity& p) override {
    // The grant is a lease no server holds, for the same session only: it
    // lives in the shared store, so a world on another server can see it.
    _store->releaseLease(p.characterId, p.sessionId);
    const std::int64_t now = _clock->nowMillis();
    (void)_store->acquireLease({p.characterId, p.sessionId, kMigrationServerId, now + kMigrationGrantMs}, now);
  }
  // Whispers leave this server through the cluster bus, where there is one.
  // Friendships and who is online cross to the other servers the same way.
  void useBus(ClusterBus* bus) {
    _bus = bus;
    _social.joinCluster([bus](Json message) { (void)bus->publish(std::move(message)); });
  }
  bool relayWhisper(const sim::ChatEvent& line) override {
    if (_bus == nullptr || !line.toName) return false;
    return _bus->publish(Json{{"kind", "whisper"},
                              {"fromActorId", line.actorId},
                              {"fromName", line.fromName},
                              {"toName", *line.toName},
                              {"text", line.text}});
  }
  // A notice every world of the cluster hears (a boss summoned, an
  // administrator's night reign start) goes to this server's other worlds
  // and, through the bus, to every other server's: one road for both.
  void relayBossSummoned(const std::string& worldId, const sim::BossSummonedEvent& notice) override {
    relayNotice(worldId, Json{{"kind", "boss_summoned"},
                              {"worldId", worldId},
                              {"creatureId", notice.creatureId},
                              {"floorId", notice.floorId},
                              {"text", notice.text}});
  }
  void relayNightReignStart(const std::string& worldId, std::int64_t startsAtMs) override {
    relayNotice(worldId, Json{{"kind", "night_reign_start"}, {"worldId", worldId}, {"startsAtMs", startsAtMs}});
  }
  // Hands a notice of the world it names to this server's other worlds.
  void onLocalNotice(std::function<void(const std::string&, const Json&)> hand) { _localNotice = std::move(hand); }
  // A party message goes to this server's other worlds and, through the
  // bus, to every other server's; each world takes what is addressed to it.
  bool relayParty(const Json& message) override {
    const bool here = _localParty && _localParty(message);
    if (_bus == nullptr) return here;
    Json out = message;
    out["kind"] = "party";
    return _bus->publish(std::move(out)) || here;
  }
  // Hands a message to this server's other worlds; false when it has none.
  void onLocalParty(std::function<bool(const Json&)> hand) { _localParty = std::move(hand); }
  sim::SocialCoordinator* social() override { return &_social; }
  sim::WhisperDirectory* whispers() override { return &_whispers; }
  // The character was in play on a server that died, and no live server
  // runs its world. A character logged out of a world that is gone stays
  // where it was.
  bool orphaned(const sim::SimPlayerIdentity& p, const std::optional<LeaseRecord>& lease) {
    if (!lease || lease->serverId == kMigrationServerId || _cluster->alive(lease->serverId)) return false;
    const Json worlds = _cluster->allWorlds();
    return std::none_of(worlds.begin(), worlds.end(),
                        [&](const Json& w) { return w.value("shardId", std::string()) == p.worldId; });
  }
  sim::AccountStashStore* stashStore() override { return _store; }
  sim::TradeTransactionStore* tradeStore() override { return _store; }
  sim::MarketplaceStore* marketplaceStore() override { return &_store->marketplace(); }
  bool adoptCharacter(const sim::SimPlayerIdentity& p, const std::string& worldId) override {
    const auto grant = _store->lease(p.characterId);
    const bool granted = grant && grant->serverId == kMigrationServerId && grant->sessionId == p.sessionId &&
                         grant->expiresAtMs > _clock->nowMillis();
    // A world whose server died grants nothing; its players are taken in
    // when no live server runs it and none holds them.
    if (!granted && !orphaned(p, grant)) return false;
    if (!_store->moveCharacter(p.accountId, p.characterId, worldId)) return false;
    _log->info("character moved", {{"characterId", p.characterId}, {"from", p.worldId}, {"to", worldId}});
    return true;
  }

 private:
  ServerStore* _store;
  AccountService* _accounts;
  const sim::Clock* _clock;
  std::string _serverId;
  sim::WorldSimLog* _log;
  ClusterDirectory* _cluster;
  ClusterBus* _bus = nullptr;
  void relayNotice(const std::string& worldId, Json message) {
    if (_localNotice) _localNotice(worldId, message);
    if (_bus != nullptr) (void)_bus->publish(std::move(message));
  }

  std::function<void(const std::string&, const Json&)> _localNotice;
  std::function<bool(const Json&)> _localParty;
  // One friendship store for every shard of this server, kept in the
  // server's database so friendships survive a restart.
  sim::DefaultRandom _socialIds;
  sim::MemoryAccountSocialStore _socialStore{*_clock, _store};
  // Friend codes are published by their holders, so they come from the
  // system's secure source: a code must not be found by guessing.
  sim::SocialCoordinator _social{_socialStore, *_clock, _socialIds, [] {
                                   const std::string hex = randomHex(8);
                                   return static_cast<std::uint64_t>(std::stoull(hex, nullptr, 16));
                                 }};
  sim::WhisperDirectory _whispers;
};

std::string defaultContentDir() {
  // Beside the program ("data/assets", as the client ships it), else the source tree it was built from.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto data = exe.parent_path() / "data";
    if (std::filesystem::exists(data / "assets" / "import" / "dungeon_floors.json")) return data.string();
  }
  return quill::build_paths::sourceRoot;
}

}  // namespace

struct ServerApp::Impl {
  ServerConfig config;
  sim::SystemClock clock;
  sim::WorldSimLog& log = sim::WorldSimLog::shared();
  // Held until after the store is closed: declared before it.
  std::unique_ptr<DataFolderLock> folderLock;
  std::unique_ptr<ServerStore> store;
  std::unique_ptr<SessionTokenSigner> tokens;
  std::unique_ptr<AccountService> accounts;
  std::unique_ptr<ClusterDirectory> cluster;
  std::unique_ptr<StoreShardServices> services;
  std::unique_ptr<ClusterBus> bus;
  std::unique_ptr<sim::CoopWorldContent> content;
  std::unique_ptr<sim::IntentRecorder> recorder;
  std::unique_ptr<sim::SimShardRegistry> registry;

  asio::io_context game{1};
  asio::io_context web{1};
  std::unique_ptr<SimListener> tcp;
  std::unique_ptr<SimListener> ws;
  std::unique_ptr<HttpListener> http;
  std::unique_ptr<RelayService> relay;
  std::thread webThread;
  asio::steady_timer ticker{game};
  std::chrono::steady_clock::time_point nextStepAt;
  double sinceAutosave = 0;
  double sinceLeaseRenewal = 0;
  double sinceWorldRows = 1;
  double sinceServersChecked = 0;
  double sinceStepReport = 0;
  std::vector<float> stepMillis;
  // The processor time of each step on the loop's thread: beside the wall
  // time it tells the step's own work from the time the thread waited for
  // a core on a busy machine.
  std::vector<float> stepCpuMillis;
  std::vector<sim::StepPhases> stepPhases;
  // The steps since the last report; emptied by each report, so it holds at
  // most a period's worth.
  std::vector<float> reportSteps;

  // The share of the step budget the last second's steps used.
  double lastLoad = 0;
  double loadMillis = 0;
  int loadSteps = 0;

  // The closing of the worlds a stop with a drain time begins.
  std::atomic<int> stopRequests{0};
  bool draining = false;
  bool drained = false;
  std::chrono::steady_clock::time_point drainEndsAt;
  std::int64_t lastNotice = 0;
  asio::steady_timer drainStop{game};

  // The connections the shards still hold own sockets of the loops: they go
  // before the loops do.
  ~Impl() {
    bus.reset();
    relay.reset();
    registry.reset();
    tcp.reset();
    ws.reset();
    http.reset();
  }

  // This server's worlds as the cluster lists them, written to the store.
  void buildWorldRows() {
    std::vector<std::pair<std::string, Json>> rows;
    for (sim::SimShard* shard : registry->shards()) {
      rows.emplace_back(shard->shardId(),
                        Json{{"shardId", shard->shardId()},
                             {"host", config.publicHost.empty() ? config.bindAddress : config.publicHost},
                             {"tcpPort", tcp->port()},
                             {"wsPort", ws->port()},
                             {"playerCount", shard->playerCount()},
                             {"maxPlayers", config.maxPlayers},
                             {"minClientSimVersion", sim::kClientSimVersion},
                             {"clientSimVersion", sim::kClientSimVersion},
                             {"appVersion", std::string(sim::kAppReleaseVersion)},
                             {"appBuild", sim::kAppBuild},
                             {"serverId", config.serverId},
                             {"draining", shard->closing()},
                             {"load", lastLoad}});
    }
    cluster->publish(rows);
  }

  // On the game loop: the players of the account's voided sessions leave,
  // saved. A failure here would otherwise end the loop and every world with it.
  void endSessionsOf(const std::string& accountId, std::int64_t issuedBeforeMs) {
    try {
      for (sim::SimShard* shard : registry->shards()) (void)shard->endSessionsOf(accountId, issuedBeforeMs);
    } catch (const std::exception& e) {
      log.error("ending voided sessions failed", {{"accountId", accountId}, {"cause", e.what()}});
    }
  }
  void endSession(const std::string& accountId, const std::string& sessionId) {
    try {
      for (sim::SimShard* shard : registry->shards()) (void)shard->endSession(accountId, sessionId);
    } catch (const std::exception& e) {
      log.error("ending a signed-out session failed", {{"accountId", accountId}, {"cause", e.what()}});
    }
  }
  // On the game loop: another server took the character's lease.
  void endTakenSession(const LeaseRecord& lost) {
    try {
      for (sim::SimShard* shard : registry->shards()) {
        if (shard->endTakenSession(lost.characterId, lost.sessionId)) break;
      }
    } catch (const std::exception& e) {
      log.error("ending a taken session failed", {{"characterId", lost.characterId}, {"cause", e.what()}});
    }
  }

  // A notice for every world of the cluster, from another server or from
  // this server's world `fromWorld`, which has it already.
  void clusterNotice(const Json& message, const std::string& fromWorld) {
    const std::string kind = message.value("kind", std::string());
    if (kind == "boss_summoned") {
      const sim::BossSummonedEvent notice{.creatureId = message.value("creatureId", std::int64_t{0}),
                                          .floorId = message.value("floorId", std::int64_t{0}),
                                          .text = sim::displayText(message.value("text", std::string()))};
      if (notice.text.empty()) return;
      for (sim::SimShard* shard : registry->shards()) {
        if (shard->shardId() != fromWorld) shard->deliverRelayedNotice(notice);
      }
      return;
    }
    if (kind == "night_reign_start") {
      const auto at = message.find("startsAtMs");
      if (at == message.end() || !at->is_number_integer()) return;
      for (sim::SimShard* shard : registry->shards()) {
        if (shard->shardId() != fromWorld) shard->deliverRelayedNightReignStart(at->get<std::int64_t>());
      }
    }
  }

  // A message another server of the cluster published.
  void clusterMessage(const Json& message) {
    // A message another server got wrong must not stop this one's loop.
    try {
      const std::string kind = message.value("kind", std::string());
      // A sign-out or a deletion through another server's account service.
      if (kind == "session_ended") {
        endSession(message.value("accountId", std::string()), message.value("sessionId", std::string()));
        return;
      }
      if (kind == "sessions_voided") {
        endSessionsOf(message.value("accountId", std::string()), message.value("issuedBeforeMs", std::int64_t{0}));
        return;
      }
      if (kind == "boss_summoned" || kind == "night_reign_start") {
        clusterNotice(message, {});
        return;
      }
      if (kind == "party") {
        for (sim::SimShard* shard : registry->shards()) shard->deliverRelayedParty(message);
        return;
      }
      if (kind != "whisper") {
        services->social()->clusterMessage(message, message.value("from", std::string()));
        return;
      }
      sim::ChatEvent line{.actorId = message.value("fromActorId", std::string()),
                          .channel = "whisper",
                          .text = sim::displayText(message.value("text", std::string())),
                          .fromName = message.value("fromName", std::string("Adventurer")),
                          .toName = message.value("toName", std::string())};
      for (sim::SimShard* shard : registry->shards()) {
        if (shard->deliverRelayedWhisper(line)) break;
      }
    } catch (const std::exception& e) {
      log.error("cluster message failed", {{"cause", e.what()}});
    }
  }

  void scheduleTick() {
    ticker.expires_at(nextStepAt);
    ticker.async_wait([this](const boost::system::error_code& ec) {
      if (ec) return;
      // A flood of refusals that has stopped is summed up now, not at the next line.
      log.flushLeftOut();
      const auto now = std::chrono::steady_clock::now();
      // A loop held up past the cluster's liveness window (the process was
      // paused, the machine stalled) may have had its players taken by
      // another server meanwhile: the leases are looked at before anything
      // else runs, and the sessions taken end.
      if (now - nextStepAt > std::chrono::milliseconds(ClusterDirectory::kHeardWithinMs)) renewLeases();
      int steps = 0;
      while (nextStepAt <= now && steps < kMaxStepsPerFiring) {
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = threadCpuMillis();
        registry->tick();
        const float took = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (stepMillis.size() < 4'000'000) {
          stepMillis.push_back(took);
          stepCpuMillis.push_back(static_cast<float>(threadCpuMillis() - cpuStarted));
          stepPhases.push_back(registry->lastStepPhases());
        }
        if (config.stepReportSeconds > 0) reportSteps.push_back(took);
        loadMillis += took;
        ++loadSteps;
        nextStepAt += kStep;
        ++steps;
      }
      // A loop that fell further behind skips the lost time instead of
      // racing to catch up: the world slows down, it never stalls the loop.
      if (nextStepAt <= now) nextStepAt = now + kStep;
      housekeeping(steps * 0.05);
      scheduleTick();
    });
  }

  void housekeeping(double seconds) {
    sinceAutosave += seconds;
    sinceLeaseRenewal += seconds;
    sinceWorldRows += seconds;
    try {
      if (sinceLeaseRenewal >= 10) renewLeases();
      if (sinceAutosave >= config.autosaveSeconds) {
        sinceAutosave = 0;
        for (sim::SimShard* shard : registry->shards()) (void)shard->saveAll();
      }
    } catch (const StoreError& e) {
      log.error("store housekeeping failed", {{"cause", e.what()}});
    }
    sinceServersChecked += seconds;
    if (bus && sinceServersChecked >= 5) {
      sinceServersChecked = 0;
      // Players of a server that stopped being heard from are offline to
      // their friends here, even when it died without a word.
      sim::SocialCoordinator& social = *services->social();
      for (const std::string& server : social.serversHeardOf()) {
        if (!cluster->alive(server)) social.serverGone(server);
      }
    }
    if (sinceWorldRows >= 1) {
      sinceWorldRows = 0;
      lastLoad =
          loadSteps > 0 ? std::round(loadMillis / loadSteps / static_cast<double>(kStep.count()) * 100) / 100 : 0;
      loadMillis = 0;
      loadSteps = 0;
      buildWorldRows();
    }
    sinceStepReport += seconds;
    if (config.stepReportSeconds > 0 && sinceStepReport >= config.stepReportSeconds) {
      sinceStepReport = 0;
      reportStepTimes();
    }
    drainStep();
  }

  // The leases of this server's players run on; the ones another server
  // took go to the store's lost-lease handler.
  void renewLeases() {
    sinceLeaseRenewal = 0;
    try {
      store->renewLeases(config.serverId, clock.nowMillis() + kLeaseMs);
    } catch (const StoreError& e) {
      log.error("lease renewal failed", {{"cause", e.what()}});
    }
  }

  void beginDrain() {
    if (draining) return;
    draining = true;
    sinceWorldRows = 1;  // the closing worlds leave the list at the next step
    drainEndsAt = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(config.drainSeconds));
    const auto seconds = static_cast<std::int64_t>(std::ceil(config.drainSeconds));
    log.info("worlds closing", {{"seconds", std::to_string(seconds)}});
    announceDrain(seconds);
  }

  void announceDrain(std::int64_t remaining) {
    lastNotice = remaining;
    for (sim::SimShard* shard : registry->shards()) shard->announceDrain(remaining);
  }

  // Each tick while the worlds close: the notices the clients have texts for,
  // then the move, the saves and the hand-over of every character.
  void drainStep() {
    if (!draining || drained) return;
    const double left = std::chrono::duration<double>(drainEndsAt - std::chrono::steady_clock::now()).count();
    const auto remaining = static_cast<std::int64_t>(std::ceil(left));
    if (remaining > 0) {
      for (const std::int64_t notice : {300, 60, 30}) {
        if (remaining <= notice && lastNotice > notice) {
          announceDrain(notice);
          break;
        }
      }
      return;
    }
    drained = true;
    announceDrain(0);
    for (sim::SimShard* shard : registry->shards()) shard->evacuate();
    log.info("worlds closed", {});
    // The move and the closes are written before the loop ends.
    drainStop.expires_after(std::chrono::milliseconds(500));
    drainStop.async_wait([this](const boost::system::error_code& ec) {
      if (!ec) stopNow();
    });
  }

  void stopNow() {
    boost::asio::post(web, [this] {
      http->close();
      web.stop();
    });
    game.stop();
  }

  // An operator reads from the log whether the loop keeps its 50 ms: a
  // period whose worst step overran it is a warning.
  void reportStepTimes() {
    if (reportSteps.empty()) return;
    std::vector<float> sorted = reportSteps;
    reportSteps.clear();
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&sorted](double p) {
      return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
    };
    const auto ms = [](float v) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
      return std::string(text);
    };
    const float worst = sorted.back();
    const auto over = static_cast<std::size_t>(
        sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), static_cast<float>(kStep.count())));
    std::size_t players = 0;
    for (sim::SimShard* shard : registry->shards()) players += shard->playerCount();
    log.write(worst > static_cast<float>(kStep.count()) ? sim::LogLevel::warn : sim::LogLevel::info, "step times",
              {{"steps", std::to_string(sorted.size())},
               {"players", std::to_string(players)},
               {"p50Ms", ms(at(0.5))},
               {"p99Ms", ms(at(0.99))},
               {"worstMs", ms(worst)},
               {"overBudget", std::to_string(over)}});
  }
};

ServerApp::ServerApp(ServerConfig config) : _impl(std::make_unique<Impl>()) {
  Impl& m = *_impl;
  m.config = std::move(config);
  ServerConfig& c = m.config;
  std::filesystem::create_directories(c.dataDir);
  // The SQLite store has one writer. PostgreSQL servers of a cluster keep no
  // store here, only the token secret they may share and the reset outbox.
  if (c.postgres.empty()) m.folderLock = std::make_unique<DataFolderLock>(c.dataDir);
  m.store = c.postgres.empty() ? openSqliteStore((std::filesystem::path(c.dataDir) / "quillmoor.sqlite").string())
                               : openPostgresStore(c.postgres);
  // A save refused, or a renewal that found the lease gone: the player is
  // played elsewhere now, and leaves this server's world at the next turn
  // of the loop, before anything else of it is written.
  m.store->onLeaseLost(
      [&m](const LeaseRecord& lost) { boost::asio::post(m.game, [&m, lost] { m.endTakenSession(lost); }); });
  const std::string secretFile =
      c.tokenSecretFile.empty() ? (std::filesystem::path(c.dataDir) / "token.secret").string() : c.tokenSecretFile;
  m.tokens = std::make_unique<SessionTokenSigner>("k1", loadTokenSecret(c.tokenSecret, secretFile), m.clock);
  if (!c.filterTermsFile.empty()) {
    std::ifstream in(c.filterTermsFile);
    if (!in) throw std::runtime_error("cannot read the word filter file " + c.filterTermsFile);
    std::vector<std::string> terms = sim::ContentFilter().terms();
    for (std::string line; std::getline(in, line);) terms.push_back(line);
    sim::ContentFilter::installShared(sim::ContentFilter(std::move(terms)));
  }
  for (const std::string& admin : c.admins) {
    if (!m.store->setRole(admin, "admin")) {
      m.log.info("no account of the admin name yet: it gets the role when registered", {{"username", admin}});
    }
  }
  if (c.contentDir.empty()) c.contentDir = defaultContentDir();
  auto bundle = std::make_shared<sim::FolderAssetBundle>(c.contentDir);
  sim::setApplicationAssetBundle(bundle);
  m.content = std::make_unique<sim::CoopWorldContent>(sim::loadCoopWorldContent(bundle.get()));
  // A broken item, spell, shop or quest file loads as nothing without a word;
  // a world served from it would lack them and store characters whose items
  // it cannot read, so the start is refused, naming the file.
  if (const std::string failed = sim::contentLoadFailures(); !failed.empty()) {
    throw std::runtime_error("the content in " + c.contentDir + " did not load: " + failed);
  }
  if (!c.recordPath.empty()) m.recorder = std::make_unique<sim::FileIntentRecorder>(c.recordPath);

  const auto address = bindAddressOf(c.bindAddress);
  if (c.serverId.empty()) c.serverId = "quillmoor-" + c.bindAddress + "-" + std::to_string(c.wsPort);
  AccountServiceOptions accountOptions{.serverId = c.serverId,
                                       .passwordCost = c.passwordCost,
                                       .registrationsPerWindow = c.registrationsPerHour};
  accountOptions.resetCodeOutbox = (std::filesystem::path(c.dataDir) / "reset-codes.txt").string();
  accountOptions.admins = c.admins;
  m.cluster = std::make_unique<ClusterDirectory>(*m.store, m.clock, m.log, c.serverId);
  accountOptions.worlds = [&m] { return m.cluster->openWorlds(); };
  accountOptions.clusterWorlds = [&m] { return m.cluster->allWorlds(); };
  // The relay is made further down, before the account thread starts.
  accountOptions.relay = [&m] {
    if (!m.relay) return Json();
    return Json{{"tcpPort", m.relay->tcpPort()}, {"wsPort", m.relay->wsPort()}};
  };
  // The shards live on the game loop: the account thread only posts to it.
  // The other servers of the cluster are told as well, since the player may
  // be in one of their worlds.
  accountOptions.sessionsVoided = [&m](const std::string& accountId, std::int64_t issuedBeforeMs) {
    boost::asio::post(m.game, [&m, accountId, issuedBeforeMs] { m.endSessionsOf(accountId, issuedBeforeMs); });
    if (m.bus) {
      (void)m.bus->publish(
          Json{{"kind", "sessions_voided"}, {"accountId", accountId}, {"issuedBeforeMs", issuedBeforeMs}});
    }
  };
  accountOptions.sessionEnded = [&m](const std::string& accountId, const std::string& sessionId) {
    boost::asio::post(m.game, [&m, accountId, sessionId] { m.endSession(accountId, sessionId); });
    if (m.bus) {
      (void)m.bus->publish(Json{{"kind", "session_ended"}, {"accountId", accountId}, {"sessionId", sessionId}});
    }
  };
  m.accounts =
      std::make_unique<AccountService>(*m.store, *m.tokens, m.clock, m.log, sim::ContentFilter::shared(), accountOptions);
  m.services = std::make_unique<StoreShardServices>(*m.store, *m.accounts, m.clock, c.serverId, m.log, *m.cluster);
  const bool firstRecorded = m.recorder != nullptr;
  m.registry = std::make_unique<sim::SimShardRegistry>(
      [&m, firstRecorded](const std::string& shardId) {
        const ServerConfig& cfg = m.config;
        std::uint64_t seed = cfg.seed;
        if (seed == 0) seed = sim::DefaultRandom().nextU64() | 1;
        auto world = std::make_unique<sim::ShardWorld>(*m.content, seed, m.clock.nowMillis());
        sim::SimShardOptions options{.shardId = shardId,
                                     .maxPlayers = cfg.maxPlayers,
                                     .loginQueue = {.retryAfterMs = cfg.loginRetryAfterMs},
                                     .reconnectGraceSeconds = cfg.reconnectGraceSeconds,
                                     .inactivitySeconds = cfg.inactivitySeconds,
                                     .intentsPerSecond = cfg.intentsPerSecond,
                                     .intentBurst = cfg.intentsPerSecond * 2};
        // Only the first shard, and only its first world, is recorded: a
        // replaced shard starts a world the record does not describe.
        sim::IntentRecorder* recorder = nullptr;
        if (firstRecorded && shardId == cfg.shards.front() && m.registry && m.registry->find(shardId) == nullptr) {
          recorder = m.recorder.get();
        }
        return std::make_unique<sim::SimShard>(std::move(world), *m.services, m.clock, m.log, options, recorder);
      },
      m.log, c.shards.front());
  // A notice of one of this server's worlds reaches its others once the
  // step that made it is over.
  m.services->onLocalNotice([&m](const std::string& fromWorld, const Json& notice) {
    boost::asio::post(m.game, [&m, fromWorld, notice] {
      try {
        m.clusterNotice(notice, fromWorld);
      } catch (const std::exception& e) {
        m.log.error("cluster notice failed", {{"cause", e.what()}});
      }
    });
  });
  m.services->onLocalParty([&m](const Json& message) {
    if (m.registry->shards().size() < 2) return false;
    // After the step or message that made it, as one from another server comes.
    boost::asio::post(m.game, [&m, message] {
      try {
        for (sim::SimShard* shard : m.registry->shards()) shard->deliverRelayedParty(message);
      } catch (const std::exception& e) {
        m.log.error("party message failed", {{"cause", e.what()}});
      }
    });
    return true;
  });
  for (const std::string& shard : c.shards) (void)m.registry->open(shard);
  if (!c.postgres.empty()) {
    // What crosses to the other servers of the database arrives on the bus's
    // thread and is handed to the game loop, where the shards live.
    m.bus = std::make_unique<ClusterBus>(c.postgres, c.serverId, m.log, [&m](const Json& message) {
      boost::asio::post(m.game, [&m, message] { m.clusterMessage(message); });
    });
    m.services->useBus(m.bus.get());
  }
  const auto millis = [](double seconds) {
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
  };
  TransportLimits limits;
  limits.helloDeadline = millis(c.helloDeadlineSeconds);
  limits.silenceLimit = millis(c.silenceSeconds);
  // A player whose client reads nothing for the grace is as gone as one
  // silent for it.
  limits.writeStallLimit = millis(c.reconnectGraceSeconds);
  limits.maxConnections = c.maxConnections;
  limits.maxPerAddress = c.maxConnectionsPerAddress;
  limits.crowdedPerAddress = c.crowdedConnectionsPerAddress;
  limits.maxQueuedBytesBeforeHello = c.queueKibBeforeHello * 1024;
  limits.maxQueuedBytes = c.queueKib * 1024;
  // Every connection the caps let in holds a descriptor, besides the stores'
  // and the logs': past the limit the accept loops could only pause.
  constexpr std::uint64_t kReservedDescriptors = 64;
  (void)warnWhenCapsExceed(2 * limits.maxConnections + c.httpLimits.maxConnections + kReservedDescriptors,
                           raiseDescriptorLimit(), m.log);
  const boost::asio::ip::tcp::endpoint tcpAt(address, c.tcpPort), wsAt(address, c.wsPort), httpAt(address, c.httpPort);
  m.tcp = listenOrExplain("TCP port", "--tcp-port", tcpAt, [&] {
    return std::make_unique<SimListener>(SimListener::Kind::tcpLines, m.game, tcpAt, *m.registry, m.log, limits);
  });
  m.ws = listenOrExplain("WebSocket port", "--ws-port", wsAt, [&] {
    return std::make_unique<SimListener>(SimListener::Kind::webSocket, m.game, wsAt, *m.registry, m.log, limits);
  });
  m.http = listenOrExplain("HTTP port", "--http-port", httpAt, [&] {
    return std::make_unique<HttpListener>(m.web, httpAt, *m.accounts, m.log, c.httpLimits);
  });
  if (c.relay) {
    RelayConfig relayConfig{.bindAddress = c.bindAddress, .tcpPort = c.relayTcpPort, .wsPort = c.relayWsPort};
    AccountService* accounts = m.accounts.get();
    m.relay = std::make_unique<RelayService>(
        relayConfig, [accounts](const std::string& token) { return accounts->accountOf(token); }, m.log);
  }
  m.buildWorldRows();
  m.webThread = std::thread([&m] { m.web.run(); });
  m.log.info("server started", {{"tcp", std::to_string(m.tcp->port())},
                                {"ws", std::to_string(m.ws->port())},
                                {"http", std::to_string(m.http->port())},
                                {"store", m.store->describe()},
                                {"content", c.contentDir}});
}

ServerApp::~ServerApp() {
  _impl->stopNow();
  if (_impl->webThread.joinable()) _impl->webThread.join();
}

void ServerApp::run() {
  Impl& m = *_impl;
  m.nextStepAt = std::chrono::steady_clock::now() + kStep;
  m.scheduleTick();
  auto work = boost::asio::make_work_guard(m.game);
  m.game.run();
  // Stopped: every player is saved and the leases go back before the process ends.
  for (sim::SimShard* shard : m.registry->shards()) {
    if (!m.config.recordPath.empty()) (void)shard->endRecording();
    shard->evacuate();
  }
  m.cluster->withdraw();
  m.tcp->close();
  m.ws->close();
  m.log.info("server stopped", {});
}

void ServerApp::stop() {
  Impl& m = *_impl;
  if (m.config.drainSeconds > 0 && m.stopRequests.fetch_add(1) == 0) {
    boost::asio::post(m.game, [&m] { m.beginDrain(); });
    return;
  }
  m.stopNow();
}

std::uint16_t ServerApp::tcpPort() const { return _impl->tcp->port(); }
std::uint16_t ServerApp::wsPort() const { return _impl->ws->port(); }
std::uint16_t ServerApp::httpPort() const { return _impl->http->port(); }
std::uint16_t ServerApp::relayTcpPort() const { return _impl->relay ? _impl->relay->tcpPort() : 0; }
std::uint16_t ServerApp::relayWsPort() const { return _impl->relay ? _impl->relay->wsPort() : 0; }
const std::vector<float>& ServerApp::stepMillis() const { return _impl->stepMillis; }
const std::vector<float>& ServerApp::stepCpuMillis() const { return _impl->stepCpuMillis; }
const std::vector<sim::StepPhases>& ServerApp::stepPhases() const { return _impl->stepPhases; }

}  // namespace quill::server
