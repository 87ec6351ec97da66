// The relay a player names in the settings: only a host is taken, it is kept
// across starts (an older client's whole address moved over once), and the
// co-op rooms and friend requests go to it, never in plain text elsewhere
// than to this machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <deque>
#include <functional>
#include <memory>

#include "client/core/host_policy.h"
#include "client/core/preferences.h"
#include "client/l10n/game_locale.h"
#include "client/settings/game_ui_settings.h"
#include "client/ui/settings_sheet.h"
#include "net/net_session.h"
#include "net/relay_connector.h"

namespace quill::client {
namespace {

TEST(RelayHostChoice, OnlyAHostWithAnOptionalPortIsTaken) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    int port;          // 0: none written
  };
  const Case cases[] = {
      {"relay.example.com", "relay.example.com", 0},
      {"  Relay.Example.COM:9000 ", "relay.example.com", 9000},
      {"relay.example.com.", "relay.example.com", 0},
      {"127.0.0.1", "127.0.0.1", 0},
      {"127.0.0.1:8765", "127.0.0.1", 8765},
      {"localhost", "localhost", 0},
      {"::1", "::1", 0},
      {"[::1]:8765", "::1", 8765},
      {"[2001:db8::7]", "2001:db8::7", 0},
      {"", nullptr, 0},
      {"ws://relay.example.com", nullptr, 0},
      {"wss://relay.example.com:8767/relay", nullptr, 0},
      {"relay.example.com/relay", nullptr, 0},
      {"relay.example.com?token=1", nullptr, 0},
      {"relay.example.com#x", nullptr, 0},
      {"ada@relay.example.com", nullptr, 0},
      {"relay example.com", nullptr, 0},
      {"relay.example.com\n", "relay.example.com", 0},
      {"relay\n.example.com", nullptr, 0},
      {"relay\\example.com", nullptr, 0},
      {"relay_one.example.com", nullptr, 0},
      {"-relay.example.com", nullptr, 0},
      {"relay..example.com", nullptr, 0},
      {"r\xC3\xA9lay.example.com", nullptr, 0},
      {"relay.example.com:0", nullptr, 0},
      {"relay.example.com:65536", nullptr, 0},
      {"relay.example.com:", nullptr, 0},
      {"relay.example.com:87a", nullptr, 0},
      {"relay.example.com:8765:1", nullptr, 0},
      {"10.1", nullptr, 0},
      {"999.1.1.1", nullptr, 0},
      {"[::1", nullptr, 0},
      {"[::1]8765", nullptr, 0},
      {"[relay.example.com]:8765", nullptr, 0},
      {"[fe80::1%eth0]", nullptr, 0},
  };
  for (const Case& c : cases) {
    const auto choice = parseRelayHostChoice(QString::fromUtf8(c.text));
    if (c.host == nullptr) {
      EXPECT_FALSE(choice.has_value()) << c.text;
      continue;
    }
    // An ASSERT ends the whole test at the first wrong refusal, because the lines below
    // dereference the choice.
    ASSERT_TRUE(choice.has_value()) << c.text;
    EXPECT_EQ(choice->host, QString::fromLatin1(c.host)) << c.text;
    // Zero can stand for "no port written" because the parser refuses a written port of 0.
    EXPECT_EQ(choice->tcpPort.value_or(0), c.port) << c.text;
    // What is stored reads back as the same choice.
    EXPECT_EQ(parseRelayHostChoice(choice->text()), choice) << c.text;
  }
  // The brackets have to come back in the text: without them ::1:8765 would itself read as an IPv6
  // address and the port would be lost.
  EXPECT_EQ(parseRelayHostChoice(QStringLiteral("[::1]:8765"))->text(), QStringLiteral("[::1]:8765"));
}

