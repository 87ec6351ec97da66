/*
 * Turns a creature's animation record into source rectangles, keeps them by class name and paints
 * the one the elapsed time picks. creaturePortraitFrames tries the layouts in order: tile block,
 * tileset row, then a strip picture. CreaturePortraitAnimation points at a cached entry and adds
 * its own time and scale; advance moves the time, and paint combines frame and fitted before
 * handing over to CreaturePortraits::paint.
 */
#include "components/game/hud/creature_portrait.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/rendering/canvas.h"
#include "imports/creature_catalog.h"

namespace quill::client {
namespace {

constexpr double kTile = 16;
constexpr double kFrameSeconds = 0.12;

// A rectangle of no size is no frame.
void add(std::vector<engine::Rect>& out, double left, double top, double width, double height) {
  if (width > 0 && height > 0) out.push_back(engine::Rect::fromLTWH(left, top, width, height));
}

// Since add drops rectangles of no size, a record with zero width or height can end here without
// frames and is reported as none.
std::optional<CreaturePortraitFrames> nonEmpty(CreaturePortraitFrames f) {
  if (f.frames.empty()) return std::nullopt;
  return f;
}

}  // namespace

namespace {

// A creature's frames kept by key, a creature without art kept as none.
template <typename Key, typename Find>
const std::optional<CreaturePortraitFrames>& cached(std::map<Key, std::optional<CreaturePortraitFrames>>& cache,
                                                    const Key& key, Find find) {
  // The returned reference stays good: std::map does not move its entries on insertion, and none
  // is erased here. CreaturePortraitAnimation depends on this, as it keeps the address.
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  sim::CreatureImport::load();
  const sim::CreatureData* c = find();
  std::optional<CreaturePortraitFrames> frames;
  if (c != nullptr && c->animationMetadata) frames = creaturePortraitFrames(*c->animationMetadata, c->className);
  return cache.emplace(key, std::move(frames)).first->second;
}

}  // namespace

std::optional<CreaturePortraitFrames> creaturePortraitFrames(const sim::AnimationMetadata& m,
                                                             const std::string& className) {
  CreaturePortraitFrames out;
  const auto w = static_cast<double>(m.width);
  const auto h = static_cast<double>(m.height);
  // A block of tiles whose bottom right tile is the creature's foot.
  if (m.sheet && m.footCol && m.footRow && m.tileCols && m.tileRows && m.frames) {
    out.image = kDungeonTilesetImage;
    // Foot column 5 with a block 2 tiles wide starts at column 5 - 2 + 1 = 4, so left is 64 and
    // the width 32. The block gives a single frame, whatever the record's frame count.
    add(out.frames, static_cast<double>(*m.footCol - *m.tileCols + 1) * kTile,
        static_cast<double>(*m.footRow - *m.tileRows + 1) * kTile, static_cast<double>(*m.tileCols) * kTile,
        static_cast<double>(*m.tileRows) * kTile);
    return nonEmpty(std::move(out));
  }
  // A run along a tileset row, a tile column per frame whatever the width.
  if (m.sheet && m.bodyRow && m.startCol && m.frames) {
    out.image = kDungeonTilesetImage;
    // A count of 0 or less still gives one frame, and a huge one cannot build an endless list.
    const std::int64_t n = std::clamp<std::int64_t>(*m.frames, 1, 32);
    // The body row is not the top when the creature is taller: body row 10 with 1 extra row above
    // starts at row 9, y = 144.
    const double top = static_cast<double>(*m.bodyRow - m.extraRowsAbove()) * kTile;
    for (std::int64_t i = 0; i < n; ++i) add(out.frames, static_cast<double>(*m.startCol + i) * kTile, top, w, h);
    return nonEmpty(std::move(out));
  }
  // Records that fit neither tileset layout end here as well. Without an asset the path is built
  // from the class name, and frames lie side by side, each a full width apart.
  out.image = m.asset.value_or("animations/" + className + "_animation.png");
  const std::int64_t n = std::clamp<std::int64_t>(m.frames.value_or(1), 1, 64);
  for (std::int64_t i = 0; i < n; ++i) add(out.frames, static_cast<double>(i) * w, 0, w, h);
  return nonEmpty(std::move(out));
}

const std::optional<CreaturePortraitFrames>& CreaturePortraits::forClassName(const std::string& className) {
  static std::map<std::string, std::optional<CreaturePortraitFrames>> cache;
  return cached(cache, className, [&] { return sim::CreatureImport::creatureForClassName(className); });
}

double CreaturePortraits::spriteScaleForClassName(const std::string& className) {
  const sim::CreatureData* c = sim::CreatureImport::creatureForClassName(className);
  return c != nullptr ? std::clamp(c->spriteScale, 0.25, 4.0) : 1.0;
}

int CreaturePortraits::frameAt(double seconds, int frames) {
  // Written as a negation so that NaN also gives frame 0.
  if (frames <= 1 || !(seconds > 0)) return 0;
  const double period = frames * kFrameSeconds;
  // With 4 frames the period is 0.48 s; 0.30 s is 0.625 of it, times 4 is 2.5, so frame 2 shows.
  // The clamp below guards against rounding up to frames itself.
  const double into = std::fmod(seconds, period) / period;
  return std::clamp(static_cast<int>(std::floor(into * frames)), 0, frames - 1);
}

bool CreaturePortraits::paint(engine::Canvas& canvas, const CreaturePortraitFrames& frames, int frame,
                              const engine::Rect& box) {
  if (frames.frames.empty()) return false;
  engine::Images& images = engine::Quarry::images();
  const std::shared_ptr<engine::Image> image = images.fromCache(frames.image);
  if (image == nullptr) {
    // Loading is requested only while the cache has no entry for the picture, so repeated paints
    // do not ask again for one already entered.
    if (!images.containsKey(frames.image)) (void)images.load(frames.image);
    return false;
  }
  const engine::Rect& src =
      frames.frames[static_cast<std::size_t>(std::clamp<int>(frame, 0, static_cast<int>(frames.frames.size()) - 1))];
  // A rectangle reaching beyond the picture is refused whole, not drawn in part.
  if (src.right > image->width() || src.bottom > image->height()) return false;
  engine::Paint paint;
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  paint.color = engine::Color::white();
  canvas.drawImageRect(*image, src, box, paint);
  return true;
}

CreaturePortraitAnimation CreaturePortraitAnimation::ofClassName(const std::string& className, double scale) {
  // Braces evaluate left to right, so forClassName, which loads the catalog on a miss, runs before
  // the scale is looked up.
  return {&CreaturePortraits::forClassName(className), scale, CreaturePortraits::spriteScaleForClassName(className)};
}

int CreaturePortraitAnimation::frameCount() const {
  // The first dereference reaches the cached optional, which is empty for a creature without art.
  return *_frames ? static_cast<int>((*_frames)->frames.size()) : 0;
}

double CreaturePortraitAnimation::period() const {
  return frameCount() * kFrameSeconds;
}

int CreaturePortraitAnimation::frame() const {
  return CreaturePortraits::frameAt(_seconds, frameCount());
}

void CreaturePortraitAnimation::advance(double seconds) {
  if (!(seconds > 0)) return;
  // Kept within one loop, so a portrait left open for hours keeps its precision.
  const double loop = period();
  // Without frames the loop is 0, and fmod by 0 would give NaN, so the time is held at 0.
  _seconds = loop > 0 ? std::fmod(_seconds + seconds, loop) : 0;
}

engine::Rect CreaturePortraitAnimation::fitted(const engine::Rect& box) const {
  // In a box of 100 by 40, a side of 48 shrinks to 40 and sits 30 from the left and 0 from the
  // top. The max below turns a box of negative size into an empty square.
  const double room = std::min(box.right - box.left, box.bottom - box.top);
  const double edge = std::max(0.0, std::min(side(), room));
  const double left = box.left + (box.right - box.left - edge) / 2;
  const double top = box.top + (box.bottom - box.top - edge) / 2;
  return engine::Rect::fromLTWH(left, top, edge, edge);
}

bool CreaturePortraitAnimation::paint(engine::Canvas& canvas, const engine::Rect& box) const {
  if (!*_frames) return false;
  return CreaturePortraits::paint(canvas, **_frames, frame(), fitted(box));
}

}  // namespace quill::client
