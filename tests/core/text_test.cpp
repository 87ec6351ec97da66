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

}  // namespace
}  // namespace quill::sim
