/*
 * Gives the quest, quest-master, story and NPC messages their wire form. Each message has a schema
 * table whose rows pair a key with a member and, where needed, a codec and a condition for writing
 * it; the family macro at the end takes the message lists from the header. The reward event needs
 * more than a table, because one list of items travels under two keys. That rule is applied when
 * reading a whole tree, when meeting keys one by one, and when reading text in the writer's own
 * order. The three must give the same items for the same message, so a change to one belongs in
 * all.
 */
#include "sim/protocol/messages_quest.h"

#include <algorithm>
#include <utility>

#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/protocol/lore_id_codec.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim {

namespace {

// Ids a peer names an NPC, a dialogue step or a request by: stored and echoed
// back, so never longer than any id of the content.
constexpr std::size_t kMaxStoryIdUnits = 64;
// Takes the grant by value so that its lines can be moved out instead of copied. Which member is
// present decides, not what it holds: a present but empty list beside class 500 gives no items,
// while no list and class 500 gives one line of class 500, count 1.
std::vector<ShopPurchaseLine> rewardLines(QuestRewardEvent::Grant grant) {
  if (grant.lines) return std::move(*grant.lines);
  // Zero and negative classes count as no item, so the result is an empty list.
  if (grant.itemClassId && *grant.itemClassId > 0)
    return {ShopPurchaseLine{*grant.itemClassId, 1, std::nullopt, std::nullopt}};
  return {};
}
}  // namespace

// Lines handed in are kept as they are, even with a count of 0; dropping such lines is the work of
// the readers below.
QuestRewardEvent QuestRewardEvent::make(std::string actorId, std::string questId, std::int64_t gainedExperience,
                                        std::int64_t gainedGold, Grant grant) {
  return QuestRewardEvent{std::move(actorId), std::move(questId), gainedExperience, gainedGold,
                          rewardLines(std::move(grant))};
}

}  // namespace quill::sim

