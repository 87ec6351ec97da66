#include "sim/protocol/messages_progression.h"

#include "sim/protocol/shared_codecs.h"
#include "sim/protocol/wire_registry.h"

namespace quill::sim::wire {

template <>
inline constexpr auto wireSchema<AllocateSkillPointIntent> =
    schema<AllocateSkillPointIntent>(field("nodeId", &AllocateSkillPointIntent::nodeId));

template <>
inline constexpr auto wireSchema<ResetSkillTreeIntent> =
    schema<ResetSkillTreeIntent>(field("npcId", &ResetSkillTreeIntent::npcId));

namespace {
constexpr NullableIntListCodec kHotbarSlots{.otherElementsAreTypeErrors = true, .nonArray = NonArray::Empty};
bool setsPotionBinds(const SetHotbarIntent& i) { return i.setsPotionBinds; }
// The one message where a present null differs from a missing key.
bool readPotionBinds(const Json& obj, SetHotbarIntent& i) {
  i.setsPotionBinds = obj.contains("healthPotionItemId") || obj.contains("manaPotionItemId");
  if (!i.setsPotionBinds) {
    i.healthPotionItemId.reset();
    i.manaPotionItemId.reset();
  }
  return true;
}
}  // namespace

template <>
inline constexpr auto wireSchema<SetHotbarIntent> =
    schema<SetHotbarIntent>(
        field("slots", &SetHotbarIntent::slots, kHotbarSlots),
        fieldIf("healthPotionItemId", &SetHotbarIntent::healthPotionItemId, NullablePositiveIntCodec{}, setsPotionBinds),
        fieldIf("manaPotionItemId", &SetHotbarIntent::manaPotionItemId, NullablePositiveIntCodec{}, setsPotionBinds),
        field("setsPotionBinds", &SetHotbarIntent::setsPotionBinds, When::Never))
        .withAfterRead(readPotionBinds);

template <>
inline constexpr auto wireSchema<SetAppearanceIntent> = schema<SetAppearanceIntent>(
    field("bodyId", &SetAppearanceIntent::bodyId),
    field("faceId", &SetAppearanceIntent::faceId),
    field("hairId", &SetAppearanceIntent::hairId),
    field("hairColor", &SetAppearanceIntent::hairColor, ColorRgbCodec{}, When::NotNull),
    field("skinColor", &SetAppearanceIntent::skinColor, ColorRgbCodec{}, When::NotNull),
    field("decalColor", &SetAppearanceIntent::decalColor, ColorRgbCodec{}, When::NotNull),
    field("robeColor", &SetAppearanceIntent::robeColor, ColorRgbCodec{}, When::NotNull),
    field("eyeColor", &SetAppearanceIntent::eyeColor, ColorRgbCodec{}, When::NotNull),
    field("shoeColor", &SetAppearanceIntent::shoeColor, ColorRgbCodec{}, When::NotNull));

template <>
inline constexpr auto wireSchema<SkillTreeEvent> = schema<SkillTreeEvent>(
    field("actorId", &SkillTreeEvent::actorId),
    field("points", &SkillTreeEvent::points),
    field("learnedNodeId", &SkillTreeEvent::learnedNodeId, When::NotEmpty),
    field("reset", &SkillTreeEvent::reset, When::True),
    field("notice", &SkillTreeEvent::notice, When::NotEmpty),
    field("goldAfter", &SkillTreeEvent::goldAfter, When::NotNull));

template <>
inline constexpr auto wireSchema<HotbarUpdatedEvent> = schema<HotbarUpdatedEvent>(
    field("actorId", &HotbarUpdatedEvent::actorId),
    field("slots", &HotbarUpdatedEvent::slots, kHotbarSlots),
    field("healthPotionItemId", &HotbarUpdatedEvent::healthPotionItemId, NullablePositiveIntCodec{}),
    field("manaPotionItemId", &HotbarUpdatedEvent::manaPotionItemId, NullablePositiveIntCodec{}));

QUILL_WIRE_FAMILY(Progression, QUILL_INTENTS_PROGRESSION, QUILL_EVENTS_PROGRESSION)

}  // namespace quill::sim::wire
