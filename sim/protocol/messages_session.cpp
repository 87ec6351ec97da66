/*
 * Gives the session, chat, combat sheet and entity snapshot messages their wire form, and
 * implements the payload that carries a free JSON object. Schema tables list the keys of each
 * message, with small codecs for the members that a plain row can't express: a map of fractions,
 * the free object, a motion start with a fallback, and a pair of ids under two flat keys. These
 * codecs have a tree form and a direct text form, and both must accept and produce the same
 * messages. Entity snapshots also have readers for text in the writer's own order, so their codecs
 * have a third form to keep in step.
 */
#include "sim/protocol/messages_session.h"

#include <algorithm>

#include "sim/core/text.h"
#include "sim/protocol/codecs_progression.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim {

using wire::Json;

// Null, arrays, plain values and the empty object all end as a null pointer, so there is one form
// of "nothing". The tree is held as shared and const, which lets copies of the payload share it
// without one changing another's.
JsonObjectPayload::JsonObjectPayload(Json object) {
  if (object.is_object() && !object.empty()) _json = std::make_shared<const Json>(std::move(object));
}

// Gives an object in either case, so callers can iterate without a null test. The static empty
// object lives until the program ends; a reference to a stored tree is valid only while some
// payload still holds that tree.
const Json& JsonObjectPayload::json() const {
  static const Json kEmpty = Json::object();
  return _json ? *_json : kEmpty;
}

// The pointer test is enough because the constructor doesn't store an empty object.
bool JsonObjectPayload::empty() const {
  return !_json;
}

// Copies that share a tree, and two empty payloads, are equal by pointer without a walk.
// Separately built trees are compared by content.
bool operator==(const JsonObjectPayload& a, const JsonObjectPayload& b) {
  return a._json == b._json || a.json() == b.json();
}

}  // namespace quill::sim

