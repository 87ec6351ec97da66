// The PvP switch's banner: at once when the client holds the world, only on
// the server's matching acknowledgement when connected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/game/party/pvp_toggle_notice.h"

namespace quill::client {
namespace {

// One move of a scripted run. For a request, value is the PvP state asked for; for an ack it is
// the state the server reports back.
struct Step {
  enum Kind { request, requestConnected, ack } kind;
  bool value;
};

TEST(PvpToggleNotice, TheBannerWaitsForTheServerToAgree) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> banners;
  };
  using K = Step::Kind;
  // The ack is compared with the state asked for, not merely counted. In the turned-down case
  // false is asked and true comes back, which ends the wait, so the later ack of false shows
  // nothing. The offline request replaces the pending true at once and leaves nothing for the ack
  // to match.
  for (const Case& c : std::vector<Case>{
           {"offline on", {{K::request, true}}, {"You enabled PVP mode"}},
           {"offline off", {{K::request, false}}, {"You disabled PVP mode"}},
           {"connected, agreed", {{K::requestConnected, false}, {K::ack, false}}, {"You disabled PVP mode"}},
           {"connected, waiting", {{K::requestConnected, false}}, {}},
           {"connected, turned down", {{K::requestConnected, false}, {K::ack, true}, {K::ack, false}}, {}},
           {"an ack with nothing asked", {{K::ack, true}}, {}},
           {"the last request wins",
            {{K::requestConnected, true}, {K::requestConnected, false}, {K::ack, false}},
            {"You disabled PVP mode"}},
           {"an offline request drops the waiting one",
            {{K::requestConnected, true}, {K::request, false}, {K::ack, true}},
            {"You disabled PVP mode"}},
       }) {
    PvpToggleNotice notice;
    std::vector<std::string> shown;
    (void)notice.setShowBanner([&](const std::string& text, double seconds) {
      EXPECT_EQ(seconds, 3);
      shown.push_back(text);
    });
    for (const Step& s : c.steps) {
      if (s.kind == K::ack) {
        notice.confirmed(s.value);
      } else {
        notice.requested(s.value, s.kind == K::requestConnected);
      }
    }
    // The whole list is compared in order, so a banner shown twice or too early fails as surely as
    // a missing one.
    EXPECT_EQ(shown, c.banners) << c.name;
  }
}

TEST(PvpToggleNotice, AnEarlierOwnerLeavingKeepsTheLaterOwnersBanner) {
  PvpToggleNotice notice;
  int first = 0, second = 0;
  // The returned number marks whose callback is installed. By the time it is released the second
  // callback has taken over, so releasing the stale number must leave that one in place.
  const int a = notice.setShowBanner([&](const std::string&, double) { ++first; });
  (void)notice.setShowBanner([&](const std::string&, double) { ++second; });
  notice.releaseShowBanner(a);
  notice.requested(true, false);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace quill::client
