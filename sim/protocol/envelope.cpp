/*
 * Turns the session messages between client and server into JSON objects and back. A toJson starts
 * from typed(), which sets the "t" tag, and then adds its fields, leaving out most optional ones
 * that are unset. A message's fromJson first insists on an object and then pulls fields through
 * the small readers below, which supply defaults for absent keys. No fromJson looks at the tag, so
 * the caller has to choose the message type with envelopeType first. Two relay filters copy only
 * listed keys out of pose and effect objects, and the events frame can also be written straight as
 * text.
 */
#include "sim/protocol/envelope.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "sim/core/text.h"
#include "sim/protocol/wire_read.h"

namespace quill::sim {
namespace {

using wire::Json;

Json typed(std::string_view type) {
  Json j = Json::object();
  j["t"] = std::string(type);
  return j;
}

// Runs before any field lookup, so a message that is a list, a number or null ends in the wire's
// decode error and not in whatever a lookup on it would do.
void requireObject(const Json& message) {
  if (!message.is_object()) throw wire::WireDecodeError("wire: a message must be an object");
}

// The fallback covers only an absent key. A value that is found goes to readInt, so a bad value is
// not quietly replaced by the fallback.
std::int64_t intOr(const Json& obj, std::string_view key, std::int64_t fallback) {
  const Json* v = wire::presentValue(obj, key);
  return v ? wire::readInt(*v, key) : fallback;
}

// Keeps an absent key apart from a zero, which intOr with a fallback of 0 cannot do.
std::optional<std::int64_t> optInt(const Json& obj, std::string_view key) {
  const Json* v = wire::presentValue(obj, key);
  if (!v) return std::nullopt;
  return wire::readInt(*v, key);
}

// An empty string that is present is returned as it is. A caller that wants it treated as missing
// must do that itself, as SimRefreshMessage does.
std::string stringOr(const Json& obj, std::string_view key, std::string fallback) {
  const Json* v = wire::presentValue(obj, key);
  return v ? wire::readString(*v, key) : std::move(fallback);
}

std::optional<std::string> optString(const Json& obj, std::string_view key) {
  const Json* v = wire::presentValue(obj, key);
  if (!v) return std::nullopt;
  return wire::readString(*v, key);
}

// Lenient where the number and string readers are not: only a JSON true counts, so 1, "true" and
// an absent key all read as false without an error.
bool isTrue(const Json& obj, std::string_view key) {
  const Json* v = wire::presentValue(obj, key);
  return v && v->is_boolean() && v->get<bool>();
}

// An object, or null when absent; any other kind is a type error.
Json objectOrNull(const Json& obj, std::string_view key) {
  const Json* v = wire::presentValue(obj, key);
  if (!v) return Json();
  if (!v->is_object()) wire::throwTypeError(key, "an object", *v);
  return *v;
}

// Only absence becomes an empty object; a value of another kind still fails inside objectOrNull.
Json objectOrEmpty(const Json& obj, std::string_view key) {
  Json v = objectOrNull(obj, key);
  return v.is_null() ? Json::object() : v;
}

// A list, or the empty list when absent; any other kind is a type error.
Json listOrEmpty(const Json& obj, std::string_view key) {
  const Json* v = wire::presentValue(obj, key);
  if (!v) return Json::array();
  if (!v->is_array()) wire::throwTypeError(key, "a list", *v);
  // The length is checked before the list is copied, so a list refused here is not duplicated
  // first.
  wire::checkListLength(*v, key);
  return *v;
}

// Elements that are not objects are dropped without an error and the rest keep their order:
// [{"a":1}, 5, {"b":2}] gives two items. A value that is not a list still fails in listOrEmpty.
std::vector<Json> objectItems(const Json& obj, std::string_view key) {
  std::vector<Json> out;
  const Json list = listOrEmpty(obj, key);
  for (const Json& item : list) {
    if (item.is_object()) out.push_back(item);
  }
  return out;
}

Json listOf(const std::vector<Json>& items) {
  // Starts as an array because a default Json is null; an empty vector must be written as [] to be
  // read back as a list.
  Json out = Json::array();
  for (const Json& item : items) out.push_back(item);
  return out;
}

}  // namespace

// Gives an empty string, not an error, when there is no usable tag: a list, {} and {"t":5} all
// give "". It can therefore be called on any parsed value before a decoder is chosen.
std::string envelopeType(const Json& message) {
  if (!message.is_object()) return {};
  const auto it = message.find("t");
  if (it == message.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

Json ContentVersionSet::toJson() const {
  Json j = Json::object();
  j["spells"] = spells;
  j["items"] = items;
  j["monsters"] = monsters;
  j["maps"] = maps;
  return j;
}

// A value that is not an object gives a default set, so a welcome with a malformed contentVersions
// still decodes. Inside an object, a key that is missing counts as version 0.
ContentVersionSet ContentVersionSet::fromJson(const Json& value) {
  if (!value.is_object()) return {};
  return {.spells = intOr(value, "spells", 0),
          .items = intOr(value, "items", 0),
          .monsters = intOr(value, "monsters", 0),
          .maps = intOr(value, "maps", 0)};
}

// ---------------------------------------------------------------------------
// Client to server.

Json SimHelloMessage::toJson() const {
  Json j = typed(kType);
  j["clientSimVersion"] = clientSimVersion;
  j["name"] = wire::writeString(name);
  j["shardId"] = wire::writeString(shardId);
  if (token) j["token"] = wire::writeString(*token);
  if (characterId) j["characterId"] = wire::writeString(*characterId);
  // The two acknowledgements are left out unless positive, and the reader takes a missing key as
  // 0, so 0 survives the round trip without being sent.
  if (lastAckedBatchSeq > 0) j["lastAckedBatchSeq"] = lastAckedBatchSeq;
  if (lastAckedTick > 0) j["lastAckedTick"] = lastAckedTick;
  if (leaveLoginQueue) j["leaveLoginQueue"] = true;
  if (startingLandId) j["startingLandId"] = wire::writeString(*startingLandId);
  return j;
}

// Negative acknowledgements are raised to 0, so -5 reads like a client that has acknowledged
// nothing. The optional strings stay unset when absent, which differs from being present and
// empty.
SimHelloMessage SimHelloMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.clientSimVersion = intOr(m, "clientSimVersion", 0),
          .name = stringOr(m, "name", ""),
          .shardId = stringOr(m, "shardId", ""),
          .token = optString(m, "token"),
          .characterId = optString(m, "characterId"),
          .lastAckedBatchSeq = std::max<std::int64_t>(0, intOr(m, "lastAckedBatchSeq", 0)),
          .lastAckedTick = std::max<std::int64_t>(0, intOr(m, "lastAckedTick", 0)),
          .leaveLoginQueue = isTrue(m, "leaveLoginQueue"),
          .startingLandId = optString(m, "startingLandId")};
}

Json SimReadyMessage::toJson() const { return typed(kType); }

Json SimIntentMessage::toJson() const {
  Json j = typed(kType);
  // An intent that was never set is a null Json; it goes out as {} so that the receiver finds an
  // object under the key.
  j["intent"] = intent.is_object() ? intent : Json::object();
  return j;
}

// Only the outer kind of the intent is checked here. Its contents are passed on unread, so whoever
// handles the intent has to validate its fields.
SimIntentMessage SimIntentMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.intent = objectOrEmpty(m, "intent")};
}

