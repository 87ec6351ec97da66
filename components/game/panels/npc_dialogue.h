#pragma once
// The dialogue with an NPC, and the lore pages a player reads: the speaker's
// line and the answers the player may pick. The graph of the NPC opens on the
// first entry whose conditions hold for the hero (its flags, quest log and
// level), and each node shows only the answers whose conditions hold. An
// answer with effects is sent to the world, which alone applies them; an
// answer that ends the talk opens what its action names: the NPC's service,
// the quest board, the chronicle, a master's utility or a waygate leg.
// Qt-free: the world root feeds keys and the HUD draws it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/quests/chronicle.h"

namespace quill::sim {
class HeadlessActor;
}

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
  // Lit in gold: the answer changes the world or opens the NPC's service.
  bool highlighted = false;
};

// The line with every "{player}" filled by the hero's name ("Hunter" for a
// hero without one): the dialogue and the greeting over the NPC's head alike.
[[nodiscard]] std::string withPlayerName(std::string text, std::string name);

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
  // Whom the conditions are read against; none reads no flags, no quests
  // and level 1.
  void setHero(std::function<const sim::HeadlessActor*()> hero) { _hero = std::move(hero); }
  // What "{player}" stands for; empty or none: "Hunter".
  void setPlayerName(std::function<std::string()> name) { _playerName = std::move(name); }
  void setOpenChronicle(std::function<void()> open) { _openChronicle = std::move(open); }

  // Opens the NPC's dialogue; false when it has nothing to say (no graph, or
  // no entry that holds), and then the caller runs the action at once.
  // `onAction` is the NPC's service; `onQuests` the quest board's own pane.
  bool openNpc(const std::string& name, const std::string& npcId, std::function<void()> onAction,
               std::function<void()> onQuests = nullptr);
  // Shows a lore entry's page in place of a talk.
  void openLorePage(const sim::ChronicleLore& entry);
  void close();
  // Closes, then opens the chronicle.
  void showChronicle();

  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] const std::optional<sim::ChronicleLore>& lorePage() const { return _lore; }
  // The context the graph is read against.
  [[nodiscard]] sim::ChronicleContext context() const;
  [[nodiscard]] const std::string& npcId() const { return _npcId; }
  [[nodiscard]] const std::string& speaker() const { return _speaker; }
  [[nodiscard]] const std::string& text() const { return _text; }
  [[nodiscard]] const std::string& nodeId() const { return _nodeId; }
  [[nodiscard]] const std::vector<NpcDialogueOption>& options() const { return _options; }
  // Bumped on every change, so a view relays out only when it must.
  [[nodiscard]] std::uint64_t revision() const { return _revision; }

  // Picks an answer by its place in the list; false when there is none.
  bool choose(std::size_t index);
  // Reads the open node's answers again against the hero as it stands now:
  // a flag, a quest or a level the world granted while the talk was open
  // shows or hides answers at once. Changes nothing (and tells nothing) when
  // the same answers hold.
  void refreshChoices();

 private:
  // Shows a node of the NPC's dialogue; false when the dialogue lacks it.
  bool showNode(const std::string& nodeId);
  // The places of the node's choices whose conditions hold for `ctx`.
  [[nodiscard]] static std::vector<std::size_t> visibleChoices(const nlohmann::ordered_json& node,
                                                               const sim::ChronicleContext& ctx);
  [[nodiscard]] std::string withPlayer(std::string text) const;
  void runAction(const std::string& action);

  Submitters _submitters;
  std::function<const sim::HeadlessActor*()> _hero;
  std::function<std::string()> _playerName;
  std::function<void()> _openChronicle;
  std::optional<sim::ChronicleLore> _lore;
  bool _open = false;
  std::string _npcId;
  std::string _name;
  std::string _speaker;
  std::string _text;
  std::string _nodeId;
  std::function<void()> _onAction;
  std::function<void()> _onQuests;
  std::vector<NpcDialogueOption> _options;
  // Which of the open node's choices are shown, by their place in the node.
  std::vector<std::size_t> _shownChoices;
  std::uint64_t _revision = 0;
};


// Whether every condition of a dialogue or lore condition list holds: an
// empty or malformed list holds; an object names its kind by its first known
// key ("flag", "notFlag", "questCompleted", "questNotCompleted",
// "questAccepted", "objectivePending", "minLevel", "eventActive").
[[nodiscard]] bool storyConditionsHold(const nlohmann::ordered_json& when, const sim::ChronicleContext& context);

// Why a lore entry cannot be read yet: its "needText" while its requirements
// do not hold; none when it can be read (or the pack has no such entry).
[[nodiscard]] std::optional<std::string> loreRefusal(const std::string& loreId, const sim::ChronicleContext& context);

}  // namespace quill::client
