/*
 * Runs NPC talks as a walk over a JSON graph of nodes, and shows lore pages with the same text and
 * options. openNpc() picks the opening node, showNode() turns its visible choices into options
 * with callbacks, and choose() runs one, which either shows another node or ends the talk and
 * starts a service. Conditions are tested against the hero's flags, quest log and level, and
 * against the clock. Story answers are only reported through a submitter, so refreshChoices() is
 * what brings later changes of the hero into the shown node.
 */
#include "components/game/panels/npc_dialogue.h"

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "imports/quest_content.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/dialogue_catalog.h"
#include "sim/quests/quest_catalog.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/server/world_services.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFarewell = "Farewell.";

// A graph from the pack is returned only if "nodes" is an object, because callers index
// graph["nodes"] on a const value without testing for the key. The built-in graph is converted
// once and kept, so its pointer stays valid.
const Json* graphOf(const std::string& npcId) {
  // The bagwright's talk is built in, as the world's is, and stands in for
  // any the pack's file gives him.
  if (npcId == sim::BackpackDialogue::kNpcId) {
    static const Json kBagwright = sim::BackpackDialogue::graph().toJson();
    return &kBagwright;
  }
  const Json* d = sim::QuestContent::dialogues().get(npcId);
  if (d == nullptr || !d->is_object()) return nullptr;
  const auto nodes = d->find("nodes");
  return nodes != d->end() && nodes->is_object() ? d : nullptr;
}

// A missing field and one of the wrong type both read as empty text.
std::string textAt(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The result refers into the given object, or to one shared empty array, so it must not outlive
// that object.
const Json& listAt(const Json& object, const char* key) {
  static const Json kEmpty = Json::array();
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : kEmpty;
}

// A scalar's text: numbers as written ("10"), texts as they stand.
std::optional<std::string> scalarText(const Json& v) {
  if (v.is_null() || v.is_object() || v.is_array()) return std::nullopt;
  // dump() would put quotes around a text, and the ids looked up with it would no longer match.
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// One object tests one kind: the first in the order of kKinds that has a scalar value decides, and
// the rest are ignored. {"flag": "a", "minLevel": 5} checks only the flag; to require both, list
// two objects.
bool conditionHolds(const Json& condition, const sim::ChronicleContext& c) {
  static constexpr const char* kKinds[] = {"flag",          "notFlag",          "questCompleted", "questNotCompleted",
                                           "questAccepted", "objectivePending", "minLevel",       "eventActive"};
  if (!condition.is_object()) return true;
  for (const char* kind : kKinds) {
    const auto it = condition.find(kind);
    if (it == condition.end()) continue;
    const std::optional<std::string> value = scalarText(*it);
    if (!value) continue;
    const std::string k = kind;
    const sim::QuestProgressEntry* entry = c.log().get(*value);
    if (k == "flag") return c.flagSet(*value);
    if (k == "notFlag") return !c.flagSet(*value);
    if (k == "questCompleted") return entry != nullptr && entry->completed;
    if (k == "questNotCompleted") return entry == nullptr || !entry->completed;
    if (k == "questAccepted") return entry != nullptr && entry->accepted;
    if (k == "objectivePending") {
      const sim::QuestBalanceEntry* quest = sim::QuestCatalog::questById(*value);
      // With a count of 10 the objective is pending at 9 kills and no longer at 10. A quest that
      // is not accepted, or not in the catalog, is never pending.
      return entry != nullptr && entry->accepted && quest != nullptr && entry->kills < quest->count;
    }
    if (k == "minLevel") {
      std::int64_t level = 0;
      // from_chars stops at the first character it cannot use and still reports success, so the
      // end is compared too: "10.5" reads 10 but stops at the dot.
      const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), level);
      // A value that is no whole number never blocks.
      if (ec != std::errc() || end != value->data() + value->size()) return true;
      return c.level >= level;
    }
    // Only eventActive gets this far. A kind added to kKinds without its own branch above would be
    // looked up as an event.
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    return sim::SeasonalEvents::isActive(*value, now);
  }
  // An object naming no kind asks for nothing.
  return true;
}

