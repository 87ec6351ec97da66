/*
 * Holds the wire tables of the forge intents and events, together with codecs for values that need
 * special reading: texts and lists that are bounded on the way in, and an older key that repeats a
 * newer one. ItemEnhancedEvent is the special case. Two of its keys share one member, and besides
 * its table it has a reader that works straight from the text and another for text in the writer's
 * key order. All of them keep one rule: enhanceLevelAfter wins over enhanceLevel.
 */
#include "sim/protocol/messages_forge.h"

#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

namespace {

// A client-given text cut to a length in UTF-16 units when read (never inside
// a code point); a non-string reads "". Written as it is: only readers bound.
struct BoundedTextCodec {
  std::size_t maxUnits = kMaxPlayerItemNameUnits;
  void read(const Json& v, std::string& out, std::string_view) const { out = boundedWireString(v, maxUnits); }
  [[nodiscard]] Json write(const std::string& s) const { return writeString(s); }
  // Seed 3 gives "Blade 3", so two seeds never give the same text.
  [[nodiscard]] std::string sample(const std::string&, int seed) const { return "Blade " + std::to_string(seed); }
};

// As above, but a value that is not a string reads as absent.
struct OptionalBoundedTextCodec {
  std::size_t maxUnits = kMaxElementNameUnits;
  void read(const Json& v, std::optional<std::string>& out, std::string_view) const {
    // The kind is tested here because the bounded reader turns a non-string into an empty text,
    // which would make the optional look set.
    if (v.is_string()) {
      out = boundedWireString(v, maxUnits);
    } else {
      // Clears a value the caller's object may already hold; without this a number or null would
      // leave the old one standing.
      out.reset();
    }
  }
  // Unset becomes null, which read turns back into unset. In ForgeCraftIntent the NotNull
  // condition already drops the key in that case.
  [[nodiscard]] Json write(const std::optional<std::string>& s) const { return s ? writeString(*s) : Json(); }
  // Even seeds give "fire" and odd ones "ice". It is never unset, so a sample always puts the key
  // on the wire.
  [[nodiscard]] std::optional<std::string> sample(const std::optional<std::string>&, int seed) const {
    return seed % 2 == 0 ? "fire" : "ice";
  }
};

// The crucible's lists: at most the first few elements of an array are read
// and every position is kept, so the three lists stay parallel. A non-array
// reads empty.
struct BoundedIntListCodec {
  // Stands in for each element that is not a number, to hold its position.
  std::int64_t nonNumber = 0;
  // With nonNumber at -1, [3, "x", 5] reads as {3, -1, 5}. Dropping the middle element would move
  // 5 to position 1, where it would be matched with another entry's id and count.
  void read(const Json& v, std::vector<std::int64_t>& out, std::string_view) const {
    // push_back appends, so whatever the list held before has to go first; a non-array then leaves
    // it empty.
    out.clear();
    for (const Json& e : boundedWireList(v)) out.push_back(e.is_number() ? numberToInt(e) : nonNumber);
  }
  // Writes the entire list, so one longer than the reader's bound comes back shorter than it went
  // out.
  [[nodiscard]] Json write(const std::vector<std::int64_t>& list) const { return Json(list); }
  // Seed 2 gives {3, 6}. There are two entries, as in the string list's sample, so sampled
  // parallel lists match in length.
  [[nodiscard]] std::vector<std::int64_t> sample(const std::vector<std::int64_t>&, int seed) const {
    return {seed + 1, seed + 4};
  }
};

// The text side of the parallel lists. An element that is not a string becomes an empty one in its
// place, so ["a", 7, "b"] still has "b" at position 2.
struct BoundedStringListCodec {
  void read(const Json& v, std::vector<std::string>& out, std::string_view key) const {
    out.clear();
    for (const Json& e : boundedWireList(v)) out.push_back(e.is_string() ? readString(e, key) : std::string());
  }
  [[nodiscard]] Json write(const std::vector<std::string>& list) const {
    // Made an array explicitly, because a default Json is null and an empty list would otherwise
    // be written as null instead of [].
    Json a = Json::array();
    for (const auto& s : list) a.push_back(writeString(s));
    return a;
  }
  [[nodiscard]] std::vector<std::string> sample(const std::vector<std::string>&, int seed) const {
    return {"itm_a" + std::to_string(seed), "itm_b" + std::to_string(seed)};
  }
};

// A second key for a value that a first key already carries: read only when
// the first key is missing or null, so the first one wins.
struct FallbackIntCodec {
  // A view and not a copy: the text behind it must outlive the codec, as the literal in the
  // ItemEnhancedEvent table does.
  std::string_view primaryKey;
  // Takes the whole object because the choice depends on another key. With a null
  // enhanceLevelAfter and an enhanceLevel of 4, out becomes 4. With 5 in the first key, out keeps
  // what that key's own field put there, and with neither key it is left untouched.
  void readWhole(const Json& obj, std::string_view key, std::int64_t& out) const {
    if (presentValue(obj, primaryKey)) return;
    if (const Json* v = presentValue(obj, key)) out = readInt(*v, key);
  }
  // Writes without any look at the first key, so a reader that knows only the older name still
  // finds the value.
  void writeWhole(std::int64_t v, std::string_view key, Json& obj) const { obj[std::string(key)] = v; }
  // The key is never one the table wrote before it, so the tree appends it.
  template <class R>
  void writeTextWhole(std::int64_t v, const R&, std::string_view key, WireWriter& w) const {
    w.plainKey(key);
    w.integer(v);
  }
  // The same member as the first key, so the sample keeps what that key set.
  [[nodiscard]] std::int64_t sample(std::int64_t current, int) const { return current; }
  // In the writer's form the second key repeats the value the first key read
  // (or the member's start, when the first was left out): whichever key the
  // general reader then keeps, it keeps that value. Any other value is its
  // to weigh.
  using ReadsInOrder = FallbackIntCodec;
  // Compares and never stores, so the first key's field must have filled out beforehand. After an
  // enhanceLevelAfter of 5, an enhanceLevel of 5 passes, while 4 or a value that is no integer
  // returns false.
  static bool readInOrder(OrderedText& t, std::int64_t& out) {
    std::int64_t i = 0;
    return t.integer(i) && i == out;
  }
};

// An unreadable index becomes -1 so that it cannot be mistaken for index 0.
constexpr BoundedIntListCodec kCookIndices{.nonNumber = -1};
constexpr BoundedIntListCodec kCookCounts{.nonNumber = 0};
// These ids are not paired with another list, so an element that is not a number can be skipped
// without shifting a partner. A value that is not an array counts as a type error here, not as an
// empty list.
constexpr IntListCodec kIdList{.elems = Elems::SkipNonNumbers, .nonArray = NonArray::TypeError};

}  // namespace

