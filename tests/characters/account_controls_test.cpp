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
  // access() reads this flag at each call, so a test can set it after the state was built and the
  // state sees the new value the next time it asks.
  bool signedIn = false;
  bool loaded = false;
  std::vector<std::function<void()>> waiting;
  std::vector<std::function<void()>> logouts;
  // Counted apart from `logouts`, because finishLogout() empties that list.
  int logoutCalls = 0;

  // The closures hold a pointer to this object, so the FakeAccount must outlive each state built
  // from its access and must not be moved meanwhile.
  AccountAccess access() {
    AccountAccess a;
    a.ready = [this](std::function<void()> done) {
      // Once loaded, the answer comes inside the call itself; before that it is kept until load().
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
    // Set before the callbacks run, so one that calls `ready` again is answered at once instead of
    // being queued.
    loaded = true;
    // The list is taken out first, since a callback may add to `waiting` and that would invalidate
    // the loop's iterators.
    auto w = std::move(waiting);
    waiting.clear();
    for (auto& f : w) f();
  }
  void finishLogout(bool stillSignedIn = false) {
    // The session changes before the callbacks run, because they take no argument and can learn
    // the outcome only by asking signedIn().
    signedIn = stillSignedIn;
    auto l = std::move(logouts);
    logouts.clear();
    for (auto& f : l) f();
  }
};

// Stands in for the sign-in dialog: it counts openings and keeps the latest callback, which the
// test calls with the dialog's result. Opening it again replaces the earlier callback.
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
  // No "still shown" check is passed here, so the call has to cope with an empty one.
  ensureAccountSignedIn(account.access(), nullptr, dialog.open(), [&](bool r) { result = r; });
  EXPECT_EQ(result, true);
  EXPECT_EQ(dialog.opened, 0);
}

// The dialog's own result is not trusted: in the second case it reports true while the session
// stays signed out, and the answer must be false.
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
    // Tests that the optional is empty, meaning no answer yet. An early answer of false would hold
    // a value and fail here.
    EXPECT_FALSE(result) << c.name;
    // The session has to change before the dialog answers, as it is read at that moment.
    account.signedIn = c.signedInAfter;
    dialog.answer(c.dialogResult);
    EXPECT_EQ(result, c.expected) << c.name;
  }
}

// The account is not loaded, so the request is queued and the page can go away before load() runs
// it. The caller still gets an answer, false, rather than silence.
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

// The fake says signed in from the start, but the button may not show that before `ready` answers.
// The load then brings exactly one notification.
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
  // Falls in the time the first request is still open, since the fake answers only in
  // finishLogout(). It is dropped together with its callback, so `loggedOut` ends at 1 and not 2.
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
  // Ignored while the first dialog is open, which is why `opened` stays at 1.
  state->signIn(dialog.open(), [&] { ++signedIn; });
  EXPECT_EQ(dialog.opened, 1);
  EXPECT_TRUE(state->busy());
  dialog.answer(false);
  EXPECT_FALSE(state->busy());
  EXPECT_EQ(signedIn, 0);
  // A closed dialog clears busy, so the button can be pressed again.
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
  // Still the 1 from the earlier sign-in: the success reported after close() adds nothing.
  EXPECT_EQ(signedIn, 1);
}

TEST(SoloAccountButton, SigningInAndOutTurnsTheButtonAlsoWhenSignOutFailed) {
  FakeAccount account;
  std::function<void(std::optional<CharacterListResult>, std::optional<std::string>)> list;
  // The listing is held in `list` until the test answers it, so the page's list and its session
  // can finish in either order.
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

  // The answer to a logout carries no success flag, so the page has to read the session again to
  // know which button to show.
  state->soloLogout();
  EXPECT_TRUE(state->busy());
  // The request failed, but the local session ended all the same.
  account.finishLogout(false);
  EXPECT_FALSE(state->busy());
  EXPECT_FALSE(state->soloSignedIn());

  // Back from the sign-in page signed in.
  account.signedIn = true;
  // Assigning the fake's flag tells nobody; this call is what makes the page look again.
  state->refreshSoloLogin();
  EXPECT_TRUE(state->soloSignedIn());
}

// Each expectation takes away one of the two conditions: first solo mode, then the account.
TEST(SoloAccountButton, OnlySoloModeWithAnAccountOffersIt) {
  FakeAccount account;
  CharacterSelectServices with;
  with.account = account.access();
  EXPECT_FALSE(std::make_shared<CharacterSelectState>(CharacterSelectMode::multiplayer, with)->offersSoloAccount());
  EXPECT_FALSE(std::make_shared<CharacterSelectState>(CharacterSelectMode::solo, CharacterSelectServices{})
                   ->offersSoloAccount());
}

