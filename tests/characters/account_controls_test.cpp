// The account controls of the screens before the game, without a display:
// making sure a player is signed in, the sign-in and sign-out buttons, and
// the solo page's account button.
#include <gtest/gtest.h>

#include "components/ui/characters/account_screen_models.h"
#include "components/ui/characters/character_screen_models.h"

namespace quill::client {
namespace {

// An account session as the screens see it: `ready` and `logout` answer when
// the test says so.
struct FakeAccount {
  bool signedIn = false;
  bool loaded = false;
  std::vector<std::function<void()>> waiting;
  std::vector<std::function<void()>> logouts;
  int logoutCalls = 0;

  AccountAccess access() {
    AccountAccess a;
    a.ready = [this](std::function<void()> done) {
      if (loaded) return done();
      waiting.push_back(std::move(done));
    };
    a.signedIn = [this] { return signedIn; };
    a.logout = [this](std::function<void()> done) {
      ++logoutCalls;
      logouts.push_back(std::move(done));
    };
    a.authServices = [] { return AuthPageServices{}; };
    return a;
  }
  void load() {
    loaded = true;
    auto w = std::move(waiting);
    waiting.clear();
    for (auto& f : w) f();
  }
  void finishLogout(bool stillSignedIn = false) {
    signedIn = stillSignedIn;
    auto l = std::move(logouts);
    logouts.clear();
    for (auto& f : l) f();
  }
};

struct SignInDialog {
  int opened = 0;
  std::function<void(bool)> answer;
  OpenSignIn open() {
    return [this](std::function<void(bool)> done) {
      ++opened;
      answer = std::move(done);
    };
  }
};

TEST(EnsureAccountSignedIn, ASignedInPlayerIsNotAskedAgain) {
  FakeAccount account{.signedIn = true, .loaded = true};
  SignInDialog dialog;
  std::optional<bool> result;
  ensureAccountSignedIn(account.access(), nullptr, dialog.open(), [&](bool r) { result = r; });
  EXPECT_EQ(result, true);
  EXPECT_EQ(dialog.opened, 0);
}

TEST(EnsureAccountSignedIn, TheAnswerIsTheSessionAfterTheDialog) {
  struct Case {
    const char* name;
    bool dialogResult;
    bool signedInAfter;
    bool expected;
  };
  for (const Case& c : {Case{"signed in", true, true, true},
                        // The service answered success but gave no token.
                        Case{"success without a token", true, false, false}, Case{"closed", false, false, false}}) {
    FakeAccount account{.loaded = true};
    SignInDialog dialog;
    std::optional<bool> result;
    ensureAccountSignedIn(
        account.access(), [] { return true; }, dialog.open(), [&](bool r) { result = r; });
    ASSERT_EQ(dialog.opened, 1) << c.name;
    EXPECT_FALSE(result) << c.name;
    account.signedIn = c.signedInAfter;
    dialog.answer(c.dialogResult);
    EXPECT_EQ(result, c.expected) << c.name;
  }
}

TEST(EnsureAccountSignedIn, ACallerGoneDuringTheWaitOpensNothing) {
  FakeAccount account;
  SignInDialog dialog;
  bool shown = true;
  std::optional<bool> result;
  ensureAccountSignedIn(
      account.access(), [&] { return shown; }, dialog.open(), [&](bool r) { result = r; });
  shown = false;
  account.load();
  EXPECT_EQ(result, false);
  EXPECT_EQ(dialog.opened, 0);
}

TEST(AccountButtonState, BuildsSignedOutUntilTheSessionLoads) {
  FakeAccount account{.signedIn = true};
  auto state = std::make_shared<AccountButtonState>(account.access());
  int notified = 0;
  Subscription sub(*state, [&] { ++notified; });
  state->load();
  EXPECT_FALSE(state->signedIn());
  account.load();
  EXPECT_TRUE(state->signedIn());
  EXPECT_EQ(notified, 1);
}

TEST(AccountButtonState, PressingSignOutTwiceSignsOutOnce) {
  FakeAccount account{.signedIn = true, .loaded = true};
  auto state = std::make_shared<AccountButtonState>(account.access());
  state->load();
  int loggedOut = 0;
  state->logout([&] { ++loggedOut; });
  state->logout([&] { ++loggedOut; });
  EXPECT_TRUE(state->busy());
  EXPECT_EQ(account.logoutCalls, 1);
  account.finishLogout();
  EXPECT_FALSE(state->busy());
  EXPECT_FALSE(state->signedIn());
  EXPECT_EQ(loggedOut, 1);
}

TEST(AccountButtonState, SignInCallsBackOnlyAfterASuccessAndNeverAfterClose) {
  FakeAccount account{.loaded = true};
  SignInDialog dialog;
  auto state = std::make_shared<AccountButtonState>(account.access());
  state->load();
  int signedIn = 0;
  state->signIn(dialog.open(), [&] { ++signedIn; });
  state->signIn(dialog.open(), [&] { ++signedIn; });
  EXPECT_EQ(dialog.opened, 1);
  EXPECT_TRUE(state->busy());
  dialog.answer(false);
  EXPECT_FALSE(state->busy());
  EXPECT_EQ(signedIn, 0);
  state->signIn(dialog.open(), [&] { ++signedIn; });
  account.signedIn = true;
  dialog.answer(true);
  EXPECT_EQ(signedIn, 1);
  EXPECT_TRUE(state->signedIn());

  // A button removed while its dialog is open neither rebuilds nor calls back.
  FakeAccount other{.loaded = true};
  auto gone = std::make_shared<AccountButtonState>(other.access());
  gone->signIn(dialog.open(), [&] { ++signedIn; });
  gone->close();
  other.signedIn = true;
  dialog.answer(true);
  EXPECT_EQ(signedIn, 1);
}

TEST(SoloAccountButton, SigningInAndOutTurnsTheButtonAlsoWhenSignOutFailed) {
  FakeAccount account;
  std::function<void(std::optional<CharacterListResult>, std::optional<std::string>)> list;
  CharacterSelectServices services{.list = [&](auto done) { list = done; }};
  services.account = account.access();
  auto state = std::make_shared<CharacterSelectState>(CharacterSelectMode::solo, services);
  ASSERT_TRUE(state->offersSoloAccount());
  state->reload();
  list(CharacterListResult{}, std::nullopt);
  EXPECT_FALSE(state->soloSignedIn());
  // The session loads signed in: the page learns it after the wait.
  account.signedIn = true;
  account.load();
  EXPECT_TRUE(state->soloSignedIn());

  state->soloLogout();
  EXPECT_TRUE(state->busy());
  // The request failed, but the local session ended all the same.
  account.finishLogout(false);
  EXPECT_FALSE(state->busy());
  EXPECT_FALSE(state->soloSignedIn());

  // Back from the sign-in page signed in.
  account.signedIn = true;
  state->refreshSoloLogin();
  EXPECT_TRUE(state->soloSignedIn());
}

TEST(SoloAccountButton, OnlySoloModeWithAnAccountOffersIt) {
  FakeAccount account;
  CharacterSelectServices with;
  with.account = account.access();
  EXPECT_FALSE(std::make_shared<CharacterSelectState>(CharacterSelectMode::multiplayer, with)->offersSoloAccount());
  EXPECT_FALSE(std::make_shared<CharacterSelectState>(CharacterSelectMode::solo, CharacterSelectServices{})
                   ->offersSoloAccount());
}

}  // namespace
}  // namespace quill::client
