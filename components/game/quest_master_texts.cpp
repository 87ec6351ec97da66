/*
 * Turns a quest master's utility event into the banner to show, or into nothing. Gamble events of
 * a master with a gamble table are settled first, then refusals and unknown masters, and only then
 * the sense and whisper results.
 */
#include "components/game/quest_master_texts.h"

#include <array>
#include <string_view>

#include "components/game/panel_phrase.h"
#include "sim/items/gamble_authority.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/quests/quest_master_utility_authority.h"

namespace quill::client {
namespace {

// The gamble table's own refusals; any other reason is the master's.
constexpr std::array<std::string_view, 4> kGambleReasons{"level_required", "not_enough_gold", "inventory_full",
                                                         "daily_cap"};

// The line break goes in only once there is text, so leading empty lines vanish: "", "a", "b"
// gives two lines, while "a", "", "b" keeps its gap.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace

std::optional<QuestMasterBanner> questMasterUtilityBanner(const sim::QuestMasterUtilityEvent& e) {
  const sim::QuestMasterEntry* master = sim::QuestMasterCatalog::byNpcId(e.npcId);
  const sim::NpcCatalogEntry* npc = sim::NpcCatalog::byId(e.npcId);
  const std::string name = npc != nullptr ? std::string(npc->name) : std::string();
  // A gamble event for a master without a gamble table falls through: with a reason it becomes a
  // refusal below, without one it ends with no banner.
  if (e.kind == "gamble" && master != nullptr && master->gamble) {
    if (e.reason.empty()) return QuestMasterBanner{joinLines(e.lines), 6};
    for (const std::string_view r : kGambleReasons) {
      if (e.reason == r) return QuestMasterBanner{sim::GambleAuthority::rejectMessage(e.reason, *master->gamble), 6};
    }
    return QuestMasterBanner{sim::QuestMasterUtilityAuthority::rejectMessage(e.reason, name), 6};
  }
  // An unknown master is treated as a refusal even when the reason is empty, so the code below can
  // rely on success.
  if (!e.reason.empty() || master == nullptr) {
    return QuestMasterBanner{sim::QuestMasterUtilityAuthority::rejectMessage(e.reason, name), 5};
  }
  if (e.kind == "sense") {
    if (e.loreIds.empty()) {
      return QuestMasterBanner{englishPhrase("{name} knows of nothing here you have not read.", {{"name", name}}), 5};
    }
    const std::size_t n = e.loreIds.size();
    // One place picks the singular sentence; the count is filled in either way.
    return QuestMasterBanner{englishPhrase(n == 1 ? "{name} marked {count} unread place on your map."
                                                  : "{name} marked {count} unread places on your map.",
                                           {{"name", name}, {"count", std::to_string(n)}}),
                             5};
  }
  if (e.kind == "whisper") {
    return QuestMasterBanner{
        e.lines.empty() ? englishPhrase("{name} has heard nothing.", {{"name", name}}) : joinLines(e.lines), 8};
  }
  return std::nullopt;
}

}  // namespace quill::client
