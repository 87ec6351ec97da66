/*
 * Turns keys, taps and frame ticks into changes of the panel's state, and passes the hero's
 * requests on to the skill tree state and the ports. The hero is asked for afresh through a port
 * at each use and may be null, so the methods that need one check first. Calls also come back the
 * other way: the skill tree state notifies `onSkillTree`, which may switch the tab or start the
 * learn flash. `update` must run each frame, because the delayed single tap, the flash and the
 * shade move only there. The drawing side has to report its extents through `setScrollExtent` and
 * `setPageExtent` before any scrolling can take effect, as both limits start at 0.
 */
#include "components/game/character_panel/character_panel_state.h"

#include <algorithm>

#include "client/core/game_sfx.h"
#include "components/game/character_panel/character_sheet_model.h"
#include "engine/events/keyboard.h"
#include "sim/progression/skill_tree.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::LogicalKey;

// Where the last character of a UTF-8 text begins; 0 for an empty text.
std::size_t lastCharacterStart(const std::string& text) {
  // Walks back over UTF-8 continuation bytes, whose top two bits are 10, until it meets a lead or
  // ASCII byte. For "aé", the bytes 61 C3 A9, it passes A9, stops at C3 and returns 1.
  std::size_t at = text.size();
  while (at > 0) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) break;
  }
  return at;
}

// Text a key typed: something other than a control character, in any script.
bool isTypedText(const std::string& text) {
  if (text.empty()) return false;
  // Bytes of characters beyond ASCII are 0x80 or more and so pass the test. The cast matters:
  // where char is signed they would be negative and be taken for control characters.
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// The view does not copy the id, so use it only while the actor is alive and unchanged.
std::optional<std::string_view> classOf(const sim::HeadlessActor& a) {
  return a.hunterClassId ? std::optional<std::string_view>(*a.hunterClassId) : std::nullopt;
}

}  // namespace