namespace quill::sim::wire {

namespace {

// "itemClassId" mirrors the first line for older readers and is read only when
// "items" yields no usable line; lines that grant nothing are dropped, so a
// zero line never hides the single key.
struct QuestRewardItemsCodec {
  // Reads both keys from a complete tree, so their order in the text doesn't matter. With "items"
  // holding only a line of class 7 and count 0, and "itemClassId" 500, the line is dropped and the
  // result is one line of class 500, count 1. The output is replaced in every case that returns.
  void readWhole(const Json& obj, std::string_view key, std::vector<ShopPurchaseLine>& out) const {
    std::vector<ShopPurchaseLine> lines;
    if (const Json* v = presentValue(obj, key)) RecordListCodec<ShopPurchaseLine>{}.read(*v, lines, key);
    std::erase_if(lines, [](const ShopPurchaseLine& l) { return l.itemClassId < 1 || l.count < 1; });
    QuestRewardEvent::Grant grant;
    // An empty list must stay unset in the grant: a present one would win inside make and hide the
    // single key.
    if (!lines.empty()) grant.lines = std::move(lines);
    if (const Json* v = presentValue(obj, "itemClassId")) grant.itemClassId = readInt(*v, "itemClassId");
    // Ids and amounts are placeholders here; make is called only for its choice between the lines
    // and the single class.
    out = QuestRewardEvent::make({}, {}, 0, 0, std::move(grant)).items;
  }
  // The same two keys met one by one in the text, in either order: usable
  // lines of "items" replace whatever the single key gave, and the single
  // key fills only a list still empty. Its value is read, and refused when
  // of the wrong kind, either way, as above.
  bool readKeyFrom(std::string_view key, WireValue v, std::vector<ShopPurchaseLine>& out) const {
    // A true result means the key belonged to this codec, whether or not it changed the list;
    // false lets the caller treat the key as another one.
    if (sameWireKey(key, "itemClassId")) {
      std::int64_t itemClassId = 0;
      readIntFrom(v, key, itemClassId);
      // Testing for an empty list makes both orders agree. If "items" came first with usable
      // lines, the single key changes nothing; if the single key came first, its line stands until
      // "items" replaces it.
      if (out.empty() && itemClassId > 0) out = {ShopPurchaseLine{itemClassId, 1, std::nullopt, std::nullopt}};
      return true;
    }
    if (!sameWireKey(key, "items")) return false;
    const WireKind k = v.kind();
    // Null counts as a missing list, so a line already taken from the single key stays.
    if (k == WireKind::Null) {
      v.check();
      return true;
    }
    std::vector<ShopPurchaseLine> lines;
    const RecordListCodec<ShopPurchaseLine> list;
    // The direct reader is tried first, and a tree is built only when it declines the value.
    if (!direct::fast(list, v, k, lines, key)) list.read(v.tree(), lines, key);
    std::erase_if(lines, [](const ShopPurchaseLine& l) { return l.itemClassId < 1 || l.count < 1; });
    // Replaces only with something usable; an empty result would wipe out the line the single key
    // may have given.
    if (!lines.empty()) out = std::move(lines);
    return true;
  }
  // The list is written even when empty, the single key only for a first line with a positive
  // class. Lines of class 500 and class 7 give "itemClassId" 500 followed by both lines.
  void writeWhole(const std::vector<ShopPurchaseLine>& items, std::string_view key, Json& obj) const {
    if (!items.empty() && items.front().itemClassId > 0) obj["itemClassId"] = items.front().itemClassId;
    obj[std::string(key)] = RecordListCodec<ShopPurchaseLine>{}.write(items);
  }
  // The same two keys straight to text: no key of the table before them is
  // either, so the tree appends both in this order.
  template <class R>
  void writeTextWhole(const std::vector<ShopPurchaseLine>& items, const R&, std::string_view key, WireWriter& w) const {
    // The same condition as in the tree writer; if the two differed, one event would have two wire
    // forms.
    if (!items.empty() && items.front().itemClassId > 0) {
      w.plainKey("itemClassId");
      w.integer(items.front().itemClassId);
    }
    w.plainKey(key);
    RecordListCodec<ShopPurchaseLine>{}.writeText(items, w);
  }
  // Lines that the reader keeps: a class and a count of at least 1.
  [[nodiscard]] std::vector<ShopPurchaseLine> sample(const std::vector<ShopPurchaseLine>&, int seed) const {
    // One line fills both optional members and the other leaves them unset, so the sample holds
    // either shape. Seed 3 gives class 503, count 2, with "item-3".
    return {ShopPurchaseLine{500 + seed, 2, "fire", "item-" + std::to_string(seed)},
            ShopPurchaseLine{7, 1, std::nullopt, std::nullopt}};
  }
};

// Flags drop empty strings, text lines keep them, so a blank line of text survives. From ["a", "",
// 3] the flags become ["a"] and the lines ["a", ""]. A value that isn't an array is a type error
// for both.
constexpr StringListCodec kStoryFlags{.elems = Elems::SkipNonStringsAndEmpty, .nonArray = NonArray::TypeError};
constexpr StringListCodec kTextLines{.elems = Elems::SkipNonStrings, .nonArray = NonArray::TypeError};

}  // namespace

// ---------------------------------------------------------------------------
// Quests

template <>
inline constexpr auto wireSchema<AcceptQuestIntent> = schema<AcceptQuestIntent>(field("questId",
                                                                                      &AcceptQuestIntent::questId));
// Like the other intents here, this one has no row for actorId, so an "actorId" key in the text
// can't set the member through the table.
template <>
inline constexpr auto wireSchema<TurnInQuestIntent> = schema<TurnInQuestIntent>(field("questId",
                                                                                      &TurnInQuestIntent::questId));
template <>
inline constexpr auto wireSchema<CancelQuestIntent> = schema<CancelQuestIntent>(field("questId",
                                                                                      &CancelQuestIntent::questId));

// The start time is left out when unset, so an answer without a task carries just the two ids.
template <>
inline constexpr auto wireSchema<QuestAcceptedEvent> = schema<QuestAcceptedEvent>(
    field("actorId", &QuestAcceptedEvent::actorId), field("questId", &QuestAcceptedEvent::questId),
    field("taskStartedAt", &QuestAcceptedEvent::taskStartedAt, When::NotNull));

// Neither number has a condition, so a progress of 0 is written out as well.
template <>
inline constexpr auto wireSchema<QuestProgressEvent> = schema<QuestProgressEvent>(
    field("actorId", &QuestProgressEvent::actorId), field("questId", &QuestProgressEvent::questId),
    field("kills", &QuestProgressEvent::kills), field("count", &QuestProgressEvent::count));

// The order of these rows is also the order that the reader below matches. Moving a row, or
// changing when one is written, makes that reader decline the text, and each reward then takes the
// general path. Experience is written even at 0, gold only above 0, and the codec of the last row
// writes both item keys itself.
template <>
inline constexpr auto wireSchema<QuestRewardEvent> =
    schema<QuestRewardEvent>(field("actorId", &QuestRewardEvent::actorId), field("questId", &QuestRewardEvent::questId),
                             field("gainedExperience", &QuestRewardEvent::gainedExperience),
                             field("gainedGold", &QuestRewardEvent::gainedGold, When::Positive),
                             field("items", &QuestRewardEvent::items, QuestRewardItemsCodec{}));

// The writer's form: the table's keys in order, the single item key when the
// first line has a class, then the lines, weighed as the codec above weighs
// them. Any other form is the general reader's.
template <>
struct OrderedEventReader<QuestRewardEvent> {
  // Returns false as soon as the text departs from the expected form. By then the experience and
  // gold may already be set in the event, but the ids and items are assigned only after the
  // closing brace has matched.
  static bool read(OrderedText& t, QuestRewardEvent& event, bool& decoded) {
    std::string_view actor, quest;
    if (!t.take(std::string_view(R"(,"actorId":)")) || !t.string(actor) ||
        !t.take(std::string_view(R"(,"questId":)")) || !t.string(quest) ||
        !t.take(std::string_view(R"(,"gainedExperience":)")) || !t.integer(event.gainedExperience)) {
      return false;
    }
    // A missing gold key is fine and leaves the member as it was. Once the key has matched, an
    // integer has to follow, or the whole attempt is given up. The single item key below works the
    // same way.
    if (t.take(std::string_view(R"(,"gainedGold":)")) && !t.integer(event.gainedGold)) return false;
    std::int64_t single = 0;
    if (t.take(std::string_view(R"(,"itemClassId":)")) && !t.integer(single)) return false;
    std::vector<ShopPurchaseLine> lines;
    // The list must come next and the brace directly after it, so one additional key at the end is
    // enough to send the text to the general reader.
    const bool read =
        t.take(std::string_view(R"(,"items":)")) &&
        readOrderedList(t, lines, [](OrderedText& text, std::vector<ShopPurchaseLine>& list) {
          return readOrderedPurchaseLine(text, list.emplace_back());
        }) &&
        t.take('}');
    if (!read) return false;
    // Filtering comes before the choice below: with "itemClassId" 500 and one line of count 0, the
    // list is empty by then and the single class gives the item.
    std::erase_if(lines, [](const ShopPurchaseLine& l) { return l.itemClassId < 1 || l.count < 1; });
    if (!lines.empty()) {
      event.items = std::move(lines);
    } else if (single > 0) {
      event.items = {ShopPurchaseLine{single, 1, std::nullopt, std::nullopt}};
    }
    event.actorId.assign(actor);
    event.questId.assign(quest);
    // Set last, when each member has its final value.
    decoded = true;
    return true;
  }
};

template <>
inline constexpr auto wireSchema<QuestTurnInRejectedEvent> = schema<QuestTurnInRejectedEvent>(
    field("actorId", &QuestTurnInRejectedEvent::actorId), field("questId", &QuestTurnInRejectedEvent::questId),
    field("reason", &QuestTurnInRejectedEvent::reason));

template <>
inline constexpr auto wireSchema<QuestCancelledEvent> = schema<QuestCancelledEvent>(
    field("actorId", &QuestCancelledEvent::actorId), field("questId", &QuestCancelledEvent::questId));

// Title and message have no condition, so an empty one still has its key.
template <>
inline constexpr auto wireSchema<QuestUnlockedEvent> = schema<QuestUnlockedEvent>(
    field("actorId", &QuestUnlockedEvent::actorId), field("questId", &QuestUnlockedEvent::questId),
    field("title", &QuestUnlockedEvent::title), field("message", &QuestUnlockedEvent::message));

template <>
inline constexpr auto wireSchema<ActivityUnlockedEvent> = schema<ActivityUnlockedEvent>(
    field("actorId", &ActivityUnlockedEvent::actorId), field("activityId", &ActivityUnlockedEvent::activityId),
    field("message", &ActivityUnlockedEvent::message));

// ---------------------------------------------------------------------------
// Quest masters

template <>
inline constexpr auto wireSchema<QuestMasterUtilityIntent> = schema<QuestMasterUtilityIntent>(
    field("npcId", &QuestMasterUtilityIntent::npcId, BoundedStringCodec{kMaxStoryIdUnits}),
    field("kind", &QuestMasterUtilityIntent::kind, BoundedStringCodec{kMaxStoryIdUnits}));

// Conditions differ by member type. The optional numbers are left out only when unset, so a pity
// count of 0 is sent; the plain class and count treat 0 as nothing to tell and are left out. The
// rows set the order in the text, which isn't the order of the members in the struct.
template <>
inline constexpr auto wireSchema<QuestMasterUtilityEvent> = schema<QuestMasterUtilityEvent>(
    field("actorId", &QuestMasterUtilityEvent::actorId), field("npcId", &QuestMasterUtilityEvent::npcId),
    field("kind", &QuestMasterUtilityEvent::kind), field("reason", &QuestMasterUtilityEvent::reason, When::NotEmpty),
    field("loreIds", &QuestMasterUtilityEvent::loreIds, kTextLines, When::NotEmpty),
    field("lines", &QuestMasterUtilityEvent::lines, kTextLines, When::NotEmpty),
    field("goldAfter", &QuestMasterUtilityEvent::goldAfter, When::NotNull),
    field("tier", &QuestMasterUtilityEvent::tier, When::NotEmpty),
    field("itemClassId", &QuestMasterUtilityEvent::itemClassId, When::Positive),
    field("itemCount", &QuestMasterUtilityEvent::itemCount, When::Positive),
    field("pityMaterials", &QuestMasterUtilityEvent::pityMaterials, When::NotNull),
    field("pityUnique", &QuestMasterUtilityEvent::pityUnique, When::NotNull));

// ---------------------------------------------------------------------------
// Story

template <>
inline constexpr auto wireSchema<StoryChoiceIntent> =
    schema<StoryChoiceIntent>(field("npcId", &StoryChoiceIntent::npcId, BoundedStringCodec{kMaxStoryIdUnits}),
                              field("nodeId", &StoryChoiceIntent::nodeId, BoundedStringCodec{kMaxStoryIdUnits}),
                              field("choiceId", &StoryChoiceIntent::choiceId, BoundedStringCodec{kMaxStoryIdUnits}),
                              field("times", &StoryChoiceIntent::times, When::NotDefault));

// No rows: the message type says everything, and its one member, actorId, isn't a wire key.
template <>
inline constexpr auto wireSchema<DollTutorialDoneIntent> = schema<DollTutorialDoneIntent>();

// The flag list is written even when empty, the cleared flags only when there are some. Both pass
// through the same codec, so empty names are dropped from either on reading.
template <>
inline constexpr auto wireSchema<StoryFlagsEvent> = schema<StoryFlagsEvent>(
    field("actorId", &StoryFlagsEvent::actorId), field("flags", &StoryFlagsEvent::flags, kStoryFlags),
    field("clearedFlags", &StoryFlagsEvent::clearedFlags, kStoryFlags, When::NotEmpty),
    field("message", &StoryFlagsEvent::message, When::NotEmpty),
    field("loreId", &StoryFlagsEvent::loreId, LoreIdCodec{}, When::NotNull));

// ---------------------------------------------------------------------------
// NPCs

template <>
inline constexpr auto wireSchema<InteractNpcIntent> = schema<InteractNpcIntent>(
    field("npcId", &InteractNpcIntent::npcId, BoundedStringCodec{kMaxStoryIdUnits}),
    field("requestId", &InteractNpcIntent::requestId, BoundedStringCodec{kMaxStoryIdUnits}, When::NotEmpty));

// The request id is written back only if there is one. A cooldown at or below 0 has no key, which
// matches the 0.0 the member starts with.
template <>
inline constexpr auto wireSchema<NpcInteractAcceptedEvent> = schema<NpcInteractAcceptedEvent>(
    field("actorId", &NpcInteractAcceptedEvent::actorId), field("npcId", &NpcInteractAcceptedEvent::npcId),
    field("requestId", &NpcInteractAcceptedEvent::requestId, When::NotEmpty),
    field("capability", &NpcInteractAcceptedEvent::capability),
    field("arenaCooldownRemainingSeconds", &NpcInteractAcceptedEvent::arenaCooldownRemainingSeconds, When::Positive),
    field("activityCooldownRemainingSeconds", &NpcInteractAcceptedEvent::activityCooldownRemainingSeconds,
          When::Positive));

// The reason is written even when it is the default "invalid".
template <>
inline constexpr auto wireSchema<NpcInteractRejectedEvent> = schema<NpcInteractRejectedEvent>(
    field("actorId", &NpcInteractRejectedEvent::actorId), field("npcId", &NpcInteractRejectedEvent::npcId),
    field("requestId", &NpcInteractRejectedEvent::requestId, When::NotEmpty),
    field("reason", &NpcInteractRejectedEvent::reason));

// Tile, speed and counters are written at 0 too. The start tile is sent only when set, each
// coordinate on its own condition, and actorId only when the snapshot is meant for one player.
template <>
inline constexpr auto wireSchema<NpcSnapshotEvent> = schema<NpcSnapshotEvent>(
    field("npcId", &NpcSnapshotEvent::npcId), field("floorId", &NpcSnapshotEvent::floorId),
    field("tileX", &NpcSnapshotEvent::tileX), field("tileY", &NpcSnapshotEvent::tileY),
    field("spriteId", &NpcSnapshotEvent::spriteId), field("name", &NpcSnapshotEvent::name),
    field("capability", &NpcSnapshotEvent::capability), field("fromTileX", &NpcSnapshotEvent::fromTileX, When::NotNull),
    field("fromTileY", &NpcSnapshotEvent::fromTileY, When::NotNull), field("moving", &NpcSnapshotEvent::moving),
    field("speed", &NpcSnapshotEvent::speed), field("motionSequence", &NpcSnapshotEvent::motionSequence),
    field("simulationTick", &NpcSnapshotEvent::simulationTick),
    field("actorId", &NpcSnapshotEvent::actorId, When::NotNull));

// Stays below the tables: a specialization has to be declared before the first use that would
// instantiate it. A new message needs both an entry in the header's list and a table above.
QUILL_WIRE_FAMILY(Quest, QUILL_INTENTS_QUEST, QUILL_EVENTS_QUEST)

}  // namespace quill::sim::wire
