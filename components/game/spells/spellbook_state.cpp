/*
 * Runs the spellbook's state: which spell is selected, what the status line says, and how taps,
 * keys and slot drags become binds and casts. The hero is read through the ports on each call and
 * the entry list is rebuilt from it, so an entry is only a snapshot. Hotbar changes share one
 * path: copy the current slots, edit the copy, send the whole bar, and report success only if it
 * was taken. The long press and the double tap depend on update() being called as time passes.
 * Free functions work out the damage numbers, and static ones the card's texts.
 */
#include "components/game/spells/spellbook_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <utility>

#include "components/game/spells/hero_action_keys.h"
#include "components/game/spells/spell_hit_rules.h"
#include "imports/spell_balance.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/spell_formulas.h"
#include "sim/combat/spell_hit_effects.h"
#include "sim/progression/skill_spell_mods.h"
#include "sim/progression/skill_tree.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_catalog.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// An English sentence with its placeholders filled; the view translates it
// whole when it draws it, through the sentence's template.
std::string fill(std::string text, std::initializer_list<std::pair<const char*, std::string>> values) {
  for (const auto& [name, value] : values) {
    const std::string key = std::string("{") + name + "}";
    // The search goes on after the inserted value, so a value that contains its own placeholder is
    // not filled again and the loop ends.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

// Rounding NaN or infinity to an integer has no defined result, so both read as 0. Halves round
// away from zero: 2.5 gives "3".
std::string wholeNumber(double v) {
  return std::to_string(static_cast<std::int64_t>(std::llround(std::isfinite(v) ? v : 0.0)));
}

// Whole numbers and everything from 10 up print without a decimal, smaller fractions with one: 2
// gives "2", 1.5 gives "1.5" and 12.4 gives "12".
std::string secondsText(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return "0";
  if (seconds == std::floor(seconds) || seconds >= 10) return wholeNumber(seconds);
  char buf[16];
  // Only values below 10 get here, so the longest text is "10.0" (from 9.96, say), which fits the
  // buffer with room to spare.
  std::snprintf(buf, sizeof buf, "%.1f", seconds);
  return buf;
}

// Callers hand only the raw pointer on to a SpellCharacter, so they must hold this shared one for
// as long as that character is in use.
std::shared_ptr<const sim::SkillLoadout> loadoutOf(const sim::HeadlessActor& a) {
  return sim::SkillTrees::loadout(a.hunterClassId ? std::optional<std::string_view>(*a.hunterClassId) : std::nullopt,
                                  a.skillPoints);
}

constexpr const char* kNightBanner = "Light spells do not work in the Night Reign darkness.";

}  // namespace

// Does not set the loadout; a caller whose checks depend on skill nodes fills it in afterwards.
// The switch for all spells counts only in a development build, so both flags must be true.
sim::SpellCharacter spellCharacterOf(const sim::HeadlessActor& actor, bool enableAllSpells, bool developmentBuild) {
  sim::SpellCharacter c;
  if (actor.hunterClassId) c.hunterClassId = *actor.hunterClassId;
  c.level = actor.level();
  c.consumeSoulFirstVictim = actor.storyFlag("consume_soul_first_victim");
  c.hasCapturedSummon = actor.capturedSummonCreatureId.has_value();
  c.floorId = actor.floorId;
  c.enableAllSpells = enableAllSpells && developmentBuild;
  return c;
}

// Each opening starts from the same spell with an empty status, whatever was chosen before, and
// drops a press that was still being held.
void SpellbookState::open() {
  _open = true;
  _selectedId = kFirstSelected;
  _status.clear();
  tileCancelled();
}

// Ends the press, the drag and the pending double tap together. update() does not ask whether the
// book is open, so a press left here would still run out and bind its spell.
void SpellbookState::close() {
  _open = false;
  tileCancelled();
  cancelSlotDrag();
  _tapTile.reset();
}

// With a hero this walks the whole catalog and keeps what that hero may see, with costs, locks and
// cooldowns worked out for them. The order of the result matters: step() moves through it, and
// selected() falls back to its first entry.
std::vector<SpellbookEntry> SpellbookState::entries() const {
  std::vector<SpellbookEntry> out;
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  const bool all = _ports.enableAllSpells && _ports.enableAllSpells();
  // Without a hero a spell is judged as at level 1 with no skill nodes: one that unlocks at level
  // 8 is locked with its level not reached, and one that needs a node is locked whatever its
  // level. Costs and cooldowns are the catalog's own.
  if (hero == nullptr) {
    for (const sim::SpellDef* def : sim::SpellUnlocks::visibleFor(all && kDevelopmentBuild)) {
      out.push_back(SpellbookEntry{.id = def->id,
                                   .def = def,
                                   .manaCost = def->manaCost,
                                   .unlockLevel = sim::SpellUnlocks::unlockLevelFor(def->id),
                                   .locked = sim::SpellUnlocks::unlockLevelFor(def->id) > 1 ||
                                             !sim::SkillSpellMods::spellLearned(def->id, nullptr),
                                   .needsSkillNode = !sim::SkillSpellMods::spellLearned(def->id, nullptr),
                                   .levelReached = sim::SpellUnlocks::unlockLevelFor(def->id) <= 1,
                                   .cooldownSeconds = def->cooldownSeconds});
    }
    return out;
  }
  const auto loadout = loadoutOf(*hero);
  sim::SpellCharacter withSkills = spellCharacterOf(*hero, all);
  // Points into `loadout` above, which therefore has to live until the loop is done.
  withSkills.loadout = loadout.get();
  const auto slots = this->slots();
  // A negative proficiency is raised to 0 before it reaches the heal amounts.
  const std::int64_t earth = _ports.earthProficiency ? std::max<std::int64_t>(0, _ports.earthProficiency()) : 0;
  sim::SpellRulePorts rules;
  for (const sim::SpellDef* def : sim::Spells::all()) {
    if (!sim::SpellUnlocks::isVisibleForCharacter(withSkills, def->id)) continue;
    SpellbookEntry e;
    e.id = def->id;
    // The card's name, range and jumps come from this presented definition, which depends on the
    // loadout. The mana cost, the base damage and the fallback cooldown start from the plain
    // catalog row instead.
    e.def = &sim::Spells::presentedFor(loadout.get(), *def);
    e.manaCost = sim::SpellPowerMana::castCostForActor(rules, def->id, def->manaCost, *hero);
    e.unlockLevel = sim::SpellUnlocks::unlockLevelFor(def->id);
    e.locked = !sim::SpellUnlocks::isUnlockedAtLevel(withSkills, def->id);
    // Set only on a locked spell. Together with levelReached it chooses the wording in lockedLine
    // and lockedStatus.
    e.needsSkillNode = e.locked && !sim::SkillSpellMods::spellLearned(def->id, withSkills.loadout);
    e.levelReached = withSkills.level >= e.unlockLevel;
    e.cooldownSeconds = _ports.cooldownTotal ? _ports.cooldownTotal(def->id) : def->cooldownSeconds;
    e.cooldownLeft = _ports.cooldownRemaining ? std::max(0.0, _ports.cooldownRemaining(def->id)) : 0.0;
    // The lowest slot wins when a spell sits in several, so clearBinding empties one of them per
    // call, the lowest first.
    for (int i = 0; i < kSlots; ++i) {
      if (slots[static_cast<std::size_t>(i)] == def->id) {
        e.boundSlot = i;
        break;
      }
    }
    e.baseDamage = spellBaseDamage(*def, withSkills.level);
    // These two take their damage from the hero's weapon numbers. The result replaces the one
    // above even when it is none, so a bow shot without a ranged weapon shows no damage.
    if (def->id == kShurikenThrowSpell || def->id == kCutAchillesHeelSpell) {
      e.baseDamage = weaponSpellDamage(def->id, spellHeroNumbersOf(*hero, withSkills.level));
    }
    if (def->id == sim::spell_ids::lightHealing) {
      e.healAmount = ClientSpellFormulas::lightHealingAmount(withSkills.level);
    } else if (def->id == sim::spell_ids::friendHealing) {
      e.healAmount = ClientSpellFormulas::friendHealingAmount(withSkills.level, earth);
    } else if (def->id == sim::spell_ids::breathOfForest) {
      // What one pulse of the breath heals.
      e.healAmount = ClientSpellFormulas::breathOfForestHealAmount(withSkills.level, earth);
    }
    out.push_back(e);
  }
  return out;
}

std::int64_t SpellbookState::knownCount() const {
  const auto list = entries();
  return static_cast<std::int64_t>(std::count_if(list.begin(), list.end(), [](const auto& e) { return !e.locked; }));
}

// Gives an entry in every case: the chosen one, else the first in the list, else light healing
// straight from the catalog. The fallbacks leave _selectedId as it is, so the choice returns if
// its spell comes back into the list.
SpellbookEntry SpellbookState::selected() const {
  const auto list = entries();
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == _selectedId; });
  if (it != list.end()) return *it;
  if (!list.empty()) return list.front();
  const sim::SpellDef& heal = sim::Spells::spell(sim::spell_ids::lightHealing);
  return SpellbookEntry{
      .id = heal.id, .def = &heal, .manaCost = heal.manaCost, .cooldownSeconds = heal.cooldownSeconds};
}

