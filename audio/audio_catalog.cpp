/*
 * Reads the audio catalog from JSON into one process-wide store and answers which entries suit a
 * screen, a boss or a spot in the world. Loading replaces the whole store; the lookups then build
 * a list of contexts from the most specific to the most general and take the entries of the first
 * one that matches. Most results are pointers into the store, so they hold only until the next
 * load. Nothing here locks, so a load must not overlap a lookup on another thread.
 */
#include "audio/audio_catalog.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace quill::audio {
namespace {

using json = nlohmann::json;

constexpr std::array<AudioCategory, 4> kCategories = {AudioCategory::music, AudioCategory::sfx, AudioCategory::voice,
                                                      AudioCategory::ambience};

// index maps an id to its position in entries. Entries are only appended or overwritten in place
// until the next load, so the positions stay right; removing or sorting them would break the
// index.
struct CategoryTable {
  std::vector<AudioEntry> entries;  // in the order each id first appeared
  std::unordered_map<std::string, std::size_t> index;
};

struct Catalog {
  std::array<CategoryTable, 4> byCategory;
  std::vector<MusicPlace> places;
  std::vector<std::string> duplicateIds;
};

Catalog& catalog() {
  static Catalog instance;
  return instance;
}

// The enum's value is used directly as the array index, so the four categories must be numbered 0
// to 3.
CategoryTable& table(AudioCategory category) {
  return catalog().byCategory[static_cast<std::size_t>(category)];
}

constexpr std::array<std::pair<std::string_view, MusicContext::Kind>, 6> kKindWords = {{
    {"screen", MusicContext::Kind::screen},
    {"floor", MusicContext::Kind::floor},
    {"ground", MusicContext::Kind::ground},
    {"place", MusicContext::Kind::place},
    {"instance", MusicContext::Kind::instance},
    {"boss", MusicContext::Kind::boss},
}};

std::string_view kindWord(MusicContext::Kind kind) {
  for (const auto& [word, k] : kKindWords) {
    if (k == kind) return word;
  }
  return "screen";
}

// std::from_chars does not accept a leading plus, so one is stripped first. The whole text must be
// used up: "+12" gives 12, while "12a", an empty text and a number too large for 64 bits are
// refused.
bool readsAsWholeNumber(std::string_view text, std::int64_t& out) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return error == std::errc{} && end == digits.data() + digits.size();
}

[[noreturn]] void wrongType(std::string_view key, const json& value) {
  throw std::runtime_error("audio catalog: \"" + std::string(key) + "\" is a " + value.type_name());
}

// A missing or null field reads as empty text, but a value of another type throws. An empty id
// later makes the loader skip the entry.
std::string textField(const json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) wrongType(key, *it);
  return it->get<std::string>();
}

// Only a JSON true counts. The number 1 or the text "true" gives false without an error, unlike
// the fields that throw on a wrong type.
bool literalTrue(const json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

AudioEntry entryFromJson(AudioCategory category, const json& object) {
  AudioEntry entry;
  entry.category = category;
  entry.id = textField(object, "id");
  entry.file = textField(object, "file");
  if (const auto it = object.find("volume"); it != object.end() && !it->is_null()) {
    if (!it->is_number()) wrongType("volume", *it);
    entry.volume = it->get<double>();
  }
  entry.loop = literalTrue(object, "loop");
  entry.preload = literalTrue(object, "preload");
  if (const auto it = object.find("contexts"); it != object.end() && !it->is_null()) {
    if (!it->is_array()) wrongType("contexts", *it);
    for (const json& item : *it) {
      if (!item.is_string()) continue;
      const std::string text = item.get<std::string>();
      // Every text is kept, even one that does not parse, so contextTexts can be longer than
      // contexts and the two must not be matched up by position.
      entry.contextTexts.push_back(text);
      if (auto context = MusicContext::parse(text)) entry.contexts.push_back(std::move(*context));
    }
  }
  if (const auto it = object.find("npcId"); it != object.end() && !it->is_null()) {
    if (!it->is_string()) wrongType("npcId", *it);
    entry.npcId = it->get<std::string>();
  }
  if (const auto it = object.find("durationMs"); it != object.end() && !it->is_null()) {
    if (!it->is_number()) wrongType("durationMs", *it);
    const double ms = it->get<double>();
    // Casting a double outside the 64-bit range is undefined, so such a value leaves durationMs
    // unset. The bound sits just below the limit of about 9.22e18. Fractions are cut off: 1500.9
    // becomes 1500.
    if (ms >= -9.2e18 && ms <= 9.2e18) entry.durationMs = static_cast<std::int64_t>(ms);
  }
  return entry;
}

// A place needs a name and five whole numbers; if one is missing or written as 3.0, the place is
// dropped without an error.
std::optional<MusicPlace> placeFromJson(const json& object) {
  const auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
  };
  const auto name = object.find("name");
  if (name == object.end() || !name->is_string() || name->get<std::string>().empty()) return std::nullopt;
  const auto floor = integer("floor"), x0 = integer("x0"), y0 = integer("y0"), x1 = integer("x1"), y1 = integer("y1");
  if (!floor || !x0 || !y0 || !x1 || !y1) return std::nullopt;
  return MusicPlace{.name = name->get<std::string>(), .floor = *floor, .x0 = *x0, .y0 = *y0, .x1 = *x1, .y1 = *y1};
}

