/*
 * Groups sound effects into takes under a common key and picks one at random for a requested key.
 * The constructor builds the groups; pick resolves the key through its own takes, the fallback
 * table and the generic monster sounds, then draws from the takes found. _groups holds the takes,
 * _index maps a key to its place there and _lastPick remembers the last draw, so removeFile has to
 * change all three together.
 */
#include "audio/sfx_library.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quill::audio {
namespace {

// The combined group stands for the takes of both flesh hits.
constexpr std::string_view kHitFlesh = "combat/hit_flesh";
// candidatesOf joins the takes in this order, and a remembered pick is an index into that joined
// list.
constexpr std::array<std::string_view, 2> kHitFleshParts = {"combat/hit_blade_flesh", "combat/hit_blunt_flesh"};

using Fallbacks = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;

// Built on first use and kept for the whole run, so the pointers fallbacksOf returns stay valid.
// The views point at string literals. Keys may lead back to each other, as the blade and blunt
// flesh hits do; the depth limit in resolveAt ends such loops.
const Fallbacks& fallbackTable() {
  static const Fallbacks table = {
      {"combat/swing_blunt", {"combat/swing_heavy"}},
      {"combat/swing_axe", {"combat/swing_heavy"}},
      {"combat/hit_blade_flesh", {"combat/hit_blunt_flesh"}},
      {"combat/hit_blunt_flesh", {"combat/hit_blade_flesh"}},
      {"combat/hit_player_soft", {"combat/hit_blunt_flesh"}},
      {"combat/hit_armor", {"combat/hit_flesh"}},
      {"combat/hit_bone", {"combat/hit_flesh"}},
      {"combat/hit_shell", {"combat/hit_flesh"}},
      {"combat/hit_stone", {"combat/hit_flesh"}},
      {"combat/hit_slime", {"combat/hit_flesh"}},
      {"combat/arrow_hit_flesh", {"combat/hit_blade_flesh"}},
      {"spell/ice_arrow", {"combat/bow_shot"}},
      {"spell/female_leaping", {"spell/leap"}},
      {"spell/physical_impact", {"combat/wand_bolt_hit"}},
      {"spell/haste", {"spell/buff_generic"}},
      {"spell/stone_skin", {"spell/earth_cast"}},
      {"spell/wild_growth", {"spell/earth_cast"}},
      {"spell/magic_wall", {"spell/earth_cast"}},
      {"spell/life_drain", {"spell/death_cast"}},
      {"spell/challenge", {"spell/buff_generic"}},
      {"spell/conjure", {"spell/buff_generic"}},
      {"spell/summon", {"spell/buff_generic"}},
      {"spell/fire_pillar", {"spell/inferno", "spell/fire_impact"}},
      {"spell/inferno", {"spell/fire_impact"}},
      {"spell/dragon_breath", {"spell/inferno"}},
      {"spell/hailstorm", {"spell/ice_impact"}},
      {"spell/scorching_earth", {"spell/fire_cast"}},
      {"spell/frozen_ground", {"spell/ice_cast"}},
      {"spell/rain_of_arrows", {"combat/bow_shot"}},
      {"spell/ground_slam", {"spell/earth_impact"}},
      {"spell/cone_wave", {"spell/physical_cast"}},
      {"item/inventory_full", {"ui/error"}},
      {"forge/holy_rite", {"forge/enhance_success"}},
      {"forge/shard_apply", {"forge/enhance_success"}},
      {"forge/recipe_learned", {"forge/holy_rite", "quest/complete"}},
      {"forge/enhance_fail", {"ui/error"}},
      {"shop/buy", {"loot/coins"}},
      {"shop/sell", {"loot/coins"}},
      {"quest/accept", {"ui/open_panel"}},
      {"quest/progress", {"player/xp_tick"}},
      {"quest/ready", {"quest/progress"}},
      {"quest/complete", {"loot/drop_rare"}},
      {"quest/unlock", {"ui/hotbar_ready"}},
      {"instance/boss_killed", {"loot/drop_rare"}},
      {"instance/complete", {"player/level_up"}},
      {"arena/start", {"monster/generic_aggro"}},
      {"arena/victory", {"player/level_up"}},
      {"world/teleport_stone_discover", {"world/teleport_stone_warp"}},
      {"world/instance_enter", {"world/teleport_stone_warp"}},
      {"social/party_invite", {"ui/notification", "ui/hotbar_ready"}},
      {"social/trade_request", {"ui/notification", "loot/coins"}},
      {"social/trade_complete", {"loot/coins"}},
      {"social/chat_whisper", {"ui/click"}},
      {"ui/notification", {"ui/hotbar_ready"}},
      {"ui/open_bag", {"ui/open_panel"}},
      {"ui/close_bag", {"ui/close_panel"}},
      {"ui/open_book", {"ui/open_panel"}},
      {"ui/close_book", {"ui/close_panel"}},
      {"ui/open_scroll", {"ui/open_panel"}},
      {"ui/open_chest", {"ui/open_panel"}},
      {"ui/open_forge", {"forge/hammer", "ui/open_panel"}},
      {"ui/open_shop", {"ui/open_panel"}},
      {"ui/open_map", {"ui/open_panel"}},
      {"ui/tab_switch", {"ui/click"}},
      {"ui/toggle_on", {"ui/click"}},
      {"ui/toggle_off", {"ui/toggle_on"}},
      {"world/door_close", {"world/door_open"}},
      {"world/stairs_down", {"world/stairs_up"}},
  };
  return table;
}

// Depths 0 to 4 are tried, so a key is followed over at most four steps. With neither flesh hit
// present, the search goes blade, blunt, blade, blunt, blade and then gives up on that path.
constexpr int kMaxDepth = 5;

}  // namespace

