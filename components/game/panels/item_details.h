#pragma once
// What the item details card shows of one bag, gear or stash item: its name,
// kind, stat lines, requirement, how it compares with what is worn, its
// unique and binding marks; and which actions the card offers for it.
// Qt-free: the card is drawn from this, and its rules are tested without it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/panels/shard_texts.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

struct ItemStatLine {
  std::string label;
  std::string value;
  bool accent = true;
  bool operator==(const ItemStatLine&) const = default;
};

struct ItemDetailsViewData {
  std::string name;
  std::string kindLabel;
  std::int64_t artClassId = 0;
  bool equipped = false;
  std::int64_t enhanceLevel = 0;
  std::int64_t materialTier = 0;
  std::vector<ItemStatLine> statLines;
  // The worn item this one would replace and how the main stat changes, for
  // a bag or stash item that can be worn.
  std::vector<ItemStatLine> comparisonLines;
  // What the item's unique ability, or each rite of a crafted item, does:
  // one card each.
  std::vector<std::string> abilityLines;
  // What the shards in the item's sockets bless it with, an open socket,
  // or what a shard item would grant: one banner each.
  std::vector<ShardPassiveDisplay> passiveLines;
  std::optional<std::string> footnote;
  bool unique = false;
  std::optional<std::string> boundAccountName;

  struct Options {
    bool equipped = false;
    std::optional<std::string> footnote;
    // The world's regeneration factor, which the regeneration lines are shown at.
    double regenMultiplier = 1.0;
  };
  // A bag or gear item of the hero; the hero's gear gives the comparison.
  [[nodiscard]] static ItemDetailsViewData fromItem(const sim::HeadlessInventoryEntry& item,
                                                    const sim::HeadlessActor* hero, const Options& options);
  // A stash entry: its binding is shown.
  [[nodiscard]] static ItemDetailsViewData fromStashEntry(const sim::HeadlessInventoryEntry& entry,
                                                          const sim::HeadlessActor* hero);
  // The one-line summary: "label value" per stat line, then each shard
  // passive's title, joined by " - "; else the kind.
  [[nodiscard]] std::string bindSubtitle() const;
};

// "Left": the wear time taken up to whole seconds, "1m 0s" from a minute on.
[[nodiscard]] std::string wearTimeLabel(double seconds);

// The picture beside an action's label. What a use does shows in its own:
// an open book learns, a folded map reads, an open story book is a scroll,
// a bolt a rune, a glass everything drunk.
enum class ItemActionIcon { unequip, use, equip, deposit, withdraw, bind, drop, gemHint, learn, read, scroll, rune };
// The icon font's glyph of each picture.
[[nodiscard]] char16_t itemActionGlyph(ItemActionIcon icon);
// The picture of the item's Use (or Read, or Learn).
[[nodiscard]] ItemActionIcon itemUseIcon(const sim::HeadlessInventoryEntry& item);

struct ItemDetailsAction {
  std::string label;
  ItemActionIcon icon = ItemActionIcon::use;
  std::function<void()> onPressed;
  bool primary = false;
  bool destructive = false;
};

struct ItemDetailsHandlers {
  bool equipped = false;
  std::function<void()> onDeposit;
  std::function<void()> onDrop;
  std::function<void()> onEquip;
  std::function<void()> onGemHint;
  std::function<void()> onUnequip;
  std::function<void()> onUse;
  // Reads a scorched chart.
  std::function<void()> onRead;
  std::function<void()> onWithdraw;
  // Puts the item on a hotbar slot (through the bind popup).
  std::function<void()> onBind;
};
// Whether the hotbar keeps an item of the class as an item: "Bind" is offered only then.
[[nodiscard]] bool hotbarHoldsItemClass(std::int64_t itemClassId);
// The card's actions in display order; an action whose handler is not given is left out.
[[nodiscard]] std::vector<ItemDetailsAction> itemDetailsActions(const sim::HeadlessInventoryEntry& item,
                                                                const ItemDetailsHandlers& handlers);

}  // namespace quill::client
