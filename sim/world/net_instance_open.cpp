/*
 * Writes an opened instance as an ordered JSON object and reads it back. Values that equal their
 * defaults are left out on the way out and filled in again on the way in, so both directions must
 * agree on the same defaults.
 */
#include "sim/world/net_instance_open.h"

#include <nlohmann/json.hpp>

#include "sim/world/record_json.h"

namespace quill::sim {

using record_json::Json;

Json NetInstanceOpen::toJson() const {
  Json j = Json::object();
  j["classId"] = record_json::text(classId);
  j["seed"] = seed;
  j["cityFloorId"] = cityFloorId;
  j["cityX"] = cityX;
  j["cityY"] = cityY;
  if (instanceId) j["instanceId"] = record_json::text(*instanceId);
  if (!floorIds.empty()) j["floorIds"] = floorIds;
  // The 3 here, the fallback in fromJson and the member's initializer must stay equal. A
  // three-level record carries no key, so a changed fallback alone would give it another depth on
  // reading.
  if (levelCount != 3) j["levelCount"] = levelCount;
  if (bossKilled) j["bossKilled"] = true;
  if (bossFightStarted) j["bossFightStarted"] = true;
  // A negative count is left out like zero and reads back as 0.
  if (playersInside > 0) j["playersInside"] = playersInside;
  if (maxCapacity != 5) j["maxCapacity"] = maxCapacity;
  // Tests presence, not value: a timeout of 0 is still written and stays distinct from having
  // none.
  if (timeoutRemainingSeconds) j["timeoutRemainingSeconds"] = *timeoutRemainingSeconds;
  return j;
}

namespace {

// Numbers do not pass for booleans: a stored 1 throws instead of reading as true.
bool boolOr(const Json& j, std::string_view key, bool fallback) {
  const Json* v = record_json::present(j, key);
  if (v == nullptr) return fallback;
  if (!v->is_boolean()) record_json::fail(key, "a boolean");
  return v->get<bool>();
}

}  // namespace

NetInstanceOpen NetInstanceOpen::fromJson(const Json& j) {
  if (!j.is_object()) throw RecordFormatError("An instance record must be an object");
  NetInstanceOpen r;
  r.classId = record_json::stringOr(j, "classId");
  r.seed = record_json::intOr(j, "seed", 0);
  r.instanceId = record_json::optionalString(j, "instanceId");
  if (const Json* floors = record_json::present(j, "floorIds")) {
    if (!floors->is_array()) record_json::fail("floorIds", "a list of numbers");
    // One element of the wrong kind, null included, refuses the whole record.
    for (const Json& f : *floors) {
      if (!f.is_number()) record_json::fail("floorIds", "a list of numbers");
      r.floorIds.push_back(record_json::numberToInt(f));
    }
  }
  r.cityFloorId = record_json::intOr(j, "cityFloorId", 100);
  r.cityX = record_json::intOr(j, "cityX", 12);
  r.cityY = record_json::intOr(j, "cityY", 14);
  r.levelCount = record_json::intOr(j, "levelCount", 3);
  r.bossKilled = boolOr(j, "bossKilled", false);
  r.bossFightStarted = boolOr(j, "bossFightStarted", false);
  r.playersInside = record_json::intOr(j, "playersInside", 0);
  r.maxCapacity = record_json::intOr(j, "maxCapacity", 5);
  if (const Json* t = record_json::present(j, "timeoutRemainingSeconds")) {
    if (!t->is_number()) record_json::fail("timeoutRemainingSeconds", "a number");
    r.timeoutRemainingSeconds = t->get<double>();
  }
  return r;
}

}  // namespace quill::sim