// name and element are cut to their limits when read, so an overlong text comes back shorter than
// it was sent. A lookClassId of 0 or less is not sent.
template <>
inline constexpr auto wireSchema<ForgeCraftIntent> = schema<ForgeCraftIntent>(
    field("recipeItemId", &ForgeCraftIntent::recipeItemId),
    field("templateClassId", &ForgeCraftIntent::templateClassId),
    field("name", &ForgeCraftIntent::name, BoundedTextCodec{kMaxPlayerItemNameUnits}),
    field("lookClassId", &ForgeCraftIntent::lookClassId, When::Positive),
    field("element", &ForgeCraftIntent::element, OptionalBoundedTextCodec{kMaxElementNameUnits}, When::NotNull));

// To a reader, a uniqueTemplateClassId of 0 and a missing one are the same.
template <>
inline constexpr auto wireSchema<ForgeInfuseIntent> = schema<ForgeInfuseIntent>(
    field("itemInstanceId", &ForgeInfuseIntent::itemInstanceId),
    field("recipeItemId", &ForgeInfuseIntent::recipeItemId),
    field("uniqueTemplateClassId", &ForgeInfuseIntent::uniqueTemplateClassId, When::Positive));

// Index and instance id are both always sent, which lets a receiver check that the slot still
// holds the item that was meant.
template <>
inline constexpr auto wireSchema<ForgeLearnRecipeIntent> =
    schema<ForgeLearnRecipeIntent>(field("inventoryIndex", &ForgeLearnRecipeIntent::inventoryIndex),
                                   field("itemInstanceId", &ForgeLearnRecipeIntent::itemInstanceId));

// The lists are matched by position. counts is left out when empty, so a reader can meet two
// filled lists beside an empty third and must not index counts by the length of the others. An
// expectedGoldCost set to 0 is still sent.
template <>
inline constexpr auto wireSchema<HolyForgeCookIntent> = schema<HolyForgeCookIntent>(
    field("inventoryIndices", &HolyForgeCookIntent::inventoryIndices, kCookIndices),
    field("itemInstanceIds", &HolyForgeCookIntent::itemInstanceIds, BoundedStringListCodec{}),
    field("counts", &HolyForgeCookIntent::counts, kCookCounts, When::NotEmpty),
    field("expectedGoldCost", &HolyForgeCookIntent::expectedGoldCost, When::NotNull),
    field("craft", &HolyForgeCookIntent::craft, ForgeCraftChoiceCodec{}, When::NotNull));

