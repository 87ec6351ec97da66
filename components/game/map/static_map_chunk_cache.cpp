/*
 * Paints the unchanging tiles of a map into pictures and draws those instead of single tiles:
 * square chunks for ground, water and extra layers, and segments one tile high for obstacle rows,
 * split into a behind and a front side. Drawing looks a picture up in a bounded store and paints
 * it on the spot when missing; warming paints missing ones ahead within a budget. Chunks under a
 * tile mask live in a store of their own, emptied when the mask changes. After an obstacle tile
 * changes, its segment must be invalidated.
 */
#include "components/game/map/static_map_chunk_cache.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <system_error>
#include <thread>

#include "components/game/map/tile_set.h"
#include "dungeon/outdoor_tiles.h"
#include "dungeon/water_depth.h"
#include "engine/cache/images.h"
#include "sim/map/tile_collision.h"

namespace quill::client {
namespace {

// Smoothing and filtering are off so that pixels are copied as they are and tile edges do not
// blend with what lies beside them.
engine::Paint tilePaint() {
  engine::Paint p;
  p.isAntiAlias = false;
  p.filterQuality = engine::FilterQuality::none;
  p.color = engine::Color::white();
  return p;
}

std::shared_ptr<engine::Image> settle(engine::ImageFuture f) {
  // The raster backends settle at once; a picture that did not is drawn next time.
  if (!f.isDone() || f.hasError()) return nullptr;
  return f.value();
}

void drawSprite(engine::Canvas& canvas, const engine::Sprite& sprite, double x, double y, const engine::Paint& paint) {
  canvas.drawImageRect(*sprite.image(), sprite.src(), engine::Rect::fromLTWH(x, y, 16, 16), paint);
}

void drawPicture(engine::Canvas& canvas, const engine::Image& image, double x, double y, const engine::Paint& paint) {
  canvas.drawImageRect(image, image.getBoundingRect(), engine::Rect::fromLTWH(x, y, image.width(), image.height()),
                       paint);
}

}  // namespace

// A hit moves the key to the front of the use order. Splicing keeps list iterators valid, so the
// one stored in the map entry still points at its node. A null return means the key is not stored.
template <typename Key>
const std::shared_ptr<engine::Image>* PictureStore<Key>::find(const Key& k) {
  const auto it = _map.find(k);
  if (it == _map.end()) return nullptr;
  _order.splice(_order.begin(), _order, it->second.second);
  return &it->second.first;
}

// Any older entry for the key goes first, so a key stands in the order list just once and the map
// and the list stay the same length.
template <typename Key>
void PictureStore<Key>::put(const Key& k, std::shared_ptr<engine::Image> image) {
  erase(k);
  _order.push_front(k);
  _map.emplace(k, std::make_pair(std::move(image), _order.begin()));
  // The least recently used key is dropped. With room for two, storing a, b and then c drops a,
  // unless a was looked up after b was stored.
  while (_map.size() > _cap) {
    // The map entry goes before the list node, since the key is read from that node.
    _map.erase(_order.back());
    _order.pop_back();
  }
}

template <typename Key>
void PictureStore<Key>::erase(const Key& k) {
  const auto it = _map.find(k);
  if (it == _map.end()) return;
  // The list node is found through the iterator held in the map entry, so it must go before that
  // entry does.
  _order.erase(it->second.second);
  _map.erase(it);
}

StaticMapChunkCache::StaticMapChunkCache(const sim::TileMatrix* ground, const sim::TileMatrix* water,
                                         const TileSet& tiles, std::int32_t width, std::int32_t height,
                                         engine::RasterBackend& raster, std::vector<const sim::TileMatrix*> extraLayers,
                                         std::vector<GidFilter> extraFilters)
    : _ground(ground),
      _water(water),
      _tiles(tiles),
      _width(width),
      _height(height),
      _raster(raster),
      _extra(std::move(extraLayers)),
      _filters(std::move(extraFilters)) {}

// Visits, row by row, the chunks that the bounds touch within the map, until the callback returns
// false. The end is exclusive and rounded up: if chunks were 16 tiles wide, tiles 10 up to 33
// would give chunks 0, 1 and 2.
template <typename F>
void StaticMapChunkCache::forSpan(const TileBounds& b, F&& f) const {
  const std::int32_t cx0 = std::max(b.startX, 0) / kChunk;
  const std::int32_t cy0 = std::max(b.startY, 0) / kChunk;
  const std::int32_t cx1 = (std::min(b.endX, _width) + kChunk - 1) / kChunk;
  const std::int32_t cy1 = (std::min(b.endY, _height) + kChunk - 1) / kChunk;
  for (std::int32_t cy = cy0; cy < cy1; ++cy) {
    for (std::int32_t cx = cx0; cx < cx1; ++cx) {
      if (!f(cx, cy)) return;
    }
  }
}

// The answer for a chunk is worked out once, and neither clear() nor dispose() drops it, so the
// water layer must not gain or lose animated tiles during the cache's life.
bool StaticMapChunkCache::chunkHasAnimatedWater(std::int32_t cx, std::int32_t cy) {
  const auto key = std::make_pair(cx, cy);
  if (const auto it = _animated.find(key); it != _animated.end()) return it->second;
  bool found = false;
  for (std::int32_t y = cy * kChunk; y < cy * kChunk + kChunk && !found; ++y) {
    for (std::int32_t x = cx * kChunk; x < cx * kChunk + kChunk; ++x) {
      if (sim::WaterAnimation::isAnimated(sim::gidAt(_water, x, y))) {
        found = true;
        break;
      }
    }
  }
  _animated.emplace(key, found);
  return found;
}

// A coarse answer: animated water anywhere in a touched chunk counts, even outside the bounds. The
// walk stops at the first such chunk.
bool StaticMapChunkCache::animatesWithin(const TileBounds& bounds) {
  if (_water == nullptr) return false;
  bool found = false;
  forSpan(bounds, [&](std::int32_t cx, std::int32_t cy) {
    found = chunkHasAnimatedWater(cx, cy);
    return !found;
  });
  return found;
}

// Gives at most one box per chunk, drawn tightly around the animated tiles that lie inside the
// bounds, with exclusive ends.
std::vector<TileBounds> StaticMapChunkCache::animatedTilesWithin(const TileBounds& bounds) {
  std::vector<TileBounds> boxes;
  if (_water == nullptr) return boxes;
  forSpan(bounds, [&](std::int32_t cx, std::int32_t cy) {
    if (!chunkHasAnimatedWater(cx, cy)) return true;
    // The box starts inside out, so the first tile found sets all four sides. Tiles (3,4) and
    // (5,4) give a start of (3,4) and an end of (6,5).
    TileBounds box{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
                   std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    const std::int32_t x0 = std::max(cx * kChunk, bounds.startX);
    const std::int32_t y0 = std::max(cy * kChunk, bounds.startY);
    const std::int32_t x1 = std::min({cx * kChunk + kChunk, bounds.endX, _width});
    const std::int32_t y1 = std::min({cy * kChunk + kChunk, bounds.endY, _height});
    for (std::int32_t y = y0; y < y1; ++y) {
      for (std::int32_t x = x0; x < x1; ++x) {
        if (!sim::WaterAnimation::isAnimated(sim::gidAt(_water, x, y))) continue;
        box.startX = std::min(box.startX, x);
        box.startY = std::min(box.startY, y);
        box.endX = std::max(box.endX, x + 1);
        box.endY = std::max(box.endY, y + 1);
      }
    }
    // A chunk can have its animated water outside the bounds; its box is then still inside out and
    // is left out.
    if (box.startX < box.endX) boxes.push_back(box);
    return true;
  });
  return boxes;
}

// A chunk without animated water looks the same in every frame, so it shares key 0 and is not
// painted again for each one.
int StaticMapChunkCache::frameKey(std::int32_t cx, std::int32_t cy, int waterFrame) {
  if (waterFrame == 0 || _water == nullptr) return 0;
  return chunkHasAnimatedWater(cx, cy) ? waterFrame : 0;
}

// Masks are compared by pointer, so a changed mask must come as a new object. Holding the old one
// also keeps its address from being reused by the next.
void StaticMapChunkCache::syncMask(const std::shared_ptr<const TileMask>& mask) {
  if (mask == _mask) return;
  _masked.clear();
  _mask = mask;
  _maskChunks.clear();
  if (_mask) {
    // Notes which chunks hold a masked tile, so that the others can be skipped without testing
    // each of their tiles.
    for (const auto& [x, y] : *_mask) _maskChunks.insert({x / kChunk, y / kChunk});
  }
}

const StaticMapChunkCache::DepthChunk* StaticMapChunkCache::depthChunk(std::int32_t cx, std::int32_t cy) {
  if (_water == nullptr) return nullptr;
  const auto key = std::pair{cx, cy};
  if (const auto it = _depth.find(key); it != _depth.end()) return &it->second;
  return &_depth.emplace(key, computeDepth(cx, cy)).first->second;
}

// Touches no store, which lets warming jobs run it on helper threads. The bands are laid out row
// by row, and paint() reads them with the same index.
StaticMapChunkCache::DepthChunk StaticMapChunkCache::computeDepth(std::int32_t cx, std::int32_t cy) const {
  DepthChunk chunk{};
  if (_water == nullptr) return chunk;
  for (std::int32_t r = 0; r < kChunk; ++r) {
    for (std::int32_t c = 0; c < kChunk; ++c) {
      chunk[static_cast<std::size_t>(r * kChunk + c)] =
          sim::WaterDepth::tileBands(*_water, cx * kChunk + c, cy * kChunk + r);
    }
  }
  return chunk;
}

// Runs the job once for each index below count and returns when all are done. With parallel set,
// jobs run at the same time and in no fixed order, so they must not write to anything they share.
void runJobs(std::size_t count, bool parallel, const std::function<void(std::size_t)>& job) {
  if (!parallel || count < 2) {
    for (std::size_t i = 0; i < count; ++i) job(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // The shared counter hands each index to one thread, so a slow job does not hold up the rest.
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
  };
  // The calling thread is one of those wanted: 3 jobs on 8 cores give 3, so two helpers start.
  // hardware_concurrency may report 0, hence the floor of 2.
  const std::size_t wanted = std::min<std::size_t>({count, 4, std::max(2u, std::thread::hardware_concurrency())});
  std::vector<std::thread> helpers;
  helpers.reserve(wanted - 1);
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      // No thread to be had: this one does the rest.
      break;
    }
  }
  work();
  // The helpers use the counter and the job by reference, so they must end before this function
  // returns.
  for (std::thread& t : helpers) t.join();
}

namespace {

// Darker the further from the shore: black at 0, 13 and 26 % by band. The
// runs of one band in a pixel row are filled as one rectangle.
void paintDepth(engine::Canvas& canvas, const std::array<std::uint8_t, 256>& bands, double left, double top) {
  // Built at first use; the language guards that first use when several warming threads arrive
  // together.
  static const std::array<engine::Paint, 3> paints = [] {
    std::array<engine::Paint, 3> p;
    for (std::size_t b = 0; b < 3; ++b) {
      p[b].color = engine::Color{0, 0, 0, static_cast<float>(0.13 * static_cast<double>(b))};
      p[b].isAntiAlias = false;
    }
    return p;
  }();
  // Compares addresses, not contents: tiles that share the one full-depth array are filled with a
  // single rectangle.
  if (&bands == sim::WaterDepth::fullTile().get()) {
    canvas.drawRect(engine::Rect::fromLTWH(left, top, 16, 16), paints[2]);
    return;
  }
  for (int y = 0; y < 16; ++y) {
    int x = 0;
    while (x < 16) {
      const std::uint8_t band = bands[static_cast<std::size_t>(y * 16 + x)];
      int end = x + 1;
      while (end < 16 && bands[static_cast<std::size_t>(y * 16 + end)] == band) ++end;
      // Band 0 would be fully transparent and is skipped, and the upper limit keeps the index
      // within the three paints. A row of four 0s, four 1s and eight 2s takes two rectangles.
      if (band > 0 && band < 3) canvas.drawRect(engine::Rect::fromLTWH(left + x, top + y, end - x, 1), paints[band]);
      x = end;
    }
  }
}

}  // namespace

// The depth bands come from the water layer alone, so clear() keeps them for repainting and only
// this drops them.
void StaticMapChunkCache::dispose() {
  clear();
  _depth.clear();
}

// The path for a picture missing while drawing. It changes the revision and the depth store, so it
// belongs on the owning thread, while paint() may run on helpers.
std::shared_ptr<engine::Image> StaticMapChunkCache::record(std::int32_t cx, std::int32_t cy, const TileMask* mask,
                                                           int waterFrame) {
  ++_revision;
  return paint(cx, cy, mask, waterFrame, depthChunk(cx, cy));
}

std::shared_ptr<engine::Image> StaticMapChunkCache::paint(std::int32_t cx, std::int32_t cy, const TileMask* mask,
                                                          int waterFrame, const DepthChunk* depth) const {
  const std::int32_t x0 = cx * kChunk;
  const std::int32_t y0 = cy * kChunk;
  // Chunks at the far edges are cut to the map: if chunks were 16 tiles wide, a map of 20 would
  // leave the second one 4 tiles, or 64 pixels, wide.
  const std::int32_t x1 = std::clamp(x0 + kChunk, 0, _width);
  const std::int32_t y1 = std::clamp(y0 + kChunk, 0, _height);
  const int w = (x1 - x0) * 16;
  const int h = (y1 - y0) * 16;
  return settle(_raster.rasterize(w, h, [&](engine::Canvas& canvas) {
    const engine::Paint paint = tilePaint();
    const auto draw = [&](const sim::TileMatrix* layer, std::int32_t x, std::int32_t y, const GidFilter* filter,
                          int frame) {
      const std::int32_t gid = sim::gidAt(layer, x, y);
      // A missing filter and an empty one both let every tile through.
      if (gid <= 0 || (filter != nullptr && *filter && !(*filter)(gid))) return;
      const engine::Sprite* s = frame != 0 ? _tiles.waterSprite(gid, frame) : _tiles.tile(gid);
      if (s != nullptr) drawSprite(canvas, *s, (x - x0) * 16.0, (y - y0) * 16.0, paint);
    };
    for (std::int32_t y = y0; y < y1; ++y) {
      for (std::int32_t x = x0; x < x1; ++x) {
        // Tiles outside the mask stay transparent in the picture.
        if (mask != nullptr && !mask->contains({x, y})) continue;
        draw(_ground, x, y, nullptr, 0);
        draw(_water, x, y, nullptr, waterFrame);
        if (depth != nullptr) {
          // The shading is laid after ground and water but before the extra layers, so those are
          // not darkened by it.
          if (const auto& bands = (*depth)[static_cast<std::size_t>((y - y0) * kChunk + (x - x0))]) {
            paintDepth(canvas, *bands, (x - x0) * 16.0, (y - y0) * 16.0);
          }
        }
        // Filters belong to the extra layers by position; a layer beyond the last filter is drawn
        // whole.
        for (std::size_t i = 0; i < _extra.size(); ++i)
          draw(_extra[i], x, y, i < _filters.size() ? &_filters[i] : nullptr, 0);
      }
    }
    if (_tint) {
      // The tint lies over the tiles' own pixels only.
      engine::Paint veil;
      veil.color = *_tint;
      veil.blendMode = engine::BlendMode::srcATop;
      veil.isAntiAlias = false;
      canvas.drawRect(engine::Rect::fromLTWH(0, 0, w, h), veil);
    }
  }));
}

// Paints up to budget missing chunk pictures and returns how many it painted: with 5 missing and a
// budget of 2 it paints 2.
int StaticMapChunkCache::warmVisible(int budget, const TileBounds& bounds, const Options& options) {
  if (budget < 1) return 0;
  syncMask(options.tileMask);
  // The missing pictures are chosen here, drawn at once (on several threads
  // when the backend allows) and stored here, so the stores, the depth bands
  // and the revision are only ever touched by this thread.
  struct Job {
    Key key;
    bool needsDepth = false;
    DepthChunk depth{};
    std::shared_ptr<engine::Image> picture;
  };
  std::vector<Job> jobs;
  forSpan(bounds, [&](std::int32_t cx, std::int32_t cy) {
    // Masked pictures are kept under frame 0, as renderVisible() looks them up, so water does not
    // animate under a mask.
    Key k{cx, cy, 0};
    if (_mask) {
      if (!_maskChunks.contains({cx, cy})) return true;
      if (_masked.find(k) != nullptr) return true;
    } else {
      k = Key{cx, cy, frameKey(cx, cy, options.waterFrame)};
      if (_pictures.find(k) != nullptr) return true;
    }
    Job job{.key = k};
    if (_water != nullptr) {
      if (const auto it = _depth.find({cx, cy}); it != _depth.end()) {
        // The bands are copied into the job, so a helper thread need not read the depth store.
        job.depth = it->second;
      } else {
        job.needsDepth = true;
      }
    }
    jobs.push_back(std::move(job));
    return static_cast<int>(jobs.size()) < budget;
  });
  const TileMask* mask = _mask.get();
  // Each job writes to its own element only, and the vector does not grow while they run, so no
  // lock is needed.
  runJobs(jobs.size(), _raster.rasterizesOnAnyThread(), [&](std::size_t i) {
    Job& job = jobs[i];
    const auto [cx, cy, frame] = job.key;
    if (job.needsDepth) job.depth = computeDepth(cx, cy);
    job.picture = paint(cx, cy, mask, frame, _water != nullptr ? &job.depth : nullptr);
  });
  for (Job& job : jobs) {
    const auto [cx, cy, frame] = job.key;
    if (job.needsDepth) _depth.emplace(std::pair{cx, cy}, job.depth);
    ++_revision;
    (_mask ? _masked : _pictures).put(job.key, std::move(job.picture));
  }
  return static_cast<int>(jobs.size());
}

// Has no budget: each missing picture in the bounds is painted during the call. Returns the number
// of pictures drawn; chunks that the mask does not touch draw nothing.
int StaticMapChunkCache::renderVisible(engine::Canvas& canvas, const TileBounds& bounds, const Options& options) {
  syncMask(options.tileMask);
  const engine::Paint paint = tilePaint();
  int drawn = 0;
  forSpan(bounds, [&](std::int32_t cx, std::int32_t cy) {
    std::shared_ptr<engine::Image> picture;
    if (_mask) {
      if (!_maskChunks.contains({cx, cy})) return true;
      const Key k{cx, cy, 0};
      if (const auto* p = _masked.find(k)) {
        picture = *p;
      } else {
        picture = record(cx, cy, _mask.get(), 0);
        _masked.put(k, picture);
      }
    } else {
      const int frame = frameKey(cx, cy, options.waterFrame);
      const Key k{cx, cy, frame};
      if (const auto* p = _pictures.find(k)) {
        picture = *p;
      } else {
        picture = record(cx, cy, nullptr, frame);
        _pictures.put(k, picture);
      }
    }
    if (picture != nullptr) {
      drawPicture(canvas, *picture, cx * kChunk * 16.0, cy * kChunk * 16.0, paint);
      ++drawn;
    }
    return true;
  });
  return drawn;
}

void StaticMapChunkCache::clear() {
  ++_revision;
  _pictures.clear();
  _masked.clear();
  // The mask must be forgotten along with its chunks. If it stayed, syncMask() would see no
  // change, leave the chunk set empty, and every masked chunk would be skipped.
  _mask.reset();
  _maskChunks.clear();
}

// The tint is painted into the pictures, so a new one empties both stores. The mask and its chunk
// set do not depend on it and stay. Setting the same tint again costs nothing.
void StaticMapChunkCache::setTint(std::optional<engine::Color> tint) {
  if (tint == _tint) return;
  _tint = tint;
  ++_revision;
  _pictures.clear();
  _masked.clear();
}

// An explicit front or behind order decides; with neither, a tile of the walk kind is drawn in
// front and any other kind behind.
bool obstacleDrawsInFront(const sim::TileCollision& collision, std::int32_t gid) {
  const auto draw = collision.drawForGid(gid);
  if (draw == sim::TileDrawOrder::front) return true;
  return draw != sim::TileDrawOrder::behind && collision.kindForGid(gid) == sim::TileCollisionKind::walk;
}

// Lists beforehand which segments have something to draw on each side, so that warming and drawing
// skip the empty ones. The width is read from the first row.
StaticObstacleRowCache::StaticObstacleRowCache(const sim::TileCollision& collision, const sim::TileMatrix* obstacles,
                                               const TileSet& tiles, engine::RasterBackend& raster)
    : _collision(collision), _obstacles(obstacles), _tiles(tiles), _raster(raster) {
  _width = obstacles == nullptr || obstacles->empty() ? 0 : static_cast<std::int32_t>(obstacles->front().size());
  const std::int32_t rows = obstacles == nullptr ? 0 : static_cast<std::int32_t>(obstacles->size());
  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::int32_t s = 0; s * kSegment < _width; ++s) {
      for (const bool behind : {true, false}) {
        if (rowHasSprites(s, row, behind)) _index.insert({s, row, behind});
      }
    }
  }
}

