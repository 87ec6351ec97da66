// What the client shell hands to the screens: the spell table the hotbar, the
// cast path and the spell texts read once the content has loaded, and the
// account actions of the settings sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/app_shell.h"
#include "client/core/preferences.h"
#include "client/settings/settings_sheet_flows.h"
#include "components/ui/characters/account_screen_models.h"
#include "imports/catalog_bootstrap.h"
#include "imports/spell_balance.h"
#include "sim/spells/spell_catalog.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

TEST(ShellStart, TheSpellTableTakesTheBalancesNumbersOnceTheContentHasLoaded) {
  auto shell = std::make_unique<ClientShell>(
      ShellOptions{.dataFolder = dataFolder(), .preferences = std::make_unique<MemoryPreferences>()});
  shell->start();
  // The catalogs load on the first turn of the event loop.
  ASSERT_TRUE(testsupport::waitFor([] { return sim::CatalogBootstrap::isLoaded(); }));
  // Spells whose balance rows change the built-in numbers: the shown and
  // checked numbers must be the balance's, the ones the world charges.
  int compared = 0;
  for (const std::int64_t id : sim::Spells::tableOrder()) {
    const sim::SpellBalanceEntry* entry = sim::SpellBalanceData::entryFor(id);
    const sim::SpellDef* builtIn = sim::Spells::builtIn(id);
    const sim::SpellDef* shown = sim::Spells::def(id);
    ASSERT_NE(shown, nullptr) << id;
    if (entry == nullptr) {
      EXPECT_EQ(shown->manaCost, builtIn->manaCost) << id;
      continue;
    }
    if (entry->names(sim::SpellBalanceEntry::kManaCost)) {
      EXPECT_EQ(shown->manaCost, entry->manaCost) << id;
      if (entry->manaCost != builtIn->manaCost) ++compared;
    }
    if (entry->names(sim::SpellBalanceEntry::kCooldownSeconds)) {
      EXPECT_DOUBLE_EQ(shown->cooldownSeconds, entry->cooldownSeconds) << id;
    }
    if (entry->names(sim::SpellBalanceEntry::kRange)) {
      EXPECT_EQ(shown->range, entry->range) << id;
    }
    // The overlay never renames or re-kinds a spell.
    EXPECT_EQ(shown->name, builtIn->name) << id;
    EXPECT_EQ(shown->kind, builtIn->kind) << id;
  }
  // The content pack does retune costs, so the checks above compared real differences.
  EXPECT_GT(compared, 0);
  shell.reset();
}

TEST(ShellAccountActions, TheSheetsActionsReachTheAccountSessionAndADeletionShowsItsLocalDate) {
  ClientShell shell(ShellOptions{.dataFolder = dataFolder(), .preferences = std::make_unique<MemoryPreferences>()});
  QWidget over;
  {
    // No account service set up (solo play without one): the sheet gets none.
    SettingsSheetServices services;
    shell.installAccountActions(services, &over);
    EXPECT_FALSE(services.signIn);
    EXPECT_FALSE(services.logOut);
    EXPECT_FALSE(services.deleteAccount);
  }
  bool signedIn = true;
  int logouts = 0;
  std::vector<std::string> passwords;
  std::optional<std::string> answer;
  shell.accountAccess.ready = [](std::function<void()> done) { done(); };
  shell.accountAccess.signedIn = [&] { return signedIn; };
  shell.accountAccess.logout = [&](std::function<void()> done) {
    ++logouts;
    signedIn = false;
    done();
  };
  shell.accountAccess.authServices = [] { return AuthPageServices{}; };
  shell.accountAccess.deleteAccount = [&](const std::string& password,
                                          std::function<void(std::optional<std::string>)> done) {
    passwords.push_back(password);
    done(answer);
  };
  SettingsSheetServices services;
  shell.installAccountActions(services, &over);
  ASSERT_TRUE(services.signIn);
  ASSERT_TRUE(services.logOut);
  ASSERT_TRUE(services.deleteAccount);
  bool loggedOut = false;
  services.logOut([&] { loggedOut = true; });
  EXPECT_TRUE(loggedOut);
  EXPECT_EQ(logouts, 1);

  // Midday UTC is the same date in every time zone within 11 hours of it.
  answer = "2027-01-05T12:00:00.000Z";
  std::optional<DeletionDate> date;
  bool answered = false;
  services.deleteAccount("hunter2", [&](std::optional<DeletionDate> d) {
    answered = true;
    date = d;
  });
  EXPECT_EQ(passwords, (std::vector<std::string>{"hunter2"}));
  ASSERT_TRUE(answered);
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(SettingsSheetFlows::deletionScheduledText(*date),
            "Account deletion scheduled for 2027-01-05. Sign in within 30 days to cancel it.");
  // A refused deletion reaches the sheet as a failure, never as a date.
  answer.reset();
  answered = false;
  services.deleteAccount("wrong", [&](std::optional<DeletionDate> d) {
    answered = true;
    date = d;
  });
  ASSERT_TRUE(answered);
  EXPECT_FALSE(date.has_value());
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