// Without a random source the library makes its own with an unpredictable seed; pass a seeded one
// for repeatable picks.
SfxLibrary::SfxLibrary(const std::vector<AudioEntry>& entries, std::shared_ptr<AudioRandom> random)
    : _random(random ? std::move(random) : std::make_shared<AudioRandom>(std::random_device{}())) {
  for (const AudioEntry& entry : entries) {
    std::string key = keyOf(entry.id);
    // The index offered is the current group count, which is where a new group lands when
    // appended. For a known key try_emplace changes nothing and returns the existing place.
    auto [it, fresh] = _index.try_emplace(key, _groups.size());
    if (fresh) _groups.emplace_back(key, std::vector<AudioEntry>{});
    _groups[it->second].second.push_back(entry);
  }
  for (auto& [key, takes] : _groups) {
    // Sorting makes the take order, and so a seeded pick, independent of the order of the entries.
    // Ids compare as text, so "_10" comes before "_2".
    std::stable_sort(takes.begin(), takes.end(), [](const AudioEntry& a, const AudioEntry& b) { return a.id < b.id; });
  }
}

SfxLibrary SfxLibrary::empty() {
  // The fixed seed spares a call to the random device; with no takes, pick returns before drawing.
  return SfxLibrary({}, std::make_shared<AudioRandom>(0));
}

SfxLibrary SfxLibrary::fromCatalog(std::shared_ptr<AudioRandom> random) {
  std::vector<AudioEntry> entries;
  for (const AudioEntry* entry : AudioCatalog::entries(AudioCategory::sfx)) entries.push_back(*entry);
  return SfxLibrary(entries, std::move(random));
}

std::string SfxLibrary::keyOf(std::string_view id) {
  std::size_t digits = 0;
  while (digits < id.size() && std::isdigit(static_cast<unsigned char>(id[id.size() - 1 - digits]))) ++digits;
  // "combat/hit_bone_12" loses "_12", while "a12" and "12" stay whole. The test for an id made
  // only of digits must come before the underscore test, which would otherwise index before the
  // start of the string.
  if (digits == 0 || digits == id.size() || id[id.size() - 1 - digits] != '_') return std::string(id);
  return std::string(id.substr(0, id.size() - 1 - digits));
}

std::vector<std::string> SfxLibrary::groups() const {
  std::vector<std::string> out;
  out.reserve(_groups.size());
  for (const auto& [key, takes] : _groups) out.push_back(key);
  return out;
}

// The pointer leads into _groups and is good only until removeFile changes them.
const std::vector<AudioEntry>* SfxLibrary::groupOf(std::string_view key) const {
  const auto it = _index.find(std::string(key));
  return it == _index.end() ? nullptr : &_groups[it->second].second;
}

// Returns a copy, which a later removeFile can't disturb.
std::vector<AudioEntry> SfxLibrary::takesOf(std::string_view key) const {
  const auto* group = groupOf(key);
  return group ? *group : std::vector<AudioEntry>{};
}

// Looks at the key's own takes only. A key can be absent here and still play through resolve.
bool SfxLibrary::has(std::string_view key) const {
  return groupOf(key) != nullptr;
}

const std::vector<std::string_view>* SfxLibrary::fallbacksOf(std::string_view key) {
  for (const auto& [k, keys] : fallbackTable()) {
    if (k == key) return &keys;
  }
  return nullptr;
}

std::optional<std::string> SfxLibrary::resolve(std::string_view key) const {
  return resolveAt(key, 0);
}

