// Solo play on a machine without a keyring: the save key goes to a private
// file of the user's data folder, the saves open again after a restart, and
// the player is told once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "app/app_shell.h"
#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "components/ui/characters/character_select_page.h"
#include "save/save_repository.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;

// A keychain whose service does not answer, late as the real one is; it
// counts what it was asked.
class UnansweringKeyring final : public SecureStorage {
 public:
  // The counter belongs to the test and must outlive the storage that owns this keyring.
  explicit UnansweringKeyring(int* asked) : _asked(asked) {}
  void read(const std::string&, ReadCallback done) override {
    ++*_asked;
    // The answer comes on a later turn of the event loop, never inside the call, so a caller has
    // to keep events running to receive it. The callback is copied into the timer's lambda because
    // the parameter is gone by then.
    QTimer::singleShot(0, [done] { done(std::nullopt, std::string("Unknown error")); });
  }
  void write(const std::string&, const std::string&, DoneCallback done) override {
    ++*_asked;
    QTimer::singleShot(0, [done] { done(std::string("Unknown error")); });
  }
  void remove(const std::string&, DoneCallback done) override {
    ++*_asked;
    QTimer::singleShot(0, [done] { done(std::string("Unknown error")); });
  }

 private:
  int* _asked;
};

// A keychain that answers, from memory.
class AnsweringKeyring final : public SecureStorage {
 public:
  // The store is borrowed: the storage under test takes ownership of this wrapper, while the test
  // keeps the store and can look at its values afterwards.
  explicit AnsweringKeyring(MemorySecureStorage* store) : _store(store) {}
  void read(const std::string& key, ReadCallback done) override { _store->read(key, std::move(done)); }
  void write(const std::string& key, const std::string& value, DoneCallback done) override {
    _store->write(key, value, std::move(done));
  }
  void remove(const std::string& key, DoneCallback done) override { _store->remove(key, std::move(done)); }

 private:
  MemorySecureStorage* _store;
};

mode_t modeOf(const QString& path) {
  struct stat info {};
  // A path that cannot be read gives 0, which matches none of the modes expected here, so a
  // missing file fails the check.
  if (::stat(path.toLocal8Bit().constData(), &info) != 0) return 0;
  // The mask drops the file type bits and keeps the permissions, for example 0100600 becomes 0600.
  return info.st_mode & 0777;
}

std::map<std::string, std::string> fileValues(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Parsing is told not to throw. A missing file, broken JSON and an object without keys therefore
  // all come back as an empty map.
  const auto parsed = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  std::map<std::string, std::string> out;
  if (parsed.is_object()) {
    for (const auto& [k, v] : parsed.items()) out[k] = v.get<std::string>();
  }
  return out;
}

// Turns the callback read into a plain call by running events until the answer arrives. An empty
// result with no error means the key is absent; an error fails the test. The callback writes to
// locals by reference, so the wait must not end before it has run.
std::optional<std::string> readNow(SecureStorage& store, const std::string& key) {
  std::optional<std::string> out;
  bool answered = false;
  store.read(key, [&](std::optional<std::string> value, std::optional<std::string> error) {
    EXPECT_FALSE(error) << error.value_or("");
    out = std::move(value);
    answered = true;
  });
  EXPECT_TRUE(waitFor([&] { return answered; }));
  return out;
}

void writeNow(SecureStorage& store, const std::string& key, const std::string& value) {
  bool answered = false;
  store.write(key, value, [&](std::optional<std::string> error) {
    EXPECT_FALSE(error) << error.value_or("");
    answered = true;
  });
  EXPECT_TRUE(waitFor([&] { return answered; }));
}