Json SimAckMessage::toJson() const {
  Json j = typed(kType);
  j["tick"] = tick;
  if (batchSeq > 0) j["batchSeq"] = batchSeq;
  return j;
}

// Only batchSeq is held at 0 or above: {"tick":-3,"batchSeq":-3} reads as tick -3 and batchSeq 0.
SimAckMessage SimAckMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.tick = intOr(m, "tick", 0), .batchSeq = std::max<std::int64_t>(0, intOr(m, "batchSeq", 0))};
}

Json SimRefreshMessage::toJson() const {
  Json j = typed(kType);
  // The manual refresh is the reader's default, so that reason is implied by leaving the key out.
  if (snapshotReason != kSnapshotReasonManualRefresh) j["snapshotReason"] = wire::writeString(snapshotReason);
  return j;
}

SimRefreshMessage SimRefreshMessage::fromJson(const Json& m) {
  requireObject(m);
  std::string reason = stringOr(m, "snapshotReason", std::string(kSnapshotReasonManualRefresh));
  // An explicit "" passes through stringOr untouched, so it is mapped here to the same default as
  // a missing key.
  if (reason.empty()) reason = std::string(kSnapshotReasonManualRefresh);
  return {.snapshotReason = std::move(reason)};
}

Json SimFloorInterestMessage::toJson() const {
  Json j = typed(kType);
  j["floorId"] = floorId;
  j["mapPath"] = wire::writeString(mapPath);
  if (runtimeRevision > 0) j["runtimeRevision"] = runtimeRevision;
  return j;
}

