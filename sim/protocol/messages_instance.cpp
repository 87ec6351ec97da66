/*
 * Binds the instance and friend teleport messages to their wire form. Each message type gets a
 * schema that ties key names to struct members, in the order the keys travel, with a condition on
 * keys that may be left out and a codec where a list needs its own rules. The intents' own actorId
 * is in none of their schemas, so the sender's identity has to come from outside these keys. The
 * schemas precede the family macro at the end, since a template specialisation must be declared
 * before its first use.
 */
#include "sim/protocol/messages_instance.h"

#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

namespace {

// Item class ids granted one item each: only numbers that stay above 0 once
// cut to an integer name an item, so 0.5 is skipped like 0 rather than
// granting class 0.
struct GrantedItemIdsCodec {
  // Rebuilds the list from scratch and lets a bad element cost only itself: [1200, "x", 0.5,
  // 1300.7] gives {1200, 1300}. A value that is no array is an error instead, and since the list
  // is cleared first, a caller that catches the error finds it empty, not holding old ids. The
  // length check stands before the loop so that no element is converted until it passes.
  void read(const Json& v, std::vector<std::int64_t>& out, std::string_view key) const {
    out.clear();
    if (!v.is_array()) throwTypeError(key, "an array", v);
    checkListLength(v, key);
    for (const auto& e : v) {
      if (!e.is_number()) continue;
      const std::int64_t id = numberToInt(e);
      if (id > 0) out.push_back(id);
    }
  }
  // The filter works on reading alone: an id of 0 or below is written as it stands and dropped by
  // whoever reads it.
  [[nodiscard]] Json write(const std::vector<std::int64_t>& list) const { return Json(list); }
  void writeText(const std::vector<std::int64_t>& list, WireWriter& w) const { IntListCodec{}.writeText(list, w); }
  // A list of integers, those above 0 kept; an element of another kind is
  // the general reader's to pass over.
  using ReadsInOrder = GrantedItemIdsCodec;
  static bool readInOrder(OrderedText& t, std::vector<std::int64_t>& out) {
    return readOrderedList<OrderedNulls::Read>(t, out, [](OrderedText& text, std::vector<std::int64_t>& ids) {
      std::int64_t id = 0;
      // False gives up on this reader, while an id of 0 or below is a valid integer that is merely
      // not kept. So [5, 0] is finished here as {5}, but [5, "x"] is left to read, which ends with
      // the same {5}.
      if (!text.integer(id)) return false;
      if (id > 0) ids.push_back(id);
      return true;
    });
  }
  // Samples have to stay above 0, or reading would drop them and the list would not survive a
  // round trip. Seed 7 gives {1207, 1300}.
  [[nodiscard]] std::vector<std::int64_t> sample(const std::vector<std::int64_t>&, int seed) const {
    return {1200 + seed, 1300};
  }
};

// Stricter than GrantedItemIdsCodec: a floor id that is no number is not meant to be passed over.
constexpr IntListCodec kFloorIds{.elems = Elems::MustBeNumber};

}  // namespace

// --- intents ---------------------------------------------------------------

template <>
inline constexpr auto wireSchema<OpenInstanceIntent> = schema<OpenInstanceIntent>(
    field("classId", &OpenInstanceIntent::classId), field("seed", &OpenInstanceIntent::seed),
    field("cityFloorId", &OpenInstanceIntent::cityFloorId), field("cityX", &OpenInstanceIntent::cityX),
    field("cityY", &OpenInstanceIntent::cityY), field("levelCount", &OpenInstanceIntent::levelCount),
    field("goldCost", &OpenInstanceIntent::goldCost, When::Positive));

template <>
inline constexpr auto wireSchema<CloseInstanceIntent> =
    schema<CloseInstanceIntent>(field("instanceId", &CloseInstanceIntent::instanceId, When::NotEmpty));