// Sessions opened in one test share prefs, so calling open() again plays the part of a restart:
// what the new session knows can only have come from the store.
struct RelaySetting : ::testing::Test {
  MemoryPreferences prefs;
  std::deque<std::function<void()>> frames;
  // The peer session as the program makes it: over the stored settings.
  std::unique_ptr<NetSession> open() { return std::make_unique<NetSession>(&prefs); }
};

TEST_F(RelaySetting, TheRelayHostIsLoopbackUntilTheStoredOneIsRead) {
  // Built with no argument, the session counts as not yet loaded: it answers with loopback and
  // keeps whenRelayUrlReady callbacks waiting until loadRelayHost.
  NetSession unloaded;
  EXPECT_EQ(unloaded.relayHost(), "127.0.0.1");
  std::vector<std::string> heard;
  // The callback reads the host itself, so the value in heard shows that loadRelayHost sets the
  // host before it runs the waiters.
  unloaded.whenRelayUrlReady([&] { heard.push_back(unloaded.relayHost()); });
  EXPECT_TRUE(heard.empty());
  int told = 0;
  unloaded.addListener([&] { ++told; });
  prefs.setString("net_relay_host_v1", "relay.example.com");
  unloaded.loadRelayHost(prefs);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(heard, std::vector<std::string>{"relay.example.com"});
  // Once loaded, a reader goes on at once.
  unloaded.whenRelayUrlReady([&] { heard.push_back("again"); });
  EXPECT_EQ(heard.size(), 2u);
  // Without a store nothing is waited for.
  NetSession storeless(nullptr);
  bool went = false;
  storeless.whenRelayUrlReady([&] { went = true; });
  EXPECT_TRUE(went);
  EXPECT_EQ(storeless.relayHost(), "127.0.0.1");
  // Nothing stored: loopback.
  prefs.remove("net_relay_host_v1");
  EXPECT_EQ(open()->relayHost(), "127.0.0.1");
  EXPECT_FALSE(open()->chosenRelayHost().has_value());
}

TEST_F(RelaySetting, AnOlderClientsRelayAddressMovesToTheHostKeyOnce) {
  prefs.setString("net_relay_url_v1", "ws://10.0.0.7:8767");
  // No save is asked for: opening a session over a store that has only the older key is enough to
  // get the host written under the new one.
  auto settings = open();
  ASSERT_TRUE(settings->chosenRelayHost().has_value());
  EXPECT_EQ(settings->chosenRelayHost()->host, QStringLiteral("10.0.0.7"));
  EXPECT_EQ(settings->relayHost(), "10.0.0.7");
  // The URL's port was its WebSocket's, not the line port a host names.
  EXPECT_FALSE(settings->chosenRelayHost()->tcpPort.has_value());
  EXPECT_EQ(prefs.getString("net_relay_host_v1"), "10.0.0.7");
  EXPECT_EQ(prefs.getString("net_relay_url_v1"), "ws://10.0.0.7:8767");
  // The newer key wins from then on.
  prefs.setString("net_relay_url_v1", "ws://10.0.0.9:8767");
  EXPECT_EQ(open()->chosenRelayHost()->host, QStringLiteral("10.0.0.7"));
}

TEST_F(RelaySetting, AStoredTextThatIsNoHostCountsAsNone) {
  for (const char* stored : {"ws://relay.example.com/evil", "relay.example.com/relay?x=1", "a b", " "}) {
    prefs.setString("net_relay_host_v1", stored);
    EXPECT_FALSE(open()->chosenRelayHost().has_value()) << stored;
  }
  prefs.remove("net_relay_host_v1");
  prefs.setString("net_relay_url_v1", "ws://user@relay.example.com:8767/x");
  // The older address's host alone is taken.
  EXPECT_EQ(open()->chosenRelayHost()->host, QStringLiteral("relay.example.com"));
  // The session opened above has moved the host to the new key, which would win over the older
  // address set next, so it has to go first.
  prefs.remove("net_relay_host_v1");
  prefs.setString("net_relay_url_v1", "not a url at all");
  EXPECT_FALSE(open()->chosenRelayHost().has_value());
  EXPECT_FALSE(prefs.containsKey("net_relay_host_v1"));
}