SimFloorInterestMessage SimFloorInterestMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.floorId = intOr(m, "floorId", 0),
          .mapPath = stringOr(m, "mapPath", ""),
          .runtimeRevision = std::max<std::int64_t>(0, intOr(m, "runtimeRevision", 0))};
}

Json SimPoseMessage::toJson() const {
  Json j = typed(kType);
  j["pose"] = pose.is_object() ? pose : Json::object();
  return j;
}

SimPoseMessage SimPoseMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.pose = objectOrEmpty(m, "pose")};
}

namespace {

// The kinds of value the relay tables can ask for. Each kind needs a case in fits(), which refuses
// whatever falls out of its switch.
enum class PoseField { text, integer, real, flag, appearance, reals };

// One row of a relay table: a key that may pass and what its value must look like. A text or list
// row has to set maxBytes, since the default of 0 would admit only an empty value; the other kinds
// ignore it.
struct PoseKey {
  std::string_view key;
  PoseField kind;
  std::size_t maxBytes = 0;  // the bytes of a text, the numbers of a list
};

// A player's pose and what it wears, as the clients read them.
constexpr PoseKey kPoseKeys[] = {
    {"peerId", PoseField::text, 64},
    {"name", PoseField::text, 64},
    {"floorId", PoseField::integer},
    {"x", PoseField::real},
    {"y", PoseField::real},
    {"hp", PoseField::integer},
    {"maxHp", PoseField::integer},
    {"facingX", PoseField::integer},
    {"facingY", PoseField::integer},
    {"vx", PoseField::real},
    {"vy", PoseField::real},
    {"moving", PoseField::flag},
    {"spriteId", PoseField::integer},
    {"appearance", PoseField::appearance},
    {"weaponItemId", PoseField::integer},
    {"secondaryWeaponItemId", PoseField::integer},
    {"weaponAttackElement", PoseField::text, 32},
    {"secondaryWeaponAttackElement", PoseField::text, 32},
    {"weaponEnhanceLevel", PoseField::integer},
    {"secondaryWeaponEnhanceLevel", PoseField::integer},
    {"weaponMaterialTier", PoseField::integer},
    {"secondaryWeaponMaterialTier", PoseField::integer},
    {"headEnhanceLevel", PoseField::integer},
    {"bodyEnhanceLevel", PoseField::integer},
    {"chestLayer", PoseField::text, SimPoseMessage::kMaxTextBytes},
    {"armorLayers", PoseField::text, SimPoseMessage::kMaxTextBytes},
    {"uniqueArmorCarried", PoseField::flag},
    {"lightRadius", PoseField::real},
    {"greatLight", PoseField::flag},
    {"nightDash", PoseField::flag},
    {"stalk", PoseField::flag},
    {"level", PoseField::integer},
    {"reputation", PoseField::text, 16},
};

// The look's pieces and colours.
constexpr PoseKey kAppearanceKeys[] = {
    {"bodyId", PoseField::text, 64},      {"faceId", PoseField::text, 64},   {"hairId", PoseField::text, 64},
    {"colorFormat", PoseField::text, 16}, {"hairColor", PoseField::integer}, {"skinColor", PoseField::integer},
    {"decalColor", PoseField::integer},   {"robeColor", PoseField::integer}, {"eyeColor", PoseField::integer},
    {"shoeColor", PoseField::integer},
};

// A spell effect record, as the clients read it.
constexpr PoseKey kSpellFxKeys[] = {
    {"kind", PoseField::text, 32},
    {"floorId", PoseField::integer},
    {"fromX", PoseField::real},
    {"fromY", PoseField::real},
    {"toX", PoseField::real},
    {"toY", PoseField::real},
    {"radius", PoseField::real},
    {"points", PoseField::reals, SimSpellFxMessage::kMaxPointValues},
    {"peerId", PoseField::text, 64},
    {"spriteAsset", PoseField::text, SimPoseMessage::kMaxTextBytes},
};

bool fits(const Json& v, const PoseKey& k) {
  // Null passes for every kind, so a key sent as null is relayed as null and not dropped. Later
  // code cannot assume the kind from the row alone.
  if (v.is_null()) return true;
  switch (k.kind) {
    case PoseField::text:
      // The size is in bytes of the stored string, not in characters: a limit of 64 takes 64 ASCII
      // letters but only 32 two-byte characters.
      return v.is_string() && v.get_ref<const std::string&>().size() <= k.maxBytes;
    case PoseField::integer:
    case PoseField::real:
      return v.is_number();
    case PoseField::flag:
      return v.is_boolean();
    case PoseField::appearance:
      return v.is_object();
    case PoseField::reals:
      // Here maxBytes counts elements. It is tested before the elements are walked, so an
      // oversized list costs no scan. One element that is not a number, null included, fails the
      // whole list.
      return v.is_array() && v.size() <= k.maxBytes &&
             std::all_of(v.begin(), v.end(), [](const Json& n) { return n.is_number(); });
  }
  return false;
}

// Walks the table and not the input, so a key without a row cannot get through, however many the
// sender adds. A value that does not fit loses only its own key: with the pose table,
// {"hp":5,"name":7,"other":1} gives {"hp":5}. An input that is not an object gives {}.
template <std::size_t N>
Json keptOf(const Json& from, const PoseKey (&keys)[N]) {
  Json out = Json::object();
  if (!from.is_object()) return out;
  for (const PoseKey& k : keys) {
    const auto it = from.find(k.key);
    if (it == from.end() || !fits(*it, k)) continue;
    // The nested look is filtered by its own table, or unlisted keys could travel inside it. The
    // object test is needed because fits() also lets a null appearance through, which is copied as
    // null. The recursion ends after one level, as the look's table has no appearance row.
    out[std::string(k.key)] = k.kind == PoseField::appearance && it->is_object() ? keptOf(*it, kAppearanceKeys) : *it;
  }
  return out;
}

}  // namespace

