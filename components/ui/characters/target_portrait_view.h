#pragma once
// The moving picture of the hero's target inside the touch attack button: a
// creature's animation, or another player's layered figure with its weapon,
// fitted into a square and ignoring touches.
#include <QWidget>
#include <string>

#include "components/game/hud/target_portrait.h"

namespace quill::client {

[[nodiscard]] QWidget* makeTargetPortraitView(const std::string& dataFolder, const TargetPortraitSpec& spec, int side,
                                              QWidget* parent);

}  // namespace quill::client
