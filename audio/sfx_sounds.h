#pragma once
// The vocabulary of the sound effects: which key a spell, a weapon, a
// monster, a hit and a footstep stand for. Tables built once; no state.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "imports/weapon_family.h"

namespace quill::audio {

struct SpellSound {
  std::optional<std::string> cast;
  std::optional<std::string> impact;
  bool operator==(const SpellSound&) const = default;
};

class SfxSounds {
 public:
  [[nodiscard]] static const std::unordered_map<std::int64_t, SpellSound>& spells();
  [[nodiscard]] static const SpellSound* spell(std::int64_t spellId);
  [[nodiscard]] static std::optional<std::string> shotFor(std::string_view kind);
  [[nodiscard]] static std::optional<std::string> wandShot(std::string_view element);
  [[nodiscard]] static std::optional<std::string> wandImpact(std::string_view element);
  [[nodiscard]] static std::optional<std::string> elementImpact(std::string_view element);
  [[nodiscard]] static std::optional<std::string> attackFor(sim::WeaponFamily family);
  [[nodiscard]] static std::string stepFor(std::int64_t floorId, std::int32_t groundGid, std::int32_t itemsGid);
  [[nodiscard]] static std::string stepForFloor(std::int64_t floorId);
  [[nodiscard]] static std::string huntStartFor(const std::vector<std::optional<std::string>>& names);
  [[nodiscard]] static std::string familyFor(const std::optional<std::string>& name);
  [[nodiscard]] static std::string hitMaterialFor(const std::optional<std::string>& name);
};

// The surface word under a tile: "stone", "crunchy", "forest", "grass",
// "wood", "sand", "snow", "ice" or "water".
class FootstepSurface {
 public:
  [[nodiscard]] static std::optional<std::string_view> of(std::int32_t groundGid, std::int32_t itemsGid);
  [[nodiscard]] static std::optional<std::string_view> forGround(std::int32_t gid);
  [[nodiscard]] static std::string_view forTheme(std::string_view name);
};

// At most one event per interval.
class SfxThrottle {
 public:
  using Clock = std::function<double()>;  // milliseconds
  SfxThrottle(double intervalMs, Clock clock) : _interval(intervalMs), _clock(std::move(clock)) {}
  bool allow();

 private:
  double _interval;
  Clock _clock;
  std::optional<double> _last;
};

// True when a present value differs from the last one; none clears it.
template <class T>
class SfxRisingEdge {
 public:
  bool update(const std::optional<T>& value) {
    if (!value) {
      _last.reset();
      return false;
    }
    const bool changed = !_last || *_last != *value;
    _last = value;
    return changed;
  }
  void clear() { _last.reset(); }

 private:
  std::optional<T> _last;
};

}  // namespace quill::audio
