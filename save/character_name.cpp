/*
 * Turns typed text into an accepted character name or a refusal message. All three entry points
 * first decode the text into code points, so a letter outside A to Z is judged as one character
 * rather than as loose bytes. While the player types, the constrained text is what gets shown, and
 * the refusal check then compares typed with shown to explain a loss. The final parse repeats
 * every shape rule by itself and asks the shared word filter last.
 */
#include "save/character_name.h"

#include <vector>

#include "sim/server/content_filter.h"

namespace quill::client {
namespace {

bool isAsciiLetter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Code points of UTF-8 text; a byte that starts no valid sequence counts as
// one character of its own, so malformed input is refused, never misread.
std::u32string codePoints(std::string_view text) {
  std::u32string out;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow; 9 marks a byte that can start no
    // sequence.
    const std::size_t extra = b < 0x80             ? 0
                              : (b & 0xE0) == 0xC0 ? 1
                              : (b & 0xF0) == 0xE0 ? 2
                              : (b & 0xF8) == 0xF0 ? 3
                                                   : 9;
    // Inside the loop n is at least 1, so n - 1 cannot wrap. A sequence cut off by the end of the
    // text takes this path too, which keeps text[i + k] in range.
    if (extra == 9 || i + extra > n - 1) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte. For C3 A9, extra is 1, the mask is 0x1F
    // and c starts at 3; the next byte adds 0x29, giving 0xE9.
    char32_t c = extra == 0 ? b : static_cast<char32_t>(b & (0x7F >> (extra + 1)));
    bool ok = true;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cont & 0x3F);
    }
    out.push_back(ok ? c : 0xFFFD);
    // After a bad sequence only one byte is skipped, so a letter right behind a broken lead byte
    // is still read.
    i += ok ? extra + 1 : 1;
  }
  return out;
}

std::string titleWord(std::string_view word) {
  std::string out(word);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    out[i] = i == 0 ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c)
                    : static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return out;
}

}  // namespace

CharacterNameParse CharacterName::parse(std::string_view text) {
  const std::u32string all = codePoints(text);
  std::size_t first = 0;
  std::size_t last = all.size();
  while (first < last && isBlank(all[first])) ++first;
  while (last > first && isBlank(all[last - 1])) --last;
  const std::u32string trimmed = all.substr(first, last - first);
  if (trimmed.empty()) return {.error = "Name required"};
  // This runs on trimmed text, so a double space can only stand between words. A tab or line break
  // inside the name falls to the letter check below.
  if (trimmed.find(U"  ") != std::u32string::npos) return {.error = "Use a single space between words."};
  for (const char32_t c : trimmed) {
    if (!isAsciiLetter(c) && c != ' ') return {.error = "Letters only. No numbers or symbols."};
  }
  // Only letters and single spaces are left: the text is plain ASCII now.
  std::string ascii(trimmed.begin(), trimmed.end());
  std::vector<std::string> words;
  // Moving past the end by one stops the loop: "ann lee" gives words at 0 and 4, then at becomes 8
  // and exceeds the size of 7.
  for (std::size_t at = 0; at <= ascii.size();) {
    const std::size_t space = ascii.find(' ', at);
    const std::size_t end = space == std::string::npos ? ascii.size() : space;
    words.push_back(ascii.substr(at, end - at));
    at = end + 1;
  }
  if (words.size() > 3) return {.error = "Use at most 3 words."};
  for (const std::string& w : words) {
    if (w.size() < 3) return {.error = "Each word needs at least 3 letters."};
  }
  std::string name;
  for (const std::string& w : words) name += (name.empty() ? "" : " ") + titleWord(w);
  // The length includes the joining spaces, so three words have 14 letters to share.
  if (name.size() > kMaxLength) return {.error = "Name must be at most 16 characters."};
  if (!sim::ContentFilter::shared().nameAllowed(name)) return {.error = std::string(kNotAllowed)};
  return {.name = name};
}

std::optional<std::string> CharacterName::inputRefusal(std::string_view typed, std::string_view shown) {
  if (typed == shown) return std::nullopt;
  std::size_t letters = 0;
  for (const char32_t c : codePoints(typed)) {
    if (isAsciiLetter(c)) {
      ++letters;
    } else if (!isBlank(c)) {
      return "Letters only. No numbers or symbols.";
    }
  }
  // Counting letters ignores case changes and dropped spaces, which are no loss to report. The
  // count is of bytes, which suits the plain ASCII that constrainInput returns.
  std::size_t kept = 0;
  for (const char c : shown) kept += isAsciiLetter(static_cast<unsigned char>(c)) ? 1 : 0;
  if (kept < letters && shown.size() >= kMaxLength) return "Name must be at most 16 characters.";
  return std::nullopt;
}

std::string CharacterName::constrainInput(std::string_view text) {
  std::string out;
  int words = 0;
  std::size_t letters = 0;
  bool lastSpace = false;
  for (const char32_t c : codePoints(text)) {
    if (isAsciiLetter(c)) {
      const char ch = static_cast<char>(c);
      // A letter opens a word at the start or after a kept space, and is raised to upper case;
      // other letters are lowered.
      if (out.empty() || lastSpace) {
        if (words < 3 && out.size() < kMaxLength) {
          out.push_back(static_cast<char>(ch >= 'a' ? ch - 32 : ch));
          ++words;
          letters = 1;
          lastSpace = false;
        }
      } else if (out.size() < kMaxLength) {
        out.push_back(static_cast<char>(ch <= 'Z' ? ch + 32 : ch));
        ++letters;
      }
    } else if (c == ' ') {
      if (words >= 3) break;
      // A space is kept only after a word of three letters or more. "al bo" therefore becomes
      // "Albo": the space is dropped and the b continues the first word. A kept space may end the
      // result, so that the next word can be typed.
      if (!out.empty() && !lastSpace && letters >= 3 && out.size() < kMaxLength) {
        out.push_back(' ');
        lastSpace = true;
        letters = 0;
      }
    }
  }
  return out;
}

}  // namespace quill::client
