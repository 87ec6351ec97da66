#pragma once
// A character's story, told by arcs: for each story arc its chapters (the
// arc's story quests) with how far the character has come, the lore found in
// the arc's land, and for the heartborn hunt how many are slain and which
// scorched charts were read. Derived afresh from the character's flags, quest
// log and level on every call; nothing of it is kept or sent. The same rules
// tell which story quest an NPC gives next, for the quest board and markers.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/map/residence.h"
#include "sim/quests/quest_log.h"

namespace quill::sim {

struct QuestBalanceEntry;

// What a story is read against: the character's flags, quest log and level.
// A context without a log reads an empty one; without a flag test no flag is
// set.
struct ChronicleContext {
  StoryFlagTest flag;
  const QuestLog* questLog = nullptr;
  std::int64_t level = 1;

  [[nodiscard]] bool flagSet(std::string_view name) const { return flag && flag(name); }
  [[nodiscard]] const QuestLog& log() const;
};

// A readable spot of the world, as the lore file places it.
struct ChronicleLore {
  std::string id;
  std::string land = "mainland";
  std::int64_t floor = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::string title;
  std::string text;
  bool forgeHint = false;

  [[nodiscard]] std::string flag() const { return "lore." + id; }
  // Every entry of the lore file with an id, in file order; a value of the
  // wrong kind reads as its default.
  [[nodiscard]] static std::vector<ChronicleLore> all();
  [[nodiscard]] static std::optional<ChronicleLore> byId(std::string_view id);
};

// One heartborn of the lore file's hunt.
struct ChronicleHeartborn {
  std::string classId;
  std::int64_t ordinal = 0;
  std::string name;
  std::int64_t chartItemId = 0;
  std::string slainQuestId;

  [[nodiscard]] std::string traceFlag() const { return "story.trace." + classId; }
  [[nodiscard]] std::string readFlag() const { return "story.trace_read." + classId; }
  // By ordinal, lowest first.
  [[nodiscard]] static std::vector<ChronicleHeartborn> all();
  // The file's total when it gives a positive one, else 7.
  [[nodiscard]] static std::int64_t total();
};

enum class ChronicleStatus : std::uint8_t { done, active, available, locked };

struct ChronicleChapter {
  const QuestBalanceEntry* quest = nullptr;
  ChronicleStatus status = ChronicleStatus::locked;
  std::string text;
};

struct ChronicleArc {
  std::string id;
  std::string title;
  std::string teller;
  std::vector<ChronicleChapter> chapters;
  std::int64_t total = 0;
  std::int64_t done = 0;
  std::vector<ChronicleLore> lore;

  [[nodiscard]] bool started() const;
  // done / total, 0 for an empty chain, within 0..1.
  [[nodiscard]] double fraction() const;
};

struct ChronicleModel {
  std::vector<ChronicleArc> lands;  // "mainland", "kemet", "niflheim"
  ChronicleArc quill;
  std::vector<ChronicleLore> forgeHints;
  ChronicleArc heartborn;
  std::int64_t heartbornSlain = 0;
  std::int64_t heartbornTotal = 7;
  std::vector<ChronicleHeartborn> charts;

  // The hunt has begun with a heartborn slain or a chapter of it taken or
  // done; one merely on offer has not begun it.
  [[nodiscard]] bool heartbornStarted() const {
    return heartbornSlain >= 1 || heartborn.done > 0 ||
           std::any_of(heartborn.chapters.begin(), heartborn.chapters.end(),
                       [](const ChronicleChapter& c) { return c.status == ChronicleStatus::active; });
  }
};

class Chronicle {
 public:
  static constexpr const char* kLockedText = "The story has not reached this far.";

  // The arc a quest belongs to: its own "arc", else its giver's.
  [[nodiscard]] static std::string questArcOf(const QuestBalanceEntry& quest);
  // The fixed title and teller of an arc; an arc without a row is titled by
  // its id and has no teller.
  [[nodiscard]] static std::string arcTitle(std::string_view arcId);
  [[nodiscard]] static std::string arcTeller(std::string_view arcId);
  // The story quests (quest board only) of the arc, each root in catalog
  // order followed by its successors. Of two quests naming one predecessor
  // the later follows it; a quest on a cycle inside the arc is left out.
  [[nodiscard]] static std::vector<const QuestBalanceEntry*> chain(std::string_view arcId);
  [[nodiscard]] static ChronicleArc buildArc(std::string_view arcId, const ChronicleContext& context);
  [[nodiscard]] static ChronicleModel build(const ChronicleContext& context);

  // The story quest the NPC's line offers next, or none.
  [[nodiscard]] static const QuestBalanceEntry* nextStoryQuest(std::string_view npcId, const QuestLog& log);
  // Not yet taken, or its objective count reached: the board is where the
  // story goes on.
  [[nodiscard]] static bool storyNeedsBoard(const QuestBalanceEntry* quest, const QuestLog& log);
  // The giver to send the player to, when it is not this NPC.
  [[nodiscard]] static std::optional<std::string> storyGiverOf(const QuestBalanceEntry* quest, std::string_view npcId,
                                                               const QuestLog& log);
  // How many heartborn the character has slain.
  [[nodiscard]] static std::int64_t heartbornSlain(const ChronicleContext& context);

 private:
  static const QuestBalanceEntry* openSharedStep(const QuestBalanceEntry& step,
                                                 const std::vector<const QuestBalanceEntry*>& chain,
                                                 const QuestLog& log);
  static const QuestBalanceEntry* firstOpenChapter(const std::vector<const QuestBalanceEntry*>& chain,
                                                   const QuestLog& log);
};

}  // namespace quill::sim
