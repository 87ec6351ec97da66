#pragma once
// The floor maps parsed in this run, by name: the asset path of a catalog
// floor ("assets/maps/city.json") or the "proc://" name of a generated one.
// Everything that draws or searches a floor shares these maps, and a map
// read from the assets is parsed once for the whole run however many worlds
// are started, so a second world (back from the title, a co-op host) finds
// every floor ready. Generated floors are put in by whoever generates them
// and taken out when their instance closes; a name that is neither cached
// nor an asset is an error, never a silent empty floor.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quill::sim {
struct CachedFloorMap;
struct CoopWorldContent;
class AssetBundle;
}  // namespace quill::sim

namespace quill::client {

class FloorMapAssets {
 public:
  using Map = std::shared_ptr<const sim::CachedFloorMap>;
  static constexpr std::string_view kProceduralPrefix = "proc://";
  // Generated floors held at once; the oldest goes first past it, so a
  // peer that opens instance after instance cannot grow the cache.
  static constexpr std::size_t kMaxProcedural = 64;

  // Where asset names are read from. `sourceKey` names the content (its
  // data folder): maps read from another source are dropped, so a world
  // started over a different folder never draws the floors of another.
  static void useAssets(std::shared_ptr<sim::AssetBundle> bundle, const std::string& sourceKey);
  [[nodiscard]] static const std::string& sourceKey();

  [[nodiscard]] static Map find(const std::string& name);
  // The cached map, else the asset read and parsed and kept. A generated
  // name missing from the cache throws std::logic_error; a missing asset,
  // a read or parse failure propagate (and nothing is kept, so the next
  // call tries again).
  [[nodiscard]] static Map load(const std::string& name);
  // Loads each name not cached yet, in list order; the first failure propagates.
  // Returns the maps that were read and parsed.
  static std::size_t preload(const std::vector<std::string>& names);
  // A map parsed or generated elsewhere; replaces what the name held. A map
  // handed in as changeable is patched in place by patchItemsTile, so every
  // holder of it sees the patch; a read-only one is copied on its first patch.
  static void put(const std::string& name, Map map);
  static void put(const std::string& name, std::shared_ptr<sim::CachedFloorMap> map);
  // Writes a value into the "items" grid of the map cached under a name;
  // nothing when the name is not cached, the map has no such grid or the
  // tile lies outside it. Nobody is told: whoever drew from the map renews
  // it. False when nothing changed.
  static bool patchItemsTile(const std::string& name, std::int64_t x, std::int64_t y, std::int32_t value);
  // The same on a map of one's own.
  static bool patchItemsGrid(sim::CachedFloorMap& map, std::int64_t x, std::int64_t y, std::int32_t value);
  static void remove(const std::string& name);
  static void clear();
  [[nodiscard]] static std::size_t size();
  // Asset reads and parses done so far, for tests and benchmarks.
  [[nodiscard]] static std::size_t parses();

  // The world content of a data folder with its floor maps taken through
  // this cache (reading the folder's assets from then on). Throws, naming
  // what is broken, when a catalog of the pack did not load.
  [[nodiscard]] static sim::CoopWorldContent loadWorldContent(const std::string& dataFolder);

  [[nodiscard]] static bool isProcedural(std::string_view name) { return name.starts_with(kProceduralPrefix); }

  // Tests look inside through these.
  [[nodiscard]] static std::size_t proceduralCount();

};

}  // namespace quill::client
