/*
 * Maps the status events to and from the wire. Apart from DeathMarkerEvent, an event needs only a
 * wireSchema table that ties each JSON key to a member. A death marker message without a complete
 * marker must yield no event, so its table only writes the marker, and three readers handle it:
 * one over a parsed tree, one over the text in any key order, and one that takes just the writer's
 * exact form. These readers and the writer must agree on the same four keys. The family macro at
 * the end joins the tables to the message lists.
 */
#include "sim/protocol/messages_status.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

// remainingSeconds is tied to When::Positive, and 0 is the struct's default, so a reader that
// finds no such key ends with the same 0.
template <>
inline constexpr auto wireSchema<ActorShieldEvent> =
    schema<ActorShieldEvent>(field("actorId", &ActorShieldEvent::actorId), field("shield", &ActorShieldEvent::shield),
                             field("maxHp", &ActorShieldEvent::maxHp),
                             field("remainingSeconds", &ActorShieldEvent::remainingSeconds, When::Positive));

// The id list is tied to When::NotEmpty, and its codec is set to skip elements that are not
// numbers: [7, "x", 9] would read as 7 and 9.
template <>
inline constexpr auto wireSchema<CombatStatusEvent> = schema<CombatStatusEvent>(
    field("actorId", &CombatStatusEvent::actorId), field("remainingSeconds", &CombatStatusEvent::remainingSeconds),
    field("monstersTargeting", &CombatStatusEvent::monstersTargeting),
    field("targeterEntityIds", &CombatStatusEvent::targeterEntityIds, IntListCodec{.elems = Elems::SkipNonNumbers},
          When::NotEmpty));

template <>
inline constexpr auto wireSchema<FightStatusEvent> = schema<FightStatusEvent>(
    field("actorId", &FightStatusEvent::actorId), field("remainingSeconds", &FightStatusEvent::remainingSeconds));

template <>
inline constexpr auto wireSchema<StunProtectionEvent> = schema<StunProtectionEvent>(
    field("actorId", &StunProtectionEvent::actorId), field("remainingSeconds", &StunProtectionEvent::remainingSeconds));

template <>
inline constexpr auto wireSchema<MomentumStatusEvent> = schema<MomentumStatusEvent>(
    field("actorId", &MomentumStatusEvent::actorId), field("stacks", &MomentumStatusEvent::stacks),
    field("damagePercent", &MomentumStatusEvent::damagePercent),
    field("remainingSeconds", &MomentumStatusEvent::remainingSeconds));

template <>
inline constexpr auto wireSchema<RiteStackStatusEvent> = schema<RiteStackStatusEvent>(
    field("actorId", &RiteStackStatusEvent::actorId), field("rite", &RiteStackStatusEvent::rite),
    field("stacks", &RiteStackStatusEvent::stacks), field("maxStacks", &RiteStackStatusEvent::maxStacks),
    field("value", &RiteStackStatusEvent::value), field("remainingSeconds", &RiteStackStatusEvent::remainingSeconds));

template <>
inline constexpr auto wireSchema<FinalTrapStatusEvent> = schema<FinalTrapStatusEvent>(
    field("actorId", &FinalTrapStatusEvent::actorId), field("active", &FinalTrapStatusEvent::active),
    field("charges", &FinalTrapStatusEvent::charges),
    field("remainingSeconds", &FinalTrapStatusEvent::remainingSeconds));

template <>
inline constexpr auto wireSchema<UniquePassiveCooldownEvent> = schema<UniquePassiveCooldownEvent>(
    field("actorId", &UniquePassiveCooldownEvent::actorId), field("passive", &UniquePassiveCooldownEvent::passive),
    field("remainingSeconds", &UniquePassiveCooldownEvent::remainingSeconds),
    field("totalSeconds", &UniquePassiveCooldownEvent::totalSeconds),
    field("readyAt", &UniquePassiveCooldownEvent::readyAt, When::NotNull));

template <>
inline constexpr auto wireSchema<SpellCooldownsResetEvent> =
    schema<SpellCooldownsResetEvent>(field("actorId", &SpellCooldownsResetEvent::actorId));