TEST_F(RelaySetting, ThePlayersRelayIsKeptRefusedOrForgotten) {
  auto settings = open();
  EXPECT_FALSE(settings->chosenRelayHost().has_value());
  ASSERT_TRUE(settings->setRelayHost("Relay.Example.com:9100"));
  EXPECT_EQ(prefs.getString("net_relay_host_v1"), "relay.example.com:9100");
  EXPECT_EQ(open()->chosenRelayHost(), (RelayHostChoice{QStringLiteral("relay.example.com"), 9100}));

  // Counting writes catches what comparing values would miss: a refused text must not cause even a
  // rewrite of the same host.
  const int writes = prefs.writeCount();
  EXPECT_FALSE(settings->setRelayHost("wss://elsewhere.example.com/relay"));
  EXPECT_FALSE(settings->setRelayHost("elsewhere.example.com/relay"));
  EXPECT_EQ(prefs.writeCount(), writes);
  EXPECT_EQ(settings->chosenRelayHost()->host, QStringLiteral("relay.example.com"));

  prefs.setString("net_relay_url_v1", "ws://10.0.0.7:8767");
  ASSERT_TRUE(settings->setRelayHost("   "));
  EXPECT_FALSE(settings->chosenRelayHost().has_value());
  // Forgotten for good: the older address does not bring it back.
  EXPECT_FALSE(prefs.containsKey("net_relay_host_v1"));
  EXPECT_FALSE(prefs.containsKey("net_relay_url_v1"));
  EXPECT_FALSE(open()->chosenRelayHost().has_value());
}

TEST(RelayAddressChoice, ThePlayersRelayWinsAndTakesTheTokenOnlyWhereItMay) {
  // configuredRelayAddress reads these variables, so values left in the environment of the test
  // run would change the addresses expected below.
  qunsetenv("QUILLMOOR_RELAY_HOST");
  qunsetenv("QUILLMOOR_RELAY_TCP_PORT");
  qunsetenv("QUILLMOOR_RELAY_WS_PORT");
  const std::optional<QUrl> origin = QUrl(QStringLiteral("https://play.example.com"));
  // None chosen: the origin's relay, as before.
  EXPECT_TRUE(configuredRelayAddress(QStringLiteral("api.example.com"), origin).origin.has_value());

  const RelayAddress far =
      configuredRelayAddress(QStringLiteral("api.example.com"), origin, parseRelayHostChoice(QStringLiteral("relay.example.com:9100")));
  EXPECT_FALSE(far.origin.has_value());
  EXPECT_EQ(far.host, QStringLiteral("relay.example.com"));
  EXPECT_EQ(far.tcpPort, 9100);
  // Off this machine the token goes only through an encrypted socket.
  const std::vector<QUrl> farWays = relayConnectCandidates(far);
  // The plain TCP line on 9100 is not among the ways although tcpPort holds it, since for this
  // host, which is not loopback, only wss is offered.
  ASSERT_EQ(farWays.size(), 1U);
  EXPECT_EQ(farWays[0].scheme(), QStringLiteral("wss"));
  EXPECT_EQ(farWays[0].host(), QStringLiteral("relay.example.com"));
  EXPECT_EQ(farWays[0].path(), QString());

  // The player's choice wins over the environment's too.
  qputenv("QUILLMOOR_RELAY_HOST", "other.example.com:7000");
  qputenv("QUILLMOOR_RELAY_WS_PORT", "9767");
  const RelayAddress near =
      configuredRelayAddress(QStringLiteral("api.example.com"), std::nullopt, parseRelayHostChoice(QStringLiteral("127.0.0.1")));
  EXPECT_EQ(near.host, QStringLiteral("127.0.0.1"));
  // The environment's 7000 belongs to its own host and does not carry over to the chosen one,
  // which named no port and so gets the default, 8765. The WebSocket port is different: the choice
  // names none, so 9767 from the environment still applies.
  EXPECT_EQ(near.tcpPort, kDefaultRelayTcpPort);
  EXPECT_EQ(near.wsPort, 9767);
  const std::vector<QUrl> nearWays = relayConnectCandidates(near);
  // Loopback may go unencrypted, so both plain ways are listed, the TCP line ahead of the
  // WebSocket.
  ASSERT_EQ(nearWays.size(), 2U);
  EXPECT_EQ(nearWays[0].toString(), QStringLiteral("tcp://127.0.0.1:8765"));
  EXPECT_EQ(nearWays[1].toString(), QStringLiteral("ws://127.0.0.1:9767"));
  EXPECT_EQ(configuredRelayAddress(QStringLiteral("api.example.com"), std::nullopt).host,
            QStringLiteral("other.example.com"));
  // The environment belongs to the whole process; left set, these values would reach tests run
  // later in it.
  qunsetenv("QUILLMOOR_RELAY_HOST");
  qunsetenv("QUILLMOOR_RELAY_WS_PORT");
}

