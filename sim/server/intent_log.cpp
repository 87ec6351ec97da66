/*
 * Records what reaches a shard's world from outside and plays such a record back. RecordedWorld
 * writes an entry with the current tick before it makes the change; replayIntentLog rebuilds the
 * world from the start line, ticks it up to the tick of each entry and calls the same
 * RecordedWorld operations with no recorder. Because both runs share that code, a change made in
 * an operation applies to live play and replay alike. The state hash taken at the end lets a
 * caller compare the two.
 */
#include "sim/server/intent_log.h"

#include <istream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/combat/combat_sheet_rules.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/night_reign_claims.h"
#include "sim/server/server_sheet_codec.h"
#include "sim/server/shard_world.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/inventory_sheet_rows.h"
#include "sim/world/plain_sight.h"

namespace quill::sim {

using wire::Json;

// Append mode keeps the lines a file already has. A replay stops at the first end line and refuses
// a second start before it.
FileIntentRecorder::FileIntentRecorder(const std::string& path) : _out(path, std::ios::app) {
  if (!_out) throw std::runtime_error("cannot open the intent record " + path);
}

void FileIntentRecorder::write(const Json& entry) {
  _out << wire::dumpWireJson(entry) << '\n';
  _out.flush();
}

// Neither pointer is owned, so both objects must outlive this one. The recorder may be null: the
// operations then run without writing.
RecordedWorld::RecordedWorld(ShardWorld& world, IntentRecorder* recorder) : _world(&world), _recorder(recorder) {}

// The tick is the world's before the change, which is where a replay has to stand when it applies
// the entry. Keys in extra are copied last and would replace a common field of the same name.
void RecordedWorld::record(const char* kind, const std::string& actorId, Json extra) {
  if (_recorder == nullptr) return;
  Json j = Json::object();
  j["kind"] = kind;
  j["tick"] = _world->tick();
  j["actorId"] = actorId;
  for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
  _recorder->write(j);
}

// Must be written before any other entry, since a replay builds its world from this seed and
// origin and refuses entries that come earlier.
void RecordedWorld::start() {
  if (_recorder == nullptr) return;
  Json j = Json::object();
  j["kind"] = "start";
  j["seed"] = _world->seed();
  j["originMs"] = _world->originMs();
  j["tick"] = _world->tick();
  _recorder->write(j);
}

std::vector<SimEvent> RecordedWorld::join(const std::string& actorId, const std::string& name, bool isAdmin,
                                          const Json& sheet) {
  record("join", actorId,
         Json{{"name", name}, {"admin", isAdmin}, {"sheet", sheet.is_object() ? sheet : Json::object()}});
  HeadlessActor actor = ServerSheetCodec::actorFromSheet(actorId, name, sheet);
  actor.isAdmin = isAdmin;
  // A character signs in where its player sees it, as a solo hero enters: a
  // new one's tile is its town's stone, which is drawn over it. A replay
  // passes here too, so it places the character alike.
  const TileXY at = arrivalInPlainSight(_world->world(), actor.floorId, actor.tileX(), actor.tileY(), actorId);
  // Tiles become world units at 16 to a tile: tile 5 gives 80.0.
  actor.x = static_cast<double>(at.x) * 16.0;
  actor.y = static_cast<double>(at.y) * 16.0;
  // The actor is moved into the world here, so the steps below find it by id and can't run
  // earlier.
  _world->world().addActor(std::move(actor));
  _world->world().applyLoginSpawnIfInstanceGone(actorId);
  NightReignClaims::restoreFrom(_world->world(), actorId, sheet);
  // A character saved before it earned its class (or whose training now
  // destines another) gets it on signing in; a replay passes here too and
  // draws the same class.
  std::vector<SimEvent> events = _world->world().syncHunterIdentity(actorId);
  // Its life and mana are those its level, class and gear give before the
  // sign-in snapshot tells them: a new character's sheet names none, and
  // its own client drew the default pool while everyone else saw the real one.
  if (HeadlessActor* a = _world->world().actorState(actorId)) CombatSheetAuthority::applyToActor(_world->world(), *a);
  return events;
}

std::vector<SimEvent> RecordedWorld::submit(const SimIntent& intent) {
  // Written before the world judges the intent, so one that the world turns down is in the record
  // too. The null test also spares the JSON conversion when nothing is recorded.
  if (_recorder != nullptr) record("intent", intent.actorId(), Json{{"intent", simIntentToJson(intent)}});
  return _world->harness().submit(intent);
}

void RecordedWorld::setConnectionLost(const std::string& actorId, bool lost) {
  HeadlessActor* a = _world->world().actorState(actorId);
  // A repeated report of the same state changes nothing and leaves no line.
  if (a == nullptr || a->connectionLost == lost) return;
  record(lost ? "lost" : "found", actorId, Json::object());
  a->connectionLost = lost;
}

void RecordedWorld::setPurse(const std::string& actorId, const Json& inventoryRows, std::optional<std::int64_t> gold) {
  HeadlessActor* a = _world->world().actorState(actorId);
  if (a == nullptr) return;
  Json extra = Json::object();
  extra["inventory"] = inventoryRows;
  // The key is left out when no gold is given; a replay reads that as no value and leaves the gold
  // alone.
  if (gold) extra["gold"] = *gold;
  record("purse", actorId, std::move(extra));
  a->inventory = inventoryEntriesFromSheet(inventoryRows);
  if (gold) a->gold = *gold;
}

void RecordedWorld::leave(const std::string& actorId) {
  if (_world->world().actorState(actorId) == nullptr) return;
  record("leave", actorId, Json::object());
  _world->world().removeActor(actorId);
}

std::vector<SimEvent> RecordedWorld::tick() {
  // The step is fixed, and replay ticks through here as well, so both advance by equal steps.
  // Ticks write no line: a replay infers them from the entries' tick numbers.
  return _world->harness().tick(0.05);
}

std::uint64_t RecordedWorld::end() {
  const std::uint64_t hash = worldStateHash(_world->world());
  if (_recorder != nullptr) {
    Json j = Json::object();
    j["kind"] = "end";
    j["tick"] = _world->tick();
    j["hash"] = worldStateHashText(hash);
    _recorder->write(j);
  }
  return hash;
}

ReplayResult replayIntentLog(const CoopWorldContent& content, std::istream& lines) {
  std::unique_ptr<ShardWorld> world;
  std::unique_ptr<RecordedWorld> ops;
  ReplayResult result;
  std::string line;
  int lineNo = 0;
  // Holds lineNo by reference, so the text names the line being read. It always throws, and the
  // code after each call relies on that.
  const auto fail = [&lineNo](const std::string& why) {
    throw std::runtime_error("intent record line " + std::to_string(lineNo) + ": " + why);
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    // Blank lines are skipped but still counted, which keeps reported numbers true to the file.
    if (line.empty()) continue;
    Json j;
    try {
      j = wire::parseWireJson(line);
    } catch (const wire::WireDecodeError& e) {
      fail(e.what());
    }
    if (!j.is_object() || !j.contains("kind") || !j["kind"].is_string()) fail("no kind");
    const std::string kind = j["kind"].get<std::string>();
    if (kind == "start") {
      if (world) fail("a second start");
      world = std::make_unique<ShardWorld>(content, j.value("seed", std::uint64_t{0}),
                                           j.value("originMs", std::int64_t{0}));
      // A null recorder keeps the replay from writing a record of its own.
      ops = std::make_unique<RecordedWorld>(*world, nullptr);
      continue;
    }
    if (!world) fail("an entry before the start");
    const std::int64_t tick = j.value("tick", std::int64_t{0});
    // The world can't run backwards, so ticks may repeat but not fall. Entries of one tick apply
    // in file order; with the world at 100, an entry at 120 first ticks it up to 120.
    if (tick < world->tick()) fail("an entry from the past");
    while (world->tick() < tick) (void)ops->tick();
    const std::string actorId = j.value("actorId", std::string());
    if (kind == "join") {
      (void)ops->join(actorId, j.value("name", std::string("Adventurer")), j.value("admin", false),
                      j.contains("sheet") ? j["sheet"] : Json::object());
    } else if (kind == "intent") {
      const auto intent = simIntentFromJson(j.contains("intent") ? j["intent"] : Json::object(), actorId);
      if (!intent) fail("an intent that does not decode");
      (void)ops->submit(*intent);
      ++result.intents;
    } else if (kind == "lost" || kind == "found") {
      ops->setConnectionLost(actorId, kind == "lost");
    } else if (kind == "purse") {
      std::optional<std::int64_t> gold;
      // Gold that is not an integer counts as not given.
      if (j.contains("gold") && j["gold"].is_number_integer()) gold = j["gold"].get<std::int64_t>();
      ops->setPurse(actorId, j.contains("inventory") ? j["inventory"] : Json::array(), gold);
    } else if (kind == "leave") {
      ops->leave(actorId);
    } else if (kind == "end") {
      // The hash is hexadecimal text, so "ff" reads as 255. The world has already been ticked to
      // this line's tick, and lines after it are not read.
      result.recordedHash = std::stoull(j.value("hash", std::string("0")), nullptr, 16);
      break;
    } else {
      fail("unknown kind " + kind);
    }
  }
  if (!world) throw std::runtime_error("intent record: no start line");
  // Without an end line the result describes the world at the last entry's tick, and recordedHash
  // stays empty. A mismatch is not an error here; comparing the hashes is left to the caller.
  result.tick = world->tick();
  result.hash = worldStateHash(world->world());
  return result;
}

}  // namespace quill::sim
