// Two client programs play one co-op world through the relay a real server
// serves: this program hosts, a second process (the same test program with
// a home of its own) joins by the room's code. Both walk, the host kills a
// monster and both see it die, the guest's save is only ever its co-op copy,
// and the host leaving ends the guest's session with the line it is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_shell.h"
#include "app/online_flow.h"
#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "net/sim_session.h"
#include "save/coop_room_link.h"
#include "save/coop_session.h"
#include "server_net/loopback_players.h"
#include "sim/core/asset_bundle.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/server/coop_world_host.h"
#include "sim/server/shard_world.h"
#include "sim/server/sim_shard.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/temp_dir.h"

namespace quill::client {
namespace {

using sim::wire::Json;
using testsupport::dataFolder;
using testsupport::waitForWithDeletes;

// The content is loaded once per process, on the first call, and then shared: a host and a guest
// in the same process get the same object. The application's asset bundle is set before the load,
// as a side effect of that first call.
std::shared_ptr<const sim::CoopWorldContent> content() {
  static const auto c = [] {
    sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(dataFolder()));
    sim::FolderAssetBundle bundle(dataFolder());
    return std::make_shared<const sim::CoopWorldContent>(sim::loadCoopWorldContent(&bundle));
  }();
  return c;
}

// The id that createNew gives is replaced by a fixed one, so a test can tell by name which save
// was written, as with "c-gil" against "c-hana".
CharacterSave saveNamed(const std::string& id, const std::string& name) {
  CharacterSave save = CharacterSave::createNew(name, {}, {}, utcNow());
  save.id = id;
  return save;
}

// An unset variable and an empty one both read as an empty string, so the tests' `.empty()` guards
// treat them alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : std::string();
}

// One player's program: its co-op session through the relay, its link, and
// the saves the session wrote.
struct Program {
  // Address and token are captured by value, so the opener gives the same answers each time it is
  // asked. A room that is opened again therefore looks for its relay on the same ports as before.
  Program(RelayAddress at, std::string token, CoopSessionTimings timings = {})
      : Program(relayCoopRoomOpener([at] { return at; }, [token]() -> std::optional<std::string> { return token; }),
                timings) {}
  // The session's callbacks capture `this`, so a Program has to stay where it was built. Each save
  // is recorded and answered at once with no error, which lets the session carry on as if it had
  // been stored.
  explicit Program(CoopRoomOpener opener, CoopSessionTimings timings = {})
      : coop(
            std::move(opener),
            content,
            [this](const CharacterSave& save, auto done) {
              written.push_back(save);
              done(std::nullopt);
            },
            timings) {
    link.publicOrigin = [] { return std::optional<QUrl>(); };
    // Ids go into sets, so repeats collapse: `walked.size()` counts the different actors seen to
    // start a move, not the number of moves. The player's own moves count too when the world
    // reports them.
    link.onEvents = [this](const std::vector<sim::SimEvent>& batch) {
      for (const sim::SimEvent& e : batch) {
        if (const auto* moved = e.as<sim::MoveStartedEvent>()) walked.insert(moved->actorId);
        if (const auto* killed = e.as<sim::EntityKilledEvent>()) kills.insert(killed->entityId);
      }
    };
  }
  // Returns nullopt when the room opened and the error text otherwise. A wait that runs out gives
  // "no answer", so a comparison with nullopt fails then as well. A host passes an empty code and
  // reads the real one from `coop.roomCode()` afterwards.
  std::optional<std::string> open(CoopRole role, const std::string& code) {
    // The outer optional tells whether the callback has run, the inner one carries its error.
    // Without the two levels, "no answer yet" and "opened without error" would look the same.
    std::optional<std::optional<std::string>> answer;
    coop.openRoom("p", "relay", role, code, [&](std::optional<std::string> e) { answer = e; });
    EXPECT_TRUE(waitForWithDeletes([&] { return answer.has_value(); }));
    return answer.value_or(std::string("no answer"));
  }
  // Needs a room opened by `open`. It goes in two steps: the co-op session turns the save into a
  // login, then the link connects with that login. A refusal or a timeout in either step gives
  // false.
  bool enter(CoopRole role, const CharacterSave& save) {
    std::optional<CoopLogin> login;
    bool answered = false;
    auto done = [&](std::optional<CoopLogin> l, const std::string& error) {
      login = std::move(l);
      answered = true;
      if (!login) ADD_FAILURE() << error;
    };
    role == CoopRole::host ? coop.startHost(save, done) : coop.startGuest(save, done);
    if (!waitForWithDeletes([&] { return answered; }) || !login) return false;
    std::optional<SimConnectResult> result;
    // The link gets the login's own connector rather than a server endpoint, so host and guest go
    // through the same code here whatever way their session reaches the world.
    link.connect({.characterId = login->characterId,
                  .name = login->playerName,
                  .shardId = login->shardId,
                  .token = login->token,
                  .connector = login->connect},
                 [&](SimConnectResult r) { result = r; });
    // The actor id is checked as part of success because `walk` and the tests dereference it
    // without asking again.
    if (!waitForWithDeletes([&] { return result.has_value(); }) || !result->ok() || !link.actorId.has_value()) return false;
    // As the game view does once its world is drawn: until then the world
    // takes no intent but the heartbeat.
    link.markGameplayReady();
    return true;
  }
  // Starts a move one step along positive y from the given tile, which must be where the hero
  // stands in the world. The sequence number is fixed at 1, since a program walks at most once in
  // these tests. Call it only after `enter` has returned true.
  void walk(std::int64_t floor, std::int64_t x, std::int64_t y) {
    link.sendIntent(sim::MoveStartIntent{
        .actorId = *link.actorId, .floorId = floor, .fromX = x, .fromY = y, .dirX = 0, .dirY = 1, .moveSeq = 1});
  }