std::int64_t SpellbookState::heroMana() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  return hero != nullptr ? hero->mana : 0;
}

// A hotbar shorter than kSlots leaves the rest empty, and a longer one is cut. Ids of 0 or below
// count as empty, and without a hero every slot is empty.
std::array<std::optional<std::int64_t>, SpellbookState::kSlots> SpellbookState::slots() const {
  std::array<std::optional<std::int64_t>, kSlots> out{};
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return out;
  for (std::size_t i = 0; i < out.size() && i < hero->hotbarItemIds.size(); ++i) {
    const auto& id = hero->hotbarItemIds[i];
    if (id && *id > 0) out[i] = id;
  }
  return out;
}

// A copy to edit and send back. It has kSlots entries whatever the hero's own bar holds, so a slot
// number that passed the range check can index it.
sim::HotbarSlots SpellbookState::currentSlots() const {
  const auto s = slots();
  return sim::HotbarSlots(s.begin(), s.end());
}

// Sends the whole bar, not a single change; false when there is no port or the port refuses. The
// book keeps no copy of its own, so a new binding shows only once the hero's hotbar has it.
bool SpellbookState::sendSlots(const sim::HotbarSlots& slots) {
  return _ports.setHotbar && _ports.setHotbar(sim::HotbarAuthority::sanitize(slots));
}

