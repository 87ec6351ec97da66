/*
 * Converts four kinds of network record between JSON and plain structs. The readers use the shared
 * field helpers, whose `WrongType` is caught inside each reader and turned into an empty result,
 * so that exception does not reach the caller. The writers leave out optional and some zero
 * values, which the readers fill in again with the same defaults. For player poses the reader also
 * notes which groups of keys were left out, and the two pose writers share one helper so that
 * their common keys keep the same order.
 */
#include "net/net_records.h"

#include "net/json_fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace quill::client {

namespace {

using Json = nlohmann::ordered_json;
using namespace json_fields;

// The front is cut first, so a text of nothing but spaces is already empty when the back is
// searched. The unsigned parameter matters: `isspace` is undefined for a negative char, which
// bytes above 127 can be.
std::string trimmed(std::string s) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// Writes an explicit null for no value, where the other optional fields drop the key.
Json optionalInt(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// The keys every form of a pose shares up to the look, in their order;
// `full` adds the name and the appearance.
void writePoseHead(const NetPose& p, Json& j, bool full) {
  j["peerId"] = p.peerId;
  if (full) j["name"] = p.name;
  j["floorId"] = p.floorId;
  j["x"] = p.x;
  j["y"] = p.y;
  j["hp"] = p.hp;
  j["maxHp"] = p.maxHp;
  j["facingX"] = p.facingX;
  j["facingY"] = p.facingY;
  j["vx"] = p.vx;
  j["vy"] = p.vy;
  j["moving"] = p.moving;
  j["spriteId"] = p.spriteId;
  if (full) j["appearance"] = sim::CharacterPieceAppearance::toJson(p.appearance);
  // Both ids are written even when the hand is empty. The null tells the receiver that nothing is
  // held, whereas a missing key would mean that the message does not speak of weapons.
  j["weaponItemId"] = optionalInt(p.weaponItemId);
  j["secondaryWeaponItemId"] = optionalInt(p.secondaryWeaponItemId);
  if (p.weaponAttackElement) j["weaponAttackElement"] = *p.weaponAttackElement;
  if (p.secondaryWeaponAttackElement) j["secondaryWeaponAttackElement"] = *p.secondaryWeaponAttackElement;
  // Zero and negative levels are left out, and `fromJson` reads the missing key as 0.
  const auto positive = [&j](const char* key, std::int64_t v) {
    if (v > 0) j[key] = v;
  };
  positive("weaponEnhanceLevel", p.weaponEnhanceLevel);
  positive("secondaryWeaponEnhanceLevel", p.secondaryWeaponEnhanceLevel);
  positive("weaponMaterialTier", p.weaponMaterialTier);
  positive("secondaryWeaponMaterialTier", p.secondaryWeaponMaterialTier);
  positive("headEnhanceLevel", p.headEnhanceLevel);
  positive("bodyEnhanceLevel", p.bodyEnhanceLevel);
  if (p.chestLayer) j["chestLayer"] = *p.chestLayer;
  if (p.armorLayers) j["armorLayers"] = *p.armorLayers;
  // From here on the values are written even when false or at their default, so a receiver does
  // not mark the armor and stealth keys as omitted.
  j["uniqueArmorCarried"] = p.uniqueArmorCarried;
  j["lightRadius"] = p.lightRadius;
  j["greatLight"] = p.greatLight;
  j["nightDash"] = p.nightDash;
  j["stalk"] = p.stalk;
  j["level"] = p.level;
}

}  // namespace

// Any sprite id other than the female one gets the "warrior" pieces.
sim::CharacterPieceAppearance NetPose::defaultAppearanceFor(std::int64_t spriteId) {
  const std::string piece = spriteId == kFemaleSpriteId ? "lady" : "warrior";
  sim::CharacterPieceAppearance look;
  look.bodyId = piece;
  look.faceId = piece;
  look.hairId = piece;
  return look;
}

// `contains` is also true for a key whose value is null, which is how an emptied hand is told from
// an update that says nothing of weapons.
bool netPoseJsonIncludesWeaponLoadout(const Json& j) {
  return j.is_object() && (j.contains("weaponItemId") || j.contains("secondaryWeaponItemId"));
}

// Fields are read into a local pose that is returned only if all of them pass, so a bad value late
// in the record leaves no half-read pose behind. Flags and the name are the lenient ones: a wrong
// type there reads as false or as an empty name.
std::optional<NetPose> NetPose::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  try {
    NetPose p;
    p.peerId = textAt(j, "peerId").value_or("");
    // A name of another type reads as none rather than failing the pose.
    if (const auto name = j.find("name"); name != j.end() && name->is_string()) {
      p.name = trimmed(name->get<std::string>());
    }
    p.floorId = intAt(j, "floorId", 0);
    p.x = realAt(j, "x", 0);
    p.y = realAt(j, "y", 0);
    p.hp = intAt(j, "hp", 0);
    p.maxHp = intAt(j, "maxHp", 1);
    p.facingX = intAt(j, "facingX", 0);
    p.facingY = intAt(j, "facingY", 0);
    p.vx = realAt(j, "vx", 0);
    p.vy = realAt(j, "vy", 0);
    p.moving = trueAt(j, "moving");
    // Any other number falls back to the male sprite, so 280 becomes 45. This has to be settled
    // before the look below, whose default depends on it.
    p.spriteId = intAt(j, "spriteId", kMaleSpriteId) == kFemaleSpriteId ? kFemaleSpriteId : kMaleSpriteId;
    const auto look = j.find("appearance");
    p.appearance = look != j.end() && look->is_object() ? sim::CharacterPieceAppearance::fromJson(*look)
                                                        : defaultAppearanceFor(p.spriteId);
    p.weaponItemId = optionalIntAt(j, "weaponItemId");
    p.secondaryWeaponItemId = optionalIntAt(j, "secondaryWeaponItemId");
    p.weaponAttackElement = textAt(j, "weaponAttackElement");
    p.secondaryWeaponAttackElement = textAt(j, "secondaryWeaponAttackElement");
    p.weaponEnhanceLevel = intAt(j, "weaponEnhanceLevel", 0);
    p.secondaryWeaponEnhanceLevel = intAt(j, "secondaryWeaponEnhanceLevel", 0);
    p.weaponMaterialTier = intAt(j, "weaponMaterialTier", 0);
    p.secondaryWeaponMaterialTier = intAt(j, "secondaryWeaponMaterialTier", 0);
    p.headEnhanceLevel = intAt(j, "headEnhanceLevel", 0);
    p.bodyEnhanceLevel = intAt(j, "bodyEnhanceLevel", 0);
    p.chestLayer = textAt(j, "chestLayer");
    p.armorLayers = textAt(j, "armorLayers");
    p.uniqueArmorCarried = trueAt(j, "uniqueArmorCarried");
    p.lightRadius = realAt(j, "lightRadius", 4);
    p.greatLight = trueAt(j, "greatLight");
    p.nightDash = trueAt(j, "nightDash");
    p.stalk = trueAt(j, "stalk");
    p.level = intAt(j, "level", 1);
    // Only an absent key leaves the reputation unset. Once the key is there, null, a number or an
    // unknown word all become peaceful.
    if (const auto standing = j.find("reputation"); standing != j.end()) {
      const std::string name = standing->is_string() ? standing->get<std::string>() : std::string();
      p.reputation = name == "hostile"   ? sim::PlayerReputation::hostile
                     : name == "neutral" ? sim::PlayerReputation::neutral
                                         : sim::PlayerReputation::peaceful;
    }
    // Taken from the raw JSON, because the fields above can no longer tell a default from a sent
    // value. A null counts as sent for these keys, except for the appearance, where null counts as
    // left out.
    p.nameOmitted = !j.contains("name");
    p.appearanceOmitted = look == j.end() || look->is_null();
    p.weaponLoadoutOmitted = !netPoseJsonIncludesWeaponLoadout(j);
    p.reputationOmitted = !j.contains("reputation");
    p.uniqueArmorCarriedOmitted = !j.contains("uniqueArmorCarried");
    p.nightDashOmitted = !j.contains("nightDash");
    p.stalkOmitted = !j.contains("stalk");
    return p;
  } catch (const WrongType&) {
    return std::nullopt;
  } catch (const std::invalid_argument&) {
    // A look whose piece ids are not texts.
    return std::nullopt;
  }
}