bool hasContext(const AudioEntry& entry, const MusicContext& context) {
  return std::find(entry.contexts.begin(), entry.contexts.end(), context) != entry.contexts.end();
}

// Keeps catalog order, which decides the track musicFor picks.
std::vector<const AudioEntry*> matching(AudioCategory category, const MusicContext& context) {
  std::vector<const AudioEntry*> out;
  for (const AudioEntry& entry : table(category).entries) {
    if (hasContext(entry, context)) out.push_back(&entry);
  }
  return out;
}

}  // namespace

std::string_view categoryName(AudioCategory category) {
  switch (category) {
    case AudioCategory::music:
      return "music";
    case AudioCategory::sfx:
      return "sfx";
    case AudioCategory::voice:
      return "voice";
    case AudioCategory::ambience:
      return "ambience";
  }
  return "sfx";
}

// Splits at the first colon, so "boss:a:b" has the value "a:b". An empty side, an unknown word or
// a floor that is not a number gives nullopt.
std::optional<MusicContext> MusicContext::parse(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  const std::string_view word = text.substr(0, colon);
  const std::string_view value = text.substr(colon + 1);
  for (const auto& [kindText, kind] : kKindWords) {
    if (kindText != word) continue;
    if (kind == Kind::floor) {
      std::int64_t id = 0;
      if (!readsAsWholeNumber(value, id)) return std::nullopt;
      // Built from the number, not the text, so that "floor:+3" and "floor:03" equal the context a
      // lookup makes for floor 3.
      return MusicContext::floor(id);
    }
    return MusicContext{kind, std::string(value)};
  }
  return std::nullopt;
}

std::string MusicContext::text() const {
  return std::string(kindWord(kind)) + ":" + value;
}

AudioEntry AudioEntry::withLoop(bool value) const {
  AudioEntry copy = *this;
  copy.loop = value;
  return copy;
}

// The old content goes first, so pointers from earlier lookups are void even if the new text turns
// out to be bad. Malformed JSON throws and leaves the catalog empty, a root that is not an object
// leaves it empty without an error, and a wrongly typed field throws with the items before it
// already stored.
void AudioCatalog::loadFromJsonString(std::string_view text) {
  Catalog& c = catalog();
  for (CategoryTable& t : c.byCategory) t = {};
  c.places.clear();
  c.duplicateIds.clear();

  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("audio catalog: ") + e.what());
  }
  if (!root.is_object()) return;

  if (const auto it = root.find("places"); it != root.end()) {
    if (!it->is_array()) throw std::runtime_error("audio catalog: \"places\" is not an array");
    for (const json& item : *it) {
      if (!item.is_object()) continue;
      if (auto place = placeFromJson(item)) c.places.push_back(std::move(*place));
    }
  }
  for (AudioCategory category : kCategories) {
    const auto it = root.find(categoryName(category));
    // A category that is absent or not an array is just left empty, whereas a "places" value of
    // the wrong type throws.
    if (it == root.end() || !it->is_array()) continue;
    CategoryTable& t = table(category);
    for (const json& item : *it) {
      if (!item.is_object()) continue;
      AudioEntry entry = entryFromJson(category, item);
      if (entry.id.empty()) continue;
      if (const auto found = t.index.find(entry.id); found != t.index.end()) {
        // A repeated id keeps its first place and takes the last content.
        c.duplicateIds.push_back(std::string(categoryName(category)) + ":" + entry.id);
        t.entries[found->second] = std::move(entry);
        continue;
      }
      // The size before the append is the position the entry is about to get. The id must be
      // copied into the index before the entry is moved away.
      t.index.emplace(entry.id, t.entries.size());
      t.entries.push_back(std::move(entry));
    }
  }
}

std::vector<const AudioEntry*> AudioCatalog::entries(AudioCategory category) {
  std::vector<const AudioEntry*> out;
  for (const AudioEntry& entry : table(category).entries) out.push_back(&entry);
  return out;
}