// Doors and hidden markers are left out of the pictures, so a door has to be drawn by other means.
bool StaticObstacleRowCache::isCacheable(std::int32_t gid) {
  return gid > 0 && !MapLayer::isHiddenObstacleMarker(gid) && !sim::WorldGids::isDoorGid(gid);
}

// Uses the same tile tests as record(), so a segment is indexed exactly when a tile belongs on
// that side. Change both together.
bool StaticObstacleRowCache::rowHasSprites(std::int32_t segment, std::int32_t row, bool behind) const {
  if (_obstacles == nullptr || row < 0 || row >= static_cast<std::int32_t>(_obstacles->size())) return false;
  for (std::int32_t x = segment * kSegment; x < std::clamp(segment * kSegment + kSegment, 0, _width); ++x) {
    const std::int32_t gid = sim::gidAt(_obstacles, x, row);
    if (!isCacheable(gid)) continue;
    if (obstacleDrawsInFront(_collision, gid) == !behind) return true;
  }
  return false;
}

// Paints one side of a segment and leaves the other side's tiles transparent. It changes no
// member, so warming can call it from several threads.
std::shared_ptr<engine::Image> StaticObstacleRowCache::record(std::int32_t segment, std::int32_t row,
                                                              bool behind) const {
  const std::int32_t x0 = segment * kSegment;
  const std::int32_t x1 = std::clamp(x0 + kSegment, 0, _width);
  return settle(_raster.rasterize((x1 - x0) * 16, 16, [&](engine::Canvas& canvas) {
    const engine::Paint paint = tilePaint();
    for (std::int32_t x = x0; x < x1; ++x) {
      const std::int32_t gid = sim::gidAt(_obstacles, x, row);
      if (!isCacheable(gid) || obstacleDrawsInFront(_collision, gid) != !behind) continue;
      if (const engine::Sprite* s = _tiles.tile(gid)) drawSprite(canvas, *s, (x - x0) * 16.0, 0, paint);
    }
  }));
}