// The node a talk opens on: the first entry whose conditions hold and whose
// node exists; entries without conditions count only while the NPC always
// talks.
std::string openingNodeOf(const Json& graph, const sim::ChronicleContext& context) {
  const auto always = graph.find("alwaysTalk");
  // A missing or non-boolean "alwaysTalk" counts as true. When it is false and no conditional
  // entry holds, the result is empty and openNpc() refuses the talk.
  const bool alwaysTalk = always == graph.end() || !always->is_boolean() || always->get<bool>();
  for (const Json& entry : listAt(graph, "entries")) {
    if (!entry.is_object()) continue;
    const Json& when = listAt(entry, "when");
    if (!alwaysTalk && when.empty()) continue;
    const std::string node = textAt(entry, "node");
    // The first match wins, so an entry without conditions hides those listed after it.
    if (!node.empty() && graph["nodes"].contains(node) && storyConditionsHold(when, context)) return node;
  }
  return {};
}

}  // namespace

// All conditions must hold; an empty list, or a value that is no list, holds.
bool storyConditionsHold(const Json& when, const sim::ChronicleContext& context) {
  if (!when.is_array()) return true;
  for (const Json& condition : when) {
    if (!conditionHolds(condition, context)) return false;
  }
  return true;
}

std::optional<std::string> loreRefusal(const std::string& loreId, const sim::ChronicleContext& context) {
  const Json* entry = sim::QuestContent::lore().get(loreId);
  if (entry == nullptr || !entry->is_object() || storyConditionsHold(listAt(*entry, "requires"), context)) {
    return std::nullopt;
  }
  // An entry without "needText" gives an empty text, which is still a refusal: callers must test
  // whether there is a value, not whether it is empty.
  return textAt(*entry, "needText");
}

sim::ChronicleContext NpcDialogueState::context() const {
  const sim::HeadlessActor* hero = _hero ? _hero() : nullptr;
  if (hero == nullptr) return {};
  // The context points into the hero and must not be kept beyond its life; here it is built anew
  // for each check.
  return sim::ChronicleContext{.flag = [hero](std::string_view f) { return hero->storyFlag(f); },
                               .questLog = &hero->questLog,
                               .level = hero->level()};
}

std::string withPlayerName(std::string text, std::string name) {
  if (name.empty()) name = "Hunter";
  // The search resumes behind the inserted name, so a name that itself contains "{player}" cannot
  // loop forever. The 8 below is the length of that placeholder.
  for (std::size_t at = text.find("{player}"); at != std::string::npos; at = text.find("{player}", at + name.size())) {
    text.replace(at, 8, name);
  }
  return text;
}

std::string NpcDialogueState::withPlayer(std::string text) const {
  return withPlayerName(std::move(text), _playerName ? _playerName() : std::string());
}

bool NpcDialogueState::openNpc(const std::string& name, const std::string& npcId, std::function<void()> onAction,
                               std::function<void()> onQuests) {
  const Json* graph = graphOf(npcId);
  if (graph == nullptr) return false;
  // Looked up before any member changes, so an NPC with nothing to say leaves the present talk as
  // it was.
  const std::string opening = openingNodeOf(*graph, context());
  if (opening.empty()) return false;
  _open = true;
  _npcId = npcId;
  _name = name;
  _speaker = name;
  _lore.reset();
  _onAction = std::move(onAction);
  _onQuests = std::move(onQuests);
  return showNode(opening);
}

void NpcDialogueState::openLorePage(const sim::ChronicleLore& entry) {
  _open = true;
  _npcId.clear();
  // An empty node id and a set _lore both keep refreshChoices() away from the page.
  _nodeId.clear();
  _onAction = nullptr;
  _onQuests = nullptr;
  _lore = entry;
  _speaker = entry.title;
  _text = withPlayer(entry.text);
  _options.clear();
  _options.push_back({.label = "Open the Chronicle", .run = [this] { showChronicle(); }});
  _options.push_back({.label = "Close", .run = nullptr, .closes = true, .highlighted = true});
  ++_revision;
}

void NpcDialogueState::close() {
  // A second close does nothing, so _revision moves only for a real one. _npcId is kept as well,
  // because runAction() reads it after choose() has closed the talk.
  if (!_open) return;
  _open = false;
  _lore.reset();
  // The service callbacks stay until the next open: a closing answer runs
  // its service after the close.
  _options.clear();
  ++_revision;
}

void NpcDialogueState::showChronicle() {
  close();
  if (_openChronicle) _openChronicle();
}

