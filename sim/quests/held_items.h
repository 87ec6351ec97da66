#pragma once
// What a character carries of an item class, and taking items out of its bag
// for a quest: the later rows of a class are emptied first, and rows that
// run empty leave the bag.
#include <cstdint>
#include <vector>

#include "sim/quests/quest_catalog.h"

namespace quill::sim {

struct HeadlessActor;

[[nodiscard]] std::int64_t heldItemCount(const HeadlessActor& actor, std::int64_t itemClassId);
// Takes every line, or nothing unless each is carried in full.
[[nodiscard]] bool consumeHeldItemLines(HeadlessActor& actor, const std::vector<QuestRewardStack>& lines);
[[nodiscard]] bool consumeHeldItems(HeadlessActor& actor, std::int64_t itemClassId, std::int64_t count);

}  // namespace quill::sim
