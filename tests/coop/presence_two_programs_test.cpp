// Two client programs, each with a home of its own, find each other on the
// relay a real server serves: this program opens the social panel, which
// puts it on the relay under its device's friend code; a second process (the
// same test program) signs in, goes on the relay under its own code and adds
// the first by its code; the first accepts in its panel. Each device keeps
// the other as a friend in its own preferences, across a fresh read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/app_shell.h"
#include "app/online_flow.h"
#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "client/ui/ui_text.h"
#include "components/ui/social/social_panel.h"
#include "net/friends_repository.h"
#include "net/sim_session.h"
#include "server_net/loopback_players.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/temp_dir.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitForWithDeletes;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : std::string();
}

// One player's client as the program builds it: the shell over its own
// preferences, the online flow that owns the friends, the device list and
// the presence, signed in to the account service.
struct Program {
  explicit Program(std::unique_ptr<Preferences> preferences, const std::string& origin)
      : shell(ShellOptions{.dataFolder = dataFolder(),
                           .preferences = std::move(preferences),
                           .secureStorage = std::make_unique<MemorySecureStorage>()}) {
    shell.start();
    online = std::make_unique<OnlineFlow>(shell, link, QUrl(QString::fromStdString(origin)));
  }
  bool signIn(const std::string& user) {
    std::optional<std::optional<AccountError>> answer;
    online->account().login(user, "correct horse", [&](std::optional<AccountError> e) { answer = e; });
    if (!waitForWithDeletes([&] { return answer.has_value(); })) return false;
    EXPECT_FALSE(answer->has_value()) << (*answer)->message;
    return !answer->has_value();
  }
  ClientShell shell;
  SimSession link;
  std::unique_ptr<OnlineFlow> online;
};

void relayPortsFromTheServer(int tcp, int ws) {
  qputenv("QUILLMOOR_RELAY_TCP_PORT", QByteArray::number(tcp));
  qputenv("QUILLMOOR_RELAY_WS_PORT", QByteArray::number(ws));
}

// The second program, run only as the process the first test starts.
TEST(PresenceSecondProgram, GoesOnTheRelayAndAddsTheFirstByItsCode) {
  if (env("QUILL_PRESENCE_FRIEND_CODE").empty()) GTEST_SKIP() << "runs as the second program of PresenceAcrossPrograms";
  const auto say = [](const std::string& line) {
    std::printf("SECOND %s\n", line.c_str());
    std::fflush(stdout);
  };
  // The player's own INI in the config folder of this program's home.
  Program bea(std::make_unique<QSettingsPreferences>(), env("QUILL_PRESENCE_ORIGIN"));
  ASSERT_TRUE(bea.signIn(env("QUILL_PRESENCE_USER")));
  SocialPanelPorts ports;
  bea.shell.relaySocial(ports);
  FriendsRepository& device = *ports.device;
  bea.online->startPresence("Bea");
  ASSERT_TRUE(waitForWithDeletes([&] { return bea.online->presence().online(); }))
      << bea.online->presence().lastError().value_or("");
  say("code " + device.myCode().value_or(""));
  std::optional<std::optional<std::string>> added;
  bea.online->friends().sendByFriendCode(env("QUILL_PRESENCE_FRIEND_CODE"), device.myCode().value_or(""), "Bea", "",
                                         [&](std::optional<std::string> e) { added = e; });
  ASSERT_TRUE(waitForWithDeletes([&] { return added.has_value(); }, 30000));
  say("added " + added->value_or("ok"));
  // What a later run of this program reads back from its own folder.
  QSettingsPreferences again;
  FriendsRepository stored(again);
  stored.ensureLoaded();
  for (const FriendEntry& e : stored.friends()) {
    say("friend " + e.displayName + " " + e.friendCode + " " + sim::socialFriendSourceName(e.source));
  }
  say("done");
}

