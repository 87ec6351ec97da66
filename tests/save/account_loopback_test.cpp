// The account client and the simulation link against the real server on
// loopback: register, sign in, characters, worlds, the login queue, sign-out,
// a refused token, and what the client says when the service cannot answer.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "client/core/host_policy.h"
#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "net/account_world_lister.h"
#include "net/sim_session.h"
#include "save/account_session.h"
#include "save/save_repository.h"
#include "save/server_character_mapping.h"
#include "save/starting_weapon.h"
#include "server/password_hash.h"
#include "server/server_app.h"
#include "sim/core/text.h"
#include "sim/items/gear_rules.h"
#include "sim/server/server_sheet_codec.h"
#include "sim/server/starting_kit.h"
#include "sim/server/world_sim_log.h"
#include "sim/world/headless_actor.h"
#include "tests/net/qt_test_support.h"
#include "tests/server_net/live_server.h"
#include "tests/support/temp_dir.h"

namespace quill::client {
namespace {

using testing::LiveServer;
using testsupport::waitFor;

QUrl originOf(const LiveServer& server) {
  return QUrl(QString::fromStdString(server.httpOrigin()));
}

// One player's installation: two clients share nothing but the server they talk to. The stores are
// declared before the session that works on them, so they are built first and destroyed last.
struct Client {
  MemoryPreferences prefs;
  MemorySecureStorage secure;
  AccountSession session;
  // The recheck delay is cut to 10 ms so that a refused token does not hold up a test, and the
  // request timeout is a parameter for the test whose service stays silent.
  explicit Client(QUrl origin, int timeoutMs = 15000)
      : session(prefs, secure,
                {.origin = [origin] { return std::optional<QUrl>(origin); },
                 .requestTimeoutMs = timeoutMs,
                 .sessionRecheckDelayMs = 10}) {}

  // Turns a request with a callback into one that waits. No error means success, which is why
  // tests write ASSERT_FALSE around it. The callback writes to locals of this call, so the answer
  // has to come within waitFor's bound; when that runs out, the EXPECT marks the test as failed
  // while the returned error is still empty.
  std::optional<AccountError> run(const std::function<void(AccountDone)>& call) {
    bool finished = false;
    std::optional<AccountError> error;
    call([&](std::optional<AccountError> e) {
      error = std::move(e);
      finished = true;
    });
    EXPECT_TRUE(waitFor([&] { return finished; }));
    return error;
  }
  // The same wait for requests that deliver a value: the pair holds what the callback was given,
  // the value first and the error second. T has to be named by the caller, since it cannot be
  // deduced from a lambda.
  template <class T>
  std::pair<std::optional<T>, std::optional<AccountError>> value(const std::function<void(AccountValueDone<T>)>& call) {
    bool finished = false;
    std::pair<std::optional<T>, std::optional<AccountError>> out;
    call([&](std::optional<T> v, std::optional<AccountError> e) {
      out = {std::move(v), std::move(e)};
      finished = true;
    });
    EXPECT_TRUE(waitFor([&] { return finished; }));
    return out;
  }
  // Gives an empty list when the request fails. The EXPECT has marked the test as failed by then,
  // so a caller that expects no characters does not pass by accident.
  std::vector<ServerCharacterSummary> characters() {
    auto [rows, error] =
        value<std::vector<ServerCharacterSummary>>([&](auto done) { session.listCharacters(std::move(done)); });
    // GoogleTest evaluates the streamed text just when the expectation fails, that is when there
    // is an error to take the message from. The same holds for the other checks that stream a
    // message out of an optional.
    EXPECT_FALSE(error) << error->message;
    return rows.value_or(std::vector<ServerCharacterSummary>{});
  }
};

// Longer than any wait of the tests (waitFor's bound).
constexpr SimSessionTimings kAnswersOnly{
    .helloTimeoutMs = 60000, .connectTimeoutMs = 60000, .logoutTimeoutMs = 60000, .checkpointTimeoutMs = 60000};

// Connects the link to a world row and waits for the outcome. The public origin is answered with
// nothing, so the host and ports of the row are what the link has to go by. The link belongs to
// the caller and stays connected after this returns, which the tests rely on to keep a place in
// the world taken.
SimConnectResult connectTo(SimSession& link, const AccountWorld& world, const ServerCharacterSummary& c,
                           const std::string& token) {
  bool finished = false;
  SimConnectResult result;
  link.publicOrigin = [] { return std::optional<QUrl>(); };
  link.setSimHost(QString::fromStdString(world.host));
  link.connect({.characterId = QString::fromStdString(c.id),
                .name = QString::fromStdString(c.name),
                .shardId = QString::fromStdString(world.shardId),
                .token = QString::fromStdString(token),
                .endpoint = SimEndpoint{QString::fromStdString(world.shardId), QString::fromStdString(world.host),
                                        world.tcpPort, world.wsPort}},
               [&](SimConnectResult r) {
                 result = std::move(r);
                 finished = true;
               });
  EXPECT_TRUE(waitFor([&] { return finished; }));
  return result;
}

// A forgotten password is replaced in two steps: the first asks the service
// to issue a one-time code (refused meanwhile, with the service's sentence),
// the second sends the code with the new password, which then signs in.
TEST(AccountLoopback, APasswordIsResetWithTheCodeTheServiceIssued) {
  const quill::testing::TempDir dir("reset-with-code");
  // The directory is declared before the server and so outlives it; the server still has its files
  // while it shuts down, and the test can read them while it runs.
  LiveServer server(server::ServerConfig{.dataDir = dir.path().string()});
  Client a(originOf(server));
  ASSERT_FALSE(a.run([&](auto done) { a.session.registerAccount("brenna_h", "secret-pass", "b@example.org", done); }));
  const auto asked =
      a.run([&](auto done) { a.session.resetPassword("brenna_h", "b@example.org", "fresh-pass", done); });
  ASSERT_TRUE(asked);
  EXPECT_NE(asked->message.find("reset code was sent"), std::string::npos) << asked->message;
  std::string code;
  {
    // The code is read from the file the server writes in its data directory. The loop keeps the
    // last match, so the newest code counts, and the offset of 5 is the length of "code=". A file
    // that cannot be opened leaves the code empty, which the ASSERT below reports.
    std::ifstream in(dir.path() / "reset-codes.txt");
    for (std::string line; std::getline(in, line);) {
      if (const std::size_t at = line.find("code="); at != std::string::npos) code = line.substr(at + 5);
    }
  }
  ASSERT_FALSE(code.empty());
  EXPECT_FALSE(a.run([&](auto done) {
    a.session.resetPassword("brenna_h", "b@example.org", "fresh-pass", done, "  " + code + " ");
  })) << "the issued code, as typed with blanks around it";
  // A second client has no stored token, so its sign-ins rest on the password alone.
  Client b(originOf(server));
  EXPECT_TRUE(b.run([&](auto done) { b.session.login("brenna_h", "secret-pass", done); })) << "the old password";
  EXPECT_FALSE(b.run([&](auto done) { b.session.login("brenna_h", "fresh-pass", done); }));
}

// One account goes through its whole life against a world with a single place. The steps build on
// each other: the first hero must hold that place while the second account tries to enter, and
// must have left it before the character is deleted.
TEST(AccountLoopback, RegisterCreateListEnterQueueAndSignOut) {
  LiveServer server("accounts", {.maxPlayers = 1});
  Client a(originOf(server));
  ASSERT_FALSE(a.run([&](auto done) { a.session.registerAccount("brenna_h", "secret-pass", "b@example.org", done); }));
  EXPECT_TRUE(a.session.signedIn());
  // Remembered: the token lives in secure storage only, never in the preferences.
  EXPECT_EQ(a.secure.values().at("account_token_v2"), *a.session.token);
  for (const auto& [key, value] : a.prefs.values()) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      EXPECT_EQ(text->find(*a.session.token), std::string::npos) << key;
    }
  }

