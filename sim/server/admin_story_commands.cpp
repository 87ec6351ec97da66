// The administrator command that moves a character along a story line, for
// trying a chapter without playing every one before it.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "sim/core/text.h"
#include "sim/quests/chronicle.h"
#include "sim/quests/quest_authority.h"
#include "sim/quests/quest_catalog.h"
#include "sim/server/admin_command_support.h"
#include "sim/world/headless_actor.h"

namespace quill::sim::admin {
namespace {

constexpr std::array<std::string_view, 5> kLines = {"mainland", "kemet", "niflheim", "quill", "heartborn"};

std::string titleOf(const std::string& questId) {
  const QuestBalanceEntry* q = QuestCatalog::questById(questId);
  return "\"" + (q == nullptr || q->title.empty() ? questId : q->title) + "\"";
}

std::string completedText(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " quest" : " quests") + " completed";
}

}  // namespace

// "/questline LINE STEP": STEP counts the line's quests from 1; one past
// the last completes the whole line.
std::vector<SimEvent> questLine(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  const auto& w = line.words;
  if (w.size() != 3) return refuse(a.id, "admin_questline_usage");
  const auto step = parseInt(w[2]);
  if (!step) return refuse(a.id, "admin_questline_usage");
  const std::string name = toLowerAscii(w[1]);
  if (std::find(kLines.begin(), kLines.end(), name) == kLines.end()) return refuse(a.id, "admin_questline_unknown");
  const std::vector<const QuestBalanceEntry*> chain = Chronicle::chain(name);
  if (*step < 1 || *step > static_cast<std::int64_t>(chain.size()) + 1) return refuse(a.id, "admin_questline_step");

  QuestLineFastTrack run = QuestAuthority::fastTrackQuestLine(world, a.id, chain, *step);
  std::string message = "Quest line " + name;
  if (run.blocked) {
    // The target refuses only to be taken up (or for want of room for its
    // quest item); an earlier quest refuses its turn-in with a reason.
    const bool atTarget = *step <= static_cast<std::int64_t>(chain.size()) &&
                          *run.blocked == chain[static_cast<std::size_t>(*step - 1)]->id;
    message += " stopped at " + titleOf(*run.blocked) + " (" + completedText(run.completed) + "): ";
    message += atTarget && run.reason != "inventory_full" ? std::string("it cannot be taken up.")
                                                          : QuestTurnInRejection::message(run.reason.value_or(""));
  } else if (*step > static_cast<std::int64_t>(chain.size())) {
    message += " finished: " + completedText(run.completed) + ".";
  } else {
    message += " at step " + std::to_string(*step) + ", " + titleOf(chain[static_cast<std::size_t>(*step - 1)]->id) +
               ": " + completedText(run.completed) + ".";
  }
  run.events.push_back(applied(a.id, "/questline", std::move(message)));
  return std::move(run.events);
}

}  // namespace quill::sim::admin