void NpcDialogueState::runAction(const std::string& action) {
  // A copy, since a service may open another talk and overwrite _npcId while its callback still
  // holds the id.
  const std::string npcId = _npcId;
  if (action == "open") {
    if (_onAction) _onAction();
  } else if (action == "quests") {
    // An NPC without a quest callback of its own falls back to the general one.
    if (_onQuests) {
      _onQuests();
    } else if (_onAction) {
      _onAction();
    }
  } else if (action == "chronicle") {
    if (_openChronicle) _openChronicle();
  } else if (action == "utility" || action == "gamble") {
    if (_submitters.questMasterUtility) _submitters.questMasterUtility(npcId, action == "gamble");
  } else if (action == "waygateOut" || action == "waygateHop" || action == "waygateBack") {
    if (_submitters.waygateTravel) {
      _submitters.waygateTravel(npcId, action == "waygateOut" ? "out" : action == "waygateHop" ? "hop" : "back");
    }
  }
  // "close", "none" and unknown actions only end the talk.
}

// Everything that can fail is checked before the first member changes, so false leaves the shown
// node intact.
bool NpcDialogueState::showNode(const std::string& nodeId) {
  const Json* graph = graphOf(_npcId);
  if (graph == nullptr) return false;
  const Json& nodes = (*graph)["nodes"];
  const auto it = nodes.find(nodeId);
  if (it == nodes.end() || !it->is_object()) return false;
  const Json& node = *it;
  _nodeId = nodeId;
  // A node without a speaker keeps the title it was reached under.
  if (const std::string speaker = textAt(node, "speaker"); !speaker.empty()) _speaker = speaker;
  _text = withPlayer(textAt(node, "text"));
  _options.clear();
  // These are positions in the node's "choices", not in _options. If the second of three choices
  // is hidden the list is {0, 2}, and option 1 stands for choice 2.
  _shownChoices = visibleChoices(node, context());
  const Json& choices = listAt(node, "choices");
  for (const std::size_t at : _shownChoices) {
    const Json& choice = choices[at];
    const std::string label = textAt(choice, "label");
    const std::string choiceId = textAt(choice, "id");
    const std::string action = textAt(choice, "action");
    const std::string next = textAt(choice, "next");
    // An answer with effects changes the world, so the world hears it.
    const bool story = !listAt(choice, "effects").empty();
    // A "next" naming no existing node does not move: the answer closes the talk and runs its
    // action. When it does move, the action is not run.
    const bool moves = !next.empty() && nodes.contains(next);
    NpcDialogueOption option{.label = withPlayer(label),
                             .run = nullptr,
                             .closes = !moves,
                             .highlighted = story || action == "open" || action == "quests"};
    // The ids are captured by value because the members they come from change when a node or talk
    // is replaced; `this` must outlive the option.
    option.run = [this, choiceId, action, next, story, moves, node = nodeId, npc = _npcId] {
      // The world keeps the story: a story answer is its to record.
      if (story && _submitters.storyChoice) _submitters.storyChoice(StoryChoice{npc, node, choiceId, 1});
      if (moves) {
        if (!showNode(next)) close();
        return;
      }
      runAction(action);
    };
    _options.push_back(std::move(option));
  }
  // A node whose choices are all hidden still offers a way out.
  if (_options.empty()) _options.push_back({.label = kFarewell, .run = nullptr, .closes = true, .highlighted = true});
  ++_revision;
  return true;
}

std::vector<std::size_t> NpcDialogueState::visibleChoices(const Json& node, const sim::ChronicleContext& ctx) {
  std::vector<std::size_t> out;
  const Json& choices = listAt(node, "choices");
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].is_object() && storyConditionsHold(listAt(choices[i], "when"), ctx)) out.push_back(i);
  }
  return out;
}

void NpcDialogueState::refreshChoices() {
  if (!_open || _lore || _nodeId.empty()) return;
  const Json* graph = graphOf(_npcId);
  if (graph == nullptr) return;
  const Json& nodes = (*graph)["nodes"];
  const auto it = nodes.find(_nodeId);
  if (it == nodes.end() || !it->is_object()) return;
  // Nothing is rebuilt while the same choices are visible, so _revision stays put and repeated
  // calls cost only the check.
  if (visibleChoices(*it, context()) == _shownChoices) return;
  (void)showNode(_nodeId);
}

bool NpcDialogueState::choose(std::size_t index) {
  if (!_open || index >= _options.size()) return false;
  // A copy, because close() and showNode() both clear _options, which would destroy the callback
  // while it runs.
  NpcDialogueOption option = _options[index];
  // Closing first: what the answer opens (a shop, a travel) is shown alone,
  // and an answer that moves to another node reopens nothing it should not.
  if (option.closes) close();
  // Farewell and a lore page's Close have no callback; closing was all they had to do.
  if (option.run) option.run();
  return true;
}

}  // namespace quill::client
