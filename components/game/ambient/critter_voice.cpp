/*
 * Looks a critter's call up in a fixed table and hands it to the sink when both the roll and the
 * key's cooldown let it through. Time is the sum of the ticks, so a played key stays silent until
 * tick has moved the clock on.
 */
#include "components/game/ambient/critter_voice.h"

#include <array>

namespace quill::client {
namespace {

struct Row {
  std::string_view kind, call;
  CritterSound sound;
};

constexpr std::array<Row, 11> kRows = {{
    {"snake", "emerge", {"critter/snake_emerge", 0.55, 1.0, 1.0}},
    {"snake", "burrow", {"critter/snake_emerge", 0.45, 1.0, 1.0}},
    {"frog", "voice", {"critter/frog_croak", 0.5, 0.6, 2.5}},
    {"frog", "hop", {"critter/frog_hop", 0.3, 0.35, 0.4}},
    {"bird", "wings", {"critter/bird_wings", 0.4, 1.0, 3.0}},
    {"bird", "voice", {"critter/bird_chirp", 0.45, 0.7, 1.2}},
    {"fox", "voice", {"critter/fox_yip", 0.5, 0.35, 6.0}},
    {"fox", "steps", {"critter/fox_steps", 0.35, 1.0, 0.3}},
    {"salamander", "steps", {"critter/salamander_steps", 0.4, 1.0, 0.25}},
    {"cat", "voice", {"critter/cat_meow", 0.5, 0.45, 6.0}},
    {"cat", "settle", {"critter/cat_purr", 0.35, 0.5, 6.0}},
}};

}  // namespace

std::optional<CritterSound> CritterSounds::of(std::string_view kind, std::string_view call) {
  for (const Row& row : kRows) {
    if (row.kind == kind && row.call == call) return row.sound;
  }
  return std::nullopt;
}

bool CritterVoice::call(std::string_view kind, std::string_view call, double x, double y, double roll) {
  const auto sound = CritterSounds::of(kind, call);
  // Written as a negated less-than so that a NaN roll fails too; a chance of 1.0 passes any roll
  // in [0, 1).
  if (!sound || !(roll < sound->chance)) return false;
  const std::string key(sound->key);
  // Emerge and burrow share one key: after an emerge at clock 10.0, a burrow at 10.4 is refused.
  if (const auto it = _lastPlayed.find(key); it != _lastPlayed.end() && _clock - it->second < sound->cooldown) {
    return false;
  }
  _lastPlayed[key] = _clock;
  if (_sink) _sink(sound->key, x, y, sound->volume);
  return true;
}

}  // namespace quill::client
