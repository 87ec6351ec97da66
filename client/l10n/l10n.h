#pragma once
// Translation of English source texts at the moment they are drawn. The table
// maps English texts to the current language; texts that are not in it
// verbatim are tried line by line, in capitals, and against templates that
// recognise a filled-in English sentence and rebuild it in the language.
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace quill::client {

using L10nValues = QMap<QString, QString>;
// A translation table in file order.
using L10nTable = std::vector<std::pair<QString, QString>>;

class L10nTemplate {
 public:
  [[nodiscard]] static L10nTemplate parse(const QString& source, const QString& translation);
  // The captured text of each placeholder, or none when the text does not fit.
  [[nodiscard]] std::optional<L10nValues> match(const QString& text) const;

  // Replaces each placeholder whose name has a value; the others stay, braces included.
  [[nodiscard]] static QString fill(const QString& text, const L10nValues& values);
  [[nodiscard]] static bool hasPlaceholders(const QString& text);

  QString translation;
  QRegularExpression pattern;
  std::vector<QString> names;
  QString anchor;
  int literalLength = 0;

 private:
  // Every literal segment, in order: a text that lacks one of them in order
  // cannot match, and is refused before the expression runs.
  std::vector<QString> _segments;
};

class L10n {
 public:
  // Lines longer than this are not matched against templates: template
  // matching backtracks over the text, and only short interface lines are
  // built from templates. Exact and capital lookups still apply.
  static constexpr int kMaxTemplateLineLength = 512;
  static constexpr int kRenderCacheLimit = 4000;

  static void install(const QString& code, const L10nTable& table);
  [[nodiscard]] static QString render(const QString& text);
  [[nodiscard]] static QString tr(const QString& text);
  [[nodiscard]] static QString trf(const QString& text, const L10nValues& values);

  [[nodiscard]] static QString languageCode();
  [[nodiscard]] static int revision();
  // Tests look inside through these.
  [[nodiscard]] static int renderCacheSize();
  [[nodiscard]] static int templateCount();

 private:
  [[nodiscard]] static QString renderDepth(const QString& text, int depth);
  [[nodiscard]] static QString multiLine(const QString& text, int depth);
  [[nodiscard]] static QString lineStep(const QString& line, int depth);
};

// Marks an English message and fills its placeholders in English; the text is
// translated later, when it is drawn and its template recognises it.
[[nodiscard]] QString msg(const QString& text, const L10nValues& values = {});

}  // namespace quill::client