  // The chosen index of 15 does not reach the server: the sheet built from the draft carries 0 in
  // its place.
  CreateCharacterDraft draft{.name = "Mira", .startingWeaponIndex = 15};
  const SheetJson sheet = multiplayerCreateSheet(draft);
  EXPECT_EQ(sheet["startingWeaponIndex"], 0);
  auto [created, createError] =
      a.value<ServerCharacterSummary>([&](auto done) { a.session.createCharacter("Mira", sheet, std::move(done)); });
  ASSERT_TRUE(created) << createError->message;
  EXPECT_TRUE(SaveRepository::isServerCharacterId(created->id)) << created->id;
  // The name is taken even for the account that owns it. The refusal is marked by the nameTaken
  // field as well as by its sentence, so callers need not compare texts.
  auto [again, takenError] =
      a.value<ServerCharacterSummary>([&](auto done) { a.session.createCharacter("Mira", sheet, std::move(done)); });
  EXPECT_FALSE(again);
  ASSERT_TRUE(takenError);
  EXPECT_TRUE(takenError->nameTaken);
  EXPECT_EQ(takenError->message, "That name is already taken. Choose another.");
  const auto rows = a.characters();
  ASSERT_EQ(rows.size(), 1u);
  // The server's row has to convert to the save format the client uses for its own characters,
  // with the name intact.
  const CharacterSave local = characterSaveFromServer(rows[0], utcNow());
  EXPECT_EQ(local.name, "Mira");

  auto [worlds, worldError] =
      a.value<std::vector<AccountWorld>>([&](auto done) { a.session.listWorlds(std::move(done)); });
  ASSERT_TRUE(worlds && !worlds->empty()) << worldError->message;
  const AccountWorld world = worlds->front();
  EXPECT_EQ(world.shardId, "world-1");

  // The link's own waits outlast the test's, so what ends each wait below is
  // the server's answer, however slowly a loaded machine gives it.
  SimSession link(nullptr, kAnswersOnly);
  const SimConnectResult entered = connectTo(link, world, rows[0], *a.session.token);
  ASSERT_TRUE(entered.ok()) << entered.error.toStdString();
  EXPECT_TRUE(link.isConnected());

  // The world holds one player: a second account waits in the login queue.
  Client b(originOf(server));
  ASSERT_FALSE(b.run([&](auto done) { b.session.registerAccount("tobin_q", "secret-pass", "t@example.org", done); }));
  auto [second, secondError] = b.value<ServerCharacterSummary>(
      [&](auto done) { b.session.createCharacter("Tobin", SheetJson::object(), std::move(done)); });
  ASSERT_TRUE(second);
  SimSession queued(nullptr, kAnswersOnly);
  // Being queued is an outcome of connect and not a timeout. The long waits of this link make sure
  // that it is the server that said so.
  const SimConnectResult waiting = connectTo(queued, world, *second, *b.session.token);
  EXPECT_EQ(waiting.outcome, SimConnectOutcome::loginQueued) << waiting.error.toStdString();
  bool left = false;
  // Leaving names the character, the world and the token once more, with the same values connectTo
  // passed. The callback tells that the request is done, and the test waits for it before it goes
  // on.
  queued.leaveLoginQueue({.characterId = QString::fromStdString(second->id),
                          .name = QStringLiteral("Tobin"),
                          .shardId = QStringLiteral("world-1"),
                          .token = QString::fromStdString(*b.session.token),
                          .endpoint = SimEndpoint{QStringLiteral("world-1"), QString::fromStdString(world.host),
                                                  world.tcpPort, world.wsPort}},
                         [&] { left = true; });
  EXPECT_TRUE(waitFor([&] { return left; }));

  // The world lets the character go before it answers the logout, and only
  // a character out of every world may be deleted: a plain disconnect sends
  // the logout without waiting, so a delete sent at once may reach the
  // service before the world has read it.
  bool loggedOut = false;
  std::optional<std::string> refusal;
  link.requestLogout([&](std::optional<std::string> r) {
    refusal = std::move(r);
    loggedOut = true;
  });
  ASSERT_TRUE(waitFor([&] { return loggedOut; }));
  EXPECT_FALSE(refusal) << *refusal;
  bool disconnected = false;
  link.disconnect([&] { disconnected = true; });
  EXPECT_TRUE(waitFor([&] { return disconnected; }));

  // Deleting: an id with path characters is one encoded segment, never a path.
  EXPECT_TRUE(a.run([&](auto done) { a.session.deleteCharacter("../../worlds", done); }).has_value());
  // The same call succeeds with the real id, so the refusal above was about the id and not about a
  // character still in the world.
  EXPECT_FALSE(a.run([&](auto done) { a.session.deleteCharacter(rows[0].id, done); }));
  EXPECT_TRUE(a.characters().empty());

  bool cleared = false;
  // The hook is set just before the logout, so nothing earlier in the test can have set the flag.
  a.session.clearAccountBoundState = [&] { cleared = true; };
  EXPECT_FALSE(a.run([&](auto done) { a.session.logout(done); }));
  EXPECT_FALSE(a.session.signedIn());
  EXPECT_TRUE(cleared);
  EXPECT_FALSE(a.secure.values().contains("account_token_v2"));
  // Without a token the character list comes back as an expired session. The requests in
  // AccountRequestsWithoutASignInSendNothing answer differently: they ask for a login and do not
  // call the session expired.
  auto [afterLogout, expired] =
      a.value<std::vector<ServerCharacterSummary>>([&](auto done) { a.session.listCharacters(std::move(done)); });
  ASSERT_TRUE(expired);
  EXPECT_TRUE(expired->sessionExpired);
}

// The server gave a new character nothing: the hero fought bare-handed,
// and the bow the client showed from its own defaults was gone after the
// first return. A request's own gear or bag is refused as any other
// world-owned part of a sheet.
TEST(AccountLoopback, ANewCharacterStartsWithTheWeaponItsPlayerChoseAndNoGearTheRequestMadeUp) {
  // The client's list of starting weapons and the server's list of kits are separate tables joined
  // by index alone. A weapon added, moved or changed in one has to be changed in the other, or the
  // player sees something other than what the server hands out.
  for (std::int64_t i = 0; i < StartingWeapon::kCount; ++i) {
    const StartingWeapon& shown = StartingWeapon::byIndex(i);
    const sim::StartingKit& kit = sim::StartingKit::byIndex(i);
    EXPECT_EQ(kit.weaponItemId, shown.itemId) << i;
    EXPECT_EQ(kit.element, shown.element) << i;
    EXPECT_EQ(kit.dualWield, shown.dualWield) << i;
    EXPECT_EQ(kit.withAmmo, shown.withAmmo) << i;
  }
  LiveServer server("starting-kit");
  Client a(originOf(server));
  ASSERT_FALSE(
      a.run([&](auto done) { a.session.registerAccount("kit_tester", "secret-pass", "k@example.org", done); }));
  struct Case {
    const char* name;
    std::int64_t index;
    bool forged;
  };
  // Just the second sheet is forged; the others show what an ordinary request gets, with other
  // weapons.
  for (const Case& c : {Case{"Archer", 0, false}, Case{"Cutter", 1, true}, Case{"Flamer", 7, false}}) {
    SheetJson sheet = multiplayerCreateSheet({.name = c.name, .startingWeaponIndex = c.index});
    if (c.forged) {
      // The forged sheet claims 99 of an item, gear in slots "1" and "2" and a quest log. The
      // request is still accepted, and the checks below expect the chosen weapon in slot "1",
      // nothing in slot "2" and the standard bag.
      sheet["inventoryItemIds"] = SheetJson::array({288});
      sheet["inventoryCounts"] = SheetJson::array({99});
      sheet["equipmentItemIds"] = SheetJson{{"2", 8776}, {"1", 435}};
      sheet["questLog"] = SheetJson::array();
    }
    auto [row, error] =
        a.value<ServerCharacterSummary>([&](auto done) { a.session.createCharacter(c.name, sheet, std::move(done)); });
    ASSERT_TRUE(row) << error->message;
    const StartingWeapon& weapon = StartingWeapon::byIndex(c.index);
    // What the client reads of it...
    const CharacterWorldState local = characterSaveFromServer(*row, utcNow()).world;
    // Slot "1" has the chosen weapon. Slot "3" is filled for a weapon used in both hands and slot
    // "6" for one that needs ammunition; both must be absent otherwise, not present and empty.
    EXPECT_EQ(local.equipmentItemIds.get("1")->value_or(0), weapon.itemId) << c.name;
    EXPECT_EQ(local.equipmentItemIds.contains("3"), weapon.dualWield) << c.name;
    EXPECT_EQ(local.equipmentItemIds.contains("6"), weapon.withAmmo) << c.name;
    EXPECT_FALSE(local.equipmentItemIds.contains("2")) << c.name;
    // The bag is the starting kit's, whatever bag the request named.
    std::vector<std::int64_t> kitIds, kitCounts;
    for (const sim::StartingBagRow& r : sim::kStartingBag) {
      kitIds.push_back(r.itemClassId);
      kitCounts.push_back(r.count);
    }
    EXPECT_EQ(local.inventoryItemIds, kitIds) << c.name;
    EXPECT_EQ(local.inventoryCounts, kitCounts) << c.name;
    // ...and what the world puts on the hero when it signs in.
    const sim::HeadlessActor hero = sim::ServerSheetCodec::actorFromSheet("a", c.name, row->sheet);
    ASSERT_TRUE(hero.equipment.contains(sim::kSlotMainHand)) << c.name;
    EXPECT_EQ(hero.equipment.at(sim::kSlotMainHand).itemClassId, weapon.itemId) << c.name;
    // Compared as optionals, so a weapon without an element must leave the attack element unset;
    // an empty text would not be equal.
    EXPECT_EQ(hero.equipment.at(sim::kSlotMainHand).attackElement,
              weapon.element ? std::optional<std::string>(*weapon.element) : std::nullopt)
        << c.name;
    EXPECT_EQ(hero.equipment.contains(sim::kSlotAmmo), weapon.withAmmo) << c.name;
    // The count closes the list of slots: one for the main hand, one more for a second weapon and
    // one more for ammunition. A weapon with ammunition and no second hand gives 1 + 0 + 1 = 2, so
    // any extra item from a forged sheet would show up here.
    EXPECT_EQ(hero.equipment.size(), 1u + (weapon.dualWield ? 1u : 0u) + (weapon.withAmmo ? 1u : 0u)) << c.name;
    // Asserted, not expected, because the loop below uses the hero's row numbers as indices into
    // the starting bag.
    ASSERT_EQ(hero.inventory.size(), sim::kStartingBag.size()) << c.name;
    for (std::size_t i = 0; i < hero.inventory.size(); ++i) {
      EXPECT_EQ(hero.inventory[i].itemClassId, sim::kStartingBag[i].itemClassId) << c.name;
      EXPECT_EQ(hero.inventory[i].count, sim::kStartingBag[i].count) << c.name;
    }
  }
}

