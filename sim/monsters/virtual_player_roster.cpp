/*
 * Turns the class name a person typed into one of the bot classes, and cleans a whole spawn
 * request with the result. The text is tried as a class id, then as an alias, then as a loosely
 * spelt id or display name, and what resolves must be on the roster. The cleaned request carries
 * the class id itself, so an alias does not travel further.
 */
#include "sim/monsters/virtual_player_roster.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "imports/creature_balance.h"
#include "sim/core/text.h"

namespace quill::sim {
namespace {

// Compared with the output of normalisedKey, so a new key must be lower case without spaces,
// hyphens or underscores, or it will not match.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"tank", "brawler"},     {"mauler", "brawler"},      {"club", "brawler"},       {"fire", "fireMage"},
    {"ice", "iceMage"},      {"death", "deathMage"},     {"nature", "natureMage"},  {"energy", "energyMage"},
    {"sword", "swordsman"},  {"axe", "axeman"},          {"bow", "archer"},         {"necro", "necromancer"},
    {"vamp", "vampire"},
};

// "Fire_Mage", "fire mage" and "FIRE-MAGE" all give "firemage".
std::string normalisedKey(std::string_view text) {
  std::string key;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '_' || c == '-') continue;
    key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return key;
}

// An absent number stays absent; it does not become the lower bound.
std::optional<std::int64_t> clamped(const std::optional<std::int64_t>& v, std::int64_t lo, std::int64_t hi) {
  if (!v) return std::nullopt;
  return std::clamp(*v, lo, hi);
}

}  // namespace

bool VirtualPlayerProfile::isRosterClass(HunterClass c) noexcept {
  return std::find(kRoster.begin(), kRoster.end(), c) != kRoster.end();
}

std::optional<HunterClass> VirtualPlayerProfile::resolveRosterClass(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trimAscii(*text);
  if (trimmed.empty()) return std::nullopt;
  const std::string key = normalisedKey(trimmed);
  std::optional<std::string_view> alias;
  for (const auto& [from, to] : kAliases) {
    if (from == key) alias = to;
  }
  const std::string lower = toLowerAscii(trimmed);
  // A candidate that names a class off the roster does not end the search; the next one is still
  // tried.
  for (const std::optional<std::string_view> candidate :
       {std::optional<std::string_view>(trimmed), std::optional<std::string_view>(lower), alias}) {
    if (!candidate) continue;
    const HunterClass c = hunterClassFromId(candidate);
    if (isRosterClass(c)) return c;
  }
  // The key has lost its separators, so ids and display names are lowered too, and display names
  // lose their spaces, before they are compared.
  for (const HunterClass c : kRoster) {
    if (toLowerAscii(hunterClassId(c)) == key) return c;
    std::string display = toLowerAscii(hunterClassDisplayName(c));
    std::erase(display, ' ');
    if (display == key) return c;
  }
  return std::nullopt;
}

SpawnVirtualPlayerIntent sanitizeSpawnVirtualPlayerIntent(const SpawnVirtualPlayerIntent& intent) {
  SpawnVirtualPlayerIntent out;
  out.actorId = intent.actorId;
  const auto resolved = VirtualPlayerProfile::resolveRosterClass(intent.classId);
  out.classId = resolved ? std::string(hunterClassId(*resolved)) : std::string();
  // A level of 20000 becomes 10000 and one of -5 becomes 1; the request is corrected, not refused.
  out.level = clamped(intent.level, 1, 10000);
  out.weaponProficiency = clamped(intent.weaponProficiency, 0, 50000);
  out.equipmentGroup = clamped(intent.equipmentGroup, 1, 9);
  if (intent.summonCreatureId && CreatureBalanceData::entryFor(*intent.summonCreatureId) != nullptr) {
    out.summonCreatureId = intent.summonCreatureId;
  }
  return out;
}

}  // namespace quill::sim
