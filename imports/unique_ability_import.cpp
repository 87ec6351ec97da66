/*
 * Reads the pack's unique ability file, checks its rows and hands out the parsed document as a
 * whole. One state shared by the process holds the memoised load, the document and a revision
 * number; load and reset change it, and the other methods read it. A new document is published
 * after its last row has passed, so a rejected file leaves the document and the revision as they
 * were.
 */
#include "imports/unique_ability_import.h"

#include <nlohmann/json.hpp>
#include <set>

#include "imports/content_json.h"
#include "imports/memoised_load.h"
#include "sim/core/asset_bundle.h"
#include "sim/items/unique_weapon_ability.h"

namespace quill::sim {
namespace {

struct UniqueState {
  MemoisedLoad load{LoadFlavour::strict};
  std::shared_ptr<const Json> document;
  std::uint64_t revision = 0;
};

UniqueState& uniqueState() {
  static UniqueState s;
  return s;
}

}  // namespace

void UniqueAbilityImport::load() {
  uniqueState().load.run([] {
    // A pack without the file grants no unique abilities; one with a broken
    // file fails below, naming the row.
    std::string text;
    // Just the not-found error counts as an empty pack; any other error from the read leaves the
    // lambda and fails the load.
    try {
      text = applicationAssetBundle().readText(path);
    } catch (const AssetNotFoundError&) {
      // A missing file is a successful load with a null document, so readers must expect null even
      // when isLoaded is true.
      uniqueState().document.reset();
      ++uniqueState().revision;
      return true;
    }
    auto doc = std::make_shared<Json>(parseContentJson(text, path));
    if (!doc->is_object()) throw ContentError(std::string(path) + ": the top level must be an object");
    const Json* list = nullptr;
    try {
      list = readList(*doc, "abilities");
    } catch (...) {
      rethrowInRecord(path, "top level");
    }
    // An empty list passes; a missing one does not.
    if (list == nullptr || !list->is_array())
      throw ContentError(std::string(path) + ": top level: \"abilities\" must be a list");
    std::set<std::int64_t> seen;
    std::size_t index = 0;
    for (const Json& row : *list) {
      // Made outside the try block so that the catch below can name the row.
      const std::string label = recordLabel(row, "ability", index++);
      try {
        if (!row.is_object()) throw ContentError("must be an object");
        const auto id = readWholeInt(row, "itemClassId");
        if (!id) throw ContentError("missing \"itemClassId\"");
        if (!seen.insert(*id).second) throw ContentError("item class " + std::to_string(*id) + " listed twice");
        (void)readString(row, "label");
        (void)readString(row, "element");
        (void)readString(row, "groundSlamBonusElement");
        (void)readBool(row, "soulbind");
// The values read here are thrown away: the calls are made for the error a wrongly typed value
// raises.
#define QUILL_CHECK(name) (void)readDouble(row, #name);
        QUILL_UNIQUE_ABILITY_NUMBERS(QUILL_CHECK)
#undef QUILL_CHECK
      } catch (...) {
        rethrowInRecord(path, label);
      }
    }
    // Replaces the pointer and leaves the old object alone, so a reader that still holds the
    // earlier document can finish with it.
    uniqueState().document = std::move(doc);
    ++uniqueState().revision;
    return true;
  });
}

bool UniqueAbilityImport::isLoaded() {
  return uniqueState().load.loaded();
}
const std::string& UniqueAbilityImport::lastError() {
  return uniqueState().load.lastError();
}

std::shared_ptr<const Json> UniqueAbilityImport::document() {
  return uniqueState().document;
}

std::uint64_t UniqueAbilityImport::revision() noexcept {
  return uniqueState().revision;
}

// The revision counts on instead of returning to 0; otherwise a reader that last saw 1 would take
// the next load's 1 for the same document.
void UniqueAbilityImport::reset() {
  uniqueState().load.reset();
  uniqueState().document.reset();
  ++uniqueState().revision;
}

}  // namespace quill::sim
