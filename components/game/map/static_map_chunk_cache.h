#pragma once
// The static tile layers of a floor drawn from pictures instead of tile by
// tile: square chunks of 16 x 16 tiles of the ground and water (or of the
// overlay, or of a whole lower floor through its holes), and segments of 16
// obstacle tiles of one row, once for the tiles drawn before that row's
// actors and once for those drawn after them. Pictures are images in world
// pixels, replayed under the camera transform; both caches hold at most a
// fixed number and drop the least recently drawn, so a large floor or a long
// walk never grows them without end.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "components/game/map/map_layer.h"
#include "dungeon/tile_matrix.h"
#include "engine/qt/device_picture.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {
class RasterBackend;
}
namespace quill::sim {
class TileCollision;
}

namespace quill::client {

class TileSet;

using TileMask = std::set<std::pair<std::int32_t, std::int32_t>>;
using GidFilter = std::function<bool(std::int32_t)>;

// A least-recently-used store of pictures with a cap.
template <typename Key>
class PictureStore {
 public:
  explicit PictureStore(std::size_t cap) : _cap(cap) {}
  [[nodiscard]] const std::shared_ptr<engine::Image>* find(const Key& k);
  void put(const Key& k, std::shared_ptr<engine::Image> image);
  void erase(const Key& k);
  void clear() {
    _map.clear();
    _order.clear();
  }
  [[nodiscard]] std::size_t size() const { return _map.size(); }
  [[nodiscard]] std::size_t cap() const { return _cap; }

 private:
  std::size_t _cap;
  std::list<Key> _order;  // most recent first
  std::map<Key, std::pair<std::shared_ptr<engine::Image>, typename std::list<Key>::iterator>> _map;
};

class StaticMapChunkCache {
 public:
  static constexpr std::int32_t kChunk = 16;
  static constexpr std::size_t kMaxPictures = 96;

  StaticMapChunkCache(const sim::TileMatrix* ground, const sim::TileMatrix* water, const TileSet& tiles,
                      std::int32_t width, std::int32_t height, engine::RasterBackend& raster,
                      std::vector<const sim::TileMatrix*> extraLayers = {}, std::vector<GidFilter> extraFilters = {});

  struct Options {
    std::shared_ptr<const TileMask> tileMask;
    int waterFrame = 0;
  };
  // Records at most `budget` missing chunks of the view; returns how many.
  int warmVisible(int budget, const TileBounds& bounds, const Options& options);
  // Draws every visible chunk, recording missing ones; returns the count drawn.
  int renderVisible(engine::Canvas& canvas, const TileBounds& bounds, const Options& options);
  void clear();
  // Also drops the depth bands, which `clear` keeps.
  void dispose();

  // A tint laid over the tiles' own pixels (lower floors); changing it clears.
  void setTint(std::optional<engine::Color> tint);
  [[nodiscard]] const std::optional<engine::Color>& tint() const { return _tint; }
  [[nodiscard]] std::size_t pictureCount() const { return _pictures.size() + _masked.size(); }
  // Advanced whenever a picture is recorded or dropped: what the cache draws
  // may have changed.
  [[nodiscard]] std::uint64_t revision() const { return _revision; }
  [[nodiscard]] bool chunkHasAnimatedWater(std::int32_t cx, std::int32_t cy);
  // Whether a chunk of the view holds animated water: only then does what
  // renderVisible draws change with the water's frame.
  [[nodiscard]] bool animatesWithin(const TileBounds& bounds);
  // The tiles of the view whose pictures change with the water's frame:
  // in each chunk of the view that holds animated water, the box round its
  // animated tiles within the view.
  [[nodiscard]] std::vector<TileBounds> animatedTilesWithin(const TileBounds& bounds);
  // The depth bands of a chunk's water tiles (none for land or shallow
  // water), row in chunk * 16 + column in chunk; built once per chunk.
  using DepthChunk = std::array<std::shared_ptr<const std::array<std::uint8_t, 256>>, 256>;
  [[nodiscard]] const DepthChunk* depthChunk(std::int32_t cx, std::int32_t cy);

