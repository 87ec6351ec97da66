/*
 * Installs translation tables into the process-wide L10n state and checks what comes back when
 * English texts are rendered. The first tests pin lookup itself: exact keys, capitals, line
 * splitting, templates with captures, the render cache and awkward input. The GameLocale tests
 * then drive choice, storage, table loading and font loading through fake services whose recorded
 * calls are inspected. The last tests read the real tables from the source tree and compare them
 * with one another and with texts the code builds. As the installed table and the loaded fonts
 * outlive a single object, tests that change them put English back afterwards.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "client/core/preferences.h"
#include "client/l10n/game_languages.h"
#include "client/l10n/game_locale.h"
#include "client/l10n/l10n.h"
#include "client/settings/game_ui_settings.h"
#include "client/settings/settings_models.h"

namespace quill::client {
namespace {

// Decodes literals as UTF-8, so umlauts, dashes and Japanese text in expectations compare as real
// characters.
QString q(const char* s) {
  return QString::fromUtf8(s);
}

struct L10nFixture : ::testing::Test {
  // The installed table is static state, so without this reset a German table would leak into
  // whichever test runs next.
  void TearDown() override { L10n::install(q("en"), {}); }
};

// The table does hold an entry for "Settings", which shows that the code "en" bypasses lookup
// altogether rather than merely missing. Placeholders are still filled in English.
TEST_F(L10nFixture, EnglishRendersEveryTextUnchanged) {
  L10n::install(q("en"), {{q("Settings"), q("Einstellungen")}});
  EXPECT_EQ(L10n::render(q("Settings")), q("Settings"));
  EXPECT_EQ(L10n::tr(q("Settings")), q("Settings"));
  EXPECT_EQ(L10n::trf(q("Hi {name}"), {{q("name"), q("Ana")}}), q("Hi Ana"));
}

TEST_F(L10nFixture, ExactLookupWinsOverTemplates) {
  // "Summon Bat now" fits both entries, the template with monster = "Bat" and the exact key, and
  // the two German results differ so the winner is visible. "Summon Rat now" fits only the
  // template, and its capture "Rat" has no entry, so it is inserted unchanged.
  L10n::install(q("de"), {{q("Summon {monster} now"), q("Beschwöre jetzt {monster}")},
                          {q("Summon Bat now"), q("Fledermaus sofort rufen")}});
  EXPECT_EQ(L10n::render(q("Summon Bat now")), q("Fledermaus sofort rufen"));
  EXPECT_EQ(L10n::render(q("Summon Rat now")), q("Beschwöre jetzt Rat"));
}

// "EXPLORE" is not a key; it is found because the key "Explore" in capitals equals it, and the
// answer is the translation in capitals. A single lower-case letter, as in "EXPLORe", rules this
// path out and the text stays English.
TEST_F(L10nFixture, CapitalsUseTheUpperTableOnlyWithoutLowerCaseLetters) {
  L10n::install(q("de"), {{q("Explore"), q("Erkunden")}});
  EXPECT_EQ(L10n::render(q("EXPLORE")), q("ERKUNDEN"));
  EXPECT_EQ(L10n::render(q("EXPLORe")), q("EXPLORe"));
}

TEST_F(L10nFixture, MultiLineTextsRenderLineByLineKeepingEmptyLines) {
  L10n::install(q("de"), {{q("Settings"), q("Einstellungen")}, {q("Volume {n}%"), q("Lautstärke {n} %")}});
  // Neither key contains a line break, so the whole text could not match. The three lines are
  // looked up one at a time: an exact hit, an empty line that is kept, and a template hit with n =
  // 40.
  EXPECT_EQ(L10n::render(q("Settings\n\nVolume 40%")), q("Einstellungen\n\nLautstärke 40 %"));
}

TEST_F(L10nFixture, TemplateCapturesAreRenderedThroughTheTable) {
  L10n::install(q("de"), {{q("Offer all of these to summon {monster}:"), q("{monster} beschwören – opfere all dies:")},
                          {q("Cave Bat"), q("Höhlenfledermaus")}});
  // msg builds the English sentence with its value already filled in. Rendering has to recover
  // "Cave Bat" from the finished text by matching the template, then translate that capture before
  // placing it in the German sentence.
  const QString english = msg(q("Offer all of these to summon {monster}:"), {{q("monster"), q("Cave Bat")}});
  EXPECT_EQ(english, q("Offer all of these to summon Cave Bat:"));
  EXPECT_EQ(L10n::render(english), q("Höhlenfledermaus beschwören – opfere all dies:"));
  const auto t = L10nTemplate::parse(q("Offer all of these to summon {monster}:"), q("x"));
  // "Offer all of these to summon " is 29 characters including its last space; the colon after the
  // placeholder brings the literal text to 30.
  EXPECT_EQ(t.anchor.size(), 29);
  EXPECT_EQ(t.literalLength, 30);
  EXPECT_EQ(t.names, (std::vector<QString>{q("monster")}));
}

TEST_F(L10nFixture, RepeatedPlaceholderMustCaptureTheSameText) {
  // The name a occurs twice but is one value: "Bo meets Bo at noon" gives a = Bo and b = noon,
  // while Bo and Al contradict each other and the match fails as a whole.
  const auto t = L10nTemplate::parse(q("{a} meets {a} at {b}"), q("{b}: {a}"));
  EXPECT_TRUE(t.match(q("Bo meets Bo at noon")).has_value());
  EXPECT_FALSE(t.match(q("Bo meets Al at noon")).has_value());
  // A digit after the repeated name must not turn the reference into another group.
  const auto d = L10nTemplate::parse(q("{a}-{a}0 items"), q("{a}"));
  // With a = 7 the template demands "7-70 items": the repeated 7 followed by the literal 0. "7-80
  // items" therefore has to fail.
  EXPECT_TRUE(d.match(q("7-70 items")).has_value());
  EXPECT_FALSE(d.match(q("7-80 items")).has_value());
}

TEST_F(L10nFixture, ShortKeysAreExactOnlyAndNeverTemplates) {
  // The literal part of "{a}: {b}" is just the two characters ": ", which would match a great many
  // unrelated texts, so it is not made a template. "Hit {n}" has four literal characters and is
  // the one template counted. The short key still works when the text equals it character for
  // character.
  L10n::install(q("de"), {{q("{a}: {b}"), q("{b} – {a}")}, {q("Hit {n}"), q("Treffer {n}")}});
  EXPECT_EQ(L10n::templateCount(), 1);
  EXPECT_EQ(L10n::render(q("x: y")), q("x: y"));
  EXPECT_EQ(L10n::render(q("{a}: {b}")), q("{b} – {a}"));
}

TEST_F(L10nFixture, TheAnchorsAreTheWholeTextEvenBeforeALineBreak) {
  const auto t = L10nTemplate::parse(q("Hello {name}"), q("Hallo {name}"));
  const auto m = t.match(q("Hello Ana"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->value(q("name")), q("Ana"));
  // A template must cover the text from its first character; finding it further in is not a match.
  EXPECT_FALSE(t.match(q("Say Hello Ana")).has_value());
  // "." spans line breaks, and the end anchor is the end of the text.
  EXPECT_EQ(t.match(q("Hello A\nB"))->value(q("name")), q("A\nB"));
  const auto end = L10nTemplate::parse(q("{x} end"), q("{x}"));
  // In regular expressions a plain "$" may also match just before a final line break. This text
  // would slip through with it, so the end has to be the absolute end.
  EXPECT_FALSE(end.match(q("a end\n")).has_value());
}

TEST_F(L10nFixture, CacheIsEmptiedWholesaleWhenFull) {
  L10n::install(q("de"), {{q("Level {n} reached"), q("Stufe {n} erreicht")}});
  // The number makes each text distinct, so each takes its own cache entry. None of them has a
  // translation, which shows that misses are cached as well.
  for (int i = 0; i < L10n::kRenderCacheLimit; ++i) (void)L10n::render(QString::number(i) + q(" unknown"));
  // Reaching the limit does not empty the cache yet; the next new text does, and is then the sole
  // entry.
  EXPECT_EQ(L10n::renderCacheSize(), L10n::kRenderCacheLimit);
  (void)L10n::render(q("one more"));
  EXPECT_EQ(L10n::renderCacheSize(), 1);
}

TEST_F(L10nFixture, FillKeepsPlaceholdersWithoutValues) {
  // b has no value, so its placeholder stays readable in the result instead of turning into an
  // empty gap; both occurrences of a are filled.
  EXPECT_EQ(L10nTemplate::fill(q("{a} and {b} and {a}"), {{q("a"), q("1")}}), q("1 and {b} and 1"));
  // A name may not begin with a digit or a space. "{9x}" stays as it is even though a value for 9x
  // is supplied.
  EXPECT_EQ(L10nTemplate::fill(q("{ not a placeholder} {9x}"), {{q("9x"), q("no")}}), q("{ not a placeholder} {9x}"));
  EXPECT_TRUE(L10nTemplate::hasPlaceholders(q("a {_b1}")));
  EXPECT_FALSE(L10nTemplate::hasPlaceholders(q("a {1b}")));
}

TEST_F(L10nFixture, HostileTextsFinishAndFallBackToEnglish) {
  // Many lazy groups with literals that repeat throughout the text: the
  // classic shape of runaway backtracking.
  L10n::install(q("de"), {{q("a{w}a{x}a{y}a{z}a and more"), q("{w}{x}{y}{z}")},
                          {q("Level {n} reached"), q("Stufe {n} erreicht")}});
  // Every literal is there in order, so the expression itself runs and fails at the last character.
  const QString hostile = QString(q("a")).repeated(480) + q(" and more!");
  // The text ends in "!" while the template ends in "more", so there is no match, and the answer
  // must be the input itself.
  EXPECT_EQ(L10n::render(hostile), hostile);
  // By its shape this text fits "Level {n} reached", yet at more than 200000 characters it comes
  // back untranslated. The short text after it proves that the template still works.
  const QString huge = q("Level ") + QString(q("9")).repeated(200000) + q(" reached");
  EXPECT_EQ(L10n::render(huge), huge);
  EXPECT_EQ(L10n::render(q("Level 9 reached")), q("Stufe 9 erreicht"));
  // A capture is itself rendered, and here the text inside one "Level … reached" pair is again
  // such a text, 300 pairs deep. How much gets translated is left open; the call just has to
  // finish and return something.
  const QString nested = QString(q("Level ")).repeated(300) + q("1") + QString(q(" reached")).repeated(300);
  EXPECT_FALSE(L10n::render(nested).isEmpty());
}

TEST(GameLanguages, LookupAndDeviceLocales) {
  EXPECT_EQ(GameLanguages::all.size(), 16u);
  EXPECT_EQ(GameLanguages::byCode("de").englishName, "German");
  // Lookup by code is case-sensitive, and an unknown code yields English rather than an error.
  EXPECT_EQ(GameLanguages::byCode("DE").code, "en");
  // Device tags are treated more loosely than codes: the region is dropped after either "-" or
  // "_", and case is ignored, so "ZH_cn" gives zh. A language outside the table, such as sv, and
  // an empty tag both give English.
  const std::pair<const char*, const char*> cases[] = {
      {"pt-BR", "pt"}, {"pt_BR", "pt"}, {"en-GB", "en"}, {"sv-SE", "en"}, {"ZH_cn", "zh"}, {"", "en"}, {"hi", "hi"},
  };
  for (const auto& [tag, code] : cases) EXPECT_EQ(GameLanguages::forDeviceLocale(tag).code, code) << tag;
  // "in" and "iw" are the former codes for Indonesian and Hebrew that some platforms still report.
  // They must be replaced before the lookup, which knows Indonesian as "id".
  EXPECT_EQ(canonicalLanguageTag("in-ID"), "id-ID");
  EXPECT_EQ(canonicalLanguageTag("iw"), "he");
  EXPECT_EQ(GameLanguages::forDeviceLocale(canonicalLanguageTag("in_ID")).code, "id");
  EXPECT_EQ(scriptFontAsset(*scriptFontFamily(GameScript::japanese)), "assets/fonts/l10n/NotoSansJP-Regular.ttf");
  // Not every script has a font of its own to load, so the result has to be checked before it is
  // dereferenced.
  EXPECT_FALSE(scriptFontFamily(GameScript::thai).has_value());
}

struct LocaleFixture : ::testing::Test {
  MemoryPreferences prefs;
  std::string device = "en-US";
  // The French table is wrong on purpose: its value is a number, not a string.
  std::map<std::string, std::string> assets{
      {"assets/l10n/de.json", R"({"Settings": "Einstellungen"})"},
      {"assets/l10n/pt.json", R"({"Settings": "Configurações"})"},
      {"assets/l10n/ja.json", R"({"Settings": "設定"})"},
      {"assets/l10n/ko.json", R"({"Settings": "설정"})"},
      {"assets/l10n/fr.json", R"({"Settings": 3})"},
  };
  std::vector<std::string> reads;
  std::vector<std::string> fontLoads;
  std::vector<std::string> logs;
  bool fontFails = false;

  // The lambdas capture the fixture and look at its members when called. A test can therefore
  // change device, assets or fontFails after building a GameLocale and the next call sees it.
  GameLocaleServices services() {
    return {
        .preferences = &prefs,
        .deviceLocaleTag = [this] { return device; },
        .readTextAsset =
            [this](const std::string& path) {
              // Recorded before the lookup, so failed reads are listed too.
              reads.push_back(path);
              auto it = assets.find(path);
              if (it == assets.end()) throw std::runtime_error("not found: " + path);
              return it->second;
            },
        .loadFont =
            [this](const std::string& family, const std::string&) {
              // Recorded before the failure is raised, so the list counts attempts, not successes.
              fontLoads.push_back(family);
              if (fontFails) throw std::runtime_error("broken");
            },
        .debugLog = [this](const std::string& line) { logs.push_back(line); },
    };
  }
  // The set of loaded fonts is shared by all GameLocale objects; a font left over from another
  // test would suppress the load a test wants to see.
  void SetUp() override { GameLocale::forgetLoadedFontsForTests(); }
  void TearDown() override {
    L10n::install(q("en"), {});
    GameLocale::forgetLoadedFontsForTests();
  }
};

TEST_F(LocaleFixture, BootFollowsTheDeviceWithoutAStoredChoice) {
  device = "pt-BR";
  GameLocale locale(services());
  int told = 0;
  locale.addListener([&] { ++told; });
  locale.boot();
  EXPECT_EQ(locale.language().code, "pt");
  EXPECT_EQ(L10n::render(q("Settings")), q("Configurações"));
  EXPECT_EQ(told, 1);
  // A second boot asks the device again. Dutch is not in the table, so the Portuguese from the
  // first boot gives way to English.
  device = "nl-NL";
  locale.boot();
  EXPECT_EQ(locale.language().code, "en");
}

TEST_F(LocaleFixture, StoredCodeOutsideTheTableGivesEnglishAndStays) {
  prefs.setString(GameLocale::kPreferenceKey, "DE");
  GameLocale locale(services());
  locale.boot();
  EXPECT_EQ(locale.language().code, "en");
  // The unusable code is neither corrected nor removed; the language in effect and the stored
  // preference are separate things.
  EXPECT_EQ(prefs.getString(GameLocale::kPreferenceKey), "DE");
  EXPECT_EQ(locale.preference(), "DE");
}

TEST_F(LocaleFixture, ChoosingTheDeviceEntryRemovesTheStoredKey) {
  GameLocale locale(services());
  locale.choose("de");
  EXPECT_EQ(prefs.getString(GameLocale::kPreferenceKey), "de");
  EXPECT_EQ(L10n::languageCode(), q("de"));
  // No value stands for "follow the device". The key is removed rather than overwritten, so a
  // later start takes the device's language at that time, as the second object shows.
  locale.choose(std::nullopt);
  EXPECT_FALSE(prefs.containsKey(GameLocale::kPreferenceKey));
  EXPECT_EQ(locale.language().code, "en");
  GameLocale next(services());
  device = "de-AT";
  next.boot();
  EXPECT_EQ(next.language().code, "de");
}

TEST_F(LocaleFixture, EnglishReadsNoFileAndABadTableFallsBackToEnglish) {
  GameLocale locale(services());
  locale.choose("en");
  EXPECT_TRUE(reads.empty());
  locale.choose("fr");
  EXPECT_EQ(locale.language().code, "en");
  // The failure changes only the language in effect. The choice of French remains stored.
  EXPECT_EQ(locale.preference(), "fr");
  ASSERT_FALSE(logs.empty());
  // rfind with position 0 tests for a prefix; the rest of the line depends on the error's own
  // wording.
  EXPECT_EQ(logs.back().rfind("l10n: no table for fr: ", 0), 0u) << logs.back();
  locale.choose("it");  // no file at all
  EXPECT_EQ(locale.language().code, "en");
}

TEST_F(LocaleFixture, ScriptFontLoadsOnceAndRetriesAfterAFailure) {
  GameLocale locale(services());
  locale.choose("ja");
  locale.choose("de");
  locale.choose("ja");
  // Going back to Japanese finds the font already loaded, so three choices cause one load.
  EXPECT_EQ(fontLoads, (std::vector<std::string>{"NotoSansJP"}));
  GameLocale::forgetLoadedFontsForTests();
  fontFails = true;
  locale.choose("ko");
  locale.choose("ko");
  // One earlier load of the Japanese font plus two attempts at the Korean one. A failed family is
  // not marked as loaded, hence the second attempt.
  EXPECT_EQ(fontLoads.size(), 3u);
  EXPECT_EQ(logs.back(), "l10n: font NotoSansKR failed: broken");
  EXPECT_EQ(GameLocale::loadedFonts().count("NotoSansKR"), 0u);
}

TEST_F(LocaleFixture, LoadTableRejectsWhatIsNotAnObjectOfStrings) {
  assets["assets/l10n/es.json"] = "[1]";
  assets["assets/l10n/it.json"] = "{oops";
  // The copied function refers to the fixture, not to the temporary services object, so it stays
  // usable afterwards.
  const auto read = services().readTextAsset;
  EXPECT_THROW((void)GameLocale::loadTable(read, "es"), std::runtime_error);
  EXPECT_THROW((void)GameLocale::loadTable(read, "it"), std::runtime_error);
  EXPECT_THROW((void)GameLocale::loadTable(read, "fr"), std::runtime_error);
  const auto table = GameLocale::loadTable(read, "de");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].second, q("Einstellungen"));
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// Falls back to the working directory, so without the variable the tests must be started from the
// source root.
std::string sourceDir() {
  const char* dir = std::getenv("QUILL_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns a set because a translation may reorder or repeat placeholders; just the names have to
// agree.
std::set<QString> placeholdersOf(const QString& text) {
  std::set<QString> names;
  static const QRegularExpression pattern(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
  auto it = pattern.globalMatch(text);
  while (it.hasNext()) names.insert(it.next().captured(1));
  return names;
}

TEST(TranslationTables, EveryLanguageTranslatesTheSameTextsWithTheSamePlaceholders) {
  const auto read = [](const std::string& path) { return readFile(sourceDir() + "/" + path); };
  std::optional<std::set<QString>> keys;
  for (const auto& language : GameLanguages::all) {
    // English has no table, since its texts are the keys.
    if (language.code == "en") continue;
    const L10nTable table = GameLocale::loadTable(read, std::string(language.code));
    std::set<QString> these;
    for (const auto& [key, value] : table) {
      these.insert(key);
      EXPECT_FALSE(value.trimmed().isEmpty()) << language.code << ": " << key.toStdString();
      EXPECT_EQ(placeholdersOf(key), placeholdersOf(value)) << language.code << ": " << key.toStdString();
    }
    // The first table read becomes the reference and is compared with itself; later ones must have
    // exactly its keys, neither more nor fewer.
    if (!keys) keys = these;
    EXPECT_EQ(these, *keys) << language.code;
  }
  ASSERT_TRUE(keys.has_value());
  // The texts the code builds must be the tables' keys, verbatim.
  for (const auto& info : kLightingEffects) {
    EXPECT_TRUE(keys->count(QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size()))))
        << info.label;
    EXPECT_TRUE(
        keys->count(QString::fromUtf8(info.description.data(), static_cast<qsizetype>(info.description.size()))))
        << info.description;
  }
  // These arguments give sentences that are keys as they stand. Changing the wording in code
  // without changing the tables breaks the lookup, and this catches it.
  for (const std::string& text :
       {viewZoomHint(false), touchControlsCaption(ControlScheme::keyboard, MobileWalkControl::arrows),
        touchControlsCaption(ControlScheme::mobile, MobileWalkControl::arrows),
        touchControlsCaption(ControlScheme::mobile, MobileWalkControl::joystick), leaveButtonLabel(true),
        leaveButtonLabel(false), hotkeySpacingModel(2).label, logoutRejectedMessage(true, 0),
        logoutRejectedMessage(false, 0), *settingsExitBlockedMessage(false, false, 0, 1)}) {
    EXPECT_TRUE(keys->count(QString::fromStdString(text))) << text;
  }
}

TEST(TranslationTables, FilledSentencesRenderThroughTheirTemplates) {
  const auto read = [](const std::string& path) { return readFile(sourceDir() + "/" + path); };
  L10n::install(q("de"), GameLocale::loadTable(read, "de"));
  EXPECT_EQ(L10n::render(QString::fromStdString(viewZoomHint(true))),
            q("Verringern, um mehr von der Karte zu sehen (100 % = Standard, online bis 60 %)"));
  // The 2.5 passed in appears as 3 in the sentence.
  EXPECT_EQ(L10n::render(QString::fromStdString(logoutRejectedMessage(false, 2.5))),
            q("Abmelden noch nicht möglich. Warte 3 s, nachdem dich keine Monster mehr anvisieren."));
  // Guards against a key in the real table being so general that it captures a version text.
  EXPECT_EQ(L10n::render(q("Version 1.7.27+75")), q("Version 1.7.27+75"));
  // This test has no fixture to restore English for it.
  L10n::install(q("en"), {});
}

}  // namespace
}  // namespace quill::client