template <>
inline constexpr auto wireSchema<TeleportToFriendIntent> =
    schema<TeleportToFriendIntent>(field("friendId", &TeleportToFriendIntent::friendId),
                                   field("friendName", &TeleportToFriendIntent::friendName, When::NotEmpty));

// Names the one who asked, not the one who answers; accept has no condition, so a refusal travels
// as an explicit false.
template <>
inline constexpr auto wireSchema<RespondFriendTeleportIntent> =
    schema<RespondFriendTeleportIntent>(field("requesterActorId", &RespondFriendTeleportIntent::requesterActorId),
                                        field("accept", &RespondFriendTeleportIntent::accept));

template <>
inline constexpr auto wireSchema<TeleportToPartyMemberIntent> =
    schema<TeleportToPartyMemberIntent>(field("memberActorId", &TeleportToPartyMemberIntent::memberActorId));

template <>
inline constexpr auto wireSchema<UseDungeonScrollIntent> =
    schema<UseDungeonScrollIntent>(field("itemClassId", &UseDungeonScrollIntent::itemClassId));

// --- events ----------------------------------------------------------------

template <>
inline constexpr auto wireSchema<InstanceOpenedEvent> = schema<InstanceOpenedEvent>(
    field("classId", &InstanceOpenedEvent::classId), field("seed", &InstanceOpenedEvent::seed),
    field("cityFloorId", &InstanceOpenedEvent::cityFloorId), field("cityX", &InstanceOpenedEvent::cityX),
    field("cityY", &InstanceOpenedEvent::cityY), field("levelCount", &InstanceOpenedEvent::levelCount),
    field("playersInside", &InstanceOpenedEvent::playersInside),
    field("maxCapacity", &InstanceOpenedEvent::maxCapacity),
    field("instanceId", &InstanceOpenedEvent::instanceId, When::NotEmpty),
    field("floorIds", &InstanceOpenedEvent::floorIds, kFloorIds, When::NotEmpty),
    field("actorId", &InstanceOpenedEvent::actorId, When::NotNull),
    field("goldSpent", &InstanceOpenedEvent::goldSpent, When::Positive));

// Both keys are conditional, so an event left at its defaults carries neither of them.
template <>
inline constexpr auto wireSchema<InstanceClosedEvent> =
    schema<InstanceClosedEvent>(field("instanceId", &InstanceClosedEvent::instanceId, When::NotEmpty),
                                field("floorIds", &InstanceClosedEvent::floorIds, kFloorIds, When::NotEmpty));

template <>
inline constexpr auto wireSchema<InstanceCapacityChangedEvent> = schema<InstanceCapacityChangedEvent>(
    field("classId", &InstanceCapacityChangedEvent::classId),
    field("playersInside", &InstanceCapacityChangedEvent::playersInside),
    field("maxCapacity", &InstanceCapacityChangedEvent::maxCapacity),
    field("cooldownRemainingSeconds", &InstanceCapacityChangedEvent::cooldownRemainingSeconds, When::Positive));

// The actor list has no condition, so an instance completed with nobody listed still sends the key
// with an empty list.
template <>
inline constexpr auto wireSchema<InstanceCompletedEvent> =
    schema<InstanceCompletedEvent>(field("classId", &InstanceCompletedEvent::classId),
                                   field("actorIds", &InstanceCompletedEvent::actorIds, StringListCodec{}));

// The creature id is tested for presence and not for being positive, so an id of 0 still travels.
template <>
inline constexpr auto wireSchema<InstanceBossKilledEvent> =
    schema<InstanceBossKilledEvent>(field("creatureId", &InstanceBossKilledEvent::creatureId, When::NotNull),
                                    field("instanceId", &InstanceBossKilledEvent::instanceId, When::NotEmpty));