Json NetPose::toJson() const {
  Json j = Json::object();
  writePoseHead(*this, j, true);
  // A pose read from a message without a reputation is written without one again, so passing it on
  // does not claim a standing that nobody sent.
  if (!reputationOmitted && reputation) j["reputation"] = std::string(sim::playerReputationName(*reputation));
  return j;
}

// Read back through `fromJson`, this form has the name, appearance and reputation marked as
// omitted, but not the weapons. Its appearance is then just the default for the sprite, so a
// receiver must look at the flag before using it.
Json NetPose::toMovementJson() const {
  Json j = Json::object();
  writePoseHead(*this, j, false);
  return j;
}

// Works on a copy and leaves this pose unchanged. The omitted marks are cleared along with the new
// values, since a receiver that honours them would otherwise keep its old stealth state. The
// unique armor mark is cleared too, although its value stays as it was.
NetPose NetPose::withStealth(bool nightDashOn, bool stalkOn) const {
  NetPose copy = *this;
  copy.nightDash = nightDashOn;
  copy.stalk = stalkOn;
  copy.uniqueArmorCarriedOmitted = false;
  copy.nightDashOmitted = false;
  copy.stalkOmitted = false;
  return copy;
}

std::optional<NetEntityPose> NetEntityPose::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto id = j.find("id");
  // Checked here because `intAt` would read a missing or null id as 0, which would then pass for a
  // real entity. Fractions are accepted, so 7.9 becomes 7.
  if (id == j.end() || !id->is_number()) return std::nullopt;
  try {
    NetEntityPose e;
    e.id = intAt(j, "id", 0);
    e.spriteId = intAt(j, "spriteId", 280);
    e.name = textAt(j, "name").value_or("Monster");
    e.floorId = intAt(j, "floorId", 0);
    e.x = realAt(j, "x", 0);
    e.y = realAt(j, "y", 0);
    e.hp = intAt(j, "hp", 0);
    e.maxHp = intAt(j, "maxHp", 1);
    // Kept optional so that a missing starting point is not mistaken for coordinate 0.
    e.fromX = optionalRealAt(j, "fromX");
    e.fromY = optionalRealAt(j, "fromY");
    e.speed = realAt(j, "speed", 0);
    e.motionSequence = intAt(j, "motionSequence", 0);
    e.simulationTick = intAt(j, "simulationTick", 0);
    e.facingX = intAt(j, "facingX", 0);
    e.facingY = intAt(j, "facingY", 0);
    e.vx = realAt(j, "vx", 0);
    e.vy = realAt(j, "vy", 0);
    e.moving = trueAt(j, "moving");
    const auto alive = j.find("alive");
    // Only an explicit false means dead; an absent key, null or another type reads as alive.
    e.alive = !(alive != j.end() && alive->is_boolean() && !alive->get<bool>());
    e.ownerActorId = textAt(j, "ownerActorId");
    e.summonId = textAt(j, "summonId");
    return e;
  } catch (const WrongType&) {
    return std::nullopt;
  }
}