// The entry's name goes first because it is the presented one. The catalog covers a spell the list
// leaves out, and an unknown id reads "?".
std::string SpellbookState::nameOf(std::int64_t spellId) const {
  const auto list = entries();
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == spellId; });
  if (it != list.end() && it->def != nullptr) return it->def->name;
  const sim::SpellDef* def = sim::Spells::def(spellId);
  return def != nullptr ? def->name : std::string("?");
}

// The id is not checked here; selected() copes with one the list lacks.
void SpellbookState::select(std::int64_t spellId) {
  _selectedId = spellId;
}

void SpellbookState::step(int by) {
  const auto list = entries();
  if (list.empty()) return;
  const auto n = static_cast<std::int64_t>(list.size());
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == _selectedId; });
  // A selection the list lacks counts as standing at position 0.
  const std::int64_t at = it != list.end() ? it - list.begin() : 0;
  // The remainder of a negative number is negative in C++, and adding n brings it back into range:
  // from 0 by -1 among 5 entries, -1 % 5 is -1, and -1 + 5 gives 4, the last entry.
  const std::int64_t next = ((at + by) % n + n) % n;
  _selectedId = list[static_cast<std::size_t>(next)].id;
}

// An id the list lacks falls back to the selection, just as no id does. Callers must go on with
// the id of the entry they get, not with the one they passed.
SpellbookEntry SpellbookState::entryFor(std::optional<std::int64_t> spellId) const {
  if (!spellId) return selected();
  const auto list = entries();
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == *spellId; });
  return it != list.end() ? *it : selected();
}

// Selects the spell before it checks the lock, so the card shows the spell the status line speaks
// of even when the bind fails. Whatever the slot held is overwritten.
bool SpellbookState::bindToSlot(int slot, std::optional<std::int64_t> spellId) {
  if (slot < 0 || slot >= kSlots) return false;
  const SpellbookEntry chosen = entryFor(spellId);
  const std::string name = chosen.def != nullptr ? chosen.def->name : nameOf(chosen.id);
  _selectedId = chosen.id;
  if (chosen.locked) {
    _status = lockedStatus(name, chosen);
    return false;
  }
  sim::HotbarSlots next = currentSlots();
  next[static_cast<std::size_t>(slot)] = chosen.id;
  if (!sendSlots(next)) {
    _status = fill("Could not bind {name}", {{"name", name}});
    return false;
  }
  // Any bind spends the action bar's pick, as a bind made on the bar does.
  if (_ports.letGoBarSlot && pickedBarSlot()) _ports.letGoBarSlot();
  _status = fill("Bound {name} to {hotkey}", {{"name", name}, {"hotkey", hotkeyLabel(slot)}});
  return true;
}

// A pick outside the book's own slots counts as none, so callers may index with the result
// unchecked.
std::optional<int> SpellbookState::pickedBarSlot() const {
  const std::optional<int> picked = _ports.pickedBarSlot ? _ports.pickedBarSlot() : std::nullopt;
  return picked && *picked >= 0 && *picked < kSlots ? picked : std::nullopt;
}

bool SpellbookState::bindPreferred(std::optional<std::int64_t> spellId) {
  // A slot picked on the action bar is the player's choice: it takes the spell.
  if (const std::optional<int> picked = pickedBarSlot()) return bindToSlot(*picked, spellId);
  const auto s = slots();
  const auto empty = std::find(s.begin(), s.end(), std::nullopt);
  // The first empty slot takes the spell. On a full bar slot 0 does, and loses what it held.
  return bindToSlot(empty != s.end() ? static_cast<int>(empty - s.begin()) : 0, spellId);
}