  // Members are built in this order and destroyed in reverse. The preferences come before the link
  // that points to them.
  MemoryPreferences prefs;
  SimSession link{&prefs};
  std::vector<CharacterSave> written;
  std::set<std::string> walked;
  std::set<std::int64_t> kills;
  // Declared last, so it is destroyed first: its save callback writes into `written`, which must
  // still exist while the session does.
  CoopSession coop;
};

// The relay goes under a room and comes back on its ports: the host plays on
// alone, its room reads as lost, and it is opened again under the same code,
// so the guest's own recovery finds its host there and resumes its hero.
TEST(CoopOnRelay, AHostWhoseRelayWentReopensItsRoomUnderItsCodeAndItsGuestComesBack) {
  // Both processes run the same test binary, and this variable marks the guest's. The guard keeps
  // the guest process out of this test even if it were started without its filter.
  if (!env("QUILL_COOP_GUEST_ROOM").empty()) GTEST_SKIP() << "the guest program runs only its own side";
  // The data folder is held apart from the server, so it outlives the first one and the second
  // opens the same accounts.
  quill::testing::TempDir data("coop-relay-restart");
  const server::ServerConfig config{.dataDir = data.path().string()};
  auto server = std::make_unique<quill::testing::LiveServer>(config);
  const auto hana = quill::testing::signUp(server->http(), "relayhana", "Hana");
  const auto gil = quill::testing::signUp(server->http(), "relaygil", "Gil");
  // Read while the first server still exists. The players' openers hold these numbers for good, so
  // the second server has to be given the same ones.
  const quill::testing::LiveServer::Ports ports = server->ports();
  const RelayAddress at{.host = QStringLiteral("127.0.0.1"), .tcpPort = ports.relayTcp, .wsPort = ports.relayWs};
  // Short reopening times keep the test quick: with 200 and 800 ms, the pause of 1500 ms further
  // down leaves room for failed attempts.
  Program host(at, hana.token, CoopSessionTimings{.reopenFirstMs = 200, .reopenLongestMs = 800});
  Program guest(at, gil.token);
  ASSERT_EQ(host.open(CoopRole::host, ""), std::nullopt);
  const std::string code = host.coop.roomCode();
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(host.enter(CoopRole::host, saveNamed("c-hana", "Hana")));
  ASSERT_EQ(guest.open(CoopRole::guest, code), std::nullopt);
  ASSERT_TRUE(guest.enter(CoopRole::guest, saveNamed("c-gil", "Gil")));
  const auto actor = guest.link.actorId;
  // The guest's own `enter` says nothing of when the host's session has taken note of it, so the
  // count is waited for instead of checked at once.
  ASSERT_TRUE(waitForWithDeletes([&] { return host.coop.playerCount() == 2; }));
  EXPECT_FALSE(host.coop.reopening());

  server.reset();
  ASSERT_TRUE(waitForWithDeletes([&] { return !host.coop.roomOnline(); }, 10000));
  EXPECT_TRUE(host.coop.reopening());
  EXPECT_EQ(host.coop.roomCode(), code);
  // The count drops from 2 to 1 with the relay: the host still counts itself, but not the guest it
  // can't reach.
  EXPECT_EQ(host.coop.playerCount(), 1u);
  EXPECT_TRUE(host.link.isConnected()) << "the host plays on in its own world";
  // Attempts against the missing relay fail and the host goes on trying.
  waitForWithDeletes([] { return false; }, 1500);
  // The wait above has a condition that is never true, so it runs its full time while events are
  // handled. These checks thus see the state after a while without a relay, not just the moment of
  // the loss.
  EXPECT_FALSE(host.coop.roomOnline());
  EXPECT_TRUE(host.coop.reopening());
  EXPECT_EQ(host.coop.roomCode(), code);

  server = std::make_unique<quill::testing::LiveServer>(config, ports);
  ASSERT_TRUE(waitForWithDeletes([&] { return host.coop.roomOnline(); }, 20000)) << host.coop.lastError().value_or("");
  EXPECT_EQ(host.coop.roomCode(), code);
  EXPECT_FALSE(host.coop.reopening());
  // Both conditions are needed, since the recovery must be over as well as the link up. The long
  // limit leaves time for the guest, which keeps the default timings.
  ASSERT_TRUE(waitForWithDeletes([&] { return guest.link.isConnected() && !guest.link.recovering; }, 90000))
      << guest.link.lastError.value_or("");
  EXPECT_TRUE(guest.coop.roomOnline());
  EXPECT_EQ(guest.link.actorId, actor) << "the same hero, resumed";
  EXPECT_EQ(host.coop.playerCount(), 2u);
  // The session's count and the world's are checked separately. Two in the world shows that the
  // guest took up its old hero again: a second hero beside the old one would make three.
  EXPECT_EQ(host.coop.hostedWorld()->playerCount(), 2u);

  guest.link.disconnect();
  host.link.disconnect();
  bool left = false;
  // The host's leave is started from the guest's callback, so the guest is out before the room
  // closes, and `left` is set once both are done.
  guest.coop.leave([&] { host.coop.leave([&] { left = true; }); });
  EXPECT_TRUE(waitForWithDeletes([&] { return left; }));
}

