/*
 * Holds what changes while the Skills tab is in use, and passes requests to the game through the
 * ports. allocate and confirmReset build an intent and hand it to submit, which marks the state
 * busy if it was sent. The answer comes back through applyEvent, which ends the wait, updates the
 * state and notifies the listeners. The free functions turn notices into sentences, count unspent
 * points and compute the glow's strength and colours.
 */
#include "components/game/character_panel/skill_tree_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "sim/progression/skill_tree.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_progression.h"
#include "sim/quests/quest_master_utility_authority.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

void SkillTreeState::setSelectedNodeId(std::optional<std::string> id) {
  if (id == _selectedNodeId) return;
  _selectedNodeId = std::move(id);
  notifyListeners();
}

void SkillTreeState::applyEvent(const sim::SkillTreeEvent& event) {
  // Every answer ends the wait, a refusal as much as a confirmation.
  _busy = false;
  if (!event.notice.empty()) banner(skillNoticeSentence(event.notice), kNoticeSeconds);
  if (!event.learnedNodeId.empty()) {
    _lastLearnedNodeId = event.learnedNodeId;
    // The count rises even when the same node is learned twice in a row, which the id alone would
    // not show.
    ++_learnCount;
  }
  if (event.reset) {
    _resetNpcId.reset();
    _resetNpcName.clear();
    _selectedNodeId.reset();
    banner(kResetBanner, kResetSeconds);
  }
  // Comes last, so listeners find the selection, the offer and the busy flag already updated.
  notifyListeners();
}

void SkillTreeState::openReset(std::string npcId, std::string npcName) {
  _resetNpcId = std::move(npcId);
  _resetNpcName = std::move(npcName);
  _openRequested = true;
  notifyListeners();
}

void SkillTreeState::closeReset() {
  if (!_resetNpcId) return;
  _resetNpcId.reset();
  _resetNpcName.clear();
  notifyListeners();
}

bool SkillTreeState::takeOpenRequest() {
  // Reading clears the request, so it is reported once for an openReset.
  return std::exchange(_openRequested, false);
}

// The result tells whether the request was sent, not whether the point was learned; that arrives
// with applyEvent.
bool SkillTreeState::allocate(const std::string& nodeId) {
  const std::string actor = sim::submitIntentActorId(_ports.actorId ? _ports.actorId() : std::string());
  return submit(sim::AllocateSkillPointIntent{actor, nodeId});
}

bool SkillTreeState::confirmReset() {
  if (!_resetNpcId) return false;
  const std::string actor = sim::submitIntentActorId(_ports.actorId ? _ports.actorId() : std::string());
  return submit(sim::ResetSkillTreeIntent{actor, *_resetNpcId});
}

bool SkillTreeState::submit(const sim::SimIntent& intent) {
  bool sent = false;
  try {
    // A missing port, a false result and a thrown std::exception all count as not sent.
    sent = _ports.submit && _ports.submit(intent);
  } catch (const std::exception&) {
    sent = false;
  }
  // A request that never left is not waited for, and the player hears why
  // nothing happened instead of a button that seems to do nothing.
  _busy = sent;
  if (!sent) banner(kNotSentBanner, kNoticeSeconds);
  return sent;
}

void SkillTreeState::banner(const std::string& text, double seconds) const {
  if (_ports.banner) _ports.banner(text, seconds);
}

std::string skillNoticeSentence(const std::string& notice) {
  using sim::SkillBlock;
  using sim::SkillResetBlock;
  constexpr std::array kBlocks{SkillBlock::noTree, SkillBlock::unknownNode, SkillBlock::noPoints,
                               SkillBlock::maxed,  SkillBlock::locked,      SkillBlock::otherBranch};
  // These names are compared first because a bare "maxed" would also pass the lower case test
  // below and be taken for a quest master's code.
  for (const SkillBlock b : kBlocks) {
    const std::string name = sim::skillBlockName(b);  // "SkillBlock.maxed"
    if (notice == name || notice == name.substr(name.find('.') + 1)) return std::string(sim::skillBlockMessage(b));
  }
  for (const SkillResetBlock b : {SkillResetBlock::nothingSpent, SkillResetBlock::notEnoughGold}) {
    const std::string name = sim::skillResetBlockName(b);
    if (notice == name || notice == name.substr(name.find('.') + 1)) {
      return std::string(sim::skillResetBlockMessage(b));
    }
  }
  // A quest master's codes are lower snake case words; a sentence has a blank.
  const bool code = !notice.empty() && std::all_of(notice.begin(), notice.end(),
                                                   [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  // An empty notice is not a code, although all_of accepts an empty range; it is returned as it
  // came.
  if (code) return sim::QuestMasterUtilityAuthority::rejectMessage(notice, "");
  return notice;
}

std::int64_t unspentSkillPoints(const std::optional<std::string>& classId, std::int64_t level,
                                const sim::SkillPointMap& points) {
  // Without a known class the count is 0, whatever the level.
  if (!classId || classId->empty()) return 0;
  if (sim::SkillTrees::forClassId(std::string_view(*classId)) == nullptr) return 0;
  return sim::SkillTreeRules::availablePoints(level, points);
}

std::int64_t unspentSkillPoints(const sim::HeadlessActor& hero) {
  return unspentSkillPoints(hero.hunterClassId, hero.level(), hero.skillPoints.points());
}

double SkillPointsGlow::level(double t) {
  // One smooth cycle as t runs from 0 to 1: 0 at the start, 0.5 at a quarter, 1 half way, and 0
  // again at the end, so it repeats without a jump.
  return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t);
}

// The share is 0.5 exactly at the spread edge, about 0.16 one sigma further out, and nears 1 well
// inside.
double SkillPointsGlow::haloShare(double g, double outside) {
  // Past the spread edge the halo is the tail of the blurred edge.
  return 0.5 * std::erfc((outside - haloSpread(g)) / (haloSigma(g) * std::numbers::sqrt2));
}

std::uint32_t SkillPointsGlow::borderArgb(double g) {
  return lerpArgb(0xFF9A7A3A, 0xFFFFE08A, g);
}

std::uint32_t lerpArgb(std::uint32_t from, std::uint32_t to, double f) {
  f = std::clamp(f, 0.0, 1.0);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (from >> shift) & 0xFF;
    const double b = (to >> shift) & 0xFF;
    // With f clamped, each rounded channel stays within 0 to 255 and cannot spill into its
    // neighbour's bits. From 0x00 to 0xFF at 0.5, 127.5 rounds to 0x80.
    out |= static_cast<std::uint32_t>(std::lround(a + (b - a) * f)) << shift;
  }
  return out;
}

}  // namespace quill::client
