#include <gtest/gtest.h>

#include "sim/core/text.h"

namespace quill::sim {
namespace {

TEST(Text, Utf16LengthCountsSurrogatePairsAsTwo) {
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("\xC3\xA9"), 1u);                 // é
  EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u);         // an emoji
  EXPECT_EQ(utf16Length("a\xFF"), 2u);                    // a stray byte counts as its replacement
}

TEST(Text, TruncateNeverSplitsACodePointAndRepairsBadBytes) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(truncateUtf16("ab" + emoji, 3), "ab");
  EXPECT_EQ(truncateUtf16("ab" + emoji, 4), "ab" + emoji);
  EXPECT_EQ(truncateUtf16("\xE0\xB8\x81\xE0\xB8\x82", 1), "\xE0\xB8\x81");
  const std::string cut = truncateUtf16("a\xC3", 5);  // a lead byte with no continuation
  EXPECT_TRUE(isValidUtf8(cut));
  EXPECT_EQ(truncateUtf16("", 3), "");
}

TEST(Text, ValidationRejectsOverlongSurrogatesAndOutOfRange) {
  EXPECT_TRUE(isValidUtf8("plain \xE2\x82\xAC"));
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE2\x82"}) {
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
    EXPECT_TRUE(isValidUtf8(sanitizeUtf8(bad)));
  }
  EXPECT_EQ(sanitizeUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Text, TrimAndLower) {
  EXPECT_EQ(trimAscii("  Say \t"), "Say");
  EXPECT_EQ(trimAscii("   "), "");
  EXPECT_EQ(toLowerAscii("WhIsPeR"), "whisper");
}

// Every byte that does not start a valid, shortest-form sequence becomes one
// U+FFFD of its own, and decoding starts again at the next byte.
TEST(Text, EachInvalidByteIsReplacedOnItsOwn) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string sanitized;
    std::size_t utf16;
  };
  const Case cases[] = {
      {"plain", "plain", 5},
      {std::string("a\0b", 3), std::string("a\0b", 3), 3},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 2},   // U+10FFFF, the last code point
      {"\xEF\xBF\xBF\xEF\xBB\xBF", "\xEF\xBF\xBF\xEF\xBB\xBF", 2},  // U+FFFF and a byte-order mark
      {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80", 2},  // either side of the surrogates
      {"\xC0\x80", r + r, 2},                         // overlong NUL
      {"\xC1\xBF", r + r, 2},
      {"\xE0\x80\xAF", r + r + r, 3},                 // overlong three-byte
      {"\xE0\x9F\xBF", r + r + r, 3},
      {"\xF0\x8F\xBF\xBF", r + r + r + r, 4},         // overlong four-byte
      {"\xED\xA0\x80", r + r + r, 3},                 // high surrogate
      {"\xED\xBF\xBF", r + r + r, 3},                 // low surrogate
      {"\xED\xA0\xBD\xED\xB8\x80", r + r + r + r + r + r, 6},  // a surrogate pair spelled in UTF-8
      {"\xF4\x90\x80\x80", r + r + r + r, 4},         // above U+10FFFF
      {"\xF5\x80\x80\x80", r + r + r + r, 4},
      {"\xF8\x88\x80\x80\x80", r + r + r + r + r, 5}, // five-byte form
      {"\xFE\xFF", r + r, 2},
      {"\x80\xBF", r + r, 2},                         // lone continuation bytes
      {"\xE2\x82", r + r, 2},                         // cut short at the end
      {"\xF0\x9F\x98" "a", r + r + r + "a", 4},       // cut short before ASCII
      {"\xC3\xC3\xA9", r + "\xC3\xA9", 2},            // a lead byte, then a whole sequence
      {"\xFF\xF0\x9F\x98\x80", r + "\xF0\x9F\x98\x80", 3},
      {"ok\xE2\x82\xACz\xFF", "ok\xE2\x82\xACz" + r, 5},
  };
  for (const auto& c : cases) {
    const bool valid = c.sanitized == c.text;
    EXPECT_EQ(isValidUtf8(c.text), valid) << c.text;
    EXPECT_EQ(sanitizeUtf8(c.text), c.sanitized) << c.text;
    EXPECT_TRUE(isValidUtf8(sanitizeUtf8(c.text))) << c.text;
    EXPECT_EQ(utf16Length(c.text), c.utf16) << c.text;
    EXPECT_EQ(truncateUtf16(c.text, 1000), c.sanitized) << c.text;
  }
}

TEST(Text, TruncateCountsReplacementsAndKeepsPairsWhole) {
  const std::string r = "\xEF\xBF\xBD";
  const std::string emoji = "\xF0\x9F\x98\x80";
  struct Case {
    std::string text;
    std::size_t maxUnits;
    std::string out;
  };
  const Case cases[] = {
      {"\xFF\xFF\xFF", 2, r + r},
      {"a" + emoji, 2, "a"},
      {emoji, 1, ""},
      {emoji + "b", 0, ""},
      {"\xED\xA0\x80x", 3, r + r + r},
      {"\xED\xA0\x80x", 4, r + r + r + "x"},
      {"\xE2\x82" + emoji, 3, r + r},
      {"\xE2\x82" + emoji, 4, r + r + emoji},
      {"ab\xC3\xA9", 3, "ab\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truncateUtf16(c.text, c.maxUnits), c.out) << c.text << " @" << c.maxUnits;
  }
}

}  // namespace
}  // namespace quill::sim
