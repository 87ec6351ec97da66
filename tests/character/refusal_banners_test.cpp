/*
 * Checks that a refusal's family and reason code together pick fixed banner wording, that
 * unrecognised codes never leak into it, and which item class ids count as coins.
 */
#include <gtest/gtest.h>

#include "components/game/character/refusal_banners.h"

namespace quill::client {
namespace {

TEST(RefusalBanners, EachReasonHasItsFewWordsAndAnUnknownOneItsFamilysFallback) {
  struct Case {
    RefusalFamily family;
    const char* reason;
    // Empty means no banner at all, as for a dead caster; an unrecognised code gets its family's
    // fallback instead.
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {RefusalFamily::spellCast, "mana", "Not enough mana"},
      {RefusalFamily::spellCast, "cooldown", "Not ready yet"},
      {RefusalFamily::spellCast, "stunned", "You are stunned"},
      {RefusalFamily::spellCast, "night_reign_darkness", "The darkness swallows the light"},
      {RefusalFamily::spellCast, "line_of_sight", "Something is in the way"},
      {RefusalFamily::spellCast, "unknown", "You cannot cast that now"},
      {RefusalFamily::spellCast, "dead", std::nullopt},
      {RefusalFamily::shipVoyage, "not_at_captain", "Speak to a ship's captain"},
      {RefusalFamily::shipVoyage, "weather", "The ship will not sail"},
      {RefusalFamily::friendTeleport, "friend_offline", "Your friend is not online"},
      {RefusalFamily::shopPurchase, "gold", "Not enough gold"},
      {RefusalFamily::shopPurchase, "", "The purchase was refused"},
      {RefusalFamily::activitySummon, "x", "The summons failed"},
      // A command's codes are the chat log's to word, never a banner's.
      {RefusalFamily::spellCast, "admin_only", "You cannot cast that now"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusalBannerText(c.family, c.reason), c.text) << c.reason;
}

TEST(RefusalBanners, APeersReasonIsNeverShownAsItself) {
  const std::string peer = "<b>free gold at the gate</b>";
  // Relies on activitySummon being the last enumerator: a family added after it would go unchecked
  // here.
  for (int f = 0; f <= static_cast<int>(RefusalFamily::activitySummon); ++f) {
    const auto text = refusalBannerText(static_cast<RefusalFamily>(f), peer);
    // Ends the test on an empty result, since the checks below dereference it.
    ASSERT_TRUE(text);
    // Searches for "gold at" because plain "gold" also occurs in proper wording such as "Not
    // enough gold".
    EXPECT_EQ(text->find("gold at"), std::string::npos);
    EXPECT_LE(text->size(), 64u);
  }
}

TEST(RefusalBanners, CoinsAreTheGoldPlatinumAndCrystalClasses) {
  // Probes both edges: 2148 and 2159 are coins, their outer neighbours 2147 and 2160 are not.
  EXPECT_FALSE(isCoinItemClass(2147));
  EXPECT_TRUE(isCoinItemClass(2148));
  EXPECT_TRUE(isCoinItemClass(2159));
  EXPECT_FALSE(isCoinItemClass(2160));
}

}  // namespace
}  // namespace quill::client
