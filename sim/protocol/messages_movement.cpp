/*
 * Binds the movement and travel structs to their wire form: one schema per intent and event, each
 * pairing a wire name with a member and, where needed, a codec or a condition for carrying the
 * field. Two name tables give the texts of the enums; the codec, predicate and list settings in
 * the unnamed namespace are shared by the schemas below them. QUILL_WIRE_FAMILY then joins the
 * schemas with the type lists of the header under the name Movement. parseWaygateLeg sits outside
 * the wire namespace but searches the same leg table, so wire text and game rules agree on the
 * spelling.
 */
#include "sim/protocol/messages_movement.h"

#include "sim/protocol/lore_id_codec.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

// Names stand in the order of the enumerators, so that position and value agree: entered is 0 and
// left is 3. Reordering the enum or this list alone would swap the texts without a compile error.
template <>
inline constexpr std::array<std::string_view, 4> wireNames<HiddenPocketPhase> = {"entered", "warning", "expired",
                                                                                 "left"};
// parseWaygateLeg turns a position in this table straight into a WaygateLeg, so the order must
// follow the enum. A new leg needs its name here and a larger array size.
template <>
inline constexpr std::array<std::string_view, 3> wireNames<WaygateLeg> = {"out", "back", "hop"};

namespace {

// The return tile is written only in the phases that send the visitor back,
// so a sample in another phase would lose it; samples stay in those phases.
struct PocketPhaseCodec : EnumCodec<HiddenPocketPhase> {
  // The suggested phase is ignored and the parity of the seed decides: 4 gives left, 7 gives
  // expired. A negative odd seed also gives expired, since -3 % 2 is -1 and not 0.
  [[nodiscard]] HiddenPocketPhase sample(HiddenPocketPhase, int seed) const {
    return seed % 2 == 0 ? HiddenPocketPhase::left : HiddenPocketPhase::expired;
  }
};

// Condition for the three return tile fields of HiddenPocketEvent. It must accept the same phases
// that PocketPhaseCodec::sample can return; a phase sampled there but refused here would drop the
// tile from the sample.
bool sendsVisitorBack(const HiddenPocketEvent& e) {
  return e.phase == HiddenPocketPhase::expired || e.phase == HiddenPocketPhase::left;
}

// Shared by both events that carry discoveredStoneIds, so the list is treated alike in the
// discovery message and the state message.
constexpr StringListCodec kStoneIds{.elems = Elems::NonStringsToText};

}  // namespace

// --- intents ---------------------------------------------------------------

template <>
inline constexpr auto wireSchema<MoveStartIntent> = schema<MoveStartIntent>(
    field("floorId", &MoveStartIntent::floorId), field("fromX", &MoveStartIntent::fromX),
    field("fromY", &MoveStartIntent::fromY), field("dirX", &MoveStartIntent::dirX),
    field("dirY", &MoveStartIntent::dirY), field("speed", &MoveStartIntent::speed, When::Positive),
    field("moveSeq", &MoveStartIntent::moveSeq, When::Positive));

// No intent schema in this family lists actorId, although each intent struct has one. The acting
// actor is therefore not part of the described fields and has to be set by other means.
template <>
inline constexpr auto wireSchema<TravelIntent> = schema<TravelIntent>(field("floorId", &TravelIntent::floorId),
                                                                      field("toX", &TravelIntent::toX),
                                                                      field("toY", &TravelIntent::toY));

// An empty schema still matters: it gives the type a wire description with no fields, and the
// message is told apart by its tag alone.
template <>
inline constexpr auto wireSchema<RespawnIntent> = schema<RespawnIntent>();

template <>
inline constexpr auto wireSchema<TeleportToRespawnIntent> = schema<TeleportToRespawnIntent>();

template <>
inline constexpr auto wireSchema<ToggleDoorIntent> = schema<ToggleDoorIntent>(field("floorId",
                                                                                    &ToggleDoorIntent::floorId),
                                                                              field("tileX", &ToggleDoorIntent::tileX),
                                                                              field("tileY", &ToggleDoorIntent::tileY));

