#pragma once
// Item balance rows a combat test stores for itself, cleared when it ends so
// the next test starts from the catalog it loads.
#include <cstdint>
#include <utility>
#include <vector>

#include "imports/item_balance.h"

namespace quill::sim::testing {

struct ProvisionalItems {
  ProvisionalItems() = default;
  ~ProvisionalItems() { ItemBalanceData::clear(); }
  ProvisionalItems(const ProvisionalItems&) = delete;
  ProvisionalItems& operator=(const ProvisionalItems&) = delete;

  // A plain row; a weapon is a sword.
  static void add(std::int64_t id, ItemKind kind, std::int64_t damage) {
    ItemBalanceEntry e;
    e.id = id;
    e.kind = kind;
    e.damage = damage;
    if (kind == ItemKind::weapon) e.weaponFamily = "sword";
    ItemBalanceData::storeProvisional(e);
  }
  // A bow of 20 that shoots arrows of 2, the arrows with `onHit`.
  static void addBowAndArrows(std::int64_t bowId, std::int64_t arrowsId, std::vector<AmmoOnHitEffect> onHit = {}) {
    ItemBalanceEntry bow;
    bow.id = bowId;
    bow.kind = ItemKind::weapon;
    bow.damage = 20;
    bow.usesAmmo = true;
    bow.weaponFamily = "distance";
    ItemBalanceData::storeProvisional(bow);
    ItemBalanceEntry arrows;
    arrows.id = arrowsId;
    arrows.kind = ItemKind::ammo;
    arrows.damage = 2;
    arrows.onHit = std::move(onHit);
    ItemBalanceData::storeProvisional(arrows);
  }
};

}  // namespace quill::sim::testing