bool SpellbookState::clearSlot(int slot) {
  if (slot < 0 || slot >= kSlots) return false;
  sim::HotbarSlots next = currentSlots();
  // Clearing an empty slot sends nothing and leaves the status as it was.
  if (!next[static_cast<std::size_t>(slot)]) return false;
  next[static_cast<std::size_t>(slot)].reset();
  if (!sendSlots(next)) return false;
  _status = fill("Cleared slot {hotkey}", {{"hotkey", hotkeyLabel(slot)}});
  return true;
}

// The selected spell's own slot comes first; a slot picked on the bar matters only when the spell
// has none.
bool SpellbookState::clearBinding() {
  const SpellbookEntry e = selected();
  const std::string name = e.def != nullptr ? e.def->name : nameOf(e.id);
  if (!e.boundSlot) {
    // A spell the bar lacks leaves Clear to the slot picked on the bar:
    // the player asked to empty that one.
    if (const std::optional<int> picked = pickedBarSlot()) {
      sim::HotbarSlots next = currentSlots();
      // The picked slot may be empty already; the bar is sent and the pick spent all the same.
      next[static_cast<std::size_t>(*picked)].reset();
      if (!sendSlots(next)) return false;
      // An emptied pick is spent, as clearing it on the bar spends it.
      if (_ports.letGoBarSlot) _ports.letGoBarSlot();
      _status = fill("Cleared slot {hotkey}", {{"hotkey", hotkeyLabel(*picked)}});
      return true;
    }
    _status = fill("No hotkey bound for {name}", {{"name", name}});
    return false;
  }
  sim::HotbarSlots next = currentSlots();
  next[static_cast<std::size_t>(*e.boundSlot)].reset();
  if (!sendSlots(next)) return false;
  _status = fill("Cleared {name} from {hotkey}", {{"name", name}, {"hotkey", hotkeyLabel(*e.boundSlot)}});
  return true;
}

// The two slots trade contents, so a spell at the target moves back to the source instead of being
// lost. Moving onto an empty slot leaves the source empty, and an empty source has nothing to
// move.
bool SpellbookState::moveSlot(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= kSlots || to >= kSlots) return false;
  sim::HotbarSlots next = currentSlots();
  if (!next[static_cast<std::size_t>(from)]) return false;
  std::swap(next[static_cast<std::size_t>(from)], next[static_cast<std::size_t>(to)]);
  if (!sendSlots(next)) return false;
  if (_ports.playUi) _ports.playUi("ui/drop_item_slot");
  _status = fill("Moved slot {from} to {to}", {{"from", hotkeyLabel(from)}, {"to", hotkeyLabel(to)}});
  return true;
}

bool SpellbookState::beginSlotDrag(int slot) {
  // The last drag is forgotten before any check, so a refused start leaves none behind.
  _dragSlot.reset();
  _dragHover.reset();
  if (slot < 0 || slot >= kSlots || !currentSlots()[static_cast<std::size_t>(slot)]) return false;
  _dragSlot = slot;
  if (_ports.playUi) _ports.playUi("ui/drag_item");
  return true;
}

void SpellbookState::hoverSlotDrag(std::optional<int> slot) {
  // Only another slot takes the drop.
  _dragHover = _dragSlot && slot && *slot != *_dragSlot && *slot >= 0 && *slot < kSlots ? slot : std::nullopt;
}

bool SpellbookState::dropSlotDrag() {
  // Both slots are taken and cleared before any check, so a drop that fails still ends the drag.
  // The target was already checked by hoverSlotDrag when it was set.
  const std::optional<int> from = std::exchange(_dragSlot, std::nullopt);
  const std::optional<int> to = std::exchange(_dragHover, std::nullopt);
  // beginSlotDrag does not ask whether the book is open, so the drop does: on a closed book
  // nothing moves.
  if (!from || !to || !_open) return false;
  return moveSlot(*from, *to);
}

void SpellbookState::cancelSlotDrag() {
  _dragSlot.reset();
  _dragHover.reset();
}

