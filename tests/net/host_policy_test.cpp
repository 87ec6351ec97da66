// Where the client may speak in plain text, the public origin, the sim host
// text and the connect candidates.
#include <gtest/gtest.h>

#include "client/core/host_policy.h"
#include "net/sim_connector.h"
#include "net/transports.h"

namespace quill::client {
namespace {

TEST(HostPolicy, PlainTextOnlyToLiteralLoopback) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},       {" LocalHost ", true},       {"::1", true},          {"[::1]", true},
      {"127.0.0.2", false},      {"10.1.2.3", false},         {"172.16.0.1", false},  {"172.31.255.255", false},
      {"172.15.0.1", false},     {"172.32.0.1", false},       {"172.abc.0.1", false}, {"192.168.1.20", false},
      {"169.254.0.9", false},    {"11.0.0.1", false},         {"10.example.com", false},
      {"192.168.evil.net", false}, {"10.1", false},           {"play.quillmoor.net", false},
  };
  for (const auto& c : cases) {
    const QString host = QString::fromLatin1(c.host);
    EXPECT_EQ(isLoopbackHost(host), c.loopback) << c.host;
    // A private network gets the secure schemes too: only loopback is plain.
    EXPECT_EQ(secureHttpScheme(host), c.loopback ? "http" : "https") << c.host;
    EXPECT_EQ(secureWebSocketScheme(host), c.loopback ? "ws" : "wss") << c.host;
  }
}

// An operator may name hosts reached in plain text; no other host is.
TEST(HostPolicy, AnOperatorNamesTheHostsReachedInPlainText) {
  EXPECT_EQ(parsePlainHostList(" Game-Box.lan, 192.168.1.20  10.0.0.7:8780,http://evil.example.com/x,,"),
            (std::vector<QString>{"game-box.lan", "192.168.1.20", "10.0.0.7"}));
  // The value may follow the flag or be joined to it with an equals sign. Other arguments are
  // skipped, and a flag at the very end with no value adds no host.
  EXPECT_EQ(plainHostsOfArguments({"quillmoor", "--allow-plain-host", "192.168.1.20", "--allow-plain-host=box.lan",
                                   "--other", "x", "--allow-plain-host"}),
            (std::vector<QString>{"192.168.1.20", "box.lan"}));
  EXPECT_FALSE(isDevelopmentHost("192.168.1.20"));
  // The list is shared by the whole program, so the same question gets a different answer after
  // this call. It has to be emptied again at the end, or later tests would see these hosts as
  // plain.
  setAllowedPlainHosts(parsePlainHostList("192.168.1.20 box.lan"));
  EXPECT_TRUE(isDevelopmentHost(" 192.168.1.20 "));
  EXPECT_TRUE(isDevelopmentHost("BOX.lan"));
  EXPECT_FALSE(isDevelopmentHost("192.168.1.21"));
  EXPECT_EQ(secureWebSocketScheme("box.lan"), "ws");
  // The written port plays no part in the list; the host decides. The neighbouring address, one
  // digit away, stays refused.
  EXPECT_TRUE(isTrustedGameOrigin(QUrl("http://192.168.1.20:8780")));
  EXPECT_FALSE(isTrustedGameOrigin(QUrl("http://192.168.1.21:8780")));
  // The simulation link dials such a host as it dials loopback: TCP, then plain WebSocket.
  const auto candidates = simConnectCandidatesForHost("192.168.1.20", QStringLiteral("world-1"), 8770, 8771, std::nullopt);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].scheme(), "tcp");
  EXPECT_EQ(candidates[1].scheme(), "ws");
  setAllowedPlainHosts({});
  EXPECT_FALSE(isDevelopmentHost("box.lan"));
  // With the list emptied, the same call falls back from two candidates to one.
  EXPECT_EQ(simConnectCandidatesForHost("192.168.1.20", QStringLiteral("world-1"), 8770, 8771, std::nullopt).size(),
            1u);
}

TEST(HostPolicy, PublicOriginKeepsSchemeHostAndWrittenPort) {
  // An empty text, a blank one and a scheme other than http or https all give no origin rather
  // than a guessed one.
  EXPECT_FALSE(parsePublicGameOrigin(""));
  EXPECT_FALSE(parsePublicGameOrigin("   "));
  EXPECT_FALSE(parsePublicGameOrigin("ftp://example.com"));
  EXPECT_EQ(parsePublicGameOrigin("https://example.com/a/b?q=1")->toString(), "https://example.com");
  // QUrl reports -1 for a port that was not written, so the scheme's default is not filled in.
  EXPECT_EQ(parsePublicGameOrigin("https://example.com")->port(), -1);
  EXPECT_EQ(parsePublicGameOrigin(" http://127.0.0.1:8780 ")->toString(), "http://127.0.0.1:8780");
}

TEST(HostPolicy, AClusterCannotSendTheClientToPlainHttp) {
  // Remembered rather than spelled out, because the starting origin depends on the configuration.
  // A refused cluster origin must leave exactly this value in force.
  const auto fallback = configuredPublicGameOrigin();
  setSelectedClusterOrigin(QUrl("http://evil.example.com"));
  EXPECT_EQ(configuredPublicGameOrigin(), fallback);
  setSelectedClusterOrigin(QUrl("http://10.0.0.5:8780"));
  EXPECT_EQ(configuredPublicGameOrigin(), fallback);
  setSelectedClusterOrigin(QUrl("https://eu.example.com/path"));
  EXPECT_EQ(configuredPublicGameOrigin()->toString(), "https://eu.example.com");
  setSelectedClusterOrigin(QUrl("http://127.0.0.1:8780"));
  EXPECT_EQ(configuredPublicGameOrigin()->toString(), "http://127.0.0.1:8780");
  // The selection is program-wide state; clearing it brings back the starting origin and keeps
  // this test from affecting others.
  setSelectedClusterOrigin(std::nullopt);
  EXPECT_EQ(configuredPublicGameOrigin(), fallback);
}

