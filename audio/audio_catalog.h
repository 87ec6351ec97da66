#pragma once
// Every sound the client can play, read once from the pack's audio catalog:
// music tracks, sound effects, voice lines and ambience beds, with the
// contexts that say where music and ambience may play and the named map
// areas ("places") that are the most specific of those contexts.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quill::audio {

enum class AudioCategory { music, sfx, voice, ambience };

[[nodiscard]] std::string_view categoryName(AudioCategory category);

// Where a track or bed may play. One kind and one value each; two contexts
// are equal when both agree.
struct MusicContext {
  enum class Kind { screen, floor, ground, place, instance, boss };
  Kind kind = Kind::screen;
  std::string value;  // a floor's id in decimal for the floor kind
  bool operator==(const MusicContext&) const = default;

  [[nodiscard]] static MusicContext screen(std::string name) { return {Kind::screen, std::move(name)}; }
  [[nodiscard]] static MusicContext floor(std::int64_t floorId) { return {Kind::floor, std::to_string(floorId)}; }
  [[nodiscard]] static MusicContext ground(std::string name) { return {Kind::ground, std::move(name)}; }
  [[nodiscard]] static MusicContext place(std::string name) { return {Kind::place, std::move(name)}; }
  [[nodiscard]] static MusicContext instance(std::string value) { return {Kind::instance, std::move(value)}; }
  [[nodiscard]] static MusicContext boss(std::string value) { return {Kind::boss, std::move(value)}; }

  // "kind:value"; none for a text without a usable colon, an unknown kind
  // word or a floor value that is not a whole number.
  [[nodiscard]] static std::optional<MusicContext> parse(std::string_view text);
  [[nodiscard]] std::string text() const;
};

struct AudioEntry {
  AudioCategory category = AudioCategory::sfx;
  std::string id;
  std::string file;
  double volume = 1.0;
  bool loop = false;
  bool preload = false;
  std::vector<MusicContext> contexts;
  std::vector<std::string> contextTexts;
  std::optional<std::string> npcId;
  std::optional<std::int64_t> durationMs;
  bool operator==(const AudioEntry&) const = default;

  [[nodiscard]] AudioEntry withLoop(bool value) const;
};

// A named rectangle of tiles on a floor, bounds included.
struct MusicPlace {
  std::string name;
  std::int64_t floor = 0;
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const MusicPlace&) const = default;
  [[nodiscard]] bool contains(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
    return floorId == floor && x >= x0 && x <= x1 && y >= y0 && y <= y1;
  }
};

// The beds of the most specific context that has any, sorted by id; two
// lookups with the same key are the same zone.
struct AmbienceZone {
  std::string key;
  std::vector<AudioEntry> entries;
};

// The situation a music pool is asked for.
struct MusicQuery {
  std::optional<std::int64_t> bossId;
  std::optional<std::string> bossLand;
  std::optional<std::int64_t> floorId;
  std::optional<std::string> ground;
  bool instance = false;
  std::optional<std::string> place;
  std::optional<std::string> screen;
};

// One catalog per process, filled and read on the interface thread.
class AudioCatalog {
 public:
  // Replaces the contents with those of the JSON text. Throws
  // std::runtime_error on malformed JSON or a field of the wrong type; the
  // entries read before the fault stay.
  static void loadFromJsonString(std::string_view json);

  [[nodiscard]] static std::vector<const AudioEntry*> entries(AudioCategory category);
  [[nodiscard]] static const AudioEntry* music(std::string_view id);
  // The title screen's track.
  [[nodiscard]] static const AudioEntry* musicFor();
  [[nodiscard]] static std::vector<const AudioEntry*> musicPoolFor(const MusicQuery& query);
  [[nodiscard]] static std::optional<AmbienceZone> ambienceFor(std::int64_t floorId,
                                                               const std::optional<std::string>& ground, bool instance,
                                                               const std::optional<std::string>& place);
  [[nodiscard]] static const MusicPlace* placeAt(std::int64_t floorId, std::int64_t x, std::int64_t y);
  [[nodiscard]] static bool isBossTrack(const AudioEntry& entry);
  [[nodiscard]] static const std::vector<MusicPlace>& places();
  [[nodiscard]] static const std::vector<std::string>& duplicateIds();

  // The asset path of a catalog file, under the asset root; none for an
  // absolute path or one that climbs out with "..".
  [[nodiscard]] static std::optional<std::string> resolveFile(std::string_view assetRoot, std::string_view file);
};

}  // namespace quill::audio