// The checks run in a fixed order and the first to fail writes the status: class, lock, floor,
// life, cooldown, mana, target, range. Their order decides what the player reads: a dead hero
// without mana is told "Cannot cast while dead". Passing them all is not yet a cast, since the
// port may still refuse.
bool SpellbookState::castSelected() {
  _status.clear();
  const SpellbookEntry e = selected();
  const std::string name = e.def != nullptr ? e.def->name : nameOf(e.id);
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr || e.def == nullptr || !_ports.cast) {
    _status = fill("Could not cast {name}", {{"name", name}});
    return false;
  }
  const auto loadout = loadoutOf(*hero);
  sim::SpellCharacter character = spellCharacterOf(*hero);
  character.loadout = loadout.get();
  if (!sim::SpellUnlocks::isVisibleForCharacter(character, e.id)) {
    _status = fill("{name} is not available to your class", {{"name", name}});
    return false;
  }
  if (e.locked) {
    _status = lockedStatus(name, e);
    return false;
  }
  if (sim::SpellUnlocks::isBlockedOnFloor(character, e.id)) {
    _status = kNightBanner;
    return false;
  }
  if (hero->hp <= 0) {
    _status = "Cannot cast while dead";
    return false;
  }
  if (e.cooldownLeft > 0) {
    // Rounded up, so a spell with 0.2 seconds left reads 1 and not 0.
    _status = fill("{name} ready in {seconds}s",
                   {{"name", name}, {"seconds", std::to_string(static_cast<std::int64_t>(std::ceil(e.cooldownLeft)))}});
    return false;
  }
  if (hero->mana < e.manaCost) {
    _status = fill("Not enough mana ({cost} needed)", {{"cost", std::to_string(e.manaCost)}});
    return false;
  }
  if (e.def->needsTarget) {
    // The two ports differ when they are not set: without the first there is never a target,
    // without the second the range is simply not checked.
    if (!_ports.hasActiveTarget || !_ports.hasActiveTarget()) {
      _status = "Select a target first";
      return false;
    }
    if (_ports.targetInRange && !_ports.targetInRange(e.def->range)) {
      _status = "Target out of range";
      return false;
    }
  }
  if (!_ports.cast(e.id)) {
    // The port answers only yes or no. With the checks above passed, a refused heal is put down to
    // full health, and any other spell gets the general message.
    _status = e.def->kind == sim::SpellKind::heal ? std::string("Already at full health")
                                                  : fill("Could not cast {name}", {{"name", name}});
    return false;
  }
  _status = fill("Cast {name}", {{"name", name}});
  return true;
}

// The result says whether the key belongs to the book, not whether its action worked: a slot key
// pressed on a locked spell binds nothing and still returns true. A closed book claims no key.
bool SpellbookState::onKey(const engine::KeyEvent& event) {
  using engine::LogicalKey;
  if (!_open) return false;
  const LogicalKey key = event.logicalKey;
  const std::optional<int> slot = hotbarSlotForKey(key);
  const bool handled = slot || key == LogicalKey::arrowDown || key == LogicalKey::arrowRight ||
                       key == LogicalKey::arrowUp || key == LogicalKey::arrowLeft || key == LogicalKey::enter ||
                       key == LogicalKey::keyC || key == LogicalKey::escape;
  // Releases and repeats of the book's keys stay in the book as well.
  if (event.type != engine::KeyEventType::down) return handled;
  if (slot) {
    (void)bindToSlot(*slot);
  } else if (key == LogicalKey::arrowDown || key == LogicalKey::arrowRight) {
    step(1);
  } else if (key == LogicalKey::arrowUp || key == LogicalKey::arrowLeft) {
    step(-1);
  } else if (key == LogicalKey::enter) {
    (void)bindPreferred();
  } else if (key == LogicalKey::keyC) {
    (void)castSelected();
  } else if (key == LogicalKey::escape) {
    close();
  }
  return handled;
}

void SpellbookState::tilePressed(std::int64_t spellId) {
  // One press at a time: a second tile is ignored until the first is released or cancelled.
  if (_pressedTile) return;
  _pressedTile = spellId;
  _longPressFired = false;
  _holdLeft = kHoldSeconds;
}

// A release ends in one of three ways. After a long press it does nothing more, as the bind is
// already made; as the second tap on the same tile in time it casts; otherwise it selects the
// spell and starts the wait for a second tap. A release on another tile is ignored and leaves the
// press running.
void SpellbookState::tileReleased(std::int64_t spellId) {
  if (!_pressedTile || *_pressedTile != spellId) return;
  _pressedTile.reset();
  if (_longPressFired) return;
  if (_tapTile == spellId && _tapLeft > 0) {
    // The pair is used up before the cast, so a third quick tap starts a new pair instead of
    // casting again.
    _tapTile.reset();
    _tapLeft = 0;
    // castSelected works on the selection, so the spell has to be selected first.
    select(spellId);
    (void)castSelected();
    return;
  }
  click();
  select(spellId);
  _tapTile = spellId;
  _tapLeft = kDoubleTapSeconds;
}

// Drops the unfinished press only; a first tap already waiting for its second stays.
void SpellbookState::tileCancelled() {
  _pressedTile.reset();
  _holdLeft = 0;
}

void SpellbookState::update(double dt) {
  // A step that is zero, negative or not finite is ignored, so it can neither stretch a timer nor
  // run one out.
  if (!std::isfinite(dt) || dt <= 0) return;
  if (_tapLeft > 0) {
    // Held at exactly 0 once time is up, which is what makes the equality test below reliable.
    _tapLeft = std::max(0.0, _tapLeft - dt);
    if (_tapLeft == 0) _tapTile.reset();
  }
  if (_pressedTile && !_longPressFired) {
    _holdLeft -= dt;
    if (_holdLeft <= 0) {
      // Marks the press as spent, so it binds once however long it is held and its release does
      // nothing. The waiting tap goes too, so a tap before the hold cannot pair with one after it.
      _longPressFired = true;
      _tapTile.reset();
      _tapLeft = 0;
      (void)bindPreferred(*_pressedTile);
    }
  }
}

