#include "components/game/items/ground_loot_projection.h"

#include <algorithm>
#include <unordered_set>

#include "components/game/items/item.h"
#include "components/game/lighting/darkness_compositor.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/progression/weapon_upgrade.h"

namespace quill::client {
namespace {

// A pile's count: the currency amount, then the gold, then the count, then 1.
std::int64_t pileCount(std::int64_t currencyAmount, std::int64_t gold, std::int64_t count) {
  if (currencyAmount > 0) return currencyAmount;
  if (gold > 0) return gold;
  return count > 0 ? count : 1;
}

engine::Vector2 tileTopLeft(std::int64_t x, std::int64_t y) {
  return engine::Vector2(static_cast<double>(x) * Item::kSize, static_cast<double>(y) * Item::kSize);
}

std::shared_ptr<Item> groundItemFor(const GroundItemView& view, const sim::GroundLootSpawnedEvent* e) {
  const engine::Vector2 at = tileTopLeft(view.tileX, view.tileY);
  std::shared_ptr<Item> item;
  if (view.isCurrency) {
    const std::int64_t classId = GroundLootProjection::displayClassId(view);
    item = ItemFactory::createCurrencyPile(view.count, GoldPile::metalForClassId(classId), at, classId);
  } else {
    ItemCreateOptions options{.position = at, .count = view.count};
    if (e != nullptr) {
      options.enhanceLevel = e->enhanceLevel;
      if (e->attackElement) options.attackElement = damageElementFromName(*e->attackElement);
      options.appliedShardClassIds = e->appliedShardClassIds;
    }
    item = ItemFactory::create(view.itemClassId, true, options);
  }
  item->lootKey = view.lootKey;
  if (e != nullptr) {
    item->itemInstanceId = e->itemInstanceId;
    item->wearRemainingSeconds = e->wearRemainingSeconds;
    // A restored instance keeps the tier the world gives it.
    if (e->materialTier > 0) item->materialTier = e->materialTier;
    if (e->craft) item->craftLook = e->craft->look;
  }
  return item;
}

// Whether a spawn for a known key shows the same thing as the item on the
// ground: the same class (or coins of the same metal), and for a weapon the
// same enhancement and element, which its art and light follow.
bool showsSameThing(const Item& item, const GroundItemView& view, const sim::GroundLootSpawnedEvent& e) {
  if (view.isCurrency) {
    const auto* pile = dynamic_cast<const GoldPile*>(&item);
    return pile != nullptr && pile->metal == GoldPile::metalForClassId(GroundLootProjection::displayClassId(view));
  }
  if (dynamic_cast<const GoldPile*>(&item) != nullptr || item.classID() != view.itemClassId) return false;
  if (const auto* weapon = dynamic_cast<const Weapon*>(&item)) {
    const std::optional<DamageElement> element =
        e.attackElement ? std::optional<DamageElement>(damageElementFromName(*e.attackElement)) : std::nullopt;
    if (weapon->enhanceLevel != sim::WeaponUpgrade::clampEnhance(e.enhanceLevel)) return false;
    if (element && *element != DamageElement::physical && weapon->attackElement != element) return false;
  }
  return true;
}

// A later spawn of the same loot changes the item on the ground in place:
// its count or amount, where it lies and what the world tells of it.
void updateFromSpawn(Item& item, const GroundItemView& view, const sim::GroundLootSpawnedEvent& e) {
  item.position = tileTopLeft(view.tileX, view.tileY);
  if (item.light) item.light->position = item.position;
  if (auto* pile = dynamic_cast<GoldPile*>(&item)) {
    pile->amount = view.count;
    return;
  }
  if (auto* stack = dynamic_cast<StackingItem*>(&item)) stack->count = view.count;
  item.itemInstanceId = e.itemInstanceId;
  item.wearRemainingSeconds = e.wearRemainingSeconds;
  item.appliedShardClassIds = e.appliedShardClassIds;
  if (e.materialTier > 0) item.materialTier = e.materialTier;
  if (e.craft) item.craftLook = e.craft->look;
}

}  // namespace

void GroundLootProjection::insert(GroundItemView view, bool toTop) {
  view.revision = ++_revision;
  const auto it = _entries.find(view.lootKey);
  if (it != _entries.end()) {
    it->second = std::move(view);
    if (toTop) {
      const std::string& key = it->first;
      _arrival.erase(std::find(_arrival.begin(), _arrival.end(), key));
      _arrival.push_back(key);
    }
    return;
  }
  _arrival.push_back(view.lootKey);
  _entries.emplace(view.lootKey, std::move(view));
  while (_entries.size() > kMaxEntries && !_arrival.empty()) {
    _entries.erase(_arrival.front());
    _arrival.pop_front();
  }
}

void GroundLootProjection::spawn(const sim::GroundLootSpawnedEvent& e) {
  if (e.lootKey.empty()) return;
  GroundItemView view{
      .lootKey = e.lootKey,
      .floorId = e.floorId,
      .tileX = e.tileX,
      .tileY = e.tileY,
      .itemClassId = e.itemClassId,
      .count = e.isCurrency ? pileCount(e.currencyAmount, e.gold, e.count) : std::max<std::int64_t>(1, e.count),
      .isCurrency = e.isCurrency,
      .reservedFor = e.reservedFor};
  const GroundItemView* old = byKey(e.lootKey);
  if (old != nullptr && old->item && showsSameThing(*old->item, view, e)) {
    view.item = old->item;
    updateFromSpawn(*view.item, view, e);
  } else {
    view.item = groundItemFor(view, &e);
  }
  // Loot that comes to a tile anew, or shows as something else, lies on top
  // of that tile's pile; a count that changes in place keeps its place.
  const bool toTop = old != nullptr && (old->floorId != view.floorId || old->tileX != view.tileX ||
                                        old->tileY != view.tileY || old->item != view.item);
  insert(std::move(view), toTop);
}

void GroundLootProjection::relocate(const sim::GroundLootRelocatedEvent& e) {
  GroundItemView view;
  if (const GroundItemView* old = byKey(e.lootKey)) view = *old;
  view.lootKey = e.lootKey;
  view.floorId = e.floorId;
  view.tileX = e.tileX;
  view.tileY = e.tileY;
  view.itemClassId = e.itemClassId;
  view.isCurrency = e.isCurrency;
  view.count = e.isCurrency ? pileCount(e.currencyAmount, e.gold, e.count) : std::max<std::int64_t>(1, e.count);
  if (view.lootKey.empty()) return;
  // The same thing moved keeps what its spawn told of it; anything else is made anew.
  if (view.item && view.item->classID() == (view.isCurrency ? displayClassId(view) : view.itemClassId) &&
      view.item->stackCount() == (view.isCurrency ? 1 : view.count)) {
    view.item->position = tileTopLeft(view.tileX, view.tileY);
    if (view.item->light) view.item->light->position = view.item->position;
    if (auto* pile = dynamic_cast<GoldPile*>(view.item.get())) pile->amount = view.count;
  } else {
    // What a move tells of the item; the rest comes with its next spawn.
    sim::GroundLootSpawnedEvent told;
    told.attackElement = e.attackElement;
    told.enhanceLevel = e.enhanceLevel;
    told.materialTier = e.materialTier;
    view.item = groundItemFor(view, &told);
  }
  // Moved loot is put down anew, on top of whatever lies where it lands.
  insert(std::move(view), true);
}

void GroundLootProjection::remove(const sim::LootRemovedFromGroundEvent& e) {
  remove(e.lootKey);
}

void GroundLootProjection::remove(const std::string& lootKey) {
  if (_entries.erase(lootKey) == 0) return;
  _arrival.erase(std::find(_arrival.begin(), _arrival.end(), lootKey));
}

void GroundLootProjection::reconcileFloor(std::int64_t floorId,
                                          const std::vector<sim::GroundLootSpawnedEvent>& snapshot) {
  std::unordered_set<std::string> listed;
  for (const auto& e : snapshot) {
    listed.insert(e.lootKey);
    spawn(e);
  }
  std::vector<std::string> gone;
  for (const auto& [key, view] : _entries) {
    if (view.floorId == floorId && !listed.contains(key)) gone.push_back(key);
  }
  for (const std::string& key : gone) remove(key);
}

void GroundLootProjection::clear() {
  _entries.clear();
  _arrival.clear();
}

const GroundItemView* GroundLootProjection::byKey(const std::string& lootKey) const {
  const auto it = _entries.find(lootKey);
  return it == _entries.end() ? nullptr : &it->second;
}

std::vector<const GroundItemView*> GroundLootProjection::onFloor(std::int64_t floorId) const {
  std::vector<const GroundItemView*> out;
  for (const std::string& key : _arrival) {
    const GroundItemView& v = _entries.at(key);
    if (v.floorId == floorId) out.push_back(&v);
  }
  return out;
}

std::vector<const GroundItemView*> GroundLootProjection::at(std::int64_t floorId, std::int64_t tileX,
                                                            std::int64_t tileY) const {
  std::vector<const GroundItemView*> out;
  for (const GroundItemView* v : onFloor(floorId)) {
    if (v->tileX == tileX && v->tileY == tileY) out.push_back(v);
  }
  return out;
}

std::int64_t GroundLootProjection::displayClassId(const GroundItemView& item) {
  if (item.itemClassId > 0) return item.itemClassId;
  return item.isCurrency ? 2151 : 0;
}

bool GroundLootProjection::lockedFor(const GroundItemView& item, const std::vector<std::string>& localIdentities) {
  if (!item.reservedFor || item.reservedFor->empty()) return false;
  return std::find(localIdentities.begin(), localIdentities.end(), *item.reservedFor) == localIdentities.end();
}

}  // namespace quill::client
