#pragma once
// The word filter of chat lines and character names. Terms are matched
// without regard to ASCII case; in chat each matched term is masked with one
// "*" per byte, so the line keeps its length and its other words.
#include <string>
#include <string_view>
#include <vector>

namespace quill::sim {

class ContentFilter {
 public:
  // The built-in list.
  ContentFilter();
  // Terms are trimmed and lower-cased; empty ones are left out.
  explicit ContentFilter(std::vector<std::string> terms);

  [[nodiscard]] std::string mask(std::string_view text) const;
  // False when a term is found in the name, inside a word too, or in its
  // letters with the words joined ("b a d", "B-a-d").
  [[nodiscard]] bool nameAllowed(std::string_view name) const;

  [[nodiscard]] const std::vector<std::string>& terms() const noexcept { return _terms; }

  // The filter the chat route uses; the server may install its own list at start.
  static const ContentFilter& shared();
  static void installShared(ContentFilter filter);

 private:
  std::vector<std::string> _terms;
  std::vector<std::string> _nameTerms;  // the terms' letters, for names
};

}  // namespace quill::sim
