#pragma once
// Whether the faces the interface sets its texts in draw a character: only
// the faces of the interface's own list count, not whatever face the system
// happens to hold besides, since a character none of them holds shows as an
// empty box on a machine with the game's faces alone.
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "client/ui/interface_family.h"
#include "client/ui/theme.h"

namespace quill::testing {

inline bool interfaceFacesHold(char32_t c) {
  // The theme's names reach the installed faces through the substitutions
  // it makes as it registers the fonts; they are made for the question and
  // then put back as they were, so that the test program's other texts are
  // laid out as before.
  QStringList keys = client::theme::interfaceFamilies();
  keys.append(QString::fromLatin1(client::theme::kCanvasInterfaceFamily));
  std::vector<std::pair<QString, QStringList>> before;
  for (const QString& key : keys) before.emplace_back(key, QFont::substitutes(key));
  client::theme::registerBundledFonts(QString());
  bool held = false;
  for (const QString& family : client::theme::interfaceFamilies()) {
    QStringList names = QFont::substitutes(family);
    names.prepend(family);
    for (const QString& name : names) {
      if (!QFontDatabase::hasFamily(name)) continue;
      const QRawFont raw = QRawFont::fromFont(QFont(name));
      held = held || (raw.isValid() && raw.familyName().compare(name, Qt::CaseInsensitive) == 0 &&
                      raw.supportsCharacter(c));
    }
  }
  for (const auto& [key, substitutes] : before) {
    QFont::removeSubstitutions(key);
    if (!substitutes.isEmpty()) QFont::insertSubstitutions(key, substitutes);
  }
  return held;
}

// The characters beyond ASCII of `text` that none of the interface's faces
// draws, in order.
inline QString signsNoInterfaceFaceHolds(const QString& text) {
  QString out;
  for (const char32_t c : text.toUcs4()) {
    if (c >= 0x80 && !interfaceFacesHold(c)) out += QString::fromUcs4(&c, 1);
  }
  return out;
}

}  // namespace quill::testing