// Fields not named here keep the defaults of ClusterRow, and the card texts below rely on them: a
// loot rate of 1 and a cluster that is online.
ClusterRow cluster(const char* id, const char* name, bool isDefault = false) {
  return {.id = id, .name = name, .isDefault = isDefault};
}

std::vector<std::string> accountControlsIdsOf(const std::vector<ClusterRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

TEST(ClusterSelection, EasyFirstThenNormalWithTheDefaultFirstThenHard) {
  const std::vector<ClusterRow> listed = {cluster("c1", "Hardcore"), cluster("c2", "Second"),
                                          cluster("default", "Classic", true), cluster("c4", "Easy Street")};
  // "Easy Street" moves from last to first and "Hardcore" from first to last. Between them
  // "Classic" passes "Second" through its default flag, though it was listed later.
  EXPECT_EQ(accountControlsIdsOf(orderClusters(listed)), (std::vector<std::string>{"c4", "default", "c2", "c1"}));
  // Easy is tested first, in any case, over the name and the id together.
  EXPECT_EQ(clusterDifficulty(cluster("HARD-1", "EASY going")), ClusterDifficulty::easy);
  // The name says nothing about difficulty here, so the word is found in the id.
  EXPECT_EQ(clusterDifficulty(cluster("x-hard", "Plain")), ClusterDifficulty::hard);
  EXPECT_EQ(clusterDifficulty(cluster("x", "Plain")), ClusterDifficulty::normal);
}

TEST(ClusterSelection, CardTexts) {
  ClusterRow one = cluster("c", "Hard Rock");
  one.worlds = 1;
  one.xpRate = 2;
  one.regenRate = 1.5;
  EXPECT_EQ(clusterSubtitle(one), "1 world");
  // Whole rates print without decimals and 1.5 keeps its one. "Hard" comes from the name "Hard
  // Rock", as no difficulty was set.
  EXPECT_EQ(clusterRatesLabel(one), "XP 2x · Loot 1x · Hard · Regen 1.5x");
  EXPECT_EQ(clusterAccent(one), 0xC45C5Cu);
  one.worlds = 3;
  EXPECT_EQ(clusterSubtitle(one), "3 worlds");
  one.online = false;
  EXPECT_EQ(clusterSubtitle(one), "Offline");
  // Being offline wins over difficulty: the same hard cluster had another accent while online.
  EXPECT_EQ(clusterAccent(one), 0xC4B49Au);
  EXPECT_EQ(clusterAccent(cluster("e", "easy")), 0x7FCB8Au);
  EXPECT_EQ(clusterAccent(cluster("n", "Plain")), 0xD4A84Bu);
}

TEST(ClusterSelection, AFirstLoadOfAtMostOneClusterGoesStraightOn) {
  struct Case {
    const char* name;
    std::vector<ClusterRow> listed;
    bool skipSingle;
    std::optional<std::string> skippedTo;
    std::size_t shown;
  };
  const Case cases[] = {
      {"none listed: the built-in default cluster", {}, true, "default", 0},
      {"one listed", {cluster("solo", "Only")}, true, "solo", 0},
      {"two listed", {cluster("a", "A"), cluster("b", "B")}, true, std::nullopt, 2},
      // A refresh of a page already shown never skips.
      {"a refresh of none", {}, false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::optional<ClusterRow> skipped;
    // The listing answers inside load(), so the outcome can be checked on the next line without
    // waiting.
    auto state = std::make_shared<ClusterSelectionState>([&](auto done) { done(c.listed, std::nullopt); },
                                                         [&](const ClusterRow& row) { skipped = row; });
    state->load(c.skipSingle);
    EXPECT_EQ(skipped ? std::optional<std::string>(skipped->id) : std::nullopt, c.skippedTo) << c.name;
    // A cluster that is skipped to is not kept in the list, so one listed cluster still gives a
    // count of 0.
    EXPECT_EQ(state->clusters().size(), c.shown) << c.name;
    // With nothing listed, the row handed over cannot come from the listing, so its name is
    // checked as well as its id.
    if (skipped && c.listed.empty()) {
      EXPECT_EQ(skipped->name, "Classic") << c.name;
    }
  }
}

// A failure must not pass for an empty listing, which under load(true) would go on to the default
// cluster. No skip callback is given, so there is none to call.
TEST(ClusterSelection, AFailedLoadShowsItsText) {
  auto state = std::make_shared<ClusterSelectionState>(
      [](auto done) { done(std::nullopt, "Could not load clusters."); }, nullptr);
  state->load(true);
  EXPECT_FALSE(state->loading());
  EXPECT_EQ(state->error(), "Could not load clusters.");
}

}  // namespace
}  // namespace quill::client
