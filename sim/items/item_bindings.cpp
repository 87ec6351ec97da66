/*
 * Judges binding by two separate facts: the class decides whether an entry is bound, the stored
 * key decides to whom. An entry of a bound class without a key therefore passes actorOwnsBinding
 * for every actor, yet canDropEntry still refuses it.
 */
#include "sim/items/item_bindings.h"

#include "sim/core/text.h"
#include "sim/items/item_class_lookups.h"

namespace quill::sim {
std::string bindingAccountKey(const HeadlessActor& actor) {
  if (actor.accountId) {
    // An id of blanks alone trims to empty and falls through to the name, so the key is not blank
    // merely because the id was.
    std::string id(trimAscii(*actor.accountId));
    if (!id.empty()) return id;
  }
  return actor.name;
}

bool isBoundEntry(const HeadlessInventoryEntry& entry) {
  return BoundItemClasses::isBoundClass(entry.itemClassId);
}

std::optional<std::string> bindingOf(const HeadlessInventoryEntry& entry) {
  if (!isBoundEntry(entry) || !entry.boundPlayerName || entry.boundPlayerName->empty()) return std::nullopt;
  return entry.boundPlayerName;
}

bool canDropEntry(const HeadlessInventoryEntry& entry) {
  return !isBoundEntry(entry);
}

bool actorOwnsBinding(const HeadlessActor& actor, const HeadlessInventoryEntry& entry) {
  const auto binding = bindingOf(entry);
  return !binding || *binding == bindingAccountKey(actor);
}

bool reservedForAnother(const std::optional<std::string>& reservedFor, const HeadlessActor& actor) {
  return reservedFor && !reservedFor->empty() && *reservedFor != bindingAccountKey(actor);
}

}  // namespace quill::sim