// Neither folder of the path exists at first, so the store has to make them. The first read asks
// the keyring, fails over and finds no key; the write and read calls after it go straight to the
// file.
TEST(KeyringOrFileSecureStorage, AnUnansweringKeyringHandsOverToAPrivateFileOncePerRun) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString folder = home.path() + QStringLiteral("/data/quillmoor");
  const QString path = folder + QStringLiteral("/keystore.json");
  int asked = 0;
  std::vector<std::string> told;
  KeyringOrFileSecureStorage store(
      std::make_unique<UnansweringKeyring>(&asked), path.toStdString(),
      [&](const std::string& file, const std::string& error) { told.push_back(file + " | " + error); });
  // The keyring's failure is not passed on to the reader: it gets no value and no error.
  EXPECT_EQ(readNow(store, "save_key"), std::nullopt);
  writeNow(store, "save_key", "k1");
  writeNow(store, "account_token_v2", "t1");
  EXPECT_EQ(readNow(store, "save_key"), "k1");
  EXPECT_EQ(asked, 1) << "after one failure the run keeps to the file";
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], path.toStdString() + " | Unknown error");
  EXPECT_EQ(fileValues(path), (std::map<std::string, std::string>{{"save_key", "k1"}, {"account_token_v2", "t1"}}));
  EXPECT_EQ(modeOf(path), 0600u);
  // The folder is checked as well as the file: both are open to their owner alone.
  EXPECT_EQ(modeOf(folder), 0700u);
}

// A save key already in the file must go on being used, or saves sealed with it would no longer
// open. The choice is made key by key: the file keeps what it holds, the keyring takes the rest.
TEST(KeyringOrFileSecureStorage, AKeyTheFileHoldsStaysThereWhenAKeyringAnswersLater) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const std::string path = (home.path() + QStringLiteral("/keystore.json")).toStdString();
  {
    int asked = 0;
    KeyringOrFileSecureStorage first(std::make_unique<UnansweringKeyring>(&asked), path, nullptr);
    writeNow(first, "save_key", "sealed-with-this");
  }
  MemorySecureStorage keyring;
  std::vector<std::string> told;
  KeyringOrFileSecureStorage later(std::make_unique<AnsweringKeyring>(&keyring), path,
                                   [&](const std::string& file, const std::string&) { told.push_back(file); });
  EXPECT_EQ(readNow(later, "save_key"), "sealed-with-this");
  writeNow(later, "save_key", "rewritten");
  EXPECT_EQ(readNow(later, "save_key"), "rewritten");
  // Keys the file never held go to the keychain that now answers.
  writeNow(later, "account_token_v2", "t2");
  // Equality over the whole map shows both halves: the token reached the keyring, and the save key
  // was not copied there.
  EXPECT_EQ(keyring.values(), (std::map<std::string, std::string>{{"account_token_v2", "t2"}}));
  EXPECT_EQ(fileValues(QString::fromStdString(path)), (std::map<std::string, std::string>{{"save_key", "rewritten"}}));
  EXPECT_TRUE(told.empty());
  bool removed = false;
  later.remove("save_key", [&](std::optional<std::string> error) {
    EXPECT_FALSE(error);
    removed = true;
  });
  ASSERT_TRUE(waitFor([&] { return removed; }));
  // Holds whether removing the last key leaves an empty object or no file, as fileValues gives an
  // empty map for both.
  EXPECT_TRUE(fileValues(QString::fromStdString(path)).empty());
}

QLabel* snackBar(QWidget* window) {
  for (QLabel* label : window->findChildren<QLabel*>(QStringLiteral("snack-bar"))) {
    if (label->isVisible()) return label;
  }
  return nullptr;
}

// One run of the program over a home folder. Building a second one on the same folder stands for a
// restart, since the preferences and the key file lie on disk there.
struct NoKeyringRun {
  std::unique_ptr<ClientShell> shell;
  std::unique_ptr<RootView> root;
  // The keyring inside the shell holds the address of this counter, so a run must stay where it
  // was built; the destructor drops the shell while the counter still exists.
  int asked = 0;