TEST_F(RelaySetting, TheSettingsSheetSavesAHostAndRefusesAnAddress) {
  auto settings = open();
  GameUiSettings ui(prefs, [this](std::function<void()> f) { frames.push_back(std::move(f)); });
  GameLocale locale(GameLocaleServices{.preferences = &prefs});
  // The instance is global and points at a local, so it is set back to null at the end, before
  // locale goes out of scope.
  GameLocale::setInstance(&locale);
  auto window = std::make_unique<QWidget>();
  window->resize(1280, 720);
  auto* game = new QWidget(window.get());
  window->show();
  SettingsSheetServices services;
  // The sheet is given the session only through these two callbacks. They hold settings by
  // reference, so the session has to outlive the sheet.
  services.relayHost = [&]() -> std::optional<std::string> {
    const auto& chosen = settings->chosenRelayHost();
    return chosen ? std::optional(chosen->text().toStdString()) : std::nullopt;
  };
  services.setRelayHost = [&](const std::string& text) { return settings->setRelayHost(text); };
  SettingsSheet* sheet = openSettingsSheet(game, ui, locale, std::move(services));
  ASSERT_NE(sheet, nullptr);
  auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("settings-relay-host"));
  auto* save = sheet->findChild<QPushButton*>(QStringLiteral("settings-relay-save"));
  auto* status = sheet->findChild<QLabel*>(QStringLiteral("settings-relay-status"));
  ASSERT_NE(field, nullptr);
  ASSERT_NE(save, nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(field->text().isEmpty());

  field->setText(QStringLiteral("ws://relay.example.com/relay"));
  save->click();
  EXPECT_FALSE(settings->chosenRelayHost().has_value());
  EXPECT_FALSE(prefs.containsKey("net_relay_host_v1"));
  EXPECT_TRUE(status->text().contains(QStringLiteral("not a relay host")));

  field->setText(QStringLiteral("Relay.Example.com:9100"));
  save->click();
  EXPECT_EQ(prefs.getString("net_relay_host_v1"), "relay.example.com:9100");
  EXPECT_EQ(field->text(), QStringLiteral("relay.example.com:9100"));
  EXPECT_EQ(status->text(), QStringLiteral("Relay saved."));

  field->clear();
  save->click();
  EXPECT_FALSE(settings->chosenRelayHost().has_value());
  EXPECT_EQ(status->text(), QStringLiteral("The game server's relay is used."));
  sheet->closeSheet();
  // No event loop runs in this test, so objects given to deleteLater would stay; they are deleted
  // here while the window and the locale still exist.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window.reset();
  GameLocale::setInstance(nullptr);
}

}  // namespace
}  // namespace quill::client
