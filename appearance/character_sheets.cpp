/*
 * Works out which sheets a character needs, requests them and paints one frame from them.
 * forAppearance chooses the paths and whether to recolour, load requests the images once, and each
 * paint call collects them from the cache until the set is complete. load must have been called,
 * or images set directly, before anything is drawn.
 */
#include "appearance/character_sheets.h"

#include <algorithm>
#include <cmath>

#include "appearance/outfit_colorizer.h"
#include "appearance/recolored_sheets.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "sim/appearance/character_piece_catalog.h"

namespace quill::client {

// Without any movement (0, 0) the side view is used.
SheetView sheetViewFor(int dirX, int dirY) {
  if (dirX == 0 && dirY > 0) return SheetView::front;
  if (dirX == 0 && dirY < 0) return SheetView::back;
  return SheetView::side;
}

// Scales by proportion: frame 5 of 8 on a look of 4 frames gives floor(5 / 8 * 4) = 2. A look
// without frames gives 0.
int pieceFrameFor(int frame, int frames, int frameCount) {
  if (frames < 1) return 0;
  const int c = std::clamp(frame, 0, frames - 1);
  const int mapped = static_cast<int>(std::floor(static_cast<double>(c) / frames * frameCount));
  return std::clamp(mapped, 0, std::max(0, frameCount - 1));
}

std::vector<std::string> characterSheetPaths(const sim::CharacterPieceAppearance& appearance) {
  if (const sim::CharacterPieceSet* outfit = sim::fixedOutfit(appearance)) return {std::string(outfit->outfitAsset)};
  const auto& body = sim::CharacterPieceCatalog::byId(appearance.bodyId);
  const auto& face = sim::CharacterPieceCatalog::byId(appearance.faceId);
  const auto& hair = sim::CharacterPieceCatalog::byId(appearance.hairId);
  return {hair.hairBackAsset(), face.faceAsset(), body.bodyAsset(), hair.hairFrontAsset()};
}

CharacterSheets::CharacterSheets(std::vector<std::string> paths) : _paths(std::move(paths)) {}

CharacterSheets::CharacterSheets(std::vector<std::string> paths, sim::CharacterPieceAppearance recolorTo)
    : _paths(std::move(paths)), _recolorTo(std::move(recolorTo)) {}

std::shared_ptr<CharacterSheets> CharacterSheets::forAppearance(const sim::CharacterPieceAppearance& appearance) {
  if (OutfitColorizer::supports(appearance) && OutfitColorizer::hasColors(appearance)) {
    return std::make_shared<CharacterSheets>(characterSheetPaths(appearance), appearance);
  }
  return std::make_shared<CharacterSheets>(characterSheetPaths(appearance));
}

void CharacterSheets::load() {
  if (_requested) return;
  _requested = true;
  // Only a single sheet can be recoloured, and its one image then matches the one path that
  // ready() counts against.
  if (_recolorTo && _paths.size() == 1) {
    // The recoloured sheet is made at once; when it cannot be, the plain
    // sheet is drawn instead.
    if (auto image = RecoloredSheets::get(_paths.front(), *_recolorTo)) {
      _images = {std::move(image)};
      return;
    }
  }
  for (const std::string& p : _paths) (void)engine::Quarry::images().load(p);
}

// The count must equal the number of paths, so an empty path list never becomes ready.
bool CharacterSheets::ready() const {
  return !_images.empty() && _images.size() == _paths.size() &&
         std::all_of(_images.begin(), _images.end(), [](const auto& i) { return i != nullptr; });
}

int CharacterSheets::frameCount() const {
  if (!ready()) return 1;
  // The narrowest sheet decides, so that no sheet is read past its right edge: widths of 128 and
  // 64 give 4 frames.
  int n = kMaxSheetFrames;
  for (const auto& image : _images) n = std::min(n, image->width() / kSheetFrameWidth);
  return std::clamp(n, 1, kMaxSheetFrames);
}

void CharacterSheets::pickUpLoaded() {
  // Rebuilt from scratch on each attempt, so that repeated calls do not pile up images and the
  // order stays that of the paths.
  _images.clear();
  for (const std::string& p : _paths) _images.push_back(engine::Quarry::images().fromCache(p));
}

void CharacterSheets::paint(engine::Canvas& canvas, const engine::Rect& dst, int frame, SheetView view, bool mirror) {
  // Picks up what the cache has decoded since the last frame.
  if (!ready() && _requested) pickUpLoaded();
  if (!ready()) return;
  const int f = std::clamp(frame, 0, frameCount() - 1);
  engine::Paint paint;
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  engine::CanvasSave save(canvas);
  // Moving by left + right and then flipping maps x to left + right - x. For a target from 10 to
  // 26, 10 and 26 trade places, so the frame stays within `dst`.
  if (mirror) {
    canvas.translate(dst.left + dst.right, 0);
    canvas.scale(-1, 1);
  }
  for (const auto& image : _images) {
    // A sheet without the walk views shows its side view for every heading.
    const int row = image->height() >= kSheetFrameHeight * 3 ? static_cast<int>(view) : 0;
    const engine::Rect src = engine::Rect::fromLTWH(f * kSheetFrameWidth, row * kSheetFrameHeight, kSheetFrameWidth,
                                                    kSheetFrameHeight);
    canvas.drawImageRect(*image, src, dst, paint);
  }
}

}  // namespace quill::client
