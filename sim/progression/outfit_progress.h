#pragma once
// A character's outfit progress: its sex, the play counters that outfit
// achievements watch, and the ids of achievements earned.
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quill::sim {

enum class CharacterSex : std::uint8_t { male, female };

// Declaration order decides which stat a stored key matches.
enum class OutfitStat : std::uint8_t {
  dezoduTasks,
  kemetTasks,
  niflheimTasks,
  manaLeeched,
  lifeLeeched,
  thornsDamage,
  swiftPlayerKills,
  broodmotherKills,
  arenaWins,
  spellsCast,
  nightKills,
  monsterKills,
  teleportStones,
  quillheartKills,
  lanternsCarved,
  hollowheartKills,
};

inline constexpr std::array<std::string_view, 16> kOutfitStatKeys = {
    "dezoduTasks",      "kemetTasks",       "niflheimTasks",  "manaLeeched",      "lifeLeeched", "thornsDamage",
    "swiftPlayerKills", "broodmotherKills", "arenaWins",      "spellsCast",       "nightKills",  "monsterKills",
    "teleportStones",   "quillheartKills",  "lanternsCarved", "hollowheartKills",
};

[[nodiscard]] constexpr std::string_view outfitStatKey(OutfitStat s) {
  return kOutfitStatKeys[static_cast<std::size_t>(s)];
}

// 2^50: counts stay exact in every reader that holds them as doubles.
inline constexpr std::int64_t kMaxOutfitStatCount = std::int64_t{1} << 50;

struct OutfitProgress {
  std::optional<CharacterSex> sex;
  // Ordered by stat, so equality ignores the order entries were made in and
  // the writer's key order is fixed.
  std::map<OutfitStat, std::int64_t> stats;
  std::set<std::string> earned;

  bool operator==(const OutfitProgress&) const = default;

  [[nodiscard]] std::int64_t stat(OutfitStat s) const;

  [[nodiscard]] static nlohmann::ordered_json toJson(const OutfitProgress& progress);
  // Anything but an object gives an empty progress. A present "earned" that is
  // not a list throws std::invalid_argument. Earned ids are never kept from a
  // stored record: an achievement is earned again by the rules, not by a file.
  [[nodiscard]] static OutfitProgress fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static OutfitProgress sample(int seed);
};

}  // namespace quill::sim
