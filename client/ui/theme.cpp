#include "client/ui/theme.h"

#include <array>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPalette>

#include "client/ui/interface_family.h"

namespace quill::client::theme {

namespace {

// Whether the figures' face was made at build time and registered: a family
// that is not installed at the head of the list would be matched to some
// other face by the system, which would then set the lines and the
// ellipsis of every label.
bool liningFiguresRegistered = false;
// Whether the bold letters' face was made and registered: a family that is
// not installed would be matched to some other face by the system.
bool boldLettersRegistered = false;

QStringList familiesOf(bool figures, bool boldLetters) {
  // The figures' face first when it is there: it holds nothing but digits
  // (and the ellipsis), so every number the player reads ("Level 12",
  // "0/500") stands on the line at capital height, and all else falls
  // through to the faces after it. The toolkit takes the first installed
  // family of the list for the line's metrics, so EB Garamond is named
  // beside "Ancient": the emoji face, which also holds digits and a space,
  // never comes to set the lines. The bold letters' face comes right after
  // EB Garamond: it holds only characters EB Garamond's Regular has and its
  // Bold lacks, so only bold text reaches it, and before any sans face.
  // Emoji come after every face of letters, so a sign those faces also draw
  // keeps their look.
  QStringList families{kInterfaceFamily, "EB Garamond"};
  if (boldLetters) families.append(QString::fromLatin1(kBoldLettersFamily));
  families << "NotoSans" << "NotoSansJP" << "NotoSansKR" << "NotoSansSC" << "NotoSansThai" << "NotoSansDevanagari"
           << kEmojiFamily << "Roboto" << "Helvetica Neue" << "Arial" << "sans-serif";
  if (figures) families.prepend(QString::fromLatin1(kLiningFiguresFamily));
  return families;
}

}  // namespace

const QStringList& interfaceFamilies() {
  static const std::array<QStringList, 4> lists{familiesOf(false, false), familiesOf(false, true),
                                                familiesOf(true, false), familiesOf(true, true)};
  return lists[(liningFiguresRegistered ? 2 : 0) + (boldLettersRegistered ? 1 : 0)];
}

QFont interfaceFont(double pixelSize, int weight) {
  QFont font(interfaceFamilies().front());
  font.setFamilies(interfaceFamilies());
  font.setPixelSize(std::max(1, static_cast<int>(pixelSize + 0.5)));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

QFont figuresFont(double pixelSize, int weight) {
  QFont font = interfaceFont(pixelSize, weight);
  QStringList families = interfaceFamilies();
  families.prepend(QString::fromLatin1(kFiguresFamily));
  font.setFamilies(families);
  return font;
}

QString figuresFamilyCss() {
  return QStringLiteral(" font-family: \"%1\";").arg(QString::fromLatin1(kFiguresFamily));
}

QFont iconFont(double pixelSize) {
  QFont font(QStringLiteral("Material Icons"));
  font.setPixelSize(std::max(1, static_cast<int>(pixelSize + 0.5)));
  return font;
}

bool registerFontFile(const QString& path) {
  return QFontDatabase::addApplicationFont(path) >= 0;
}

void registerBundledFonts(const QString& dataFolder) {
  const QDir fonts(dataFolder + QStringLiteral("/assets/fonts"));
  for (const QString& name : fonts.entryList({"*.ttf", "*.otf"}, QDir::Files)) registerFontFile(fonts.filePath(name));
  // Qt keeps the family names written in the font files; the theme's names
  // reach them through substitutions. The script faces of Chinese, Japanese
  // and Korean are registered when their language is first applied.
  QFont::insertSubstitutions(kInterfaceFamily, {"EB Garamond", "EB Garamond 12"});
  QFont::insertSubstitution("NotoSans", "Noto Sans");
  QFont::insertSubstitution("NotoSansThai", "Noto Sans Thai");
  QFont::insertSubstitution("NotoSansDevanagari", "Noto Sans Devanagari");
  QFont::insertSubstitution("NotoSansJP", "Noto Sans CJK JP");
  QFont::insertSubstitution("NotoSansKR", "Noto Sans CJK KR");
  QFont::insertSubstitution("NotoSansSC", "Noto Sans CJK SC");
  liningFiguresRegistered = QFontDatabase::hasFamily(QString::fromLatin1(kLiningFiguresFamily));
  boldLettersRegistered = QFontDatabase::hasFamily(QString::fromLatin1(kBoldLettersFamily));
  // The canvas's one name for the whole list: the toolkit takes a name it
  // does not hold through its substitutes in order, the first found for the
  // line and the others for the characters it lacks, as with a list.
  QFont::removeSubstitutions(kCanvasInterfaceFamily);
  QFont::insertSubstitutions(kCanvasInterfaceFamily, interfaceFamilies());
}

void applyTheme(QApplication& app) {
  QPalette palette;
  palette.setColor(QPalette::Window, kSurface);
  palette.setColor(QPalette::WindowText, kOnSurface);
  palette.setColor(QPalette::Base, QColor(0x16, 0x11, 0x0E));
  palette.setColor(QPalette::AlternateBase, kSurface);
  palette.setColor(QPalette::Text, kOnSurface);
  palette.setColor(QPalette::Button, kSurface);
  palette.setColor(QPalette::ButtonText, kOnSurface);
  palette.setColor(QPalette::Highlight, kPrimary);
  palette.setColor(QPalette::HighlightedText, kOnPrimary);
  palette.setColor(QPalette::ToolTipBase, kSurface);
  palette.setColor(QPalette::ToolTipText, kOnSurface);
  palette.setColor(QPalette::PlaceholderText, kDim);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, kDim);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, kDim);
  palette.setColor(QPalette::Disabled, QPalette::Text, kDim);
  app.setPalette(palette);
  app.setFont(interfaceFont(16));
  app.setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: rgba(0,0,0,89); padding: 10px; border-radius: 12px;"
      "  border: 1px solid rgba(212,168,75,90); font-size: 22px; }"
      "QPushButton:hover { background: rgba(0,0,0,130); }"
      "QPushButton:disabled { color: #6A5E50; }"
      "QPushButton[filled=\"true\"] { background: #D4A84B; color: #16110E; border: none; }"
      "QPushButton[filled=\"true\"]:hover { background: #E0B75C; }"
      "QPushButton[outlined=\"true\"] { background: transparent; border: 1px solid #D4A84B; color: #EDE3D0; }"
      "QPushButton[warning=\"true\"] { border-color: #C45C5C; color: #E8A0A0; }"
      "QPushButton[flat=\"true\"] { background: transparent; border: none; color: #D4A84B; font-size: 16px; }"
      "QPushButton[segment=\"true\"] { border-radius: 0px; font-size: 16px; background: #16110E; color: #EDE3D0; }"
      "QPushButton[segment=\"true\"]:checked { background: #D4A84B; color: #16110E; }"
      "QToolButton { color: #EDE3D0; background: rgba(0,0,0,110); border: 1px solid rgba(237,227,208,60);"
      "  border-radius: 22px; }"
      "QToolTip { color: #EDE3D0; background: #1F1814; border: 1px solid #9A7A3A; }"
      "QDialog, QMenu { background: #1F1814; color: #EDE3D0; }"
      "QMenu::item { padding: 12px 24px; } QMenu::item:selected { background: #3A2E24; }"
      "QComboBox { background: #16110E; color: #EDE3D0; border: 1px solid #9A7A3A; border-radius: 8px;"
      "  padding: 6px 10px; }"
      "QComboBox QAbstractItemView { background: #1F1814; color: #EDE3D0; selection-background-color: #3A2E24; }"
      "QCheckBox { color: #EDE3D0; }"
      "QLineEdit { background: #16110E; color: #EDE3D0; border: 1px solid #9A7A3A; border-radius: 6px; padding: 6px; }"
      "QScrollArea { background: transparent; border: none; }"));
}

}  // namespace quill::client::theme