// Every line the process logs while it runs: the client's Qt messages and
// the server's log, which share the process here.
class LogCapture {
 public:
  // Hooks into both logs. current() has to be set before the Qt handler is installed, because the
  // handler dereferences it for each message, and one may arrive at once.
  LogCapture() {
    current() = this;
    // Qt takes a plain function pointer here, so the lambda cannot capture this and finds the
    // object through current(). The simulation log's sink can capture and goes to add() directly.
    _previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { current()->add(text.toStdString()); });
    sim::WorldSimLog::shared().setSink([this](std::string_view line) { add(std::string(line)); });
  }
  // Takes the hooks off before the pointer is cleared: a Qt message that came between the two
  // steps in the other order would go through a null pointer. The simulation log is left with a
  // sink that drops its lines, so it no longer refers to this object.
  ~LogCapture() {
    sim::WorldSimLog::shared().setSink([](std::string_view) {});
    qInstallMessageHandler(_previous);
    current() = nullptr;
  }
  // Both hooks lead to this very object, so a copy would collect nothing, and its destructor would
  // take the hooks off while the first is still in use.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Returns a copy made under the lock, since a server may still be logging from another thread
  // while the test looks through the lines.
  [[nodiscard]] std::vector<std::string> lines() {
    const std::lock_guard lock(_mutex);
    return _lines;
  }

 private:
  // One pointer for the whole process, so one capture can be active at a time; a second would take
  // over the Qt messages of the first.
  static LogCapture*& current() {
    static LogCapture* capture = nullptr;
    return capture;
  }
  void add(std::string line) {
    const std::lock_guard lock(_mutex);
    _lines.push_back(std::move(line));
  }
  std::mutex _mutex;
  std::vector<std::string> _lines;
  QtMessageHandler _previous = nullptr;
};

// A whole round of sign-in, a wrong password, a world entered, a token the
// world refuses and a sign-out: neither the password nor a token reaches a
// log line, the password is kept nowhere, and the token only in secure storage.
TEST(AccountLoopback, NoPasswordOrTokenIsLoggedAndTheTokenLivesOnlyInSecureStorage) {
  // An unusual text, so a match in a log line or a stored value is the password itself and not a
  // chance word.
  const std::string password = "Umber-Quill-77 secret";
  std::vector<std::string> tokens;
  // Declared outside the block below, so it is still listening when the client and the server in
  // it are destroyed. What they log while closing is searched as well.
  LogCapture log;
  {
    LiveServer server("credentials", {.maxPlayers = 4});
    Client a(originOf(server));
    ASSERT_FALSE(a.run([&](auto done) { a.session.registerAccount("ilse_v", password, "i@example.org", done); }));
    // The token is noted after each successful sign-in, because a login may replace the one that
    // came with the registration, and both have to stay out of the log.
    tokens.push_back(*a.session.token);
    // The wrong password is the right one with a letter added, so the one search for the password
    // finds either of them.
    EXPECT_TRUE(a.run([&](auto done) { a.session.login("ilse_v", password + "x", done); }).has_value());
    ASSERT_FALSE(a.run([&](auto done) { a.session.login("ilse_v", password, done); }));
    tokens.push_back(*a.session.token);
    auto [created, createError] = a.value<ServerCharacterSummary>(
        [&](auto done) { a.session.createCharacter("Ilse", SheetJson::object(), std::move(done)); });
    ASSERT_TRUE(created) << createError->message;
    auto [worlds, worldError] =
        a.value<std::vector<AccountWorld>>([&](auto done) { a.session.listWorlds(std::move(done)); });
    ASSERT_TRUE(worlds && !worlds->empty()) << worldError->message;

    // The world refuses a token that is not the session's; it then takes the right one.
    SimSession refused;
    EXPECT_FALSE(connectTo(refused, worlds->front(), *created, *a.session.token + "x").ok());
    // The refused token goes on the list too. It begins with the real one, so a log line that
    // quoted it would be caught under both.
    tokens.push_back(*a.session.token + "x");
    SimSession link;
    ASSERT_TRUE(connectTo(link, worlds->front(), *created, *a.session.token).ok());
    bool disconnected = false;
    link.disconnect([&] { disconnected = true; });
    EXPECT_TRUE(waitFor([&] { return disconnected; }));

    EXPECT_EQ(a.secure.values().at("account_token_v2"), *a.session.token);
    // Secure storage is where the token belongs, so just the password is searched for here; the
    // preferences below are searched for both.
    for (const auto& [key, value] : a.secure.values()) {
      EXPECT_EQ(value.find(password), std::string::npos) << key;
    }
    for (const auto& [key, value] : a.prefs.values()) {
      if (const auto* text = std::get_if<std::string>(&value)) {
        EXPECT_EQ(text->find(password), std::string::npos) << key;
        for (const std::string& t : tokens) EXPECT_EQ(text->find(t), std::string::npos) << key;
      }
    }
    EXPECT_FALSE(a.run([&](auto done) { a.session.logout(done); }));
  }
  // Read after the block has closed, when the round is complete, including the logout and the
  // server's end.
  const std::vector<std::string> lines = log.lines();
  EXPECT_FALSE(lines.empty()) << "the round logged nothing, so nothing was checked";
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    for (const std::string& t : tokens) EXPECT_EQ(line.find(t), std::string::npos) << line;
  }
}

// The real server refuses the list request and the validate call alike, so the client has two
// answers that agree. The tests with a scripted service further down cover a validate call that
// disagrees or cannot be answered.
TEST(AccountLoopback, ARefusedTokenIsCheckedOnceThenTheSessionEnds) {
  LiveServer server("accounts");
  Client a(originOf(server));
  ASSERT_FALSE(a.run([&](auto done) { a.session.registerAccount("brenna_h", "secret-pass", "b@example.org", done); }));
  ASSERT_FALSE(a.run([&](auto done) { a.session.login("brenna_h", "secret-pass", done); }));
  EXPECT_EQ(a.characters().size(), 0u);
  // The token a restart kept is no longer accepted: the validate call says so
  // and the session ends with the sign-in text, the user name remembered.
  a.session.token = std::string(*a.session.token) + "x";
  auto [rows, error] =
      a.value<std::vector<ServerCharacterSummary>>([&](auto done) { a.session.listCharacters(std::move(done)); });
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->sessionExpired);
  EXPECT_EQ(error->message, kSessionExpiredText);
  EXPECT_FALSE(a.session.signedIn());
  EXPECT_EQ(a.session.rememberedUsername, "brenna_h");
  // A fresh sign-in recovers the session.
  ASSERT_FALSE(a.run([&](auto done) { a.session.login("brenna_h", "secret-pass", done); }));
  bool checked = false;
  // Starts as unknown, so the value checked at the end must have been set by the callback.
  AccountSessionCheck check = AccountSessionCheck::unknown;
  a.session.checkSession([&](AccountSessionCheck c) {
    check = c;
    checked = true;
  });
  ASSERT_TRUE(waitFor([&] { return checked; }));
  EXPECT_EQ(check, AccountSessionCheck::valid);
}