// Each index belongs with the instance id of the same letter, so the A and B members must be
// filled and swapped as pairs.
template <>
inline constexpr auto wireSchema<HolyForgeLifeRingIntent> =
    schema<HolyForgeLifeRingIntent>(field("inventoryIndexA", &HolyForgeLifeRingIntent::inventoryIndexA),
                                    field("inventoryIndexB", &HolyForgeLifeRingIntent::inventoryIndexB),
                                    field("itemInstanceIdA", &HolyForgeLifeRingIntent::itemInstanceIdA),
                                    field("itemInstanceIdB", &HolyForgeLifeRingIntent::itemInstanceIdB));

template <>
inline constexpr auto wireSchema<HighForgeCombineIntent> =
    schema<HighForgeCombineIntent>(field("inventoryIndexA", &HighForgeCombineIntent::inventoryIndexA),
                                   field("inventoryIndexB", &HighForgeCombineIntent::inventoryIndexB));

// The target can be given by inventory index or by slot index. NotNull keeps an index of 0 on the
// wire, which Positive would drop.
template <>
inline constexpr auto wireSchema<EnhanceItemIntent> =
    schema<EnhanceItemIntent>(field("gemInventoryIndex", &EnhanceItemIntent::gemInventoryIndex),
                              field("targetInventoryIndex", &EnhanceItemIntent::targetInventoryIndex, When::NotNull),
                              field("targetSlotIndex", &EnhanceItemIntent::targetSlotIndex, When::NotNull),
                              field("gemKind", &EnhanceItemIntent::gemKind),
                              field("gemItemInstanceId", &EnhanceItemIntent::gemItemInstanceId, When::NotNull),
                              field("targetItemInstanceId", &EnhanceItemIntent::targetItemInstanceId, When::NotNull));

// inventoryIndex is written even when salvageAll is true, so its presence alone does not mean a
// single item was chosen.
template <>
inline constexpr auto wireSchema<SalvageItemIntent> =
    schema<SalvageItemIntent>(field("inventoryIndex", &SalvageItemIntent::inventoryIndex),
                              field("batchId", &SalvageItemIntent::batchId, When::NotNull),
                              field("salvageAll", &SalvageItemIntent::salvageAll, When::True),
                              field("itemInstanceId", &SalvageItemIntent::itemInstanceId, When::NotNull),
                              field("itemClassId", &SalvageItemIntent::itemClassId, When::NotNull));

// The target's instance id is always sent; its inventory or slot index is an optional addition.
template <>
inline constexpr auto wireSchema<ApplyShardIntent> =
    schema<ApplyShardIntent>(field("shardInventoryIndex", &ApplyShardIntent::shardInventoryIndex),
                             field("shardItemInstanceId", &ApplyShardIntent::shardItemInstanceId),
                             field("targetItemInstanceId", &ApplyShardIntent::targetItemInstanceId),
                             field("targetInventoryIndex", &ApplyShardIntent::targetInventoryIndex, When::NotNull),
                             field("targetSlotIndex", &ApplyShardIntent::targetSlotIndex, When::NotNull));

// Absence has two meanings here. Ids of 0 or less are dropped and read as the member's start,
// while goldAfter is an optional, so a balance of 0 is reported and an unset one says nothing.
template <>
inline constexpr auto wireSchema<ForgeCraftResultEvent> = schema<ForgeCraftResultEvent>(
    field("actorId", &ForgeCraftResultEvent::actorId), field("action", &ForgeCraftResultEvent::action),
    field("success", &ForgeCraftResultEvent::success), field("reason", &ForgeCraftResultEvent::reason, When::NotNull),
    field("recipeItemId", &ForgeCraftResultEvent::recipeItemId, When::Positive),
    field("itemClassId", &ForgeCraftResultEvent::itemClassId, When::Positive),
    field("itemInstanceId", &ForgeCraftResultEvent::itemInstanceId, When::NotNull),
    field("name", &ForgeCraftResultEvent::name, When::NotNull),
    field("goldAfter", &ForgeCraftResultEvent::goldAfter, When::NotNull));