Json NetEntityPose::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["spriteId"] = spriteId;
  j["name"] = name;
  j["floorId"] = floorId;
  j["x"] = x;
  j["y"] = y;
  j["hp"] = hp;
  j["maxHp"] = maxHp;
  if (fromX) j["fromX"] = *fromX;
  if (fromY) j["fromY"] = *fromY;
  // These three are left out at zero or below, and the reader puts 0 in their place.
  if (speed > 0) j["speed"] = speed;
  if (motionSequence > 0) j["motionSequence"] = motionSequence;
  if (simulationTick > 0) j["simulationTick"] = simulationTick;
  j["facingX"] = facingX;
  j["facingY"] = facingY;
  j["vx"] = vx;
  j["vy"] = vy;
  j["moving"] = moving;
  j["alive"] = alive;
  if (ownerActorId) j["ownerActorId"] = *ownerActorId;
  if (summonId) j["summonId"] = *summonId;
  return j;
}

std::optional<NetChat> NetChat::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  try {
    NetChat c;
    // An absent or null channel reads as "say", while an empty text that was sent is kept as it
    // is.
    c.channel = textAt(j, "channel").value_or("say");
    c.text = textAt(j, "text").value_or("");
    c.fromName = textAt(j, "fromName").value_or("Adventurer");
    c.floorId = intAt(j, "floorId", 0);
    c.x = realAt(j, "x", 0);
    c.y = realAt(j, "y", 0);
    // The recipient and bubble key have no default, so no value stays distinct from an empty text,
    // and `toJson` writes the key only when there is a value.
    c.toPeerId = textAt(j, "toPeerId");
    c.toName = textAt(j, "toName");
    c.entityBubbleKey = textAt(j, "entityBubbleKey");
    return c;
  } catch (const WrongType&) {
    return std::nullopt;
  }
}

Json NetChat::toJson() const {
  Json j = Json::object();
  j["channel"] = channel;
  j["text"] = text;
  j["fromName"] = fromName;
  j["floorId"] = floorId;
  j["x"] = x;
  j["y"] = y;
  if (toPeerId) j["toPeerId"] = *toPeerId;
  if (toName) j["toName"] = *toName;
  if (entityBubbleKey) j["entityBubbleKey"] = *entityBubbleKey;
  return j;
}

std::optional<NetLootSpawn> NetLootSpawn::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto lootId = j.find("lootId");
  // The id has no default, so a missing one refuses the record just as a wrong type does. Testing
  // for a string also covers null.
  if (lootId == j.end() || !lootId->is_string()) return std::nullopt;
  try {
    NetLootSpawn l;
    l.lootId = lootId->get<std::string>();
    l.itemId = intAt(j, "itemId", 0);
    l.x = realAt(j, "x", 0);
    l.y = realAt(j, "y", 0);
    l.floorId = intAt(j, "floorId", 0);
    // A spawn that names no count is one item, while missing gold is none.
    l.count = intAt(j, "count", 1);
    l.gold = intAt(j, "gold", 0);
    l.attackElement = textAt(j, "attackElement");
    l.enhanceLevel = intAt(j, "enhanceLevel", 0);
    l.materialTier = intAt(j, "materialTier", 0);
    return l;
  } catch (const WrongType&) {
    return std::nullopt;
  }
}

Json NetLootSpawn::toJson() const {
  Json j = Json::object();
  j["lootId"] = lootId;
  j["itemId"] = itemId;
  j["x"] = x;
  j["y"] = y;
  j["floorId"] = floorId;
  j["count"] = count;
  j["gold"] = gold;
  if (attackElement) j["attackElement"] = *attackElement;
  // Only zero is dropped here, so a negative level is written, unlike in a player's pose.
  if (enhanceLevel != 0) j["enhanceLevel"] = enhanceLevel;
  if (materialTier != 0) j["materialTier"] = materialTier;
  return j;
}

}  // namespace quill::client