TEST(AccountLoopback, ComplianceClustersAndAccountDeletion) {
  LiveServer server("accounts");
  Client a(originOf(server));
  ASSERT_FALSE(a.run([&](auto done) { a.session.registerAccount("brenna_h", "secret-pass", "b@example.org", done); }));
  auto [clusters, clusterError] =
      a.value<std::vector<AccountCluster>>([&](auto done) { a.session.listClusters(std::move(done)); });
  ASSERT_TRUE(clusters) << clusterError->message;
  ASSERT_EQ(clusters->size(), 1u);
  EXPECT_TRUE(clusters->front().isDefault);
  // A read of the compliance record fills the session's own fields. Both are false for an account
  // that was just registered.
  ASSERT_FALSE(a.run([&](auto done) { a.session.refreshCompliance(done); }));
  EXPECT_FALSE(a.session.chatTermsAccepted);
  EXPECT_FALSE(a.session.isAdmin);
  ASSERT_FALSE(a.run([&](auto done) { a.session.acceptChatTerms(done); }));
  // Reading the record again shows that the acceptance is kept by the service, and was not merely
  // noted in this session.
  ASSERT_FALSE(a.run([&](auto done) { a.session.refreshCompliance(done); }));
  EXPECT_TRUE(a.session.chatTermsAccepted);
  EXPECT_FALSE(a.run([&](auto done) { a.session.reportChatMessage("Tobin", "say", "rude words", done); }));

  // A wrong password gives the sentence of a failed login, but it must not be taken for a refused
  // token: the session goes on, and the right password can be tried next.
  auto [wrong, refused] = a.value<std::string>([&](auto done) { a.session.deleteAccount("not-it", std::move(done)); });
  EXPECT_FALSE(wrong);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, "Username or password is incorrect.");
  EXPECT_TRUE(a.session.signedIn());
  // The value handed back is the time the deletion is planned for, as ISO text. Success ends the
  // session without a separate logout.
  auto [when, deleteError] =
      a.value<std::string>([&](auto done) { a.session.deleteAccount("secret-pass", std::move(done)); });
  ASSERT_TRUE(when) << deleteError->message;
  EXPECT_TRUE(sim::parseIsoTimestamp(*when).has_value()) << *when;
  EXPECT_FALSE(a.session.signedIn());
  // A scheduled deletion signs the account out for good.
  EXPECT_TRUE(a.run([&](auto done) { a.session.login("brenna_h", "secret-pass", done); }).has_value());
}

// A compliance read sent before the rules are accepted may be answered after
// the acceptance: whichever answer comes last, the account keeps its word.
TEST(AccountLoopback, AComplianceReadAnsweredAfterTheAcceptanceDoesNotTakeItBack) {
  LiveServer server("accounts");
  Client a(originOf(server));
  ASSERT_FALSE(a.run([&](auto done) { a.session.registerAccount("corwin_h", "secret-pass", "c@example.org", done); }));
  // Both requests are sent before either is answered, and the check waits for both. It therefore
  // holds for either order of the answers, and the rounds give different orders a chance to occur.
  for (int round = 0; round < 3; ++round) {
    bool read = false;
    bool accepted = false;
    a.session.refreshCompliance([&](std::optional<AccountError>) { read = true; });
    a.session.acceptChatTerms([&](std::optional<AccountError> error) {
      EXPECT_FALSE(error) << error->message;
      accepted = true;
    });
    ASSERT_TRUE(waitFor([&] { return read && accepted; }));
    EXPECT_TRUE(a.session.chatTermsAccepted) << "round " << round;
  }
}

// A remembered session is a sign-in too: the next start knows the account's
// chat terms and blocked names before any page asks.
TEST(AccountLoopback, ARememberedSessionStartsWithItsComplianceRecord) {
  LiveServer server("accounts");
  Client a(originOf(server));
  ASSERT_FALSE(a.run([&](auto done) { a.session.registerAccount("dalla_h", "secret-pass", "d@example.org", done); }));
  ASSERT_FALSE(a.run([&](auto done) { a.session.acceptChatTerms(done); }));
  ASSERT_FALSE(a.run([&](auto done) { a.session.blockCharacter("Tobin", done); }));

  // A second start of the client is imitated by copying the secure store and nothing else. The
  // preferences are empty, so the sign-in has to come from the stored token and the compliance
  // record from the service.
  Client next(originOf(server));
  for (const auto& [key, value] : a.secure.values()) next.secure.write(key, value, [](auto) {});
  // The fields are checked right after the callback, so ready() must not report before the
  // compliance answer has been taken in.
  ASSERT_FALSE(next.run([&](auto done) { next.session.ready(done); }));
  ASSERT_TRUE(next.session.signedIn());
  EXPECT_TRUE(next.session.chatTermsAccepted);
  ASSERT_EQ(next.session.blockedNames.size(), 1u);
  // Compares the name in lower case and without blanks at its ends, so the test does not depend on
  // the form in which the service returns it.
  EXPECT_EQ(sim::toLowerAscii(std::string(sim::trimAscii(next.session.blockedNames[0]))), "tobin");
}

// The chat rules are asked of the service when this copy does not know of
// an acceptance: one given by the same account elsewhere after this start's
// compliance read is not asked for again.
TEST(AccountLoopback, TheChatRulesCheckAsksTheServiceBeforeAskingThePlayerAgain) {
  LiveServer server("accounts");
  Client a(originOf(server));
  ASSERT_FALSE(a.run([&](auto done) { a.session.registerAccount("edric_h", "secret-pass", "e@example.org", done); }));
  Client next(originOf(server));
  for (const auto& [key, value] : a.secure.values()) next.secure.write(key, value, [](auto) {});
  ASSERT_FALSE(next.run([&](auto done) { next.session.ready(done); }));
  ASSERT_TRUE(next.session.signedIn());
  // The optional tells an answer of false from no answer yet; a plain bool could not end the wait.
  const auto check = [](Client& c) {
    std::optional<bool> answer;
    c.session.checkChatTermsAccepted([&](bool accepted) { answer = accepted; });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
    return answer.value_or(false);
  };
  EXPECT_FALSE(check(next)) << "nothing accepted yet";
  ASSERT_FALSE(a.run([&](auto done) { a.session.acceptChatTerms(done); }));
  EXPECT_FALSE(next.session.chatTermsAccepted) << "this copy read its record before the acceptance";
  // The check returns what the service says and also stores it, so the field below changes without
  // another compliance read.
  EXPECT_TRUE(check(next));
  EXPECT_TRUE(next.session.chatTermsAccepted);
}