TEST(SimConnector, HostTexts) {
  // A blank text means this machine. A numeric port is cut off, and a URL gives only its host.
  // Text that does not split into a host and a numeric port is kept whole: ":8770" has no host,
  // and "abc" is no port.
  const std::pair<const char*, const char*> cases[] = {
      {"   ", "127.0.0.1"},         {"example.com:8770", "example.com"}, {"ws://sim.example.com:8771/x", "sim.example.com"},
      {"example.com", "example.com"}, {":8770", ":8770"},                {"example.com:abc", "example.com:abc"},
  };
  for (const auto& [text, host] : cases) EXPECT_EQ(parseSimHost(text), host) << text;
}

TEST(SimConnector, Candidates) {
  const auto viaOrigin = simConnectCandidatesForHost("127.0.0.1", QString("world-1"), 8770, 8771,
                                                     QUrl("https://play.example.com"));
  ASSERT_EQ(viaOrigin.size(), 1u);
  EXPECT_EQ(viaOrigin[0].toString(), "wss://play.example.com/sim?world=world-1");
  const auto plainOrigin =
      simConnectCandidatesForHost("x", QString("world-2"), 1, 2, QUrl("http://127.0.0.1:9000"));
  EXPECT_EQ(plainOrigin[0].toString(), "ws://127.0.0.1:9000/sim?world=world-2");
  // Without an origin the first port is for raw TCP and the second for WebSocket. The order
  // matters too, with TCP listed first.
  const auto local = simConnectCandidatesForHost("127.0.0.1", QString("world-1"), 8770, 8771, std::nullopt);
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local[0].toString(), "tcp://127.0.0.1:8770");
  EXPECT_EQ(local[1].toString(), "ws://127.0.0.1:8771");
  // No raw TCP and no plain WebSocket to a private network or a public host.
  for (const char* host : {"sim.example.com", "192.168.1.5"}) {
    const auto remote = simConnectCandidatesForHost(host, QString("world-1"), 8770, 8771, std::nullopt);
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_EQ(remote[0].scheme(), "wss") << host;
    EXPECT_EQ(remote[0].port(), 8771);
    EXPECT_TRUE(remote[0].path().isEmpty());
  }
}

TEST(SimConnector, ATransportChoiceKeepsOnlyItsKind) {
  const auto local = simConnectCandidatesForHost("127.0.0.1", QString("world-1"), 8770, 8771, std::nullopt);
  const auto remote = simConnectCandidatesForHost("sim.example.com", QString("world-1"), 8770, 8771, std::nullopt);
  // Joins the schemes in list order, so the comparisons check the order of the candidates as well
  // as which ones remain.
  const auto schemes = [](const std::vector<QUrl>& urls) {
    QStringList s;
    for (const QUrl& u : urls) s << u.scheme();
    return s.join(QLatin1Char(','));
  };
  struct Case {
    const std::vector<QUrl>* candidates;
    const char* choice;
    const char* kept;
  };
  // The choice is trimmed and compared without case, and "websocket" covers both ws and wss. An
  // empty or unknown choice filters nothing.
  const Case cases[] = {
      {&local, "", "tcp,ws"},           {&local, "tcp", "tcp"},       {&local, " WebSocket ", "ws"},
      {&local, "carrier pigeon", "tcp,ws"}, {&remote, "websocket", "wss"},
      // Raw TCP is never offered off loopback: the choice keeps the secure link rather than none.
      {&remote, "tcp", "wss"},
  };
  for (const Case& c : cases) EXPECT_EQ(schemes(keepSimTransports(*c.candidates, c.choice)), c.kept) << c.choice;
}

TEST(LineSplitter, LineEndsAndBounds) {
  Utf8LineSplitter lines(64);
  std::vector<std::string> out;
  // The pair \r\n ends one line, not two. "tw" has no end yet, so it is held until the next feed
  // completes it as "two".
  ASSERT_TRUE(lines.feed("one\r\ntw", out));
  // A lone \r also ends a line, which releases "three" and leaves "fo" waiting for "ur".
  ASSERT_TRUE(lines.feed("o\nthree\rfo", out));
  ASSERT_TRUE(lines.feed("ur", out));
  // Nothing ended the last line, so finish is what hands out "four". Without it a final line with
  // no line end would be lost.
  ASSERT_TRUE(lines.finish(out));
  EXPECT_EQ(out, (std::vector<std::string>{"one", "two", "three", "four"}));

  Utf8LineSplitter bounded(8);
  std::vector<std::string> none;
  // Nine bytes without a line end exceed the limit of eight. The failure lasts: the line end fed
  // next does not bring the splitter back.
  EXPECT_FALSE(bounded.feed("123456789", none));
  EXPECT_FALSE(bounded.feed("\n", none));
  Utf8LineSplitter utf8(64);
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue one, so the line is refused and
  // not passed on in part.
  EXPECT_FALSE(utf8.feed("bad \xC3\x28\n", none));
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace quill::client