  NoKeyringRun(const QString& home) {
    shell = std::make_unique<ClientShell>(ShellOptions{
        .dataFolder = dataFolder(),
        .preferences = std::make_unique<QSettingsPreferences>((home + QStringLiteral("/quillmoor.ini")).toStdString()),
        .keyring = std::make_unique<UnansweringKeyring>(&asked),
        .userDataFolder = (home + QStringLiteral("/share/quillmoor")).toStdString()});
    shell->start();
    root = shell->makeRootView();
    root->resize(1280, 720);
    root->show();
    shell->openSoloCharacters(*root);
  }
  ~NoKeyringRun() {
    // The view goes first, then widgets waiting for deferred deletion, and last the shell that
    // made them.
    root.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shell.reset();
  }
  // The pages carry no meta-object of their own, so they are found by name.
  CharacterSelectPage* page() const {
    return dynamic_cast<CharacterSelectPage*>(root->findChild<QWidget*>(QStringLiteral("character-select-page")));
  }
  bool listed() const {
    CharacterSelectPage* p = page();
    // False until the page exists and its list has finished loading, so it can be polled from the
    // start. A failed load also counts as finished, which is why the tests check listError next.
    return p != nullptr && !p->state().loadingList();
  }
};

TEST(NoKeyring, SoloPlayKeepsItsKeyInTheDataFolderAndSaysSoOnce) {
  if (std::getenv("QUILLMOOR_INSECURE_KEYSTORE") != nullptr) GTEST_SKIP() << "the named key file takes precedence";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString keyFile = home.path() + QStringLiteral("/share/quillmoor/keystore.json");
  std::string id;
  {
    // The inner scope ends this run before the files are examined and the second run starts.
    NoKeyringRun run(home.path());
    ASSERT_TRUE(waitFor([&] { return run.listed(); }));
    EXPECT_FALSE(run.page()->state().listError().has_value()) << run.page()->state().listError().value_or("");
    std::optional<CharacterSave> made;
    SaveError error;
    run.shell->saves().createSave({.name = "Wren Ashdown"}, [&](std::optional<CharacterSave> s, SaveError e) {
      made = std::move(s);
      error = std::move(e);
    });
    // Either outcome ends the wait, so a failed save is reported with its error instead of as a
    // timeout.
    ASSERT_TRUE(waitFor([&] { return made.has_value() || error.has_value(); }));
    ASSERT_TRUE(made.has_value()) << error.value_or("");
    id = made->id;
    QLabel* notice = snackBar(run.root.get());
    ASSERT_NE(notice, nullptr) << "the player is told where the key went";
    EXPECT_TRUE(notice->text().contains(keyFile)) << notice->text().toStdString();
    // As plain text, a path holding characters such as < or & is shown letter for letter.
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
  }
  EXPECT_EQ(modeOf(keyFile), 0600u);
  EXPECT_EQ(modeOf(home.path() + QStringLiteral("/share/quillmoor")), 0700u);
  EXPECT_EQ(fileValues(keyFile).count(std::string(kSaveKeyName)), 1u);

  // Same home, new shell: the save can be listed by name only if the key read from the file is the
  // one it was written with.
  NoKeyringRun again(home.path());
  ASSERT_TRUE(waitFor([&] { return again.listed(); }));
  CharacterSelectState& state = again.page()->state();
  EXPECT_FALSE(state.listError().has_value()) << state.listError().value_or("");
  ASSERT_EQ(state.saves().size(), 1u);
  EXPECT_EQ(state.saves()[0].id, id);
  EXPECT_EQ(state.saves()[0].name, "Wren Ashdown");
  EXPECT_FALSE(state.unreadableNotice().has_value());
  EXPECT_EQ(again.asked, 0) << "the key the file holds is not looked for in a keychain";
  // This run falls back too, for a key the file lacks, and says nothing.
  EXPECT_EQ(readNow(again.shell->secureStorage(), "account_token_v2"), std::nullopt);
  // The count goes from 0 to 1 because the token is not in the file, so this read does try the
  // keyring.
  EXPECT_EQ(again.asked, 1);
  EXPECT_EQ(snackBar(again.root.get()), nullptr) << "the notice is given once";
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  // The application must exist before the tests build widgets, and its event loop is what delivers
  // the keyring's late answers.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
