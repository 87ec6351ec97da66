#pragma once
// The hero's channels: the revive channel the client counts down on a fallen
// player before it asks the world to revive it, and the drawing of the life
// drain and consume soul the world runs between the hero and its victim.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/vector2.h"

namespace quill::engine {
class Canvas;
}

namespace quill::client {

inline constexpr std::int64_t kReviveSpellId = 9037;
inline constexpr std::int64_t kConsumeSoulSpellId = 9060;

// A channel on one other player, counted down while the hero keeps still
// and the target stays valid; the only one is the revive.
class SpellChannel {
 public:
  enum class Step { idle, running, cancelled, completed };

  void start(std::int64_t spellId, std::string targetActorId, double seconds);
  void cancel();
  // One frame: cancelled when the hero cannot channel (dead, stunned, on
  // the move) or the target is no longer valid, completed once the time
  // has run out. Completion and cancellation leave the channel idle.
  Step tick(double dt, bool heroCanChannel, bool targetValid);

  [[nodiscard]] bool running() const { return _spellId != 0 && _remaining > 0; }
  [[nodiscard]] std::int64_t spellId() const { return _spellId; }
  [[nodiscard]] double remaining() const { return _remaining; }
  [[nodiscard]] double seconds() const { return _seconds; }
  [[nodiscard]] const std::string& targetActorId() const { return _targetActorId; }
  // 0 at the start, 1 when it completes.
  [[nodiscard]] double progress() const;

 private:
  std::int64_t _spellId = 0;
  double _remaining = 0;
  double _seconds = 0;
  std::string _targetActorId;
};

// The bond between the hero and what it drains: a wavering line with motes
// running from the victim to the hero, blood red for the life drain and
// pale violet for consume soul.
struct LifeDrainBeamPainter {
  static constexpr std::uint32_t kLifeDrainArgb = 0xFFC81E3C;
  static constexpr std::uint32_t kConsumeSoulArgb = 0xFFB48CFF;
  static constexpr int kMotes = 5;
  static void paint(engine::Canvas& canvas, engine::Vector2 hero, engine::Vector2 victim, double clockSeconds,
                    bool consumeSoul);
};

// The motes of the hero's own leech: they fly from what it struck to the
// hero, and their landing lets the held gain show on its bars. Each flight
// follows the hero as it moves. A hit every frame cannot pile them up.
class LeechSparkles {
 public:
  static constexpr double kFlightSeconds = 0.45;
  static constexpr std::size_t kMaxFlights = 8;
  static constexpr int kMotes = 5;
  static constexpr std::uint32_t kManaArgb = 0xFF6AB8FF;
  static constexpr std::uint32_t kLifeArgb = 0xFFE0405A;

  // `mana` picks the mana colour; otherwise the flight carries only life.
  void launch(engine::Vector2 from, bool mana);
  // Advances every flight; the number that landed in this frame.
  int tick(double dt);
  void clear() { _flights.clear(); }
  [[nodiscard]] bool empty() const { return _flights.empty(); }
  [[nodiscard]] std::size_t size() const { return _flights.size(); }
  // `hero` is the point of the hero's body the motes land on.
  void paint(engine::Canvas& canvas, engine::Vector2 hero) const;

 private:
  struct Flight {
    engine::Vector2 from;
    double elapsed = 0;
    bool mana = false;
  };
  std::vector<Flight> _flights;
};

// A ring closing over the fallen player as the revive channel runs.
struct ReviveChannelPainter {
  static constexpr std::uint32_t kArgb = 0xFF7CF0A0;
  // `tile` is the top-left of the fallen player's tile.
  static void paint(engine::Canvas& canvas, engine::Vector2 tile, double progress);
};

}  // namespace quill::client