// A player's client as the program builds it, signed in to the server's
// account service and shown its world list, as before any co-op play.
struct SignedInClient {
  // Preferences and secure storage live in memory, so nothing stored on the machine decides how
  // the client signs in, and nothing is left behind. The online flow is made after the shell has
  // started.
  explicit SignedInClient(const std::string& origin)
      : shell(ShellOptions{.dataFolder = dataFolder(),
                           .preferences = std::make_unique<MemoryPreferences>(),
                           .secureStorage = std::make_unique<MemorySecureStorage>()}) {
    shell.start();
    online = std::make_unique<OnlineFlow>(shell, link, QUrl(QString::fromStdString(origin)));
  }
  // The outer optional marks the reply, the inner one an error. The result is true only for a
  // reply without an error; a timeout gives false.
  bool signIn(const std::string& user) {
    std::optional<std::optional<AccountError>> signedIn;
    online->account().login(user, "correct horse", [&](std::optional<AccountError> e) { signedIn = e; });
    return waitForWithDeletes([&] { return signedIn.has_value(); }) && !signedIn->has_value();
  }
  // An error or an empty list leaves `listed` false, so the wait runs out and the result is false.
  bool signInAndListWorlds(const std::string& user) {
    if (!signIn(user)) return false;
    bool listed = false;
    online->account().listWorlds([&](std::optional<std::vector<AccountWorld>> worlds, std::optional<AccountError>) {
      listed = worlds.has_value() && !worlds->empty();
    });
    return waitForWithDeletes([&] { return listed; });
  }
  // The shell and the link are declared before the online flow built on them, so the flow is
  // destroyed first.
  ClientShell shell;
  SimSession link;
  std::unique_ptr<OnlineFlow> online;
};

