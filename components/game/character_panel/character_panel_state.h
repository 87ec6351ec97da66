#pragma once
// The character panel over the game: open or closed, its six tabs and what
// each tab holds between frames (the Skills tab's scroll, pending tap and
// reset offer, the Rites tab's filter, the Appearance tab's open colour
// dialog). Keys, taps and the frame clock come in here; requests leave
// through the skill tree state and the appearance ports. Qt-free.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/core/notifier.h"
#include "components/game/character_panel/appearance_model.h"
#include "components/game/character_panel/character_sheet_model.h"
#include "components/game/character_panel/skill_tree_model.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "net/net_combat_sheet.h"
#include "sim/core/timestamp.h"

namespace quill::engine {
enum class LogicalKey : std::uint32_t;
}
namespace quill::sim {
class HeadlessActor;
class SkillTree;
}  // namespace quill::sim

namespace quill::client {

enum class CharacterPanelTab { stats, skills, rites, skins, appearance, story };
inline constexpr std::array<CharacterPanelTab, 6> kCharacterPanelTabs{
    CharacterPanelTab::stats, CharacterPanelTab::skills,     CharacterPanelTab::rites,
    CharacterPanelTab::skins, CharacterPanelTab::appearance, CharacterPanelTab::story};
enum class CharacterSheetSection { passives, proficiency, vitals, resistances };

[[nodiscard]] std::string characterTabLabel(CharacterPanelTab tab);
// "stats", "skills", ...: the tab's key is "character-tab-" and this.
[[nodiscard]] std::string characterTabName(CharacterPanelTab tab);

class CharacterPanelState {
 public:
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    // While the training doll's spotlight points at the Stats tab.
    std::function<bool()> tutorialSpotlight;
    std::function<sim::Timestamp()> now;
    AppearancePorts appearance;
    // Asks the world for a fresh combat sheet; its answer comes back through
    // setCombatSheet.
    std::function<void()> requestCombatSheet;
    // Opens the chronicle on the arc it last showed.
    std::function<void()> openChronicle;
    // Whether the world is the server's, reached through a link that is up.
    std::function<bool()> networked;
  };

  static constexpr const char* kTitle = "Character";
  static constexpr const char* kNoCharacter = "No character loaded";
  // A second tap on one node within this time learns it.
  static constexpr double kDoubleTapSeconds = 0.3;

  CharacterPanelState(SkillTreeState& skills, Ports ports);
  // The Stats tab's chronicle button: the panel steps aside for the chronicle.
  void openChronicle();
  ~CharacterPanelState();
  CharacterPanelState(const CharacterPanelState&) = delete;
  CharacterPanelState& operator=(const CharacterPanelState&) = delete;

  [[nodiscard]] bool isOpen() const { return _open; }
  void open();
  void close();
  void toggle() { _open ? close() : open(); }
  [[nodiscard]] CharacterPanelTab tab() const { return _tab; }
  // The tab sound when it changes, else a click.
  void select(CharacterPanelTab tab);
  [[nodiscard]] const sim::HeadlessActor* hero() const { return _ports.hero ? _ports.hero() : nullptr; }
  [[nodiscard]] SkillTreeState& skills() { return _skills; }
  [[nodiscard]] const SkillTreeState& skills() const { return _skills; }
  [[nodiscard]] sim::Timestamp now() const;
  // Points to spend, for the Skills tab's glow.
  [[nodiscard]] std::int64_t unspentPoints() const;
  // The hero's class tree, none without one.
  [[nodiscard]] const sim::SkillTree* tree() const;
  [[nodiscard]] double elapsedSeconds() const { return _elapsed; }
  // The training doll's lesson points at the proficiency card.
  [[nodiscard]] bool tutorialSpotlight() const { return _ports.tutorialSpotlight && _ports.tutorialSpotlight(); }

  // The frame clock: runs the delayed single tap and the animations.
  void update(double dt);
  // True when the panel used the key.
  bool onKey(engine::LogicalKey key, const std::string& character = {});
  // Whether the Rites tab's filter field has the keyboard: it is open and
  // shown, so the keys held are being typed, not walked with.
  [[nodiscard]] bool typingRiteFilter() const;

