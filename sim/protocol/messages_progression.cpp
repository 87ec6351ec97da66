/*
 * Maps the skill tree, hotbar, appearance, reputation and outfit messages to the wire, with
 * hand-written codecs where a schema alone is not enough. Some records have a direct text writer
 * and a strict reader that accepts that writer's key order; when the strict reader returns false,
 * the general reader has to take over. Writer and strict reader must change together, or the quick
 * path stops matching. The codecs and predicates stand before the schemas that use them, and the
 * family macro comes last.
 */
#include "sim/protocol/messages_progression.h"

#include <algorithm>
#include <array>

#include "sim/appearance/character_piece_colors.h"
#include "sim/protocol/codecs_progression.h"
#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

// Writes the look as text in a fixed order that readOrderedAppearance expects key by key. Changing
// the order here makes that reader turn the text down.
template <>
void RecordCodec<CharacterPieceAppearance>::writeText(const CharacterPieceAppearance& a, WireWriter& w) const {
  w.beginObject();
  w.plainKey("bodyId");
  w.string(a.bodyId);
  w.plainKey("faceId");
  w.string(a.faceId);
  w.plainKey("hairId");
  w.string(a.hairId);
  // Always written, even with no colour set, because the strict reader demands it and because it
  // tells the general reader that the numbers below are rgb24 values.
  w.plainKey("colorFormat");
  w.string("rgb24");
  // A colour that is not set writes no key at all, rather than a null.
  const auto color = [&](std::string_view key, const std::optional<std::int64_t>& c) {
    if (!c) return;
    w.plainKey(key);
    w.integer(*c);
  };
  color("hairColor", a.hairColor);
  color("skinColor", a.skinColor);
  color("decalColor", a.decalColor);
  color("robeColor", a.robeColor);
  color("eyeColor", a.eyeColor);
  color("shoeColor", a.shoeColor);
  w.endObject();
}

// Reads a look with its keys in any order. The fields are first collected and then resolved,
// because "colorFormat" can come after the colours whose meaning it decides.
CharacterPieceAppearance appearanceFromWire(WireObject& obj) {
  static constexpr std::array<std::string_view, 3> kPieces = {"bodyId", "faceId", "hairId"};
  static constexpr std::array<std::string_view, 6> kColors = {"hairColor",  "skinColor", "decalColor",
                                                              "robeColor",  "eyeColor",  "shoeColor"};
  std::array<std::optional<std::string>, kPieces.size()> pieces;
  std::array<std::optional<Json>, kColors.size()> colors;
  // anyKey separates {} from an object with unknown keys: the first returns a default-constructed
  // look, the second gets the default piece ids.
  bool rgb24 = false, anyKey = false;
  obj.forEachField([&](std::string_view key, WireValue v) {
    anyKey = true;
    const WireKind k = v.kind();
    // A null piece counts as missing and ends up as the default id; a number, list or object is an
    // error. With a repeated key the last string wins, and a later null does not undo it.
    for (std::size_t i = 0; i < kPieces.size(); ++i) {
      if (!sameWireKey(key, kPieces[i])) continue;
      if (k == WireKind::String) {
        pieces[i] = std::string(v.string());
      } else if (k == WireKind::Null) {
        v.check();
      } else {
        v.check();
        throw WireDecodeError("wire: \"appearance\": appearance: \"" + std::string(kPieces[i]) +
                              "\" must be a string");
      }
      return;
    }
    for (std::size_t i = 0; i < kColors.size(); ++i) {
      if (!sameWireKey(key, kColors[i])) continue;
      // Only numbers can be colours; the number is kept until the colour
      // form is known.
      if (k == WireKind::Number) {
        // Kept as a tree since rgb24 may not be known yet. Colours of another kind are checked and
        // ignored, so unlike a piece they do not fail the message.
        colors[i] = v.tree();
      } else {
        v.check();
      }
      return;
    }
    // Any string other than "rgb24" sets the flag back to false; a value that is not a string
    // falls through to the check below.
    if (sameWireKey(key, "colorFormat") && k == WireKind::String) {
      rgb24 = v.string() == "rgb24";
      return;
    }
    v.check();
  });
  CharacterPieceAppearance a;
  if (!anyKey) return a;
  // Must list the members in the order of kPieces, as the loop pairs them by index.
  std::string* ids[] = {&a.bodyId, &a.faceId, &a.hairId};
  for (std::size_t i = 0; i < kPieces.size(); ++i) {
    *ids[i] = pieces[i] ? resolvePieceId(*pieces[i]) : std::string(kDefaultPieceId);
  }
  // Must follow the order of kColors for the same reason; the index rule in the loop below also
  // depends on it.
  std::optional<std::int64_t>* slots[] = {&a.hairColor, &a.skinColor, &a.decalColor,
                                          &a.robeColor, &a.eyeColor,  &a.shoeColor};
  // Indices 4 and 5 are eyeColor and shoeColor, which are read as rgb24 even without the format
  // key. robeColor at index 3 is read that way only if the format says so.
  for (std::size_t i = 0; i < kColors.size(); ++i) {
    // Eye and shoe colours were never palette indices.
    if (colors[i]) *slots[i] = pieceColorFromValue(*colors[i], rgb24 || i >= 4);
  }
  return a;
}