template <>
inline constexpr auto wireSchema<ReadSignIntent> = schema<ReadSignIntent>(field("floorId", &ReadSignIntent::floorId),
                                                                          field("tileX", &ReadSignIntent::tileX),
                                                                          field("tileY", &ReadSignIntent::tileY));

// leg is a plain string in the struct, so no enum codec applies here and the schema does not check
// the text against the leg names. That check is left to parseWaygateLeg.
template <>
inline constexpr auto wireSchema<WaygateTravelIntent> =
    schema<WaygateTravelIntent>(field("npcId", &WaygateTravelIntent::npcId), field("leg", &WaygateTravelIntent::leg));

template <>
inline constexpr auto wireSchema<ActivateTeleportStoneIntent> =
    schema<ActivateTeleportStoneIntent>(field("stoneId", &ActivateTeleportStoneIntent::stoneId));

template <>
inline constexpr auto wireSchema<WarpTeleportStoneIntent> =
    schema<WarpTeleportStoneIntent>(field("stoneId", &WarpTeleportStoneIntent::stoneId));

template <>
inline constexpr auto wireSchema<RequestTeleportStoneStateIntent> = schema<RequestTeleportStoneStateIntent>();

template <>
inline constexpr auto wireSchema<SailShipIntent> = schema<SailShipIntent>(field("landId", &SailShipIntent::landId));

template <>
inline constexpr auto wireSchema<ReadChartIntent> = schema<ReadChartIntent>(field("itemClassId",
                                                                                  &ReadChartIntent::itemClassId));

template <>
inline constexpr auto wireSchema<ChooseStartingResidenceIntent> =
    schema<ChooseStartingResidenceIntent>(field("landId", &ChooseStartingResidenceIntent::landId));

// --- events ----------------------------------------------------------------

template <>
inline constexpr auto wireSchema<MoveStartedEvent> = schema<MoveStartedEvent>(
    field("actorId", &MoveStartedEvent::actorId), field("floorId", &MoveStartedEvent::floorId),
    field("fromX", &MoveStartedEvent::fromX), field("fromY", &MoveStartedEvent::fromY),
    field("toX", &MoveStartedEvent::toX), field("toY", &MoveStartedEvent::toY), field("dirX", &MoveStartedEvent::dirX),
    field("dirY", &MoveStartedEvent::dirY), field("speed", &MoveStartedEvent::speed, WholeDoubleCodec{}, When::Positive));

// moveSeq has the same condition as in MoveStartIntent: 0, the default, does not count as a number
// worth carrying, while 1 and above do.
template <>
inline constexpr auto wireSchema<MoveRejectedEvent> = schema<MoveRejectedEvent>(
    field("actorId", &MoveRejectedEvent::actorId), field("floorId", &MoveRejectedEvent::floorId),
    field("tileX", &MoveRejectedEvent::tileX), field("tileY", &MoveRejectedEvent::tileY),
    field("reason", &MoveRejectedEvent::reason), field("moveSeq", &MoveRejectedEvent::moveSeq, When::Positive));

// Same fields, codec and condition as MoveStartedEvent, under a different tag. WholeDoubleCodec is
// named explicitly for speed in both, whereas MoveStartIntent leaves its speed to the default
// codec.
template <>
inline constexpr auto wireSchema<ActorPulledEvent> = schema<ActorPulledEvent>(
    field("actorId", &ActorPulledEvent::actorId), field("floorId", &ActorPulledEvent::floorId),
    field("fromX", &ActorPulledEvent::fromX), field("fromY", &ActorPulledEvent::fromY),
    field("toX", &ActorPulledEvent::toX), field("toY", &ActorPulledEvent::toY), field("dirX", &ActorPulledEvent::dirX),
    field("dirY", &ActorPulledEvent::dirY), field("speed", &ActorPulledEvent::speed, WholeDoubleCodec{}, When::Positive));

