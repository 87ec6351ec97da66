/*
 * Builds a combat sheet either from the server's event or from a peer's JSON, writes it back to
 * JSON, and holds the current one for listeners. The JSON reader goes through small helpers that
 * supply a default for an absent or null key and throw for a wrong kind, naming the key. The
 * writer leaves out most values that equal those defaults, so reader and writer must change
 * together. The last function, separate from the sheet, decides which name to keep for a remote
 * player.
 */
#include "net/net_combat_sheet.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "net/sim_session.h"
#include "sim/core/text.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/wire_read.h"

namespace quill::client {
namespace {

using sim::wire::Json;

constexpr std::string_view kPlaceholderName = "Adventurer";

[[noreturn]] void wrongKind(std::string_view key) {
  throw NetCombatSheetError("combat sheet: \"" + std::string(key) + "\" has a value of the wrong kind");
}

// Any number reads; a fraction is cut off and a value past the range saturates.
std::int64_t toInteger(const Json& v, std::string_view key) {
  // Whole numbers are handled without passing through a double, which holds them exactly only up
  // to 2^53. The unsigned case is capped first, because a value above INT64_MAX would come out
  // negative from the signed read.
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return INT64_MAX;
    return v.get<std::int64_t>();
  }
  if (!v.is_number()) wrongKind(key);
  // 2.9 gives 2 and -2.9 gives -2. An infinity survives `trunc` and is caught by the two limits
  // below, while NaN would fail both comparisons and so needs its own test before the cast.
  const double d = std::trunc(v.get<double>());
  if (std::isnan(d)) return 0;
  // The limit is 2^63, which a double holds exactly. Anything below it fits the integer type, so
  // the final cast stays defined.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// No default and no test for finite values here: the number is passed on as it is.
double toReal(const Json& v, std::string_view key) {
  if (!v.is_number()) wrongKind(key);
  return v.get<double>();
}

// An absent or null key reads as the default.
const Json* present(const Json& j, std::string_view key) {
  const auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

std::int64_t integerAt(const Json& j, std::string_view key, std::int64_t fallback) {
  const Json* v = present(j, key);
  return v == nullptr ? fallback : toInteger(*v, key);
}

double realAt(const Json& j, std::string_view key) {
  const Json* v = present(j, key);
  return v == nullptr ? 0.0 : toReal(*v, key);
}

// Reads an object of named values, converting each entry with `read`. An absent or null object
// gives an empty map, and a null entry gives zero rather than an error: with `toInteger`, {"a":
// 3.7, "b": null} becomes a = 3, b = 0. An entry of the wrong kind is reported under the key of
// the whole object, not its own.
template <class V, class Read>
sim::OrderedMap<std::string, V> mapAt(const Json& j, std::string_view key, Read read) {
  sim::OrderedMap<std::string, V> out;
  const Json* v = present(j, key);
  if (v == nullptr) return out;
  if (!v->is_object()) wrongKind(key);
  for (auto it = v->begin(); it != v->end(); ++it) {
    out.insert_or_assign(it.key(), it->is_null() ? V{} : read(*it, key));
  }
  return out;
}

}  // namespace

// The initialisers are named and must stay in the order in which the struct declares its fields,
// or this does not compile.
NetCombatSheet NetCombatSheet::fromCombatState(const sim::CombatStateEvent& e) {
  return NetCombatSheet{.peerId = e.actorId,
                        .level = e.level,
                        .totalDamage = e.totalDamage,
                        .physicalDamageRating = e.physicalDamageRating,
                        .rankDamageBoostPercent = e.rankDamageBoostPercent,
                        .elementProficiency = e.elementProficiency,
                        .proficiencyProgress = e.proficiencyProgress,
                        .armorPenetration = e.armorPenetration,
                        .armor = e.armor,
                        .physicalResistancePercent = e.physicalResistancePercent,
                        .expMultiplier = e.expMultiplier,
                        .walkSpeedPxPerSec = e.walkSpeedPxPerSec,
                        .mana = e.mana,
                        .maxMana = e.maxMana,
                        .magicShieldActive = e.magicShieldActive,
                        .damageToManaPercent = e.damageToManaPercent,
                        .pvpEnabled = e.pvpEnabled,
                        .lifeStealPercent = e.lifeStealPercent,
                        .manaLeechPercent = e.manaLeechPercent,
                        .healingReceivedPercent = e.healingReceivedPercent,
                        .stunResistancePercent = e.stunResistancePercent};
}

// A single value of the wrong kind throws and discards the whole sheet. The defaults passed below
// repeat the struct's own initialisers, so an empty object reads as a default sheet; level, total
// damage and the experience multiplier start at 1, not 0.
NetCombatSheet NetCombatSheet::fromJson(const Json& j) {
  if (!j.is_object()) throw NetCombatSheetError("combat sheet: not an object");
  NetCombatSheet s;
  if (const Json* v = present(j, "peerId")) {
    if (!v->is_string()) wrongKind("peerId");
    s.peerId = v->get<std::string>();
  }
  s.level = integerAt(j, "level", 1);
  s.totalDamage = integerAt(j, "totalDamage", 1);
  s.physicalDamageRating = integerAt(j, "physicalDamageRating", 0);
  s.rankDamageBoostPercent = integerAt(j, "rankDamageBoostPercent", 0);
  s.elementProficiency = mapAt<std::int64_t>(j, "elementProficiency", toInteger);
  s.proficiencyProgress = mapAt<double>(j, "proficiencyProgress", toReal);
  s.armorPenetration = integerAt(j, "armorPenetration", 0);
  s.armor = integerAt(j, "armor", 0);
  s.physicalResistancePercent = realAt(j, "physicalResistancePercent");
  s.expMultiplier = integerAt(j, "expMultiplier", 1);
  s.walkSpeedPxPerSec = realAt(j, "walkSpeedPxPerSec");
  s.mana = integerAt(j, "mana", 0);
  s.maxMana = integerAt(j, "maxMana", 0);
  // Only the exact values count: a peer's stray text never turns a shield
  // on or the player's PvP off.
  if (const auto it = j.find("magicShieldActive"); it != j.end()) s.magicShieldActive = *it == true;
  // JSON values of different kinds compare unequal, so null, 0 or "false" all leave PvP on, and
  // only a real false turns it off. An absent key keeps the struct's initial value.
  if (const auto it = j.find("pvpEnabled"); it != j.end()) s.pvpEnabled = *it != false;
  s.damageToManaPercent = realAt(j, "damageToManaPercent");
  s.lifeStealPercent = realAt(j, "lifeStealPercent");
  s.manaLeechPercent = realAt(j, "manaLeechPercent");
  s.healingReceivedPercent = realAt(j, "healingReceivedPercent");
  s.stunResistancePercent = realAt(j, "stunResistancePercent");
  return s;
}

// The identity, level and the next three numbers are written even at their defaults. The rest
// appear only when they differ from what `fromJson` assumes for a missing key; a changed default
// there must be changed here too, or an omitted value comes back as another one.
Json NetCombatSheet::toJson() const {
  Json j = Json::object();
  j["peerId"] = sim::wire::writeString(peerId);
  j["level"] = level;
  j["totalDamage"] = totalDamage;
  j["physicalDamageRating"] = physicalDamageRating;
  j["rankDamageBoostPercent"] = rankDamageBoostPercent;
  if (!elementProficiency.empty()) {
    Json m = Json::object();
    for (const auto& [k, v] : elementProficiency) m[sim::wire::writeString(k)] = v;
    j["elementProficiency"] = std::move(m);
  }
  if (!proficiencyProgress.empty()) {
    Json m = Json::object();
    for (const auto& [k, v] : proficiencyProgress) m[sim::wire::writeString(k)] = v;
    j["proficiencyProgress"] = std::move(m);
  }
  // For these two a negative value is left out as well and so reads back as 0.
  if (armorPenetration > 0) j["armorPenetration"] = armorPenetration;
  if (armor > 0) j["armor"] = armor;
  if (physicalResistancePercent != 0) j["physicalResistancePercent"] = physicalResistancePercent;
  if (expMultiplier != 1) j["expMultiplier"] = expMultiplier;
  if (walkSpeedPxPerSec > 0) j["walkSpeedPxPerSec"] = walkSpeedPxPerSec;
  if (mana != 0) j["mana"] = mana;
  if (maxMana != 0) j["maxMana"] = maxMana;
  if (magicShieldActive) j["magicShieldActive"] = true;
  if (damageToManaPercent != 0) j["damageToManaPercent"] = damageToManaPercent;
  // Written only when off, because a missing key means on.
  if (!pvpEnabled) j["pvpEnabled"] = false;
  if (lifeStealPercent != 0) j["lifeStealPercent"] = lifeStealPercent;
  if (manaLeechPercent != 0) j["manaLeechPercent"] = manaLeechPercent;
  if (healingReceivedPercent != 0) j["healingReceivedPercent"] = healingReceivedPercent;
  if (stunResistancePercent != 0) j["stunResistancePercent"] = stunResistancePercent;
  return j;
}

void AuthoritativeCombatDisplayState::applyCombatState(const sim::CombatStateEvent& event) {
  applySheet(NetCombatSheet::fromCombatState(event));
}

void AuthoritativeCombatDisplayState::applySheet(NetCombatSheet value) {
  // The sheet is replaced before the notice goes out, so listeners already read the new one. They
  // are told on each call, even when the values are the same.
  sheet = std::move(value);
  notifyListeners();
}

void AuthoritativeCombatDisplayState::clear() {
  // Clearing twice notifies once.
  if (!sheet) return;
  sheet.reset();
  notifyListeners();
}

// An unset `std::function` throws when called, hence the first test.
bool AuthoritativeCombatDisplayState::isNetworkedAuthoritative() const { return networked && networked(); }

// Both names are trimmed before they are compared. With "Mira" known, an incoming "Adventurer", a
// blank or a missing name gives "Mira", and "Bram" gives "Bram". With nothing known, a blank gives
// "Adventurer", so the result is not empty.
std::string retainRemotePlayerName(std::string_view incoming, bool nameMissing,
                                   const std::optional<std::string>& current) {
  const std::string kept = current ? std::string(sim::trimAscii(*current)) : std::string();
  const std::string_view in = sim::trimAscii(incoming);
  if (!nameMissing && !in.empty()) {
    if (in == kPlaceholderName && !kept.empty() && kept != kPlaceholderName) return kept;
    return std::string(in);
  }
  return kept.empty() ? std::string(kPlaceholderName) : kept;
}

}  // namespace quill::client