// The writer's form of a look: the three pieces, the colour form "rgb24",
// then the colours it holds in their order, as appearanceFromWire reads
// them. Any other form (another order, an older colour form, a piece of
// another kind) is left to the general reader.
bool readOrderedAppearance(OrderedText& t, CharacterPieceAppearance& out) {
  // Builds the look in a local and assigns it at the end, so a false return leaves out as it was.
  // The three pieces and the colour form are required, in this order.
  if (!t.take('{') || !t.enter()) return false;
  std::string_view body, face, hair;
  if (!t.take(std::string_view(R"("bodyId":)")) || !t.string(body) || !t.take(std::string_view(R"(,"faceId":)")) ||
      !t.string(face) || !t.take(std::string_view(R"(,"hairId":)")) || !t.string(hair) ||
      !t.take(std::string_view(R"(,"colorFormat":"rgb24")"))) {
    return false;
  }
  CharacterPieceAppearance a;
  // A missing key or a null is fine and leaves the colour unset. Only a present value that is no
  // integer makes the whole read fail.
  const auto color = [&](std::string_view quoted, std::optional<std::int64_t>& to) {
    if (!t.take(quoted) || t.null()) return true;
    std::int64_t n = 0;
    // 0 and 16777215 are kept; -1 and 16777216 are dropped without failing, so the field stays
    // unset.
    if (!t.integer(n)) return false;
    // In the rgb24 form a number outside the colours reads as none.
    if (n >= 0 && n <= 0xFFFFFF) to = n;
    return true;
  };
  // Each key is tried once in writing order. With skinColor before hairColor, the hair step finds
  // nothing, the skin step matches, and the leftover hairColor then fails the test for the closing
  // brace.
  if (!color(R"(,"hairColor":)", a.hairColor) || !color(R"(,"skinColor":)", a.skinColor) ||
      !color(R"(,"decalColor":)", a.decalColor) || !color(R"(,"robeColor":)", a.robeColor) ||
      !color(R"(,"eyeColor":)", a.eyeColor) || !color(R"(,"shoeColor":)", a.shoeColor) || !t.take('}')) {
    return false;
  }
  // Pairs with the enter at the top and is reached on success only.
  t.leave();
  a.bodyId = resolvePieceId(body);
  a.faceId = resolvePieceId(face);
  a.hairId = resolvePieceId(hair);
  out = std::move(a);
  return true;
}

// Fills the optional only after a full read, so a failed attempt does not leave an empty look in
// it.
bool readOrderedAppearance(OrderedText& t, std::optional<CharacterPieceAppearance>& out) {
  CharacterPieceAppearance a;
  if (!readOrderedAppearance(t, a)) return false;
  out = std::move(a);
  return true;
}

template <>
inline constexpr auto wireSchema<AllocateSkillPointIntent> =
    schema<AllocateSkillPointIntent>(field("nodeId", &AllocateSkillPointIntent::nodeId));

template <>
inline constexpr auto wireSchema<ResetSkillTreeIntent> =
    schema<ResetSkillTreeIntent>(field("npcId", &ResetSkillTreeIntent::npcId));

namespace {
// Shared by the intent and the event, so the slots a client sends and the slots it gets back
// follow the same rules: null elements are allowed, other non-numbers are errors, and a non-array
// reads as empty.
constexpr NullableIntListCodec kHotbarSlots{.otherElementsAreTypeErrors = true, .nonArray = NonArray::Empty};
// Serves as the write condition of both potion keys, so they are written together or not at all.
// With the flag set, an empty bind goes out as null, which is how clearing it is expressed.
bool setsPotionBinds(const SetHotbarIntent& i) {
  return i.setsPotionBinds;
}
// The one message where a present null differs from a missing key.
bool readPotionBinds(const Json& obj, SetHotbarIntent& i) {
  // One key is enough, and its value does not matter: {"manaPotionItemId": null} sets the flag,
  // while a message with slots alone does not.
  i.setsPotionBinds = obj.contains("healthPotionItemId") || obj.contains("manaPotionItemId");
  // Without either key both binds are cleared, so the flag and the values cannot disagree.
  if (!i.setsPotionBinds) {
    i.healthPotionItemId.reset();
    i.manaPotionItemId.reset();
  }
  return true;
}
}  // namespace

