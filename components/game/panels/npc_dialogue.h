#pragma once
// The dialogue with an NPC: the speaker's line and the answers the player may
// pick. An NPC with a dialogue in the content pack speaks its nodes; any other
// named NPC offers its service. A quest master adds its utility, a waygate
// master its legs and a gambler its table; each of these answers is sent to
// the world through the submitters the world root installs, so the rules
// decide and their events answer. Qt-free: the world root feeds keys and the
// HUD draws it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quill::client {

// The world's words for what a picked answer asks, handed to the submitters.
struct StoryChoice {
  std::string npcId;
  std::string nodeId;
  std::string choiceId;
  std::int64_t times = 1;
};

// One answer of the list; `run` does what it stands for, and a closing
// answer ends the dialogue first (so what it opens stands alone).
struct NpcDialogueOption {
  std::string label;
  std::function<void()> run;
  bool closes = true;
};

class NpcDialogueState {
 public:
  // What the dialogue sends to the world; an absent one sends nothing.
  struct Submitters {
    std::function<void(const StoryChoice&)> storyChoice;
    // (npcId, gamble): the master's utility, or its gamble table.
    std::function<void(const std::string& npcId, bool gamble)> questMasterUtility;
    // (npcId, leg): "out", "back" or "hop".
    std::function<void(const std::string& npcId, const std::string& leg)> waygateTravel;
  };

  void setSubmitters(Submitters submitters) { _submitters = std::move(submitters); }
  [[nodiscard]] const Submitters& submitters() const { return _submitters; }

  // Opens the NPC's dialogue; false when no dialogue opens (an NPC without a
  // name or dialogue), and then the caller runs the action at once.
  // `onAction` is the NPC's service; `onQuests` a second entry to the quest
  // board's own pane, offered only when given.
  bool openNpc(const std::string& name, const std::string& npcId, std::function<void()> onAction,
               std::function<void()> onQuests = nullptr);
  void close();

  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] const std::string& npcId() const { return _npcId; }
  [[nodiscard]] const std::string& speaker() const { return _speaker; }
  [[nodiscard]] const std::string& text() const { return _text; }
  [[nodiscard]] const std::string& nodeId() const { return _nodeId; }
  [[nodiscard]] const std::vector<NpcDialogueOption>& options() const { return _options; }
  // Bumped on every change, so a view relays out only when it must.
  [[nodiscard]] std::uint64_t revision() const { return _revision; }

  // Picks an answer by its place in the list; false when there is none.
  bool choose(std::size_t index);

 private:
  // Shows a node of the NPC's dialogue; false when the dialogue lacks it.
  bool showNode(const std::string& nodeId);
  void showService();
  void addMasterOptions();

  Submitters _submitters;
  bool _open = false;
  std::string _npcId;
  std::string _name;
  std::string _speaker;
  std::string _text;
  std::string _nodeId;
  std::function<void()> _onAction;
  std::function<void()> _onQuests;
  std::vector<NpcDialogueOption> _options;
  std::uint64_t _revision = 0;
};

// What an answer offering a master's utility says.
[[nodiscard]] std::string questMasterUtilityLabel(const std::string& kindName);

}  // namespace quill::client
