/*
 * Holds one process-wide translation state and turns English texts into the installed language.
 * install() rebuilds the exact, capital and template tables; render() tries the exact table, then
 * the cache, then each line through capitals and templates, and sends captured values through the
 * same path again. tr() and trf() use the exact table alone, and msg() only fills in English. With
 * English installed the tables stay empty and texts come back as they are. The state has no lock,
 * so calls from several threads need ordering from outside.
 */
#include "client/l10n/l10n.h"

#include <QHash>
#include <algorithm>

namespace quill::client {

namespace {

const QRegularExpression& placeholderPattern() {
  static const QRegularExpression pattern(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
  return pattern;
}

bool isAsciiLetter(QChar c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

struct State {
  QString languageCode = QStringLiteral("en");
  QHash<QString, QString> table;
  QHash<QString, QString> upperTable;
  std::vector<L10nTemplate> templates;
  QHash<QString, QString> renderCache;
  int revision = 0;
};

State& state() {
  static State s;
  return s;
}

// Nested captures are rendered in their own right; each level is strictly
// shorter than the last, and the depth bound keeps one frame's work small.
constexpr int kMaxRenderDepth = 8;
// Longer texts are rendered but not kept: the cache must not grow with what a peer sends.
constexpr int kMaxCachedTextLength = 4096;

}  // namespace

bool L10nTemplate::hasPlaceholders(const QString& text) {
  return placeholderPattern().match(text).hasMatch();
}

QString L10nTemplate::fill(const QString& text, const L10nValues& values) {
  if (values.isEmpty() || !text.contains(u'{')) return text;
  QString out;
  out.reserve(text.size());
  qsizetype last = 0;
  auto it = placeholderPattern().globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    const QString name = m.captured(1);
    auto found = values.constFind(name);
    // The scan runs over the source text only, so a value that itself contains "{name}" is
    // inserted as it is and not filled again.
    out += found != values.constEnd() ? *found : m.captured(0);
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

// Turns a source text into an expression with one capture group per distinct name. "{a} hits {b},
// {a} wins" gives the names a and b, a back reference to group 1 for the second {a}, a
// literalLength of 6 + 2 + 5 = 13 and the anchor " hits ".
L10nTemplate L10nTemplate::parse(const QString& source, const QString& translation) {
  L10nTemplate t;
  t.translation = translation;
  // \A and \z, not ^ and $: PCRE's $ would also match before a final line
  // break, and the whole text must fit.
  QString pattern = QStringLiteral("\\A");
  qsizetype last = 0;
  auto addLiteral = [&](const QString& literal) {
    pattern += QRegularExpression::escape(literal);
    t.literalLength += static_cast<int>(literal.size());
    if (literal.size() > t.anchor.size()) t.anchor = literal;
    if (!literal.isEmpty()) t._segments.push_back(literal);
  };
  auto it = placeholderPattern().globalMatch(source);
  while (it.hasNext()) {
    const auto m = it.next();
    addLiteral(source.mid(last, m.capturedStart() - last));
    const QString name = m.captured(1);
    auto seen = std::find(t.names.begin(), t.names.end(), name);
    if (seen == t.names.end()) {
      t.names.push_back(name);
      // The group needs at least one character, so an empty value is not recognised. It is lazy
      // and ends at the first place where the rest of the pattern fits.
      pattern += QStringLiteral("(.+?)");
    } else {
      // \g{n}, not \n: a digit right after the reference would change its number.
      pattern += QStringLiteral("\\g{%1}").arg(static_cast<int>(seen - t.names.begin()) + 1);
    }
    last = m.capturedEnd();
  }
  addLiteral(source.mid(last));
  pattern += QStringLiteral("\\z");
  t.pattern = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
  t.pattern.optimize();
  return t;
}

std::optional<L10nValues> L10nTemplate::match(const QString& text) const {
  // A template made of placeholders alone would fit nearly every text, so it is refused. The
  // anchor, its longest literal, is the cheapest test and comes first.
  if (literalLength == 0 || !text.contains(anchor)) return std::nullopt;
  qsizetype from = 0;
  for (const QString& segment : _segments) {
    const qsizetype at = text.indexOf(segment, from);
    if (at < 0) return std::nullopt;
    // The search goes on behind the segment just found, so the segments must appear in order and
    // without overlap.
    from = at + segment.size();
  }
  // A failed or over-long match (the engine's step limit) counts as no match.
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  L10nValues values;
  // parse() opens one group per new name, in the order of names, so names[i] belongs to group i +
  // 1.
  for (std::size_t i = 0; i < names.size(); ++i) values.insert(names[i], m.captured(static_cast<int>(i) + 1));
  return values;
}

void L10n::install(const QString& code, const L10nTable& table) {
  State& s = state();
  s.languageCode = code;
  s.table.clear();
  s.upperTable.clear();
  s.templates.clear();
  if (code != QLatin1String("en")) {
    // Keeps the file order, which the hash loses. The template sort and the capital table both
    // depend on it.
    L10nTable unique;
    for (const auto& [key, value] : table) {
      // The first of two equal keys wins, as in a decoded object.
      if (s.table.contains(key)) continue;
      s.table.insert(key, value);
      unique.emplace_back(key, value);
    }
    for (const auto& [key, value] : unique) {
      if (!L10nTemplate::hasPlaceholders(key)) continue;
      QString letters = key;
      letters.remove(placeholderPattern());
      const auto count = std::count_if(letters.begin(), letters.end(), isAsciiLetter);
      // At least three ASCII letters must remain outside the placeholders. "{n} HP" has two and
      // makes no template, since so little text would fit unrelated lines; its exact entry still
      // works.
      if (count > 2) s.templates.push_back(L10nTemplate::parse(key, value));
    }
    // The most literal text goes first because lineStep() takes the first fit. "You hit {a} hard"
    // has to come before "You hit {a}", which would otherwise capture "wolf hard". Equal lengths
    // keep the file order.
    std::stable_sort(s.templates.begin(), s.templates.end(),
                     [](const L10nTemplate& a, const L10nTemplate& b) { return a.literalLength > b.literalLength; });
    for (const auto& [key, value] : unique) {
      const QString upper = key.toUpper();
      // Keys that differ only in case share one capital form, and the first in the file keeps it.
      if (!s.upperTable.contains(upper)) s.upperTable.insert(upper, value);
    }
  }
  // The cached results are in the previous language and would otherwise still be served.
  s.renderCache.clear();
  s.revision += 1;
}

QString L10n::render(const QString& text) {
  return renderDepth(text, 0);
}

QString L10n::renderDepth(const QString& text, int depth) {
  State& s = state();
  if (s.table.isEmpty() || text.isEmpty()) return text;
  if (auto it = s.table.constFind(text); it != s.table.constEnd()) return *it;
  if (auto it = s.renderCache.constFind(text); it != s.renderCache.constEnd()) return *it;
  const QString result = multiLine(text, depth);
  if (text.size() <= kMaxCachedTextLength) {
    // A full cache is emptied as a whole; the texts still in use are rendered again and come back.
    if (s.renderCache.size() >= kRenderCacheLimit) s.renderCache.clear();
    s.renderCache.insert(text, result);
  }
  return result;
}

QString L10n::multiLine(const QString& text, int depth) {
  if (!text.contains(u'\n')) return lineStep(text, depth);
  const State& s = state();
  QStringList lines = text.split(u'\n');
  for (QString& line : lines) {
    // Empty lines stay in the list, so the joined text has the same line breaks as before.
    if (line.isEmpty()) continue;
    if (auto it = s.table.constFind(line); it != s.table.constEnd()) {
      line = *it;
    } else {
      line = lineStep(line, depth);
    }
  }
  return lines.join(u'\n');
}

QString L10n::lineStep(const QString& line, int depth) {
  const State& s = state();
  bool hasUpper = false;
  bool hasLower = false;
  for (QChar c : line) {
    if (c >= u'A' && c <= u'Z') hasUpper = true;
    if (c >= u'a' && c <= u'z') hasLower = true;
  }
  if (hasUpper && !hasLower) {
    // The translation is put in capitals as well: with "Back" mapped to "Zurück", "BACK" gives
    // "ZURÜCK".
    if (auto it = s.upperTable.constFind(line); it != s.upperTable.constEnd()) return it->toUpper();
  }
  if (line.size() > kMaxTemplateLineLength || depth >= kMaxRenderDepth) return line;
  for (const L10nTemplate& t : s.templates) {
    auto values = t.match(line);
    if (!values) continue;
    // Captured values are English too. In "You found Iron Ring" the item is translated by itself
    // before it goes into the translated sentence; a value without a translation stays as it is.
    for (auto it = values->begin(); it != values->end(); ++it) *it = renderDepth(*it, depth + 1);
    return L10nTemplate::fill(t.translation, *values);
  }
  return line;
}

QString L10n::tr(const QString& text) {
  const State& s = state();
  auto it = s.table.constFind(text);
  return it != s.table.constEnd() ? *it : text;
}

// Looks up the text with its placeholders still in it and fills it afterwards. The values go in
// untranslated.
QString L10n::trf(const QString& text, const L10nValues& values) {
  return L10nTemplate::fill(tr(text), values);
}

QString L10n::languageCode() {
  return state().languageCode;
}
int L10n::revision() {
  return state().revision;
}
int L10n::renderCacheSize() {
  return static_cast<int>(state().renderCache.size());
}
int L10n::templateCount() {
  return static_cast<int>(state().templates.size());
}

QString msg(const QString& text, const L10nValues& values) {
  return L10nTemplate::fill(text, values);
}

}  // namespace quill::client
