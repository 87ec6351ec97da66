/*
 * Turns the player's hotbar edits into whole-bar intents and tracks those still awaiting an
 * answer. An edit copies the bar from the hero's record, changes the copy and passes it to send(),
 * which submits it. Where holdUntilAnswered is set, send() also queues the expected result in
 * _unanswered and has it written to the record; answered() then checks replies against the front
 * of that queue. Picks for the next bind stay here and are never submitted. The ports may be
 * unset, so each is tested before it is called.
 */
#include "components/game/hud/action_bar_state.h"

#include <algorithm>

#include "components/game/bridge/solo_world.h"
#include "imports/item_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

bool inRange(int slot) {
  return slot >= 0 && slot < ActionBarState::kSlots;
}

// Stacks of these count whole; any other item is one unit however it is stored.
bool countsByStack(std::int64_t itemClassId) {
  // Without a catalog entry the item's kind is unknown, and the potion policy alone decides
  // whether its stack counts.
  const sim::ItemData* def = sim::ItemImport::byId(itemClassId);
  if (def == nullptr) return sim::InventoryPotionPolicy::isPotionClass(itemClassId);
  return def->kind == sim::ItemKind::ammo || def->kind == sim::ItemKind::healing || def->kind == sim::ItemKind::rune;
}

// A negative stored count is taken as zero. An item that does not count by stack is one unit even
// if its entry says 5.
std::int64_t unitsOf(const sim::HeadlessInventoryEntry& entry) {
  return countsByStack(entry.itemClassId) ? std::max<std::int64_t>(0, entry.count) : 1;
}

}  // namespace

// Sanitizes on every read, and callers index the result up to slot 9 without a further check, so
// it has to hold all ten slots.
sim::HotbarSlots ActionBarState::slots() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return sim::HotbarSlots(kSlots);
  return sim::HotbarAuthority::sanitize(hero->hotbarItemIds);
}

std::optional<std::int64_t> ActionBarState::slot(int index) const {
  if (!inRange(index)) return std::nullopt;
  return slots()[static_cast<std::size_t>(index)];
}

std::optional<std::int64_t> ActionBarState::potionBind(sim::PotionCarryKind kind) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return std::nullopt;
  return kind == sim::PotionCarryKind::health ? hero->hotbarHealthPotionItemId : hero->hotbarManaPotionItemId;
}

// The potion binds travel with every change and setsPotionBinds is always true. A caller that
// changes slots alone must therefore pass the current binds, since an empty one is sent as empty.
void ActionBarState::send(const sim::HotbarSlots& slots, std::optional<std::int64_t> health,
                          std::optional<std::int64_t> mana) {
  if (!_ports.submit) {
    changed();
    return;
  }
  sim::SetHotbarIntent intent;
  intent.actorId = kLocalActorId;
  intent.slots = slots;
  intent.healthPotionItemId = health;
  intent.manaPotionItemId = mana;
  intent.setsPotionBinds = true;
  _ports.submit(intent);
  if (_ports.holdUntilAnswered) {
    // As the world will keep it, so that its answer is known for this bar's.
    sim::HotbarUpdatedEvent held{kLocalActorId, sim::HotbarAuthority::sanitize(slots),
                                 sim::HotbarAuthority::sanitizeHealthPotionBind(health),
                                 sim::HotbarAuthority::sanitizeManaPotionBind(mana)};
    // A server that never answers (a link lost on the way) leaves no more
    // than a few behind; the next answer that matches none lets them go.
    constexpr std::size_t kMaxUnanswered = 32;
    // Drops the oldest expectation once 32 wait, which bounds the queue when no answers come.
    if (_unanswered.size() >= kMaxUnanswered) _unanswered.pop_front();
    _unanswered.push_back(held);
    _ports.holdUntilAnswered(held);
  }
  changed();
}

