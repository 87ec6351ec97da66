/*
 * Parses lists of story conditions from JSON, writes them back, and decides whether they hold for
 * one character. A condition keeps its value as text from parsing to evaluation, and the kind
 * decides in holds() whether that text is a flag, a quest, an event or a number. StoryContext
 * answers the lookups and treats a missing quest log or callback as "no". The same flag test also
 * feeds quest progress, which is counted from names built by StoryFlagNames.
 */
#include "sim/quests/story_conditions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "sim/quests/quest_catalog.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// listFromJson() tries kinds in this order and knows no others, so a kind left out here would
// never be parsed even if it had a name and a case in holds().
constexpr std::array<StoryConditionKind, 8> kKinds{
    StoryConditionKind::flag,           StoryConditionKind::notFlag,
    StoryConditionKind::questCompleted, StoryConditionKind::questNotCompleted,
    StoryConditionKind::questAccepted,  StoryConditionKind::objectivePending,
    StoryConditionKind::minLevel,       StoryConditionKind::eventActive};

// Strings are taken raw because dump() would keep their quotes. Other values use their JSON text,
// so the number 10 and the string "10" both give 10.
std::string scalarText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// A whole decimal number, or none ("10.5" and "ten" are none).
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character that doesn't fit, so "10.5" parses 10 and is rejected
  // only by the end check. Empty text and numbers beyond 64 bits set the error instead.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace

std::string_view storyConditionKindName(StoryConditionKind kind) noexcept {
  switch (kind) {
    case StoryConditionKind::flag:
      return "flag";
    case StoryConditionKind::notFlag:
      return "notFlag";
    case StoryConditionKind::questCompleted:
      return "questCompleted";
    case StoryConditionKind::questNotCompleted:
      return "questNotCompleted";
    case StoryConditionKind::questAccepted:
      return "questAccepted";
    case StoryConditionKind::objectivePending:
      return "objectivePending";
    case StoryConditionKind::minLevel:
      return "minLevel";
    case StoryConditionKind::eventActive:
      return "eventActive";
  }
  return "flag";
}

bool StoryContext::questAccepted(const std::string& questId) const {
  const QuestProgressEntry* p = questLog != nullptr ? questLog->get(questId) : nullptr;
  return p != nullptr && p->accepted;
}

bool StoryContext::questCompleted(const std::string& questId) const {
  const QuestProgressEntry* p = questLog != nullptr ? questLog->get(questId) : nullptr;
  return p != nullptr && p->completed;
}

bool StoryContext::objectivePending(const std::string& questId) const {
  const QuestProgressEntry* p = questLog != nullptr ? questLog->get(questId) : nullptr;
  const QuestBalanceEntry* q = QuestCatalog::questById(questId);
  // With a count of 5, an accepted quest is pending at 4 kills and no longer at 5. A quest missing
  // from the log or the catalog is not pending.
  return p != nullptr && p->accepted && q != nullptr && p->kills < q->count;
}

std::vector<StoryCondition> StoryCondition::listFromJson(const Json& json) {
  std::vector<StoryCondition> out;
  if (!json.is_array()) return out;
  for (const Json& item : json) {
    if (!item.is_object()) continue;
    for (StoryConditionKind kind : kKinds) {
      const auto it = item.find(std::string(storyConditionKindName(kind)));
      // A null value counts as an absent key, so the search moves on to the next kind. For
      // example, {"minLevel": 10, "flag": "x"} yields only the flag condition, and an object with
      // no known key adds nothing.
      if (it == item.end() || it->is_null()) continue;
      out.push_back(StoryCondition{kind, scalarText(*it)});
      break;
    }
  }
  return out;
}

Json StoryCondition::toJson() const {
  Json out = Json::object();
  // The value is written as a string for every kind, so a level read as 10 goes out as "10".
  // Parsing that again gives an equal condition.
  out[std::string(storyConditionKindName(kind))] = value;
  return out;
}

bool StoryCondition::holds(const StoryContext& context) const {
  switch (kind) {
    case StoryConditionKind::flag:
      return context.flag(value);
    case StoryConditionKind::notFlag:
      return !context.flag(value);
    case StoryConditionKind::questCompleted:
      return context.questCompleted(value);
    case StoryConditionKind::questNotCompleted:
      return !context.questCompleted(value);
    case StoryConditionKind::questAccepted:
      return context.questAccepted(value);
    case StoryConditionKind::objectivePending:
      return context.objectivePending(value);
    case StoryConditionKind::minLevel:
      // Text that is not a whole number counts as level 0. With "10", level 9 fails and level 10
      // passes.
      return context.level >= wholeNumber(value).value_or(0);
    case StoryConditionKind::eventActive:
      // Calling an empty std::function throws, so the callback is tested first.
      return context.eventActive && context.eventActive(value);
  }
  return false;
}

bool StoryCondition::all(const std::vector<StoryCondition>& conditions, const StoryContext& context) {
  return std::all_of(conditions.begin(), conditions.end(), [&](const StoryCondition& c) { return c.holds(context); });
}

std::string StoryFlagNames::talked(std::string_view questId, std::string_view npcId) {
  return "talk." + std::string(questId) + "." + std::string(npcId);
}

std::string StoryFlagNames::lore(std::string_view loreId) {
  return "lore." + std::string(loreId);
}

std::string StoryFlagNames::met(std::string_view npcId) {
  return "story.met_" + std::string(npcId);
}

// An empty optional tells the caller that this quest is not tracked by flags, which differs from a
// progress of 0.
std::optional<std::int64_t> flagTrackedObjectiveProgress(const QuestBalanceEntry& quest, const StoryFlagSet& isSet) {
  std::vector<std::string> names;
  if (quest.objective == QuestObjective::investigate) {
    for (const std::string& id : quest.targetLoreIds) names.push_back(StoryFlagNames::lore(id));
  } else if (quest.isMultiTalk()) {
    for (const std::string& npc : quest.talkTargetNpcIds()) names.push_back(StoryFlagNames::talked(quest.id, npc));
  } else {
    return std::nullopt;
  }
  std::int64_t n = 0;
  for (const std::string& name : names) n += isSet && isSet(name) ? 1 : 0;
  // std::clamp needs its upper bound to be no lower than its lower one, so a negative count is
  // raised to 0 first. Five set flags against a count of 3 give 3.
  return std::clamp<std::int64_t>(n, 0, std::max<std::int64_t>(quest.count, 0));
}

}  // namespace quill::sim