// Here the budget and the returned count are in rows, not in pictures as for the chunks.
int StaticObstacleRowCache::warmVisible(int budget, const TileBounds& bounds) {
  if (budget < 1 || _obstacles == nullptr) return 0;
  const std::int32_t endX = std::min(bounds.endX, _width);
  const std::int32_t endY = std::min(bounds.endY, static_cast<std::int32_t>(_obstacles->size()));
  std::vector<Key> keys;
  int rows = 0;
  for (std::int32_t row = std::max(bounds.startY, 0); row < endY; ++row) {
    for (std::int32_t s = std::max(bounds.startX, 0) / kSegment; s < (endX + kSegment - 1) / kSegment; ++s) {
      for (const bool behind : {true, false}) {
        const Key k{s, row, behind};
        if (_index.contains(k) && _pictures.find(k) == nullptr) keys.push_back(k);
      }
    }
    if (++rows >= budget) break;
  }
  // One slot per key lets each job write its own result; the store is filled afterwards on the
  // calling thread.
  std::vector<std::shared_ptr<engine::Image>> pictures(keys.size());
  runJobs(keys.size(), _raster.rasterizesOnAnyThread(), [&](std::size_t i) {
    const auto [s, row, behind] = keys[i];
    pictures[i] = record(s, row, behind);
  });
  for (std::size_t i = 0; i < keys.size(); ++i) _pictures.put(keys[i], std::move(pictures[i]));
  return rows;
}

