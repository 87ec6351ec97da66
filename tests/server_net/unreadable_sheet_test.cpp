// One character whose stored sheet is not JSON: the account's list and the
// leaderboards still answer with every other character, the log names the
// damaged one once, and its stored text stays exactly as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "loopback_players.h"
#include "sim/server/world_sim_log.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

// Opens its own connection to the server's database file, so it reads what is on disk and not what
// the server holds in memory. An id that matches no row gives an empty string. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value.
std::string storedSheet(const std::filesystem::path& store, const std::string& characterId) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  // The running server has the same file open, so a lock it holds is waited on for up to five
  // seconds instead of failing the call at once with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT sheet FROM characters WHERE character_id = ?1", -1, &st, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(st, 1, characterId.c_str(), -1, SQLITE_TRANSIENT);
  std::string text;
  if (sqlite3_step(st) == SQLITE_ROW) text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return text;
}

void writeSheet(const std::filesystem::path& store, const std::string& characterId, const std::string& text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE characters SET sheet = ?1 WHERE character_id = ?2", -1, &st, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, characterId.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  // An UPDATE that matches no row also ends in SQLITE_DONE. The count of changed rows is what
  // shows that the character was there and got the new text.
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
}

TEST(UnreadableSheet, AccountListsItsGoodCharactersAndTheLogNamesTheDamagedOneOnce) {
  std::mutex m;
  std::vector<std::string> lines;
  // The log is shared by the whole process, so the sink goes in before the server starts. It
  // copies each view into a string, and takes the lock because lines may come from another thread
  // than the test's.
  sim::WorldSimLog::shared().setSink([&](std::string_view line) {
    const std::lock_guard lock(m);
    lines.emplace_back(line);
  });
  TempDir dir("unreadable-sheet");
  const std::filesystem::path store = dir / "quillmoor.sqlite";
  {
    LiveServer s({.dataDir = dir.string()});
    const std::uint16_t http = s.http();
    const Player ada = signUp(http, "ada_lovelace", "Ada");
    const auto second =
        httpCall(http, "POST", "/characters", Json{{"name", "Corra"}, {"sheet", Json::object()}}, ada.token);
    ASSERT_EQ(second.status, 201) << second.body.dump();
    const auto third =
        httpCall(http, "POST", "/characters", Json{{"name", "Bram"}, {"sheet", Json::object()}}, ada.token);
    ASSERT_EQ(third.status, 201) << third.body.dump();
    const std::string corra = second.body.value("id", ""), bram = third.body.value("id", "");
    // Another account's list and the boards are not the damaged one's to spoil.
    const Player lin = signUp(http, "lin_hale", "Lin");

    // Starts like an object but breaks off at a bare word with no closing brace, so the text as a
    // whole does not parse even though a level can be seen in it.
    const std::string damaged = "{\"level\": 3, \"gold\": 41, truncated";
    writeSheet(store, corra, damaged);

    // Asking twice is what gives "once" a meaning: a line logged on every read would make the
    // count at the end at least two.
    for (int asked = 0; asked < 2; ++asked) {
      const HttpAnswer list = httpCall(http, "GET", "/characters", nullptr, ada.token);
      ASSERT_EQ(list.status, 200) << list.body.dump();
      std::set<std::string> ids;
      for (const Json& row : list.body["characters"]) ids.insert(row.value("id", ""));
      EXPECT_EQ(ids, (std::set<std::string>{ada.characterId, bram})) << list.body.dump();
    }
    const HttpAnswer board = httpCall(http, "GET", "/leaderboard?category=level&limit=50", nullptr, lin.token);
    EXPECT_EQ(board.status, 200) << board.body.dump();
    std::set<std::string> ranked;
    for (const Json& row : board.body["entries"]) ranked.insert(row.value("name", ""));
    EXPECT_TRUE(ranked.contains("Ada") && ranked.contains("Bram") && ranked.contains("Lin")) << board.body.dump();
    EXPECT_FALSE(ranked.contains("Corra")) << board.body.dump();

    // Still the account's: its name is taken, and the stored text is left for mending.
    EXPECT_EQ(httpCall(http, "POST", "/characters", Json{{"name", "Corra"}}, ada.token).status, 409);
    // Compared after the lists, the board and the refused creation, so none of them may have
    // rewritten or cleared the sheet.
    EXPECT_EQ(storedSheet(store, corra), damaged);

    // The server still runs here and may log. Being declared after the server, the lock is
    // released before the server is destroyed, so a line logged during shutdown does not wait on
    // it.
    const std::lock_guard lock(m);
    int told = 0;
    for (const std::string& line : lines) {
      if (line.find("stored character sheet is not JSON") == std::string::npos) continue;
      ++told;
      EXPECT_NE(line.find(corra), std::string::npos) << line;
    }
    EXPECT_EQ(told, 1);
  }
  // The sink holds references to m and lines, which end with this test while the shared log lives
  // on, so an empty sink takes its place.
  sim::WorldSimLog::shared().setSink([](std::string_view) {});
}

}  // namespace
}  // namespace quill::testing
