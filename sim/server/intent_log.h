#pragma once
// The determinism record of a shard: everything that changes its world from
// outside (players joining, intents accepted, links lost and found, players
// leaving), each with the tick at which the world took it. Replaying it
// through a world of the same content, seed and origin gives the same state.
//
// One JSON object per line:
//   {"kind":"start","seed":..,"originMs":..}
//   {"kind":"join","tick":..,"actorId":..,"name":..,"admin":..,"sheet":{..}}
//   {"kind":"intent","tick":..,"actorId":..,"intent":{..}}
//   {"kind":"lost"|"found"|"leave","tick":..,"actorId":..}
//   {"kind":"purse","tick":..,"actorId":..,"inventory":[..],"gold":..}
//   {"kind":"end","tick":..,"hash":".."}
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/sim_message.h"
#include "sim/protocol/wire_json.h"

namespace quill::sim {

struct CoopWorldContent;
class ShardWorld;

class IntentRecorder {
 public:
  virtual ~IntentRecorder() = default;
  virtual void write(const wire::Json& entry) = 0;
};

// Appends lines to a file, flushed at each line so a killed server leaves a
// whole record up to its last accepted intent.
class FileIntentRecorder final : public IntentRecorder {
 public:
  // Throws std::runtime_error when the file cannot be opened.
  explicit FileIntentRecorder(const std::string& path);
  void write(const wire::Json& entry) override;

 private:
  std::ofstream _out;
};

// The operations on a shard's world that come from outside, recorded on the
// way in. A shard changes its world only through these and the tick.
class RecordedWorld {
 public:
  RecordedWorld(ShardWorld& world, IntentRecorder* recorder);

  void start();
  // Returns the events that re-teach the joined character its class.
  [[nodiscard]] std::vector<SimEvent> join(const std::string& actorId, const std::string& name, bool isAdmin,
                                           const wire::Json& sheet);
  [[nodiscard]] std::vector<SimEvent> submit(const SimIntent& intent);
  void setConnectionLost(const std::string& actorId, bool lost);
  // A bag (and gold) committed by the economy outside the world (the account
  // stash): the rows in their stored form, so the replay sets the same bag.
  void setPurse(const std::string& actorId, const wire::Json& inventoryRows, std::optional<std::int64_t> gold);
  void leave(const std::string& actorId);
  [[nodiscard]] std::vector<SimEvent> tick();
  // Writes the end line with the world's hash; returns the hash.
  std::uint64_t end();

  // Tests look inside through these.
  // Read only: tests look into the recorded world through it.
  [[nodiscard]] ShardWorld& shardWorld() noexcept { return *_world; }

 private:
  void record(const char* kind, const std::string& actorId, wire::Json extra);

  ShardWorld* _world;
  IntentRecorder* _recorder;
};

struct ReplayResult {
  std::uint64_t hash = 0;
  std::int64_t tick = 0;
  std::int64_t intents = 0;
  std::optional<std::uint64_t> recordedHash;  // the "end" line's, when there is one
};

// Throws std::runtime_error for a record that is not one (its line number in the text).
[[nodiscard]] ReplayResult replayIntentLog(const CoopWorldContent& content, std::istream& lines);

}  // namespace quill::sim