// setsPotionBinds itself is never written, since the presence of the potion keys already says it.
// After the fields are read, readPotionBinds sets the flag from those keys, whatever the field
// step left in it.
template <>
inline constexpr auto wireSchema<SetHotbarIntent> =
    schema<SetHotbarIntent>(field("slots", &SetHotbarIntent::slots, kHotbarSlots),
                            fieldIf("healthPotionItemId", &SetHotbarIntent::healthPotionItemId,
                                    NullablePositiveIntCodec{}, setsPotionBinds),
                            fieldIf("manaPotionItemId", &SetHotbarIntent::manaPotionItemId, NullablePositiveIntCodec{},
                                    setsPotionBinds),
                            field("setsPotionBinds", &SetHotbarIntent::setsPotionBinds, When::Never))
        .withAfterRead(readPotionBinds);

// The colours here use the rgb codec directly and there is no format key, so palette indices play
// no part in this intent. Unset colours are left out.
template <>
inline constexpr auto wireSchema<SetAppearanceIntent> = schema<SetAppearanceIntent>(
    field("bodyId", &SetAppearanceIntent::bodyId), field("faceId", &SetAppearanceIntent::faceId),
    field("hairId", &SetAppearanceIntent::hairId),
    field("hairColor", &SetAppearanceIntent::hairColor, ColorRgbCodec{}, When::NotNull),
    field("skinColor", &SetAppearanceIntent::skinColor, ColorRgbCodec{}, When::NotNull),
    field("decalColor", &SetAppearanceIntent::decalColor, ColorRgbCodec{}, When::NotNull),
    field("robeColor", &SetAppearanceIntent::robeColor, ColorRgbCodec{}, When::NotNull),
    field("eyeColor", &SetAppearanceIntent::eyeColor, ColorRgbCodec{}, When::NotNull),
    field("shoeColor", &SetAppearanceIntent::shoeColor, ColorRgbCodec{}, When::NotNull));

namespace {
// Allocations travel in their canonical form whatever map the rules handed
// over: nodes with points only, keys ascending, so two equal trees always
// write the same text.
struct SkillPointsCodec : StringIntMapCodec {
  // Builds the tree form: for {b: 2, c: 0, a: 1} the result is {"a": 1, "b": 2}. Filtering and
  // sorting must stay the same as in writeText, or the two forms of one tree would differ.
  [[nodiscard]] Json write(const OrderedMap<std::string, std::int64_t>& points) const {
    std::vector<std::pair<std::string, std::int64_t>> nodes;
    for (const auto& [node, n] : points) {
      if (n > 0) nodes.emplace_back(node, n);
    }
    std::sort(nodes.begin(), nodes.end());
    Json o = Json::object();
    for (const auto& [node, n] : nodes) o[writeString(node).get<std::string>()] = n;
    return o;
  }
  // The text form of the same result. The keys are views into points, so nothing is copied, and
  // string views sort in the same byte order as the strings in write.
  void writeText(const OrderedMap<std::string, std::int64_t>& points, WireWriter& w) const {
    std::vector<std::pair<std::string_view, std::int64_t>> nodes;
    for (const auto& [node, n] : points) {
      if (n > 0) nodes.emplace_back(node, n);
    }
    std::sort(nodes.begin(), nodes.end());
    // When the keyed writer declines by returning false, the map goes out through the tree form
    // instead.
    if (!writeTextKeyedMap(nodes, w, [&](std::int64_t n) { w.integer(n); })) w.json(write(points));
  }
};
// Read from the text as the map it derives from.
bool fast(const SkillPointsCodec& codec, WireValue v, WireKind k, OrderedMap<std::string, std::int64_t>& out,
          std::string_view key) {
  // The cast picks the overload for the base codec. Reading does not filter, so nodes without
  // points drop out when writing only.
  return direct::fast(static_cast<const StringIntMapCodec&>(codec), v, k, out, key);
}
}  // namespace

// The points are unconditional, so an empty tree is still sent as an empty object. goldAfter
// depends on null and not on the amount, which keeps a balance of 0 visible.
template <>
inline constexpr auto wireSchema<SkillTreeEvent> = schema<SkillTreeEvent>(
    field("actorId", &SkillTreeEvent::actorId), field("points", &SkillTreeEvent::points, SkillPointsCodec{}),
    field("learnedNodeId", &SkillTreeEvent::learnedNodeId, When::NotEmpty),
    field("reset", &SkillTreeEvent::reset, When::True), field("notice", &SkillTreeEvent::notice, When::NotEmpty),
    field("goldAfter", &SkillTreeEvent::goldAfter, When::NotNull));

