#pragma once
// Where a held weapon is drawn: per weapon family, a pose for the main hand
// and one for the off hand (hand point in the character frame, grip point in
// the weapon sprite, rotation, mirroring), from
// "assets/import/held_weapon_holds.json": {"families": {"sword": {"mainHand":
// {"handX", "handY", "gripX", "gripY", "rotationDegrees", "mirrorHorizontal",
// "mirrorVertical"}, "offHand": {...}}}}. Only the ten family names are read.
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "imports/weapon_family.h"

namespace quill::sim {

struct HeldPoint {
  double x = 0;
  double y = 0;
  bool operator==(const HeldPoint&) const = default;
};

struct HeldWeaponPose {
  HeldPoint hand{8, 21};
  HeldPoint grip{6, 13};
  double rotationDegrees = 0;
  bool mirrorHorizontal = false;
  bool mirrorVertical = false;

  bool operator==(const HeldWeaponPose&) const = default;
  // Values that are not finite numbers take the defaults.
  [[nodiscard]] static HeldWeaponPose fromJson(const nlohmann::ordered_json& object);
};

struct HeldWeaponClassPose {
  HeldWeaponPose mainHand;
  HeldWeaponPose offHand;

  bool operator==(const HeldWeaponClassPose&) const = default;
  // Without "offHand" the off hand copies the main hand.
  [[nodiscard]] static HeldWeaponClassPose fromJson(const nlohmann::ordered_json& object);
  // Main hand (8, 21) grip (6, 13); off hand (6, 19) grip (6, 13).
  [[nodiscard]] static HeldWeaponClassPose builtInDefault();
};

class HeldWeaponPoses {
 public:
  [[nodiscard]] static std::map<WeaponFamily, HeldWeaponClassPose> parseDocument(const nlohmann::ordered_json& doc);
};

class HeldWeaponHoldImport {
 public:
  static constexpr const char* path = "assets/import/held_weapon_holds.json";

  // Strict memoised load: a missing file or bad JSON throws to every caller.
  static void load();
  [[nodiscard]] static bool isLoaded();
  [[nodiscard]] static const std::string& lastError();
  [[nodiscard]] static const std::map<WeaponFamily, HeldWeaponClassPose>& holds();
  [[nodiscard]] static HeldWeaponClassPose forFamily(std::optional<WeaponFamily> family);
  static void reset();
};

}  // namespace quill::sim
