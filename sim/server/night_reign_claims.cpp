/*
 * Saves a player's enlistment fee and owed refund in the player's sheet, and turns them back into
 * world state on joining. Writing and restoring share one JSON object, so its field names and
 * their meanings must stay the same on both sides. Restoring pays nothing itself; it only fills
 * the world's enlistments and pending refunds.
 */
#include "sim/server/night_reign_claims.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sim/core/numbers.h"
#include "sim/party/night_reign_authority.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr const char* kKey = "nightReign";

// A missing key and a value of another type both give the fallback, so a malformed claim still
// reads without an exception.
std::int64_t nightReignIntAt(const wire::Json& j, const char* key, std::int64_t fallback) {
  const auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

// No fee is above the dearest tier's; a stored amount outside that is not ours.
std::int64_t sanePaid(std::int64_t amount) {
  return std::clamp<std::int64_t>(amount, 0, NightReignRules::tiers.back().goldCost);
}

}  // namespace

void NightReignClaims::writeInto(const HeadlessDungeonState& world, const std::string& actorId, wire::Json& sheet) {
  if (!sheet.is_object()) return;
  const NightReignState& s = world.nightReign;
  wire::Json claim = wire::Json::object();
  if (const NightReignEnlistment* e = s.enlistments.get(actorId)) {
    claim["tierIndex"] = e->tierIndex;
    claim["goldPaid"] = e->goldPaid;
    // A claim stored without a start time reads back as 0, which counts as passed and turns the
    // fee into a refund.
    if (s.nextStartAt) claim["startsAtMs"] = *s.nextStartAt;
  }
  if (const std::int64_t* owed = s.pendingRefunds.get(actorId); owed != nullptr && *owed > 0) {
    claim["refundOwed"] = *owed;
  }
  if (claim.empty()) {
    // A settled claim has to leave the sheet, or a later join could restore it again.
    sheet.erase(kKey);
  } else {
    sheet[kKey] = std::move(claim);
  }
}

void NightReignClaims::restoreFrom(HeadlessDungeonState& world, const std::string& actorId, const wire::Json& sheet) {
  if (!sheet.is_object()) return;
  const auto it = sheet.find(kKey);
  if (it == sheet.end() || !it->is_object()) return;
  NightReignState& s = world.nightReign;
  if (s.enlistments.contains(actorId) || s.pendingRefunds.contains(actorId)) return;
  const wire::Json& claim = *it;
  std::int64_t owed = std::max<std::int64_t>(nightReignIntAt(claim, "refundOwed", 0), 0);
  const std::int64_t tierIndex = nightReignIntAt(claim, "tierIndex", -1);
  if (NightReignRules::tier(tierIndex) != nullptr) {
    const std::int64_t paid = sanePaid(nightReignIntAt(claim, "goldPaid", 0));
    const std::int64_t nowMs = world.clock().nowMillis();
    const std::int64_t startsAt = nightReignIntAt(claim, "startsAtMs", 0);
    const NightReignScheduleState sch = NightReignRules::scheduleAt(nowMs);
    const bool stillAhead = nowMs < startsAt && sch.phase != NightReignPhase::idle;
    if (stillAhead) {
      s.enlistments.insert_or_assign(actorId, NightReignEnlistment{tierIndex, paid});
      // The stored time only decides whether the enlistment still holds; the world's start comes
      // from the current schedule.
      if (!s.nextStartAt) s.nextStartAt = sch.startsAtMs;
    } else {
      // With 50 already owed and an accepted fee of 200, the player is owed 250.
      owed = saturatingAdd(owed, paid);
    }
  }
  if (owed > 0) s.pendingRefunds.insert_or_assign(actorId, owed);
}

}  // namespace quill::sim