namespace {

// The marker is read by readRequiredMarker, the one step that may drop the
// whole message; the table only writes it.
struct RequiredDeathMarkerCodec {
  // Does nothing, so after the table has run the marker still holds its default until
  // readRequiredMarker fills it.
  void readWhole(const Json&, std::string_view, DeathMarker&) const {}
  void writeWhole(const DeathMarker& marker, std::string_view key, Json& obj) const {
    obj[std::string(key)] = DeathMarker::toJson(marker);
  }
  // DeathMarker::toJson's object, byte for byte; no key of the table before
  // it is the marker's, so the tree appends it.
  template <class R>
  void writeTextWhole(const DeathMarker& marker, const R&, std::string_view key, WireWriter& w) const {
    // The keys go out in the order OrderedEventReader expects; swapping two here would make that
    // reader refuse the text and leave it to the general one.
    w.plainKey(key);
    w.beginObject();
    w.plainKey("floorId");
    w.integer(marker.floorId);
    w.plainKey("tileX");
    w.integer(marker.tileX);
    w.plainKey("tileY");
    w.integer(marker.tileY);
    w.plainKey("expiresAtEpochMs");
    w.integer(marker.expiresAtEpochMs);
    w.endObject();
  }
  [[nodiscard]] DeathMarker sample(const DeathMarker&, int seed) const { return DeathMarker::sample(seed); }
};

// Runs after the table has read the other keys. Returning false drops the message without an
// error, when the marker is missing or fromJson gives nothing; a marker with a value of the wrong
// type throws instead.
bool readRequiredMarker(const Json& obj, DeathMarkerEvent& event) {
  const Json* value = presentValue(obj, "marker");
  if (!value) return false;
  std::optional<DeathMarker> marker;
  try {
    marker = DeathMarker::fromJson(*value);
  } catch (const std::invalid_argument& e) {
    // The connection's edge catches wire errors only; a marker's type error
    // is one of them.
    throw WireDecodeError(std::string("wire: \"marker\": ") + e.what());
  }
  if (!marker) return false;
  event.marker = *marker;
  return true;
}

}  // namespace

// actorId has to stay the first field: decodeFieldsFrom fetches it by position with std::get<0>.
template <>
inline constexpr auto wireSchema<DeathMarkerEvent> =
    schema<DeathMarkerEvent>(field("actorId", &DeathMarkerEvent::actorId),
                             field("marker", &DeathMarkerEvent::marker, RequiredDeathMarkerCodec{}))
        .withAfterRead(readRequiredMarker);

namespace {

// The marker's four keys met in the text, read as the marker's own reader
// reads them: a missing or null key leaves it incomplete (the message then
// decodes to nothing), a key of another kind than a number fails it.
bool markerFrom(WireValue v, DeathMarker& out) {
  if (v.kind() != WireKind::Object) {
    v.check();
    return false;
  }
  // kKeys and members run in parallel: the index found for a key also selects the member and the
  // held flag. For "tileY" the search stops at i = 2, so the value goes to members[2],
  // DeathMarker::tileY. A new key must take the same place in both arrays, and the size 4 must
  // grow with it.
  static constexpr std::array<std::string_view, 4> kKeys = {"floorId", "tileX", "tileY", "expiresAtEpochMs"};
  std::array<std::int64_t DeathMarker::*, 4> members = {&DeathMarker::floorId, &DeathMarker::tileX,
                                                         &DeathMarker::tileY, &DeathMarker::expiresAtEpochMs};
  std::array<bool, 4> held{};
  v.withObject([&](WireObject& marker) {
    marker.forEachField([&](std::string_view key, WireValue f) {
      std::size_t i = 0;
      while (i < kKeys.size() && !sameWireKey(key, kKeys[i])) ++i;
      // An unknown key leaves i at 4 and is given the kind Null, so it takes the same way out as a
      // null value: checked, not stored, held untouched. Past that branch i is below 4, which the
      // indexing of kKeys and members relies on.
      const WireKind kind = i < kKeys.size() ? f.kind() : WireKind::Null;
      if (kind == WireKind::Null) {
        f.check();
        return;
      }
      if (kind != WireKind::Number) {
        throw WireDecodeError("wire: \"marker\": death marker: \"" + std::string(kKeys[i]) +
                              "\" expects a number, got " + std::string(wireKindName(kind)));
      }
      const auto exact = f.exactInt();
      out.*members[i] = exact ? *exact : numberToInt(f.tree());
      held[i] = true;
    });
  });
  // One missing or null key is enough for false, even though the other members have already been
  // written to out.
  return std::all_of(held.begin(), held.end(), [](bool h) { return h; });
}

}  // namespace

