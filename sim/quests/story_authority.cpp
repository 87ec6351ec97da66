#include "sim/quests/story_authority.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "imports/quest_content.h"
#include "sim/map/residence.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// Which lands a residence answer may name at which NPC.
struct SettlingNpc {
  std::string_view npcId;
  std::array<std::string_view, 2> lands;
};
constexpr std::array<SettlingNpc, 5> kSettlingNpcs{{
    {"registrar_quill_watch", {"mainland", ""}},
    {"registrar_waset", {"kemet", ""}},
    {"registrar_kaldvik", {"niflheim", ""}},
    {"hallow_captain", {"vozavuzovo", ""}},
    {"sexton_mabry", {"vozavuzovo", "mainland"}},
}};

constexpr std::array<std::string_view, 2> kFactionFlags{"story.faction.elves", "story.faction.goblins"};

const Json* objectAt(const Json& parent, const char* key) {
  const auto it = parent.find(key);
  return it != parent.end() && it->is_object() ? &*it : nullptr;
}

std::string textAt(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The choice of the node of the NPC's graph, as the client read it.
const Json* choiceOf(std::string_view npcId, const std::string& nodeId, const std::string& choiceId) {
  const Json* graph = QuestContent::dialogues().get(std::string(npcId));
  if (graph == nullptr || !graph->is_object()) return nullptr;
  const Json* nodes = objectAt(*graph, "nodes");
  const Json* node = nodes != nullptr ? objectAt(*nodes, nodeId.c_str()) : nullptr;
  if (node == nullptr) return nullptr;
  const auto choices = node->find("choices");
  if (choices == node->end() || !choices->is_array()) return nullptr;
  for (const Json& choice : *choices) {
    if (choice.is_object() && textAt(choice, "id") == choiceId) return &choice;
  }
  return nullptr;
}

// One effect of a choice: its kind and its text. An object without a usable
// key gives none; the first usable key wins.
std::optional<std::pair<std::string, std::string>> effectOf(const Json& effect) {
  if (!effect.is_object()) return std::nullopt;
  for (const char* kind : {"setFlag", "completeObjective", "trade", "residence", "travel"}) {
    if (std::string value = textAt(effect, kind); !value.empty()) return std::pair{std::string(kind), value};
  }
  if (const auto it = effect.find("backpackUpgrade"); it != effect.end() && it->is_number()) {
    return std::pair{std::string("backpackUpgrade"), std::to_string(it->get<std::int64_t>())};
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> effectsOf(const Json& choice) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto effects = choice.find("effects");
  if (effects == choice.end() || !effects->is_array()) return out;
  for (const Json& effect : *effects) {
    if (auto e = effectOf(effect)) out.push_back(std::move(*e));
  }
  return out;
}

bool flagSet(const HeadlessActor& a, std::string_view flag) {
  return a.storyFlag(flag);
}

std::string movedMessage(std::string_view landId) {
  if (landId == "mainland") return "You now live in Quill Watch again. You will wake there after death.";
  return "You now live in " + Residence::townName(landId).value_or("Quill Watch") + ". You will wake here after death.";
}

}  // namespace

bool StoryAuthority::npcMaySettle(std::string_view npcId, std::string_view landId) {
  if (landId.empty()) return false;
  return std::any_of(kSettlingNpcs.begin(), kSettlingNpcs.end(), [&](const SettlingNpc& n) {
    return n.npcId == npcId && std::find(n.lands.begin(), n.lands.end(), landId) != n.lands.end();
  });
}

bool StoryAuthority::actorNearNpc(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                  std::string_view npcId) {
  const NpcCatalogEntry* entry = NpcCatalog::byId(npcId);
  if (entry == nullptr || entry->hidden) return false;
  std::int64_t floorId = entry->floorId;
  std::int64_t x = entry->spawnTileX();
  std::int64_t y = entry->spawnTileY();
  // A registered NPC stands where it walked to.
  if (const HeadlessNpcSnapshot* live = world.npcs.get(std::string(npcId))) {
    floorId = live->floorId;
    x = live->tileX;
    y = live->tileY;
  }
  return floorId == actor.floorId && npcWithinTalkRange(x, y, actor.tileX(), actor.tileY());
}

std::vector<SimEvent> StoryAuthority::applyChoice(HeadlessDungeonState& world, const StoryChoiceIntent& intent) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  const Json* choice = choiceOf(intent.npcId, intent.nodeId, intent.choiceId);
  if (choice == nullptr) return {};
  const auto effects = effectsOf(*choice);
  // Such answers only steer the client.
  if (effects.empty()) return {};
  if (!actorNearNpc(world, *a, intent.npcId)) {
    return {SimEvent(StoryFlagsEvent{a->id, {}, {}, kTooFarMessage, std::nullopt})};
  }
  std::vector<std::string> set;
  std::vector<std::string> cleared;
  std::string message;
  for (const auto& [kind, value] : effects) {
    if (kind == "setFlag") {
      if (flagSet(*a, value)) continue;
      const auto faction = std::find(kFactionFlags.begin(), kFactionFlags.end(), value);
      if (faction != kFactionFlags.end()) {
        const std::string_view other = faction == kFactionFlags.begin() ? kFactionFlags[1] : kFactionFlags[0];
        if (flagSet(*a, other)) {
          message = kSideChosenMessage;
          break;
        }
      }
      a->storyFlags.insert_or_assign(value, true);
      set.push_back(value);
    } else if (kind == "residence") {
      if (!npcMaySettle(intent.npcId, value)) continue;
      const std::optional<ResidenceChanges> changes = Residence::changesFor(value);
      if (!changes) continue;
      for (const std::string& flag : changes->set) {
        if (flagSet(*a, flag)) continue;
        a->storyFlags.insert_or_assign(flag, true);
        set.push_back(flag);
      }
      for (const std::string& flag : changes->clear) {
        const bool was = flagSet(*a, flag);
        a->storyFlags.erase(flag);
        if (was) cleared.push_back(flag);
      }
      message = movedMessage(value);
    }
    // Trades, objectives, travel and backpack answers have rules of their
    // own; no dialogue of the pack offers them yet.
  }
  if (set.empty() && cleared.empty() && message.empty()) return {};
  return {SimEvent(StoryFlagsEvent{a->id, std::move(set), std::move(cleared), std::move(message), std::nullopt})};
}

}  // namespace quill::sim
