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

bool ContentFilter::nameAllowed(std::string_view name) const {
  // A name is refused for a blocked term anywhere in it, also inside a
  // longer word ("Bigshitlord"): a name is shown to every player in the
  // world, and a term hidden inside one reads plainly all the same.
  const std::string lower = toLowerAscii(name);
  for (const std::string& term : _terms) {
    if (lower.find(term) != std::string::npos) return false;
  }
  // Read again with its words joined, so "b a d" and "B-a-d" are the word
  // they spell.
  std::string letters;
  std::copy_if(lower.begin(), lower.end(), std::back_inserter(letters), [](char c) { return c >= 'a' && c <= 'z'; });
  for (const std::string& term : _nameTerms) {
    if (letters.find(term) != std::string::npos) return false;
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