// Read from the text without a tree: the marker's reader decides whether the
// message decodes at all, which the table's readers cannot say.
template <>
bool decodeFieldsFrom<DeathMarkerEvent>(WireObject& obj, DeathMarkerEvent& event) {
  // present is there because readFieldFrom asks for it; the result rests on marked alone, so a
  // message without an actorId still decodes, with that member left as it was.
  bool marked = false, present = false;
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (sameWireKey(key, "marker")) {
      marked = markerFrom(v, event.marker);
    } else if (!direct::readFieldFrom(std::get<0>(wireSchema<DeathMarkerEvent>.fields), key, v, event, present)) {
      v.check();
    }
  });
  return marked;
}

// The writer's form, the actor and the marker's four integers in its order:
// a complete marker, so the message decodes. Any other form (a key missing,
// null or of another kind, another order) is the general reader's, which
// drops or refuses it.
template <>
struct OrderedEventReader<DeathMarkerEvent> {
  // Matches the text piece by piece and gives false at the first mismatch, by which time some
  // marker members may have been set, so event counts only when true is returned. The first piece
  // starts with a comma, so the text is expected to stand just after an earlier member.
  static bool read(OrderedText& t, DeathMarkerEvent& event, bool& decoded) {
    std::string_view actor;
    if (!t.take(std::string_view(R"(,"actorId":)")) || !t.string(actor) ||
        !t.take(std::string_view(R"(,"marker":{"floorId":)")) || !t.enter()) {
      return false;
    }
    DeathMarker& m = event.marker;
    if (!t.integer(m.floorId) || !t.take(std::string_view(R"(,"tileX":)")) || !t.integer(m.tileX) ||
        !t.take(std::string_view(R"(,"tileY":)")) || !t.integer(m.tileY) ||
        !t.take(std::string_view(R"(,"expiresAtEpochMs":)")) || !t.integer(m.expiresAtEpochMs) ||
        !t.take(std::string_view("}}"))) {
      return false;
    }
    // The last piece, }}, closed the marker and the event together; leave() answers the enter()
    // made at the marker's brace.
    t.leave();
    event.actorId.assign(actor);
    decoded = true;
    return true;
  }
};

template <>
inline constexpr auto wireSchema<GoldDroppedOnDeathEvent> = schema<GoldDroppedOnDeathEvent>(
    field("actorId", &GoldDroppedOnDeathEvent::actorId), field("goldBefore", &GoldDroppedOnDeathEvent::goldBefore),
    field("goldAfter", &GoldDroppedOnDeathEvent::goldAfter),
    field("goldDropped", &GoldDroppedOnDeathEvent::goldDropped));

template <>
inline constexpr auto wireSchema<ExperienceLostEvent> = schema<ExperienceLostEvent>(
    field("actorId", &ExperienceLostEvent::actorId), field("experienceBefore", &ExperienceLostEvent::experienceBefore),
    field("experienceAfter", &ExperienceLostEvent::experienceAfter), field("xpLost", &ExperienceLostEvent::xpLost));

template <>
inline constexpr auto wireSchema<ExperienceGrantedEvent> =
    schema<ExperienceGrantedEvent>(field("actorId", &ExperienceGrantedEvent::actorId),
                                   field("baseExperience", &ExperienceGrantedEvent::baseExperience),
                                   field("gainedExperience", &ExperienceGrantedEvent::gainedExperience));

template <>
inline constexpr auto wireSchema<HunterClassAssignedEvent> =
    schema<HunterClassAssignedEvent>(field("actorId", &HunterClassAssignedEvent::actorId),
                                     field("hunterClassId", &HunterClassAssignedEvent::hunterClassId),
                                     field("hunterRankId", &HunterClassAssignedEvent::hunterRankId, When::NotNull));

template <>
inline constexpr auto wireSchema<CapturedSummonUpdatedEvent> =
    schema<CapturedSummonUpdatedEvent>(field("actorId", &CapturedSummonUpdatedEvent::actorId),
                                       field("creatureId", &CapturedSummonUpdatedEvent::creatureId, When::NotNull));

// Stands after the tables because C++ requires a specialization to be declared before the first
// use that would instantiate it. The intent list is empty, so this family consists of events only.
QUILL_WIRE_FAMILY(Status, QUILL_INTENTS_STATUS, QUILL_EVENTS_STATUS)

}  // namespace quill::sim::wire