// Neither fromJson nor toJson applies this filter; both carry the pose whole. Code that passes a
// pose on must call this itself, and a new pose field reaches other players only once it has a row
// in kPoseKeys.
Json SimPoseMessage::relayable(const Json& pose) {
  return keptOf(pose, kPoseKeys);
}

// Works as the pose filter does, with the effect's own table. A points list over its limit is
// dropped alone, and the rest of the effect is still relayed.
Json SimSpellFxMessage::relayable(const Json& fx) {
  return keptOf(fx, kSpellFxKeys);
}

Json SimSpellFxMessage::toJson() const {
  Json j = typed(kType);
  j["fx"] = fx.is_object() ? fx : Json::object();
  return j;
}

SimSpellFxMessage SimSpellFxMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.fx = objectOrEmpty(m, "fx")};
}

Json SimSocialRequestMessage::toJson() const {
  Json j = typed(kType);
  j["action"] = wire::writeString(action);
  if (targetActorId) j["targetActorId"] = wire::writeString(*targetActorId);
  if (targetAccountId) j["targetAccountId"] = wire::writeString(*targetAccountId);
  if (friendCode) j["friendCode"] = wire::writeString(*friendCode);
  if (requestId) j["requestId"] = wire::writeString(*requestId);
  j["clientRequestId"] = wire::writeString(clientRequestId);
  if (accountId) j["accountId"] = wire::writeString(*accountId);
  return j;
}

// Nothing here ties an action to the fields it needs. A missing action reads as "", and any target
// may be unset, so the handler has to check the combination.
SimSocialRequestMessage SimSocialRequestMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.action = stringOr(m, "action", ""),
          .targetActorId = optString(m, "targetActorId"),
          .targetAccountId = optString(m, "targetAccountId"),
          .friendCode = optString(m, "friendCode"),
          .requestId = optString(m, "requestId"),
          .clientRequestId = stringOr(m, "clientRequestId", ""),
          .accountId = optString(m, "accountId")};
}

Json SimCheckpointMessage::toJson() const { return typed(kType); }
Json SimLogoutMessage::toJson() const { return typed(kType); }

// ---------------------------------------------------------------------------
// Server to client.