const AudioEntry* AudioCatalog::music(std::string_view id) {
  const CategoryTable& t = table(AudioCategory::music);
  const auto it = t.index.find(std::string(id));
  return it == t.index.end() ? nullptr : &t.entries[it->second];
}

const AudioEntry* AudioCatalog::musicFor() {
  const auto pool = musicPoolFor(MusicQuery{.screen = "welcome"});
  return pool.empty() ? nullptr : pool.front();
}

// The first context with a match supplies the whole pool; pools are not merged. A screen shuts out
// everything else. For boss 7 the order is "boss:7", its land, then "boss:any", and only then the
// place, ground, floor and instance.
std::vector<const AudioEntry*> AudioCatalog::musicPoolFor(const MusicQuery& query) {
  std::vector<MusicContext> candidates;
  if (query.screen) {
    candidates.push_back(MusicContext::screen(*query.screen));
  } else {
    if (query.bossId) {
      candidates.push_back(MusicContext::boss(std::to_string(*query.bossId)));
      if (query.bossLand) candidates.push_back(MusicContext::boss(*query.bossLand));
      candidates.push_back(MusicContext::boss("any"));
    }
    if (query.place) candidates.push_back(MusicContext::place(*query.place));
    if (query.ground) candidates.push_back(MusicContext::ground(*query.ground));
    if (query.floorId) candidates.push_back(MusicContext::floor(*query.floorId));
    if (query.instance) candidates.push_back(MusicContext::instance("any"));
  }
  for (const MusicContext& candidate : candidates) {
    auto found = matching(AudioCategory::music, candidate);
    if (!found.empty()) return found;
  }
  return {};
}

// Follows the same first-match rule as the music, from place to instance, but the floor is always
// tried. The matched context's text becomes the zone key, such as "floor:3".
std::optional<AmbienceZone> AudioCatalog::ambienceFor(std::int64_t floorId, const std::optional<std::string>& ground,
                                                      bool instance, const std::optional<std::string>& place) {
  std::vector<MusicContext> candidates;
  if (place) candidates.push_back(MusicContext::place(*place));
  if (ground) candidates.push_back(MusicContext::ground(*ground));
  candidates.push_back(MusicContext::floor(floorId));
  if (instance) candidates.push_back(MusicContext::instance("any"));
  for (const MusicContext& candidate : candidates) {
    auto found = matching(AudioCategory::ambience, candidate);
    if (found.empty()) continue;
    // Sorting by id makes the order of a zone's beds independent of their order in the catalog.
    std::stable_sort(found.begin(), found.end(),
                     [](const AudioEntry* a, const AudioEntry* b) { return a->id < b->id; });
    AmbienceZone zone{.key = candidate.text(), .entries = {}};
    for (const AudioEntry* entry : found) zone.entries.push_back(*entry);
    return zone;
  }
  return std::nullopt;
}

// Where places overlap, the one listed first in the catalog wins. Gives null outside all of them.
const MusicPlace* AudioCatalog::placeAt(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  for (const MusicPlace& place : catalog().places) {
    if (place.contains(floorId, x, y)) return &place;
  }
  return nullptr;
}

// One boss context is enough, even if the track also serves other contexts.
bool AudioCatalog::isBossTrack(const AudioEntry& entry) {
  return std::any_of(entry.contexts.begin(), entry.contexts.end(),
                     [](const MusicContext& c) { return c.kind == MusicContext::Kind::boss; });
}

const std::vector<MusicPlace>& AudioCatalog::places() {
  return catalog().places;
}

const std::vector<std::string>& AudioCatalog::duplicateIds() {
  return catalog().duplicateIds;
}

std::optional<std::string> AudioCatalog::resolveFile(std::string_view assetRoot, std::string_view file) {
  // The catalog is packaged content, but a path is still kept to the pack:
  // no absolute paths, no drive letters, no climbing out.
  if (file.empty() || file.front() == '/' || file.front() == '\\') return std::nullopt;
  // A colon in second position marks a drive, as in "C:music", which would otherwise pass as a
  // relative path.
  if (file.size() > 1 && file[1] == ':') return std::nullopt;
  std::size_t start = 0;
  // Both slashes separate parts, and only a part that is exactly ".." is refused: "a/../b" fails,
  // "a..b/c" passes. After a trailing slash start equals the size, and the last, empty part ends
  // the loop.
  while (start <= file.size()) {
    const std::size_t end = file.find_first_of("/\\", start);
    const std::string_view part = file.substr(start, end == std::string_view::npos ? file.npos : end - start);
    if (part == "..") return std::nullopt;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string out(assetRoot);
  // Adds a slash only where the root lacks one: "assets" and "assets/" both give
  // "assets/wind.ogg". An empty root leaves the path relative.
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(file);
  return out;
}

}  // namespace quill::audio
