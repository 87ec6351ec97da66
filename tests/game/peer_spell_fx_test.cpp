// What another player's spell effect records can make this client do: draw
// within bounds, at a bounded rate, load no file they name, and assert no
// hit for them.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "audio/game_audio.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/world/spell_playback.h"

namespace quill::client {
namespace {

using Json = nlohmann::ordered_json;

TEST(PeerSpellFxRecord, APeersRecordIsBoundedInHopsRadiusAndKindAndNamesNoAsset) {
  // A record carries its points as one flat array of numbers. Five thousand of them is far past
  // the cap, so the surplus must be cut while the record itself is still accepted.
  Json many = Json::array();
  for (int i = 0; i < 5000; ++i) many.push_back(i);
  const auto fx = readPeerSpellFx(Json{
      {"kind", "chain"}, {"radius", 1e9}, {"points", many}, {"spriteAsset", "../../../etc/passwd"}, {"peerId", "p2"}});
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->points.size(), PeerSpellFx::kMaxPoints) << "sixteen hops at most";
  EXPECT_DOUBLE_EQ(fx->radius, PeerSpellFx::kMaxRadius);
  // The radius is held at both ends: 1e9 comes down to the maximum and -40 comes up to 0. Neither
  // value rejects the record.
  EXPECT_DOUBLE_EQ(readPeerSpellFx(Json{{"radius", -40}})->radius, 0);
  // An overlong kind is refused outright, not shortened.
  EXPECT_FALSE(readPeerSpellFx(Json{{"kind", std::string(200, 'x')}}));
  EXPECT_FALSE(readPeerSpellFx(Json{{"spriteAsset", 7}})) << "a wrong type still rejects the record";
  const Json out = peerSpellFxJson(*fx);
  EXPECT_FALSE(out.contains("spriteAsset")) << "and none is ever sent";
  EXPECT_EQ(out["points"].size(), PeerSpellFx::kMaxPoints);
}

TEST(PeerSpellFxRecord, EachPeerIsPlayedAtABoundedRate) {
  PeerFxRateGate gate;
  int played = 0;
  // The clock stands at 0.0 through the whole loop, so nothing refills and just the burst gets
  // through.
  for (int i = 0; i < 1000; ++i) played += gate.admit("flooder", 0.0) ? 1 : 0;
  EXPECT_EQ(played, static_cast<int>(PeerFxRateGate::kBurst));
  EXPECT_TRUE(gate.admit("quiet", 0.0)) << "another peer is not held back by the flood";
  played = 0;
  // The first loop spent the burst, so what passes at 1.0 is one second's refill alone.
  for (int i = 0; i < 1000; ++i) played += gate.admit("flooder", 1.0) ? 1 : 0;
  EXPECT_EQ(played, static_cast<int>(PeerFxRateGate::kPerSecond)) << "a second later, a second's worth";
  // Each new name comes a second after the last, so the gate has to drop old peers to stay within
  // its limit.
  for (int i = 0; i < 5000; ++i) (void)gate.admit("peer" + std::to_string(i), 2.0 + i);
  EXPECT_LE(gate.peersTracked(), PeerFxRateGate::kMaxPeers);
}

TEST(PeerSpellFxPlayback, EveryKindAPeerSendsDrawsWithinTheLayersBounds) {
  ProjectileLayer projectiles;
  SpellFxLayer fx;
  SpellPlayback playback(projectiles, fx, {});
  for (const char* kind : {"chain", "gfb_ice", "challenge", "enemy_push", "blood_aura", "wild_growth", "magic_wall",
                           "force_of_nature", "hailstorm", "death_wave", "ground_slam"}) {
    Json j{{"kind", kind}, {"fromX", 100}, {"fromY", 100}, {"toX", 140}, {"toY", 120}, {"radius", 1e9}};
    Json points = Json::array();
    for (int i = 0; i < 400; ++i) points.push_back(100 + i);
    j["points"] = points;
    // Eleven kinds played fifty times make 550 requests, each with an outsized radius and 400
    // numbers of points. They go through the reader first, as a peer's record would.
    for (int n = 0; n < 50; ++n) playback.playPeerFx(*readPeerSpellFx(j));
  }
  EXPECT_LE(fx.effects().size(), SpellFxLayer::kMaxEffects);
  for (const SpellFxLayer::Effect& e : fx.effects()) {
    EXPECT_LE(e.radius, SpellFxLayer::kMaxRadius);
    // The 17 here and the 12 below are written out, not read from the layer, so a change of those
    // limits must be carried over by hand.
    EXPECT_LE(e.points.size(), 17u);
    EXPECT_LE(e.radiusTiles, 12);
  }
}

}  // namespace
}  // namespace quill::client
