#pragma once
// The spellbook: every spell of the hero's class in the catalog's order,
// each with the level that opens it, its mana cost and cooldown for this
// hero and the hotbar slot that holds it; the details of one selected
// spell; and binding it to a slot, clearing and moving slots, and casting
// it, each answered by one status line. Spells the hero's level has not yet
// opened are listed greyed with the level that opens them and can be
// neither bound nor cast. Qt-free: the view draws this state and hands it
// taps and keys; the hotbar and the cast go out through the ports.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/events/keyboard.h"
#include "sim/items/hotbar_authority.h"

namespace quill::sim {
class HeadlessActor;
class HeadlessDungeonState;
struct SpellDef;
struct SpellCharacter;
enum class SpellKind;
}  // namespace quill::sim

namespace quill::client {

// The switch that opens every spell is for development builds only: in a
// release build a hand-edited preference opens nothing.
#ifdef NDEBUG
inline constexpr bool kDevelopmentBuild = false;
#else
inline constexpr bool kDevelopmentBuild = true;
#endif

// What the spell access rules read of the hero. `enableAllSpells` is the
// preference; it counts only when `developmentBuild` is true.
[[nodiscard]] sim::SpellCharacter spellCharacterOf(const sim::HeadlessActor& actor, bool enableAllSpells = false,
                                                   bool developmentBuild = kDevelopmentBuild);

// One listed spell.
struct SpellbookEntry {
  std::int64_t id = 0;
  // The presented form (Magic Shield by the name its skills give it).
  const sim::SpellDef* def = nullptr;
  std::int64_t manaCost = 0;
  std::int64_t unlockLevel = 1;
  // Not yet opened by the hero's level (or its skill node not taken).
  bool locked = false;
  // Taught by a skill tree node the hero has not taken.
  bool needsSkillNode = false;
  // The hero's level is at least the spell's.
  bool levelReached = false;
  // The full cooldown for this hero, and what is left of a running one.
  double cooldownSeconds = 0;
  double cooldownLeft = 0;
  // The first hotbar slot (0 to 9) holding the spell.
  std::optional<int> boundSlot;
  // The spell's own roll at the hero's level, before the hero's gear and
  // proficiencies: what the world draws from for a spell its balance gives
  // a damage curve (none for weapon skills, heals and buffs).
  std::optional<std::pair<std::int64_t, std::int64_t>> baseDamage;
  // What a heal gives at the hero's level, before its gear and skills (the
  // light and friend heals).
  std::optional<std::int64_t> healAmount;
};

// The base roll of a spell at a level, from its balance row; none when the
// row gives it no damage curve or the spell is not an attack.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> spellBaseDamage(const sim::SpellDef& def,
                                                                                   std::int64_t level);

// The thrown blade and the heel shot take their numbers from the hero's
// dagger skill and bow; none when the hero has no bow for the shot.
struct SpellHeroNumbers;
inline constexpr std::int64_t kShurikenThrowSpell = 9046;
inline constexpr std::int64_t kCutAchillesHeelSpell = 9048;
[[nodiscard]] SpellHeroNumbers spellHeroNumbersOf(const sim::HeadlessActor& hero, std::int64_t level);
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> weaponSpellDamage(std::int64_t spellId,
                                                                                      const SpellHeroNumbers& hero);
// The hero's earth proficiency from the combat sheet the world keeps of it;
// 0 without a hero or a sheet.
[[nodiscard]] std::int64_t heroEarthProficiency(const sim::HeadlessDungeonState& world, const sim::HeadlessActor* hero);

// A chip of the detail pane.
struct SpellbookChip {
  std::string text;
  bool highlighted = false;
  bool warning = false;
  bool operator==(const SpellbookChip&) const = default;
};

