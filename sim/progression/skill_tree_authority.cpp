/*
 * Spends one skill point or unlearns a whole tree for an actor, and answers with the events to
 * send. Both requests look the actor up, test the rules before touching it, and turn a refusal
 * into an event with the unchanged points and a sentence. Once accepted, the points change first
 * and the combat sheet is rebuilt after, because the sheet is derived from them. The skill tree
 * event leads the answer and the combat state closes it. An unknown actor yields an empty list.
 */
#include "sim/progression/skill_tree_authority.h"

#include "sim/combat/combat_sheet_rules.h"
#include "sim/core/numbers.h"
#include "sim/progression/progress_curves.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_session.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

// The view borrows the class id held by the actor, so it must be used before that id changes.
std::optional<std::string_view> classOf(const HeadlessActor& a) {
  return a.hunterClassId ? std::optional<std::string_view>(*a.hunterClassId) : std::nullopt;
}

SimEvent combatStateOf(HeadlessDungeonState& world, HeadlessActor& actor, const SkillTreeAuthorityOptions& o) {
  return o.combatState != nullptr ? o.combatState(world, actor) : SkillTreeAuthority::rebuiltCombatState(world, actor);
}

}  // namespace

SkillTreeEvent SkillTreeAuthority::syncEvent(const HeadlessActor& actor) {
  return SkillTreeEvent{actor.id, SkillTreeRules::encode(actor.skillPoints.points()), "", false, "", std::nullopt};
}

SkillTreeEvent SkillTreeAuthority::_refused(const HeadlessActor& actor, std::string text) {
  SkillTreeEvent e = syncEvent(actor);
  e.notice = std::move(text);
  return e;
}

SimEvent SkillTreeAuthority::rebuiltCombatState(HeadlessDungeonState& world, HeadlessActor& actor) {
  // The sheet reads the loadout, which the allocation's new version rebuilds.
  CombatSheetAuthority::applyToActor(world, actor);
  return SimEvent(CombatSheetAuthority::combatStateEventFor(world, actor));
}

std::vector<SimEvent> SkillTreeAuthority::allocate(const AllocateSkillPointIntent& intent, HeadlessDungeonState& world,
                                                   const SkillTreeAuthorityOptions& options) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  const std::int64_t level = CharacterProgress::levelFromExperience(a->experience);
  // Nothing has been written yet, so a refusal can return here with nothing to undo.
  if (const auto block = SkillTreeRules::blockFor(classOf(*a), level, intent.nodeId, a->skillPoints.points())) {
    return {SimEvent(_refused(*a, std::string(skillBlockMessage(*block))))};
  }
  // The block check knows the node, its limit and the budget, so the sum cannot pass them.
  const std::int64_t points = saturatingAdd(a->skillPoints.pointsOf(intent.nodeId), 1);
  // Must come before combatStateOf: a node at 2 is stored as 3 here, and the rebuilt sheet then
  // reads 3.
  a->skillPoints.set(intent.nodeId, points);
  std::vector<SimEvent> events;
  SimEvent combat = combatStateOf(world, *a, options);
  world.logInfo("skill point actor=" + a->id + " node=" + intent.nodeId + " points=" + std::to_string(points));
  events.emplace_back(
      SkillTreeEvent{a->id, SkillTreeRules::encode(a->skillPoints.points()), intent.nodeId, false, "", std::nullopt});
  events.push_back(std::move(combat));
  return events;
}

std::optional<std::string> SkillTreeAuthority::resetRefusal(const HeadlessDungeonState& world,
                                                            const HeadlessActor& actor, const std::string& npcId) {
  // The quest master's objection wins over the checks on gold and spent points, so the player
  // hears that one first.
  if (auto refusal = world.ports().questMasterRespecRefusal(world, actor, npcId)) return refusal;
  if (const auto block = SkillTreeRules::resetBlockFor(actor.gold, actor.skillPoints.points())) {
    return std::string(skillResetBlockMessage(*block));
  }
  return std::nullopt;
}

std::vector<SimEvent> SkillTreeAuthority::reset(const ResetSkillTreeIntent& intent, HeadlessDungeonState& world,
                                                const SkillTreeAuthorityOptions& options) {
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return {};
  if (auto refusal = resetRefusal(world, *a, intent.npcId)) return {SimEvent(_refused(*a, std::move(*refusal)))};
  // Cost and refund are both derived from the allocation, so they are taken before clear() empties
  // it.
  const std::int64_t cost = SkillTreeRules::resetCostGold(a->skillPoints.points());
  const std::int64_t refunded = SkillTreeRules::spentPoints(a->skillPoints.points());
  a->gold = saturatingSub(a->gold, cost);
  a->skillPoints.clear();
  std::vector<SimEvent> perseverance;
  // Runs between the clearing and the sheet rebuild, so the form is settled on an empty tree
  // before the combat state is taken. The fallback leaves perseveranceEnabled set.
  if (a->perseveranceEnabled) {
    if (options.reapplyPerseverance) {
      perseverance = options.reapplyPerseverance(world, *a);
    } else {
      a->perseveranceBillingCarry = 0;
      a->perseveranceHealSeconds = 0;
      a->stoneSkinActive = false;  // the emptied tree has no stone form
    }
  }
  SimEvent combat = combatStateOf(world, *a, options);
  world.logInfo("skill reset actor=" + a->id + " npc=" + intent.npcId + " refunded=" + std::to_string(refunded) +
                " cost=" + std::to_string(cost));
  std::vector<SimEvent> events;
  // The empty allocation travels with the reset flag and the balance after payment.
  events.emplace_back(SkillTreeEvent{a->id, {}, "", true, "", a->gold});
  for (SimEvent& e : perseverance) events.push_back(std::move(e));
  events.push_back(std::move(combat));
  return events;
}

}  // namespace quill::sim