// Credentials of an older build move from the preferences to the secure
// store; the old keys go only once the store has taken them.
TEST(AccountLoopback, OldStoredCredentialsLeaveThePreferencesOnlyOnceTheSecureStoreHoldsThem) {
  MemoryPreferences prefs;
  // The blanks around the token are there on purpose. A failed move has to leave the old value
  // exactly as it was, blanks included, while the moved one is trimmed to "tok-1".
  prefs.setString("account_token_v1", " tok-1 ");
  prefs.setString("account_id_v1", "acc-1");
  prefs.setString("account_username_v1", "elda_h");
  // Nothing answers here: the compliance read at load fails, and is ignored.
  const AccountSession::Options options{.origin = [] { return std::optional<QUrl>(QUrl("http://127.0.0.1:9")); },
                                        .requestTimeoutMs = 5000};
  const quill::testing::TempDir dir("legacy-auth");
  // The file lies in a folder that does not exist, so the store cannot write to it.
  FileSecureStorage unwritable((dir / "no-such-folder" / "keys.json").string());
  {
    AccountSession session(prefs, unwritable, options);
    bool loaded = false;
    session.ready([&](std::optional<AccountError>) { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    // With the move failed, the session does not fall back on the old token either: it starts
    // signed out, and the next start finds the old values and can try again.
    EXPECT_FALSE(session.signedIn());
  }
  EXPECT_EQ(prefs.getString("account_token_v1"), " tok-1 ");
  EXPECT_EQ(prefs.getString("account_id_v1"), "acc-1");
  EXPECT_EQ(prefs.getString("account_username_v1"), "elda_h");

  MemorySecureStorage secure;
  {
    // The first session is gone by now, so this is a new start over the same preferences, with a
    // store that accepts the values.
    AccountSession session(prefs, secure, options);
    bool loaded = false;
    session.ready([&](std::optional<AccountError>) { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    // Signed in although no service answers: the stored token is enough to start with, and a
    // failed compliance read does not undo it.
    EXPECT_TRUE(session.signedIn());
    EXPECT_EQ(session.token, "tok-1");
    EXPECT_EQ(session.username, "elda_h");
  }
  // The values now stand under the new keys, and the three old ones are gone from the preferences.
  EXPECT_EQ(secure.values().at("account_token_v2"), "tok-1");
  EXPECT_EQ(secure.values().at("account_id_v2"), "acc-1");
  for (const char* key : {"account_token_v1", "account_id_v1", "account_username_v1"})
    EXPECT_FALSE(prefs.containsKey(key)) << key;
}

TEST(AccountLoopback, BlocksComeBackFromTheServiceAndTheAdminRoleIsAskedAtMostEveryTenSeconds) {
  LiveServer server("accounts");
  MemoryPreferences prefs;
  MemorySecureStorage secure;
  // The session's clock returns this variable, so time stands still until the test assigns a new
  // value and the ten-second limit can be checked without waiting.
  sim::Timestamp now = utcNow();
  const QUrl origin = originOf(server);
  AccountSession session(prefs, secure,
                         {.origin = [origin] { return std::optional<QUrl>(origin); },
                          .sessionRecheckDelayMs = 10,
                          .clock = [&now] { return now; }});
  // Does what Client::run does, for a session built here because Client offers no way to pass a
  // clock.
  const auto run = [&](const std::function<void(AccountDone)>& call) {
    bool finished = false;
    std::optional<AccountError> error;
    call([&](std::optional<AccountError> e) {
      error = std::move(e);
      finished = true;
    });
    EXPECT_TRUE(waitFor([&] { return finished; }));
    return error;
  };
  // The explanation comes through a callback even when there is nothing to ask the service, as in
  // the first use below, where nobody is signed in.
  const auto explain = [&] {
    std::optional<std::string> text;
    session.explainAdminRefusal([&](std::string t) { text = std::move(t); });
    EXPECT_TRUE(waitFor([&] { return text.has_value(); }));
    return text.value_or("");
  };
  EXPECT_EQ(explain(), "You are not signed in, so your account role cannot be checked.");
  ASSERT_FALSE(run([&](auto done) { session.registerAccount("brenna_h", "secret-pass", "b@example.org", done); }));

  ASSERT_FALSE(run([&](auto done) { session.blockCharacter("  Tobin ", done); }));
  ASSERT_EQ(session.blockedNames.size(), 1u);
  EXPECT_EQ(sim::toLowerAscii(std::string(sim::trimAscii(session.blockedNames[0]))), "tobin");

  // The callback has to come whether or not a request is sent; the second use below sends none and
  // would otherwise wait until the bound ran out.
  const auto ensure = [&] {
    bool finished = false;
    session.ensureAdminRoleLoaded([&] { finished = true; });
    EXPECT_TRUE(waitFor([&] { return finished; }));
  };
  const sim::Timestamp first = now;
  // The attempts are placed on both sides of the limit: the first is made at 0 seconds, the one at
  // 5 is skipped and leaves the time unchanged, and the one at 11 is made and noted.
  ensure();
  EXPECT_EQ(session.lastAdminRoleLoadAttempt, first);
  now = first + std::chrono::seconds(5);
  ensure();
  EXPECT_EQ(session.lastAdminRoleLoadAttempt, first);
  now = first + std::chrono::seconds(11);
  ensure();
  EXPECT_EQ(session.lastAdminRoleLoadAttempt, now);
  EXPECT_FALSE(session.isAdmin);
  EXPECT_EQ(explain(), "The account service at 127.0.0.1 has brenna_h as a player, not an admin.");
  // An administrator is never asked again.
  session.isAdmin = true;
  // 60 seconds are far beyond the limit, so it is the admin flag alone that holds the request
  // back; the last attempt stays at 11 seconds.
  now = first + std::chrono::seconds(60);
  ensure();
  EXPECT_EQ(session.lastAdminRoleLoadAttempt, first + std::chrono::seconds(11));
}

TEST(AccountLoopback, ErrorStatusesAreTheServersAnswerNotUnreachable) {
  LiveServer server("accounts");
  Client a(originOf(server));
  // An unknown user name gets the same sentence as a wrong password, so the answer does not tell
  // which accounts exist.
  const auto wrong = a.run([&](auto done) { a.session.login("nobody_here", "secret-pass", done); });
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->message, "Username or password is incorrect.");
  // Two characters are below the minimum of six, and the player gets the rule itself instead of a
  // general failure.
  const auto shortName =
      a.run([&](auto done) { a.session.registerAccount("ab", "secret-pass", "x@example.org", done); });
  ASSERT_TRUE(shortName);
  EXPECT_EQ(shortName->message, "Username must be 6\u201332 characters using letters, numbers, _ or -.");
}

// A service that refuses a token once and then takes it again (a restarted
// node that had not yet loaded its sessions): each answer in turn, by path.
class ScriptedService {
 public:
  // Answers each request with the next entry, whatever was asked, and notes the path. When the
  // entries run out the last one is repeated: with two, the requests get 0, 1, 1 and so on. The
  // list needs at least one entry. Tests compare the noted paths with the sequence of calls they
  // expect.
  explicit ScriptedService(std::vector<std::pair<std::string, std::string>> answers) : _answers(std::move(answers)) {
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      // One signal may stand for several waiting connections, so they are taken until none is
      // left.
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // A request may arrive in pieces, so the bytes are gathered for each socket until the
          // blank line that ends the header. A request body is not looked at, and it may still
          // come in after the reply.
          _pending[socket] += socket->readAll();
          const QByteArray& request = _pending[socket];
          if (!request.contains("\r\n\r\n")) return;
          // The request line reads like "GET /characters HTTP/1.1", and its second word is the
          // path. The line is a copy, unlike "request", which refers to the buffer in the map.
          const QByteArray line = request.left(request.indexOf("\r\n"));
          paths.push_back(line.split(' ').value(1).toStdString());
          const auto& [status, body] = _answers.at(std::min(_next++, _answers.size() - 1));
          const QByteArray reply = "HTTP/1.1 " + QByteArray::fromStdString(status) +
                                   "\r\nContent-Type: application/json\r\nContent-Length: " +
                                   QByteArray::number(static_cast<int>(body.size())) + "\r\n\r\n" +
                                   QByteArray::fromStdString(body);
          // Emptied so that the next request on the same connection starts afresh. "request"
          // refers into this entry and must not be used after it.
          _pending.erase(socket);
          socket->write(reply);
        });
      }
    });
  }
  // No port was given to listen(), so the system picks a free one, and the address is known once
  // the constructor has run.
  [[nodiscard]] QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort())); }
  std::vector<std::string> paths;

 private:
  QTcpServer _server;
  std::vector<std::pair<std::string, std::string>> _answers;
  std::size_t _next = 0;
  std::map<QTcpSocket*, QByteArray> _pending;
};