class SpellbookState {
 public:
  static constexpr std::int64_t kFirstSelected = 9001;
  static constexpr int kSlots = 10;
  static constexpr double kHoldSeconds = 1.0;
  static constexpr double kDoubleTapSeconds = 0.28;
  // Below this width (or with touch controls) the book is one column.
  static constexpr double kNarrowBelowWidth = 720;

  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    // Seconds before the spell may be cast again, as the client counts them.
    std::function<double(std::int64_t spellId)> cooldownRemaining;
    // The full cooldown of a spell for the hero.
    std::function<double(std::int64_t spellId)> cooldownTotal;
    // Sends the whole hotbar; false when it could not be sent.
    std::function<bool(const sim::HotbarSlots& slots)> setHotbar;
    // The cast path a hotbar key takes; true when the press was handled.
    std::function<bool(std::int64_t spellId)> cast;
    // Whether the hero has a target it may cast at, and whether it stands
    // within a spell's range in tiles.
    std::function<bool()> hasActiveTarget;
    std::function<bool(std::int64_t rangeTiles)> targetInRange;
    std::function<void(const std::string& key)> playUi;
    // The preference that opens every spell (development builds only).
    std::function<bool()> enableAllSpells;
    // The hero's earth proficiency as its combat sheet has it, which the
    // world scales its nature heals by; 0 when not given.
    std::function<std::int64_t()> earthProficiency;
    // The action bar's slot the player picked for the next bind, none when
    // no slot is picked; and letting that pick go once a bind has used it.
    std::function<std::optional<int>()> pickedBarSlot;
    std::function<void()> letGoBarSlot;
  };

  explicit SpellbookState(Ports ports) : _ports(std::move(ports)) {}
  // The hero the book reads, null before one enters.
  [[nodiscard]] const sim::HeadlessActor* hero() const { return _ports.hero ? _ports.hero() : nullptr; }

  // Opening selects Light Healing and clears the status line.
  void open();
  void close();
  [[nodiscard]] bool isOpen() const { return _open; }
  void toggle() { _open ? close() : open(); }

  // The listed spells as they stand now.
  [[nodiscard]] std::vector<SpellbookEntry> entries() const;
  // How many spells the list holds, locked ones included, and how many of
  // them the hero can use now.
  [[nodiscard]] std::int64_t knownCount() const;
  // The selected entry: the one with the selected id, else the first
  // listed, else Light Healing.
  [[nodiscard]] SpellbookEntry selected() const;
  [[nodiscard]] const std::string& status() const { return _status; }
  // The mana the costs are compared with: the hero's, 0 without one.
  [[nodiscard]] std::int64_t heroMana() const;
  // The hotbar as the hero holds it, ten slots.
  [[nodiscard]] std::array<std::optional<std::int64_t>, kSlots> slots() const;
  // The action bar's slot picked for the next bind, when one is.
  [[nodiscard]] std::optional<int> pickedBarSlot() const;

  void select(std::int64_t spellId);
  // Moves the selection through the list, wrapping at both ends.
  void step(int by);

  // Binding: to a slot; to the preferred slot (the slot picked on the
  // action bar, else the first empty one, else slot 0); clearing the
  // selected spell's slot (or, when the bar lacks the spell, the slot picked
  // on the action bar), clearing one slot, moving a slot onto another
  // (the two swap). False when nothing changed.
  bool bindToSlot(int slot, std::optional<std::int64_t> spellId = std::nullopt);
  bool bindPreferred(std::optional<std::int64_t> spellId = std::nullopt);
  bool clearBinding();
  bool clearSlot(int slot);
  bool moveSlot(int from, int to);
  // Dragging a slot of the grid onto another: a filled slot can be picked
  // up (with the drag sound), the drag hovers over the slot under it, and
  // dropped on another slot the two swap; dropped on itself or outside the
  // grid nothing changes. False when nothing was picked up or moved.
  bool beginSlotDrag(int slot);
  void hoverSlotDrag(std::optional<int> slot);
  bool dropSlotDrag();
  void cancelSlotDrag();
  [[nodiscard]] std::optional<int> draggedSlot() const { return _dragSlot; }
  [[nodiscard]] std::optional<int> dragHoverSlot() const { return _dragHover; }
  // Casts the selected spell, saying why not when it cannot.
  bool castSelected();
  // The interface click a tap on a button or a slot of the grid gives first.
  void click() const {
    if (_ports.playUi) _ports.playUi("ui/click");
  }

  // A key while the book is open; true when the book used it (it then goes
  // no further: a digit binds rather than casts).
  bool onKey(const engine::KeyEvent& event);

  // Tile gestures: a press, its release, a frame's time. A press held a
  // second binds the spell; a release before that selects it, and a second
  // release within 280 ms casts it.
  void tilePressed(std::int64_t spellId);
  void tileReleased(std::int64_t spellId);
  void tileCancelled();
  void update(double dt);

  // The detail pane's texts for an entry.
  [[nodiscard]] static std::vector<SpellbookChip> chipsFor(const SpellbookEntry& entry, std::int64_t mana);
  // What a locked spell still waits for: its level, its skill node or both;
  // the tile's line, and the status that names it.
  [[nodiscard]] static std::string lockedLine(const SpellbookEntry& entry);
  [[nodiscard]] static std::string lockedStatus(const std::string& name, const SpellbookEntry& entry);
  [[nodiscard]] static std::string kindLabel(sim::SpellKind kind);
  [[nodiscard]] static std::string descriptionFor(const sim::SpellDef& def);
  // The slot grid's height for a pane `width` wide.
  [[nodiscard]] static double gridHeight(double width);
  [[nodiscard]] static int gridColumns(double width) { return width < 420 ? 5 : 10; }
  [[nodiscard]] static std::string hotkeyLabel(int slot) { return std::to_string((slot + 1) % 10); }

  // Tests look inside through these.
  // The card picked, which tests read after a tap.
  [[nodiscard]] std::int64_t selectedId() const { return _selectedId; }

 private:
  [[nodiscard]] std::string nameOf(std::int64_t spellId) const;
  // The listed entry of an id, else the selected one.
  [[nodiscard]] SpellbookEntry entryFor(std::optional<std::int64_t> spellId) const;
  bool sendSlots(const sim::HotbarSlots& slots);
  [[nodiscard]] sim::HotbarSlots currentSlots() const;

  Ports _ports;
  bool _open = false;
  std::int64_t _selectedId = kFirstSelected;
  std::string _status;
  // Tile gestures.
  std::optional<std::int64_t> _pressedTile;
  double _holdLeft = 0;
  bool _longPressFired = false;
  std::optional<std::int64_t> _tapTile;
  double _tapLeft = 0;
  // A slot being dragged, and the other slot it hovers over.
  std::optional<int> _dragSlot;
  std::optional<int> _dragHover;
};

}  // namespace quill::client
