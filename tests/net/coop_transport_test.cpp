// The co-op transports: the host's link to the world its own client hosts,
// and a guest's tunnel, here carried by the test in place of the room.
#include "net/coop_transports.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "client/core/preferences.h"
#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "net/sim_session.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/coop_world_host.h"

#include "tests/net/qt_event_loop.h"

namespace quill::client {
namespace {

using sim::wire::Json;

using nettest::qtApp;
using nettest::waitFor;

// Loads the world content on the first call and hands out the same object from then on, so the
// tests in this program share one load. The files are looked up under QUILL_SOURCE_DIR, or under
// the current directory when that variable is unset.
const sim::CoopWorldContent& content() {
  static const sim::CoopWorldContent c = [] {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    sim::FolderAssetBundle bundle(root != nullptr ? root : ".");
    return sim::loadCoopWorldContent(&bundle);
  }();
  return c;
}

// The hosted world, stepped by the event loop as the host's client does.
struct HostedWorld {
  // The world moves only while the Qt event loop runs, because the timer's timeout is what
  // advances it. Between waits in a test it stands still. The 50 ms period and the 0.05 step
  // describe the same span, so change them together.
  HostedWorld() : world(content(), 11, clock) {
    qtApp();
    QObject::connect(&ticker, &QTimer::timeout, [this] { world.advance(0.05); });
    ticker.start(50);
  }
  // Members are built in this order and destroyed in reverse. The clock has to exist before the
  // world's initializer uses it, and the ticker goes first, so no timeout can reach a destroyed
  // world.
  sim::SystemClock clock;
  sim::CoopWorldHost world;
  QTimer ticker;
};

// The connector keeps a reference to the world, not a copy, so the world must outlive the
// connector and the calls made through it. The transport supplies the two callbacks and gets back
// the link that connect returns.
InProcessSimTransport::Connector connectorTo(sim::CoopWorldHost& world) {
  return [&world](std::function<void(std::string)> send, std::function<void()> closed) {
    return world.connect(std::move(send), std::move(closed));
  };
}

TEST(CoopTransports, InProcessMessagesArriveAfterTheCallInOrderAndAClosedOldLinkIsSilent) {
  HostedWorld hosted;
  hosted.world.admit("tok-host", {.accountId = "acc-h", .characterId = "c-host", .sessionId = "s", .name = "Hana"},
                     Json::object());
  InProcessSimTransport t(connectorTo(hosted.world));
  std::vector<Json> got;
  int closedCalls = 0;
  t.onMessage = [&](std::string_view text) { got.push_back(sim::wire::parseWireJson(text)); };
  t.onClosed = [&] { ++closedCalls; };
  // The outer optional tells whether the callback has run, the inner one carries an error text. An
  // outer value holding an empty inner one therefore means connected without error.
  std::optional<std::optional<QString>> connected;
  t.connectTo(QUrl(), 1000, [&](std::optional<QString> e) { connected = e; });
  EXPECT_FALSE(connected);  // not before the call returns
  ASSERT_TRUE(waitFor([&] { return connected.has_value(); }));
  EXPECT_FALSE(*connected);
  EXPECT_TRUE(t.isConnected());
  // The hello gives the name "x" on purpose: the welcome checked below carries "Hana", the name
  // stored at admission, so the world's record wins over what the client says.
  t.send(R"({"t":"sim_hello","clientSimVersion":1,"name":"x","shardId":"coop","token":"tok-host","characterId":"c-host"})");
  t.send(R"({"t":"sim_intent","intent":{"type":"heartbeat"}})");
  // Both messages were sent within this call chain, yet no answer may arrive until the event loop
  // runs again. A caller can thus send without being re-entered by onMessage.
  EXPECT_TRUE(got.empty());
  // Waits for the later of the two answers. Once a sim_events message is there, the welcome must
  // already be in the list, so its place at index 0 can be checked.
  ASSERT_TRUE(waitFor([&] {
    for (const Json& m : got) {
      if (m.value("t", "") == "sim_events") return true;
    }
    return false;
  }));
  EXPECT_EQ(got.at(0)["t"], "sim_welcome");  // hello answered before the heartbeat's batch
  EXPECT_EQ(got.at(0)["name"], "Hana");
  t.disconnect();
  EXPECT_FALSE(t.isConnected());
  // The condition is never true, so this simply runs the event loop for 150 ms, long enough for
  // about three world steps. A close the transport asked for itself must not come back as
  // onClosed.
  waitFor([] { return false; }, 150);
  EXPECT_EQ(closedCalls, 0);

  // A token the host never admitted is refused, and the world closes the link.
  InProcessSimTransport stranger(connectorTo(hosted.world));
  std::vector<Json> refused;
  bool strangerClosed = false;
  stranger.onMessage = [&](std::string_view text) { refused.push_back(sim::wire::parseWireJson(text)); };
  stranger.onClosed = [&] { strangerClosed = true; };
  // The result of connecting is ignored and the hello goes out without waiting for it, so the
  // transport has to accept a send this early.
  stranger.connectTo(QUrl(), 1000, [](std::optional<QString>) {});
  // The character id belongs to an admitted player; only the token is unknown. The refusal
  // therefore rests on the token alone.
  stranger.send(R"({"t":"sim_hello","clientSimVersion":1,"token":"forged","characterId":"c-host"})");
  // Waiting for the close is enough to find the refusal in the list, since the message must be
  // delivered before the link is reported closed.
  ASSERT_TRUE(waitFor([&] { return strangerClosed; }));
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused[0]["message"], "invalid token");
  EXPECT_FALSE(stranger.isConnected());
}

TEST(CoopTransports, TheHostAndATunnelledGuestPlayTogetherAndTheGuestsSheetIsSaved) {
  std::map<std::string, Json> saved;  // outlives the world, which saves everyone as it closes
  HostedWorld hosted;
  hosted.world.admit("tok-host", {.accountId = "acc-h", .characterId = "c-host", .sessionId = "s1", .name = "Hana"},
                     Json::object());
  hosted.world.admit("tok-guest", {.accountId = "acc-g", .characterId = "c-guest", .sessionId = "s2", .name = "Gil"},
                     Json{{"gold", 42}});
  // Keyed by character id, so a later save of the same character replaces the earlier one.
  hosted.world.onSheetSaved = [&](const std::string& id, const Json& sheet) { saved[id] = sheet; };

  MemoryPreferences prefsHost, prefsGuest;
  SimSession host(&prefsHost), guest(&prefsGuest);
  host.publicOrigin = guest.publicOrigin = [] { return std::optional<QUrl>(); };
  std::vector<sim::SimEvent> hostEvents, guestEvents;
  // The callback gets one batch at a time; appending keeps the whole history, so the test can
  // search for an event whichever batch brought it.
  host.onEvents = [&](const std::vector<sim::SimEvent>& e) { hostEvents.insert(hostEvents.end(), e.begin(), e.end()); };
  guest.onEvents = [&](const std::vector<sim::SimEvent>& e) { guestEvents.insert(guestEvents.end(), e.begin(), e.end()); };

  SimConnectOptions hostLogin{.characterId = "c-host", .name = "Hana", .shardId = "coop", .token = "tok-host"};
  // Stands in for the usual dialling: the session calls it to obtain a transport and gets the
  // result later through done, once the in-process link has answered.
  hostLogin.connector = [&](const QString&, int timeoutMs, std::function<void(SimTransportResult)> done) {
    auto* t = new InProcessSimTransport(connectorTo(hosted.world));
    t->connectTo(QUrl(), timeoutMs, [t, done](std::optional<QString> error) {
      SimTransportResult r;
      r.connectedUri = QUrl(QStringLiteral("coop://host"));
      if (error) {
        r.error = *error;
        // The error arrives inside the transport's own callback, so deletion is left to the event
        // loop. Deleting here would destroy the object while its code is still running.
        t->deleteLater();
      } else {
        // From here the result owns the transport and passes it to the session; the raw pointer
        // held by the callback no longer decides its lifetime.
        r.transport.reset(t);
      }
      done(std::move(r));
    });
  };
  // The room: what the guest's tunnel sends reaches its link on the world a
  // step later, and what the world sends the guest comes back the same way.
  CoopTunnelSimTransport* tunnel = nullptr;
  std::shared_ptr<sim::CoopClientLink> guestLink;
  // Set only by the tunnel's own leave callback, which tells a guest closing the tunnel from the
  // room closing it.
  bool guestLeft = false;
  SimConnectOptions guestLogin{.characterId = "c-guest", .name = "Gil", .shardId = "coop", .token = "tok-guest"};
  guestLogin.connector = [&](const QString&, int, std::function<void(SimTransportResult)> done) {
    auto t = std::make_unique<CoopTunnelSimTransport>(
        1,
        [&](const std::string& text) {
          // The text is captured by value because the reference is gone when the queued call runs.
          // The link is tested at that later moment, since it may not be assigned yet when the
          // tunnel is built.
          QTimer::singleShot(0, [&, text] {
            if (guestLink) guestLink->receive(text);
          });
        },
        [&](CoopTunnelSimTransport&) {
          guestLeft = true;
          // Cleared before the link is closed, so the closing callback queued by the world finds
          // no tunnel and does not call into one that is going away.
          tunnel = nullptr;
          if (guestLink) guestLink->close();
        });
    // Only an observer: ownership moves to the session with done below. Both closing paths must
    // reset this pointer before the transport can be destroyed.
    tunnel = t.get();
    guestLink = hosted.world.connect(
        [&](std::string text) {
          QTimer::singleShot(0, [&, text] {
            if (tunnel != nullptr) tunnel->deliver(text);
          });
        },
        [&] {
          // After what was sent before it (a logout's acknowledgement); the
          // tunnel goes with its link, as the session drops a closed transport.
          QTimer::singleShot(0, [&] {
            // The pointer is emptied before closeRemote runs, because that call may end with the
            // session dropping the transport. Later deliveries then see null instead of a dangling
            // pointer.
            if (tunnel != nullptr) std::exchange(tunnel, nullptr)->closeRemote();
          });
        });
    t->connectTo(QUrl(), 0, [](std::optional<QString>) {});
    // Unlike the host's connector, this one reports before it returns, so a session must accept a
    // result either during the call or after it.
    done(SimTransportResult{QUrl(QStringLiteral("coop://guest")), std::move(t), {}});
  };

  std::optional<SimConnectResult> hostIn, guestIn;
  host.connect(hostLogin, [&](SimConnectResult r) { hostIn = r; });
  ASSERT_TRUE(waitFor([&] { return hostIn.has_value(); }));
  ASSERT_TRUE(hostIn->ok()) << hostIn->error.toStdString();
  guest.connect(guestLogin, [&](SimConnectResult r) { guestIn = r; });
  ASSERT_TRUE(waitFor([&] { return guestIn.has_value(); }));
  ASSERT_TRUE(guestIn->ok()) << guestIn->error.toStdString();
  EXPECT_EQ(host.shardId, "coop");
  host.markGameplayReady();
  guest.markGameplayReady();
  EXPECT_EQ(hosted.world.playerCount(), 2u);

  host.sendIntent(sim::SimIntent(sim::ChatIntent{.text = "welcome aboard"}));
  ASSERT_TRUE(waitFor([&] {
    for (const auto& e : guestEvents) {
      // The text picks the line and the name decides the answer: the right text under another name
      // keeps the wait going until it fails.
      if (const auto* c = e.as<sim::ChatEvent>(); c && c->text == "welcome aboard") return c->fromName == "Hana";
    }
    return false;
  }));
  EXPECT_GT(guest.lastAckedBatchSeq(), 0);

  std::optional<std::optional<std::string>> logout;
  guest.requestLogout([&](std::optional<std::string> r) { logout = r; });
  ASSERT_TRUE(waitFor([&] { return logout.has_value(); }));
  EXPECT_FALSE(*logout);
  // The save is already there when the logout is acknowledged, and the 42 gold given at admission
  // comes back unchanged.
  ASSERT_TRUE(saved.contains("c-guest"));
  EXPECT_EQ(saved["c-guest"]["gold"], 42);
  // The world lets the guest go and closes its link: the guest's session
  // ends there, and is not signed in again through a new tunnel.
  ASSERT_TRUE(waitFor([&] { return tunnel == nullptr && !guest.isConnected(); }));
  EXPECT_FALSE(guest.recovering);
  EXPECT_FALSE(guest.sessionActive);
  EXPECT_EQ(hosted.world.playerCount(), 1u);
  guest.disconnect();
  EXPECT_EQ(tunnel, nullptr);
  // The disconnect above came after the session had ended, so it must not run the leave callback a
  // second way.
  EXPECT_FALSE(guestLeft) << "the room closed the tunnel; the guest had none left to close";
  host.disconnect();
  // Runs the loop once more while the captured locals still exist, so calls queued with references
  // to them are finished before the scope ends.
  waitFor([] { return false; }, 100);
  tunnel = nullptr;
}

}  // namespace
}  // namespace quill::client
