/*
 * Holds the key handling of a typed amount and the word wrapping of a screen's text. The two share
 * no state: typeKey changes the entry it is called on and tells the screen what became of the key,
 * while wrapPanelText builds a new string.
 */
#include "components/game/panels/panel_screen.h"

#include <algorithm>

#include "engine/events/keyboard.h"

namespace quill::client {

PanelNumberEntry::Typed PanelNumberEntry::typeKey(engine::LogicalKey key) {
  using engine::LogicalKey;
  if (!_active) return Typed::ignored;
  if (key >= LogicalKey::digit0 && key <= LogicalKey::digit9) {
    const auto digit =
        static_cast<int>(static_cast<std::uint32_t>(key) - static_cast<std::uint32_t>(LogicalKey::digit0));
    // A refused digit leaves the value as it was: with a maximum of 50, a 0 after 7 is ignored
    // because 7 is above 50 / 10.
    return typeDigit(digit) ? Typed::taken : Typed::ignored;
  }
  switch (key) {
    case LogicalKey::backspace:
      erase();
      return Typed::taken;
    case LogicalKey::enter:
      // Neither the bounds nor an empty value is checked here and the entry stays active, so the
      // screen must ask acceptable() before using the value.
      return Typed::confirm;
    case LogicalKey::escape:
      end();
      return Typed::taken;
    default:
      return Typed::ignored;
  }
}

namespace {

std::size_t codePoints(const std::string& text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
  // once.
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

std::string wrapPanelText(const std::string& text, std::size_t lineLength) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    std::string current;
    std::size_t currentLength = 0;
    std::size_t pos = 0;
    while (pos < line.size()) {
      const std::size_t space = std::min(line.find(' ', pos), line.size());
      const std::string word = line.substr(pos, space - pos);
      const std::size_t wordLength = codePoints(word);
      // The 1 is the joining space: with a limit of 10, two words of 5 need 11 and break. A word
      // longer than the limit is kept whole on its own line.
      if (currentLength > 0 && currentLength + 1 + wordLength > lineLength) {
        out += current + "\n";
        current.clear();
        currentLength = 0;
      }
      if (currentLength > 0) {
        current += ' ';
        ++currentLength;
      }
      current += word;
      currentLength += wordLength;
      pos = space + 1;
    }
    out += current;
    if (end >= text.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace quill::client