Json SimWelcomeMessage::toJson() const {
  Json j = typed(kType);
  j["minClientSimVersion"] = minClientSimVersion;
  if (simEpoch) j["simEpoch"] = wire::writeString(*simEpoch);
  j["tick"] = tick;
  j["contentVersions"] = contentVersions.toJson();
  j["actorId"] = wire::writeString(actorId);
  j["shardId"] = wire::writeString(shardId);
  j["worldRates"] = worldRates.is_object() ? worldRates : Json::object();
  j["dayNightOriginMs"] = dayNightOriginMs;
  // Built as an array up front, so that no rain anywhere is sent as [] and not as null.
  Json lands = Json::array();
  for (const std::string& land : rainingLands) lands.push_back(wire::writeString(land));
  j["rainingLands"] = std::move(lands);
  j["name"] = wire::writeString(name);
  if (characterId) j["characterId"] = wire::writeString(*characterId);
  j["clientSimVersion"] = clientSimVersion;
  return j;
}

SimWelcomeMessage SimWelcomeMessage::fromJson(const Json& m) {
  requireObject(m);
  SimWelcomeMessage w;
  w.minClientSimVersion = intOr(m, "minClientSimVersion", 0);
  w.simEpoch = optString(m, "simEpoch");
  w.tick = intOr(m, "tick", 0);
  // Without the key the message keeps its default versions.
  if (const Json* v = wire::presentValue(m, "contentVersions")) w.contentVersions = ContentVersionSet::fromJson(*v);
  w.actorId = stringOr(m, "actorId", "");
  w.shardId = stringOr(m, "shardId", "");
  // Stays null when the key is absent, which tells "not sent" from an empty object. toJson writes
  // {} for null, so a null does not survive a round trip.
  w.worldRates = objectOrNull(m, "worldRates");
  w.dayNightOriginMs = intOr(m, "dayNightOriginMs", 0);
  for (const Json& land : listOrEmpty(m, "rainingLands")) {
    // An entry that is not a string is skipped and does not fail the welcome, though rainingLands
    // itself must be a list if present.
    if (land.is_string()) w.rainingLands.push_back(land.get<std::string>());
  }
  w.name = stringOr(m, "name", "");
  w.characterId = optString(m, "characterId");
  w.clientSimVersion = intOr(m, "clientSimVersion", 0);
  return w;
}

Json SimEventsMessage::toJson() const {
  Json j = typed(kType);
  j["tick"] = tick;
  // Written whenever it is set, even as 0, unlike the acknowledgement's batchSeq, which is sent
  // only when positive.
  if (batchSeq) j["batchSeq"] = *batchSeq;
  j["events"] = events.is_array() ? events : Json::array();
  return j;
}

SimEventsMessage SimEventsMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.tick = intOr(m, "tick", 0), .batchSeq = optInt(m, "batchSeq"), .events = listOrEmpty(m, "events")};
}

namespace {

// The frame's head up to the events list, with its two numbers.
void appendEventsFrameHead(std::string& out, std::int64_t tick, std::int64_t batchSeq) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars always fits
  // in 24 and its error code needs no test. The buffer can serve both numbers because append
  // copies the digits out first.
  std::array<char, 24> digits{};
  // The tag is spelled out here while SimEventsMessage::toJson takes it from kType, so a change to
  // either must be made to both.
  out += R"({"t":"sim_events","tick":)";
  out.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), tick).ptr);
  out += R"(,"batchSeq":)";
  out.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), batchSeq).ptr);
  out += R"(,"events":)";
}

}  // namespace

// Takes the events already serialised and joined by commas, without the outer brackets, and does
// not parse or check them: broken text makes a broken frame. Tick 7, batch 3 and the text {"a":1}
// give {"t":"sim_events","tick":7,"batchSeq":3,"events":[{"a":1}]}; empty text gives an empty
// list.
std::string simEventsFrameTextOfItems(std::int64_t tick, std::int64_t batchSeq, std::string_view eventsItemsText) {
  // Room for the head, the brackets and the line end a line transport adds,
  // so the frame is never copied to grow by one character.
  std::string out;
  // The head's fixed text is 47 characters, the brackets and closing brace 3 and a line end 1,
  // which leaves 29 of the 80 for the digits of both numbers.
  out.reserve(eventsItemsText.size() + 80);
  appendEventsFrameHead(out, tick, batchSeq);
  out += '[';
  out += eventsItemsText;
  out += "]}";
  return out;
}

