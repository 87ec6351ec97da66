#pragma once
// Line drawings of gear, drawn in code on a 24 × 24 grid that is centred in
// the box and as large as its shorter side: the marks of empty gear slots
// and the icons of the stats and the category tabs.
#include <QColor>
#include <QRectF>

#include "components/game/panels/inventory_rules.h"

class QPainter;

namespace quill::client {

// The muted label colour, used when no colour is given.
inline const QColor kGearGlyphDefault{0x8A, 0x7A, 0x66};

// Draws nothing into a box without area.
void paintGearGlyph(QPainter& painter, const QRectF& box, GearGlyphKind kind, const QColor& color = kGearGlyphDefault);
// The glyph of a gear slot; nothing for a number outside 0 to 10.
void paintEquipmentSlotGlyph(QPainter& painter, const QRectF& box, std::int64_t slot);

}  // namespace quill::client
