/*
 * Turns a target portrait spec into one widget: a creature gets its animation preview directly, a
 * player gets a layered figure centred in a plain square box. The result is parented to the widget
 * passed in, so Qt deletes it with that parent.
 */
#include "components/ui/characters/target_portrait_view.h"

#include <algorithm>

#include "components/ui/characters/creature_animation_preview.h"
#include "components/ui/characters/layered_character_preview.h"

namespace quill::client {

QWidget* makeTargetPortraitView(const std::string& dataFolder, const TargetPortraitSpec& spec, int side,
                                QWidget* parent) {
  // A side of 0 or less becomes 1, which keeps the fixed size and the scale above zero.
  side = std::max(1, side);
  if (const auto* creature = std::get_if<CreatureTargetPortrait>(&spec)) {
    return new CreatureAnimationPreview(dataFolder, creature->creatureId, side, parent);
  }
  // std::get throws on any other alternative, so a further kind of portrait needs its own branch
  // above this line.
  const auto& player = std::get<PlayerTargetPortrait>(spec);
  // The figure is 16 by 32 at scale 1: as tall as the square, centred in it.
  auto* box = new QWidget(parent);
  box->setFixedSize(side, side);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* figure = new LayeredCharacterPreview(LayeredPreviewFields{.appearance = player.appearance,
                                                                  .weaponItemId = player.weaponItemId,
                                                                  .weaponElement = std::nullopt,
                                                                  .scale = side / 32.0,
                                                                  .animate = true},
                                             box);
  figure->setAttribute(Qt::WA_TransparentForMouseEvents);
  // At side 64 the scale is 2.0 and the figure 32 by 64, so it lands at x 16, y 0.
  figure->move((side - figure->width()) / 2, (side - figure->height()) / 2);
  return box;
}

}  // namespace quill::client