// The weapon's damage is filled in only for a weapon of the distance family. Otherwise it stays
// empty, which is how the formulas learn that the hero has no ranged weapon. A level below 1
// counts as 1.
SpellHeroNumbers spellHeroNumbersOf(const sim::HeadlessActor& hero, std::int64_t level) {
  SpellHeroNumbers n{.level = std::max<std::int64_t>(1, level),
                     .daggerSkillLevel = hero.combatSkills.levelOf(sim::CombatSkill::dagger)};
  if (sim::CombatSheetAuthority::equippedWeaponFamily(hero) == sim::WeaponFamily::distance) {
    n.rangedWeaponDamage = sim::CombatSheetAuthority::equippedWeaponDamage(hero);
  }
  return n;
}

// No hero reads as 0, the same value entries() takes when it has no proficiency port.
std::int64_t heroEarthProficiency(const sim::HeadlessDungeonState& world, const sim::HeadlessActor* hero) {
  if (hero == nullptr) return 0;
  sim::SpellRulePorts rules;
  return rules.earthProficiency(world, *hero);
}

// None means that the card shows no damage chip at all, which is also the answer for any spell but
// these two.
std::optional<std::pair<std::int64_t, std::int64_t>> weaponSpellDamage(std::int64_t spellId,
                                                                      const SpellHeroNumbers& hero) {
  if (spellId == kShurikenThrowSpell) {
    const sim::DamageRange r = ClientSpellFormulas::shurikenThrowDamageRange(hero);
    if (r.max < 1) return std::nullopt;
    // Keeps the pair ordered and free of negatives: -2 to 4 shows as 0 to 4, and a range that came
    // as 6 to 4 would show as 6 to 6.
    return std::pair{std::max<std::int64_t>(0, r.min), std::max(r.min, r.max)};
  }
  if (spellId == kCutAchillesHeelSpell) {
    // A shot with no spread: the bow's damage as it stands.
    const std::int64_t d = ClientSpellFormulas::cutAchillesHeelDamage(hero);
    if (d < 1) return std::nullopt;
    return std::pair{d, d};
  }
  return std::nullopt;
}

// None for a spell outside the three attack kinds, without a balance row, with a row that deals no
// damage, or whose highest roll is below 1. Channels are among those left out, so their card gets
// a range chip but no damage from here.
std::optional<std::pair<std::int64_t, std::int64_t>> spellBaseDamage(const sim::SpellDef& def, std::int64_t level) {
  using K = sim::SpellKind;
  if (def.kind != K::attackSingle && def.kind != K::attackArea && def.kind != K::attackChain) return std::nullopt;
  const sim::SpellBalanceEntry* entry = sim::SpellBalanceData::entryFor(def.id);
  if (entry == nullptr || !entry->power.hasDamage()) return std::nullopt;
  // The roll the world draws from, with no weapon: a mage's spells take
  // their numbers from the level alone.
  const sim::DamageRange r =
      sim::SpellFormulas::ordinarySpellExpectedRangeForEntry(*entry, std::max<std::int64_t>(1, level), 0);
  if (r.max < 1) return std::nullopt;
  return std::pair{std::max<std::int64_t>(0, r.min), std::max(r.min, r.max)};
}

