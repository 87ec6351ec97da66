#pragma once
// What a test hook gives the world and wants kept for the whole run, though
// the world's own rules would move it on: a hero's deep well of life and
// mana (the world works out the hero's sheet again at each experience or
// level change, and a level-150 sheet has a well of about 1,600), and an
// hour of the day for pictures (a day passes in 24 real minutes). The rules
// stay as they are; the hold puts back what they moved, each time it is
// applied.
#include <cstdint>
#include <optional>
#include <string>

namespace quill::sim {
class HeadlessDungeonState;
}

namespace quill::client::test_driver {

class TestHolds {
 public:
  // The actor's wells, at their full. A fall is the world's to handle: a
  // hero at no life is left alone, and one risen again is given its full well.
  void holdWells(std::string actorId, std::int64_t life, std::int64_t mana);
  void holdHour(double hour) { _hour = hour; }
  [[nodiscard]] bool holdsAnything() const { return _wells.has_value() || _hour.has_value(); }

  // Puts back what the world moved since the last call. The life a hero had
  // before its well was cut down to the sheet's is given back, not a full
  // well, so the damage it took is kept.
  void apply(sim::HeadlessDungeonState& world);

 private:
  struct Wells {
    std::string actorId;
    std::int64_t life = 0;
    std::int64_t mana = 0;
    std::int64_t seenLife = 0;
    std::int64_t seenMana = 0;
  };
  std::optional<Wells> _wells;
  std::optional<double> _hour;
};

}  // namespace quill::client::test_driver