// The conditions differ on zero. A cooldown of 0 is left out by When::Positive, but an hp of 0 is
// a present optional and passes When::NotNull, so a reader can tell zero health from unknown
// health.
template <>
inline constexpr auto wireSchema<TravelEvent> = schema<TravelEvent>(
    field("actorId", &TravelEvent::actorId), field("floorId", &TravelEvent::floorId), field("toX", &TravelEvent::toX),
    field("toY", &TravelEvent::toY), field("spellCooldownSeconds", &TravelEvent::spellCooldownSeconds, When::Positive),
    field("hp", &TravelEvent::hp, When::NotNull), field("maxHp", &TravelEvent::maxHp, When::NotNull));

template <>
inline constexpr auto wireSchema<DoorToggledEvent> =
    schema<DoorToggledEvent>(field("floorId", &DoorToggledEvent::floorId), field("tileX", &DoorToggledEvent::tileX),
                             field("tileY", &DoorToggledEvent::tileY), field("gid", &DoorToggledEvent::gid));

template <>
inline constexpr auto wireSchema<SignReadEvent> =
    schema<SignReadEvent>(field("actorId", &SignReadEvent::actorId), field("message", &SignReadEvent::message),
                          field("signX", &SignReadEvent::signX), field("signY", &SignReadEvent::signY),
                          field("loreId", &SignReadEvent::loreId, LoreIdCodec{}, When::NotNull));

// The last three fields depend on the phase and not on their own value. In phase warning the
// predicate is false and floorId, toX and toY are left out, even if set; in phase left they are
// written, even when toX is 0. xpBonusPct uses When::NonZero, so unlike a When::Positive field it
// also keeps a negative value.
template <>
inline constexpr auto wireSchema<HiddenPocketEvent> = schema<HiddenPocketEvent>(
    field("actorId", &HiddenPocketEvent::actorId), field("pocketId", &HiddenPocketEvent::pocketId),
    field("pocketName", &HiddenPocketEvent::pocketName), field("phase", &HiddenPocketEvent::phase, PocketPhaseCodec{}),
    field("remainingSeconds", &HiddenPocketEvent::remainingSeconds),
    field("xpBonusPct", &HiddenPocketEvent::xpBonusPct, When::NonZero),
    fieldIf("floorId", &HiddenPocketEvent::floorId, sendsVisitorBack),
    fieldIf("toX", &HiddenPocketEvent::toX, sendsVisitorBack),
    fieldIf("toY", &HiddenPocketEvent::toY, sendsVisitorBack));

// Absence is expressed in two ways here: usedAt and markExpiresAt are optionals tested for null,
// while markNpcId is a plain string whose empty value means that there is nothing to send. The two
// mark fields are tested separately, so one can appear without the other.
template <>
inline constexpr auto wireSchema<WaygateTravelEvent> = schema<WaygateTravelEvent>(
    field("actorId", &WaygateTravelEvent::actorId), field("npcId", &WaygateTravelEvent::npcId),
    field("leg", &WaygateTravelEvent::leg), field("goldSpent", &WaygateTravelEvent::goldSpent),
    field("goldAfter", &WaygateTravelEvent::goldAfter), field("floorId", &WaygateTravelEvent::floorId),
    field("toX", &WaygateTravelEvent::toX), field("toY", &WaygateTravelEvent::toY),
    field("usedAt", &WaygateTravelEvent::usedAt, When::NotNull),
    field("markNpcId", &WaygateTravelEvent::markNpcId, When::NotEmpty),
    field("markExpiresAt", &WaygateTravelEvent::markExpiresAt, When::NotNull));

