// Every interface text in every language: the English table lists the texts
// the screens show, every other table translates each of them, and the solo
// list, the create dialog and the sign-in form show them translated.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "app/app_shell.h"
#include "app/stock_translations.h"
#include "client/core/preferences.h"
#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "components/game/character/refusal_banners.h"
#include "components/game/panels/npc_proxies.h"
#include "components/ui/characters/account_pages.h"
#include "components/ui/characters/character_select_page.h"
#include "components/ui/characters/residency_picker.h"
#include "save/starting_weapon.h"
#include "sim/progression/hunter_class.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitFor;

// The table files and the scanned folders are all found below this directory. Without
// QUILL_SOURCE_DIR in the environment it is the working directory, so the tests then have to be
// started from the source root.
std::string sourceDir() {
  const char* dir = std::getenv("QUILL_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

// Binary mode keeps the bytes as stored, which the UTF-8 tables and the newline counts rely on. A
// file that cannot be opened throws instead of coming back empty, so a wrong source directory
// cannot pass for an empty table.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Has the shape GameLocale::loadTable takes for its reader: a relative path goes in, the whole
// file comes out.
std::string readAsset(const std::string& path) {
  return readFile(sourceDir() + "/" + path);
}

// The English table: every interface text, each mapped to itself.
std::vector<std::pair<QString, QString>> englishTable() {
  return GameLocale::loadTable(readAsset, "en");
}

// The set is both the lookup for single texts and the sorted range that std::set_difference needs
// further down.
std::set<QString> englishKeys() {
  std::set<QString> keys;
  for (const auto& [key, value] : englishTable()) keys.insert(key);
  return keys;
}

// A set, because a translation may reorder the placeholders or repeat one: "{a} of {b}" and "{b}:
// {a}" both give {a, b}. A name has to begin with a letter or an underscore, so "{0}" is not
// counted as a placeholder.
std::set<QString> placeholdersOf(const QString& text) {
  std::set<QString> names;
  static const QRegularExpression pattern(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
  auto it = pattern.globalMatch(text);
  while (it.hasNext()) names.insert(it.next().captured(1));
  return names;
}

// The check runs both ways for each language: a key the other table lacks is missing, a key only
// the other table has is extra. The failures are EXPECTs, so one run reports on all the languages
// instead of stopping at the first bad one.
TEST(TranslationCoverage, EveryLanguageTranslatesEveryEnglishKeyWithItsPlaceholders) {
  const auto english = englishTable();
  // With an empty or cut-off English table the comparisons below would have little or nothing to
  // compare, so a minimum size is demanded first.
  ASSERT_GT(english.size(), 300u);
  for (const auto& [key, value] : english) EXPECT_EQ(key, value) << "the English table maps each text to itself";
  const std::set<QString> keys = englishKeys();
  for (const GameLanguage& language : GameLanguages::all) {
    if (language.code == "en") continue;
    const L10nTable table = GameLocale::loadTable(readAsset, std::string(language.code));
    std::set<QString> these;
    for (const auto& [key, value] : table) {
      these.insert(key);
      EXPECT_FALSE(value.trimmed().isEmpty()) << language.code << ": " << key.toStdString();
      EXPECT_EQ(placeholdersOf(key), placeholdersOf(value)) << language.code << ": " << key.toStdString();
      // Only the number of line breaks has to agree, not where they fall: a key of two lines needs
      // a value of two lines.
      EXPECT_EQ(key.count(u'\n'), value.count(u'\n')) << language.code << ": " << key.toStdString();
    }
    std::vector<QString> missing;
    // std::set_difference needs both ranges sorted by the same order, which two std::set<QString>
    // give. With keys {A, B, C} and these {B, D}, missing becomes {A, C} and the second call puts
    // {D} into extra.
    std::set_difference(keys.begin(), keys.end(), these.begin(), these.end(), std::back_inserter(missing));
    std::vector<QString> extra;
    std::set_difference(these.begin(), these.end(), keys.begin(), keys.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << language.code << " lacks " << missing.size() << ", first: \""
                                 << (missing.empty() ? std::string() : missing.front().toStdString()) << "\"";
    EXPECT_TRUE(extra.empty()) << language.code << " has " << extra.size()
                               << " texts the English table lacks, first: \""
                               << (extra.empty() ? std::string() : extra.front().toStdString()) << "\"";
  }
}

// A C++ literal's text: \n, \uXXXX and the escaped quote as the program sees them.
std::string unescaped(const std::string& literal) {
  std::string text;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    // A backslash that ends the literal has nothing to escape and is kept as it is.
    if (literal[i] != '\\' || i + 1 >= literal.size()) {
      text += literal[i];
      continue;
    }
    ++i;
    if (literal[i] == 'u' && i + 4 < literal.size()) {
      text += QString(QChar(static_cast<char16_t>(std::stoi(literal.substr(i + 1, 4), nullptr, 16)))).toStdString();
      i += 4;
    } else {
      // Apart from n, the character after the backslash stands for itself, so an escaped quote or
      // backslash just loses the backslash in front.
      text += literal[i] == 'n' ? '\n' : literal[i];
    }
  }
  return text;
}

// The literal texts handed to the translating elements and functions of the
// client's screens, as the source writes them. The panels' own helpers count
// only when the literal is their whole text: a literal joined with a value
// inside the call is a filled sentence, which its template recognises.
std::map<QString, std::string> textsTheScreensTranslate() {
  // Five alternatives, each with one capture group for the literal's inside; the group's pattern
  // steps over escaped quotes, so the literal does not end at one. The third alternative also
  // wants a comma or closing bracket right after the literal: phrase("Buy") counts, phrase("Buy "
  // + name) does not. A new translating helper has to be added here, or its texts go unseen.
  static const std::regex call(
      R"re(\b(?:UiText|UiButton|setSource|setTooltipSource|L10n::render|L10n::trf|L10n::tr|msg|heading)\(\s*(?:QStringLiteral\()?"((?:[^"\\]|\\.)*)")re"
      R"re(|\bUiIconButton\([^,()]+,\s*(?:QStringLiteral\()?"((?:[^"\\]|\\.)*)")re"
      R"re(|\b(?:uiText|phrase|englishPhrase|displayText)\(\s*(?:QStringLiteral\()?"((?:[^"\\]|\\.)*)"\s*[,)])re"
      R"re(|\.tooltip\s*=\s*"((?:[^"\\]|\\.)*)"\s*[,}])re"
      R"re(|\bpaintMarketButton\(\s*p\s*,\s*[\w.]+\s*,\s*"((?:[^"\\]|\\.)*)")re");
  // Closes the gap between literals that the compiler would join across a line break: "Create " on
  // one line and "character" on the next become "Create character". Without it only the first
  // piece would be captured and looked up as a key.
  static const std::regex joined(R"re("\s*\n\s*")re");
  std::map<QString, std::string> texts;
  for (const char* folder : {"app", "client", "components"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceDir() + "/" + folder)) {
      const std::string path = entry.path().string();
      if (!entry.is_regular_file() || !(path.ends_with(".cpp") || path.ends_with(".h"))) continue;
      // The test driver's lines are for the test logs, not for players.
      if (path.find("test_driver/test_driver") != std::string::npos) continue;
      // The match iterator below keeps iterators into this string, so it has to be a named local
      // that lives as long as the loop.
      const std::string source = std::regex_replace(readFile(path), joined, "");
      for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
        std::string literal;
        // Group 0 is the whole match, so the search starts at 1. Only the alternative that matched
        // has its group set; the other groups are unmatched.
        for (std::size_t group = 1; group < it->size(); ++group) {
          if ((*it)[group].matched) literal = (*it)[group].str();
        }
        const std::string text = unescaped(literal);
        // A literal without a single letter, such as a separator or a bare number, has nothing to
        // translate. The cast matters because std::isalpha is undefined for negative values, which
        // UTF-8 bytes can be where char is signed.
        if (std::none_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
          continue;
        // emplace leaves an existing entry alone, so a text used in several files keeps the name
        // of the file met first. The name only serves the failure message.
        texts.emplace(QString::fromStdString(text), entry.path().filename().string());
      }
    }
  }
  return texts;
}

TEST(TranslationCoverage, EveryTextTheScreensTranslateIsAKeyOfTheTables) {
  // The lookup uses the English table alone; the test before this one holds the other tables to
  // the same keys.
  const std::set<QString> keys = englishKeys();
  const auto texts = textsTheScreensTranslate();
  // The scan must see the screens, or it proves nothing.
  ASSERT_GT(texts.size(), 80u);
  EXPECT_EQ(texts.count(QStringLiteral("Create character")), 1u);
  // The painted panels' own helpers are seen too: the shop, the Auction House, a tooltip and a market button.
  for (const char* painted : {"Nothing in this category", "Trade with every adventurer in the realm",
                              "Refresh market", "Collect All"}) {
    EXPECT_EQ(texts.count(QString::fromUtf8(painted)), 1u) << painted;
  }
  for (const auto& [text, file] : texts) {
    // A text of several lines is translated line by line when it is no key itself.
    bool known = keys.count(text) != 0;
    if (!known && text.contains(u'\n')) {
      // Empty parts are dropped, so a blank line between two paragraphs needs no key: "A\n\nB"
      // passes when A and B are both keys.
      const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
      known = std::all_of(lines.begin(), lines.end(), [&](const QString& line) { return keys.count(line) != 0; });
    }
    EXPECT_TRUE(known) << file << ": \"" << text.toStdString() << "\" is in no table";
  }
}

// The source scan finds only literals written inside a translating call. These texts are collected
// by running the code that supplies them, so a new enum value, banner or refusal reason has to be
// added to the lists here to be covered.
TEST(TranslationCoverage, TextsTheScreensTakeFromTablesAreKeysToo) {
  const std::set<QString> keys = englishKeys();
  std::vector<std::string> texts;
  for (std::int64_t i = 0; i < StartingWeapon::kCount; ++i) texts.emplace_back(StartingWeapon::byIndex(i).label);
  for (const GameDifficulty d : {GameDifficulty::easy, GameDifficulty::normal, GameDifficulty::hard}) {
    texts.emplace_back(gameDifficultyLabel(d));
  }
  for (const sim::HunterClass c : sim::kHunterClasses) texts.emplace_back(sim::hunterClassDisplayName(c));
  for (const ResidencyCard& card : kResidencyCards) {
    texts.emplace_back(card.townName);
    texts.emplace_back(card.description);
  }
  for (const NpcScreen s :
       {NpcScreen::shop, NpcScreen::questBoard, NpcScreen::salvage, NpcScreen::arena, NpcScreen::marketplace,
        NpcScreen::holyForge, NpcScreen::occultist, NpcScreen::shipVoyage, NpcScreen::exchange}) {
    texts.push_back(npcScreenName(s));
  }
  for (const char* banner :
       {kTooFarAwayBanner, kDroppedForAnotherBanner, kInventoryFullBanner, kSafeGroundBanner, kFightStatusZoneBanner,
        kCannotAttackPlayerBanner}) {
    texts.emplace_back(banner);
  }
  for (const auto& [family, reason] :
       std::vector<std::pair<RefusalFamily, std::string_view>>{{RefusalFamily::spellCast, "mana"},
                                                               {RefusalFamily::spellCast, "cooldown"},
                                                               {RefusalFamily::spellCast, "no such reason"},
                                                               {RefusalFamily::shopPurchase, "gold"},
                                                               {RefusalFamily::shopPurchase, "no such reason"}}) {
    // The result is optional, and a pair without a text adds nothing. The made-up reason "no such
    // reason" brings in whatever a family answers to a reason it does not know.
    if (const auto text = refusalBannerText(family, reason)) texts.push_back(*text);
  }
  for (const std::string& text : texts) EXPECT_TRUE(keys.count(QString::fromStdString(text))) << text;
}

// A shell whose stored language is Japanese, with its solo list shown.
struct JapaneseShell : ::testing::Test {
  // Declared before the shell so that it is destroyed after it: the shell's key file lies in this
  // folder.
  QTemporaryDir home;
  std::unique_ptr<ClientShell> shell;
  std::unique_ptr<RootView> root;
  // The Japanese table by English text, read by the test itself, so the expected words do not come
  // from the widgets under test.
  std::map<QString, QString> japanese;

  // A failed ASSERT in here keeps the test body from running, but TearDown still runs and has to
  // cope with a root or shell that was never made.
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    auto preferences = std::make_unique<MemoryPreferences>();
    // The language has to be stored before the preferences are moved into the shell, because the
    // pointer is null afterwards.
    preferences->setString(GameLocale::kPreferenceKey, "ja");
    shell =
        std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                   .preferences = std::move(preferences),
                                                   .secureStorage = std::make_unique<FileSecureStorage>(
                                                       (home.path() + QStringLiteral("/keys.json")).toStdString())});
    shell->start();
    ASSERT_EQ(L10n::languageCode(), QStringLiteral("ja"));
    for (const auto& [key, value] : GameLocale::loadTable(readAsset, "ja")) japanese[key] = value;
    root = shell->makeRootView();
    root->resize(1280, 720);
    // The texts are filtered by isVisible(), which stays false for child widgets until their
    // window has been shown.
    root->show();
  }
  void TearDown() override {
    // The order matters: the widgets go first, then the deletions they left to the event loop are
    // carried out while the shell still exists, and only then the shell goes.
    root.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shell.reset();
    // The installed language is shared by the whole process, so without this a later test would
    // start in Japanese.
    L10n::install(QStringLiteral("en"), {});
  }

  // Every text a player sees in `widget`: labels, buttons, check boxes and field hints.
  static std::vector<QString> visibleTexts(const QWidget* widget) {
    std::vector<QString> out;
    // findChildren searches the whole tree below the widget but leaves out the widget itself.
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
      if (label->isVisible() && !label->text().isEmpty()) out.push_back(label->text());
    }
    // QCheckBox derives from QAbstractButton, so this loop gathers the check boxes too.
    for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
      if (button->isVisible() && !button->text().isEmpty()) out.push_back(button->text());
    }
    for (const QLineEdit* field : widget->findChildren<QLineEdit*>()) {
      if (field->isVisible() && !field->placeholderText().isEmpty()) out.push_back(field->placeholderText());
    }
    return out;
  }

  // No text shown is an English interface text whose Japanese differs.
  void expectNothingLeftInEnglish(const QWidget* widget, const char* where) {
    const std::vector<QString> shown = visibleTexts(widget);
    // An empty page would pass the loop below without showing anything. The ASSERT leaves only
    // this helper; the calling test goes on.
    ASSERT_FALSE(shown.empty()) << where;
    for (const QString& text : shown) {
      // A text fails only when it is an English key with a different Japanese value. Words that
      // are the same in both languages pass, and so does a text that is no key, such as a sentence
      // with its values already filled in.
      const auto it = japanese.find(text);
      EXPECT_FALSE(it != japanese.end() && it->second != text) << where << " shows \"" << text.toStdString() << "\"";
    }
  }

  static bool showsText(const QWidget* widget, const QString& text) {
    const std::vector<QString> shown = visibleTexts(widget);
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  }
};

TEST_F(JapaneseShell, TheSoloListTheCreateDialogAndTheSignInFormAreInJapanese) {
  shell->openSoloCharacters(*root);
  // The pages carry no meta-object of their own, so they are found by name.
  auto* page = dynamic_cast<CharacterSelectPage*>(root->findChild<QWidget*>(QStringLiteral("character-select-page")));
  ASSERT_NE(page, nullptr);
  // The list loads through the event loop, so its texts are read only once loading has ended.
  ASSERT_TRUE(waitFor([&] { return !page->state().loadingList(); }));
  QApplication::processEvents();
  for (const char* english :
       {"Choose your fate", "Create character", "Each adventurer keeps their own world and story.",
        "No heroes yet.\nCreate your first adventurer to begin."}) {
    // at() throws for a text the table lacks, so a misspelt entry in the list fails the test
    // instead of being skipped.
    EXPECT_TRUE(showsText(page, japanese.at(QString::fromUtf8(english)))) << english;
  }
  expectNothingLeftInEnglish(page, "the solo list");

  auto* create = page->findChild<QAbstractButton*>(QStringLiteral("character-create-button"));
  ASSERT_NE(create, nullptr);
  create->click();
  CreateCharacterDialog* dialog = nullptr;
  // The lookup is repeated on each poll and leaves its result in dialog, which stays null until
  // the dialog exists. Being visible is required as well, since hidden texts are not collected.
  ASSERT_TRUE(waitFor([&] {
    dialog = dynamic_cast<CreateCharacterDialog*>(page->findChild<QWidget*>(QStringLiteral("create-character-dialog")));
    return dialog != nullptr && dialog->isVisible();
  }));
  QApplication::processEvents();
  for (const char* english : {"New adventurer", "Name", "Male", "Female", "Hair", "STARTING WEAPON", "Bow",
                              "SOLO WORLD RATES", "Standard health and mana regeneration.", "Create", "Cancel"}) {
    EXPECT_TRUE(showsText(dialog, japanese.at(QString::fromUtf8(english)))) << english;
  }
  expectNothingLeftInEnglish(dialog, "the create dialog");
  // A refusal of the form is shown in Japanese too.
  auto* submit = dialog->findChild<QAbstractButton*>(QStringLiteral("create-submit"));
  ASSERT_NE(submit, nullptr);
  // The name field has been left untouched, so submitting brings up the refusal for a missing
  // name.
  submit->click();
  QApplication::processEvents();
  auto* popup = dialog->findChild<QLabel*>(QStringLiteral("create-error-popup"));
  ASSERT_NE(popup, nullptr);
  // Title and explanation are two separate keys joined by a line break, so the expected text is
  // put together from two translations.
  EXPECT_EQ(popup->text(), japanese.at(QStringLiteral("Name required")) + QStringLiteral("\n") +
                               japanese.at(QStringLiteral("Enter a name for your adventurer.")));
  dialog->reject();

  // Shown on its own with default services and callbacks that do nothing, since only its texts are
  // read. As a local it is destroyed before TearDown takes the shell and the language away.
  MultiplayerAuthPage signIn(
      AuthPageServices{}, [] {}, [] {});
  signIn.resize(1280, 720);
  signIn.show();
  QApplication::processEvents();
  for (const char* english :
       {"Multiplayer", "Username", "Password", "Remember login", "Login", "Register", "Forgot password?", "Back"}) {
    EXPECT_TRUE(showsText(&signIn, japanese.at(QString::fromUtf8(english)))) << english;
  }
  expectNothingLeftInEnglish(&signIn, "the sign-in form");
}

TEST_F(JapaneseShell, FilledTextsOfTheScreensRenderThroughTheirTemplates) {
  // Each case is a finished English sentence with its values already in place, and render has to
  // find the template behind it. In "Logged in as Wren" the value moves to the front; "Normal" and
  // "Kaldvik" are translated as well, while "a, b" and "Unknown error" stay as they came.
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("Level 7"), QStringLiteral("レベル 7")},
      {QStringLiteral("Logged in as Wren"), QStringLiteral("Wren としてログイン中")},
      {QStringLiteral("Normal difficulty - XP 2x, loot 1x, regen 1x"),
       QStringLiteral("難易度 ノーマル - 経験値 2x、ドロップ 1x、回復 1x")},
      {QStringLiteral("2 saves could not be opened (a, b). It is kept unchanged."),
       QStringLiteral("2 件のセーブを開けませんでした（a, b）。変更せずに保管しています。")},
      {QStringLiteral("Lv 3   120 gold   In combat"), QStringLiteral("Lv 3   120 ゴールド   戦闘中")},
      {QStringLiteral("Secure storage is unavailable: Unknown error"),
       QStringLiteral("安全な保管場所を利用できません：Unknown error")},
      {QStringLiteral("Live in Kaldvik"), QStringLiteral("カルドヴィーク に住む")},
  };
  for (const auto& [english, shown] : cases) EXPECT_EQ(L10n::render(english), shown) << english.toStdString();
}

// The toolkit's stock Cancel button, as the installed catalogs read it.
QString stockCancelText() {
  // QPlatformTheme is the context under which Qt keeps the texts of its standard buttons.
  // translate() returns the source text when no installed translator knows it, so "Cancel" also
  // means that no catalog is in force.
  return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

bool toolkitCatalogsInstalled() {
  // The German catalog stands for the whole set: if it is there, the others are expected too.
  return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm"));
}

TEST(StockTranslations, EachLanguageWithACatalogReplacesTheLastAndOneWithoutLeavesEnglish) {
  if (!toolkitCatalogsInstalled()) GTEST_SKIP() << "the toolkit's catalogs are not installed here";
  // One object goes through all the cases, so each switch starts from the state the last one left.
  // Hindi follows Portuguese and English follows French: a catalog that was not removed would
  // still show "Cancelar" or "Annuler".
  StockTranslations stock;
  struct Case {
    const char* code;
    bool installed;
    const char* cancel;
  };
  // Chinese and Portuguese are shipped as the regional catalogs the
  // interface means (mainland China, Brazil); Hindi and Thai have none.
  for (const Case& c : std::vector<Case>{{"de", true, "Abbrechen"},
                                         {"zh", true, "取消"},
                                         {"pt", true, "Cancelar"},
                                         {"hi", false, "Cancel"},
                                         {"fr", true, "Annuler"},
                                         {"en", false, "Cancel"},
                                         {"th", false, "Cancel"}}) {
    EXPECT_EQ(stock.switchTo(QString::fromLatin1(c.code)), c.installed) << c.code;
    // The language is reported by the interface's own code, "zh" or "pt", not by the name of the
    // regional catalog, and it is empty when none is installed.
    EXPECT_EQ(stock.installedLanguage(), c.installed ? QString::fromLatin1(c.code) : QString()) << c.code;
    EXPECT_EQ(stockCancelText(), QString::fromUtf8(c.cancel)) << c.code;
  }
}

TEST(StockTranslations, AFolderWithoutCatalogsChangesNothingAndGoingOutOfScopeUninstalls) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  {
    StockTranslations missing(empty.path());
    EXPECT_FALSE(missing.switchTo(QStringLiteral("de")));
    EXPECT_EQ(stockCancelText(), QStringLiteral("Cancel"));
  }
  // A plain return rather than a skip, because the half above needs no catalogs and its result
  // should still count.
  if (!toolkitCatalogsInstalled()) return;
  {
    StockTranslations stock;
    ASSERT_TRUE(stock.switchTo(QStringLiteral("it")));
    EXPECT_EQ(stockCancelText(), QStringLiteral("Annulla"));
  }
  EXPECT_EQ(stockCancelText(), QStringLiteral("Cancel"));
}

TEST_F(JapaneseShell, TheToolkitsOwnButtonsFollowEachLanguageChange) {
  if (!toolkitCatalogsInstalled()) GTEST_SKIP() << "the toolkit's catalogs are not installed here";
  // The button box is built anew on each call, so its text comes from the translators installed at
  // that moment.
  const auto cancelShown = [] {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
  };
  // The stock texts already follow the stored language here, before any language has been chosen
  // in this test.
  EXPECT_EQ(root->stockTextsLanguage(), QStringLiteral("ja"));
  EXPECT_EQ(cancelShown(), QStringLiteral("キャンセル"));
  shell->locale().choose(std::string("de"));
  QApplication::processEvents();
  EXPECT_EQ(root->stockTextsLanguage(), QStringLiteral("de"));
  EXPECT_EQ(cancelShown(), QStringLiteral("Abbrechen"));
  // Vietnamese has no toolkit catalog: the stock texts fall back to English.
  shell->locale().choose(std::string("vi"));
  QApplication::processEvents();
  EXPECT_EQ(root->stockTextsLanguage(), QString());
  EXPECT_EQ(cancelShown(), QStringLiteral("Cancel"));
}

}  // namespace
}  // namespace quill::client
