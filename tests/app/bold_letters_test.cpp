// The interface's bold text draws every letter of the languages written in
// Latin letters in EB Garamond's bold, the accented ones included, never
// from a sans face: the Debian Bold holds ASCII alone, and the build makes
// the rest (tools/bold_letters).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include "client/ui/theme.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

QString fontPath(const char* name) {
  return QString::fromStdString(dataFolder()) + "/assets/fonts/" + name;
}

void collect(const QJsonValue& value, QString& out) {
  if (value.isString()) out += value.toString();
  if (value.isArray()) {
    for (const QJsonValue& item : value.toArray()) collect(item, out);
  }
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) collect(it.value(), out);
  }
}

// Every text of every shipped table, one language after another.
std::vector<std::pair<QString, QString>> tableTexts() {
  std::vector<std::pair<QString, QString>> out;
  const QDir tables(QString::fromStdString(dataFolder()) + "/assets/l10n");
  for (const QString& name : tables.entryList({"*.json"}, QDir::Files)) {
    QFile file(tables.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QString texts;
    collect(QJsonDocument::fromJson(file.readAll()).object(), texts);
    out.emplace_back(name, texts);
  }
  return out;
}

// The signs of the tables a bold heading may hold beyond ASCII: Latin letters
// and the typographic signs (dashes, quotes, the ellipsis, ×).
bool boldSign(char32_t c) {
  if (c < 0x80) return false;
  const QChar::Script script = QChar::script(c);
  if (QChar::isLetter(c)) return script == QChar::Script_Latin;
  return (c >= 0x2010 && c <= 0x2027) || c == 0xD7;
}

struct BoldFaces {
  QRawFont regular{fontPath("Ancient-Regular.otf"), 40};
  QRawFont bold{fontPath("Ancient-Bold.otf"), 40};
  QRawFont letters{fontPath("QuillmoorBoldLetters-Bold.otf"), 40};
};

TEST(BoldLetters, TheBoldFacesHoldEveryLatinLetterOfTheTablesThatTheRegularHolds) {
  const BoldFaces faces;
  ASSERT_TRUE(faces.regular.isValid());
  ASSERT_TRUE(faces.bold.isValid());
  ASSERT_TRUE(faces.letters.isValid()) << "the build makes the bold letters' face (tools/bold_letters)";
  const auto texts = tableTexts();
  ASSERT_EQ(texts.size(), 16u);
  for (const auto& [table, text] : texts) {
    QString lacking;
    for (const char32_t c : text.toUcs4()) {
      if (!boldSign(c) || !faces.regular.supportsCharacter(c)) continue;
      if (faces.bold.supportsCharacter(c) || faces.letters.supportsCharacter(c)) continue;
      if (!lacking.contains(QString::fromUcs4(&c, 1))) lacking += QString::fromUcs4(&c, 1);
    }
    EXPECT_TRUE(lacking.isEmpty()) << table.toStdString() << " lacks in bold: " << lacking.toStdString();
  }
}

// The face is reached only for what the Bold lacks: it holds nothing the
// Regular does not (so text of normal weight never falls through to it) and
// nothing the Bold has (so bold text it already drew stays as it was).
TEST(BoldLetters, TheBoldLettersFaceHoldsOnlyWhatTheRegularHasAndTheBoldLacks) {
  const BoldFaces faces;
  ASSERT_TRUE(faces.letters.isValid()) << "the build makes the bold letters' face (tools/bold_letters)";
  int held = 0;
  for (char32_t c = 0x20; c < 0x3000; ++c) {
    if (!faces.letters.supportsCharacter(c)) continue;
    ++held;
    EXPECT_TRUE(faces.regular.supportsCharacter(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_FALSE(faces.bold.supportsCharacter(c)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_TRUE(faces.letters.supportsCharacter(U'ä'));
  EXPECT_GT(held, 0);
  EXPECT_EQ(faces.letters.weight(), QFont::Bold);
}

// The face each sign of a text is drawn in.
std::vector<std::pair<QChar, QString>> facesIn(const QString& text, const QFont& font) {
  std::vector<std::pair<QChar, QString>> out;
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    QTextLayout layout(QString(c), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    out.emplace_back(c, runs.isEmpty() ? QString() : runs.front().rawFont().familyName());
  }
  return out;
}

QImage drawn(const QString& text, const QFont& font) {
  QImage image(240, 60, QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QPointF(4, 44), text);
  return image;
}

// A German heading ("Jäger") is drawn in EB Garamond's bold all through:
// its "ä" by the bold letters' face, as that face alone draws it, and
// not by the sans face bold text used to fall back to.
TEST(BoldLetters, AGermanHeadingDrawsItsUmlautInTheBoldFace) {
  theme::registerBundledFonts(QString::fromStdString(dataFolder()));
  ASSERT_TRUE(QFontDatabase::hasFamily(QString::fromLatin1(theme::kBoldLettersFamily)));
  for (const QString& heading : {QStringLiteral("Jäger"), QStringLiteral("Łucznik"), QStringLiteral("Général — Ölçü")}) {
    SCOPED_TRACE(heading.toStdString());
    const QFont font = theme::interfaceFont(28, QFont::Bold);
    for (const auto& [sign, family] : facesIn(heading, font)) {
      EXPECT_TRUE(family == QStringLiteral("EB Garamond") || family == QString::fromLatin1(theme::kBoldLettersFamily))
          << QString(sign).toStdString() << " in " << family.toStdString();
      if (sign.unicode() >= 0x80) {
        EXPECT_EQ(family, QString::fromLatin1(theme::kBoldLettersFamily)) << QString(sign).toStdString();
      }
    }
  }
  // Drawn, the umlaut is the bold letters' face's own glyph, not the sans
  // face's (NotoSans Bold).
  QFont own(QString::fromLatin1(theme::kBoldLettersFamily));
  own.setPixelSize(28);
  own.setWeight(QFont::Bold);
  QFont sans(QStringLiteral("Noto Sans"));
  sans.setPixelSize(28);
  sans.setWeight(QFont::Bold);
  const QImage heading = drawn(QStringLiteral("ä"), theme::interfaceFont(28, QFont::Bold));
  EXPECT_EQ(heading, drawn(QStringLiteral("ä"), own));
  EXPECT_NE(heading, drawn(QStringLiteral("ä"), sans));
  // Text of normal weight keeps the Regular's own accented letters.
  for (const auto& [sign, family] : facesIn(QStringLiteral("Jäger"), theme::interfaceFont(28))) {
    EXPECT_EQ(family, QStringLiteral("EB Garamond")) << QString(sign).toStdString();
  }
}

}  // namespace
}  // namespace quill::client
