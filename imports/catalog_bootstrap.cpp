/*
 * Loads the game's content files in a fixed order and reports which of them failed.
 * CatalogBootstrap runs the importers every mode needs, and the class and quest importers defined
 * here do their reading inside a MemoisedLoad, which also answers for their loaded state and last
 * error. Strict steps let an error out to the caller, while the quest import records failures of
 * its later files and carries on. loadCoopWorldContent sits on top: it runs the boot, then quests,
 * creatures and floors, and finally collects the world files the floor list names.
 */
#include "imports/catalog_bootstrap.h"

#include <nlohmann/json.hpp>

#include "dungeon/dungeon_class.h"
#include "imports/content_json.h"
#include "imports/creature_catalog.h"
#include "imports/dungeon_floors.h"
#include "imports/held_weapon_holds.h"
#include "imports/item_catalog.h"
#include "imports/memoised_load.h"
#include "imports/quest_content.h"
#include "imports/shop_catalog.h"
#include "imports/spell_balance.h"
#include "imports/unique_ability_import.h"
#include "sim/core/asset_bundle.h"

namespace quill::sim {
namespace {

// Shared by all calls of CatalogBootstrap: pending marks a boot in progress, and the hook is null
// until a client installs one.
struct BootState {
  bool pending = false;
  void (*rebuildSpellTable)() = nullptr;
};

BootState& boot() {
  static BootState s;
  return s;
}

MemoisedLoad& classLoad() {
  static MemoisedLoad load{LoadFlavour::strict};
  return load;
}

// The error of a later step is kept apart from the load's own error, since such a step can fail
// while the quests still count as loaded.
struct QuestState {
  MemoisedLoad load{LoadFlavour::lenient};
  QuestContentReaders readers;
  std::string lastStepError;
};

QuestState& quests() {
  static QuestState s;
  return s;
}

template <class Fn>
void orDefault(void (*reader)(const std::string&), Fn fallback, const std::string& text) {
  // A reader that was installed replaces the default entirely: the text goes to one of the two,
  // not to both.
  reader != nullptr ? reader(text) : fallback(text);
}

}  // namespace

void CatalogBootstrap::ensureLoaded() {
  BootState& s = boot();
  // The unique abilities ride along after the five catalogs without being one
  // of them; a file of theirs that failed is read again by the next boot.
  if ((isLoaded() && UniqueAbilityImport::isLoaded()) || s.pending) return;
  // Set before the first importer runs, so a step that calls ensureLoaded again returns at the
  // check above instead of starting the sequence over.
  s.pending = true;
  try {
    ItemImport::load();
    SpellImport::load();
    // Has to follow the spell import, whose balance the table is rebuilt from.
    if (s.rebuildSpellTable != nullptr) s.rebuildSpellTable();
    HeldWeaponHoldImport::load();
    ShopImport::load();
    DungeonClassImport::load();
    UniqueAbilityImport::load();
  } catch (...) {
    // Without this a failed strict step would leave pending set, and later calls would return at
    // once with catalogs still unloaded.
    s.pending = false;
    throw;
  }
  s.pending = false;
}

bool CatalogBootstrap::isLoaded() {
  return ItemImport::isLoaded() && SpellImport::isLoaded() && HeldWeaponHoldImport::isLoaded() &&
         ShopImport::isLoaded() && DungeonClassImport::isLoaded();
}

void CatalogBootstrap::setSpellTableRebuild(void (*rebuild)()) noexcept {
  boot().rebuildSpellTable = rebuild;
}

// The spell table hook stays installed, so the next boot calls it again. Quests are not touched
// here; they have their own reset.
void CatalogBootstrap::reset() {
  boot().pending = false;
  ItemImport::reset();
  SpellImport::reset();
  HeldWeaponHoldImport::reset();
  ShopImport::reset();
  DungeonClassImport::reset();
  UniqueAbilityImport::reset();
}

void DungeonClassImport::load() {
  classLoad().run([] {
    const Json doc = parseContentJson(applicationAssetBundle().readText(path), path);
    if (!doc.is_object()) throw ContentError(std::string(path) + ": the top level must be an object");
    // Stays null when "classes" is absent or null. The file then counts as read and binds an empty
    // set of classes.
    const Json* list = nullptr;
    try {
      list = readList(doc, "classes");
    } catch (...) {
      // The reader's error names just the key; this puts the file and "top level" in front of it.
      rethrowInRecord(path, "top level");
    }
    std::vector<DungeonClassDef> classes;
    if (list != nullptr) {
      std::size_t index = 0;
      for (const Json& element : *list) {
        // Taken before anything can throw, so the handler below labels the right element.
        // Positions count from 0: a second class without an id is reported as "dungeon class #1".
        const std::size_t at = index++;
        try {
          if (!element.is_object()) throw ContentError("a class must be an object");
          classes.push_back(DungeonClassDef::fromJson(element));
        } catch (...) {
          // One bad class ends the whole load, because this throws out of the loop before the bind
          // below.
          rethrowInRecord(path, recordLabel(element, "dungeon class", at));
        }
      }
    }
    // Bound only once the whole file has been read: a failure keeps the old registry.
    DungeonClasses::bind(std::move(classes));
    return true;
  });
}

bool DungeonClassImport::isLoaded() {
  return classLoad().loaded();
}
const std::string& DungeonClassImport::lastError() {
  return classLoad().lastError();
}
void DungeonClassImport::reset() {
  classLoad().reset();
}

void QuestImport::load() {
  QuestState& s = quests();
  s.load.run([&] {
    AssetBundle& bundle = applicationAssetBundle();
    // Stands outside the try blocks on purpose: a failure here leaves the function, so the later
    // files are not read.
    orDefault(s.readers.quests, QuestContent::loadQuestsFromJsonString, bundle.readText(path));
    // The dialogues and the lore are one step of the story: a dialogue file
    // that fails leaves the lore unread; the placements below still load.
    try {
      orDefault(s.readers.dialogues, QuestContent::loadDialoguesFromJsonString, bundle.readText(dialoguesPath));
      orDefault(s.readers.lore, QuestContent::loadLoreFromJsonString, bundle.readText(lorePath));
    } catch (const std::exception& e) {
      s.lastStepError = e.what();
    }
    try {
      orDefault(s.readers.placements, QuestContent::loadNpcPlacementsFromJsonString, bundle.readText(placementsPath));
    } catch (const std::exception& e) {
      // Replaces a dialogue or lore error recorded just above, so when both steps fail the
      // placement error is the one kept.
      s.lastStepError = e.what();
    }
    return true;
  });
}

bool QuestImport::isLoaded() {
  return quests().load.loaded();
}
const std::string& QuestImport::lastError() {
  return quests().load.lastError();
}
const std::string& QuestImport::lastStepError() {
  return quests().lastStepError;
}

// The installed readers survive a reset and are used by the next load.
void QuestImport::reset() {
  quests().load.reset();
  quests().lastStepError.clear();
  QuestContent::clear();
}

std::string contentLoadFailures(ContentLoadScope scope) {
  struct Importer {
    const char* name;
    bool (*loaded)();
    const std::string& (*error)();
  };
  static constexpr Importer kImporters[] = {
      {"items", &ItemImport::isLoaded, &ItemImport::lastError},
      {"spells", &SpellImport::isLoaded, &SpellImport::lastError},
      {"held weapon holds", &HeldWeaponHoldImport::isLoaded, &HeldWeaponHoldImport::lastError},
      {"shops", &ShopImport::isLoaded, &ShopImport::lastError},
      {"dungeon classes", &DungeonClassImport::isLoaded, &DungeonClassImport::lastError},
      {"unique abilities", &UniqueAbilityImport::isLoaded, &UniqueAbilityImport::lastError},
      {"quests", &QuestImport::isLoaded, &QuestImport::lastError},
  };
  std::string out;
  for (const Importer& i : kImporters) {
    // The quests entry is recognised by its function pointer, so its display name can change
    // freely, but the table must keep pointing at QuestImport::isLoaded.
    if (i.loaded() || (!scope.quests && i.loaded == &QuestImport::isLoaded)) continue;
    if (!out.empty()) out += "; ";
    // An importer that has not run has no error text. If the quests were not tried, the entry
    // reads "quests: not loaded".
    out.append(i.name).append(": ").append(i.error().empty() ? "not loaded" : i.error());
  }
  return out;
}

CoopWorldContent loadCoopWorldContent(AssetBundle* bundle, const FloorMapLoader* parseMap) {
  // This choice governs the floor list text and the world files read below; the importers are
  // called without it.
  AssetBundle& files = bundle != nullptr ? *bundle : applicationAssetBundle();
  CatalogBootstrap::ensureLoaded();
  QuestImport::load();
  CreatureImport::load();
  DungeonFloors::load();
  const std::string& floorsText = files.readText(DungeonFloors::path);
  CatalogMap<std::string, std::string> texts;
  for (const std::string& path : CoopWorldContent::requiredPaths(floorsText)) {
    // Several floors may name the same file, and a text already read is not read again.
    if (texts.contains(path)) continue;
    try {
      texts.insert_or_assign(path, files.readText(path));
    } catch (const AssetNotFoundError&) {
      // An unpackaged file: a missing zones file leaves its floor without
      // zones, a missing map file fails just below with its path.
    }
  }
  return CoopWorldContent::fromFiles(floorsText, texts, parseMap);
}

}  // namespace quill::sim
