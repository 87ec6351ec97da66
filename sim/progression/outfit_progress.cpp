/*
 * Counts a character's play, checks the counts against the achievement catalog and converts the
 * record to and from JSON. Increments go through add into raiseTo, which stores the clamped total
 * and then has earnMet mark what it newly meets. fromJson fills the counts directly and earns
 * nothing, so achievements for loaded counts need a call to reevaluate. Outfit ownership follows
 * from the sex alone, not from the earned ids.
 */
#include "sim/progression/outfit_progress.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/core/numbers.h"
#include "sim/core/text.h"

namespace quill::sim {

using Json = nlohmann::ordered_json;

namespace {

// The index in the key table is cast to the enum, so both lists must keep the same order:
// "niflheimTasks" at index 2 becomes the stat with value 2. The reader skips a key that gives
// none.
std::optional<OutfitStat> statForKey(std::string_view key) {
  for (std::size_t i = 0; i < kOutfitStatKeys.size(); ++i) {
    if (kOutfitStatKeys[i] == key) return static_cast<OutfitStat>(i);
  }
  return std::nullopt;
}

// Cut toward zero; huge values saturate before the clamp, so no cast overflows.
std::int64_t countFromNumber(const Json& v) {
  std::int64_t n = 0;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared while still unsigned: 2^63 cast first would turn negative and end as 0 instead of
    // the maximum.
    n = u > static_cast<std::uint64_t>(kMaxOutfitStatCount) ? kMaxOutfitStatCount : static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    n = v.get<std::int64_t>();
  } else {
    n = saturatingInt(v.get<double>());
  }
  // Signed and fractional input gets its limits only here, so -5 becomes 0.
  return std::clamp<std::int64_t>(n, 0, kMaxOutfitStatCount);
}

}  // namespace

const std::vector<OutfitAchievement>& OutfitAchievementCatalog::all() {
  static const std::vector<OutfitAchievement> none;
  return none;
}

std::vector<OutfitAchievement> OutfitAchievementCatalog::watching(const OutfitProgress& progress) {
  std::vector<OutfitAchievement> open;
  for (const OutfitAchievement& a : all()) {
    if (!progress.earned.contains(a.id)) open.push_back(a);
  }
  return open;
}

namespace {

// The watched achievements the counts now meet, recorded as earned.
std::vector<OutfitAchievement> earnMet(OutfitProgress& progress, std::optional<OutfitStat> only) {
  std::vector<OutfitAchievement> earned;
  // watching returns a list of copies built beforehand, so inserting into earned inside the loop
  // does not disturb the walk.
  for (const OutfitAchievement& a : OutfitAchievementCatalog::watching(progress)) {
    if (only && a.stat != *only) continue;
    // Meeting the threshold exactly is enough: a count of 10 earns a threshold of 10.
    if (progress.stat(a.stat) < a.threshold) continue;
    progress.earned.insert(a.id);
    earned.push_back(a);
  }
  return earned;
}

}  // namespace

std::vector<OutfitAchievement> OutfitProgress::raiseTo(OutfitStat s, std::int64_t value) {
  // Clamping comes before the comparison, so a full counter given a larger value stops at the next
  // line. A negative value becomes 0, which no count is below, so no zero entry is stored.
  const std::int64_t target = std::clamp<std::int64_t>(value, 0, kMaxOutfitStatCount);
  if (stat(s) >= target) return {};
  stats[s] = target;
  return earnMet(*this, s);
}

std::vector<OutfitAchievement> OutfitProgress::add(OutfitStat s, std::int64_t amount) {
  if (amount <= 0) return {};
  // raiseTo applies the cap to the sum: 2^50 - 1 plus 5 is stored as 2^50.
  return raiseTo(s, saturatingAdd(stat(s), amount));
}

std::vector<OutfitAchievement> OutfitProgress::reevaluate() {
  return earnMet(*this, std::nullopt);
}

std::set<std::string> OutfitProgress::ownedOutfitIds() const {
  if (!sex) return {};
  if (*sex == CharacterSex::female) {
    return {std::string(kFemaleStarterOutfitId), "female_dragonsworn_outfit", "female_archmage_outfit",
            "female_hollow_grin_outfit"};
  }
  return {std::string(kMaleStarterOutfitId), "dragonsworn_outfit", "archmage_outfit", "hollow_grin_outfit"};
}

bool OutfitProgress::ownsOutfit(std::string_view id) const {
  return ownedOutfitIds().contains(std::string(id));
}

// Taking the higher count instead of the sum makes merging the same copy twice harmless: 5 and 8
// give 8, not 13. No threshold is checked here, so counts raised by a merge earn nothing until
// they are next evaluated.
void OutfitProgress::mergeFrom(const OutfitProgress& other) {
  if (!sex) sex = other.sex;
  for (const auto& [s, count] : other.stats) {
    if (count > stat(s)) stats[s] = count;
  }
  earned.insert(other.earned.begin(), other.earned.end());
}

std::int64_t OutfitProgress::stat(OutfitStat s) const {
  const auto it = stats.find(s);
  return it == stats.end() ? 0 : it->second;
}

Json OutfitProgress::toJson(const OutfitProgress& p) {
  Json o = Json::object();
  if (p.sex) o["sex"] = *p.sex == CharacterSex::female ? "female" : "male";
  if (!p.stats.empty()) {
    Json stats = Json::object();
    for (const auto& [s, count] : p.stats) {
      // Zero counts are left out, as the reader drops them too and a missing stat already reads as
      // 0.
      if (count > 0) stats[std::string(outfitStatKey(s))] = count;
    }
    o["stats"] = std::move(stats);
  }
  if (!p.earned.empty()) {
    Json earned = Json::array();
    // The JSON library by default throws when it serializes invalid UTF-8, so one bad id could
    // otherwise stop the whole record from being written.
    for (const auto& id : p.earned) earned.push_back(isValidUtf8(id) ? id : sanitizeUtf8(id));
    o["earned"] = std::move(earned);
  }
  return o;
}

OutfitProgress OutfitProgress::fromJson(const Json& value) {
  OutfitProgress p;
  if (!value.is_object()) return p;
  if (const auto it = value.find("stats"); it != value.end() && it->is_object()) {
    for (const auto& [key, count] : it->items()) {
      const auto s = statForKey(key);
      if (!s || !count.is_number()) continue;
      const std::int64_t n = countFromNumber(count);
      if (n > 0) p.stats[*s] = n;
    }
  }
  // An explicit null passes like a missing key.
  if (const auto it = value.find("earned"); it != value.end() && !it->is_null() && !it->is_array()) {
    throw std::invalid_argument("outfit progress: \"earned\" must be a list");
  }
  if (const auto it = value.find("sex"); it != value.end() && it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    // Any other string leaves the sex unset, and then no outfit is owned until a sex is assigned.
    if (s == "male") p.sex = CharacterSex::male;
    if (s == "female") p.sex = CharacterSex::female;
  }
  return p;
}

OutfitProgress OutfitProgress::sample(int seed) {
  OutfitProgress p;
  p.sex = seed % 2 == 0 ? CharacterSex::female : CharacterSex::male;
  p.stats[OutfitStat::monsterKills] = 3 + seed;
  // The cap itself, which countFromNumber has to hand back unchanged for the sample to read back
  // equal.
  p.stats[OutfitStat::hollowheartKills] = kMaxOutfitStatCount;
  // No earned ids: the reader never keeps them, so a sample with some could not read back equal.
  return p;
}

}  // namespace quill::sim
