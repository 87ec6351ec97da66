#pragma once
// The Holy Forge window's look, shared by the files it is built in: its
// sizes and colours, the clock its glows run on and a text helper.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <string>

namespace quill::client::holy_forge_paint {

constexpr double kHolyForgeTile = 54;
// The craft card's row labels stand left of their chips.
constexpr double kHolyForgeLabelW = 84;
constexpr double kHolyForgeTileGap = 6;
inline const QColor kHolyForgeEmber{0xE0, 0x7A, 0x30};
inline const QColor kHolyForgeGold{0xFF, 0xD9, 0x8A};
inline const QColor kHolyForgeAmber{0xFF, 0x8A, 0x3D};
inline const QColor kHolyForgeGreen{0x8F, 0xC4, 0x6A};
inline const QColor kHolyForgeOrange{0xE8, 0x9A, 0x4A};
inline const QColor kHolyForgeSelectedFill{0x3A, 0x2C, 0x18};

inline qint64 holyForgeNowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}
inline QString holyForgeText(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace quill::client::holy_forge_paint
