#pragma once
// The quest board of a quest giver: its task contracts, its story and side
// quests, and the private story dungeons it can send the hero into. Accepting,
// cancelling and turning in are asked of the world; an activity is started
// through the launcher the world root installs, which makes the giver's own
// checks. Qt-free: drawn in the NPC panel's frame.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/panels/panel_screen.h"
#include "components/game/panels/quest_cards.h"
#include "components/game/panels/quest_overlay_state.h"
#include "sim/core/timestamp.h"
#include "sim/protocol/sim_message.h"
#include "sim/quests/chronicle.h"

namespace quill::sim {
class HeadlessActor;
struct QuestBalanceEntry;
struct QuestProgressEntry;
struct StoryDungeon;
}  // namespace quill::sim

namespace quill::client {

enum class BoardPane { tasks, quests, activities };
enum class DezoduContractStatus { available, hunting, ready, completed };

[[nodiscard]] const char* boardPaneLabel(BoardPane pane);
// "Available", "Hunting", "Ready" or "Completed", in English; shown translated.
[[nodiscard]] const char* contractStatusLabel(DezoduContractStatus status);

// The kill progress of one accepted hunt, as the HUD's task row shows it.
struct QuestHudChip {
  std::string questId;
  std::string className;
  std::string creatureName;
  std::int64_t kills = 0;
  std::int64_t count = 0;
  // "3/10".
  [[nodiscard]] std::string text() const { return std::to_string(kills) + "/" + std::to_string(count); }
};
// One chip per accepted kill quest that names a target, in quest-log order,
// for its first target.
[[nodiscard]] std::vector<QuestHudChip> activeQuestHudChips(const sim::HeadlessActor& hero);

// "Next in story: ..." with the quest's giver and, when its floor lies in a
// land, the land and floor.
[[nodiscard]] std::string storyElsewhereText(const sim::QuestBalanceEntry& quest);
// Where a lore entry lies: its land and floor ("Quill Watch -2"), then ", near"
// the hunting ground of its floor closest to it; empty when neither is known.
[[nodiscard]] std::string loreWhereLabel(const sim::ChronicleLore& entry);
// For an investigate quest, one line per lore spot not read yet ("title:
// where"), in the quest's order; lore the catalog lacks is left out.
[[nodiscard]] std::vector<std::string> unreadLoreLines(const sim::QuestBalanceEntry& quest,
                                                       const std::function<bool(const std::string&)>& flagSet);

// The one-line reward summary of a quest; empty when it grants nothing.
[[nodiscard]] std::string dezoduQuestRewardLabel(const sim::QuestBalanceEntry& quest);
// The objective line of a craft quest with `done` crafted.
[[nodiscard]] std::string forgeCraftObjectiveLabel(const sim::QuestBalanceEntry& quest, std::int64_t done);

class QuestBoardState final : public PanelScreen {
 public:
  struct Ports {
    // The world's actor of this client's hero; null before it enters.
    std::function<const sim::HeadlessActor*()> hero;
    // The id this client submits under.
    std::function<std::string()> actorId;
    // Sends an intent to the world; none: nothing can be sent.
    std::function<void(const sim::SimIntent&)> submit;
    // True when the world answers before `submit` returns (solo play): no
    // answer then is a refusal, told at once.
    std::function<bool()> answersAtOnce;
    std::function<sim::Timestamp()> now;
    std::function<void(const std::string&)> banner;
    // The manager opened the board and no one asked this board: whoever
    // draws it shows it now.
    std::function<void()> openedElsewhere;
  };
  // Which giver is shown, the cooldowns the world reported and the launcher
  // of activities are the manager's; the board keeps only its own pane,
  // message and the request it waits on.
  explicit QuestBoardState(Ports ports = {}, QuestOverlayStateManager& manager = questOverlayStateManager());
  ~QuestBoardState() override;
  QuestBoardState(const QuestBoardState&) = delete;
  QuestBoardState& operator=(const QuestBoardState&) = delete;
  void setPorts(Ports ports) { _ports = std::move(ports); }
  [[nodiscard]] QuestOverlayStateManager& manager() const { return *_manager; }
  // Installs the manager's launcher of activities; it goes with this board
  // unless another was installed since.
  void setActivityLauncher(QuestOverlayStateManager::ActivityLauncher launcher);