// recipeIds has no condition, so an empty list is still sent and can replace an older one at the
// receiver.
template <>
inline constexpr auto wireSchema<ForgeCodexEvent> = schema<ForgeCodexEvent>(
    field("actorId", &ForgeCodexEvent::actorId), field("recipeIds", &ForgeCodexEvent::recipeIds, kIdList),
    field("learnedRecipeId", &ForgeCodexEvent::learnedRecipeId, When::Positive));

template <>
inline constexpr auto wireSchema<ForgeSkinsEvent> = schema<ForgeSkinsEvent>(
    field("actorId", &ForgeSkinsEvent::actorId), field("skins", &ForgeSkinsEvent::skins, kIdList),
    field("unlocked", &ForgeSkinsEvent::unlocked, When::Positive));

// The element is optional on both sides, so a reader has to allow for an item that had none before
// the rite or has none after it.
template <>
inline constexpr auto wireSchema<HolyForgeRiteEvent> = schema<HolyForgeRiteEvent>(
    field("actorId", &HolyForgeRiteEvent::actorId), field("rite", &HolyForgeRiteEvent::rite),
    field("success", &HolyForgeRiteEvent::success), field("itemClassIdBefore", &HolyForgeRiteEvent::itemClassIdBefore),
    field("itemClassId", &HolyForgeRiteEvent::itemClassId),
    field("itemInstanceId", &HolyForgeRiteEvent::itemInstanceId, When::NotNull),
    field("enhanceLevel", &HolyForgeRiteEvent::enhanceLevel), field("socketCount", &HolyForgeRiteEvent::socketCount),
    field("attackElementBefore", &HolyForgeRiteEvent::attackElementBefore, When::NotNull),
    field("attackElement", &HolyForgeRiteEvent::attackElement, When::NotNull));

template <>
inline constexpr auto wireSchema<HolyForgeLifeRingEvent> = schema<HolyForgeLifeRingEvent>(
    field("actorId", &HolyForgeLifeRingEvent::actorId), field("success", &HolyForgeLifeRingEvent::success),
    field("goldSpent", &HolyForgeLifeRingEvent::goldSpent), field("goldAfter", &HolyForgeLifeRingEvent::goldAfter),
    field("resultClassId", &HolyForgeLifeRingEvent::resultClassId));

// enhanceLevelAfter backs two keys: a level of 7 goes out as enhanceLevelAfter 7 and enhanceLevel
// 7. The older key must stay below the newer one, because its ordered read compares against the
// member that the newer key has just filled.
template <>
inline constexpr auto wireSchema<ItemEnhancedEvent> = schema<ItemEnhancedEvent>(
    field("actorId", &ItemEnhancedEvent::actorId), field("gemKind", &ItemEnhancedEvent::gemKind),
    field("gemConsumed", &ItemEnhancedEvent::gemConsumed), field("success", &ItemEnhancedEvent::success),
    field("itemClassId", &ItemEnhancedEvent::itemClassId),
    field("itemInstanceId", &ItemEnhancedEvent::itemInstanceId, When::NotNull),
    field("targetInventoryIndex", &ItemEnhancedEvent::targetInventoryIndex, When::NotNull),
    field("targetSlotIndex", &ItemEnhancedEvent::targetSlotIndex, When::NotNull),
    field("enhanceLevelBefore", &ItemEnhancedEvent::enhanceLevelBefore),
    field("enhanceLevelAfter", &ItemEnhancedEvent::enhanceLevelAfter),
    field("enhanceLevel", &ItemEnhancedEvent::enhanceLevelAfter, FallbackIntCodec{"enhanceLevelAfter"}),
    field("materialTier", &ItemEnhancedEvent::materialTier));

