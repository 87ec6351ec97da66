/*
 * Reads the held-weapon document into one process-wide map from weapon family to pose and answers
 * lookups from it. load() parses the text, HeldWeaponPoses::parseDocument turns it into the map,
 * and forFamily() serves a copy from the map or the built-in default. Lookups never start a load:
 * before load(), after reset() or for a family the document leaves out, they give the built-in
 * default.
 */
#include "imports/held_weapon_holds.h"

#include <nlohmann/json.hpp>

#include "imports/content_json.h"
#include "imports/memoised_load.h"
#include "sim/core/asset_bundle.h"

namespace quill::sim {
namespace {

struct HeldState {
  std::map<WeaponFamily, HeldWeaponClassPose> holds;
  MemoisedLoad load{LoadFlavour::strict};
};

HeldState& heldWeaponState() {
  static HeldState s;
  return s;
}

}  // namespace

HeldWeaponPose HeldWeaponPose::fromJson(const Json& o) {
  HeldWeaponPose p;
  p.hand = {finiteNumber(o, "handX").value_or(8), finiteNumber(o, "handY").value_or(21)};
  p.grip = {finiteNumber(o, "gripX").value_or(6), finiteNumber(o, "gripY").value_or(13)};
  p.rotationDegrees = finiteNumber(o, "rotationDegrees").value_or(0);
  p.mirrorHorizontal = isJsonTrue(o, "mirrorHorizontal");
  p.mirrorVertical = isJsonTrue(o, "mirrorVertical");
  return p;
}

HeldWeaponClassPose HeldWeaponClassPose::fromJson(const Json& o) {
  HeldWeaponClassPose c;
  const Json* main = member(o, "mainHand");
  c.mainHand = main != nullptr && main->is_object() ? HeldWeaponPose::fromJson(*main) : HeldWeaponPose{};
  const Json* off = member(o, "offHand");
  // The main hand must be read first, as it is the fallback here. An "offHand" object takes
  // nothing from it: {"mainHand": {"handX": 10}, "offHand": {}} gives hand points (10, 21) and (8,
  // 21), while leaving "offHand" out gives (10, 21) twice.
  c.offHand = off != nullptr && off->is_object() ? HeldWeaponPose::fromJson(*off) : c.mainHand;
  return c;
}

HeldWeaponClassPose HeldWeaponClassPose::builtInDefault() {
  HeldWeaponClassPose c;
  c.offHand.hand = {6, 19};
  return c;
}

std::map<WeaponFamily, HeldWeaponClassPose> HeldWeaponPoses::parseDocument(const Json& doc) {
  std::map<WeaponFamily, HeldWeaponClassPose> holds;
  const Json* families = member(doc, "families");
  // A document without a "families" object is no error; the empty map sends every family to the
  // built-in default.
  if (families == nullptr || !families->is_object()) return holds;
  for (const WeaponFamily family : kAllWeaponFamilies) {
    const Json* entry = member(*families, weaponFamilyName(family));
    if (entry != nullptr && entry->is_object()) holds.emplace(family, HeldWeaponClassPose::fromJson(*entry));
  }
  return holds;
}

void HeldWeaponHoldImport::load() {
  heldWeaponState().load.run([] {
    const Json doc = parseContentJson(applicationAssetBundle().readText(path), path);
    // Assigned only once parsing has succeeded, so a throw leaves the earlier map in place.
    heldWeaponState().holds = HeldWeaponPoses::parseDocument(doc);
    return true;
  });
}

bool HeldWeaponHoldImport::isLoaded() {
  return heldWeaponState().load.loaded();
}
const std::string& HeldWeaponHoldImport::lastError() {
  return heldWeaponState().load.lastError();
}
const std::map<WeaponFamily, HeldWeaponClassPose>& HeldWeaponHoldImport::holds() {
  return heldWeaponState().holds;
}

HeldWeaponClassPose HeldWeaponHoldImport::forFamily(std::optional<WeaponFamily> family) {
  if (family) {
    if (const auto it = heldWeaponState().holds.find(*family); it != heldWeaponState().holds.end()) return it->second;
  }
  return HeldWeaponClassPose::builtInDefault();
}

void HeldWeaponHoldImport::reset() {
  heldWeaponState().holds.clear();
  heldWeaponState().load.reset();
}

}  // namespace quill::sim