// Draws whole segments, so tiles a little outside startX and endX may appear too. A row outside
// the map has no indexed segment and draws nothing.
int StaticObstacleRowCache::renderRow(engine::Canvas& canvas, bool behind, std::int32_t startX, std::int32_t endX,
                                      std::int32_t row) {
  endX = std::min(endX, _width);
  int drawn = 0;
  for (std::int32_t s = std::max(startX, 0) / kSegment; s < (endX + kSegment - 1) / kSegment; ++s) {
    const Key k{s, row, behind};
    if (!_index.contains(k)) continue;
    std::shared_ptr<engine::Image> picture;
    if (const auto* p = _pictures.find(k)) {
      picture = *p;
    } else {
      picture = record(s, row, behind);
      _pictures.put(k, picture);
    }
    if (picture == nullptr) continue;
    drawOnDevice(canvas, k, *picture, s * kSegment * 16.0, row * 16.0);
    ++drawn;
  }
  return drawn;
}

void StaticObstacleRowCache::drawOnDevice(engine::Canvas& canvas, const Key& k, const engine::Image& picture, double x,
                                          double y) {
  auto it = _onDevice.find(k);
  if (it == _onDevice.end()) {
    // Room is made before the new entry goes in, so the newcomer cannot be the one dropped. The
    // copy whose last draw is oldest goes.
    if (_onDevice.size() >= kMaxOnDevice) {
      _onDevice.erase(std::min_element(_onDevice.begin(), _onDevice.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
    }
    it = _onDevice.try_emplace(k).first;
  }
  // The counter rises with each draw, so a smaller value means a copy unused for longer.
  it->second.used = ++_draws;
  // The world picture stands for what the segment shows: a segment whose
  // tiles changed is recorded anew (and its kept copy dropped, so a new
  // picture at the old one's address is not taken for it).
  const auto signature = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&picture));
  const engine::Rect area = engine::Rect::fromLTWH(x, y, picture.width(), picture.height());
  it->second.picture.draw(canvas, _raster, area, signature,
                          [&](engine::Canvas& c) { drawPicture(c, picture, x, y, tilePaint()); });
}

// Only copies still kept are counted, so the sum can fall when one is dropped.
std::size_t StaticObstacleRowCache::deviceReuses() const {
  std::size_t reuses = 0;
  for (const auto& [key, kept] : _onDevice) reuses += kept.picture.reuses();
  return reuses;
}

// To be called after the obstacle tile has changed, since it reads the layer again. Both sides are
// handled because the new tile may be drawn on the other side from the old one.
void StaticObstacleRowCache::invalidateAt(std::int32_t x, std::int32_t y) {
  const std::int32_t s = x / kSegment;
  for (const bool behind : {true, false}) {
    const Key k{s, y, behind};
    _pictures.erase(k);
    _onDevice.erase(k);
    if (rowHasSprites(s, y, behind)) {
      _index.insert(k);
    } else {
      // When the last tile of a side is gone its key leaves the index, and renderRow() then passes
      // the segment by.
      _index.erase(k);
    }
  }
}

}  // namespace quill::client
