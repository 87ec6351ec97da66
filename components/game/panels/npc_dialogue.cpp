#include "components/game/panels/npc_dialogue.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "imports/quest_content.h"
#include "sim/npc/npc_catalog.h"
#include "sim/quests/quest_master_catalog.h"

namespace quill::client {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDefaultGreeting = "Well met, traveller.";
constexpr const char* kFarewell = "Farewell.";

const Json* dialogueOf(const std::string& npcId) {
  const Json* d = sim::QuestContent::dialogues().get(npcId);
  if (d == nullptr || !d->is_object()) return nullptr;
  const auto nodes = d->find("nodes");
  return nodes != d->end() && nodes->is_object() ? d : nullptr;
}

std::string textAt(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first entry that names a node of the dialogue.
std::string entryNodeOf(const Json& dialogue) {
  const auto entries = dialogue.find("entries");
  if (entries == dialogue.end() || !entries->is_array()) return {};
  for (const Json& entry : *entries) {
    if (!entry.is_object()) continue;
    const std::string node = textAt(entry, "node");
    if (!node.empty() && dialogue["nodes"].contains(node)) return node;
  }
  return {};
}

std::optional<sim::NpcCapability> capabilityOf(const std::string& npcId) {
  const sim::NpcCatalogEntry* entry = sim::NpcCatalog::byId(npcId);
  if (entry == nullptr) return std::nullopt;
  return entry->capability;
}

// What the player says to ask for an NPC's service; none for a storyteller,
// whose service is the talk itself.
std::optional<std::string> serviceLabel(sim::NpcCapability capability) {
  using C = sim::NpcCapability;
  switch (capability) {
    case C::shopUlf:
      return "Show me your wares.";
    case C::questBoard:
      return "Show me the board.";
    case C::salvageMachine:
      return "Salvage my gear.";
    case C::arenaMaster:
      return "I want to fight in the arena.";
    case C::marketplace:
      return "Open the marketplace.";
    case C::shipCaptain:
      return "I need passage.";
    case C::holyForge:
      return "Let me use the forge.";
    case C::occultist:
      return "Show me the rites.";
    case C::materialExchange:
      return "Let us trade materials.";
    case C::runeExchange:
      return "Let us trade runes.";
    case C::storyteller:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string questMasterUtilityLabel(const std::string& kindName) {
  static const std::pair<const char*, const char*> kLabels[] = {
      {"cache", "Open your cache."},         {"salvage", "Salvage for me."},
      {"supply", "I need supplies."},        {"whisper", "What do the whispers say?"},
      {"sense", "What do you sense below?"}, {"exchange", "Let us exchange."},
      {"respec", "Reset my skill tree."},    {"gamble", "Let me try my luck."},
  };
  for (const auto& [kind, label] : kLabels) {
    if (kindName == kind) return label;
  }
  return "Help me.";
}

bool NpcDialogueState::openNpc(const std::string& name, const std::string& npcId, std::function<void()> onAction,
                               std::function<void()> onQuests) {
  const Json* dialogue = dialogueOf(npcId);
  if (dialogue == nullptr && name.empty()) return false;
  _open = true;
  _npcId = npcId;
  _name = name;
  _onAction = std::move(onAction);
  _onQuests = std::move(onQuests);
  const std::string entry = dialogue != nullptr ? entryNodeOf(*dialogue) : std::string();
  if (entry.empty() || !showNode(entry)) showService();
  return true;
}

void NpcDialogueState::close() {
  if (!_open) return;
  _open = false;
  // The service callbacks stay until the next open: a closing answer runs
  // its service after the close.
  _options.clear();
  ++_revision;
}

bool NpcDialogueState::showNode(const std::string& nodeId) {
  const Json* dialogue = dialogueOf(_npcId);
  if (dialogue == nullptr) return false;
  const Json& nodes = (*dialogue)["nodes"];
  const auto it = nodes.find(nodeId);
  if (it == nodes.end() || !it->is_object()) return false;
  const Json& node = *it;
  _nodeId = nodeId;
  const std::string speaker = textAt(node, "speaker");
  _speaker = speaker.empty() ? _name : speaker;
  _text = textAt(node, "text");
  _options.clear();
  const auto choices = node.find("choices");
  if (choices != node.end() && choices->is_array()) {
    for (const Json& choice : *choices) {
      if (!choice.is_object()) continue;
      const std::string label = textAt(choice, "label");
      if (label.empty()) continue;
      const std::string choiceId = textAt(choice, "id");
      const std::string action = textAt(choice, "action");
      const std::string next = textAt(choice, "next");
      // An answer with effects changes the world, so the world hears it.
      const auto effects = choice.find("effects");
      const bool story = (choice.contains("story") && choice["story"].is_boolean() && choice["story"].get<bool>()) ||
                         (effects != choice.end() && effects->is_array() && !effects->empty());
      NpcDialogueOption option{.label = label, .run = nullptr, .closes = next.empty()};
      option.run = [this, choiceId, action, next, story, node = nodeId] {
        // The world keeps the story: a story answer is its to record.
        if (story && _submitters.storyChoice) _submitters.storyChoice(StoryChoice{_npcId, node, choiceId, 1});
        if (!next.empty()) {
          if (!showNode(next)) close();
          return;
        }
        if (action.empty()) return;
        if (action == "quests" && _onQuests) {
          _onQuests();
        } else if (_onAction) {
          _onAction();
        }
      };
      _options.push_back(std::move(option));
    }
  }
  // A master's services stand under its first words only.
  if (dialogue->contains("entries") && nodeId == entryNodeOf(*dialogue)) addMasterOptions();
  if (_options.empty()) _options.push_back({.label = kFarewell, .run = nullptr, .closes = true});
  ++_revision;
  return true;
}

void NpcDialogueState::showService() {
  _nodeId.clear();
  _speaker = _name;
  _text = kDefaultGreeting;
  _options.clear();
  const std::optional<sim::NpcCapability> capability = capabilityOf(_npcId);
  if (const std::optional<std::string> label = capability ? serviceLabel(*capability) : std::nullopt) {
    _options.push_back({.label = *label, .run = [this] {
                          if (_onAction) _onAction();
                        }});
  }
  if (_onQuests) {
    _options.push_back({.label = "What work is there?", .run = [this] {
                          if (_onQuests) _onQuests();
                        }});
  }
  addMasterOptions();
  _options.push_back({.label = kFarewell, .run = nullptr, .closes = true});
  ++_revision;
}

void NpcDialogueState::addMasterOptions() {
  const sim::QuestMasterEntry* master = sim::QuestMasterCatalog::byNpcId(_npcId);
  if (master == nullptr) return;
  const std::string npcId = _npcId;
  const auto utility = [this, npcId](bool gamble) {
    return [this, npcId, gamble] {
      if (_submitters.questMasterUtility) _submitters.questMasterUtility(npcId, gamble);
    };
  };
  const auto travel = [this, npcId](std::string leg) {
    return [this, npcId, leg = std::move(leg)] {
      if (_submitters.waygateTravel) _submitters.waygateTravel(npcId, leg);
    };
  };
  if (master->utility != sim::QuestMasterUtilityKind::waygate &&
      master->utility != sim::QuestMasterUtilityKind::gamble) {
    _options.push_back({.label = questMasterUtilityLabel(std::string(sim::questMasterUtilityName(master->utility))),
                        .run = utility(false)});
  }
  if (master->gamble) _options.push_back({.label = questMasterUtilityLabel("gamble"), .run = utility(true)});
  if (master->waygate) {
    _options.push_back({.label = "Open the waygate.", .run = travel("out")});
    if (master->waygate->hopFloorId) _options.push_back({.label = "Take me through the hop.", .run = travel("hop")});
    _options.push_back({.label = "Take me back through the waygate.", .run = travel("back")});
  }
}

bool NpcDialogueState::choose(std::size_t index) {
  if (!_open || index >= _options.size()) return false;
  NpcDialogueOption option = _options[index];
  // Closing first: what the answer opens (a shop, a travel) is shown alone,
  // and an answer that moves to another node reopens nothing it should not.
  if (option.closes) close();
  if (option.run) option.run();
  return true;
}

}  // namespace quill::client