// With bars A and B on their way, the answer to A matches the front and is removed, but it has
// just put A into the record, so B is held again. The answer to B then empties the queue and the
// record stands.
void ActionBarState::answered(const sim::HotbarUpdatedEvent& event) {
  // Where nothing is held the queue stays empty, so each answer ends here.
  if (_unanswered.empty()) return;
  const sim::HotbarUpdatedEvent& first = _unanswered.front();
  // The queued bar was sanitized when it was sent, so the incoming slots are sanitized too before
  // the two are compared.
  const bool ours = sim::HotbarAuthority::sanitize(event.slots) == first.slots &&
                    event.healthPotionItemId == first.healthPotionItemId &&
                    event.manaPotionItemId == first.manaPotionItemId;
  if (!ours) {
    // The world kept something else (it dropped an id, or the bar came from
    // elsewhere): its word holds, and what was on its way is its to answer.
    _unanswered.clear();
    changed();
    return;
  }
  _unanswered.pop_front();
  // Takes the newest bar, not the next in line, because that is the one holding all the player's
  // edits so far.
  if (!_unanswered.empty() && _ports.holdUntilAnswered) _ports.holdUntilAnswered(_unanswered.back());
  changed();
}

void ActionBarState::bindItem(std::int64_t id, int slot) {
  // Checked before the slot is used: a potion goes to its own key and the requested slot is left
  // as it was.
  if (const auto kind = sim::InventoryPotionPolicy::carryKindFor(id)) {
    bindPotionItem(id, *kind);
    return;
  }
  const int target = std::clamp(slot, 0, kSlots - 1);
  sim::HotbarSlots next = slots();
  next[static_cast<std::size_t>(target)] = id;
  // The pick was meant for the next bind, and this is it, so both kinds of pick are let go.
  _selectedSlot.reset();
  _selectedPotionBind.reset();
  send(next, potionBind(sim::PotionCarryKind::health), potionBind(sim::PotionCarryKind::mana));
}

void ActionBarState::bindPotionItem(std::int64_t itemClassId, sim::PotionCarryKind kind) {
  // Keeps a mana potion off the health key and the reverse; an item that is no potion matches
  // neither kind.
  if (sim::InventoryPotionPolicy::carryKindFor(itemClassId) != kind) return;
  std::optional<std::int64_t> health = potionBind(sim::PotionCarryKind::health);
  std::optional<std::int64_t> mana = potionBind(sim::PotionCarryKind::mana);
  (kind == sim::PotionCarryKind::health ? health : mana) = itemClassId;
  _selectedSlot.reset();
  _selectedPotionBind.reset();
  send(slots(), health, mana);
}

void ActionBarState::clearSlot(int slot) {
  if (!inRange(slot)) return;
  sim::HotbarSlots next = slots();
  next[static_cast<std::size_t>(slot)].reset();
  // A pick on another slot survives the clearing.
  if (_selectedSlot == slot) _selectedSlot.reset();
  send(next, potionBind(sim::PotionCarryKind::health), potionBind(sim::PotionCarryKind::mana));
}

void ActionBarState::setSlots(const sim::HotbarSlots& slots) {
  send(sim::HotbarAuthority::sanitize(slots), potionBind(sim::PotionCarryKind::health),
       potionBind(sim::PotionCarryKind::mana));
}

void ActionBarState::clearAll() {
  _selectedSlot.reset();
  send(sim::HotbarSlots(kSlots), potionBind(sim::PotionCarryKind::health), potionBind(sim::PotionCarryKind::mana));
}

// The target may be empty, in which case the swap simply moves the id. Just the source has to be
// filled.
bool ActionBarState::moveSlot(int from, int to) {
  if (!inRange(from) || !inRange(to) || from == to) return false;
  sim::HotbarSlots next = slots();
  if (!next[static_cast<std::size_t>(from)]) return false;
  std::swap(next[static_cast<std::size_t>(from)], next[static_cast<std::size_t>(to)]);
  send(next, potionBind(sim::PotionCarryKind::health), potionBind(sim::PotionCarryKind::mana));
  return true;
}

void ActionBarState::clearPotionBind(sim::PotionCarryKind kind) {
  std::optional<std::int64_t> health = potionBind(sim::PotionCarryKind::health);
  std::optional<std::int64_t> mana = potionBind(sim::PotionCarryKind::mana);
  (kind == sim::PotionCarryKind::health ? health : mana).reset();
  send(slots(), health, mana);
}

void ActionBarState::selectSlot(int slot) {
  if (!inRange(slot)) return;
  // Picking the same slot twice lets it go: 3, then 3 again, leaves none picked.
  _selectedSlot = _selectedSlot == slot ? std::nullopt : std::optional<int>(slot);
  changed();
}

