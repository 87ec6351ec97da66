#pragma once
// The plain records that travel between clients, and between a client and
// the simulation server: a player's pose with what it visibly wears and
// holds, a monster's or other entity's pose, a chat line and a ground-loot
// spawn. Readers are lenient: a missing value takes its default, but a
// present value of the wrong JSON type fails the whole record (none), and
// the caller drops the message. Integers accept any JSON number and
// truncate it. Writers keep one key order, which peers rely on.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "sim/appearance/character_piece_appearance.h"
#include "sim/party/reputation.h"

namespace quill::client {

struct NetPose {
  static constexpr std::int64_t kMaleSpriteId = 45;
  static constexpr std::int64_t kFemaleSpriteId = 46;

  std::string peerId;
  std::string name;
  std::int64_t floorId = 0;
  double x = 0;  // world pixels
  double y = 0;
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  std::int64_t facingX = 0;
  std::int64_t facingY = 0;
  double vx = 0;
  double vy = 0;
  bool moving = false;
  std::int64_t spriteId = kMaleSpriteId;
  sim::CharacterPieceAppearance appearance;
  std::optional<std::int64_t> weaponItemId;
  std::optional<std::int64_t> secondaryWeaponItemId;
  std::optional<std::string> weaponAttackElement;
  std::optional<std::string> secondaryWeaponAttackElement;
  std::int64_t weaponEnhanceLevel = 0;
  std::int64_t secondaryWeaponEnhanceLevel = 0;
  std::int64_t weaponMaterialTier = 0;
  std::int64_t secondaryWeaponMaterialTier = 0;
  std::int64_t headEnhanceLevel = 0;
  std::int64_t bodyEnhanceLevel = 0;
  std::optional<std::string> chestLayer;
  std::optional<std::string> armorLayers;
  bool uniqueArmorCarried = false;
  double lightRadius = 4;
  bool greatLight = false;
  bool nightDash = false;
  bool stalk = false;
  std::int64_t level = 1;
  std::optional<sim::PlayerReputation> reputation;

  // Which groups of keys the message left out, so that a receiver keeps
  // what it already knows of them instead of taking the defaults.
  bool nameOmitted = false;
  bool appearanceOmitted = false;
  bool weaponLoadoutOmitted = false;
  bool reputationOmitted = false;
  bool uniqueArmorCarriedOmitted = false;
  bool nightDashOmitted = false;
  bool stalkOmitted = false;

  [[nodiscard]] static std::optional<NetPose> fromJson(const nlohmann::ordered_json& j);
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // The pose without name, appearance and reputation: the form of ordinary
  // movement updates, when the look has not changed since the last full one.
  [[nodiscard]] nlohmann::ordered_json toMovementJson() const;
  [[nodiscard]] NetPose withStealth(bool nightDashOn, bool stalkOn) const;
  // The body's look when a pose carries none.
  [[nodiscard]] static sim::CharacterPieceAppearance defaultAppearanceFor(std::int64_t spriteId);
};

// Whether a pose's JSON speaks of the held weapons at all (a null id counts).
[[nodiscard]] bool netPoseJsonIncludesWeaponLoadout(const nlohmann::ordered_json& j);

struct NetEntityPose {
  std::int64_t id = 0;
  std::int64_t spriteId = 280;
  std::string name = "Monster";
  std::int64_t floorId = 0;
  double x = 0;
  double y = 0;
  std::int64_t hp = 0;
  std::int64_t maxHp = 1;
  std::optional<double> fromX;
  std::optional<double> fromY;
  double speed = 0;
  std::int64_t motionSequence = 0;
  std::int64_t simulationTick = 0;
  std::int64_t facingX = 0;
  std::int64_t facingY = 0;
  double vx = 0;
  double vy = 0;
  bool moving = false;
  bool alive = true;
  std::optional<std::string> ownerActorId;
  std::optional<std::string> summonId;

  // None without a numeric "id".
  [[nodiscard]] static std::optional<NetEntityPose> fromJson(const nlohmann::ordered_json& j);
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct NetChat {
  std::string channel = "say";
  std::string text;
  std::string fromName = "Adventurer";
  std::int64_t floorId = 0;
  double x = 0;
  double y = 0;
  std::optional<std::string> toPeerId;
  std::optional<std::string> toName;
  std::optional<std::string> entityBubbleKey;

  [[nodiscard]] static std::optional<NetChat> fromJson(const nlohmann::ordered_json& j);
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

struct NetLootSpawn {
  std::string lootId;
  std::int64_t itemId = 0;
  double x = 0;
  double y = 0;
  std::int64_t floorId = 0;
  std::int64_t count = 1;
  std::int64_t gold = 0;
  std::optional<std::string> attackElement;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;

  // None without a text "lootId".
  [[nodiscard]] static std::optional<NetLootSpawn> fromJson(const nlohmann::ordered_json& j);
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

}  // namespace quill::client
