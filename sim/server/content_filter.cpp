#include "sim/server/content_filter.h"

#include <algorithm>
#include <iterator>

#include "sim/core/text.h"

namespace quill::sim {
namespace {

// A deliberately short list of unambiguous terms; an operator extends it
// with a file of their own.
const std::vector<std::string>& builtInTerms() {
  static const std::vector<std::string> terms = {"fuck", "shit", "cunt", "nigger", "faggot", "retard", "whore"};
  return terms;
}

}  // namespace

ContentFilter::ContentFilter() : ContentFilter(builtInTerms()) {}

ContentFilter::ContentFilter(std::vector<std::string> terms) {
  for (const std::string& t : terms) {
    std::string term = toLowerAscii(trimAscii(t));
    if (!term.empty()) _terms.push_back(std::move(term));
  }
  // Longer terms first, so a term that holds a shorter one is masked whole.
  std::stable_sort(_terms.begin(), _terms.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  // Names are read by their letters only, so a term is too ("bad-word").
  for (const std::string& term : _terms) {
    std::string letters;
    std::copy_if(term.begin(), term.end(), std::back_inserter(letters), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!letters.empty()) _nameTerms.push_back(std::move(letters));
  }
}

std::string ContentFilter::mask(std::string_view text) const {
  std::string out(text);
  const std::string lower = toLowerAscii(text);
  for (const std::string& term : _terms) {
    for (std::size_t at = lower.find(term); at != std::string::npos; at = lower.find(term, at + term.size())) {
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), term.size(), '*');
    }
  }
  return out;
}

namespace {

bool isAsciiLetter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiUpper(char c) noexcept {
  return c >= 'A' && c <= 'Z';
}

// The words of a name, lower-cased: runs of letters, split also where the
// case turns ("ImBad", "XXBadGuy"), since a name cannot hold spaces there.
std::vector<std::string> nameWords(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!isAsciiLetter(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      continue;
    }
    const bool caseTurn = !word.empty() && isAsciiUpper(c) &&
                          (!isAsciiUpper(name[i - 1]) ||
                           (i + 1 < name.size() && isAsciiLetter(name[i + 1]) && !isAsciiUpper(name[i + 1])));
    if (caseTurn) {
      words.push_back(std::move(word));
      word.clear();
    }
    word += isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A word is the term itself or one of its plain inflections ("bads",
// "badder", "baddy"). A longer word that merely holds the term ("Scunthorpe",
// "Matsushita") is somebody's name and passes.
bool isFormOf(std::string_view word, std::string_view term) {
  if (word.size() < term.size() || word.substr(0, term.size()) != term) return false;
  const std::string_view rest = word.substr(term.size());
  static constexpr std::string_view kEndings[] = {"", "s", "es", "ed", "er", "ers", "ing", "y"};
  const auto isEnding = [](std::string_view e) {
    return std::find(std::begin(kEndings), std::end(kEndings), e) != std::end(kEndings);
  };
  if (isEnding(rest)) return true;
  // "shitty": the last letter doubled before the ending.
  if (rest.size() > 1 && rest.front() == term.back() && isEnding(rest.substr(1))) return true;
  // "whored": a term's final e doubles as the ending's.
  return term.back() == 'e' && isEnding("e" + std::string(rest));
}

// A word that ends in a term (or one of its forms) behind a word of its own
// ("Motherfucker", "Bullshit") is the term with a prefix stuck on; the
// towns and family names that hold a term keep letters after it
// ("Scunthorpe"), or only a letter or two before it ("Snigger", "Mishit").
bool endsInFormOf(std::string_view word, std::string_view term) {
  constexpr std::size_t kShortestPrefixWord = 3;
  for (std::size_t at = kShortestPrefixWord; at + term.size() <= word.size(); ++at) {
    if (isFormOf(word.substr(at), term)) return true;
  }
  return false;
}

}  // namespace

bool ContentFilter::nameAllowed(std::string_view name) const {
  if (_nameTerms.empty()) return true;
  const std::vector<std::string> words = nameWords(name);
  // The longest form a term can take bounds the runs of words worth joining.
  std::size_t longest = 0;
  for (const std::string& term : _nameTerms) longest = std::max(longest, term.size() + 4);
  // Every run of neighbouring words is also read joined, so "b a d" and
  // "B-a-d" are the word they spell.
  for (std::size_t first = 0; first < words.size(); ++first) {
    for (const std::string& term : _nameTerms) {
      if (endsInFormOf(words[first], term)) return false;
    }
    std::string joined;
    for (std::size_t last = first; last < words.size(); ++last) {
      joined += words[last];
      if (joined.size() > longest) break;
      for (const std::string& term : _nameTerms) {
        if (isFormOf(joined, term)) return false;
      }
    }
  }
  return true;
}

namespace {
ContentFilter& sharedFilter() {
  static ContentFilter filter;
  return filter;
}
}  // namespace

const ContentFilter& ContentFilter::shared() {
  return sharedFilter();
}

// Called before any shard runs; the loop thread reads it afterwards only.
void ContentFilter::installShared(ContentFilter filter) {
  sharedFilter() = std::move(filter);
}

}  // namespace quill::sim
