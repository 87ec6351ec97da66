/*
 * Carries the panels' UTF-8 texts and values into Qt strings and the finished sentence back,
 * phrase by way of the current table and englishPhrase without it.
 */
#include "components/game/panel_phrase.h"

#include "app/l10n/l10n.h"

namespace quill::client {
namespace {

L10nValues valuesOf(const PhraseValues& values) {
  L10nValues out;
  for (const auto& [name, value] : values) {
    // A string_view need not end in a zero, so its length goes along.
    out.insert(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), QString::fromStdString(value));
  }
  return out;
}

QString textOf(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string phrase(std::string_view english, const PhraseValues& values) {
  return L10n::trf(textOf(english), valuesOf(values)).toStdString();
}

std::string englishPhrase(std::string_view english, const PhraseValues& values) {
  return msg(textOf(english), valuesOf(values)).toStdString();
}

}  // namespace quill::client
