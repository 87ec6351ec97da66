// The death marker's JSON form and its lifetime.
#include "sim/combat/death_marker.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// ordered_json keeps keys in insertion order, so the collected names show the order toJson writes
// them; the default json type would sort them and hide a change.
TEST(DeathMarker, WritesItsFourKeysInOrder) {
  const Json obj = DeathMarker::toJson(DeathMarker{101, 7, -3, 1'767'323'045'000LL});
  std::vector<std::string> keys;
  for (const auto& item : obj.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"floorId", "tileX", "tileY", "expiresAtEpochMs"}));
  EXPECT_EQ(DeathMarker::fromJson(obj), (DeathMarker{101, 7, -3, 1'767'323'045'000LL}));
}

// Fractions are cut toward zero, so 100.9 reads as 100 and -3.9 as -3. Numbers outside the int64
// range stop at its ends: 1e300 and 18446744073709551615 (2^64 - 1) both become INT64_MAX. A
// missing key, a null value or a document that is not an object gives nullopt, while an unknown
// extra key is ignored.
TEST(DeathMarker, ReadsOnlyAnObjectWithAllFourNumbers) {
  struct Case {
    const char* json;
    std::optional<DeathMarker> expected;
  };
  const Case cases[] = {
      {R"({"floorId":100,"tileX":3,"tileY":4,"expiresAtEpochMs":9})", DeathMarker{100, 3, 4, 9}},
      {R"({"floorId":100.9,"tileX":-3.9,"tileY":4,"expiresAtEpochMs":9,"extra":"x"})", DeathMarker{100, -3, 4, 9}},
      {R"({"floorId":1e300,"tileX":-1e300,"tileY":18446744073709551615,"expiresAtEpochMs":9})",
       DeathMarker{INT64_MAX, INT64_MIN, INT64_MAX, 9}},
      {R"({"floorId":100,"tileX":3,"tileY":4})", std::nullopt},
      {R"({"floorId":100,"tileX":3,"tileY":4,"expiresAtEpochMs":null})", std::nullopt},
      {R"({})", std::nullopt},
      {R"(null)", std::nullopt},
      {R"([100,3,4,9])", std::nullopt},
      {R"(42)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DeathMarker::fromJson(Json::parse(c.json)), c.expected) << c.json;
}

// A wrong type throws where an absent value gives nullopt. The third document lacks floorId and
// still throws for the array under tileX, so a missing key does not hide a malformed one after it.
TEST(DeathMarker, ANonNumberUnderAKeyIsAnError) {
  for (const char* json : {R"({"floorId":"100","tileX":3,"tileY":4,"expiresAtEpochMs":9})",
                           R"({"floorId":100,"tileX":3,"tileY":4,"expiresAtEpochMs":true})",
                           R"({"tileX":[3],"tileY":4,"expiresAtEpochMs":9})"}) {
    EXPECT_THROW((void)DeathMarker::fromJson(Json::parse(json)), std::invalid_argument) << json;
  }
}

// Expiry is exclusive: a marker ending at 5000 is active at 4999 and gone at 5000. activeOrNull
// applies the same bound and passes an empty marker through.
TEST(DeathMarker, IsActiveOnlyBeforeItsExpiry) {
  const DeathMarker marker{100, 1, 2, 5000};
  EXPECT_TRUE(marker.isActiveAt(4999));
  EXPECT_FALSE(marker.isActiveAt(5000));
  EXPECT_EQ(DeathMarker::activeOrNull(marker, 4999), marker);
  EXPECT_EQ(DeathMarker::activeOrNull(marker, 5000), std::nullopt);
  EXPECT_EQ(DeathMarker::activeOrNull(std::nullopt, 0), std::nullopt);
}

}  // namespace
}  // namespace quill::sim