  // Skills tab.
  void tapNode(const std::string& nodeId);
  void tapEmptyTree() { _skills.setSelectedNodeId(std::nullopt); }
  bool learnSelected();
  void pressReset();
  [[nodiscard]] const SkillResetOffer& resetOffer() const { return _resetOffer; }
  [[nodiscard]] double scrollOffset() const { return _scroll; }
  void scrollBy(double dy) { setScroll(_scroll + dy); }
  void setScrollExtent(double maxScroll);
  [[nodiscard]] double maxScroll() const { return _maxScroll; }
  // More than 4 px of the tree hidden above.
  [[nodiscard]] bool moreAbove() const { return _maxScroll > 0 && _scroll < _maxScroll - 4; }
  // How strongly the more-above shade shows, 0 to 1: it fades toward
  // `moreAbove` over kShadeFadeSeconds, and a tree just shown starts settled.
  static constexpr double kShadeFadeSeconds = 0.15;
  [[nodiscard]] double moreAboveShade() const { return _shade.value_or(moreAbove() ? 1.0 : 0.0); }
  // The node the learn flash rings, and its phase (1: over).
  [[nodiscard]] double flashPhase() const { return _flash; }
  // The keyboard's walk through the tree: the next node in placement order.
  void selectNeighbour(int step);

  // The other tabs scroll as one page when their content is taller than the panel.
  [[nodiscard]] double pageScroll() const { return _pageScroll; }
  void scrollPageBy(double dy) { setPageExtent(_pageMaxScroll, _pageScroll + dy); }
  void setPageExtent(double maxScroll) { setPageExtent(maxScroll, _pageScroll); }
  [[nodiscard]] double pageMaxScroll() const { return _pageMaxScroll; }

  // Stats tab: the world's latest combat sheet of the hero, none before one came.
  void setCombatSheet(const CombatSheetFigures& figures) { _combatSheet = figures; }
  [[nodiscard]] const std::optional<CombatSheetFigures>& combatSheet() const { return _combatSheet; }
  // The server's sheet of the hero, which the offense card shows while the link is up.
  [[nodiscard]] AuthoritativeCombatDisplayState& combatDisplay() { return _combatDisplay; }
  [[nodiscard]] const AuthoritativeCombatDisplayState& combatDisplay() const { return _combatDisplay; }
  // The chip whose explanation is shown (a tap shows it, another hides it).
  [[nodiscard]] const std::optional<std::string>& shownTip() const { return _shownTip; }
  void tapChip(const std::string& label);
  // Story tab: the quest the card tells of; none shows the step the story
  // points at. A tap selects with the tab sound; leaving the tab forgets it.
  [[nodiscard]] const std::optional<std::string>& storySelection() const { return _storySelection; }
  void selectStoryNode(const std::string& questId);

  // Rites tab.
  [[nodiscard]] const std::string& riteFilter() const { return _riteFilter; }
  void setRiteFilter(std::string text);

  // Skins tab: a chip chooses the class and forgets the look; a tile
  // chooses the look. Both go when the tab is left.
  [[nodiscard]] const ForgeSkinsChoice& skinsChoice() const { return _skinsChoice; }
  void tapSkinClass(const std::string& classKey);
  void tapSkin(const std::string& lineKey, std::int64_t index);

  // Appearance tab.
  [[nodiscard]] int appearanceRow() const { return _appearanceRow; }
  void setAppearanceRow(int row);
  void openColorDialog(int row);
  [[nodiscard]] const std::optional<AppearanceColorDialogState>& colorDialog() const { return _dialog; }
  [[nodiscard]] std::optional<AppearanceColorDialogState>& colorDialog() { return _dialog; }
  void dialogApply();
  void dialogUseOriginal();
  void dismissDialog() { _dialog.reset(); }
  // The slider the keyboard moves: 0 hue, 1 saturation, 2 value.
  [[nodiscard]] int dialogSlider() const { return _dialogSlider; }
  [[nodiscard]] bool canResetColors() const;
  void resetAllColors();

 private:
  void onSkillTree();
  void leaveSkills();
  void setScroll(double offset);
  void setPageExtent(double maxScroll, double offset);
  void changeColor(int row, std::optional<std::int64_t> color);
  bool onSkillsKey(engine::LogicalKey key);
  bool onAppearanceKey(engine::LogicalKey key);

  SkillTreeState& _skills;
  Ports _ports;
  Subscription _subscription;
  bool _open = false;
  CharacterPanelTab _tab = CharacterPanelTab::stats;
  double _elapsed = 0;
  double _scroll = 0;
  double _maxScroll = 0;
  // None until the shown tree's extent is known.
  std::optional<double> _shade;
  double _pageScroll = 0;
  double _pageMaxScroll = 0;
  std::int64_t _seenLearnCount = 0;
  double _flash = 1;
  std::optional<std::string> _pendingTapNode;
  double _pendingTapAge = 0;
  SkillResetOffer _resetOffer;
  std::string _riteFilter;
  std::optional<CombatSheetFigures> _combatSheet;
  AuthoritativeCombatDisplayState _combatDisplay;
  std::optional<std::string> _shownTip;
  std::optional<std::string> _storySelection;
  ForgeSkinsChoice _skinsChoice;
  int _appearanceRow = 0;
  std::optional<AppearanceColorDialogState> _dialog;
  int _dialogSlider = 0;
};

}  // namespace quill::client