TEST(PresenceAcrossPrograms, ASecondProgramAddsThisOneByCodeAndBothKeepTheFriend) {
  if (!env("QUILL_PRESENCE_FRIEND_CODE").empty()) GTEST_SKIP() << "the second program runs only its own side";
  quill::testing::LiveServer server{"presence-two-programs"};
  (void)quill::testing::signUp(server.http(), "presenceada", "Ada");
  (void)quill::testing::signUp(server.http(), "presencebea", "Bea");
  relayPortsFromTheServer(server.relayTcp(), server.relayWs());
  quill::testing::TempDir home("presence-first-home");
  const std::string ini = (home / "quillmoor.ini").string();
  Program ada(std::make_unique<QSettingsPreferences>(ini), server.httpOrigin());
  ASSERT_TRUE(ada.signIn("presenceada"));

  // The panel of solo play, as the game opens it with O.
  SocialPanelPorts ports;
  ASSERT_TRUE(ada.shell.relaySocial);
  ada.shell.relaySocial(ports);
  ports.playerName = [] { return std::string("Ada"); };
  ports.mmoMode = [] { return false; };
  ports.coop.state = [] { return CoopCardState{}; };
  FriendsRepository* adaDevice = ports.device;
  ASSERT_NE(adaDevice, nullptr);
  SocialPanel panel(std::move(ports));
  panel.resize(900, 700);
  panel.show();
  PresenceService& presence = ada.online->presence();
  ASSERT_TRUE(waitForWithDeletes([&] { return presence.online(); })) << presence.lastError().value_or("");
  const std::string myCode = adaDevice->myCode().value_or("");
  ASSERT_EQ(myCode.size(), 4u);
  auto* shownCode = panel.findChild<UiText*>(QStringLiteral("social-my-code"));
  ASSERT_NE(shownCode, nullptr);
  EXPECT_EQ(shownCode->text().toStdString(), myCode);

  quill::testing::TempDir secondHome("presence-second-home");
  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), QString::fromStdString(secondHome.string()));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((secondHome / "config").string()));
  environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(secondHome.string()));
  environment.insert(QStringLiteral("QUILL_PRESENCE_FRIEND_CODE"), QString::fromStdString("kx-" + myCode));
  environment.insert(QStringLiteral("QUILL_PRESENCE_USER"), QStringLiteral("presencebea"));
  environment.insert(QStringLiteral("QUILL_PRESENCE_ORIGIN"), QString::fromStdString(server.httpOrigin()));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  second.setProcessEnvironment(environment);
  QStringList lines;
  QString pending;
  QObject::connect(&second, &QProcess::readyReadStandardOutput, [&] {
    pending += QString::fromUtf8(second.readAllStandardOutput());
    qsizetype end = 0;
    while ((end = pending.indexOf(QLatin1Char('\n'))) >= 0) {
      const QString line = pending.left(end);
      pending.remove(0, end + 1);
      if (line.startsWith(QLatin1String("SECOND "))) lines << line.mid(7);
    }
  });
  second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PresenceSecondProgram.*")});
  ASSERT_TRUE(second.waitForStarted(10000));
  const auto stopSecond = [&] {
    if (second.state() != QProcess::NotRunning) {
      second.kill();
      second.waitForFinished(5000);
    }
  };
  const auto lineAfter = [&](const QString& prefix) -> std::optional<std::string> {
    for (const QString& l : lines) {
      if (l.startsWith(prefix)) return l.mid(prefix.size()).toStdString();
    }
    return std::nullopt;
  };

  // The request arrives on this program's presence and shows in its panel.
  QPushButton* accept = nullptr;
  if (!waitForWithDeletes([&] { return (accept = panel.findChild<QPushButton*>(QStringLiteral("social-relay-accept"))) != nullptr; },
                          30000)) {
    stopSecond();
    FAIL() << "no request reached the panel: " << second.readAllStandardError().toStdString();
  }
  const std::optional<std::string> secondCode = lineAfter(QStringLiteral("code "));
  ASSERT_TRUE(secondCode.has_value());
  ASSERT_EQ(secondCode->size(), 4u);
  EXPECT_NE(*secondCode, myCode);  // two homes, two devices
  accept->click();
  if (!waitForWithDeletes([&] { return lineAfter(QStringLiteral("done")).has_value(); }, 30000)) {
    stopSecond();
    FAIL() << "the second program did not finish: " << second.readAllStandardError().toStdString();
  }
  second.waitForFinished(10000);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(lineAfter(QStringLiteral("added ")), "ok");
  EXPECT_EQ(lineAfter(QStringLiteral("friend ")), "Ada " + myCode + " relay");

  // This device keeps the second player under its code, in its own file.
  EXPECT_TRUE(ada.online->friends().relayRequests().empty());
  ASSERT_TRUE(waitForWithDeletes([&] {
    return panel.findChild<QWidget*>(QString::fromStdString("friends-row-code_" + *secondCode)) != nullptr;
  }));
  QSettingsPreferences again(ini);
  FriendsRepository stored(again);
  stored.ensureLoaded();
  ASSERT_EQ(stored.friends().size(), 1u);
  EXPECT_EQ(stored.friends()[0].displayName, "Bea");
  EXPECT_EQ(stored.friends()[0].friendCode, *secondCode);
  EXPECT_EQ(stored.myCode(), myCode);
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