// remainingSeconds and requiredLevel appear just when above 0, so a refusal that sets neither
// carries the actor, the npc, the leg and the reason.
template <>
inline constexpr auto wireSchema<WaygateRejectedEvent> = schema<WaygateRejectedEvent>(
    field("actorId", &WaygateRejectedEvent::actorId), field("npcId", &WaygateRejectedEvent::npcId),
    field("leg", &WaygateRejectedEvent::leg), field("reason", &WaygateRejectedEvent::reason),
    field("remainingSeconds", &WaygateRejectedEvent::remainingSeconds, When::Positive),
    field("requiredLevel", &WaygateRejectedEvent::requiredLevel, When::Positive));

template <>
inline constexpr auto wireSchema<TeleportStoneDiscoveredEvent> = schema<TeleportStoneDiscoveredEvent>(
    field("actorId", &TeleportStoneDiscoveredEvent::actorId), field("stoneId", &TeleportStoneDiscoveredEvent::stoneId),
    field("discoveredStoneIds", &TeleportStoneDiscoveredEvent::discoveredStoneIds, kStoneIds));

template <>
inline constexpr auto wireSchema<TeleportStoneStateEvent> = schema<TeleportStoneStateEvent>(
    field("actorId", &TeleportStoneStateEvent::actorId),
    field("discoveredStoneIds", &TeleportStoneStateEvent::discoveredStoneIds, kStoneIds));

template <>
inline constexpr auto wireSchema<TeleportStoneWarpEvent> = schema<TeleportStoneWarpEvent>(
    field("actorId", &TeleportStoneWarpEvent::actorId), field("stoneId", &TeleportStoneWarpEvent::stoneId),
    field("goldSpent", &TeleportStoneWarpEvent::goldSpent), field("goldAfter", &TeleportStoneWarpEvent::goldAfter),
    field("floorId", &TeleportStoneWarpEvent::floorId), field("toX", &TeleportStoneWarpEvent::toX),
    field("toY", &TeleportStoneWarpEvent::toY));

template <>
inline constexpr auto wireSchema<ShipVoyageEvent> = schema<ShipVoyageEvent>(
    field("actorId", &ShipVoyageEvent::actorId), field("landId", &ShipVoyageEvent::landId),
    field("goldSpent", &ShipVoyageEvent::goldSpent), field("goldAfter", &ShipVoyageEvent::goldAfter),
    field("floorId", &ShipVoyageEvent::floorId), field("toX", &ShipVoyageEvent::toX),
    field("toY", &ShipVoyageEvent::toY));

template <>
inline constexpr auto wireSchema<ShipVoyageRejectedEvent> = schema<ShipVoyageRejectedEvent>(
    field("actorId", &ShipVoyageRejectedEvent::actorId), field("landId", &ShipVoyageRejectedEvent::landId),
    field("reason", &ShipVoyageRejectedEvent::reason));

// ok is written for success and failure alike; reason is left out when empty, so a reader must
// decide by ok and not by the presence of a reason.
template <>
inline constexpr auto wireSchema<ChartReadEvent> = schema<ChartReadEvent>(
    field("actorId", &ChartReadEvent::actorId), field("itemClassId", &ChartReadEvent::itemClassId),
    field("ok", &ChartReadEvent::ok), field("reason", &ChartReadEvent::reason, When::NotEmpty));

// Keep this below the schemas: a template specialization has to be declared before the first use
// that would instantiate it. A type added to either list in the header needs its schema above this
// line.
QUILL_WIRE_FAMILY(Movement, QUILL_INTENTS_MOVEMENT, QUILL_EVENTS_MOVEMENT)

}  // namespace quill::sim::wire

namespace quill::sim {

// Walks the name table and converts the matching position to the enum: "hop" matches at i = 2 and
// gives WaygateLeg::hop. The comparison is exact, so "Hop" runs through all three names and ends
// in the empty result.
std::optional<WaygateLeg> parseWaygateLeg(std::string_view text) {
  const auto& names = wire::wireNames<WaygateLeg>;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<WaygateLeg>(i);
  }
  // No fallback leg is chosen, which leaves the refusal to the caller.
  return std::nullopt;
}

}  // namespace quill::sim