std::string characterTabLabel(CharacterPanelTab tab) {
  switch (tab) {
    case CharacterPanelTab::stats:
      return "Stats";
    case CharacterPanelTab::skills:
      return "Skills";
    case CharacterPanelTab::rites:
      return "Rites";
    case CharacterPanelTab::skins:
      return "Skins";
    case CharacterPanelTab::appearance:
      return "Appearance";
    case CharacterPanelTab::story:
      return "Story";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, which lets
  // a compiler warn when a new tab lacks its case.
  return "Stats";
}

std::string characterTabName(CharacterPanelTab tab) {
  switch (tab) {
    case CharacterPanelTab::stats:
      return "stats";
    case CharacterPanelTab::skills:
      return "skills";
    case CharacterPanelTab::rites:
      return "rites";
    case CharacterPanelTab::skins:
      return "skins";
    case CharacterPanelTab::appearance:
      return "appearance";
    case CharacterPanelTab::story:
      return "story";
  }
  return "stats";
}

// Both callbacks capture `this`, which holds because the class cannot be copied. The `networked`
// one reads the member `_ports`, not the parameter, which has been moved from by then.
CharacterPanelState::CharacterPanelState(SkillTreeState& skills, Ports ports)
    : _skills(skills), _ports(std::move(ports)), _subscription(skills, [this] { onSkillTree(); }) {
  // Without a link of the game's own the display is never networked.
  _combatDisplay.networked = [this] { return _ports.networked && _ports.networked(); };
}

CharacterPanelState::~CharacterPanelState() = default;

void CharacterPanelState::open() {
  // Opening an open panel must not throw the player back to the first tab.
  if (_open) return;
  _open = true;
  // A fresh tab state: the Stats tab, or the Skills tab while a quest master
  // offers to unlearn (unless the training doll points at the Stats tab).
  const bool spotlight = _ports.tutorialSpotlight && _ports.tutorialSpotlight();
  // The spotlight wins over a standing offer, which then stays pending while Stats is shown.
  _tab = _skills.resetNpcId() && !spotlight ? CharacterPanelTab::skills : CharacterPanelTab::stats;
  _scroll = 0;
  _shade.reset();
  _pageScroll = 0;
  // Taking the current count as the baseline keeps points learned while the panel was closed from
  // flashing now.
  _seenLearnCount = _skills.learnCount();
  _flash = 1;
  _pendingTapNode.reset();
  _resetOffer.disarm();
  _shownTip.reset();
  // The Stats tab shows the world's figures as they are now, not as they were.
  if (_ports.requestCombatSheet) _ports.requestCombatSheet();
  _riteFilter.clear();
  _dialog.reset();
}

void CharacterPanelState::close() {
  if (!_open) return;
  // Runs while `_tab` still says Skills, so a notification raised by withdrawing the offer cannot
  // make `onSkillTree` switch tabs.
  if (_tab == CharacterPanelTab::skills) leaveSkills();
  _open = false;
  _dialog.reset();
  _skinsChoice = {};
}

void CharacterPanelState::openChronicle() {
  if (!_ports.openChronicle) return;
  // Closing comes first, so a reset offer is withdrawn before the chronicle appears. Without the
  // port the panel simply stays open.
  close();
  _ports.openChronicle();
}

void CharacterPanelState::selectStoryNode(const std::string& questId) {
  GameSfx::ui("ui/tab_switch");
  _storySelection = questId;
}

void CharacterPanelState::tapSkinClass(const std::string& classKey) {
  // A second tap on the chosen class is silent and keeps the chosen look, which the lines below
  // would forget.
  if (_skinsChoice.selectedClass == classKey) return;
  GameSfx::ui("ui/click");
  _skinsChoice.selectedClass = classKey;
  _skinsChoice.selectedSkin.reset();
}

void CharacterPanelState::tapSkin(const std::string& lineKey, std::int64_t index) {
  GameSfx::ui("ui/click");
  _skinsChoice.selectedSkin = std::pair(lineKey, index);
}

void CharacterPanelState::select(CharacterPanelTab tab) {
  if (tab == _tab) {
    GameSfx::ui("ui/click");
    return;
  }
  GameSfx::ui("ui/tab_switch");
  const CharacterPanelTab before = _tab;
  _tab = tab;
  // The tabs other than Skills share this one offset, so a new tab must start at its top.
  _pageScroll = 0;
  // The offer has to go when Skills is left: while it stands, the next notification would make
  // `onSkillTree` bring that tab back.
  if (before == CharacterPanelTab::skills) leaveSkills();
  if (before == CharacterPanelTab::rites) _riteFilter.clear();
  if (before == CharacterPanelTab::story) _storySelection.reset();
  if (before == CharacterPanelTab::skins) _skinsChoice = {};
  if (before == CharacterPanelTab::appearance) _dialog.reset();
  if (tab == CharacterPanelTab::skills) {
    _scroll = 0;
    _shade.reset();
    _seenLearnCount = _skills.learnCount();
    _flash = 1;
  }
}

void CharacterPanelState::leaveSkills() {
  _pendingTapNode.reset();
  _resetOffer.disarm();
  // Leaving the tree withdraws a quest master's offer.
  _skills.closeReset();
}

void CharacterPanelState::onSkillTree() {
  if (_open && _skills.resetNpcId() && _tab != CharacterPanelTab::skills) {
    _tab = CharacterPanelTab::skills;
    _scroll = 0;
    _shade.reset();
  }
  // Compares with the last count seen, so notifications about other changes, such as a new
  // selection, do not restart the flash.
  if (_skills.learnCount() != _seenLearnCount) {
    _seenLearnCount = _skills.learnCount();
    _flash = 0;
  }
  // A refused reset leaves the bar open and unarmed.
  if (!_skills.resetNpcId()) _resetOffer.disarm();
}

sim::Timestamp CharacterPanelState::now() const {
  return _ports.now ? _ports.now() : sim::Timestamp{};
}

std::int64_t CharacterPanelState::unspentPoints() const {
  const sim::HeadlessActor* h = hero();
  return h != nullptr ? unspentSkillPoints(*h) : 0;
}

const sim::SkillTree* CharacterPanelState::tree() const {
  const sim::HeadlessActor* h = hero();
  return h != nullptr ? sim::SkillTrees::forClassId(classOf(*h)) : nullptr;
}

void CharacterPanelState::update(double dt) {
  // Written as a negation so that NaN is turned away along with zero and negative steps.
  if (!(dt > 0)) return;
  _elapsed += dt;
  // The flash runs from 0 to 1 in 0.7 seconds and then rests at 1.
  _flash = std::min(1.0, _flash + dt / 0.7);
  if (_shade) {
    const double step = dt / kShadeFadeSeconds;
    // A frame of 0.03 s moves the shade by 0.03 / 0.15 = 0.2, so a full fade takes five such
    // frames.
    _shade = moreAbove() ? std::min(1.0, *_shade + step) : std::max(0.0, *_shade - step);
  }
  if (_pendingTapNode) {
    _pendingTapAge += dt;
    if (_pendingTapAge >= kDoubleTapSeconds) {
      // The pending tap is emptied before the selection is made, so it fires once even if the
      // selection calls back into the panel.
      const std::string id = *std::exchange(_pendingTapNode, std::nullopt);
      GameSfx::withClick([&] { _skills.setSelectedNodeId(id); })();
    }
  }
}

// The first tap only waits; `update` selects the node once 0.3 s have passed without a second. A
// tap on a different node replaces the waiting one, which is then never selected.
void CharacterPanelState::tapNode(const std::string& nodeId) {
  if (_pendingTapNode == nodeId && _pendingTapAge < kDoubleTapSeconds) {
    // A double tap selects and learns; it does not count as a single tap too.
    _pendingTapNode.reset();
    _skills.setSelectedNodeId(nodeId);
    (void)learnSelected();
    return;
  }
  _pendingTapNode = nodeId;
  _pendingTapAge = 0;
}

bool CharacterPanelState::learnSelected() {
  const sim::HeadlessActor* h = hero();
  const std::optional<std::string>& id = _skills.selectedNodeId();
  if (h == nullptr || !id) return false;
  // `blockFor` gives a reason when the node may not be learned; `allocate` is asked only when
  // there is none.
  if (sim::SkillTreeRules::blockFor(classOf(*h), h->level(), *id, h->skillPoints.points())) return false;
  return _skills.allocate(*id);
}

void CharacterPanelState::pressReset() {
  const sim::HeadlessActor* h = hero();
  if (h == nullptr || !_skills.resetNpcId()) return;
  // `withClick` returns a callable, and the trailing () runs it at once. The reset is confirmed
  // only on a press for which `_resetOffer` returns true.
  GameSfx::withClick([&] {
    if (_resetOffer.press(h->gold, h->skillPoints.points())) (void)_skills.confirmReset();
  })();
}

// The offset counts up from the foot of the tree, so 0 is the bottom. It is clamped again before
// the shade is settled, because `moreAbove` reads both values: with an extent of 300 and offset 0
// the shade starts at 1.
void CharacterPanelState::setScrollExtent(double maxScroll) {
  _maxScroll = std::max(0.0, maxScroll);
  setScroll(_scroll);
  if (!_shade) _shade = moreAbove() ? 1.0 : 0.0;
}

void CharacterPanelState::setPageExtent(double maxScroll, double offset) {
  // A negative extent, from content shorter than the panel, becomes 0; `std::clamp` needs its
  // upper bound not to be below the lower.
  _pageMaxScroll = std::max(0.0, maxScroll);
  _pageScroll = std::clamp(offset, 0.0, _pageMaxScroll);
}

void CharacterPanelState::setScroll(double offset) {
  _scroll = std::clamp(offset, 0.0, _maxScroll);
}

void CharacterPanelState::selectNeighbour(int step) {
  const sim::SkillTree* t = tree();
  if (t == nullptr || t->nodes.empty()) return;
  const std::optional<std::string>& id = _skills.selectedNodeId();
  const sim::SkillNode* current = id ? t->node(*id) : nullptr;
  const auto n = static_cast<std::int64_t>(t->nodes.size());
  // Without a selection, or with one that is not in this tree, the step is ignored and the first
  // node is taken.
  std::int64_t i = current != nullptr ? static_cast<std::int64_t>(t->indexOf(*current)) + step : 0;
  // The remainder of a negative number is negative in C++, hence the second round: with 5 nodes,
  // index 0 and step -1 give -1, then 4, the last node. The count is signed for the same reason.
  i = ((i % n) + n) % n;
  _skills.setSelectedNodeId(t->nodes[static_cast<std::size_t>(i)].id);
}

bool CharacterPanelState::typingRiteFilter() const {
  return isOpen() && !_dialog && _tab == CharacterPanelTab::rites && hero() != nullptr && !knownRitesOf(*hero()).empty();
}

// The limit counts bytes, not characters. Each pass drops one whole character: 65 bytes ending in
// a two-byte letter become 63.
void CharacterPanelState::setRiteFilter(std::string text) {
  // A field for a word or two: what a paste could make grow is held short,
  // and never cut inside a character.
  constexpr std::size_t kMaxFilter = 64;
  while (text.size() > kMaxFilter) text.resize(lastCharacterStart(text));
  _riteFilter = std::move(text);
}

void CharacterPanelState::setAppearanceRow(int row) {
  // The upper bound is deliberately one past the last colour row: position 6 stands for the reset
  // of all colours, as `onAppearanceKey` uses it.
  _appearanceRow = std::clamp(row, 0, static_cast<int>(kAppearanceRows.size()));
}

void CharacterPanelState::tapChip(const std::string& label) {
  if (_shownTip == label) {
    _shownTip.reset();
  } else {
    _shownTip = label;
  }
}

void CharacterPanelState::openColorDialog(int row) {
  const sim::HeadlessActor* h = hero();
  if (h == nullptr || row < 0 || row >= static_cast<int>(kAppearanceRows.size())) return;
  // The row is kept because `dialogApply` and `dialogUseOriginal` write the colour to
  // `_appearanceRow`, not to the dialog's own region.
  _appearanceRow = row;
  const sim::OutfitColorRegion region = kAppearanceRows[static_cast<std::size_t>(row)];
  _dialog.emplace(region, regionColorOf(h->appearance, region));
  _dialogSlider = 0;
}

void CharacterPanelState::changeColor(int row, std::optional<std::int64_t> color) {
  const sim::HeadlessActor* h = hero();
  if (h == nullptr) return;
  // `row` must be 0 to 5 here, as the index is not checked; `openColorDialog` stores only such
  // rows. An empty colour means the original one.
  const sim::OutfitColorRegion region = kAppearanceRows[static_cast<std::size_t>(row)];
  (void)applyAppearance(_ports.appearance, h->appearance, sim::appearanceWithRegionColor(h->appearance, region, color));
}

void CharacterPanelState::dialogApply() {
  if (!_dialog) return;
  // The colour is read first, since the reset on the next line destroys the dialog that holds it.
  const std::int64_t rgb = _dialog->rgb();
  _dialog.reset();
  GameSfx::withClick([&] { changeColor(_appearanceRow, rgb); })();
}

void CharacterPanelState::dialogUseOriginal() {
  if (!_dialog) return;
  _dialog.reset();
  GameSfx::withClick([&] { changeColor(_appearanceRow, std::nullopt); })();
}

bool CharacterPanelState::canResetColors() const {
  const sim::HeadlessActor* h = hero();
  return h != nullptr && anyOutfitColorSet(h->appearance);
}

void CharacterPanelState::resetAllColors() {
  const sim::HeadlessActor* h = hero();
  // With no colour set there is nothing to clear, so no intent is sent and no save is written.
  if (h == nullptr || !canResetColors()) return;
  GameSfx::withClick([&] { (void)applyAppearance(_ports.appearance, h->appearance, withoutColors(h->appearance)); })();
}

bool CharacterPanelState::onKey(LogicalKey key, const std::string& character) {
  if (!_open) return false;
  if (_dialog) {
    switch (key) {
      case LogicalKey::escape:
        dismissDialog();
        return true;
      case LogicalKey::enter:
        dialogApply();
        return true;
      case LogicalKey::backspace:
      case LogicalKey::keyO:
        dialogUseOriginal();
        return true;
      case LogicalKey::arrowUp:
        // Adding 2 modulo 3 is one step back without going negative: 0 goes to 2, 2 to 1.
        _dialogSlider = (_dialogSlider + 2) % 3;
        return true;
      case LogicalKey::arrowDown:
        _dialogSlider = (_dialogSlider + 1) % 3;
        return true;
      case LogicalKey::arrowLeft:
      case LogicalKey::arrowRight: {
        const double sign = key == LogicalKey::arrowRight ? 1 : -1;
        const Hsv& hsv = _dialog->hsv();
        const double current = _dialogSlider == 0 ? hsv.h : _dialogSlider == 1 ? hsv.s : hsv.v;
        // Hue moves by 10 degrees, the other two by 0.05 of their 0 to 1 range. The sum may
        // overshoot, as 355 + 10 does, and `setComponent` clamps it.
        _dialog->setComponent(_dialogSlider, current + sign * (_dialogSlider == 0 ? 10 : 0.05));
        GameSfx::sliderTick();
        return true;
      }
      default:
        return true;  // the dialog is modal
    }
  }
  // The filter field, shown once a rite is known, has the keyboard: letters
  // and digits of any script are typed, not keys.
  if (typingRiteFilter()) {
    // Backspace is used up even when the filter is already empty.
    if (key == LogicalKey::backspace) {
      if (!_riteFilter.empty()) setRiteFilter(_riteFilter.substr(0, lastCharacterStart(_riteFilter)));
      return true;
    }
    // The first Escape clears the filter; with an empty one the key falls through and closes the
    // panel.
    if (key == LogicalKey::escape && !_riteFilter.empty()) {
      setRiteFilter({});
      return true;
    }
    // Comes before the shortcuts, so "c" and digits go into the filter. Tab produces a control
    // character or no text, so it still changes tabs.
    if (isTypedText(character)) {
      setRiteFilter(_riteFilter + character);
      return true;
    }
  }
  if (key == LogicalKey::escape) {
    close();
    return true;
  }
  if (key == LogicalKey::tab) {
    const auto i = static_cast<std::size_t>(_tab);
    // Uses the enumerator's value as an index, so the enum and `kCharacterPanelTabs` must keep the
    // same order. After Story, (5 + 1) % 6 leads back to Stats.
    select(kCharacterPanelTabs[(i + 1) % kCharacterPanelTabs.size()]);
    return true;
  }
  // Relies on the digit keys having consecutive values: digit3 gives index 2, Rites.
  if (key >= LogicalKey::digit1 && key <= LogicalKey::digit6) {
    select(kCharacterPanelTabs[static_cast<std::size_t>(key) - static_cast<std::size_t>(LogicalKey::digit1)]);
    return true;
  }
  if (_tab == CharacterPanelTab::skills && onSkillsKey(key)) return true;
  if (_tab != CharacterPanelTab::skills && (key == LogicalKey::pageDown || key == LogicalKey::pageUp)) {
    scrollPageBy(key == LogicalKey::pageDown ? 120 : -120);
    return true;
  }
  // Appearance is left out because its arrows move between rows, handled further down.
  const bool arrowsFree = _tab == CharacterPanelTab::stats || _tab == CharacterPanelTab::rites ||
                          _tab == CharacterPanelTab::skins || _tab == CharacterPanelTab::story;
  if (arrowsFree && (key == LogicalKey::arrowDown || key == LogicalKey::arrowUp)) {
    scrollPageBy(key == LogicalKey::arrowDown ? 40 : -40);
    return true;
  }
  if (_tab == CharacterPanelTab::appearance && onAppearanceKey(key)) return true;
  if (key == LogicalKey::keyC) {
    close();
    return true;
  }
  // Every other key stays with the panel, so nothing walks or casts under it.
  return true;
}

bool CharacterPanelState::onSkillsKey(LogicalKey key) {
  switch (key) {
    case LogicalKey::arrowRight:
    case LogicalKey::arrowUp:
      selectNeighbour(1);
      return true;
    case LogicalKey::arrowLeft:
    case LogicalKey::arrowDown:
      selectNeighbour(-1);
      return true;
    case LogicalKey::enter:
    case LogicalKey::space:
      if (!_skills.selectedNodeId()) {
        // With nothing selected, the first press only selects the first node; another is needed to
        // learn it.
        selectNeighbour(0);
      } else {
        GameSfx::withClick([&] { (void)learnSelected(); })();
      }
      return true;
    case LogicalKey::pageUp:
      // The sign is opposite to that of `scrollPageBy`, since this offset grows toward the top of
      // the tree.
      scrollBy(120);
      return true;
    case LogicalKey::pageDown:
      scrollBy(-120);
      return true;
    case LogicalKey::keyR:
      pressReset();
      return true;
    case LogicalKey::backspace:
      tapEmptyTree();
      return true;
    default:
      return false;
  }
}

bool CharacterPanelState::onAppearanceKey(LogicalKey key) {
  const int rows = static_cast<int>(kAppearanceRows.size());
  switch (key) {
    case LogicalKey::arrowUp:
      // Six rows and the reset make seven positions, so up from 0 gives 6 % 7 = 6, the reset, and
      // down from 6 gives 7 % 7 = 0.
      setAppearanceRow((_appearanceRow + rows) % (rows + 1));
      return true;
    case LogicalKey::arrowDown:
      setAppearanceRow((_appearanceRow + 1) % (rows + 1));
      return true;
    case LogicalKey::enter:
    case LogicalKey::space:
      if (_appearanceRow < rows) {
        GameSfx::withClick([&] { openColorDialog(_appearanceRow); })();
      } else {
        resetAllColors();
      }
      return true;
    default:
      return false;
  }
}

}  // namespace quill::client
