/*
 * Builds and draws a character preview from stacked sprite sheets, with an optional held weapon
 * beneath them. setFields compares the new look with the old and reports what has to be redone.
 * loadLayeredPreviewImages gathers the sheets and then the weapon, and applyLoad takes a result in
 * only if its token is still the latest. frameAt turns a point in the animation into a frame,
 * which paint cuts from each sheet.
 */
#include "components/game/character/layered_preview_model.h"

#include <algorithm>
#include <cmath>

#include "appearance/character_sheets.h"
#include "appearance/outfit_colorizer.h"
#include "appearance/recolored_sheets.h"
#include "components/game/character/held_weapon.h"
#include "components/game/items/ground_loot_layer.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "sim/appearance/character_piece_catalog.h"

namespace quill::client {

// The sheet with the fewest whole frames sets the count, so the layers step together: 4 frames
// beside 3 give 3. Null layers are skipped, and the result is at least 1 even for a sheet narrower
// than a frame.
int layeredPreviewFrameCount(const std::vector<std::shared_ptr<engine::Image>>& layers) {
  int n = kMaxSheetFrames;
  for (const auto& image : layers) {
    if (image != nullptr) n = std::min(n, image->width() / kSheetFrameWidth);
  }
  return std::clamp(n, 1, kMaxSheetFrames);
}

LayeredPreviewChange LayeredPreviewState::setFields(LayeredPreviewFields fields) {
  LayeredPreviewChange change;
  change.reload = fields.appearance != _fields.appearance || fields.weaponItemId != _fields.weaponItemId ||
                  fields.weaponElement != _fields.weaponElement;
  change.syncPlayback = fields.animate != _fields.animate;
  change.repaint = change.reload || change.syncPlayback || fields.scale != _fields.scale;
  // Replaced last, as the comparisons above need the old fields. A change of scale alone asks for
  // a repaint, not a reload.
  _fields = std::move(fields);
  return change;
}

bool LayeredPreviewState::applyLoad(std::uint64_t token, LayeredPreviewImages images) {
  // An older request may finish after a newer one; its result is dropped, as is one arriving after
  // removal.
  if (_removed || token != _latestToken) return false;
  if (images.layers.empty()) return false;
  for (const auto& layer : images.layers) {
    // One missing layer rejects the whole set, and the images shown before stay.
    if (layer == nullptr) return false;
  }
  // Counted from the sheets themselves, before they are moved away.
  images.frameCount = layeredPreviewFrameCount(images.layers);
  _images = std::move(images);
  _appliedToken = token;
  return true;
}

bool LayeredPreviewState::ready() const {
  return !_images.layers.empty() &&
         std::all_of(_images.layers.begin(), _images.layers.end(), [](const auto& i) { return i != nullptr; });
}

int LayeredPreviewState::frameAt(double t) const {
  if (!_fields.animate || !std::isfinite(t)) return 0;
  const int n = _images.frameCount;
  // With 4 frames, t = 0.6 gives floor(2.4) = 2, and t = 1 gives 4, which is held at the last
  // frame, 3.
  return std::clamp(static_cast<int>(std::floor(t * n)), 0, n - 1);
}

void LayeredPreviewState::paint(engine::Canvas& canvas, int frame) const {
  if (!ready()) return;
  const double s = _fields.scale;
  const int f = std::clamp(frame, 0, _images.frameCount - 1);
  // Painted before the layers, so the body covers the weapon where they overlap.
  if (_images.weapon != nullptr && _fields.weaponItemId) {
    HeldWeaponPainter::paintImage(canvas, engine::Vector2(0, 0), false, f,
                                  HeldWeaponLayout::poseFor(_fields.weaponItemId), *_images.weapon, s);
  }
  engine::Paint paint;
  // Without smoothing or filtering the pixels keep hard edges when scaled.
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  const engine::Rect src = engine::Rect::fromLTWH(f * kSheetFrameWidth, 0, kSheetFrameWidth, kSheetFrameHeight);
  const engine::Rect dst = engine::Rect::fromLTWH(0, 0, kSheetFrameWidth * s, kSheetFrameHeight * s);
  // Later layers cover earlier ones, so their order in the list matters.
  for (const auto& layer : _images.layers) canvas.drawImageRect(*layer, src, dst, paint);
}

namespace {

// Gathers the sheets of one load; the weapon is asked for only once every
// sheet has arrived, and a sheet that fails ends the load with nothing.
struct PendingPreviewLoad {
  LayeredPreviewImages images;
  // Sheets still to arrive; each success takes one off, and zero moves on to the weapon.
  std::size_t waiting = 0;
  // Set by the first failure, so that sheets settling afterwards do not report again.
  bool failed = false;
  std::optional<std::int64_t> weaponItemId;
  // Null: the engine's cache, looked up at each step, since installing the
  // engine's services anew replaces it.
  engine::Images* cache = nullptr;
  [[nodiscard]] engine::Images& imageCache() const { return cache != nullptr ? *cache : engine::Quarry::images(); }
  std::function<void(std::optional<LayeredPreviewImages>)> done;
};

void finishWithWeapon(const std::shared_ptr<PendingPreviewLoad>& load) {
  if (!load->weaponItemId) {
    load->done(std::move(load->images));
    return;
  }
  const std::string path = itemIconPath(*load->weaponItemId);
  // The callback holds the shared record, which keeps it alive after this function returns.
  load->imageCache().load(path).then([load](const engine::ImageFuture& settled) {
    // An item without an icon is drawn without its weapon.
    if (!settled.hasError()) load->images.weapon = settled.value();
    load->done(std::move(load->images));
  });
}

}  // namespace

void loadLayeredPreviewImages(const LayeredPreviewFields& fields,
                              std::function<void(std::optional<LayeredPreviewImages>)> done, engine::Images* images) {
  auto load = std::make_shared<PendingPreviewLoad>();
  load->weaponItemId = fields.weaponItemId;
  load->cache = images;
  load->done = std::move(done);
  const std::vector<std::string> paths = characterSheetPaths(fields.appearance);
  // A fixed outfit is drawn in the look's colours; piece sheets as they are.
  if (paths.size() == 1 && sim::fixedOutfit(fields.appearance) != nullptr &&
      OutfitColorizer::supports(fields.appearance) && OutfitColorizer::hasColors(fields.appearance)) {
    // If no recoloured sheet comes back, the plain sheet is loaded below instead.
    if (auto recolored = RecoloredSheets::get(paths.front(), fields.appearance)) {
      load->images.layers = {std::move(recolored)};
      finishWithWeapon(load);
      return;
    }
  }
  // Sized up front so each sheet lands at its own index: the drawing order follows the paths, not
  // the order of arrival.
  load->images.layers.resize(paths.size());
  // The full count is set before the first request, so an early arrival cannot bring it to zero
  // too soon.
  load->waiting = paths.size();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    load->imageCache().load(paths[i]).then([load, i](const engine::ImageFuture& settled) {
      if (load->failed) return;
      if (settled.hasError() || settled.value() == nullptr) {
        load->failed = true;
        load->done(std::nullopt);
        return;
      }
      load->images.layers[i] = settled.value();
      if (--load->waiting == 0) finishWithWeapon(load);
    });
  }
}

}  // namespace quill::client