Json SimCatchupMessage::toJson() const {
  Json j = typed(kType);
  j["tick"] = tick;
  j["fromBatchSeq"] = fromBatchSeq;
  if (toBatchSeq) j["toBatchSeq"] = *toBatchSeq;
  j["baselineSeq"] = baselineSeq;
  j["fromTick"] = fromTick;
  j["events"] = events.is_array() ? events : Json::array();
  return j;
}

// An absent toBatchSeq stays unset, while the other numbers fall back to 0, so only the upper end
// of the range can be seen as not given.
SimCatchupMessage SimCatchupMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.tick = intOr(m, "tick", 0),
          .fromBatchSeq = intOr(m, "fromBatchSeq", 0),
          .toBatchSeq = optInt(m, "toBatchSeq"),
          .baselineSeq = intOr(m, "baselineSeq", 0),
          .fromTick = intOr(m, "fromTick", 0),
          .events = listOrEmpty(m, "events")};
}

Json SimSnapshotMessage::toJson() const {
  Json j = typed(kType);
  j["tick"] = tick;
  if (baselineSeq) j["baselineSeq"] = *baselineSeq;
  if (snapshotReason) j["snapshotReason"] = wire::writeString(*snapshotReason);
  j["actorId"] = wire::writeString(actorId);
  // A roster refresh is the roster and nothing else.
  if (snapshotReason && *snapshotReason == kSnapshotReasonOnlineRoster) {
    // The list is written here even when onlinePlayers is unset, because the reader takes a
    // missing key as "no roster sent" and not as an empty one.
    j["onlinePlayers"] = listOf(onlinePlayers.value_or(std::vector<Json>{}));
    return j;
  }
  if (actor.is_object()) j["actor"] = actor;
  j["groundLoot"] = listOf(groundLoot);
  j["entities"] = listOf(entities);
  j["players"] = listOf(players);
  // Unset and empty mean different things: unset leaves the key out, while an empty roster is sent
  // as [] and reads back as a set, empty list.
  if (onlinePlayers) j["onlinePlayers"] = listOf(*onlinePlayers);
  if (instance.is_object()) j["instance"] = instance;
  j["scopeFloorIds"] = scopeFloorIds;
  if (replayExhausted) j["replayExhausted"] = true;
  // Left out when no floor of interest has doors to tell about.
  if (!floorDynamics.empty()) j["floorDynamics"] = listOf(floorDynamics);
  return j;
}

// Does not branch on the reason. A roster refresh carries no loot, entities or players, and those
// read as empty lists, so the receiver must look at snapshotReason before taking them for an empty
// world.
SimSnapshotMessage SimSnapshotMessage::fromJson(const Json& m) {
  requireObject(m);
  SimSnapshotMessage s;
  s.tick = intOr(m, "tick", 0);
  s.baselineSeq = optInt(m, "baselineSeq");
  s.snapshotReason = optString(m, "snapshotReason");
  s.actorId = stringOr(m, "actorId", "");
  // An actor that is not an object is ignored and leaves the field at its default, where
  // objectOrNull would fail the message. The instance is read in the same way.
  if (const Json* a = wire::presentValue(m, "actor"); a && a->is_object()) s.actor = *a;
  s.groundLoot = objectItems(m, "groundLoot");
  s.entities = objectItems(m, "entities");
  s.players = objectItems(m, "players");
  // The presence test is needed because objectItems gives an empty list for a missing key too,
  // which would turn "not sent" into "nobody online".
  if (wire::presentValue(m, "onlinePlayers")) s.onlinePlayers = objectItems(m, "onlinePlayers");
  if (const Json* i = wire::presentValue(m, "instance"); i && i->is_object()) s.instance = *i;
  for (const Json& id : listOrEmpty(m, "scopeFloorIds")) {
    if (id.is_number()) s.scopeFloorIds.push_back(wire::numberToInt(id));
  }
  s.replayExhausted = isTrue(m, "replayExhausted");
  s.floorDynamics = objectItems(m, "floorDynamics");
  return s;
}

Json SimErrorMessage::toJson() const {
  Json j = typed(kType);
  j["message"] = wire::writeString(message);
  if (code) j["code"] = wire::writeString(*code);
  j["fatal"] = fatal;
  if (queuePosition) j["queuePosition"] = *queuePosition;
  if (queueLength) j["queueLength"] = *queueLength;
  if (retryAfterMs) j["retryAfterMs"] = *retryAfterMs;
  return j;
}