// The chips come out in the order they are pushed. The third value is set for a lock and for a
// cost the hero cannot pay, the second for extras such as a stun, a speed bonus or the hotkey.
std::vector<SpellbookChip> SpellbookState::chipsFor(const SpellbookEntry& e, std::int64_t mana) {
  std::vector<SpellbookChip> chips;
  if (e.def == nullptr) return chips;
  const sim::SpellDef& d = *e.def;
  if (e.locked) chips.push_back({lockedLine(e), false, true});
  // Mana equal to the cost is enough, the same rule castSelected applies.
  chips.push_back({fill("Mana {cost}", {{"cost", std::to_string(e.manaCost)}}), false, mana < e.manaCost});
  if (d.needsTarget) chips.push_back({"Needs target"});
  using K = sim::SpellKind;
  if (d.kind == K::attackSingle || d.kind == K::attackArea || d.kind == K::attackChain || d.kind == K::channel) {
    chips.push_back({fill("Range {range}", {{"range", std::to_string(d.range)}})});
  }
  if (d.kind == K::attackChain) {
    // The jumps come after the first target, so 3 jumps read "Chains 4".
    chips.push_back({fill("Chains {count}", {{"count", std::to_string(d.chainJumps + 1)}})});
    // Each hop strikes weaker: what the last link takes of the first's blow.
    if (d.chainJumps > 0) {
      // Links count from 0, so the last one's index equals the number of jumps. A share of 0.45
      // reads 45%.
      const auto percent = std::lround(ClientSpellFormulas::chainFalloff(d.chainJumps) * 100);
      chips.push_back({fill("Last link {percent}%", {{"percent", std::to_string(percent)}})});
    }
  }
  if (e.baseDamage) {
    chips.push_back({fill("Damage {min}-{max}", {{"min", std::to_string(e.baseDamage->first)},
                                                 {"max", std::to_string(e.baseDamage->second)}})});
  }
  if (e.healAmount && *e.healAmount > 0) {
    chips.push_back({fill("Heals {amount}", {{"amount", std::to_string(*e.healAmount)}})});
  }
  if (e.cooldownSeconds > 0)
    chips.push_back({fill("Cooldown {seconds}s", {{"seconds", secondsText(e.cooldownSeconds)}})});
  if (d.id == 9009) {
    chips.push_back({fill("Stun {seconds}s", {{"seconds", wholeNumber(d.buffDurationSeconds)}}), true});
  }
  if (d.kind == K::channel) chips.push_back({"Channel", true});
  if (d.kind == K::eot) {
    chips.push_back({fill("{manaPerSecond} mana/2s", {{"manaPerSecond", std::to_string(d.manaPerSecond)}}), true});
  }
  if (d.speedBonus > 0)
    chips.push_back({fill("+{speedBonus}% speed", {{"speedBonus", std::to_string(d.speedBonus)}}), true});
  if (d.lightRadius > 0)
    chips.push_back({fill("Light {lightRadius}", {{"lightRadius", wholeNumber(d.lightRadius)}}), true});
  if (e.boundSlot) chips.push_back({fill("Hotkey {hotkey}", {{"hotkey", hotkeyLabel(*e.boundSlot)}}), true});
  return chips;
}

// Names only what is still lacking. For a spell that opens at level 8 with a node, a hero at level
// 5 reads both conditions and one at level 9 reads only the node.
std::string SpellbookState::lockedLine(const SpellbookEntry& e) {
  const std::string level = std::to_string(e.unlockLevel);
  if (!e.needsSkillNode) return fill("Opens at level {level}", {{"level", level}});
  // A level reached opens nothing without the node: the line names the node.
  if (e.levelReached) return "Opens with its skill node";
  return fill("Opens at level {level} with its skill node", {{"level", level}});
}

// Goes through the same three cases as lockedLine, with the spell's name in front for the status
// line, so a change to the cases belongs in both.
std::string SpellbookState::lockedStatus(const std::string& name, const SpellbookEntry& e) {
  const std::string level = std::to_string(e.unlockLevel);
  if (!e.needsSkillNode) return fill("{name} opens at level {level}", {{"name", name}, {"level", level}});
  if (e.levelReached) return fill("{name} opens with its skill node", {{"name", name}});
  return fill("{name} opens at level {level} with its skill node", {{"name", name}, {"level", level}});
}

std::string SpellbookState::kindLabel(sim::SpellKind kind) {
  switch (kind) {
    case sim::SpellKind::heal:
      return "Healing";
    case sim::SpellKind::attackSingle:
      return "Attack";
    case sim::SpellKind::attackArea:
      return "Area attack";
    case sim::SpellKind::attackChain:
      return "Chain attack";
    case sim::SpellKind::channel:
      return "Channel";
    case sim::SpellKind::buff:
      return "Support";
    case sim::SpellKind::eot:
      return "Effect over time";
  }
  // The switch has no default, so a compiler can warn about a kind that was added and not handled.
  // This line answers for a value outside the enum.
  return "Support";
}