// An operator who moved the relay off its default ports: with nothing in the
// players' environment, both clients find it from the server they signed in
// to, and a guest joins the host's room by its code. The host came through
// the world list; the guest only signed in, as a stored sign-in does.
TEST(CoopOnRelay, ClientsFindARelayOnTheServersOwnPortsAndAGuestJoinsByCode) {
  if (!env("QUILL_COOP_GUEST_ROOM").empty()) GTEST_SKIP() << "the guest program runs only its own side";
  // These variables win over what a server announces, so one left set on the machine would decide
  // the result. Removing them affects the whole process.
  for (const char* name : {"QUILLMOOR_RELAY_HOST", "QUILLMOOR_RELAY_TCP_PORT", "QUILLMOOR_RELAY_WS_PORT"}) {
    qunsetenv(name);
  }
  quill::testing::LiveServer server{"coop-announced-relay"};
  // On the default port a client that ignored the announcement would find the relay too, and the
  // test would prove nothing.
  ASSERT_NE(server.relayTcp(), kDefaultRelayTcpPort);
  (void)quill::testing::signUp(server.http(), "portshana", "Hana");
  (void)quill::testing::signUp(server.http(), "portsgil", "Gil");
  SignedInClient hanaClient(server.httpOrigin());
  SignedInClient gilClient(server.httpOrigin());
  ASSERT_TRUE(hanaClient.signInAndListWorlds("portshana"));
  ASSERT_TRUE(gilClient.signIn("portsgil"));
  const RelayAddress hostAt = hanaClient.online->relayAddress();
  EXPECT_EQ(hostAt.host, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(hostAt.tcpPort, server.relayTcp());
  EXPECT_EQ(hostAt.wsPort, server.relayWs());

  // The opener comes from the signed-in client, with no address handed over by the test. The
  // programs are declared after the clients, so they are gone before the flows that made their
  // openers.
  Program host(hanaClient.online->coopRoomOpener());
  ASSERT_EQ(host.open(CoopRole::host, ""), std::nullopt);
  const std::string code = host.coop.roomCode();
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(host.enter(CoopRole::host, saveNamed("c-hana", "Hana")));
  // Gil never listed the worlds and his address isn't checked directly: that his opener reaches
  // Hana's room is the proof that signing in was enough.
  Program guest(gilClient.online->coopRoomOpener());
  ASSERT_EQ(guest.open(CoopRole::guest, code), std::nullopt);
  ASSERT_TRUE(guest.enter(CoopRole::guest, saveNamed("c-gil", "Gil")));
  EXPECT_TRUE(waitForWithDeletes([&] { return host.coop.playerCount() == 2; }));

  guest.link.disconnect();
  host.link.disconnect();
  bool left = false;
  guest.coop.leave([&] { host.coop.leave([&] { left = true; }); });
  EXPECT_TRUE(waitForWithDeletes([&] { return left; }));
}

// A relay named for the program, or ports in its environment, still win over
// what the server announced; the announced ports hold only for the host of
// the server that announced them.
TEST(CoopOnRelay, AnnouncedRelayPortsYieldToTheEnvironmentAndHoldOnlyForTheirHost) {
  if (!env("QUILL_COOP_GUEST_ROOM").empty()) GTEST_SKIP() << "the guest program runs only its own side";
  for (const char* name : {"QUILLMOOR_RELAY_HOST", "QUILLMOOR_RELAY_TCP_PORT", "QUILLMOOR_RELAY_WS_PORT"}) {
    qunsetenv(name);
  }
  const AnnouncedRelay announced{.host = QStringLiteral("127.0.0.1"), .tcpPort = 40711, .wsPort = 40712};
  // The host matches although the setting carries a port of its own: the result is 40711 and 40712
  // as announced, and 40702 isn't taken for the relay.
  const RelayAddress same = configuredRelayAddress(QStringLiteral("127.0.0.1:40702"), std::nullopt, std::nullopt, announced);
  EXPECT_EQ(same.tcpPort, 40711);
  EXPECT_EQ(same.wsPort, 40712);
  // Here the host differs from the announced one, so both ports fall back to the defaults.
  const RelayAddress other = configuredRelayAddress(QStringLiteral("10.0.0.5"), std::nullopt, std::nullopt, announced);
  EXPECT_EQ(other.tcpPort, kDefaultRelayTcpPort);
  EXPECT_EQ(other.wsPort, kDefaultRelayWsPort);
  {
    // The override holds for this block only, here 40721 and 40722 over the announced pair. The
    // next case must start without it, as it expects a default port.
    const testsupport::RelayPortsForTest ports(40721, 40722);
    const RelayAddress overridden =
        configuredRelayAddress(QStringLiteral("127.0.0.1"), std::nullopt, std::nullopt, announced);
    EXPECT_EQ(overridden.tcpPort, 40721);
    EXPECT_EQ(overridden.wsPort, 40722);
  }
  qputenv("QUILLMOOR_RELAY_HOST", "127.0.0.1:40731");
  const RelayAddress named = configuredRelayAddress(QStringLiteral("127.0.0.1"), std::nullopt, std::nullopt, announced);
  EXPECT_EQ(named.tcpPort, 40731);
  // The host is the announced one, yet once the environment names the relay the announcement is
  // dropped whole: TCP takes 40731 from the variable and the other port is the default, not 40712.
  EXPECT_EQ(named.wsPort, kDefaultRelayWsPort);
  // The environment belongs to the process and would reach later tests and the guest process
  // started from it. The checks above are EXPECTs, so this line runs even after a mismatch.
  qunsetenv("QUILLMOOR_RELAY_HOST");
}

// The guest's side, run only as the second process the host's test starts.
// It reports each step on a line of its own for the host to read.
TEST(CoopGuestProgram, JoinsByCodeWalksSeesTheKillAndIsToldWhenTheHostLeaves) {
  if (env("QUILL_COOP_GUEST_ROOM").empty()) GTEST_SKIP() << "runs as the second program of CoopAcrossPrograms";
  // Standard output is a pipe here and would be held back in a buffer, so each line is flushed:
  // the host waits for it while this process is still running. The prefix sets these lines apart
  // from the test framework's own output.
  const auto say = [](const std::string& line) {
    std::printf("GUEST %s\n", line.c_str());
    std::fflush(stdout);
  };
  const RelayAddress at{.host = QStringLiteral("127.0.0.1"),
                        .tcpPort = std::stoi(env("QUILL_COOP_RELAY_TCP")),
                        .wsPort = std::stoi(env("QUILL_COOP_RELAY_WS"))};
  Program guest(at, env("QUILL_COOP_GUEST_TOKEN"));
  ASSERT_EQ(guest.open(CoopRole::guest, env("QUILL_COOP_GUEST_ROOM")), std::nullopt);
  ASSERT_TRUE(guest.enter(CoopRole::guest, saveNamed("c-gil", "Gil")));
  say("joined " + *guest.link.actorId);
  // The host puts the guest on open ground and names its tile in the plan file.
  QFile plan(QString::fromStdString(env("QUILL_COOP_GUEST_PLAN")));
  std::vector<std::int64_t> place;
  // The file is polled until it holds exactly four words. `place` is filled only then, in the same
  // call that ends the wait, so a poll that fails adds nothing to it.
  ASSERT_TRUE(waitForWithDeletes([&] {
    if (!plan.exists() || !plan.open(QIODevice::ReadOnly)) return false;
    const QStringList words = QString::fromUtf8(plan.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    plan.close();
    if (words.size() != 4) return false;
    for (const QString& w : words) place.push_back(w.toLongLong());
    return true;
  }));
  const std::int64_t floor = place[0], x = place[1], y = place[2], monster = place[3];
  guest.walk(floor, x, y);
  say("walked");
  ASSERT_TRUE(waitForWithDeletes([&] { return guest.kills.contains(monster); }));
  say("saw_killed " + std::to_string(monster));
  // Two different ids are needed, the guest's own and the host's. The host walks after the kill,
  // so this comes after the wait for the monster.
  ASSERT_TRUE(waitForWithDeletes([&] { return guest.walked.size() >= 2; }));
  say("saw_walks " + std::to_string(guest.walked.size()));
  bool lost = false;
  // Set before the checkpoint is asked for, so that a link lost from here on is noticed.
  guest.link.onDisconnected = [&] { lost = true; };
  bool checked = false;
  // The checkpoint's answer and the written save are two separate things, so both are waited for.
  // Once `written` has an entry, `ids` below has a first element to read.
  guest.link.requestCheckpoint([&] { checked = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return checked && !guest.written.empty(); }));
  std::set<std::string> ids;
  for (const CharacterSave& s : guest.written) ids.insert(s.id);
  // Reports one id and the number of different ids, however many times the save was written: three
  // writes of "c-gil" still read "saves c-gil 1".
  say("saves " + *ids.begin() + " " + std::to_string(ids.size()));
  // The link and the room each notice the end for themselves. Waiting for both means the session's
  // error is read after the room has gone down.
  ASSERT_TRUE(waitForWithDeletes([&] { return lost && !guest.coop.roomOnline(); }, 30000));
  say("lost " + guest.coop.lastError().value_or(""));
}

// The two processes keep step through the guest's printed lines and one plan file: joined, plan,
// walked, kill, saw_killed, the host's walk, saw_walks, saves, the host leaving, lost. A step
// moved out of this order can leave both sides waiting until a timeout.
TEST(CoopAcrossPrograms, AGuestProgramJoinsByCodeAndBothPlayUntilTheHostLeaves) {
  if (!env("QUILL_COOP_GUEST_ROOM").empty()) GTEST_SKIP() << "the guest program runs only its own side";
  quill::testing::LiveServer server{"coop-two-programs"};
  const auto hana = quill::testing::signUp(server.http(), "coophana", "Hana");
  const auto gil = quill::testing::signUp(server.http(), "coopgil", "Gil");
  const RelayAddress at{.host = QStringLiteral("127.0.0.1"), .tcpPort = server.relayTcp(), .wsPort = server.relayWs()};
  Program host(at, hana.token);
  ASSERT_EQ(host.open(CoopRole::host, ""), std::nullopt);
  const std::string code = host.coop.roomCode();
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(host.enter(CoopRole::host, saveNamed("c-hana", "Hana")));

  // Declared before the process object, so the folder is still there when that object is destroyed
  // and ends a child that may be running.
  quill::testing::TempDir home("coop-guest-home");
  const QString planPath = QString::fromStdString((home.path() / "plan.txt").string());
  QProcess guest;
  // The child inherits this environment with some entries replaced. The room code doubles as the
  // mark that makes it play the guest's side.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
  environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(home.path().string()));
  environment.insert(QStringLiteral("QUILL_COOP_GUEST_ROOM"), QString::fromStdString(code));
  environment.insert(QStringLiteral("QUILL_COOP_GUEST_TOKEN"), QString::fromStdString(gil.token));
  environment.insert(QStringLiteral("QUILL_COOP_GUEST_PLAN"), planPath);
  environment.insert(QStringLiteral("QUILL_COOP_RELAY_TCP"), QString::number(server.relayTcp()));
  environment.insert(QStringLiteral("QUILL_COOP_RELAY_WS"), QString::number(server.relayWs()));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  guest.setProcessEnvironment(environment);
  // Standard error stays apart, so it can't break up the lines read below and is there to be shown
  // when the guest fails.
  guest.setProcessChannelMode(QProcess::SeparateChannels);
  QStringList lines;
  QString pending;
  // Output comes in pieces that needn't end at a line break, so the rest is kept for the next
  // read. "GUEST joi" followed by "ned a1" and a line break gives the single entry "joined a1",
  // with the six characters of the prefix cut off.
  QObject::connect(&guest, &QProcess::readyReadStandardOutput, [&] {
    pending += QString::fromUtf8(guest.readAllStandardOutput());
    qsizetype end = 0;
    while ((end = pending.indexOf(QLatin1Char('\n'))) >= 0) {
      const QString line = pending.left(end);
      pending.remove(0, end + 1);
      if (line.startsWith(QLatin1String("GUEST "))) lines << line.mid(6);
    }
  });
  guest.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=CoopGuestProgram.*")});
  ASSERT_TRUE(guest.waitForStarted(10000));
  // Looks through everything reported so far, so a line that came before its wait began still
  // counts.
  const auto saw = [&](const QString& prefix) {
    for (const QString& l : lines) {
      if (l.startsWith(prefix)) return true;
    }
    return false;
  };
  // Does nothing when the guest has already ended, so it can be called on each way out.
  const auto finishGuest = [&] {
    if (guest.state() != QProcess::NotRunning) {
      guest.kill();
      guest.waitForFinished(5000);
    }
  };
  if (!waitForWithDeletes([&] { return saw(QStringLiteral("joined ")); }, 60000)) {
    finishGuest();
    FAIL() << "the guest never joined: " << guest.readAllStandardError().toStdString();
  }
  // The host's world lives in this process, which is why the test can place heroes and a monster
  // in it directly.
  sim::CoopWorldHost* world = host.coop.hostedWorld();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->playerCount(), 2u);
  std::string guestActor;
  for (const QString& l : lines) {
    if (l.startsWith(QLatin1String("joined "))) guestActor = l.mid(7).toStdString();
  }

  // Both go out of the ward onto open ground with a weak monster between them.
  auto& state = world->shard().shardWorld().world();
  sim::HeadlessActor* me = state.actorState(*host.link.actorId);
  sim::HeadlessActor* them = state.actorState(guestActor);
  ASSERT_TRUE(me != nullptr && them != nullptr);
  const std::int64_t floor = me->floorId;
  const std::int64_t row = me->tileY();
  std::int64_t open = me->tileX();
  const auto free = [&](std::int64_t x, std::int64_t y) {
    return !state.isNonPvpTile(floor, x, y) && state.canWalkTile(floor, x, y);
  };
  // Searches eastward for three free tiles in a row, with free tiles below the two ends for the
  // heroes to walk onto. With `open` at 40 these are 40, 41 and 42 in the row and 40 and 42 in the
  // next: host, monster and guest stand in that order.
  while (open < me->tileX() + 200 && !(free(open, row) && free(open + 1, row) && free(open + 2, row) &&
                                       free(open, row + 1) && free(open + 2, row + 1))) {
    ++open;
  }
  ASSERT_TRUE(free(open, row)) << "no open ground east of the ward";
  // A tile is 16 units wide and 8 more reaches its middle. With `open` at 40 the host stands at
  // 648, the monster at 664 and the guest at 680.
  me->x = static_cast<double>(open * 16 + 8);
  them->x = static_cast<double>((open + 2) * 16 + 8);
  them->y = me->y;
  constexpr std::int64_t kFoe = 970'001;
  // One point of health means that the first blow to do damage kills. The id goes to the guest in
  // the plan, so both sides watch for the same monster.
  state.monsters.insert_or_assign(kFoe, std::make_unique<sim::HeadlessMonsterSnapshot>(sim::HeadlessMonsterSnapshot{
                                            .entityId = kFoe,
                                            .floorId = floor,
                                            .x = static_cast<double>((open + 1) * 16 + 8),
                                            .y = me->y,
                                            .hp = 1,
                                            .maxHp = 1}));
  // Gives the hosted world time to run on with the new positions before the guest is told to walk
  // from its tile.
  waitForWithDeletes([] { return false; }, 300);
  {
    // Written and closed under another name, then renamed: the guest polls for the final name and
    // so can't read a half-written plan.
    QFile plan(planPath + QStringLiteral(".part"));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write(QStringLiteral("%1 %2 %3 %4").arg(floor).arg(open + 2).arg(row).arg(kFoe).toUtf8());
    plan.close();
    ASSERT_TRUE(QFile::rename(planPath + QStringLiteral(".part"), planPath));
  }
  ASSERT_TRUE(waitForWithDeletes([&] { return saw(QStringLiteral("walked")); }, 30000));
  // The host strikes, then walks too.
  bool killed = false;
  // A blow needn't land, so up to 20 are tried, each with 500 ms for the kill to be reported. The
  // swing timer is cleared before each one, so that waiting for the next swing doesn't hold it up.
  for (int swing = 0; swing < 20 && !killed; ++swing) {
    me->meleeSwingSeconds = 0;
    host.link.sendIntent(sim::AttackEntityIntent{.actorId = *host.link.actorId, .entityId = kFoe});
    killed = waitForWithDeletes([&] { return host.kills.contains(kFoe); }, 500);
  }
  EXPECT_TRUE(killed) << "the host's blow never killed the monster";
  host.walk(floor, open, row);
  EXPECT_TRUE(waitForWithDeletes([&] { return host.walked.contains(guestActor); }))
      << "the host never saw the guest walk";
  EXPECT_TRUE(waitForWithDeletes([&] { return saw(QStringLiteral("saw_killed ")); }, 30000))
      << "the guest never saw the monster die";
  EXPECT_TRUE(waitForWithDeletes([&] { return saw(QStringLiteral("saw_walks ")); }, 30000))
      << "the guest never saw both walk";
  // This has to come before the host leaves, as the guest's checkpoint is answered while the
  // hosted world is still there.
  EXPECT_TRUE(waitForWithDeletes([&] { return saw(QStringLiteral("saves ")); }, 30000));

  // The host leaves: the guest program is told so and ends.
  host.link.disconnect();
  bool left = false;
  host.coop.leave([&] { left = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return left; }));
  // The result is kept and asserted later, so the process is cleaned up first whether or not it
  // ended by itself.
  const bool ended = waitForWithDeletes([&] { return guest.state() == QProcess::NotRunning; }, 60000);
  finishGuest();
  // Takes in what the read handler hadn't turned into lines yet, including a last line without a
  // line break.
  pending += QString::fromUtf8(guest.readAllStandardOutput());
  for (const QString& l : pending.split(QLatin1Char('\n'))) {
    if (l.startsWith(QLatin1String("GUEST "))) lines << l.mid(6);
  }
  ASSERT_TRUE(ended);
  // The test framework exits with a nonzero code when a check fails, so a failed check in the
  // guest's process fails this test too.
  EXPECT_EQ(guest.exitCode(), 0) << guest.readAllStandardError().toStdString();
  // The whole line must match here, not just its start, so the exact text the guest is shown is
  // part of the test.
  EXPECT_TRUE(lines.contains(QStringLiteral("lost Host left the co-op world"))) << lines.join(QLatin1Char('|')).toStdString();
  // The guest's world sheets went into the save it chose, and into no other.
  EXPECT_TRUE(lines.contains(QStringLiteral("saves c-gil 1"))) << lines.join(QLatin1Char('|')).toStdString();
  // The host's own save took the host's sheets only.
  for (const CharacterSave& s : host.written) EXPECT_EQ(s.id, "c-hana");
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  // Made before any test runs, since the event handling and the path of the executable that the
  // guest is started from depend on it. Host and guest processes both start here; the filter
  // argument picks what the guest runs.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
