#pragma once
// The client's dark theme: colours, the interface font "Ancient" with its
// fallback families, the icon font and the style of the stock controls.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace quill::client::theme {

inline const QColor kPrimary{0xD4, 0xA8, 0x4B};
inline const QColor kOnPrimary{0x16, 0x11, 0x0E};
inline const QColor kSecondary{0x9A, 0x7A, 0x3A};
inline const QColor kOnSecondary{0xED, 0xE3, 0xD0};
inline const QColor kError{0xC4, 0x5C, 0x5C};
inline const QColor kOnError{0xED, 0xE3, 0xD0};
inline const QColor kSurface{0x1F, 0x18, 0x14};
inline const QColor kOnSurface{0xED, 0xE3, 0xD0};
inline const QColor kLargeLabel{0xC4, 0xB4, 0x9A};
inline const QColor kDim{0x6A, 0x5E, 0x50};

// Lining digits and nothing else, made from the interface face at build
// time (tools/figures_font); absent, numbers keep the interface face's
// old-style figures.
inline constexpr const char* kLiningFiguresFamily = "Quillmoor Figures";
// The accented letters, dashes and quotes the interface face's bold lacks,
// in bold only, made at build time (tools/bold_letters); absent, bold text
// draws them from a sans face.
inline constexpr const char* kBoldLettersFamily = "Quillmoor Bold Letters";
// The colour emoji face (Debian's fonts-noto-color-emoji), when present.
inline constexpr const char* kEmojiFamily = "Noto Color Emoji";
// The figures' face once registered, "Ancient", then the fallbacks in order.
[[nodiscard]] const QStringList& interfaceFamilies();
// The interface font at a pixel size and weight.
[[nodiscard]] QFont interfaceFont(double pixelSize, int weight = QFont::Normal);
// The face of codes and figures read one by one (room codes): the
// interface face draws old-style figures, which rise and dip like letters,
// so "1a3cdf" is hard to read aloud; this one's figures all stand on the
// line at capital height. Its letters stay close to the interface face.
inline constexpr const char* kFiguresFamily = "Noto Serif";
[[nodiscard]] QFont figuresFont(double pixelSize, int weight = QFont::Normal);
// The same, for a widget whose font its style sheet sets.
[[nodiscard]] QString figuresFamilyCss();
// The Material Icons font, for the interface glyphs.
[[nodiscard]] QFont iconFont(double pixelSize);

// Registers the font files of the data folder and maps the theme's family
// names ("Ancient", "NotoSans", "NotoSansJP", ...) onto the families they hold.
void registerBundledFonts(const QString& dataFolder);
// Registers one font file; false when the toolkit could not read it.
bool registerFontFile(const QString& path);

void applyTheme(QApplication& app);

// Interface glyphs of the icon font.
namespace icon {
inline constexpr char16_t language = 0xE894;
inline constexpr char16_t volumeUp = 0xE050;
inline constexpr char16_t volumeDown = 0xE04D;
inline constexpr char16_t volumeOff = 0xE04F;
inline constexpr char16_t help = 0xE8FD;
inline constexpr char16_t settings = 0xE8B8;
inline constexpr char16_t close = 0xE5CD;
inline constexpr char16_t keyboard = 0xE312;
inline constexpr char16_t phone = 0xE324;
inline constexpr char16_t gamepad = 0xE30F;
inline constexpr char16_t fourWayArrows = 0xE89F;
inline constexpr char16_t zoomIn = 0xE8FF;
inline constexpr char16_t zoomOut = 0xE900;
inline constexpr char16_t plus = 0xE145;
inline constexpr char16_t minus = 0xE15B;
inline constexpr char16_t chevronRight = 0xE5CC;
inline constexpr char16_t arrowBack = 0xE5C4;
inline constexpr char16_t book = 0xE865;
inline constexpr char16_t privacy = 0xE32A;
inline constexpr char16_t logIn = 0xEA77;
inline constexpr char16_t logOut = 0xE879;
inline constexpr char16_t exit = 0xE5CD;
inline constexpr char16_t remove = 0xE872;
inline constexpr char16_t forum = 0xE0BF;
inline constexpr char16_t checkBox = 0xE834;
inline constexpr char16_t checkBoxBlank = 0xE835;
inline constexpr char16_t globe = 0xE80B;
inline constexpr char16_t cloudOff = 0xE2C1;
}  // namespace icon

}  // namespace quill::client::theme
