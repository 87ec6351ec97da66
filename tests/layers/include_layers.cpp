/*
 * Checks that the quoted includes of a source tree respect an ordered set of layers.
 * makeProjectRules builds the table of layers, permitted uses and named exceptions;
 * checkIncludeLayers then collects the source files, finds the layer of each file and of each
 * include by path prefix, and records every include that neither the table nor an exception
 * allows. unusedExceptions runs the other way and finds exceptions whose include is gone. The
 * rules are built once and only read afterwards, and findLayer hands out pointers into them, so a
 * rule set must stay unchanged while a check runs.
 */
#include "layers/include_layers.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <utility>

namespace quill::layers {

namespace {

// The layers that the simulation's rules stand on. The names must match the layer names in
// makeProjectRules letter for letter, since mayUse compares plain strings.
const std::vector<std::string> kSimBelowRules = {"sim/core", "sim/protocol", "records", "content"};

// Takes the base by value and returns the extended copy, so a shared list such as kSimBelowRules
// is never changed by building a longer one from it.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

}  // namespace

// The order carries meaning: makeProjectRules lets each folder use only the folders listed before
// it, so moving a name changes which includes are allowed. The list is built on the first call and
// lives to the end of the program, so the returned reference stays valid.
const std::vector<std::string>& gameFolderOrder() {
  // clang-format off
  static const std::vector<std::string> kOrder = {
      // What a frame draws first: effects, light, weather and the floor.
      "effects", "lighting", "ambient", "map",
      // The way into the simulation: the solo world and the table of event
      // handlers on which every area below the interface registers its own.
      "bridge",
      // The actors on the floor: creatures, items on the ground, the spells'
      // own layers and the hero.
      "creatures", "items", "spells", "character",
      // The mirror of a server's world, which moves the actors above.
      "net_sync",
      // The interface drawn over the world: the HUD and its widgets, the
      // overlays, and the panels and screens drawn in the panels' frame.
      "hud", "overlays", "party", "panels", "ship", "forge", "character_panel", "story",
      // The assembly of all of them.
      "world",
  };
  // clang-format on
  return kOrder;
}

namespace {

// Builds the table from the bottom up: first the fixed layers, then one layer per game folder,
// then the screens, the app and the runner, and last the exceptions. Permission is not passed on
// from layer to layer, so each layer must list everything it may use, which is why the lists are
// grown with with().
LayerRules makeProjectRules() {
  const std::vector<std::string> sim = with(kSimBelowRules, {"rules", "sim/server"});
  // "net, save" is the name of one layer that covers two folders, not a list of two names;
  // splitting it here would match no layer.
  const std::vector<std::string> clientBelow = with(sim, {"engine", "client services", "net, save"});
  LayerRules rules;
  // Each entry holds a name, the path prefixes that belong to it and the names of the layers it
  // may use. The longest matching prefix wins, so sim/items/currency.h belongs to records although
  // sim/ also matches and would make it rules. A prefix that ends in a dot covers the header and
  // the source of one name, but not a longer name that begins the same way.
  rules.layers = {
      // Numbers, text, time, random, assets and the JSON readers.
      {"sim/core", {"sim/core/"}, {}},
      {"sim/protocol", {"sim/protocol/"}, {"sim/core"}},
      // Records that content and rules both read: the item records (the rest
      // of sim/items is the item rules), the character's look, and the floor
      // map files of sim/map (the rest of sim/map is the movement rules).
      {"records",
       {"sim/items/crafted_item_data.", "sim/items/currency.", "sim/items/item_category.",
        "sim/items/item_instance_ids.", "sim/items/item_retirement.", "sim/items/loot_filter_config.",
        "sim/items/sheet_revision.", "sim/items/item_class_lookups.h", "sim/items/unique_weapon_ability.h",
        "sim/items/quick_equip_rotation.h", "sim/appearance/", "sim/map/floor_map.", "sim/map/floor_map_reader.cpp",
        "sim/map/tile_collision.", "sim/map/floor_ids.", "sim/map/stair_tiles.", "sim/map/floor_features.",
        "sim/map/tile_key.h"},
       {"sim/core", "sim/protocol"}},
      // Catalogs and tile vocabularies.
      {"content", {"imports/", "dungeon/"}, {"sim/core", "sim/protocol", "records"}},
      // Every other simulation area: movement, world, combat, spells, ...
      {"rules", {"sim/"}, kSimBelowRules},
      {"sim/server", {"sim/server/", "sim/quill_sim.cpp"}, with(kSimBelowRules, {"rules"})},
      {"server", {"server/"}, sim},
      // The engine knows no game code at all.
      {"engine", {"engine/"}, {}},
      {"client services", {"client/"}, with(sim, {"engine"})},
      {"net, save", {"net/", "save/"}, with(sim, {"engine", "client services"})},
      // The character sheets and the sound the game screen and the screens share.
      {"appearance, audio", {"appearance/", "audio/"}, clientBelow},
  };
  // The game screen in the order a frame is made: what is drawn first at the
  // bottom, then the way into the simulation, the actors that register on it,
  // the network mirror, the interface over them, and the world that assembles
  // them all on top. Each folder uses only those before it.
  std::vector<std::string> below = with(clientBelow, {"appearance, audio"});
  // The first folder, effects, gets just the layers below the game. lighting gets those plus
  // game/effects, and so on up to world, which may use every other game folder.
  for (const std::string& folder : gameFolderOrder()) {
    // The closing slash keeps character/ from also matching character_panel/. A folder under
    // components/game/ that is not in gameFolderOrder falls back to the shorter prefix components/
    // and is judged as part of that upper layer, so a new folder needs an entry in the list to be
    // held to the frame order.
    rules.layers.push_back({"game/" + folder, {"components/game/" + folder + "/"}, below});
    // Added only after the layer itself is stored, so the copy of below in that layer holds just
    // the folders before it. Includes within one folder are allowed by mayUse without an entry.
    below.push_back("game/" + folder);
  }
  // The screens around the game (welcome, title, characters, social).
  rules.layers.push_back({"components", {"components/"}, below});
  // The app may use everything below it and the screens. The runner above it gets the app alone,
  // so an include from the runner straight into the engine or the simulation is reported.
  rules.layers.push_back({"app", {"app/"}, with(below, {"components"})});
  // The native runner loads the app library through its one entry.
  rules.layers.push_back({"runner", {"runner/"}, {"app"}});
  // Where today's code still crosses the order; each stays named here until
  // it is mended, so no new crossing slips in beside them.
  const std::string json =
      "The floor map files read their JSON through the content readers, which live in "
      "imports/ rather than with the other readers in sim/core.";
  // dungeon/ belongs to content, which stands above records, so each of these includes points
  // upward. The same holds for the JSON reader in imports/.
  const std::string vocab =
      "The floor map records keep their tiles in the tile matrix and name them by the "
      "tile vocabularies of dungeon/, which sit above the records.";
  const std::string wire =
      "The wire messages carry the item and appearance records, which are meant to sit "
      "above the protocol.";
  // These targets lie in folders that only the broad sim/ prefix covers, so they count as rules.
  // The targets under the reason before this one count as records; both stand above the protocol,
  // which may use sim/core alone.
  const std::string areaRecords =
      "The wire messages carry records (stash, trades, market, parties, outfits, "
      "statuses, dispositions) that still live in their rule area's folder.";
  const std::string binding =
      "The actor binding of the protocol answers its queries from the combat, monster "
      "and spell rules it binds to.";
  // Where the game screen's folders still reach up the frame order.
  const std::string audio =
      "The game's sound places the hunting-ground music by the floor areas the minimap "
      "cache reads from the floor files.";
  // The entries with this reason name only .cpp files of the character folder. A header there that
  // included the world root would still be reported.
  const std::string heroUnit =
      "The hero's units still reach the world root for its floor and spells, the world's "
      "news handlers, and the NPC panels it opens: its input, combat, spells, movement and "
      "drawing each ask the root they are part of.";
  const std::string population =
      "The population gathers every actor of a floor for the world root (the hero, the "
      "creatures, the ground loot, the players of a server, the NPC proxies): it is the "
      "world's assembly of its actors, kept beside the creatures it mostly holds.";
  // effects is the lowest game folder, so only its includes of creatures need entries; the
  // opposite direction follows the order and is allowed anyway.
  const std::string onActors =
      "Spell and status effects follow the creature they are drawn on, found through the "
      "creature manager, while the creatures start their own effects: the two folders "
      "know each other until an effect is given a position to follow instead.";
  const std::string onFloor =
      "Spell effects stop at the floor's walls and ripple over its tiles, and the animated "
      "tiles read the map's tile set.";
  // The creatures and effects folders both come before character in the frame order, so each use
  // of the hero's drawing code points upward.
  const std::string heldArt =
      "A creature's held weapon and a unique weapon's aura are drawn where the hero's "
      "held-item drawing places the weapon, which lives with the hero who uses it most.";
  const std::string overHead = "The names and bars over the creatures are drawn in the HUD's fonts and colours.";
  const std::string ghosts =
      "The floor below, seen through a hole, is drawn with its creatures' sprites and "
      "the spells the world plays there.";
  // map comes before bridge, creatures, character, party and world, so the includes under this
  // reason are upward ones.
  const std::string minimap =
      "The minimap, the world map and the floor layer read the floor, the hero, the party "
      "and the solo world from the world root they are handed, and walk the hero there "
      "through it.";
  const std::string minimapHud =
      "The minimap's frame and its list of online players are drawn with the HUD's "
      "theme and text widgets.";
  // Kept apart from the general minimap reason because it covers a single include of the HUD's
  // state, in minimap_queries.cpp.
  const std::string minimapBanner =
      "The minimap's walk says in the world root's banner when no way leads to the tile.";
  // net_sync stands above the creatures, items, spells and character and uses them freely; only
  // its includes of the world folder need a reason.
  const std::string mirror =
      "The mirror of a server's world writes each batch into the world root's layers and "
      "plays the server's spells through the world's playback.";
  // panels comes before forge in the frame order, so the panels may not include the forge without
  // an entry, while the forge may include the panels.
  const std::string forgeAsk =
      "The inventory asks the High Forge which items it takes, and the NPC proxies open "
      "the forge stations' screens.";
  const std::string questChips = "The HUD's task row counts the hunts the quest board accepted, by the board's rule.";
  // Each row names the including file, the include exactly as it is written there, and the reason.
  // isException compares both paths as whole strings, so a row excuses one include in one file and
  // nothing else: sim/map/floor_map.cpp needs one row for imports/content_json.h and another for
  // dungeon/outdoor_tiles.h. When a file moves, its rows must move with it, or its includes are
  // reported and the old rows turn up in unusedExceptions.
  rules.exceptions = {
      {"sim/map/floor_features.cpp", "imports/content_json.h", json},
      {"sim/map/floor_map.cpp", "imports/content_json.h", json},
      {"sim/map/floor_map_reader.cpp", "imports/content_json.h", json},
      {"sim/map/tile_collision.cpp", "imports/content_json.h", json},
      {"sim/map/floor_map.cpp", "dungeon/outdoor_tiles.h", vocab},
      {"sim/map/floor_map.h", "dungeon/tile_matrix.h", vocab},
      {"sim/map/stair_tiles.h", "dungeon/tile_matrix.h", vocab},
      {"sim/map/tile_collision.cpp", "dungeon/biome_tiles.h", vocab},
      {"sim/map/tile_collision.cpp", "dungeon/outdoor_tiles.h", vocab},
      {"sim/map/tile_collision.h", "dungeon/tile_matrix.h", vocab},
      {"sim/protocol/codecs_economy.cpp", "sim/items/item_class_lookups.h", wire},
      {"sim/protocol/codecs_economy.cpp", "sim/items/item_instance_ids.h", wire},
      {"sim/protocol/codecs_economy.cpp", "sim/items/item_retirement.h", wire},
      {"sim/protocol/codecs_progression.h", "sim/appearance/character_piece_appearance.h", wire},
      {"sim/protocol/messages_items.cpp", "sim/items/currency.h", wire},
      {"sim/protocol/messages_items.h", "sim/items/crafted_item_data.h", wire},
      {"sim/protocol/messages_items.h", "sim/items/loot_filter_config.h", wire},
      {"sim/protocol/messages_progression.cpp", "sim/appearance/character_piece_colors.h", wire},
      {"sim/protocol/messages_progression.h", "sim/appearance/character_piece_appearance.h", wire},
      {"sim/protocol/messages_session.h", "sim/appearance/character_piece_appearance.h", wire},
      {"sim/protocol/messages_stash_trade.h", "sim/items/item_category.h", wire},
      {"sim/protocol/shared_payloads.cpp", "sim/items/item_retirement.h", wire},
      {"sim/protocol/shared_payloads.h", "sim/items/crafted_item_data.h", wire},
      {"sim/protocol/wire_ordered.cpp", "sim/items/item_retirement.h", wire},
      {"sim/protocol/codecs_economy.h", "sim/economy/account_stash.h", areaRecords},
      {"sim/protocol/codecs_economy.h", "sim/economy/marketplace_records.h", areaRecords},
      {"sim/protocol/codecs_economy.h", "sim/economy/trade_records.h", areaRecords},
      {"sim/protocol/codecs_economy.h", "sim/world/inventory_sheet_rows.h", areaRecords},
      {"sim/protocol/wire_ordered.cpp", "sim/world/inventory_sheet_rows.h", areaRecords},
      {"sim/protocol/codecs_economy.h", "sim/world/record_json.h", areaRecords},
      {"sim/protocol/messages_market.h", "sim/economy/marketplace_records.h", areaRecords},
      {"sim/protocol/messages_market.h", "sim/parties/player_inspect_result.h", areaRecords},
      {"sim/protocol/messages_party.h", "sim/parties/party_member_view.h", areaRecords},
      {"sim/protocol/messages_progression.h", "sim/progression/outfit_progress.h", areaRecords},
      {"sim/protocol/messages_progression.h", "sim/progression/pvp_weekly_kills.h", areaRecords},
      {"sim/protocol/messages_session.h", "sim/monsters/monster_disposition.h", areaRecords},
      {"sim/protocol/messages_stash_trade.h", "sim/economy/account_stash.h", areaRecords},
      {"sim/protocol/messages_stash_trade.h", "sim/economy/trade_records.h", areaRecords},
      {"sim/protocol/messages_stash_trade.h", "sim/world/headless_inventory_entry.h", areaRecords},
      {"sim/protocol/messages_status.h", "sim/combat/death_marker.h", areaRecords},
      {"sim/protocol/actor_binding.cpp", "sim/combat/combat_intent_authority.h", binding},
      {"sim/protocol/actor_binding.cpp", "sim/monsters/virtual_player_roster.h", binding},
      {"sim/protocol/actor_binding.cpp", "sim/spells/spell_access.h", binding},
      {"audio/game_audio.cpp", "components/game/map/minimap_cache.h", audio},
      {"components/game/character/character.cpp", "components/game/panels/npc_dialogue.h", heroUnit},
      {"components/game/character/character.cpp", "components/game/panels/npc_proxies.h", heroUnit},
      {"components/game/character/character.cpp", "components/game/world/bridge_hud_handlers.h", heroUnit},
      {"components/game/character/character.cpp", "components/game/world/spell_playback.h", heroUnit},
      {"components/game/character/character.cpp", "components/game/world/world_root.h", heroUnit},
      {"components/game/character/character_combat.cpp", "components/game/panels/npc_dialogue.h", heroUnit},
      {"components/game/character/character_combat.cpp", "components/game/panels/npc_proxies.h", heroUnit},
      {"components/game/character/character_combat.cpp", "components/game/world/bridge_hud_handlers.h", heroUnit},
      {"components/game/character/character_combat.cpp", "components/game/world/spell_playback.h", heroUnit},
      {"components/game/character/character_combat.cpp", "components/game/world/world_root.h", heroUnit},
      {"components/game/character/character_drawing.cpp", "components/game/world/world_root.h", heroUnit},
      {"components/game/character/character_input.cpp", "components/game/panels/npc_dialogue.h", heroUnit},
      {"components/game/character/character_input.cpp", "components/game/panels/npc_proxies.h", heroUnit},
      {"components/game/character/character_input.cpp", "components/game/world/bridge_hud_handlers.h", heroUnit},
      {"components/game/character/character_input.cpp", "components/game/world/world_root.h", heroUnit},
      {"components/game/character/character_movement.cpp", "components/game/world/world_root.h", heroUnit},
      {"components/game/character/character_spells.cpp", "components/game/panels/npc_dialogue.h", heroUnit},
      {"components/game/character/character_spells.cpp", "components/game/panels/npc_proxies.h", heroUnit},
      {"components/game/character/character_spells.cpp", "components/game/world/bridge_hud_handlers.h", heroUnit},
      {"components/game/character/character_spells.cpp", "components/game/world/spell_playback.h", heroUnit},
      {"components/game/character/character_spells.cpp", "components/game/world/world_root.h", heroUnit},
      {"components/game/creatures/world_population.cpp", "components/game/character/character.h", population},
      {"components/game/creatures/world_population.cpp", "components/game/items/ground_loot_layer.h", population},
      {"components/game/creatures/world_population.cpp", "components/game/items/item.h", population},
      {"components/game/creatures/world_population.cpp", "components/game/net_sync/net_presence_layer.h", population},
      {"components/game/creatures/world_population.cpp", "components/game/net_sync/net_world_sync.h", population},
      {"components/game/creatures/world_population.cpp", "components/game/panels/npc_proxies.h", population},
      {"components/game/creatures/world_population.cpp", "components/game/world/spell_playback.h", population},
      {"components/game/creatures/world_population.cpp", "components/game/world/world_root.h", population},
      {"components/game/creatures/world_population.h", "components/game/items/ground_loot_projection.h", population},
      {"components/game/effects/body_spark_bursts.h", "components/game/creatures/creature_manager.h", onActors},
      {"components/game/effects/buff_marks.cpp", "components/game/creatures/creature.h", onActors},
      {"components/game/effects/buff_marks.h", "components/game/creatures/creature_manager.h", onActors},
      {"components/game/effects/channel_beams.cpp", "components/game/creatures/creature.h", onActors},
      {"components/game/effects/channel_beams.h", "components/game/creatures/creature_manager.h", onActors},
      {"components/game/effects/effect_contract.cpp", "components/game/creatures/creature.h", onActors},
      {"components/game/effects/spell_effects.cpp", "components/game/creatures/creature.h", onActors},
      {"components/game/effects/spell_effects.cpp", "components/game/creatures/projectile_layer.h", onActors},
      {"components/game/effects/spell_effects.h", "components/game/creatures/creature_manager.h", onActors},
      {"components/game/effects/spell_waves.cpp", "components/game/creatures/creature.h", onActors},
      {"components/game/effects/effect_measures.h", "components/game/creatures/creature.h", onActors},
      {"components/game/effects/status_auras.cpp", "components/game/creatures/creature.h", onActors},
      {"components/game/effects/teleport_burst.h", "components/game/creatures/creature_manager.h", onActors},
      {"components/game/effects/spell_effects.cpp", "components/game/map/map_layer.h", onFloor},
      {"components/game/effects/spell_effects.cpp", "components/game/map/projectile_collision.h", onFloor},
      {"components/game/effects/spell_waves.cpp", "components/game/map/map_layer.h", onFloor},
      {"components/game/effects/spell_waves.cpp", "components/game/map/radial_wave_tiles.h", onFloor},
      {"components/game/creatures/creature_sprite.cpp", "components/game/character/held_item_drawing.h", heldArt},
      {"components/game/effects/unique_auras.cpp", "components/game/character/held_weapon.h", heldArt},
      {"components/game/creatures/creature_hud_overlay.cpp", "components/game/hud/hud_views.h", overHead},
      {"components/game/map/lower_floor_ghosts.h", "components/game/creatures/creature.h", ghosts},
      {"components/game/map/lower_floor_ghosts.h", "components/game/creatures/creature_sprite.h", ghosts},
      {"components/game/map/lower_floor_ghosts.h", "components/game/world/spell_playback.h", ghosts},
      {"components/game/map/lower_floor_ghosts.cpp", "components/game/creatures/projectile_layer.h", ghosts},
      {"components/game/map/floor_layer.cpp", "components/game/bridge/solo_world.h", minimap},
      {"components/game/map/floor_layer.cpp", "components/game/world/world_root.h", minimap},
      {"components/game/map/minimap_markers.cpp", "components/game/creatures/quest_head_marker.h", minimap},
      {"components/game/map/minimap_queries.cpp", "components/game/bridge/solo_world.h", minimap},
      {"components/game/map/minimap_queries.cpp", "components/game/character/character.h", minimap},
      {"components/game/map/minimap_queries.cpp", "components/game/creatures/world_population.h", minimap},
      {"components/game/map/minimap_queries.cpp", "components/game/party/party_state.h", minimap},
      {"components/game/map/minimap_queries.cpp", "components/game/hud/hud_state.h", minimapBanner},
      {"components/game/map/minimap_queries.cpp", "components/game/world/world_root.h", minimap},
      {"components/game/map/minimap_view.cpp", "components/game/bridge/game_world_sim_bridge.h", minimap},
      {"components/game/map/minimap_view.cpp", "components/game/bridge/solo_world.h", minimap},
      {"components/game/map/minimap_view.cpp", "components/game/party/party_state.h", minimap},
      {"components/game/map/minimap_view.cpp", "components/game/world/world_root.h", minimap},
      {"components/game/map/world_map_screen.cpp", "components/game/bridge/game_world_sim_bridge.h", minimap},
      {"components/game/map/world_map_screen.cpp", "components/game/bridge/solo_world.h", minimap},
      {"components/game/map/world_map_screen.cpp", "components/game/party/party_state.h", minimap},
      {"components/game/map/world_map_screen.cpp", "components/game/world/world_root.h", minimap},
      {"components/game/map/minimap_canvas.cpp", "components/game/hud/hud_views.h", minimapHud},
      {"components/game/map/online_players.cpp", "components/game/hud/game_ui_text.h", minimapHud},
      {"components/game/net_sync/net_world_mirror.cpp", "components/game/world/spell_playback.h", mirror},
      {"components/game/net_sync/net_world_mirror.cpp", "components/game/world/world_root.h", mirror},
      {"components/game/net_sync/net_world_sync.cpp", "components/game/world/spell_playback.h", mirror},
      {"components/game/net_sync/net_world_sync.cpp", "components/game/world/world_root.h", mirror},
      {"components/game/net_sync/net_world_sync_internal.h", "components/game/world/world_root.h", mirror},
      {"components/game/panels/inventory_rules.cpp", "components/game/forge/high_forge.h", forgeAsk},
      {"components/game/panels/npc_proxies.cpp", "components/game/forge/forge_station_state.h", forgeAsk},
      {"components/game/panels/npc_proxies.cpp", "components/game/forge/salvage_overlay_state.h", forgeAsk},
      {"components/game/hud/hud_views.cpp", "components/game/panels/quest_board.h", questChips},
  };
  // Names of folders directly under the root that sourceFiles passes over. A folder of the same
  // name deeper in the tree is still checked.
  rules.unchecked = {"tests", "bench", "fuzz", "tools"};
  return rules;
}

// The extension is compared with its dot and in lower case, so a file ending in .H or .c is not
// read.
bool isSource(const std::filesystem::path& path) {
  static const std::set<std::string> kExtensions = {".h", ".hpp", ".cpp", ".cc", ".inl"};
  return kExtensions.contains(path.extension().string());
}

bool skipFolder(const std::filesystem::path& folder) {
  const std::string name = folder.filename().string();
  return name.empty() || name.front() == '.' || std::filesystem::exists(folder / "CMakeCache.txt");
}

// Returns the layer with the longest prefix that matches the path, or null when none does. The
// result points into rules.layers, so it is valid only while that vector lives and is not changed.
const Layer* findLayer(const LayerRules& rules, const std::string& path) {
  const Layer* best = nullptr;
  std::size_t bestLength = 0;
  for (const Layer& layer : rules.layers) {
    for (const std::string& prefix : layer.paths) {
      // For sim/server/world.cpp the prefix sim/ matches with length 4 and sim/server/ with length
      // 11, so sim/server wins wherever it stands in the table. At equal length the layer listed
      // first stays, and an empty prefix never matches because its length is not above 0.
      if (prefix.size() > bestLength && path.starts_with(prefix)) {
        best = &layer;
        bestLength = prefix.size();
      }
    }
  }
  return best;
}

// A layer may always use itself. Beyond that only its own list counts: if A lists B and B lists C,
// A still may not use C unless it lists C too.
bool mayUse(const Layer& from, const Layer& to) {
  return from.name == to.name || std::find(from.uses.begin(), from.uses.end(), to.name) != from.uses.end();
}

// The reason plays no part in the match; it is there for the reader of the table.
bool isException(const LayerRules& rules, const std::string& file, const std::string& include) {
  return std::any_of(rules.exceptions.begin(), rules.exceptions.end(),
                     [&](const AllowedInclude& e) { return e.file == file && e.include == include; });
}

// The quoted includes of a file with their line numbers.
std::vector<std::pair<int, std::string>> includesOf(const std::filesystem::path& file) {
  // Accepts blanks around the hash sign and before the quote, and captures the path between the
  // quotes. Includes in angle brackets do not match, and neither does a line that starts with a
  // line comment. The pattern is static because compiling a regex is costly and this function runs
  // once for each file.
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::pair<int, std::string>> out;
  // A file that cannot be opened yields an empty list, because the first getline already fails.
  std::ifstream in(file);
  std::string text;
  int lineNumber = 0;
  while (std::getline(in, text)) {
    // Counted for every line, matching or not, so the number is the one an editor shows, starting
    // at 1.
    ++lineNumber;
    std::smatch match;
    // The match refers into text, which the next getline overwrites, so the path is copied out
    // with str() before it is stored.
    if (std::regex_search(text, match, kInclude)) out.emplace_back(lineNumber, match[1].str());
  }
  return out;
}

// Appends the violations of one file to out, in the order of its lines. The file path must begin
// with the same root as given, as it does when it comes from sourceFiles.
void checkFile(const LayerRules& rules, const std::filesystem::path& root, const std::filesystem::path& file,
               std::vector<Violation>& out) {
  // The layer prefixes are written with forward slashes, and generic_string gives those on Windows
  // as well.
  const std::string relative = file.lexically_relative(root).generic_string();
  const Layer* own = findLayer(rules, relative);
  if (own == nullptr) {
    // Only the file name is filled in. The empty fileLayer is the sign by which describe tells
    // this case from a forbidden include. Without a layer there is nothing to hold the includes
    // against, so the check of this file ends here.
    out.push_back({.file = relative});
    return;
  }
  for (const auto& [line, include] : includesOf(file)) {
    // The include is looked up as it is written, so it is matched when it is spelled from the
    // source root, like sim/core/ids.h.
    const Layer* target = findLayer(rules, include);
    // Three cases pass: a target in no layer, such as a library header in quotes; a use that the
    // layer table permits; and a named exception. The exceptions come last, so that long list is
    // searched only for includes that really cross the order.
    if (target == nullptr || mayUse(*own, *target) || isException(rules, relative, include)) continue;
    out.push_back(
        {.file = relative, .line = line, .include = include, .fileLayer = own->name, .includeLayer = target->name});
  }
}

// Collects the sources below the root in sorted order. The top level is walked apart from the
// rest, since the unchecked names apply only there.
std::vector<std::filesystem::path> sourceFiles(const std::filesystem::path& root, const LayerRules& rules) {
  std::vector<std::filesystem::path> files;
  for (const auto& top : std::filesystem::directory_iterator(root)) {
    const std::string name = top.path().filename().string();
    // Sources lying directly in the root are collected too. No project layer has a prefix for
    // them, so checkFile reports them as lying in no layer.
    if (top.is_regular_file() && isSource(top.path())) files.push_back(top.path());
    if (!top.is_directory() || skipFolder(top.path())) continue;
    if (std::find(rules.unchecked.begin(), rules.unchecked.end(), name) != rules.unchecked.end()) continue;
    // The iterator is kept by name instead of in a range loop because disable_recursion_pending
    // has to be called on it.
    auto it = std::filesystem::recursive_directory_iterator(top.path());
    for (; it != std::filesystem::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && skipFolder(it->path())) {
        // Without this call the next step of the iterator would still go down into the folder;
        // continue alone skips only the folder's own entry.
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() && isSource(it->path())) files.push_back(it->path());
    }
  }
  // A stable order, so a failing run names the same first fault every time.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// Gives one of two messages, for example: sim/core/a.cpp:12 includes "client/b.h": sim/core may
// not use client services. The line number and the include have no meaning in the other case, so
// they are left out there.
std::string Violation::describe() const {
  if (fileLayer.empty()) return file + " lies in no layer of the include check";
  return file + ":" + std::to_string(line) + " includes \"" + include + "\": " + fileLayer + " may not use " +
         includeLayer;
}

// The table is built on the first call and shared by all later ones, so the reference stays valid
// to the end of the program.
const LayerRules& projectRules() {
  static const LayerRules rules = makeProjectRules();
  return rules;
}

// Returns an empty string for a path in no layer, so a caller needs no pointer into the rules.
std::string layerOf(const LayerRules& rules, const std::string& path) {
  const Layer* layer = findLayer(rules, path);
  return layer != nullptr ? layer->name : std::string();
}

// Runs checkFile over the sorted files, so the violations come ordered by file and then by line.
// An empty result means that no file was without a layer and no include crossed the order without
// an exception.
std::vector<Violation> checkIncludeLayers(const std::filesystem::path& root, const LayerRules& rules) {
  std::vector<Violation> out;
  for (const auto& file : sourceFiles(root, rules)) checkFile(rules, root, file, out);
  return out;
}

// Returns the exceptions whose include is no longer there, so that the table can shrink as the
// code changes. It asks only whether the file still holds the include, not whether the layers
// would by now allow it without the exception.
std::vector<AllowedInclude> unusedExceptions(const std::filesystem::path& root, const LayerRules& rules) {
  std::vector<AllowedInclude> unused;
  for (const AllowedInclude& e : rules.exceptions) {
    const std::filesystem::path file = root / e.file;
    bool used = false;
    // A file that was deleted or renamed leaves its exceptions unused, so they are returned as
    // well.
    if (std::filesystem::is_regular_file(file)) {
      // The path must equal the one in the exception exactly, the same comparison isException
      // makes, so an entry counts as used here only if it could also take effect there.
      for (const auto& [line, include] : includesOf(file)) used = used || include == e.include;
    }
    if (!used) unused.push_back(e);
  }
  return unused;
}

}  // namespace quill::layers
