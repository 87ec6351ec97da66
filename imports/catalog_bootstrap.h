#pragma once
// Boot order of the content. Every game mode needs the items, spells, held
// weapon holds, shops and dungeon classes before anything else
// (CatalogBootstrap); a world then loads quests, creatures and floors; a
// locally hosted co-op world gathers all of it at once (loadCoopWorldContent).
#include <memory>
#include <string>

#include "imports/coop_world_content.h"

namespace quill::sim {

class AssetBundle;

class CatalogBootstrap {
 public:
  // Runs, each step finished before the next: items, spells, the spell table
  // rebuild, held weapon holds, shops, dungeon classes. Lenient steps (items,
  // spells, shops) never stop the sequence; a strict step (holds, classes)
  // throws and the steps after it do not run. The pack's unique abilities are
  // read last (strict when the file is there, none when it is not). Returns at
  // once when loaded.
  static void ensureLoaded();
  // All five importers have loaded.
  [[nodiscard]] static bool isLoaded();
  // Rebuilds the client's effective spell table from the balance just loaded.
  static void setSpellTableRebuild(void (*rebuild)()) noexcept;
  static void reset();
};

class DungeonClassImport {
 public:
  static constexpr const char* path = "assets/import/dungeon_classes.json";
  // Strict: any error propagates and the registry keeps its previous classes.
  static void load();
  [[nodiscard]] static bool isLoaded();
  [[nodiscard]] static const std::string& lastError();
  static void reset();
};

// Where each quest file goes. The quest and story rules install their
// catalogs' readers here; by default the documents are kept in QuestContent.
struct QuestContentReaders {
  void (*quests)(const std::string& text) = nullptr;
  void (*dialogues)(const std::string& text) = nullptr;
  void (*lore)(const std::string& text) = nullptr;
  void (*placements)(const std::string& text) = nullptr;
};

class QuestImport {
 public:
  static constexpr const char* path = "assets/import/quests.json";
  static constexpr const char* dialoguesPath = "assets/import/dialogues.json";
  static constexpr const char* lorePath = "assets/import/lore.json";
  static constexpr const char* placementsPath = "assets/import/npc_placements.json";

  // Lenient, step by step: without the quest file nothing else is read and
  // nothing counts as loaded; a failed dialogue file skips the lore; a failed
  // placement file is ignored. Once the quests are in, the content is loaded.
  static void load();
  [[nodiscard]] static bool isLoaded();
  [[nodiscard]] static const std::string& lastError();
  // The text of the last failure of a later step, for diagnostics.
  [[nodiscard]] static const std::string& lastStepError();
  static void reset();
};

// The content a world needs that did not load, each importer with its last
// error, "; " between them ("items: assets/import/items.json: item 2: ..."): the boot
// catalogs, the unique abilities and (unless left out: they load with the
// first world) the quests. The lenient importers say nothing of a failure
// themselves, so whoever builds a world from the pack asks here before
// serving it. Empty when everything loaded.
struct ContentLoadScope {
  bool quests = true;
};
[[nodiscard]] std::string contentLoadFailures(ContentLoadScope scope = {});

// Everything a locally hosted co-op world needs: the boot catalogs, quests,
// creatures and floors, then the text of every world file the floor list
// names, read through `bundle` (the application's bundle when null). A world
// file that is not packaged is skipped (the zones of its floor stay empty);
// any other read error, and a missing map file, fails.
// With `parseMap` the floor maps come from it (a cache shared across worlds)
// rather than being parsed from the texts read here.
[[nodiscard]] CoopWorldContent loadCoopWorldContent(AssetBundle* bundle = nullptr,
                                                    const FloorMapLoader* parseMap = nullptr);

}  // namespace quill::sim
