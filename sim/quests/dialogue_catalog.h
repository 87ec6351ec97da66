#pragma once
// The dialogue graphs NPCs talk through: named nodes with a line and its
// choices, and entry rules that pick the node a talk opens on. The client
// shows them; the simulation checks an answer the client sends against the
// same graph and applies its effects. Graphs come from the dialogues file,
// plus the bagwright's backpack dialogue, which is built in.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/quests/story_conditions.h"

namespace quill::sim {

// Each name is its file text.
enum class DialogueAction : std::uint8_t {
  none,
  open,
  quests,
  chronicle,
  close,
  utility,
  gamble,
  waygateOut,
  waygateHop,
  waygateBack
};
[[nodiscard]] DialogueAction parseDialogueAction(std::string_view text) noexcept;
[[nodiscard]] std::string_view dialogueActionName(DialogueAction action) noexcept;

// The declaration order is the order an effect object's keys are tried in.
enum class DialogueEffectKind : std::uint8_t { setFlag, completeObjective, trade, residence, travel, backpackUpgrade };

struct DialogueEffect {
  DialogueEffectKind kind = DialogueEffectKind::setFlag;
  std::string value;
  bool operator==(const DialogueEffect&) const = default;
  // None for an object without a usable key.
  [[nodiscard]] static std::optional<DialogueEffect> fromJson(const nlohmann::ordered_json& object);
};

struct DialogueChoice {
  std::string id;
  std::string label;
  std::optional<std::string> next;
  DialogueAction action = DialogueAction::none;
  std::vector<StoryCondition> when;
  std::vector<DialogueEffect> effects;

  [[nodiscard]] static DialogueChoice fromJson(const nlohmann::ordered_json& object);
  [[nodiscard]] bool visible(const StoryContext& context) const { return StoryCondition::all(when, context); }
};

struct DialogueNode {
  std::string key;
  std::string text;
  std::optional<std::string> speaker;
  std::vector<StoryCondition> when;
  std::vector<DialogueChoice> choices;

  [[nodiscard]] static DialogueNode fromJson(const std::string& key, const nlohmann::ordered_json& object);
  [[nodiscard]] const DialogueChoice* choice(std::string_view id) const;
  [[nodiscard]] std::vector<const DialogueChoice*> visibleChoices(const StoryContext& context) const;
};

struct DialogueEntry {
  std::string node;
  std::vector<StoryCondition> when;
};

struct DialogueGraph {
  std::vector<DialogueEntry> entries;
  OrderedMap<std::string, DialogueNode> nodes;
  bool alwaysTalk = true;

  // Keys of the wrong kind are read as missing, so one bad value never
  // costs the rest of the graph.
  [[nodiscard]] static DialogueGraph fromJson(const nlohmann::ordered_json& object);
  [[nodiscard]] const DialogueNode* node(std::string_view key) const;
  // The node a talk opens on, or none when the NPC has nothing to say.
  [[nodiscard]] const DialogueNode* openingNode(const StoryContext& context) const;
  // Whether the conversation can come to the node from where it opens now,
  // through nodes and choices open to the context; a client cannot skip to
  // an answer deeper in the graph than it was shown.
  [[nodiscard]] bool reachable(std::string_view key, const StoryContext& context) const;
  // The dialogues file's form of the graph, which reads back as the same graph.
  [[nodiscard]] nlohmann::ordered_json toJson() const;
};

class DialogueCatalog {
 public:
  // Replaces the catalog. The built-in graphs are installed whatever the
  // document holds; text that is not JSON throws ContentError after that.
  static void loadFromJsonString(const std::string& text);
  // The graphs of the dialogue records the content loader keeps.
  static void syncFromContent();
  static void clear();
  [[nodiscard]] static const DialogueGraph* graphFor(std::string_view npcId);
  // Graphs that other areas build in code (the exchange desks), keyed by
  // NPC id; each replaces a file dialogue of the same NPC. Installing one
  // rebuilds the catalog.
  using BuiltInGraphs = std::vector<std::pair<std::string, DialogueGraph>> (*)();
  static void installBuiltInGraphs(BuiltInGraphs graphs);
  [[nodiscard]] static const OrderedMap<std::string, DialogueGraph>& byNpcId();
};

class BackpackDialogue {
 public:
  static constexpr const char* kNpcId = "bagwright_tobin";
  [[nodiscard]] static DialogueGraph graph();
};

}  // namespace quill::sim