// A missing message reads as "sim error", but one that is present and empty stays empty. The queue
// numbers are optional and taken as sent; LoginQueueStatus is where they are brought into range.
SimErrorMessage SimErrorMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.message = stringOr(m, "message", "sim error"),
          .code = optString(m, "code"),
          .fatal = isTrue(m, "fatal"),
          .queuePosition = optInt(m, "queuePosition"),
          .queueLength = optInt(m, "queueLength"),
          .retryAfterMs = optInt(m, "retryAfterMs")};
}

// Picks the queue status out of an error's JSON without failing on it: anything that is not an
// object with the login-queue code gives nullopt, so it can be tried on any message.
std::optional<LoginQueueStatus> LoginQueueStatus::tryFromWire(const Json& m) {
  if (!m.is_object()) return std::nullopt;
  const auto code = m.find("code");
  if (code == m.end() || !code->is_string() || code->get<std::string>() != kErrorCodeLoginQueued) return std::nullopt;
  // Unlike optInt, this treats a value of the wrong kind as absent, so a queued client still gets
  // a usable status from a partly malformed message.
  const auto number = [&m](std::string_view key) -> std::optional<std::int64_t> {
    const Json* v = wire::presentValue(m, key);
    if (!v || !v->is_number()) return std::nullopt;
    return wire::numberToInt(*v);
  };
  LoginQueueStatus s;
  s.queuePosition = std::max<std::int64_t>(1, number("queuePosition").value_or(1));
  // Must follow the line above, since the position is the lower bound: position 5 with length 3
  // gives length 5, and with both missing the result is position 1 of 1.
  s.queueLength = std::max(s.queuePosition, number("queueLength").value_or(0));
  // A missing delay becomes 15000, and one that was sent is held between 1000 and 60000: 200
  // becomes 1000 and 90000 becomes 60000. A zero or negative delay thus cannot make a client retry
  // without pause.
  s.retryAfterMs = std::clamp<std::int64_t>(number("retryAfterMs").value_or(15'000), 1'000, 60'000);
  return s;
}

Json SimLogoutAckMessage::toJson() const { return typed(kType); }
Json SimCheckpointAckMessage::toJson() const { return typed(kType); }

Json SimCheckpointNackMessage::toJson() const {
  Json j = typed(kType);
  if (message) j["message"] = wire::writeString(*message);
  return j;
}

SimCheckpointNackMessage SimCheckpointNackMessage::fromJson(const Json& m) {
  requireObject(m);
  return {.message = optString(m, "message")};
}

Json SimSocialMessage::toJson() const {
  Json j = typed(kType);
  j["kind"] = wire::writeString(kind);
  if (clientRequestId) j["clientRequestId"] = wire::writeString(*clientRequestId);
  if (requestId) j["requestId"] = wire::writeString(*requestId);
  if (message) j["message"] = wire::writeString(*message);
  // Left out unless it is an object, so a reply that carries only a text does not look like one
  // with an empty social state.
  if (social.is_object()) j["social"] = social;
  return j;
}

SimSocialMessage SimSocialMessage::fromJson(const Json& m) {
  requireObject(m);
  SimSocialMessage s;
  // A message without a kind is taken as a snapshot.
  s.kind = stringOr(m, "kind", "snapshot");
  s.clientRequestId = optString(m, "clientRequestId");
  s.requestId = optString(m, "requestId");
  s.message = optString(m, "message");
  if (const Json* v = wire::presentValue(m, "social"); v && v->is_object()) s.social = *v;
  return s;
}

Json SimWorldMigrateMessage::toJson() const {
  Json j = typed(kType);
  // An empty name is treated like an unset one and not sent, which matches the reader, where a
  // blank name leaves shardId unset.
  if (shardId && !shardId->empty()) j["shardId"] = wire::writeString(*shardId);
  return j;
}

SimWorldMigrateMessage SimWorldMigrateMessage::fromJson(const Json& m) {
  requireObject(m);
  SimWorldMigrateMessage out;
  // A destination that is not a name is no destination: the drain's move.
  if (const Json* to = wire::presentValue(m, "shardId"); to != nullptr && to->is_string()) {
    // The result is a view into the message's own string, so it is copied into shardId below and
    // does not depend on the message staying alive.
    const std::string_view trimmed = trimAscii(to->get_ref<const std::string&>());
    if (!trimmed.empty()) out.shardId = std::string(trimmed);
  }
  return out;
}

}  // namespace quill::sim