// No key is conditional: 0 is a possible tile coordinate, and a Positive condition would lose a
// stair at column or row 0.
template <>
inline constexpr auto wireSchema<InstanceBossFightStartedEvent> = schema<InstanceBossFightStartedEvent>(
    field("instanceId", &InstanceBossFightStartedEvent::instanceId),
    field("floorId", &InstanceBossFightStartedEvent::floorId), field("stairX", &InstanceBossFightStartedEvent::stairX),
    field("stairY", &InstanceBossFightStartedEvent::stairY));

template <>
inline constexpr auto wireSchema<DungeonTimerEvent> = schema<DungeonTimerEvent>(
    field("actorId", &DungeonTimerEvent::actorId), field("remainingSeconds", &DungeonTimerEvent::remainingSeconds));

// Items put in the bag and items laid on the ground share one codec, and each key is left out when
// its list is empty. The test looks at the list before filtering, so {0} is still written as [0]
// and read back as empty.
template <>
inline constexpr auto wireSchema<DungeonRewardGrantedEvent> = schema<DungeonRewardGrantedEvent>(
    field("actorId", &DungeonRewardGrantedEvent::actorId), field("classId", &DungeonRewardGrantedEvent::classId),
    field("gainedExperience", &DungeonRewardGrantedEvent::gainedExperience),
    field("itemClassIds", &DungeonRewardGrantedEvent::itemClassIds, GrantedItemIdsCodec{}, When::NotEmpty),
    field("laidItemClassIds", &DungeonRewardGrantedEvent::laidItemClassIds, GrantedItemIdsCodec{}, When::NotEmpty));

template <>
inline constexpr auto wireSchema<FriendTeleportRequestSentEvent> =
    schema<FriendTeleportRequestSentEvent>(field("actorId", &FriendTeleportRequestSentEvent::actorId),
                                           field("friendName", &FriendTeleportRequestSentEvent::friendName),
                                           field("fare", &FriendTeleportRequestSentEvent::fare));

template <>
inline constexpr auto wireSchema<FriendTeleportRequestedEvent> =
    schema<FriendTeleportRequestedEvent>(field("fromActorId", &FriendTeleportRequestedEvent::fromActorId),
                                         field("fromName", &FriendTeleportRequestedEvent::fromName),
                                         field("toActorId", &FriendTeleportRequestedEvent::toActorId),
                                         field("expiresInSeconds", &FriendTeleportRequestedEvent::expiresInSeconds));

// Gold spent is unconditional here, unlike in InstanceOpenedEvent, so a free teleport states its
// 0.
template <>
inline constexpr auto wireSchema<FriendTeleportEvent> = schema<FriendTeleportEvent>(
    field("actorId", &FriendTeleportEvent::actorId), field("friendActorId", &FriendTeleportEvent::friendActorId),
    field("friendName", &FriendTeleportEvent::friendName), field("goldSpent", &FriendTeleportEvent::goldSpent),
    field("goldAfter", &FriendTeleportEvent::goldAfter), field("floorId", &FriendTeleportEvent::floorId),
    field("toX", &FriendTeleportEvent::toX), field("toY", &FriendTeleportEvent::toY));

template <>
inline constexpr auto wireSchema<FriendTeleportDeclinedEvent> =
    schema<FriendTeleportDeclinedEvent>(field("actorId", &FriendTeleportDeclinedEvent::actorId),
                                        field("friendName", &FriendTeleportDeclinedEvent::friendName));

template <>
inline constexpr auto wireSchema<FriendTeleportRejectedEvent> = schema<FriendTeleportRejectedEvent>(
    field("actorId", &FriendTeleportRejectedEvent::actorId), field("friendId", &FriendTeleportRejectedEvent::friendId),
    field("friendName", &FriendTeleportRejectedEvent::friendName),
    field("reason", &FriendTeleportRejectedEvent::reason));

// Takes the two lists from the header, so a new message needs a struct, a list entry there and a
// schema above this line.
QUILL_WIRE_FAMILY(Instance, QUILL_INTENTS_INSTANCE, QUILL_EVENTS_INSTANCE)

}  // namespace quill::sim::wire