namespace quill::sim::wire {

namespace {

// A copy in which every key and string is valid UTF-8: a record built in
// process may hold any bytes, and the JSON writer fails on invalid ones.
Json utf8Safe(const Json& v) {
  // Rebuilds the value from the leaves up, calling itself for each element, so it goes as deep as
  // the value is nested.
  switch (v.type()) {
    case Json::value_t::string:
      return writeString(v.get_ref<const std::string&>());
    case Json::value_t::array: {
      // Started as an array explicitly, since a default value would leave an empty array as null.
      // The object below is started the same way.
      Json a = Json::array();
      for (const auto& e : v) a.push_back(utf8Safe(e));
      return a;
    }
    case Json::value_t::object: {
      Json o = Json::object();
      // Keys are mended as well as values. If two keys become the same text, the one visited later
      // replaces the earlier.
      for (const auto& [k, e] : v.items()) o[writeString(k).get<std::string>()] = utf8Safe(e);
      return o;
    }
    default:
      // Numbers, booleans and null hold no text and are copied as they are.
      return v;
  }
}

// Whether every key and string of the value is valid UTF-8 already, so that
// utf8Safe would copy it unchanged.
bool isUtf8Clean(const Json& v) {
  // Must visit the same places as utf8Safe, keys included. A kind of text mended there but not
  // tested here would reach the JSON writer unmended.
  switch (v.type()) {
    case Json::value_t::string:
      return isValidWireText(v.get_ref<const std::string&>());
    case Json::value_t::array:
      // An empty array passes, and the walk ends at the first element that fails.
      return std::all_of(v.begin(), v.end(), [](const Json& e) { return isUtf8Clean(e); });
    case Json::value_t::object:
      for (const auto& [k, e] : v.items()) {
        if (!isValidWireText(k) || !isUtf8Clean(e)) return false;
      }
      return true;
    default:
      return true;
  }
}

// map (string -> double): read only from an object; null and other
// non-numbers read 0.0, as the int maps of the same sheet read 0.
struct StringDoubleMapCodec {
  void read(const Json& v, OrderedMap<std::string, double>& out, std::string_view key) const {
    // Cleared before the type test, so a value of the wrong type gives an empty map and not the
    // former entries.
    out.clear();
    if (!v.is_object()) return;
    // The length is tested before the first insertion, so an overlong map isn't built first and
    // refused later.
    checkListLength(v, key);
    // From {"fire": 0.5, "ice": null} come fire 0.5 and ice 0.0: the key stays although its value
    // wasn't a number.
    for (const auto& [k, value] : v.items()) out.insert_or_assign(k, value.is_number() ? value.get<double>() : 0.0);
  }
  [[nodiscard]] Json write(const OrderedMap<std::string, double>& m) const {
    Json o = Json::object();
    for (const auto& [k, value] : m) o[writeString(k).get<std::string>()] = value;
    return o;
  }
  void writeText(const OrderedMap<std::string, double>& m, WireWriter& w) const {
    // The direct writer may decline a map; then the tree form is built, with its keys mended by
    // writeString.
    if (!writeTextKeyedMap(m, w, [&](double v) { w.number(v); })) w.json(write(m));
  }
  [[nodiscard]] OrderedMap<std::string, double> sample(const OrderedMap<std::string, double>&, int seed) const {
    // Halves and quarters have exact binary forms, so they come back from text unchanged.
    return {{"fire", seed + 0.5}, {"ice", 0.25}};
  }
};
// The direct counterpart of read, with the same rule for elements. It returns true for each value,
// a non-object included, so it doesn't hand anything back to the tree reader.
bool fast(const StringDoubleMapCodec&, WireValue v, WireKind k, OrderedMap<std::string, double>& out,
          std::string_view) {
  direct::readTextKeyedMapFrom(v, k, out, [](WireValue e, WireKind ek) -> std::optional<double> {
    return ek == WireKind::Number ? e.number() : 0.0;
  });
  return true;
}

// Shared by the combat sheet intent and the combat state event, so a non-number reads as 0 in
// both.
constexpr StringIntMapCodec kProficiencyMap{.nonNumbersAsZero = true};

// An object passed through; anything else reads as the empty object.
struct JsonObjectPayloadCodec {
  void read(const Json& v, JsonObjectPayload& out, std::string_view key) const {
    if (!v.is_object()) {
      // Assigned and not skipped, because the target may hold an object from before.
      out = JsonObjectPayload();
      return;
    }
    // Tested before the copy below, which would otherwise duplicate an object of refused length.
    checkListLength(v, key);
    out = JsonObjectPayload(v);
  }
  [[nodiscard]] Json write(const JsonObjectPayload& p) const { return utf8Safe(p.json()); }
  // The payload is a tree already: written as it stands when it needs no
  // mending, without the copy.
  void writeText(const JsonObjectPayload& p, WireWriter& w) const {
    // The test walks the tree once without building anything; only a payload with invalid text
    // pays for a mended copy.
    if (isUtf8Clean(p.json())) {
      w.json(p.json());
    } else {
      w.json(utf8Safe(p.json()));
    }
  }
  [[nodiscard]] JsonObjectPayload sample(const JsonObjectPayload&, int seed) const {
    Json o = Json::object();
    o["sword"] = Json{{"xp", 1200 + seed}};
    o["fire"] = Json{{"xp", 35}};
    return JsonObjectPayload(std::move(o));
  }
};

// A motion start that is always written: without one, the position already
// written under fallbackKey stands in, so receivers always get a start.
struct MotionStartCodec {
  // Names the same position twice: the key is for the tree writer, which sees only the object
  // written so far, and the member pointer is for the text writer, which has the event. The two
  // must refer to the same coordinate.
  std::string_view fallbackKey;
  double EntitySnapshotEvent::*fallback;
  void read(const Json& v, std::optional<double>& out, std::string_view key) const { out = readDouble(v, key); }
  // Any number, as the reader above takes it.
  using ReadsInOrder = MotionStartCodec;
  // Called with the key already taken, so only the number is left. The output is set only if one
  // was read.
  static bool readInOrder(OrderedText& t, std::optional<double>& out) {
    double d = 0;
    if (!t.number(d)) return false;
    out = d;
    return true;
  }
  void writeWhole(const std::optional<double>& v, std::string_view key, Json& obj) const {
    // Looks the position up among the keys already written, so the position's row must come before
    // this one in the table. Otherwise 0.0 would be written as the start.
    obj[std::string(key)] = v ? Json(*v) : obj.value(std::string(fallbackKey), Json(0.0));
  }
  void writeTextWhole(const std::optional<double>& v, const EntitySnapshotEvent& e, std::string_view key,
                      WireWriter& w) const {
    w.key(key);
    // Takes the fallback from the event itself and so doesn't depend on what has been written.
    w.number(v ? *v : e.*fallback);
  }
  [[nodiscard]] std::optional<double> sample(const std::optional<double>&, int seed) const { return seed * 16.0 + 8; }
};

// Declines anything but a number, which leaves its handling to the general reader.
inline bool fast(const MotionStartCodec&, WireValue v, WireKind k, std::optional<double>& out, std::string_view) {
  if (k != WireKind::Number) return false;
  out = v.number();
  return true;
}

// The disposition travels as two flat keys; an owner without a summon id is
// not a summon, so it is not written.
struct DispositionCodec {
  // Takes the whole object and ignores the key passed in, since two keys feed one member. A
  // missing key leaves its id as it was.
  void readWhole(const Json& obj, std::string_view, MonsterDisposition& out) const {
    if (const Json* v = presentValue(obj, "ownerActorId")) out.ownerActorId = readString(*v, "ownerActorId");
    if (const Json* v = presentValue(obj, "summonId")) out.summonId = readString(*v, "summonId");
  }
  // The same keys met one by one in the text; null reads as missing.
  bool readKeyFrom(std::string_view key, WireValue v, MonsterDisposition& out) const {
    // Picks the id that the key fills; a null slot means the key is neither of the two, and the
    // false below says so to the caller.
    std::optional<std::string>* slot = sameWireKey(key, "ownerActorId") ? &out.ownerActorId
                                       : sameWireKey(key, "summonId")   ? &out.summonId
                                                                        : nullptr;
    if (slot == nullptr) return false;
    if (v.kind() == WireKind::String) {
      *slot = std::string(v.string());
      return true;
    }
    // Null leaves the id untouched. Other kinds go through readString, as in the tree reader, so
    // both treat a wrong type alike.
    const Json j = v.tree();
    if (!j.is_null()) *slot = readString(j, key);
    return true;
  }
  // The pair as the writer below writes it, from just past the owner's key:
  // the owner, then the summon id when its key follows. A summon id alone
  // (or anything else) leaves the text to the general reader.
  using ReadsInOrder = DispositionCodec;
  // False hands the text back, possibly with the owner already set.
  static bool readInOrder(OrderedText& t, MonsterDisposition& out) {
    std::string_view s;
    if (!t.string(s)) return false;
    out.ownerActorId.emplace(s);
    // The tests depend on their order: the key is taken first, then a null is accepted as no
    // summon id. Only when the key is there with another value must a string follow.
    if (t.take(std::string_view(R"(,"summonId":)")) && !t.null()) {
      if (!t.string(s)) return false;
      out.summonId.emplace(s);
    }
    return true;
  }
  // With both ids two keys are written, with a summon id alone just that one, and with an owner
  // alone none. An owner alone is therefore lost on the wire.
  void writeWhole(const MonsterDisposition& d, std::string_view, Json& obj) const {
    if (d.ownerActorId && d.summonId) obj["ownerActorId"] = writeString(*d.ownerActorId);
    if (d.summonId) obj["summonId"] = writeString(*d.summonId);
  }
  void writeTextWhole(const MonsterDisposition& d, const EntitySnapshotEvent&, std::string_view, WireWriter& w) const {
    // Same conditions and same order as the tree writer; the ordered reader above relies on the
    // owner coming first.
    if (d.ownerActorId && d.summonId) {
      w.plainKey("ownerActorId");
      w.string(*d.ownerActorId);
    }
    if (d.summonId) {
      w.plainKey("summonId");
      w.string(*d.summonId);
    }
  }
  [[nodiscard]] MonsterDisposition sample(const MonsterDisposition&, int seed) const {
    // Both ids are set, because an owner alone wouldn't be written and so couldn't be read back.
    return MonsterDisposition{"owner-" + std::to_string(seed), "summon-" + std::to_string(seed)};
  }
};

}  // namespace

// Intents -------------------------------------------------------------------

template <>
inline constexpr auto wireSchema<HeartbeatIntent> = schema<HeartbeatIntent>();

template <>
inline constexpr auto wireSchema<RequestCombatStateIntent> = schema<RequestCombatStateIntent>();

template <>
inline constexpr auto wireSchema<ChatIntent> = schema<ChatIntent>(field("channel", &ChatIntent::channel),
                                                                  field("text", &ChatIntent::text),
                                                                  field("whisperTarget", &ChatIntent::whisperTarget,
                                                                        When::NotNull));

// What a missing key means depends on its condition: for magicShieldActive it stands for false,
// for pvpEnabled it stands for true, as that one is written only when false. Members under NonZero
// are sent when negative too.
template <>
inline constexpr auto wireSchema<CombatSheetIntent> = schema<CombatSheetIntent>(
    field("level", &CombatSheetIntent::level), field("totalDamage", &CombatSheetIntent::totalDamage),
    field("physicalDamageRating", &CombatSheetIntent::physicalDamageRating),
    field("rankDamageBoostPercent", &CombatSheetIntent::rankDamageBoostPercent),
    field("elementProficiency", &CombatSheetIntent::elementProficiency, kProficiencyMap, When::NotEmpty),
    field("armorPenetration", &CombatSheetIntent::armorPenetration, When::NonZero),
    field("armor", &CombatSheetIntent::armor, When::NonZero),
    field("physicalResistancePercent", &CombatSheetIntent::physicalResistancePercent, When::NonZero),
    field("mana", &CombatSheetIntent::mana, When::NonZero),
    field("maxMana", &CombatSheetIntent::maxMana, When::NonZero),
    field("magicShieldActive", &CombatSheetIntent::magicShieldActive, When::True),
    field("damageToManaPercent", &CombatSheetIntent::damageToManaPercent, When::NonZero),
    field("hunterClassId", &CombatSheetIntent::hunterClassId, When::NotNull),
    field("regenHpPercentPerTick", &CombatSheetIntent::regenHpPercentPerTick, When::NonZero),
    field("regenManaPercentPerTick", &CombatSheetIntent::regenManaPercentPerTick, When::NonZero),
    field("regenHpPerTick", &CombatSheetIntent::regenHpPerTick, When::NonZero),
    field("regenManaPerTick", &CombatSheetIntent::regenManaPerTick, When::NonZero),
    field("pvpEnabled", &CombatSheetIntent::pvpEnabled, When::False));

template <>
inline constexpr auto wireSchema<GrantExperienceIntent> =
    schema<GrantExperienceIntent>(field("baseExperience", &GrantExperienceIntent::baseExperience));

// Only the class is written in every case. The others are optional, so a value that was set to 0
// is still told apart from one left unset.
template <>
inline constexpr auto wireSchema<SpawnVirtualPlayerIntent> = schema<SpawnVirtualPlayerIntent>(
    field("classId", &SpawnVirtualPlayerIntent::classId),
    field("level", &SpawnVirtualPlayerIntent::level, When::NotNull),
    field("weaponProficiency", &SpawnVirtualPlayerIntent::weaponProficiency, When::NotNull),
    field("equipmentGroup", &SpawnVirtualPlayerIntent::equipmentGroup, When::NotNull),
    field("summonCreatureId", &SpawnVirtualPlayerIntent::summonCreatureId, When::NotNull));

// The schema names the bot field only; the decoder binds actorId to the
// sender after the keys are read, so the "actorId" key can never set it.
template <>
inline constexpr auto wireSchema<DespawnVirtualPlayerIntent> =
    schema<DespawnVirtualPlayerIntent>(field("actorId", &DespawnVirtualPlayerIntent::botActorId, When::NotEmpty));

// Events --------------------------------------------------------------------

template <>
inline constexpr auto wireSchema<HeartbeatAckEvent> = schema<HeartbeatAckEvent>(field("actorId",
                                                                                      &HeartbeatAckEvent::actorId));

// The three optional members come last and each is written only when set; the chat's place is
// written even at 0.
template <>
inline constexpr auto wireSchema<ChatEvent> = schema<ChatEvent>(
    field("actorId", &ChatEvent::actorId), field("channel", &ChatEvent::channel), field("text", &ChatEvent::text),
    field("fromName", &ChatEvent::fromName), field("floorId", &ChatEvent::floorId), field("x", &ChatEvent::x),
    field("y", &ChatEvent::y), field("toActorId", &ChatEvent::toActorId, When::NotNull),
    field("toName", &ChatEvent::toName, When::NotNull),
    field("entityBubbleKey", &ChatEvent::entityBubbleKey, When::NotNull));

template <>
inline constexpr auto wireSchema<ChatRejectedEvent> = schema<ChatRejectedEvent>(
    field("actorId", &ChatRejectedEvent::actorId), field("reason", &ChatRejectedEvent::reason));

// The appearance is left out when unset, so a join can be sent without one.
template <>
inline constexpr auto wireSchema<ActorJoinedEvent> = schema<ActorJoinedEvent>(
    field("actorId", &ActorJoinedEvent::actorId), field("name", &ActorJoinedEvent::name),
    field("floorId", &ActorJoinedEvent::floorId), field("toX", &ActorJoinedEvent::toX),
    field("toY", &ActorJoinedEvent::toY),
    field("appearance", &ActorJoinedEvent::appearance, ForeignRecordCodec<CharacterPieceAppearance>{}, When::NotNull));

template <>
inline constexpr auto wireSchema<ActorLeftEvent> = schema<ActorLeftEvent>(field("actorId", &ActorLeftEvent::actorId));

// worldX and worldY must stay ahead of fromX and fromY, whose tree writer looks them up in the
// object. The last row is named after the owner's key because the ordered reader of that codec
// starts just past it; the codec writes the summon id itself.
template <>
inline constexpr auto wireSchema<EntitySnapshotEvent> = schema<EntitySnapshotEvent>(
    field("entityId", &EntitySnapshotEvent::entityId), field("floorId", &EntitySnapshotEvent::floorId),
    field("worldX", &EntitySnapshotEvent::worldX), field("worldY", &EntitySnapshotEvent::worldY),
    field("hp", &EntitySnapshotEvent::hp), field("maxHp", &EntitySnapshotEvent::maxHp),
    field("alive", &EntitySnapshotEvent::alive), field("spriteId", &EntitySnapshotEvent::spriteId),
    field("name", &EntitySnapshotEvent::name),
    field("fromX", &EntitySnapshotEvent::fromX, MotionStartCodec{"worldX", &EntitySnapshotEvent::worldX}),
    field("fromY", &EntitySnapshotEvent::fromY, MotionStartCodec{"worldY", &EntitySnapshotEvent::worldY}),
    field("dirX", &EntitySnapshotEvent::dirX), field("dirY", &EntitySnapshotEvent::dirY),
    field("speed", &EntitySnapshotEvent::speed), field("moving", &EntitySnapshotEvent::moving),
    field("forceLongSlide", &EntitySnapshotEvent::forceLongSlide),
    field("motionSequence", &EntitySnapshotEvent::motionSequence),
    field("simulationTick", &EntitySnapshotEvent::simulationTick),
    field("ownerActorId", &EntitySnapshotEvent::disposition, DispositionCodec{}));

// Close to the combat sheet intent but not equal to it: armor and armorPenetration are written
// here only above 0, while the intent also sends negative values. expMultiplier is left out at its
// default and not at 0, so a multiplier of 0 is sent if that isn't the default. The two
// proficiency maps use different codecs, one for whole numbers and one for fractions.
template <>
inline constexpr auto wireSchema<CombatStateEvent> = schema<CombatStateEvent>(
    field("actorId", &CombatStateEvent::actorId), field("level", &CombatStateEvent::level),
    field("totalDamage", &CombatStateEvent::totalDamage),
    field("physicalDamageRating", &CombatStateEvent::physicalDamageRating),
    field("rankDamageBoostPercent", &CombatStateEvent::rankDamageBoostPercent),
    field("elementProficiency", &CombatStateEvent::elementProficiency, kProficiencyMap, When::NotEmpty),
    field("proficiencyProgress", &CombatStateEvent::proficiencyProgress, StringDoubleMapCodec{}, When::NotEmpty),
    field("armorPenetration", &CombatStateEvent::armorPenetration, When::Positive),
    field("armor", &CombatStateEvent::armor, When::Positive),
    field("physicalResistancePercent", &CombatStateEvent::physicalResistancePercent, When::NonZero),
    field("mana", &CombatStateEvent::mana, When::NonZero), field("maxMana", &CombatStateEvent::maxMana, When::NonZero),
    field("magicShieldActive", &CombatStateEvent::magicShieldActive, When::True),
    field("damageToManaPercent", &CombatStateEvent::damageToManaPercent, When::NonZero),
    field("regenHpPercentPerTick", &CombatStateEvent::regenHpPercentPerTick, When::NonZero),
    field("regenManaPercentPerTick", &CombatStateEvent::regenManaPercentPerTick, When::NonZero),
    field("regenHpPerTick", &CombatStateEvent::regenHpPerTick, When::NonZero),
    field("regenManaPerTick", &CombatStateEvent::regenManaPerTick, When::NonZero),
    field("expMultiplier", &CombatStateEvent::expMultiplier, When::NotDefault),
    field("walkSpeedPxPerSec", &CombatStateEvent::walkSpeedPxPerSec, When::Positive),
    field("pvpEnabled", &CombatStateEvent::pvpEnabled, When::False),
    field("lifeStealPercent", &CombatStateEvent::lifeStealPercent, When::NonZero),
    field("manaLeechPercent", &CombatStateEvent::manaLeechPercent, When::NonZero),
    field("healingReceivedPercent", &CombatStateEvent::healingReceivedPercent, When::NonZero),
    field("stunResistancePercent", &CombatStateEvent::stunResistancePercent, When::NonZero));

template <>
inline constexpr auto wireSchema<AdminCommandAppliedEvent> = schema<AdminCommandAppliedEvent>(
    field("actorId", &AdminCommandAppliedEvent::actorId), field("command", &AdminCommandAppliedEvent::command),
    field("message", &AdminCommandAppliedEvent::message));

// The skills have no condition, so an empty payload is written as an empty object.
template <>
inline constexpr auto wireSchema<DebugProgressionAppliedEvent> = schema<DebugProgressionAppliedEvent>(
    field("actorId", &DebugProgressionAppliedEvent::actorId),
    field("experience", &DebugProgressionAppliedEvent::experience),
    field("combatSkills", &DebugProgressionAppliedEvent::combatSkills, JsonObjectPayloadCodec{}));

// A remaining time of 0 is written like any other value.
template <>
inline constexpr auto wireSchema<WorldDrainNoticeEvent> =
    schema<WorldDrainNoticeEvent>(field("remainingSeconds", &WorldDrainNoticeEvent::remainingSeconds));

// Both states of the rain are written, so its end is told outright and not by a missing key.
template <>
inline constexpr auto wireSchema<LandWeatherEvent> =
    schema<LandWeatherEvent>(field("landId", &LandWeatherEvent::landId), field("raining", &LandWeatherEvent::raining));

template <>
inline constexpr auto wireSchema<DayNightClockEvent> = schema<DayNightClockEvent>(field("originMs",
                                                                                        &DayNightClockEvent::originMs));

template <>
inline constexpr auto wireSchema<DezoduActivityCooldownClearedEvent> =
    schema<DezoduActivityCooldownClearedEvent>(field("actorId", &DezoduActivityCooldownClearedEvent::actorId));

// Sent by the hundred every step: written and read without a tree.
static_assert(detail::writesTextDirectly<EntitySnapshotEvent>() && direct::readsDirectly<EntitySnapshotEvent>() &&
              ordered::eventReadsInOrder<EntitySnapshotEvent>());

// Comes after the tables, which must be declared before their first use. The two lists decide
// which messages belong to the family, so a table alone doesn't add one.
QUILL_WIRE_FAMILY(Session, QUILL_INTENTS_SESSION, QUILL_EVENTS_SESSION)

}  // namespace quill::sim::wire