// Tries the key itself, then the combined flesh group, the table and last the generic monster
// sound. With only fire_impact present, "spell/dragon_breath" goes to "spell/inferno" and ends at
// "spell/fire_impact".
std::optional<std::string> SfxLibrary::resolveAt(std::string_view key, int depth) const {
  if (depth >= kMaxDepth) return std::nullopt;
  if (has(key)) return std::string(key);
  // Returns the combined key although it has no group of its own; candidatesOf knows to gather the
  // parts for it.
  if (key == kHitFlesh &&
      std::any_of(kHitFleshParts.begin(), kHitFleshParts.end(), [&](std::string_view part) { return has(part); })) {
    return std::string(key);
  }
  if (const auto* fallbacks = fallbacksOf(key)) {
    for (std::string_view fallback : *fallbacks) {
      // Each fallback is followed to its end before the next is tried, so the order in the table
      // is the order of preference.
      if (auto resolved = resolveAt(fallback, depth + 1)) return resolved;
    }
  }
  constexpr std::string_view kMonster = "monster/";
  // Keys that are already generic are left out, as they would only lead back to themselves.
  if (key.starts_with(kMonster) && key.find("generic_") == std::string_view::npos) {
    const std::string_view rest = key.substr(kMonster.size());
    // The last underscore splits off the action, so a family name may contain underscores:
    // "monster/cave_bear_hurt" becomes "monster/generic_hurt".
    const std::size_t underscore = rest.rfind('_');
    if (underscore != std::string_view::npos && underscore != 0) {
      return resolveAt(std::string(kMonster) + "generic_" + std::string(rest.substr(underscore + 1)), depth + 1);
    }
  }
  return std::nullopt;
}

// Expects a key that resolve returned. The pointers lead into _groups, so they must be used before
// any take is removed.
std::vector<const AudioEntry*> SfxLibrary::candidatesOf(std::string_view resolved) const {
  std::vector<const AudioEntry*> out;
  if (resolved == kHitFlesh && !has(resolved)) {
    for (std::string_view part : kHitFleshParts) {
      if (const auto* group = groupOf(part)) {
        for (const AudioEntry& take : *group) out.push_back(&take);
      }
    }
    return out;
  }
  if (const auto* group = groupOf(resolved)) {
    for (const AudioEntry& take : *group) out.push_back(&take);
  }
  return out;
}

std::optional<AudioEntry> SfxLibrary::pick(std::string_view key) {
  const auto resolved = resolve(key);
  if (!resolved) return std::nullopt;
  const auto candidates = candidatesOf(*resolved);
  if (candidates.empty()) return std::nullopt;
  // A single take is returned without a draw, so it neither advances the shared random source nor
  // is remembered.
  if (candidates.size() == 1) return *candidates.front();
  const std::size_t n = candidates.size();
  std::size_t a = 0;
  // The memory belongs to the resolved key, so different keys that fall back to the same sound
  // avoid repeating each other's last take.
  if (const auto last = _lastPick.find(*resolved); last != _lastPick.end()) {
    // Draws from one index fewer and steps over the last one, which keeps the others equally
    // likely. With 4 takes and last index 1, draws 0, 1, 2 become 0, 2, 3.
    a = std::uniform_int_distribution<std::size_t>(0, n - 2)(*_random);
    if (a >= last->second) ++a;
  } else {
    a = std::uniform_int_distribution<std::size_t>(0, n - 1)(*_random);
  }
  _lastPick[*resolved] = a;
  return *candidates[a];
}

bool SfxLibrary::removeFile(std::string_view file) {
  bool removed = false;
  for (std::size_t i = 0; i < _groups.size();) {
    auto& [key, takes] = _groups[i];
    const auto before = takes.size();
    std::erase_if(takes, [&](const AudioEntry& take) { return take.file == file; });
    if (takes.size() != before) {
      removed = true;
      // The remembered index counted places in the old list and may now mean another take, so the
      // next pick starts afresh.
      _lastPick.erase(key);
    }
    if (takes.empty()) {
      // Must come before the group is erased, because key is a reference into that group.
      _index.erase(key);
      _groups.erase(_groups.begin() + static_cast<std::ptrdiff_t>(i));
      // Groups behind the erased one have moved down a place, so their indexes follow: after group
      // 2 goes, index 3 becomes 2.
      for (auto& [k, index] : _index) {
        if (index > i) --index;
      }
      // The next group now sits at i, so i must not advance or that group would be skipped.
      continue;
    }
    ++i;
  }
  return removed;
}

}  // namespace quill::audio
