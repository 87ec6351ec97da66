#pragma once
// Which sounds a simulation event makes, and for whom: the local player's
// own events are heard centred, other players', monsters', doors' and
// loot's at the tile where they happen, and personal events only by the
// player they concern.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/sfx_director.h"
#include "sim/protocol/sim_message.h"

namespace quill::audio {

// What the mapper reads of the client's world.
class SfxWorldView {
 public:
  virtual ~SfxWorldView() = default;
  [[nodiscard]] virtual std::string localActorId() const = 0;
  // The local player may be named by more than one id (the world's own
  // "local" and the character's); by default only the first.
  [[nodiscard]] virtual bool isLocalActor(const std::string& actorId) const {
    return !actorId.empty() && actorId == localActorId();
  }
  [[nodiscard]] virtual std::optional<SfxPos> listener() const = 0;
  [[nodiscard]] virtual std::optional<SfxPos> actorPos(const std::string& actorId) const = 0;
  [[nodiscard]] virtual std::optional<std::string> entityName(std::int64_t entityId) const = 0;
  [[nodiscard]] virtual std::optional<SfxPos> entityPos(std::int64_t entityId) const = 0;
  [[nodiscard]] virtual bool isFemale(const std::string& actorId) const = 0;
  // The ground and items tile ids at a tile of the floor being shown.
  [[nodiscard]] virtual std::optional<std::pair<std::int32_t, std::int32_t>> tileGidsAt(std::int64_t floorId,
                                                                                        std::int64_t x,
                                                                                        std::int64_t y) const = 0;
};

class SfxEventMapper {
 public:
  explicit SfxEventMapper(const SfxWorldView& world) : _world(&world) {}

  [[nodiscard]] std::vector<SfxCue> cuesFor(const sim::SimEvent& event);
  void reset();

  [[nodiscard]] static SfxCue localStepCue(std::int64_t floorId, std::int32_t groundGid, std::int32_t itemsGid);
  [[nodiscard]] static SfxCue upgradeSuccessCue(std::int64_t streak);
  [[nodiscard]] static std::string stairsSound(std::optional<std::int64_t> previousFloor, std::int64_t floorId);
  [[nodiscard]] static double playerHitGain(std::int64_t damage, std::int64_t maxHp);

  // Tests look inside through these.
  // The actors whose places it keeps.
  [[nodiscard]] std::size_t trackedActors() const { return _positions.size(); }

 private:
  const SfxWorldView* _world;
  std::optional<std::map<std::int64_t, std::int64_t>> _lastEquipment;
  bool _hunted = false;
  std::set<std::int64_t> _aggroed;
  std::unordered_map<std::string, SfxPos> _positions;
  std::int64_t _enhanceStreak = 0;
  std::optional<std::string> _enhanceItem;
};

}  // namespace quill::audio
