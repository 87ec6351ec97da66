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
#include <vector>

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

// An achievement that earns an outfit id. The catalog defines none yet: the
// counters are kept, saved and merged, and nothing is earned, until
// achievements are added as content.
struct OutfitAchievement {
  std::string id;
  OutfitStat stat = OutfitStat::monsterKills;
  std::int64_t threshold = 0;
  bool operator==(const OutfitAchievement&) const = default;
};

struct OutfitProgress;

class OutfitAchievementCatalog {
 public:
  [[nodiscard]] static const std::vector<OutfitAchievement>& all();
  // The achievements the progress has not earned yet.
  [[nodiscard]] static std::vector<OutfitAchievement> watching(const OutfitProgress& progress);
};

inline constexpr std::string_view kMaleStarterOutfitId = "blue_swordsman_outfit";
inline constexpr std::string_view kFemaleStarterOutfitId = "red_mage_outfit";

struct OutfitProgress {
  std::optional<CharacterSex> sex;
  // Ordered by stat, so equality ignores the order entries were made in and
  // the writer's key order is fixed.
  std::map<OutfitStat, std::int64_t> stats;
  std::set<std::string> earned;

  bool operator==(const OutfitProgress&) const = default;

  [[nodiscard]] std::int64_t stat(OutfitStat s) const;
  // Raises a count to `value` (clamped to 0..2^50); a value at or below the
  // count changes nothing. Returns the achievements this earned.
  [[nodiscard]] std::vector<OutfitAchievement> raiseTo(OutfitStat s, std::int64_t value);
  // An amount of 0 or less changes nothing.
  [[nodiscard]] std::vector<OutfitAchievement> add(OutfitStat s, std::int64_t amount);
  // The achievements a fresh look at every count earns.
  [[nodiscard]] std::vector<OutfitAchievement> reevaluate();
  // The outfits of the progress's sex; none while it has no sex.
  [[nodiscard]] std::set<std::string> ownedOutfitIds() const;
  [[nodiscard]] bool ownsOutfit(std::string_view id) const;
  // Joins two copies of one character's progress: the sex when this has none,
  // the higher of each count, every earned id.
  void mergeFrom(const OutfitProgress& other);

  [[nodiscard]] static nlohmann::ordered_json toJson(const OutfitProgress& progress);
  // Anything but an object gives an empty progress. A present "earned" that is
  // not a list throws std::invalid_argument. Earned ids are never kept from a
  // stored record: an achievement is earned again by the rules, not by a file.
  [[nodiscard]] static OutfitProgress fromJson(const nlohmann::ordered_json& value);
  [[nodiscard]] static OutfitProgress sample(int seed);
};

}  // namespace quill::sim
