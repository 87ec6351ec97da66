#pragma once
// A character drawn outside the world: the create dialog's and the save
// cards' figure. The state decides when the sheets must be loaded again and
// which load's result may be shown; the painter draws one 16 x 32 cell of
// every layer, the held weapon behind the body. No widget and no display.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/rendering/canvas.h"
#include "sim/appearance/character_piece_appearance.h"

namespace quill::engine {
class Images;
}

namespace quill::client {

// What the preview's user sets.
struct LayeredPreviewFields {
  sim::CharacterPieceAppearance appearance;
  std::optional<std::int64_t> weaponItemId;
  // The damage element of the held weapon, for the wands.
  std::optional<std::string> weaponElement;
  double scale = 1;
  bool animate = false;
};

// The images of one load: the layers in paint order (back hair, face, body,
// front hair; or the one outfit sheet) and the held weapon's icon.
struct LayeredPreviewImages {
  std::vector<std::shared_ptr<engine::Image>> layers;
  std::shared_ptr<engine::Image> weapon;
  int frameCount = 1;
};

// floor(width / 16) of the narrowest sheet, within 1..32.
[[nodiscard]] int layeredPreviewFrameCount(const std::vector<std::shared_ptr<engine::Image>>& layers);

// What a change of the fields asks of the preview.
struct LayeredPreviewChange {
  bool reload = false;
  bool syncPlayback = false;
  bool repaint = false;
};

class LayeredPreviewState {
 public:
  static constexpr int kCellMs = 120;

  explicit LayeredPreviewState(LayeredPreviewFields fields) : _fields(std::move(fields)) {}

  // The look, the weapon or its element changing loads again; the scale
  // only repaints; `animate` only starts or stops the animation.
  [[nodiscard]] LayeredPreviewChange setFields(LayeredPreviewFields fields);
  [[nodiscard]] const LayeredPreviewFields& fields() const { return _fields; }

  // A new load supersedes every earlier one: only the latest token's result
  // is applied, so a slow first load never overwrites a later look.
  [[nodiscard]] std::uint64_t beginLoad() { return ++_latestToken; }
  // False (and nothing changes) for a superseded load or a removed preview.
  bool applyLoad(std::uint64_t token, LayeredPreviewImages images);
  // The preview is gone: loads that finish later change nothing.
  void remove() { _removed = true; }

  // Every layer is there; until then the preview is an empty box.
  [[nodiscard]] bool ready() const;
  // The latest load has been applied.
  [[nodiscard]] bool settled() const { return _appliedToken == _latestToken; }
  [[nodiscard]] int frameCount() const { return _images.frameCount; }
  [[nodiscard]] int cycleMs() const { return _images.frameCount * kCellMs; }
  // The cell shown at animation value `t` in 0..1: the first while still.
  [[nodiscard]] int frameAt(double t) const;
  [[nodiscard]] const LayeredPreviewImages& images() const { return _images; }
  [[nodiscard]] double width() const { return 16 * _fields.scale; }
  [[nodiscard]] double height() const { return 32 * _fields.scale; }

  // Paints cell `frame` over the box at the canvas origin; nothing before
  // the first load is applied.
  void paint(engine::Canvas& canvas, int frame) const;

 private:
  LayeredPreviewFields _fields;
  LayeredPreviewImages _images;
  std::uint64_t _latestToken = 0;
  std::uint64_t _appliedToken = 0;
  bool _removed = false;
};

// Loads the images for `fields` through `images` (the process-wide cache
// when null): decoded sheets are kept for the life of the process and
// concurrent requests for one sheet share one decode. `done` gets the images,
// or none when a sheet could not be read. A weapon without an icon draws the
// character without a weapon.
void loadLayeredPreviewImages(const LayeredPreviewFields& fields,
                              std::function<void(std::optional<LayeredPreviewImages>)> done,
                              engine::Images* images = nullptr);

}  // namespace quill::client
