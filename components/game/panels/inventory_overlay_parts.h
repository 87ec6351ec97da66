#pragma once
// What the bag screen's layout, input and painting share, each in its own file.
#include <QRectF>
#include <QString>
#include <vector>

namespace quill::client::inventory_overlay_parts {

// The bag's scrollbar thumb over the rows in view, at least 24 pixels long.
[[nodiscard]] QRectF thumbRect(const QRectF& bar, int rows, int rowsShown, double scroll);
// A card's footnote in lines that fit its width (forge notes run to a few sentences).
[[nodiscard]] std::vector<QString> footnoteLines(const QString& text, double width);

}  // namespace quill::client::inventory_overlay_parts