namespace {
// Both parts are needed: a week with 0 kills is left out just like the empty counter.
bool hasWeeklyKills(const ReputationChangedEvent& e) {
  return e.pvpWeeklyKills.week.has_value() && e.pvpWeeklyKills.kills > 0;
}
}  // namespace

// The weekly counter read from the text as PvpWeeklyKills::fromJson reads its
// tree: the empty counter unless a non-empty week text and a number of kills
// stand in an object, whatever their order.
static bool fast(const RecordCodec<PvpWeeklyKills>&, WireValue v, WireKind k, PvpWeeklyKills& out, std::string_view) {
  // Cleared first, so each early return below hands back the empty counter and no leftover from
  // before.
  out = {};
  if (k != WireKind::Object) {
    v.check();
    return true;
  }
  // Optionals tell a key that was not seen from one that held 0 or an empty text.
  std::optional<std::string> week;
  std::optional<std::int64_t> kills;
  v.withObject([&](WireObject& o) {
    o.forEachField([&](std::string_view key, WireValue f) {
      // A value of the wrong kind is checked and otherwise ignored, so it counts as missing. If a
      // key is repeated, the last value of the right kind wins.
      const WireKind fk = f.kind();
      if (sameWireKey(key, "week") && fk == WireKind::String) {
        week = std::string(f.string());
      } else if (sameWireKey(key, "kills") && fk == WireKind::Number) {
        kills = direct::intFromWire(f);
      } else {
        f.check();
      }
    });
  });
  // Incomplete data is still a successful read, hence true with the empty counter.
  if (!week || week->empty() || !kills) return true;
  // A negative count is raised to 0 and the week stays: week "w" with -3 kills reads as "w" with
  // 0.
  out = PvpWeeklyKills{std::move(week), *kills < 0 ? 0 : *kills};
  return true;
}

// PvpWeeklyKills::toJson's object, byte for byte: the week (null for none),
// then the kills.
template <>
void RecordCodec<PvpWeeklyKills>::writeText(const PvpWeeklyKills& c, WireWriter& w) const {
  w.beginObject();
  w.plainKey("week");
  c.week ? w.string(*c.week) : w.null();
  w.plainKey("kills");
  w.integer(c.kills);
  w.endObject();
}

// The two times are left out when null, and the weekly counter when it has nothing to tell.
template <>
inline constexpr auto wireSchema<ReputationChangedEvent> = schema<ReputationChangedEvent>(
    field("actorId", &ReputationChangedEvent::actorId), field("reputation", &ReputationChangedEvent::reputation),
    field("lastPlayerAttackAt", &ReputationChangedEvent::lastPlayerAttackAt, When::NotNull),
    field("lastPlayerKillAt", &ReputationChangedEvent::lastPlayerKillAt, When::NotNull),
    fieldIf("pvpWeeklyKills", &ReputationChangedEvent::pvpWeeklyKills, hasWeeklyKills));

// Unlike in SetHotbarIntent, the potion ids have no condition here. The event gives the full
// state, so a null means an empty bind and there is no "unchanged" case.
template <>
inline constexpr auto wireSchema<HotbarUpdatedEvent> = schema<HotbarUpdatedEvent>(
    field("actorId", &HotbarUpdatedEvent::actorId), field("slots", &HotbarUpdatedEvent::slots, kHotbarSlots),
    field("healthPotionItemId", &HotbarUpdatedEvent::healthPotionItemId, NullablePositiveIntCodec{}),
    field("manaPotionItemId", &HotbarUpdatedEvent::manaPotionItemId, NullablePositiveIntCodec{}));

// OutfitProgress::toJson's object, byte for byte: the sex when known, the
// counts above 0 under "stats" when any count is kept, the earned ids.
template <>
void RecordCodec<OutfitProgress>::writeText(const OutfitProgress& p, WireWriter& w) const {
  w.beginObject();
  if (p.sex) {
    w.plainKey("sex");
    w.string(*p.sex == CharacterSex::female ? "female" : "male");
  }
  // The test is on the map, not on the counts: {kills: 0} alone would write an empty "stats"
  // object, which the strict reader also accepts.
  if (!p.stats.empty()) {
    w.plainKey("stats");
    w.beginObject();
    for (const auto& [stat, count] : p.stats) {
      if (count <= 0) continue;
      w.key(outfitStatKey(stat));
      w.integer(count);
    }
    w.endObject();
  }
  if (!p.earned.empty()) {
    w.plainKey("earned");
    w.beginArray();
    for (const auto& id : p.earned) {
      w.element();
      w.string(id);
    }
    w.endArray();
  }
  w.endObject();
}