void ActionBarState::selectPotionBind(sim::PotionCarryKind kind) {
  _selectedPotionBind = _selectedPotionBind == kind ? std::nullopt : std::optional<sim::PotionCarryKind>(kind);
  // Picking a potion key drops a picked slot, so the next bind is not aimed at both.
  _selectedSlot.reset();
  changed();
}

std::optional<int> ActionBarState::slotIndexOf(std::int64_t id) const {
  const sim::HotbarSlots now = slots();
  for (int i = 0; i < kSlots; ++i) {
    if (now[static_cast<std::size_t>(i)] == id) return i;
  }
  return std::nullopt;
}

// The test for an existing copy comes first, so learning a spell again neither adds a second one
// nor moves the first.
void ActionBarState::tryAutoBindSpell(std::int64_t spellId) {
  if (slotIndexOf(spellId)) return;
  const sim::HotbarSlots now = slots();
  const auto empty = std::find(now.begin(), now.end(), std::nullopt);
  if (empty == now.end()) return;
  // Goes through bindItem(), so an automatic bind also lets go of any pick the player had made.
  bindItem(spellId, static_cast<int>(empty - now.begin()));
}

void ActionBarState::tapSlot(int slot) {
  if (!inRange(slot)) return;
  const std::optional<std::int64_t> id = this->slot(slot);
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  // Spells skip the bag count, which is always 0 for them and would make each one look used up. An
  // item that is worn with none left in the bag counts as nothing to use, so a tap picks its slot.
  const bool nothingToUse = !id || (!isSpellId(*id) && (hero == nullptr || countInInventory(*hero, *id) < 1));
  if (nothingToUse) {
    selectSlot(slot);
    return;
  }
  // The revision moves when the use succeeded; a refused one leaves it alone.
  if (_ports.activate && _ports.activate(slot)) changed();
}

void ActionBarState::tapPotionSlot(sim::PotionCarryKind kind) {
  // Comes before the carried count, so a tap during the cooldown neither drinks nor picks the key.
  // An unset port means no waiting.
  if (_ports.potionCooldownSeconds && _ports.potionCooldownSeconds() > 0) return;
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr || potionCarriedCount(*hero, kind) < 1) {
    selectPotionBind(kind);
    return;
  }
  if (_ports.drinkPotion && _ports.drinkPotion(kind)) changed();
}

std::string ActionBarState::hotkeyLabel(int slot) {
  if (!inRange(slot)) return {};
  return std::to_string((slot + 1) % 10);
}

std::int64_t ActionBarState::countInInventory(const sim::HeadlessActor& hero, std::int64_t id) {
  if (isSpellId(id)) return 0;
  std::int64_t n = 0;
  for (const sim::HeadlessInventoryEntry& entry : hero.inventory) {
    if (entry.itemClassId == id) n += unitsOf(entry);
  }
  return n;
}

// Worn ammunition adds its whole stack, other worn items one per equipment slot: 20 arrows in the
// bag and 30 worn make 50, and the same ring on two fingers adds 2.
std::int64_t ActionBarState::ownedCount(const sim::HeadlessActor& hero, std::int64_t id) {
  if (isSpellId(id)) return 0;
  std::int64_t n = countInInventory(hero, id);
  for (const auto& [slot, entry] : hero.equipment) {
    if (entry.itemClassId != id) continue;
    const sim::ItemData* def = sim::ItemImport::byId(id);
    n += def != nullptr && def->kind == sim::ItemKind::ammo ? std::max<std::int64_t>(0, entry.count) : 1;
  }
  return n;
}

bool ActionBarState::isEquipped(const sim::HeadlessActor& hero, std::int64_t id) {
  if (isSpellId(id)) return false;
  return std::any_of(hero.equipment.begin(), hero.equipment.end(),
                     [id](const auto& slot) { return slot.second.itemClassId == id; });
}

// Matches by kind rather than by id, so different potion classes of one kind add up together,
// whichever of them is bound to the key.
std::int64_t ActionBarState::potionCarriedCount(const sim::HeadlessActor& hero, sim::PotionCarryKind kind) {
  std::int64_t n = 0;
  for (const sim::HeadlessInventoryEntry& entry : hero.inventory) {
    if (sim::InventoryPotionPolicy::carryKindFor(entry.itemClassId) == kind) n += unitsOf(entry);
  }
  return n;
}

}  // namespace quill::client