namespace {

// A spell's own sentence, with {seconds} (its lasting time) and {stun} where
// they stand; none for a spell that says what its kind says.
const char* spellSentence(std::int64_t spellId) {
  // The sentences are literals, so the returned pointer stays valid. descriptionFor fills
  // {seconds} and {stun} and no others, so a new placeholder needs its value added there.
  switch (spellId) {
    case 9002:
      return "Strike a target with lightning. Skill nodes add a chance to stun.";
    case 9008:
      return "Strike a target with lightning that jumps between nearby foes. Skill nodes add jumps and a slow.";
    case 9009:
      return "Strike a target with lightning. Skill nodes make it stun.";
    case 9011:
      return "Create an area of vines that harms foes standing in it. Skill nodes add slows, reach and speed for "
             "allies.";
    case 9012:
      return "Create a hailstorm that freezes enemies for {seconds} seconds.";
    case 9013:
      return "Hurl a boulder at a target for heavy earth damage.";
    case 9014:
      return "Strike a target with fire and set them ablaze.";
    case 9015:
      return "Strike a target with ice and slow them briefly.";
    case 9031:
      return "Activate an arcane shield.";
    case 9032:
      return "Become invisible and untargetable while moving faster.";
    case 9033:
      return "Enter stalking mode and become difficult for foes to detect.";
    case 9034:
      return "Heal a player or yourself. Skill nodes make it stronger and can turn healing beyond full health into a "
             "shield.";
    case 9036:
      return "Create a vine wall that blocks movement for {seconds} seconds.";
    case 9038:
      return "Protect yourself from one killing blow.";
    case 9039:
      return "Force nearby foes to target and attack you for {seconds} seconds.";
    case 9040:
      return "Increase your endurance while active.";
    case 9041:
      return "Harden your skin, reducing damage taken while slowing your movement.";
    case 9042:
      return "Gain additional life steal while active.";
    case 9043:
      return "Blast an area with a blood explosion that causes bleeding.";
    case 9044:
      return "Fire a blood missile that causes the target to bleed.";
    case 9045:
      return "Surround yourself with an aura that harms nearby enemies and heals you for {seconds} seconds.";
    case 9046:
      return "Throw a shuriken at a target or a chosen location, slowing what it hits.";
    case 9048:
      return "Fire a heavy shot at a target. Skill nodes make it slow the target's movement.";
    case 9049:
      return "Leap next to a target and strike it. Skill nodes add damage, a landing splash and a slow.";
    case 9050:
      return "Slam the ground, pull foes toward you, and slow them by 50% for {seconds} seconds.";
    case 9051:
      return "Pull nearby enemies toward you and slow them by 60% for {seconds} seconds.";
    case 9052:
      return "Push nearby enemies away from you. Skill nodes add a stun or a slow.";
    case 9053:
      return "Create arrows.";
    case 9054:
      return "Gain an additional melee hit while active.";
    case 9055:
      return "Scorch an area for {seconds} seconds.";
    case 9056:
      return "Create an area that drains enemies and restores your mana for {seconds} seconds.";
    case 9058:
      return "Rain arrows through a cone toward a target.";
    case 9059:
      return "Summon your captured creature.";
    case 9060:
      return "Channel on a full-health monster to consume its soul.";
    case 9061:
      return "Create icy ground that slows creatures by 80% for {seconds} seconds.";
    case 9069:
      return "Mark a ring of fire that erupts after a moment, dealing heavy damage. Burning targets are stunned for "
             "{stun} seconds.";
    case 9070:
      return "Create sharp arrows.";
    case 9071:
      return "Create a Magic Wall Rune charge.";
    case 9072:
      return "Set a hidden trap under your feet for {seconds} seconds. Your spell and bow hits charge the foes they "
             "strike; the first foe to step on the trap takes a blast that grows with its charges. Each charge spends "
             "mana when the trap goes off. Cast again to remove the trap.";
    default:
      // Null sends descriptionFor on to the general sentence for the spell's kind.
      return nullptr;
  }
}

}  // namespace

std::string SpellbookState::descriptionFor(const sim::SpellDef& def) {
  if (const char* sentence = spellSentence(def.id)) {
    // Looked up for the fire pillar whatever spell is described. Only a sentence that holds {stun}
    // shows it, since fill passes over a name it does not find; without such an effect it reads 0.
    const auto stun = sim::crowdControlForSpell(sim::spell_ids::firePillar, true);
    return fill(sentence,
                {{"seconds", wholeNumber(def.buffDurationSeconds)}, {"stun", wholeNumber(stun ? stun->seconds : 0)}});
  }
  switch (def.kind) {
    case sim::SpellKind::heal:
      return "Restore health.";
    case sim::SpellKind::attackSingle:
      return "Strike a target.";
    case sim::SpellKind::attackArea:
      return "Attack an area.";
    case sim::SpellKind::attackChain:
      return "Strike several nearby targets.";
    case sim::SpellKind::channel:
      return "Channel an ongoing spell effect.";
    case sim::SpellKind::buff:
      return "Apply a helpful effect.";
    case sim::SpellKind::eot:
      return "Maintain an ongoing effect.";
  }
  return "Apply a helpful effect.";
}

// Adds up the rows of slot cells and the gaps of 6 between them. The column count is a divisor, so
// it must not be 0.
double SpellbookState::gridHeight(double width) {
  const int columns = gridColumns(width);
  // Division rounded up, so a part-filled last row still counts: 10 slots in 4 columns would give
  // (10 + 3) / 4 = 3 rows.
  const int rows = (kSlots + columns - 1) / columns;
  const double aspect = columns == 10 ? 0.95 : 1.05;
  // The gaps come off the width first, and dividing by the aspect turns a cell's width into its
  // height. At 339 wide with 5 columns, (339 - 24) / 5 is 63, and 63 / 1.05 is 60; two such rows
  // and their gap make 126.
  const double cell = (width - (columns - 1) * 6.0) / columns / aspect;
  // The height stays between 88 and 280 even when the width is too small to hold the gaps.
  return std::clamp(cell * rows + (rows - 1) * 6.0, 88.0, 280.0);
}

}  // namespace quill::client