// The writer's form, as OutfitProgress::fromJson reads it: the sex by its
// name, the counts of known counters (cut to their bound; those not above 0
// dropped), and the earned ids, which the reader checks are a list and does
// not keep. A counter met twice, an unknown one, or a value of another kind
// is left to the general reader.
bool readOrderedOutfitProgress(OrderedText& t, OutfitProgress& out) {
  // Cleared at the start and filled on the way, so after a false return it may hold part of the
  // data. The caller must then read again or discard it.
  out = OutfitProgress{};
  if (!t.take('{') || !t.enter()) return false;
  bool first = true;
  // The patterns begin with a comma, which is cut off until one key has matched. If the sex is
  // missing, "stats" is therefore looked for without a comma in front.
  const auto key = [&](std::string_view quoted) {
    if (!t.take(first ? quoted.substr(1) : quoted)) return false;
    first = false;
    return true;
  };
  std::string_view s;
  if (key(R"(,"sex":)")) {
    if (!t.string(s)) return false;
    // A name other than these two leaves the sex unset and does not fail the read.
    if (s == "male") out.sex = CharacterSex::male;
    if (s == "female") out.sex = CharacterSex::female;
  }
  if (key(R"(,"stats":)")) {
    if (!t.take('{') || !t.enter()) return false;
    // Duplicates need their own record, because a count of 0 is not stored in out.stats and a
    // second entry would go unnoticed there.
    std::array<bool, kOutfitStatKeys.size()> seen{};
    if (!t.take('}')) {
      do {
        std::int64_t n = 0;
        if (!t.string(s) || !t.take(':') || !t.integer(n)) return false;
        const auto at = std::find(kOutfitStatKeys.begin(), kOutfitStatKeys.end(), s);
        if (at == kOutfitStatKeys.end()) return false;
        // The position in kOutfitStatKeys becomes the enum value below, so that table and
        // OutfitStat must keep the same order.
        const auto i = static_cast<std::size_t>(at - kOutfitStatKeys.begin());
        if (seen[i]) return false;
        seen[i] = true;
        // A count of -5 becomes 0 and is dropped; one above the maximum is stored as the maximum.
        n = std::clamp<std::int64_t>(n, 0, kMaxOutfitStatCount);
        if (n > 0) out.stats[static_cast<OutfitStat>(i)] = n;
      } while (t.take(','));
      if (!t.take('}')) return false;
    }
    t.leave();
  }
  // The list still has to be read through, as the closing brace is expected right after it.
  if (key(R"(,"earned":)")) {
    std::vector<std::string_view> earned;
    const bool read = readOrderedList<OrderedNulls::Read>(t, earned, [](OrderedText& text, auto& ids) {
      std::string_view id;
      if (!text.string(id)) return false;
      ids.push_back(id);
      return true;
    });
    if (!read) return false;
  }
  // Also catches keys that are unknown or out of order: whatever is left over here is not the
  // brace, and the read fails.
  if (!t.take('}')) return false;
  t.leave();
  return true;
}

// The progress is always part of the event, while newlyEarned appears only if something was
// earned. As the ordered reader does not keep the earned ids inside the progress, this list is the
// one that delivers ids.
template <>
inline constexpr auto wireSchema<OutfitProgressEvent> = schema<OutfitProgressEvent>(
    field("actorId", &OutfitProgressEvent::actorId),
    field("progress", &OutfitProgressEvent::progress, ForeignRecordCodec<OutfitProgress>{}),
    field("newlyEarned", &OutfitProgressEvent::newlyEarned, StringListCodec{}, When::NotEmpty));

// Sends the whole look, not just the changed parts, so a receiver can replace what it holds.
template <>
inline constexpr auto wireSchema<AppearanceUpdatedEvent> = schema<AppearanceUpdatedEvent>(
    field("actorId", &AppearanceUpdatedEvent::actorId),
    field("appearance", &AppearanceUpdatedEvent::appearance, ForeignRecordCodec<CharacterPieceAppearance>{}));

// Stays at the end so that the codecs and schemas above are declared before the family uses them.
QUILL_WIRE_FAMILY(Progression, QUILL_INTENTS_PROGRESSION, QUILL_EVENTS_PROGRESSION)

}  // namespace quill::sim::wire