  // Opens the giver's board through the manager, noting its activity
  // cooldown; the pane "quests" starts on Quests, anything else on Tasks.
  void openWithCooldown(const std::string& npcId, double cooldownSeconds, const std::string& pane = {});
  void open(const std::string& npcId) { openWithCooldown(npcId, 0); }
  // Takes up an open the manager saw and this board did not: it starts on
  // the pane asked for, with no old message. Nothing for an open it knows.
  void adoptOpen();

  [[nodiscard]] bool isOpen() const override { return _manager->isOpen(); }
  void close() override { _manager->closeQuestBoard(); }
  bool openFor(const NpcScreenRequest& request) override;
  [[nodiscard]] PanelScreenModel model() const override;
  bool choose(std::size_t index) override;
  // Tab: the next pane.
  void onTab() override;

  [[nodiscard]] const std::string& giverNpcId() const { return _manager->giverNpcId(); }
  [[nodiscard]] std::string giverName() const;
  // The story arc of the giver's land, which the chronicle opens on.
  [[nodiscard]] std::string storyArc() const;
  [[nodiscard]] BoardPane pane() const { return _pane; }
  void setPane(BoardPane pane);
  // The last action's result. A request whose answer has not come yet says
  // so until the hero's quest log shows the world's answer; one the world
  // never answers within a few seconds was refused.
  [[nodiscard]] std::optional<std::string> message() const;

  // The quests a pane lists, in the board's order; none for Activities.
  [[nodiscard]] std::vector<const sim::QuestBalanceEntry*> questsForPane(BoardPane pane) const;
  [[nodiscard]] DezoduContractStatus status(const sim::QuestBalanceEntry& quest) const;
  [[nodiscard]] std::string objectiveLabel(const sim::QuestBalanceEntry& quest) const;
  [[nodiscard]] std::int64_t done(const sim::QuestBalanceEntry& quest) const;
  [[nodiscard]] std::optional<std::string> lockMessage(const sim::QuestBalanceEntry& quest) const;
  // No lock, and no other task contract under way.
  [[nodiscard]] bool canAccept(const sim::QuestBalanceEntry& quest) const;
  // The giver's next story quest, when this giver holds it.
  [[nodiscard]] const sim::QuestBalanceEntry* storyQuestHere() const;
  // Where the story goes on when another giver holds its next step; empty
  // when it goes on here or nowhere.
  [[nodiscard]] std::string storyPointer() const;
  // The cards of a pane, in the list's order; `hasIcon` tells which items
  // have an icon to show.
  [[nodiscard]] std::vector<ContractCard> contractCards(
      BoardPane pane, const std::function<bool(std::int64_t itemClassId)>& hasIcon = {}) const;
  [[nodiscard]] std::vector<ActivityCard> activityCards() const;
  // The larger of the cooldown the world reported and the one the hero's
  // recorded starts give.
  [[nodiscard]] double activityCooldownRemaining() const;
  [[nodiscard]] std::vector<const sim::StoryDungeon*> activities() const;
  [[nodiscard]] bool hasEntryItem(const sim::StoryDungeon& activity) const;
  [[nodiscard]] std::optional<std::string> entryItemRequirementLabel(const sim::StoryDungeon& activity) const;

  // The board's actions; each answers whether it sent anything.
  bool accept(const std::string& questId);
  bool cancel(const std::string& questId);
  bool complete(const std::string& questId);
  bool openStoryActivity(const sim::StoryDungeon& activity);

 private:
  [[nodiscard]] const sim::QuestProgressEntry* progress(const std::string& questId) const;
  [[nodiscard]] std::int64_t heldCount(std::int64_t itemClassId) const;
  [[nodiscard]] bool storyFlag(const std::string& flag) const;
  [[nodiscard]] std::string submitActor() const;
  [[nodiscard]] sim::Timestamp now() const;
  bool send(const sim::SimIntent& intent);
  // Tells the world's answer to the awaited request from the hero's log.
  void settleAwaited();

  Ports _ports;
  QuestOverlayStateManager* _manager;
  // The manager's open this board last took up.
  std::uint64_t _adopted = 0;
  InventoryNotifier::ListenerId _listener = 0;
  std::uint64_t _launcherToken = 0;
  // True while this board's own open goes through the manager.
  bool _opening = false;
  BoardPane _pane = BoardPane::tasks;
  std::optional<std::string> _message;
  // A request sent to a world that answers later.
  struct Awaited {
    std::string questId;
    bool accept = true;
    sim::Timestamp since;
  };
  std::optional<Awaited> _awaited;
  std::optional<std::string> _pendingActivity;
};

}  // namespace quill::client
