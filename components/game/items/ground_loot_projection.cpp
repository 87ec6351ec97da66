#include "components/game/items/ground_loot_projection.h"

#include <algorithm>
#include <unordered_set>

#include "components/game/items/item.h"
#include "components/game/lighting/darkness_compositor.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/shared_payloads.h"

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

}  // namespace

void GroundLootProjection::insert(GroundItemView view) {
  view.revision = ++_revision;
  const auto it = _entries.find(view.lootKey);
  if (it != _entries.end()) {
    it->second = std::move(view);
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
  view.item = groundItemFor(view, &e);
  insert(std::move(view));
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
  insert(std::move(view));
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