 private:
  using Key = std::tuple<std::int32_t, std::int32_t, int>;
  void syncMask(const std::shared_ptr<const TileMask>& mask);
  [[nodiscard]] int frameKey(std::int32_t cx, std::int32_t cy, int waterFrame);
  [[nodiscard]] std::shared_ptr<engine::Image> record(std::int32_t cx, std::int32_t cy, const TileMask* mask,
                                                      int waterFrame);
  // The drawing itself: reads the grids, the tiles and `depth` only, so
  // several may run at once on threads of their own.
  [[nodiscard]] std::shared_ptr<engine::Image> paint(std::int32_t cx, std::int32_t cy, const TileMask* mask,
                                                     int waterFrame, const DepthChunk* depth) const;
  [[nodiscard]] DepthChunk computeDepth(std::int32_t cx, std::int32_t cy) const;
  template <typename F>
  void forSpan(const TileBounds& b, F&& f) const;

  const sim::TileMatrix* _ground;
  const sim::TileMatrix* _water;
  const TileSet& _tiles;
  std::int32_t _width;
  std::int32_t _height;
  engine::RasterBackend& _raster;
  std::vector<const sim::TileMatrix*> _extra;
  std::vector<GidFilter> _filters;
  std::optional<engine::Color> _tint;
  PictureStore<Key> _pictures{kMaxPictures};
  PictureStore<Key> _masked{kMaxPictures};
  std::map<std::pair<std::int32_t, std::int32_t>, bool> _animated;
  std::map<std::pair<std::int32_t, std::int32_t>, DepthChunk> _depth;
  std::shared_ptr<const TileMask> _mask;
  std::set<std::pair<std::int32_t, std::int32_t>> _maskChunks;
  std::uint64_t _revision = 0;
};

// Runs job(0) to job(count - 1), on up to four threads at once when
// `parallel` (the caller vouches that the jobs share nothing they write),
// else one after the other; returns when all are done.
void runJobs(std::size_t count, bool parallel, const std::function<void(std::size_t)>& job);

// Whether an obstacle gid draws in front of the actors of its row.
[[nodiscard]] bool obstacleDrawsInFront(const sim::TileCollision& collision, std::int32_t gid);

class StaticObstacleRowCache {
 public:
  static constexpr std::int32_t kSegment = 16;
  static constexpr std::size_t kMaxPictures = 768;
  // Segments kept in the pixels of the device as well: about two views' worth.
  static constexpr std::size_t kMaxOnDevice = 192;

  StaticObstacleRowCache(const sim::TileCollision& collision, const sim::TileMatrix* obstacles, const TileSet& tiles,
                         engine::RasterBackend& raster);

  // Doors toggle at run time, and markers are never drawn: neither is cached.
  [[nodiscard]] static bool isCacheable(std::int32_t gid);
  int warmVisible(int budget, const TileBounds& bounds);
  int renderRow(engine::Canvas& canvas, bool behind, std::int32_t startX, std::int32_t endX, std::int32_t row);
  void invalidateAt(std::int32_t x, std::int32_t y);
  void clear() {
    _pictures.clear();
    _onDevice.clear();
  }
  [[nodiscard]] std::size_t pictureCount() const { return _pictures.size(); }
  // Tests look inside through this: how often a segment was laid from its
  // picture in device pixels.
  [[nodiscard]] std::size_t deviceReuses() const;

 private:
  using Key = std::tuple<std::int32_t, std::int32_t, bool>;
  // A segment's picture as the device shows it. Under a still camera that
  // scales the world up, the segment is then copied pixel for pixel each
  // frame instead of smoothed up from its world pixels again: the rows of a
  // town's walls and trees cost a frame as much as a view's worth of
  // enlargement otherwise.
  struct OnDevice {
    engine::DevicePicture picture;
    // When it was last drawn, so the least recent goes first.
    std::uint64_t used = 0;
  };
  // Draws `picture`, the segment `k`'s, at its place through its kept copy.
  void drawOnDevice(engine::Canvas& canvas, const Key& k, const engine::Image& picture, double x, double y);
  [[nodiscard]] bool rowHasSprites(std::int32_t segment, std::int32_t row, bool behind) const;
  [[nodiscard]] std::shared_ptr<engine::Image> record(std::int32_t segment, std::int32_t row, bool behind) const;

  const sim::TileCollision& _collision;
  const sim::TileMatrix* _obstacles;
  const TileSet& _tiles;
  engine::RasterBackend& _raster;
  std::int32_t _width = 0;
  std::set<Key> _index;
  PictureStore<Key> _pictures{kMaxPictures};
  std::map<Key, OnDevice> _onDevice;
  std::uint64_t _draws = 0;
};

}  // namespace quill::client
