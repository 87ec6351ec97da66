/*
 * Checks how characters are sealed, indexed and stored in preferences with a key held in secure
 * storage, and how the hotbar entries and base64url text beside them behave. One fixture keeps
 * everything in memory and answers at once. The other writes a real INI file on a background
 * thread and collects the tasks meant for the owner's thread. Tests often build a second
 * repository over the same stores to imitate a restart, or edit the preferences directly to
 * imitate damage. Failures must be reported while the stored key and entries stay as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "save/hotbar_local_store.h"
#include "save/save_repository.h"
#include "save/starting_weapon.h"
#include "sim/core/timestamp.h"
#include "tests/support/temp_dir.h"

namespace quill::client {
namespace {

using Json = SheetJson;

// A secure store whose platform service is down.
class BrokenSecureStorage final : public SecureStorage {
 public:
  // The callback runs before the call returns and carries an error, which is different from a
  // store that works but holds no key.
  void read(const std::string&, ReadCallback done) override { done(std::nullopt, "no keyring"); }
  void write(const std::string&, const std::string&, DoneCallback done) override { done("no keyring"); }
  void remove(const std::string&, DoneCallback done) override { done("no keyring"); }
};

// Member order matters: the repository is built last by makeRepo, which uses the preferences,
// secure storage, hotbars and clock above it, and it is destroyed first.
struct Fixture : ::testing::Test {
  MemoryPreferences prefs;
  MemorySecureStorage secure;
  HotbarLocalStore hotbars{prefs};
  std::int64_t clockMicros = 1'700'000'000'000'000;
  std::unique_ptr<SaveRepository> repo = makeRepo();

  std::unique_ptr<SaveRepository> makeRepo() {
    // Each reading moves the clock on by 1000 microseconds, so the first is 1'700'000'000'001'000.
    // Saves created at different readings get different ids and play times, which the ordering
    // test needs.
    return std::make_unique<SaveRepository>(prefs, secure, &hotbars, [this] {
      clockMicros += 1000;
      return sim::Timestamp(std::chrono::microseconds(clockMicros));
    });
  }

  // The result is read as soon as createSave returns, so this helper relies on the callback having
  // run by then. On an error it marks the test as failed and returns a default save.
  CharacterSave create(const std::string& name) {
    std::optional<CharacterSave> out;
    SaveError error;
    repo->createSave({.name = name}, [&](std::optional<CharacterSave> s, SaveError e) {
      out = std::move(s);
      error = std::move(e);
    });
    EXPECT_FALSE(error) << error.value_or("");
    return out.value_or(CharacterSave{});
  }

  SaveListing list() {
    std::optional<SaveListing> out;
    SaveError error;
    repo->listSaves([&](std::optional<SaveListing> l, SaveError e) {
      out = std::move(l);
      error = std::move(e);
    });
    EXPECT_FALSE(error) << error.value_or("");
    return out.value_or(SaveListing{});
  }

  // For cases where listing itself must fail; list() would mark the test as failed there.
  SaveError listError() {
    SaveError error;
    repo->listSaves([&](std::optional<SaveListing>, SaveError e) { error = std::move(e); });
    return error;
  }
};

TEST_F(Fixture, NothingStoredListsNothingAndWritesNothing) {
  EXPECT_TRUE(list().saves.empty());
  // Looking at an empty store must not leave an index behind.
  EXPECT_FALSE(prefs.containsKey(kSaveIndexKey));
}

TEST_F(Fixture, ASaveRoundTripsWithItsWholeSheet) {
  CharacterSave save = create("Mira");
  save.world.gold = 4242;
  // One bag row: every parallel list below gets exactly one entry, so index 0 describes the item
  // in full and the sheets can be compared whole.
  save.world.inventoryItemIds = {12};
  save.world.inventoryCounts = {3};
  save.world.inventoryWearSeconds = {-1};
  save.world.inventoryUpgradeLevels = {0};
  save.world.inventoryMaterialTiers = {0};
  save.world.inventoryEnhanceLevels = {0};
  save.world.inventoryAttackElements = {std::nullopt};
  save.world.inventoryAppliedShardClassIds = {{}};
  save.world.inventoryCrafted = {std::nullopt};
  repo->upsertSave(save, [](SaveError e) { EXPECT_FALSE(e); });
  // A new process: the key is read again from secure storage.
  repo = makeRepo();
  const SaveListing listing = list();
  ASSERT_EQ(listing.saves.size(), 1u);
  EXPECT_EQ(listing.saves[0].toJson(), save.toJson());
  EXPECT_EQ(prefs.getStringList(kSaveIndexKey), std::vector<std::string>{save.id});
}

TEST_F(Fixture, EnvelopeIsVersionTwoWithPaddedBase64Url) {
  const CharacterSave save = create("Mira");
  const Json envelope = Json::parse(*prefs.getString(SaveRepository::_saveKey(save.id)));
  ASSERT_EQ(envelope.size(), 2u);
  // Sorted keys would put "ciphertext" first, so this also pins the order in which the envelope is
  // written.
  EXPECT_EQ(envelope.begin().key(), "version");
  EXPECT_EQ(envelope["version"], 2);
  const std::string cipher = envelope["ciphertext"];
  // Padding fills the text up to groups of four characters, and the url alphabet uses '-' and '_'
  // in place of '+' and '/'.
  EXPECT_EQ(cipher.size() % 4, 0u);
  EXPECT_EQ(cipher.find_first_of("+/"), std::string::npos);
  // No part of the record is readable in the store.
  EXPECT_EQ(prefs.getString(SaveRepository::_saveKey(save.id))->find("Mira"), std::string::npos);
}

TEST_F(Fixture, EveryWriteSealsWithAFreshNonce) {
  const CharacterSave save = create("Mira");
  const std::string first = *prefs.getString(SaveRepository::_saveKey(save.id));
  // The same save under the same id: the sealed text must change, while the index must not gain a
  // second entry.
  repo->upsertSave(save, [](SaveError) {});
  EXPECT_NE(*prefs.getString(SaveRepository::_saveKey(save.id)), first);
  EXPECT_EQ(prefs.getStringList(kSaveIndexKey)->size(), 1u);
}

TEST_F(Fixture, AlteredOrMovedEntriesDoNotOpenAndAreKeptAsTheyAre) {
  const CharacterSave a = create("Mira");
  const CharacterSave b = create("Tobin");
  const std::string keyA = SaveRepository::_saveKey(a.id);
  Json envelope = Json::parse(*prefs.getString(keyA));
  std::string cipher = envelope["ciphertext"];
  // Swapping to 'B' when the character is already 'A' guarantees a real change. Both letters
  // belong to the alphabet, so the text still decodes and the failure comes from opening the
  // sealed bytes. Character 20 holds the top six bits of byte 15.
  cipher[20] = cipher[20] == 'A' ? 'B' : 'A';
  envelope["ciphertext"] = cipher;
  const std::string tampered = envelope.dump();
  prefs.setString(keyA, tampered);
  // b's entry copied under a third id: the associated data is the id.
  prefs.setString(SaveRepository::_saveKey("999_0"), *prefs.getString(SaveRepository::_saveKey(b.id)));
  auto index = *prefs.getStringList(kSaveIndexKey);
  index.push_back("999_0");
  prefs.setStringList(kSaveIndexKey, index);

  const SaveListing listing = list();
  ASSERT_EQ(listing.saves.size(), 1u);
  EXPECT_EQ(listing.saves[0].id, b.id);
  // Unreadable ids come in index order, and the good entry between them is still listed.
  EXPECT_EQ(listing.unreadableIds, (std::vector<std::string>{a.id, "999_0"}));
  EXPECT_EQ(*prefs.getString(keyA), tampered);
}

TEST_F(Fixture, AnotherKeyOpensNothing) {
  create("Mira");
  // A well-formed key of 32 bytes, so reading the key succeeds and only opening the entry fails.
  // That is why the listing reports an unreadable id and not an error.
  secure.write(kSaveKeyName, base64UrlEncode(SaveCipher::randomBytes(32)), [](auto) {});
  repo = makeRepo();
  const SaveListing listing = list();
  EXPECT_TRUE(listing.saves.empty());
  EXPECT_EQ(listing.unreadableIds.size(), 1u);
}

TEST_F(Fixture, AKeyThatDoesNotDecodeIsKeptAndReported) {
  const CharacterSave save = create("Mira");
  // The spaces and '!' are outside the base64url alphabet. Both listing and writing must report
  // this without putting a new key in its place, since a new key could not open the entry already
  // stored.
  secure.write(kSaveKeyName, "not base64url!", [](auto) {});
  repo = makeRepo();
  EXPECT_TRUE(listError().has_value());
  SaveError upsertError;
  repo->upsertSave(save, [&](SaveError e) { upsertError = e; });
  EXPECT_TRUE(upsertError.has_value());
  EXPECT_EQ(secure.values().at(kSaveKeyName), "not base64url!");
  EXPECT_TRUE(prefs.getString(SaveRepository::_saveKey(save.id)).has_value());
}

TEST_F(Fixture, AKeyOfTheWrongLengthIsKeptAndEverySealFails) {
  // Sixteen bytes decode without trouble, so the fault shows only when a save is sealed. The
  // failed creation must leave no index, and the short key must remain.
  secure.write(kSaveKeyName, base64UrlEncode(SaveCipher::randomBytes(16)), [](auto) {});
  repo = makeRepo();
  std::optional<std::string> error;
  repo->createSave({.name = "Mira"}, [&](std::optional<CharacterSave>, SaveError e) { error = e; });
  EXPECT_TRUE(error.has_value());
  EXPECT_FALSE(prefs.containsKey(kSaveIndexKey));
  EXPECT_EQ(base64UrlDecode(secure.values().at(kSaveKeyName))->size(), 16u);
}

TEST_F(Fixture, AnUnavailableKeyringNeverReplacesTheKey) {
  BrokenSecureStorage broken;
  // This repository has its own failing store, and the store's message must reach the caller
  // inside the reported error.
  SaveRepository down(prefs, broken, &hotbars);
  SaveError error;
  down.listSaves([&](std::optional<SaveListing>, SaveError e) { error = e; });
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("no keyring"), std::string::npos);
}

TEST_F(Fixture, ALegacyPreferenceKeyMovesToSecureStorage) {
  const std::string key = base64UrlEncode(SaveCipher::randomBytes(32));
  prefs.setString(kSaveKeyName, key);
  // Listing is enough to trigger the move. The key text arrives unchanged, so whatever was sealed
  // with it can still be opened.
  EXPECT_TRUE(list().saves.empty());
  EXPECT_EQ(secure.values().at(kSaveKeyName), key);
  EXPECT_FALSE(prefs.containsKey(kSaveKeyName));
}

TEST_F(Fixture, ServerCharactersAreNeverStoredAndArePurgedFromTheIndex) {
  CharacterSave server = create("Mira");
  // Only this copy takes the server's id; the save stored by create() keeps its own id and is the
  // one still listed at the end.
  server.id = "chr-42";
  // Writing a server character counts as success although nothing is stored, so callers need no
  // special case for it.
  repo->upsertSave(server, [](SaveError e) { EXPECT_FALSE(e); });
  EXPECT_FALSE(prefs.containsKey(SaveRepository::_saveKey("chr-42")));
  auto index = *prefs.getStringList(kSaveIndexKey);
  index.insert(index.begin(), "chr-7");
  prefs.setStringList(kSaveIndexKey, index);
  prefs.setString(SaveRepository::_saveKey("chr-7"), "{}");
  // Listing does the purge: it removes "chr-7" from the index and deletes its entry as well.
  EXPECT_EQ(list().saves.size(), 1u);
  EXPECT_EQ(prefs.getStringList(kSaveIndexKey)->size(), 1u);
  EXPECT_FALSE(prefs.containsKey(SaveRepository::_saveKey("chr-7")));
}

TEST_F(Fixture, ListingIsNewestPlayedFirstAndSkipsMissingEntries) {
  CharacterSave older = create("Mira");
  const CharacterSave newer = create("Tobin");
  auto index = *prefs.getStringList(kSaveIndexKey);
  // An id with no entry behind it is neither listed nor dropped from the index, which is why the
  // index still has three ids at the end.
  index.push_back("404_0");
  prefs.setStringList(kSaveIndexKey, index);
  SaveListing listing = list();
  ASSERT_EQ(listing.saves.size(), 2u);
  EXPECT_EQ(listing.saves[0].id, newer.id);
  // Five seconds outweigh the small clock steps between the two creations, so the order must flip
  // once this is stored.
  older.lastPlayedAt = newer.lastPlayedAt + std::chrono::seconds(5);
  repo->upsertSave(older, [](SaveError) {});
  listing = list();
  EXPECT_EQ(listing.saves[0].id, older.id);
  EXPECT_EQ(prefs.getStringList(kSaveIndexKey)->size(), 3u);
}

TEST_F(Fixture, CreatingRefusesABadNameAndStoresNothing) {
  std::optional<std::string> error;
  // The repository refuses a blank name, whereas CharacterSave::createNew on its own would turn it
  // into "Adventurer".
  repo->createSave({.name = "  "}, [&](std::optional<CharacterSave>, SaveError e) { error = e; });
  EXPECT_EQ(error, "Name required");
  EXPECT_FALSE(prefs.containsKey(kSaveIndexKey));
}

TEST_F(Fixture, DeletingForgetsTheEntryAndItsHotbar) {
  const CharacterSave save = create("Mira");
  hotbars.saveSnapshot(save.id, {.slots = {9001}});
  repo->deleteSave(save.id, [](SaveError e) { EXPECT_FALSE(e); });
  EXPECT_TRUE(list().saves.empty());
  EXPECT_FALSE(prefs.containsKey(SaveRepository::_saveKey(save.id)));
  EXPECT_FALSE(hotbars.loadSnapshot(save.id).has_value());
  // The index remains as an empty list; its key is not removed, so reading through the pointer is
  // valid here.
  EXPECT_TRUE(prefs.getStringList(kSaveIndexKey)->empty());
}

// The store of the program, an INI file, written in the background: tasks
// handed back to the owner's thread wait in `posted` until the test runs them.
struct BackgroundFixture : ::testing::Test {
  // Declared first so that it is destroyed last, after the preferences and the repository that use
  // the file inside it.
  quill::testing::TempDir folder{"background-saves"};
  std::string ini = (folder / "quillmoor.ini").string();
  QSettingsPreferences prefs{ini};
  MemorySecureStorage secure;
  HotbarLocalStore hotbars{prefs};
  // The hand-back function can run on the writer's thread, so `posted` is changed under this lock.
  // Both are declared before `repo` because destroying the repository finishes pending writes and
  // may still post tasks.
  std::mutex postedLock;
  std::vector<std::function<void()>> posted;
  std::unique_ptr<SaveRepository> repo = makeRepo();

  std::unique_ptr<SaveRepository> makeRepo() {
    auto made = std::make_unique<SaveRepository>(prefs, secure, &hotbars);
    // The hand-back only queues the task. Nothing in the fixture runs it, so each test decides
    // when, or whether, the owner's thread gets to it.
    made->writeInBackground(prefs.opener(), [this](std::function<void()> task) {
      std::lock_guard lock(postedLock);
      posted.push_back(std::move(task));
    });
    return made;
  }

  CharacterSave create(const std::string& name) {
    std::optional<CharacterSave> out;
    repo->createSave({.name = name}, [&](std::optional<CharacterSave> s, SaveError e) {
      EXPECT_FALSE(e) << e.value_or("");
      out = std::move(s);
    });
    return out.value_or(CharacterSave{});
  }

  // What is on the disk, as another program would read it.
  [[nodiscard]] std::string fileText() const {
    std::ifstream in(ini);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // A copy of the file under another name: handles on one file share what
  // they hold within the process, so only a copy shows what was flushed.
  [[nodiscard]] std::vector<CharacterSave> listedFromDisk() {
    const std::string copy = (folder / "copy.ini").string();
    // Overwriting is needed because a test may call this more than once, and each call must see
    // the file as it is now.
    std::filesystem::copy_file(ini, copy, std::filesystem::copy_options::overwrite_existing);
    QSettingsPreferences fresh(copy);
    // It shares the fixture's secure storage and so gets the same key; without that the copied
    // entries would not open.
    SaveRepository reader(fresh, secure);
    std::vector<CharacterSave> saves;
    reader.listSaves([&](std::optional<SaveListing> listing, SaveError e) {
      EXPECT_FALSE(e) << e.value_or("");
      if (listing) saves = listing->saves;
    });
    return saves;
  }
};

TEST_F(BackgroundFixture, ASaveWrittenInTheBackgroundReportsOnTheOwnersThreadOnceItIsOnDisk) {
  CharacterSave save = create("Mira");
  save.world.gold = 777;
  std::optional<std::thread::id> reportedOn;
  // Starts as an error, so a callback that never sets it cannot pass for a success.
  SaveError reported = "never reported";
  repo->upsertSaveInBackground(save, {}, [&](SaveError e) {
    reportedOn = std::this_thread::get_id();
    reported = e;
  });
  // The outcome never comes on the writer's thread, only through the hand-back.
  std::vector<std::function<void()>> handedBack;
  // Waits at most 500 times 10 milliseconds, about five seconds, and stops as soon as a task
  // arrives.
  for (int i = 0; i < 500 && handedBack.empty(); ++i) {
    {
      std::lock_guard lock(postedLock);
      // The tasks are swapped out under the lock and run later without it, so a task that leads to
      // another post cannot deadlock.
      handedBack.swap(posted);
    }
    if (handedBack.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(reportedOn.has_value());
  ASSERT_FALSE(handedBack.empty());
  for (auto& task : handedBack) task();
  ASSERT_TRUE(reportedOn.has_value());
  EXPECT_EQ(*reportedOn, std::this_thread::get_id());
  EXPECT_FALSE(reported) << reported.value_or("");
  // Flushed by then: a reader of the file alone finds the sheet, sealed.
  const std::vector<CharacterSave> onDisk = listedFromDisk();
  ASSERT_EQ(onDisk.size(), 1u);
  EXPECT_EQ(onDisk[0].toJson(), save.toJson());
  EXPECT_EQ(fileText().find("Mira"), std::string::npos);
}

TEST_F(BackgroundFixture, WritesKeepTheirOrderAndAListingAfterThemSeesTheLast) {
  CharacterSave save = create("Mira");
  std::vector<std::int64_t> reportedGold;
  for (std::int64_t gold = 1; gold <= 12; ++gold) {
    save.world.gold = gold;
    // `gold` is captured by value because each callback runs after the loop has moved on.
    repo->upsertSaveInBackground(save, {}, [&reportedGold, gold](SaveError e) {
      EXPECT_FALSE(e) << e.value_or("");
      reportedGold.push_back(gold);
    });
  }
  std::vector<CharacterSave> listed;
  // The test never runs the posted tasks. All twelve reports are in by the end of this call
  // because listing first completes the pending writes and delivers their outcomes in order.
  repo->listSaves([&](std::optional<SaveListing> listing, SaveError) {
    if (listing) listed = listing->saves;
  });
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].world.gold, 12);
  EXPECT_EQ(reportedGold, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  ASSERT_EQ(listedFromDisk().size(), 1u);
  EXPECT_EQ(listedFromDisk()[0].world.gold, 12);
}

TEST_F(BackgroundFixture, EntriesWrittenWithASaveAreOnDiskWithItAndTheProgramsHandleSeesThem) {
  const CharacterSave save = create("Mira");
  // The hotbar entry travels with the save as a key and its text, prepared by HotbarLocalStore, so
  // the background write stores both together.
  repo->upsertSaveInBackground(save,
                               {{HotbarLocalStore::keyFor(save.id), HotbarLocalStore::entryFor({.slots = {9001}})}},
                               [](SaveError e) { EXPECT_FALSE(e) << e.value_or(""); });
  // The file is copied next, so the write must have reached the disk by this point.
  repo->finishWrites();
  const std::string copy = (folder / "copy.ini").string();
  std::filesystem::copy_file(ini, copy);
  QSettingsPreferences fresh(copy);
  const auto stored = HotbarLocalStore(fresh).loadSnapshot(save.id);
  ASSERT_TRUE(stored.has_value());
  ASSERT_FALSE(stored->slots.empty());
  EXPECT_EQ(stored->slots.front(), 9001);
  // The long-lived handle did not write this entry itself, yet it must read the same slots as the
  // fresh copy does.
  const auto seen = hotbars.loadSnapshot(save.id);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->slots, stored->slots);
}

TEST_F(BackgroundFixture, ClosingTheStoreFinishesTheWritesInFlightAndReportsThem) {
  CharacterSave save = create("Mira");
  int reports = 0;
  for (std::int64_t gold = 100; gold < 105; ++gold) {
    save.world.gold = gold;
    repo->upsertSaveInBackground(save, {}, [&reports](SaveError e) {
      EXPECT_FALSE(e) << e.value_or("");
      ++reports;
    });
  }
  // Closing blocks until the five writes are done and reports each of them here, before any posted
  // task has run. The last one leaves gold at 104.
  repo.reset();
  EXPECT_EQ(reports, 5);
  // A task handed back after the store closed does nothing.
  for (auto& task : posted) task();
  EXPECT_EQ(reports, 5);
  const std::vector<CharacterSave> onDisk = listedFromDisk();
  ASSERT_EQ(onDisk.size(), 1u);
  EXPECT_EQ(onDisk[0].world.gold, 104);
}

TEST_F(BackgroundFixture, DeletingAfterABackgroundWriteLeavesNothingBehind) {
  const CharacterSave save = create("Mira");
  repo->upsertSaveInBackground(save, {}, [](SaveError) {});
  // The earlier write may still be pending. The deletion has to take effect after it, or the late
  // write would bring the entry back.
  repo->deleteSave(save.id, [](SaveError e) { EXPECT_FALSE(e); });
  EXPECT_TRUE(listedFromDisk().empty());
  EXPECT_EQ(fileText().find(SaveRepository::_saveKey(save.id)), std::string::npos);
}

TEST(HotbarLocalStore, StoredFormsAreReadAndSanitised) {
  MemoryPreferences prefs;
  HotbarLocalStore store(prefs);
  // The plain array form has twelve values and is cut to ten. The 0, the -3 and the text become
  // empty slots in place, so the later items keep their positions.
  prefs.setString(HotbarLocalStore::keyFor("a"), R"([9001, 0, -3, "x", 12, 1, 2, 3, 4, 5, 6, 7])");
  auto early = store.loadSnapshot("a");
  ASSERT_TRUE(early);
  EXPECT_FALSE(early->hasPotionBinds);
  ASSERT_EQ(early->slots.size(), 10u);
  EXPECT_EQ(early->slots[0], 9001);
  EXPECT_FALSE(early->slots[1] || early->slots[2] || early->slots[3]);
  // The object form carries potion binds: a null item means the bind is known to be empty, while
  // the array form says nothing about binds at all.
  prefs.setString(HotbarLocalStore::keyFor("b"), R"({"slots":[9001],"healthPotionItemId":null})");
  auto binds = store.loadSnapshot("b");
  ASSERT_TRUE(binds);
  EXPECT_TRUE(binds->hasPotionBinds);
  EXPECT_FALSE(binds->healthPotionItemId);
  prefs.setString(HotbarLocalStore::keyFor("c"), "not json");
  EXPECT_FALSE(store.loadSnapshot("c"));
  // An empty character id is ignored, so no entry is made that belongs to nobody.
  store.saveSnapshot("", {.slots = {9001}});
  EXPECT_FALSE(prefs.containsKey(HotbarLocalStore::keyFor("")));
  // These ids differ only in the case of one letter, and their keys must still differ or two
  // characters would share a hotbar.
  EXPECT_NE(HotbarLocalStore::keyFor("chr-A/b"), HotbarLocalStore::keyFor("chr-a/b"));
}

TEST(SaveCipher, Base64UrlRoundTripsAndRefusesOtherAlphabets) {
  // Lengths 0 to 39 cover every remainder modulo 3, and so each form of padding: none, one '=' and
  // two.
  for (std::size_t n = 0; n < 40; ++n) {
    const Bytes b = SaveCipher::randomBytes(n);
    EXPECT_EQ(base64UrlDecode(base64UrlEncode(b)), b);
  }
  EXPECT_FALSE(base64UrlDecode("ab+/"));
  // A single character carries six bits, too few for one byte, so no amount of padding makes it
  // valid.
  EXPECT_FALSE(base64UrlDecode("a==="));
}

// A save stored by an earlier build, with its key: it must open as it was,
// and its stored texts must decode and encode back to the same bytes.
TEST_F(Fixture, ASaveStoredByAnEarlierBuildStillOpens) {
  // The path is relative, so the test depends on the working directory.
  std::ifstream in("tests/save/fixtures/local_save_v2.json");
  ASSERT_TRUE(in) << "run from the source folder";
  const Json stored = Json::parse(in);
  const std::string keyText = stored["key"];
  const std::string id = stored["id"];
  const std::string entry = stored["entry"];

  Bytes key(32);
  // The values run from 3 to 220 and fit a byte without wrapping. Rebuilding the key from a
  // formula checks the decoder against something other than the encoder.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 3);
  EXPECT_EQ(base64UrlDecode(keyText), key);
  EXPECT_EQ(base64UrlEncode(key), keyText);
  const std::string cipherText = Json::parse(entry)["ciphertext"];
  const auto sealed = base64UrlDecode(cipherText);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(base64UrlEncode(*sealed), cipherText);

  // Key, index and entry are all put in place before the repository is rebuilt, so it meets them
  // as it would at program start.
  secure.write(kSaveKeyName, keyText, [](auto) {});
  prefs.setStringList(kSaveIndexKey, {id});
  prefs.setString(SaveRepository::_saveKey(id), entry);
  repo = makeRepo();
  const SaveListing listing = list();
  ASSERT_EQ(listing.saves.size(), 1u);
  EXPECT_TRUE(listing.unreadableIds.empty());
  const CharacterSave& save = listing.saves[0];
  EXPECT_EQ(save.id, id);
  EXPECT_EQ(save.name, "Mira");
  EXPECT_EQ(save.world.gold, 4242);
  EXPECT_EQ(sim::formatIsoTimestamp(save.createdAt), "2023-11-14T22:13:20.001Z");
  // Opening an old save must leave the stored key text exactly as it was.
  EXPECT_EQ(secure.values().at(kSaveKeyName), keyText);
}

// Saves and the save key are written padded; unpadded text reads too.
TEST(SaveCipher, Base64UrlPaddingAndRefusals) {
  struct Case {
    Bytes bytes;
    const char* padded;
    const char* unpadded;
  };
  // The pair 0xFB 0xFF splits into the six-bit values 62, 63 and 60, which give '-', '_' and '8',
  // so this row exercises both characters that differ from plain base64.
  const Case cases[] = {
      {{}, "", ""},
      {{'f'}, "Zg==", "Zg"},
      {{'f', 'o'}, "Zm8=", "Zm8"},
      {{'f', 'o', 'o'}, "Zm9v", "Zm9v"},
      {{'f', 'o', 'o', 'b'}, "Zm9vYg==", "Zm9vYg"},
      {{0xFB, 0xFF}, "-_8=", "-_8"},
      {{0xFF, 0xFF, 0xFF}, "____", "____"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64UrlEncode(c.bytes), c.padded) << c.padded;
    EXPECT_EQ(base64UrlDecode(c.padded), c.bytes) << c.padded;
    EXPECT_EQ(base64UrlDecode(c.unpadded), c.bytes) << c.unpadded;
  }
  // Padding must be absent or exactly complete, and may stand only at the end: "Zg=" has too
  // little, "Zm9v=" too much, and "Zg==Zg==" has it in the middle. Spaces and line ends are
  // refused too, not skipped.
  for (const char* bad : {"Zg=", "Zg===", "Zm8==", "Zm9v=", "=", "==", "====", "Z", "Zm9vY", "Zg==Zg==", "Z=g=",
                          "Zm+v", "Zm/v", "Zm 9v", "Zm9v\n"}) {
    EXPECT_FALSE(base64UrlDecode(bad)) << bad;
  }
  // Spare bits that are not zero: another spelling of the same bytes, which
  // this program never writes.
  for (const char* respelled : {"Zh==", "Zh", "Zm9=", "-_9="}) {
    // "Zg" leaves four spare zero bits after the byte for 'f'; "Zh" sets the last of them.
    // Refusing it keeps one text for each byte string.
    EXPECT_FALSE(base64UrlDecode(respelled)) << respelled;
  }
}

}  // namespace
}  // namespace quill::client
