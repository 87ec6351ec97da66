#pragma once
// A creature shown outside the world (a hunt's chip in the HUD, a contract's
// portrait): its animation frames cut from its own sprite art, found by class
// name or creature id through its animation record. A block of tiles of the
// dungeon tileset, a run of tiles along one of its rows, or a strip picture of
// its own; each frame is cut once per run and kept, and a creature without art
// is kept as having none, so a portrait costs a map lookup after its first.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/vector2.h"

namespace quill::engine {
class Canvas;
class Image;
}  // namespace quill::engine

namespace quill::sim {
struct AnimationMetadata;
}

namespace quill::client {

// Where a creature's frames lie: the picture (below the image folder) and a
// rectangle per frame, in pixels of that picture.
struct CreaturePortraitFrames {
  std::string image;
  std::vector<engine::Rect> frames;
  bool operator==(const CreaturePortraitFrames&) const = default;
};

inline constexpr const char* kDungeonTilesetImage = "tileset/dungeon_tileset.png";

// The frames an animation record describes; none when it describes none.
[[nodiscard]] std::optional<CreaturePortraitFrames> creaturePortraitFrames(const sim::AnimationMetadata& metadata,
                                                                           const std::string& className);

class CreaturePortraits {
 public:
  // Kept for the rest of the run, the empty answers too.
  [[nodiscard]] static const std::optional<CreaturePortraitFrames>& forClassName(const std::string& className);
  // The creature's sprite scale, 1 when no creature matches.
  [[nodiscard]] static double spriteScaleForClassName(const std::string& className);
  // The side of an animated portrait: scale x sprite scale x 16.
  [[nodiscard]] static double side(double scale, double spriteScale) { return scale * spriteScale * 16; }
  // The frame shown `seconds` into a portrait's loop: 120 ms a frame.
  [[nodiscard]] static int frameAt(double seconds, int frames);
  // Paints a frame into a box, pixel-sharp; nothing while the picture is not
  // loaded yet or lacks the frame (it is asked for, and shows later).
  static bool paint(engine::Canvas& canvas, const CreaturePortraitFrames& frames, int frame, const engine::Rect& box);
};

// A creature's animated portrait: its frames looping 120 ms each, in a square
// of scale x the creature's sprite scale x 16 pixels, shrunk to fit the box it
// is painted into. A creature without art paints nothing in its square.
// The screens' widget of the same idea is CreatureAnimationPreview: each
// class keeps a name of its own, since two classes of one name in one
// namespace let the linker hand one's members to the other's callers.
class CreaturePortraitAnimation {
 public:
  [[nodiscard]] static CreaturePortraitAnimation ofClassName(const std::string& className, double scale);

  [[nodiscard]] double side() const { return CreaturePortraits::side(_scale, _spriteScale); }
  [[nodiscard]] int frameCount() const;
  // One loop of the frames, in seconds; 0 without frames.
  [[nodiscard]] double period() const;
  [[nodiscard]] int frame() const;
  void advance(double seconds);
  // The square of `side()`, shrunk (never grown) to fit the box, centred in it.
  [[nodiscard]] engine::Rect fitted(const engine::Rect& box) const;
  bool paint(engine::Canvas& canvas, const engine::Rect& box) const;

 private:
  CreaturePortraitAnimation(const std::optional<CreaturePortraitFrames>* frames, double scale, double spriteScale)
      : _frames(frames), _scale(scale), _spriteScale(spriteScale) {}
  const std::optional<CreaturePortraitFrames>* _frames;
  double _scale;
  double _spriteScale;
  double _seconds = 0;
};

}  // namespace quill::client