// Read from the text without a tree. The older "enhanceLevel" may come
// before or after "enhanceLevelAfter" in the text, so its value is held until
// the end and read only when the newer key held none (its kind is then
// checked, as the tree reader checks it).
template <>
bool decodeFieldsFrom<ItemEnhancedEvent>(WireObject& obj, ItemEnhancedEvent& event) {
  // Turns true only when the newer key held a value, so a null there still lets the older key
  // count.
  bool afterHeld = false;
  // An exact integer is held here and any other kind goes to olderOther as a parsed value, so the
  // usual case builds no tree.
  std::optional<std::int64_t> olderInt;
  std::optional<Json> olderOther;
  obj.forEachField([&](std::string_view key, WireValue v) {
    // Caught before the table is consulted: storing the value at once could overwrite a newer one
    // that came earlier in the text.
    if (sameWireKey(key, "enhanceLevel")) {
      const auto exact = v.kind() == WireKind::Number ? v.exactInt() : std::nullopt;
      if (exact) {
        olderInt = exact;
      } else if (Json j = v.tree(); !j.is_null()) {
        // A null is not kept and so counts as a missing key. Other kinds are held unjudged, and if
        // the newer key has a value they are never looked at again.
        olderOther = std::move(j);
      }
      return;
    }
    bool present = false;
    // The fold over || tries the fields in table order and stops at the first one that takes the
    // key; known is false when none does.
    const bool known = std::apply(
        [&](const auto&... f) {
          return ([&](const auto& one) {
            // The older key's codec reads from a whole object and has no read for a lone value, so
            // this compile-time branch keeps readFieldFrom from being instantiated with it.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(one.codec)>, FallbackIntCodec>) {
              return false;
            } else {
              return direct::readFieldFrom(one, key, v, event, present);
            }
          }(f) || ...);
        },
        wireSchema<ItemEnhancedEvent>.fields);
    // A key outside the table is not stored, but its value still goes through check().
    if (!known) v.check();
    if (present && sameWireKey(key, "enhanceLevelAfter")) afterHeld = true;
  });
  // Runs after the last field, when both keys have had their chance. An enhanceLevel of 4 followed
  // by an enhanceLevelAfter of 6 ends at 6, an enhanceLevel of 4 alone ends at 4, and with neither
  // the member keeps what it had.
  if (!afterHeld) {
    if (olderInt) {
      event.enhanceLevelAfter = *olderInt;
    } else if (olderOther) {
      event.enhanceLevelAfter = readInt(*olderOther, "enhanceLevel");
    }
  }
  return true;
}

// The writer's form read by the table in order; the older key's codec takes
// it only where the reading above would agree.
template <>
struct OrderedEventReader<ItemEnhancedEvent> {
  // Concerns keys, not members: enhanceLevel and enhanceLevelAfter may share a member, but two
  // equal keys would stop the build.
  static_assert(ordered::keysDistinct<ItemEnhancedEvent>());
  // Follows the table's order, so enhanceLevelAfter is filled before enhanceLevel is compared with
  // it.
  static bool read(OrderedText& t, ItemEnhancedEvent& event, bool& decoded) {
    return ordered::readFields(t, event, false, decoded);
  }
};

// consumedCount is skipped when it equals the member's start, so changing that start changes what
// a missing key means to the other side.
template <>
inline constexpr auto wireSchema<ItemSalvagedEvent> = schema<ItemSalvagedEvent>(
    field("actorId", &ItemSalvagedEvent::actorId), field("success", &ItemSalvagedEvent::success),
    field("group", &ItemSalvagedEvent::group), field("goldGained", &ItemSalvagedEvent::goldGained),
    field("grantClassIds", &ItemSalvagedEvent::grantClassIds, kIdList),
    field("batchId", &ItemSalvagedEvent::batchId, When::NotNull),
    field("itemClassId", &ItemSalvagedEvent::itemClassId, When::NotNull),
    field("consumedCount", &ItemSalvagedEvent::consumedCount, When::NotDefault),
    field("failureReason", &ItemSalvagedEvent::failureReason, When::NotNull));

// goldSpent and shardConsumed have no condition, so a failed attempt also states what it cost.
template <>
inline constexpr auto wireSchema<ItemShardAppliedEvent> = schema<ItemShardAppliedEvent>(
    field("actorId", &ItemShardAppliedEvent::actorId), field("success", &ItemShardAppliedEvent::success),
    field("reason", &ItemShardAppliedEvent::reason, When::NotNull),
    field("goldSpent", &ItemShardAppliedEvent::goldSpent),
    field("goldAfter", &ItemShardAppliedEvent::goldAfter, When::NotNull),
    field("shardClassId", &ItemShardAppliedEvent::shardClassId),
    field("shardConsumed", &ItemShardAppliedEvent::shardConsumed),
    field("targetInventoryIndex", &ItemShardAppliedEvent::targetInventoryIndex, When::NotNull),
    field("targetSlotIndex", &ItemShardAppliedEvent::targetSlotIndex, When::NotNull),
    field("itemClassId", &ItemShardAppliedEvent::itemClassId),
    field("itemInstanceId", &ItemShardAppliedEvent::itemInstanceId, When::NotNull));

// Stays below the tables and the ItemEnhancedEvent readers: they are explicit specializations,
// which must be declared before anything instantiates the templates for those types.
QUILL_WIRE_FAMILY(Forge, QUILL_INTENTS_FORGE, QUILL_EVENTS_FORGE)

}  // namespace quill::sim::wire