// The deletion date comes back in UTC whatever zone the service wrote it in,
// and a date that does not read as one falls back to thirty days from now.
TEST(AccountLoopback, TheDeletionDateIsGivenInUtcOrThirtyDaysOn) {
  struct Case {
    std::string body;
    std::optional<std::string> expected;  // none: thirty days from now
  };
  // The first row shows the change of zone: 12:00 at +02:00 is 10:00 in UTC. Milliseconds are
  // written out even when the service sent none.
  const Case cases[] = {
      {R"({"scheduledAt":"2027-01-28T12:00:00+02:00"})", "2027-01-28T10:00:00.000Z"},
      {R"({"scheduledAt":"2027-01-28T10:00:00Z"})", "2027-01-28T10:00:00.000Z"},
      {R"({"scheduledAt":"next week"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptedService service({{"200 OK", c.body}});
    Client a(service.origin());
    // ready() runs first, while nothing is stored, and ends without sending a request, so it uses
    // up no scripted answer. The token and the account id set by hand afterwards are what makes
    // the session count as signed in.
    ASSERT_FALSE(a.run([&](auto done) { a.session.ready(done); }));
    a.session.token = "t";
    a.session.accountId = "acc-1";
    // Taken before the request, so the fallback date cannot lie much earlier. The second allowed
    // below it covers a date cut to a coarser unit, the minute above it a slow machine.
    const auto before = std::chrono::system_clock::now() + std::chrono::hours(24 * 30);
    auto [when, error] = a.value<std::string>([&](auto done) { a.session.deleteAccount("pw", std::move(done)); });
    ASSERT_TRUE(when) << error->message;
    if (c.expected) {
      EXPECT_EQ(*when, *c.expected) << c.body;
    } else {
      const auto at = sim::parseIsoTimestamp(*when);
      ASSERT_TRUE(at) << *when;
      EXPECT_GE(*at, before - std::chrono::seconds(1)) << c.body;
      EXPECT_LE(*at, before + std::chrono::minutes(1)) << c.body;
    }
    EXPECT_FALSE(a.session.signedIn());
  }
}

// The relay a world list names is taken only whole: both ports real ones.
// Anything else leaves the client on its own defaults, never half-moved.
TEST(AccountLoopback, TheWorldListsRelayIsTakenOnlyWithTwoRealPorts) {
  struct Case {
    std::string body;
    std::optional<std::pair<int, int>> expected;
  };
  // The rows go around the edges of a valid port: 0 and -5 are too low, 65536 is one too high,
  // 40765.5 is not whole and a text is no number. 18446744073709551615 is the largest unsigned
  // 64-bit value and would turn into -1 if it were simply cast to a signed type. One bad port is
  // enough to drop the pair.
  const Case cases[] = {
      {R"({"worlds":[],"relay":{"tcpPort":40765,"wsPort":40767}})", std::pair{40765, 40767}},
      {R"({"worlds":[]})", std::nullopt},
      {R"({"worlds":[],"relay":null})", std::nullopt},
      {R"({"worlds":[],"relay":"40765"})", std::nullopt},
      {R"({"worlds":[],"relay":{"tcpPort":40765}})", std::nullopt},
      {R"({"worlds":[],"relay":{"tcpPort":"40765","wsPort":40767}})", std::nullopt},
      {R"({"worlds":[],"relay":{"tcpPort":0,"wsPort":40767}})", std::nullopt},
      {R"({"worlds":[],"relay":{"tcpPort":-5,"wsPort":40767}})", std::nullopt},
      {R"({"worlds":[],"relay":{"tcpPort":65536,"wsPort":40767}})", std::nullopt},
      {R"({"worlds":[],"relay":{"tcpPort":18446744073709551615,"wsPort":40767}})", std::nullopt},
      {R"({"worlds":[],"relay":{"tcpPort":40765.5,"wsPort":40767}})", std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptedService service({{"200 OK", c.body}});
    Client a(service.origin());
    ASSERT_FALSE(a.run([&](auto done) { a.session.ready(done); }));
    a.session.token = "t";
    a.session.accountId = "acc-1";
    // A relay from an earlier list must not outlive a list that names none.
    a.session.announcedRelay = AccountRelay{.host = "127.0.0.1", .tcpPort = 1, .wsPort = 2};
    auto [worlds, error] =
        a.value<std::vector<AccountWorld>>([&](auto done) { a.session.listWorlds(std::move(done)); });
    // A relay that cannot be used does not spoil the list it came with; the request still
    // succeeds.
    ASSERT_TRUE(worlds) << c.body;
    if (!c.expected) {
      EXPECT_FALSE(a.session.announcedRelay) << c.body;
      continue;
    }
    ASSERT_TRUE(a.session.announcedRelay) << c.body;
    // The answer names ports but no host, so the relay is taken to be on the host of the account
    // service itself.
    EXPECT_EQ(a.session.announcedRelay->host, "127.0.0.1");
    EXPECT_EQ(a.session.announcedRelay->tcpPort, c.expected->first);
    EXPECT_EQ(a.session.announcedRelay->wsPort, c.expected->second);
  }
}

// The server names the ports its relay listens on beside its worlds, and no
// relay when it serves none.
TEST(AccountLoopback, TheWorldListNamesTheServersOwnRelay) {
  // Each round has its own data directory and server, so the same user name can be registered
  // twice and the first server's state does not reach the second.
  for (const bool relay : {true, false}) {
    const quill::testing::TempDir dir("world-list-relay");
    LiveServer server(server::ServerConfig{.dataDir = dir.path().string(), .relay = relay});
    Client a(originOf(server));
    ASSERT_FALSE(a.run([&](auto done) { a.session.registerAccount("relay_ports", "secret-pass", "r@example.org", done); }));
    ASSERT_FALSE(a.run([&](auto done) { a.session.login("relay_ports", "secret-pass", done); }));
    auto [worlds, error] =
        a.value<std::vector<AccountWorld>>([&](auto done) { a.session.listWorlds(std::move(done)); });
    ASSERT_TRUE(worlds) << error->message;
    if (!relay) {
      EXPECT_FALSE(a.session.announcedRelay);
      continue;
    }
    ASSERT_TRUE(a.session.announcedRelay);
    EXPECT_EQ(a.session.announcedRelay->host, "127.0.0.1");
    // Compared with the ports the server is really listening on, not with configured numbers.
    EXPECT_EQ(a.session.announcedRelay->tcpPort, server.relayTcp());
    EXPECT_EQ(a.session.announcedRelay->wsPort, server.relayWs());
  }
}

// One refusal is not proof that a token is bad. The client asks the validate call, and when that
// says the token is valid it sends the request again; the caller sees the characters and learns
// nothing of the refusal.
TEST(AccountLoopback, ARefusalTheValidateCallDoesNotConfirmIsRetriedOnce) {
  ScriptedService service({{"401 Unauthorized", R"({"error":"unauthorized"})"},
                           {"200 OK", R"({"valid":true})"},
                           {"200 OK", R"({"characters":[{"id":"chr-1","name":"Mira"}]})"}});
  Client a(service.origin());
  ASSERT_FALSE(a.run([&](auto done) { a.session.ready(done); }));
  a.session.token = "t";
  a.session.accountId = "acc-1";
  const auto rows = a.characters();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Mira");
  // The whole sequence is compared, so a second retry or a request sent by ready() would fail the
  // test.
  EXPECT_EQ(service.paths, (std::vector<std::string>{"/characters", "/auth/validate", "/characters"}));
  EXPECT_TRUE(a.session.signedIn());
}

// The retry happens once. When the same request is refused again although the token was called
// valid, the session ends; without that limit the two answers could follow each other without end.
TEST(AccountLoopback, ASecondRefusalAfterAValidCheckEndsTheSession) {
  ScriptedService service({{"401 Unauthorized", "{}"}, {"200 OK", R"({"valid":true})"}, {"401 Unauthorized", "{}"}});
  Client a(service.origin());
  ASSERT_FALSE(a.run([&](auto done) { a.session.ready(done); }));
  a.session.token = "t";
  a.session.accountId = "acc-1";
  auto [rows, error] =
      a.value<std::vector<ServerCharacterSummary>>([&](auto done) { a.session.listCharacters(std::move(done)); });
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->sessionExpired);
  EXPECT_FALSE(a.session.signedIn());
}

// Signing out from the settings of a solo game ends the account, not the
// game: its save session must keep the character it is writing.
TEST(AccountLoopback, ASignOutThatLeavesTheGameClearsOnlyWhatTheAccountHad) {
  // playEnds tells whether clearAccountBoundState is expected to run, and forgetsName whether the
  // remembered user name goes. The second argument of logout, false in the first row, is what
  // leaves the game alone. A revoked token ends the game but keeps the name, so the player can
  // sign in again without typing it.
  struct Case {
    const char* name;
    std::function<void(Client&)> end;
    bool playEnds;
    bool forgetsName;
  };
  const std::vector<Case> cases = {
      {"sign-out leaving the game",
       [](Client& c) { EXPECT_FALSE(c.run([&](auto done) { c.session.logout(done, false); })); }, false, true},
      {"sign-out", [](Client& c) { EXPECT_FALSE(c.run([&](auto done) { c.session.logout(done); })); }, true, true},
      {"revoked token", [](Client& c) { c.session.handleAuthRevoked(); }, true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The first answer signs the player in. The empty object after it is repeated for whatever
    // else the session asks, the logout included.
    ScriptedService service({{"200 OK", R"({"token":"t1","accountId":"acc-1","username":"brenna_h"})"},
                             {"200 OK", "{}"}});
    Client a(service.origin());
    ASSERT_FALSE(a.run([&](auto done) { a.session.login("brenna_h", "secret-pass", done); }));
    ASSERT_TRUE(a.session.signedIn());
    ASSERT_EQ(a.secure.values().count("account_token_v2"), 1u);
    // The selected cluster is state of the whole process, not of the session, so it is set again
    // for each case and has to be back at the default when the case ends.
    setSelectedClusterOrigin(QUrl(QStringLiteral("https://eu.quillmoor.test")));
    // Kept from before the sign-out, so the last check can show that the selection had an effect.
    // Without it, the comparison with the default would also hold if nothing had been selected.
    const std::optional<QUrl> selected = configuredPublicGameOrigin();
    int accountCleared = 0;
    int playCleared = 0;
    // The hooks are set after the login, so the counters hold just what the sign-out does. The
    // account's data is cleared once in each case; the state of the game depends on the row.
    a.session.clearAccountData = [&] { ++accountCleared; };
    a.session.clearAccountBoundState = [&] { ++playCleared; };
    test.end(a);
    EXPECT_FALSE(a.session.signedIn());
    EXPECT_FALSE(a.secure.values().contains("account_token_v2"));
    EXPECT_EQ(accountCleared, 1);
    EXPECT_EQ(playCleared, test.playEnds ? 1 : 0);
    EXPECT_EQ(a.session.rememberedUsername.has_value(), !test.forgetsName);
    // The cluster chosen while signed in is not where the next sign-in goes.
    EXPECT_EQ(configuredPublicGameOrigin(), defaultClusterPublicOrigin());
    EXPECT_NE(selected, defaultClusterPublicOrigin());
  }
}

// A status 500 says nothing about the token, so the session is kept. The caller gets the text for
// an unreachable service, not the one for an expired session, and may try again later with the
// same token.
TEST(AccountLoopback, AValidateCallThatCannotBeAnsweredKeepsTheSession) {
  ScriptedService service({{"401 Unauthorized", "{}"}, {"500 Internal Server Error", "{}"}});
  Client a(service.origin());
  ASSERT_FALSE(a.run([&](auto done) { a.session.ready(done); }));
  a.session.token = "t";
  a.session.accountId = "acc-1";
  auto [rows, error] =
      a.value<std::vector<ServerCharacterSummary>>([&](auto done) { a.session.listCharacters(std::move(done)); });
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->sessionExpired);
  EXPECT_NE(error->message.find("Can't reach the account server"), std::string::npos);
  EXPECT_TRUE(a.session.signedIn());
}

TEST(AccountLoopback, AServiceThatNeverAnswersTimesOut) {
  // Connections to this server are accepted by the system, but nothing ever reads or answers them,
  // so the client's own timeout of 300 ms has to end the wait.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  Client a(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), 300);
  QElapsedTimer clock;
  clock.start();
  const auto error = a.run([&](auto done) { a.session.login("brenna_h", "secret-pass", done); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "Can't reach the account server (127.0.0.1). Check your connection and try again.");
  // 10 seconds lie below Client's default of 15, so passing shows that the timeout given here was
  // used, with ample room for a slow machine.
  EXPECT_LT(clock.elapsed(), 10000);

  // With the port closed the connection fails at once instead of running out of time, and the
  // player is told the same.
  silent.close();
  const auto closed = a.run([&](auto done) { a.session.login("brenna_h", "secret-pass", done); });
  ASSERT_TRUE(closed);
  EXPECT_NE(closed->message.find("Can't reach the account server"), std::string::npos);
}

// Blanks and tabs at the ends are dropped when the row is read. A padded host could not be
// connected to, and a padded shard id would not match the same world named elsewhere.
TEST(AccountLoopback, AWorldRowsTextsAreReadTrimmed) {
  ScriptedService service(std::vector<std::pair<std::string, std::string>>{{"200 OK", R"({"worlds":[
      {"shardId":" world-7\t","host":"  sim.example.org ","appVersion":" 1.4.2 ","appBuild":3}]})"}});
  Client a(service.origin());
  ASSERT_FALSE(a.run([&](auto done) { a.session.ready(done); }));
  a.session.token = "t";
  a.session.accountId = "acc-1";
  auto [worlds, error] = a.value<std::vector<AccountWorld>>([&](auto done) { a.session.listWorlds(std::move(done)); });
  ASSERT_TRUE(worlds) << error->message;
  ASSERT_EQ(worlds->size(), 1u);
  EXPECT_EQ(worlds->front().shardId, "world-7");
  EXPECT_EQ(worlds->front().host, "sim.example.org");
  EXPECT_EQ(worlds->front().appVersion, "1.4.2");
}

// What only a signed-in player may ask sends nothing without a session, and
// says so without ending a session that is not there.
TEST(AccountLoopback, AccountRequestsWithoutASignInSendNothing) {
  ScriptedService service(std::vector<std::pair<std::string, std::string>>{{"200 OK", "{}"}});
  Client a(service.origin());
  ASSERT_FALSE(a.run([&](auto done) { a.session.ready(done); }));
  // The calls are put in one table so that the same checks apply to each. deleteAccount reports a
  // value as well, so a small lambda passes on just its error.
  const std::vector<std::pair<const char*, std::function<void(AccountDone)>>> calls = {
      {"chat terms", [&](AccountDone done) { a.session.acceptChatTerms(done); }},
      {"report", [&](AccountDone done) { a.session.reportChatMessage("Tobin", "say", "rude words", done); }},
      {"block", [&](AccountDone done) { a.session.blockCharacter("Tobin", done); }},
      {"delete",
       [&](AccountDone done) {
         a.session.deleteAccount("secret-pass", [done](auto, std::optional<AccountError> e) { done(e); });
       }},
  };
  for (const auto& [what, call] : calls) {
    const auto error = a.run(call);
    ASSERT_TRUE(error) << what;
    EXPECT_EQ(error->message, "Account login required.") << what;
    EXPECT_FALSE(error->sessionExpired) << what;
  }
  // No path was noted, neither for these calls nor for ready(), so the refusals came from the
  // client itself.
  EXPECT_TRUE(service.paths.empty());
}

// World rows with counts out of any sensible range read as worlds with room:
// a world that says it takes no one is not shown full, nor skipped by a
// player moved off a closing world.
TEST(AccountLoopback, WorldCountsAreClampedAndAWorldOfNoPlacesIsNotFull) {
  ScriptedService service(std::vector<std::pair<std::string, std::string>>{{"200 OK", R"({"worlds":[
      {"shardId":"world-1","maxPlayers":0,"playerCount":0},
      {"shardId":"world-2","maxPlayers":250000,"playerCount":-5},
      {"shardId":"world-3"},
      {"shardId":"world-4","players":[{"name":"a","level":1},{"name":"b","level":2},{"name":"c","level":3},"x"]},
      {"shardId":"world-5","maxPlayers":12.7,"playerCount":900000}]})"}});
  Client a(service.origin());
  ASSERT_FALSE(a.run([&](auto done) { a.session.ready(done); }));
  a.session.token = "t";
  a.session.accountId = "acc-1";
  auto [worlds, error] = a.value<std::vector<AccountWorld>>([&](auto done) { a.session.listWorlds(std::move(done)); });
  ASSERT_TRUE(worlds) << error->message;
  struct Case {
    std::string shardId;
    std::int64_t playerCount, maxPlayers;
  };
  // The expected counts follow from the rows above: a maximum of 0 becomes 1, 250000 is cut to
  // 100000, 12.7 to 12, and a world that names none gets 70. A count of -5 becomes 0 and 900000
  // becomes 100000. World-4 has no count, so the objects in its player list are counted: 3, as the
  // text "x" is no player.
  const std::vector<Case> cases = {{"world-1", 0, 1},
                                   {"world-2", 0, 100000},
                                   {"world-3", 0, 70},
                                   {"world-4", 3, 70},
                                   {"world-5", 100000, 12}};
  ASSERT_EQ(worlds->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ((*worlds)[i].shardId, cases[i].shardId);
    EXPECT_EQ((*worlds)[i].playerCount, cases[i].playerCount) << cases[i].shardId;
    EXPECT_EQ((*worlds)[i].maxPlayers, cases[i].maxPlayers) << cases[i].shardId;
  }

  // The same list as the link reads it for a failover: every world with a
  // free place is a destination, the most room first.
  const auto owner = std::make_shared<bool>(true);
  const WorldLister lister = accountWorldLister(a.session, owner);
  // The outer optional tells that the callback came, the inner one whether it brought a list. A
  // failed read would therefore end the wait too, and be caught by the second ASSERT.
  std::optional<std::optional<std::vector<WorldSummary>>> listed;
  lister([&](std::optional<std::vector<WorldSummary>> w) { listed = std::move(w); });
  ASSERT_TRUE(waitFor([&] { return listed.has_value(); }));
  ASSERT_TRUE(*listed);
  std::vector<QString> order;
  // The player comes from a world that is not in the list, so no row is left out for being the one
  // that closes. The free places are 100000, 70, 67 and 1 for worlds 2, 3, 4 and 1, which gives
  // the order below; world-5 has 12 places and 100000 players and is left out.
  for (const WorldSummary& w : selectDrainDestinations(QStringLiteral("world-9"), **listed)) order.push_back(w.shardId);
  EXPECT_EQ(order, (std::vector<QString>{"world-2", "world-3", "world-4", "world-1"}));
}

// The account service is asked in plain http only where every other link of
// the client may speak in plain text: loopback, or a host the operator named.
TEST(AccountLoopback, TheServiceIsReachedInPlainTextOnlyOnLoopbackOrAHostTheOperatorNamed) {
  MemoryPreferences prefs;
  MemorySecureStorage secure;
  // Without an origin in the options, the address is built from apiHost. The session sends nothing
  // here; base() is all that is used.
  AccountSession session(prefs, secure, {});
  const auto baseOf = [&session](const char* host) {
    session.apiHost = host;
    return session.base().toString().toStdString();
  };
  EXPECT_EQ(baseOf("127.0.0.1"), "http://127.0.0.1:8780");
  EXPECT_EQ(baseOf("localhost"), "http://localhost:8780");
  EXPECT_EQ(baseOf("play.example.org"), "https://play.example.org:8780");
  EXPECT_EQ(baseOf("192.168.1.20"), "https://192.168.1.20:8780") << "a private network is no safer";
  // The operator's list is matched by exact host: the named address changes to http, while its
  // neighbour .21 stays on https.
  setAllowedPlainHosts({QStringLiteral("192.168.1.20")});
  EXPECT_EQ(baseOf("192.168.1.20"), "http://192.168.1.20:8780");
  EXPECT_EQ(baseOf("192.168.1.21"), "https://192.168.1.21:8780");
  // The list belongs to the whole process, so it is emptied again for the tests that run after
  // this one.
  setAllowedPlainHosts({});
}

// A row without an id is the default cluster, and a name that is absent is taken from the id, so
// "eu-2" is called "eu-2". Any id other than "default" makes a cluster a non-default one unless
// the row says so itself. The status "maintenance" counts as offline, and 3.7 worlds read as 3.
TEST(AccountCluster, RowsReadWithTheirDefaults) {
  const AccountCluster empty = AccountCluster::fromJson(SheetJson::object());
  EXPECT_EQ(empty.id, "default");
  EXPECT_EQ(empty.name, "default");
  EXPECT_TRUE(empty.isDefault);
  EXPECT_TRUE(empty.online);
  EXPECT_EQ(empty.xpRate, 1.0);
  const AccountCluster c = AccountCluster::fromJson(SheetJson::parse(
      R"({"id":"eu-2","status":"maintenance","worlds":3.7,"players":12,"rates":{"xp":2,"drop":50,"regen":"x"}})"));
  EXPECT_EQ(c.name, "eu-2");
  EXPECT_FALSE(c.isDefault);
  EXPECT_FALSE(c.online);
  EXPECT_EQ(c.worlds, 3);
  EXPECT_EQ(c.xpRate, 2.0);
  // Rates are clamped as a world's are; one of the wrong kind reads 1.
  EXPECT_EQ(c.dropRate, 10.0);
  // Of the three rates, 2 is taken as it is, 50 is cut to 10 and the text "x" reads as 1.
  EXPECT_EQ(c.regenRate, 1.0);
  EXPECT_TRUE(AccountCluster::fromJson(SheetJson::parse(R"({"id":"x","default":true})")).isDefault);
  // An id or a player count of the wrong kind is an error for the whole row, unlike a rate. The
  // cast to void discards a result that the test has no use for.
  EXPECT_THROW((void)AccountCluster::fromJson(SheetJson::parse(R"({"id":7})")), SheetFormatError);
  EXPECT_THROW((void)AccountCluster::fromJson(SheetJson::parse(R"({"players":"many"})")), SheetFormatError);
}

TEST(AccountLoopback, TheLeaderboardRanksEveryAccountsCharactersAndMarksTheCallers) {
  LiveServer server("accounts");
  Client a(originOf(server));
  Client b(originOf(server));
  ASSERT_FALSE(a.run([&](auto done) { a.session.registerAccount("brenna_h", "secret-pass", "b@example.org", done); }));
  ASSERT_FALSE(b.run([&](auto done) { b.session.registerAccount("tobin_q", "secret-pass", "t@example.org", done); }));
  // The characters are made in the order Mira, Tobin, Aldo, which is not the order of their names,
  // so a board that merely kept the order of creation would fail below.
  for (auto [client, name] : {std::pair{&a, "Mira"}, std::pair{&b, "Tobin"}, std::pair{&b, "Aldo"}}) {
    // The two names from the loop's structured binding are copied into plain variables of the
    // lambda, since not every compiler lets a binding be captured directly.
    auto [row, error] = client->value<ServerCharacterSummary>([&, c = client, n = name](auto done) {
      c->session.createCharacter(n, multiplayerCreateSheet({.name = n}), std::move(done));
    });
    ASSERT_TRUE(row) << error->message;
  }
  auto fetch = [](Client& c, const LeaderboardQuery& query) {
    return c.value<std::vector<LeaderboardEntry>>(
        [&](auto done) { c.session.fetchLeaderboard(query, std::move(done)); });
  };
  auto [level, levelError] = fetch(a, {});
  ASSERT_TRUE(level) << levelError->message;
  ASSERT_EQ(level->size(), 3u);
  // Equal levels and experience: by name, whatever the case.
  EXPECT_EQ((*level)[0].name, "Aldo");
  EXPECT_EQ((*level)[1].name, "Mira");
  EXPECT_EQ((*level)[2].name, "Tobin");
  // Ranks start at 1, so index 0 has rank 1. The board was fetched by the first client, so just
  // Mira is marked as the caller's own. A character without a class has the id "none" and is shown
  // as "Hunter".
  for (std::size_t i = 0; i < level->size(); ++i) {
    EXPECT_EQ((*level)[i].rank, static_cast<std::int64_t>(i) + 1);
    EXPECT_EQ((*level)[i].mine, (*level)[i].name == "Mira") << (*level)[i].name;
    EXPECT_EQ((*level)[i].classId, "none");
    EXPECT_EQ((*level)[i].className(), "Hunter");
  }
  // Nobody trained an axe or killed a player: those boards are empty, not failed.
  auto [axe, axeError] = fetch(b, {.category = LeaderboardCategory::proficiency, .skill = "axe"});
  ASSERT_TRUE(axe) << axeError->message;
  EXPECT_TRUE(axe->empty());
  auto [kills, killsError] = fetch(b, {.category = LeaderboardCategory::pvpKillsWeek});
  ASSERT_TRUE(kills) << killsError->message;
  EXPECT_TRUE(kills->empty());
  // A class filter keeps only that class, and a value with query syntax stays one value.
  auto [archers, archerError] = fetch(b, {.classId = "archer"});
  ASSERT_TRUE(archers) << archerError->message;
  EXPECT_TRUE(archers->empty());
  // Sent unencoded, the "&" would start a second parameter and change the category. As one encoded
  // value it is a class nobody has, so the answer is an empty board and no error.
  auto [odd, oddError] = fetch(b, {.classId = "none&category=bogus"});
  ASSERT_TRUE(odd) << oddError->message;
  EXPECT_TRUE(odd->empty());

  // Without a token the service refuses and the (already empty) session says it expired.
  Client stranger(originOf(server));
  auto [none, expired] = fetch(stranger, {});
  EXPECT_FALSE(none);
  ASSERT_TRUE(expired);
  EXPECT_TRUE(expired->sessionExpired);
  EXPECT_EQ(expired->message, kSessionExpiredText);
}

}  // namespace
}  // namespace quill::client

// Qt's sockets and the waits for them need an application object with an event loop, so it is
// created before any test runs and lives until the last has ended. The result of the tests becomes
// the exit status.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
