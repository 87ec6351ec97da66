/*
 * Drives the states behind the character list and the create page, and the helpers for card texts
 * and delete confirmation, through closures in place of storage and server. A test calls a state,
 * answers the callback the state handed over, and then reads the state back. Listings wait in
 * `pendingList` until the test answers them, which lets it look at the loading phase or close the
 * page first; deletes and entries answer within the call. The closures point into the test's
 * `Services` object, so that object is declared before the state and outlives it.
 */
#include <gtest/gtest.h>

#include "components/ui/characters/character_screen_models.h"

namespace quill::client {
namespace {

CharacterSave saveNamed(const std::string& name) {
  CharacterSave s = CharacterSave::createNew(name, starterAppearance(CharacterSex::male), {}, sim::Timestamp{});
  // The id repeats the name, so the recorded ids can be compared with plain names.
  s.id = name;
  return s;
}

struct Services {
  // Holds the latest request only: each new listing replaces the callback of the one before.
  std::function<void(std::optional<CharacterListResult>, std::optional<std::string>)> pendingList;
  std::vector<std::string> removed;
  std::vector<std::string> played;
  // Read when a delete is asked for; left empty, the delete succeeds.
  std::optional<std::string> removeError;

  CharacterSelectServices make() {
    return {.list = [this](auto done) { pendingList = done; },
            .remove =
                [this](const CharacterSave& s, auto done) {
                  removed.push_back(s.id);
                  // Answers before remove() returns, so a test cannot see the busy phase of a
                  // delete.
                  done(removeError);
                },
            .play =
                [this](const CharacterSave& s, const std::optional<std::string>&, auto done) {
                  played.push_back(s.id);
                  done(std::nullopt);
                }};
  }
};

TEST(CharacterSelectState, LoadsShowsFailuresAndRetries) {
  Services services;
  auto state = std::make_shared<CharacterSelectState>(CharacterSelectMode::solo, services.make());
  state->reload();
  EXPECT_TRUE(state->loadingList());
  services.pendingList(std::nullopt, "Secure storage is unavailable: no keyring");
  EXPECT_FALSE(state->loadingList());
  EXPECT_EQ(state->listError(), "Secure storage is unavailable: no keyring");
  state->reload();
  EXPECT_TRUE(state->loadingList());
  // The old error goes as soon as the retry starts, not when its answer arrives.
  EXPECT_FALSE(state->listError());
  // One save was read and one id could not be. The readable one is still listed, and the notice
  // has to name the other.
  services.pendingList(CharacterListResult{{saveNamed("Mira")}, {"123_4"}}, std::nullopt);
  ASSERT_EQ(state->saves().size(), 1u);
  ASSERT_TRUE(state->unreadableNotice());
  EXPECT_NE(state->unreadableNotice()->find("123_4"), std::string::npos);
}

TEST(CharacterSelectState, AnAnswerAfterThePageClosedChangesNothing) {
  Services services;
  auto state = std::make_shared<CharacterSelectState>(CharacterSelectMode::solo, services.make());
  state->reload();
  state->close();
  services.pendingList(CharacterListResult{{saveNamed("Mira")}, {}}, std::nullopt);
  EXPECT_TRUE(state->saves().empty());
  // Still loading, because close() makes the late answer a no-op: it neither fills the list nor
  // ends the loading phase.
  EXPECT_TRUE(state->loadingList());
}

TEST(CharacterSelectState, MultiplayerDeleteIsBusyAndShowsItsFailure) {
  Services services;
  services.removeError = "Could not delete character.";
  auto state = std::make_shared<CharacterSelectState>(CharacterSelectMode::multiplayer, services.make());
  state->confirmedDelete(saveNamed("Mira"));
  EXPECT_EQ(services.removed, std::vector<std::string>{"Mira"});
  EXPECT_FALSE(state->busy());
  EXPECT_EQ(state->actionError(), "Could not delete character.");
  // Nothing here answers the listing, so the page stays in its loading phase while the delete's
  // error is already shown.
  EXPECT_TRUE(state->loadingList());
}

// A lost connection is said in red until the server answers a listing
// again; a listing the server answered straight after leaves it said.
TEST(CharacterSelectState, ALostConnectionIsNoLongerSaidOnceTheServerListsAgain) {
  Services services;
  CharacterSelectServices s = services.make();
  // Replaces the recording entry with one that fails at once; the listing still goes through
  // `services`.
  s.play = [](const CharacterSave&, const std::optional<std::string>&, auto done) {
    done(std::string("Disconnected from server"));
  };
  auto state = std::make_shared<CharacterSelectState>(CharacterSelectMode::multiplayer, std::move(s));
  state->play(saveNamed("Mira"));
  EXPECT_EQ(state->actionError(), "Disconnected from server");
  // No reload() was called by the test: the failed entry asked for this listing itself. As the
  // listing fails too, the message about the lost connection stays.
  services.pendingList(std::nullopt, "Could not reach the server.");  // the server is down
  EXPECT_EQ(state->actionError(), "Disconnected from server");
  state->reload();
  services.pendingList(CharacterListResult{{saveNamed("Mira")}, {}}, std::nullopt);  // and back
  // This listing follows a failed one, which shows the server came back, so the message is
  // cleared.
  EXPECT_FALSE(state->actionError());
  EXPECT_FALSE(state->listError());

  // The server never went away: the listing that follows the entry keeps its word.
  state->play(saveNamed("Mira"));
  // The first listing after the entry succeeds, with no failure between, so it proves no recovery
  // and must not wipe a message the player has hardly seen.
  services.pendingList(CharacterListResult{{saveNamed("Mira")}, {}}, std::nullopt);
  EXPECT_EQ(state->actionError(), "Disconnected from server");
}

// "Sign in to play co-op" is said of the account as it stood: signing in takes it away.
TEST(CharacterSelectState, SigningInTakesAwayWhatTheEntryWasToldWhileSignedOut) {
  Services services;
  bool signedIn = false;
  CharacterSelectServices s = services.make();
  // `signedIn` is captured by reference, so changing the local variable below changes what the
  // page reads.
  s.account = AccountAccess{.ready = [](std::function<void()> done) { done(); },
                            .signedIn = [&signedIn] { return signedIn; },
                            .logout = [](std::function<void()> done) { done(); },
                            .authServices = [] { return AuthPageServices{}; }};
  s.joinCoop = [](const CharacterSave&, const std::string&, auto done) {
    done(std::string("Sign in to your account to play co-op across machines"));
  };
  auto state = std::make_shared<CharacterSelectState>(CharacterSelectMode::solo, std::move(s));
  state->joinCoop(saveNamed("Mira"), "AB12");
  // A failed join asks for a listing just as a failed entry does, and its success leaves the
  // message in place.
  services.pendingList(CharacterListResult{{saveNamed("Mira")}, {}}, std::nullopt);
  EXPECT_EQ(state->actionError(), "Sign in to your account to play co-op across machines");
  signedIn = true;  // the account button's sign-in
  // The refresh finds the session turned to signed in, and that change removes the message.
  state->refreshSoloLogin();
  EXPECT_TRUE(state->soloSignedIn());
  EXPECT_FALSE(state->actionError());
}

TEST(CharacterCard, ShowsLevelClassAndSoloRates) {
  CharacterSave s = saveNamed("Mira");
  s.world.hunterClassId = "fireMage";
  s.world.xpMultiplier = 3;
  s.world.difficulty = GameDifficulty::hard;
  const CharacterCardText solo = characterCardText(s, true);
  EXPECT_EQ(solo.level, "Level 1");
  EXPECT_EQ(solo.hunterClass, "Fire Mage");
  ASSERT_TRUE(solo.worldRates);
  // rfind with position 0 matches only at the start, so this fixes the prefix and leaves the rest
  // of the text open.
  EXPECT_EQ(solo.worldRates->rfind("Hard difficulty", 0), 0u);
  EXPECT_FALSE(characterCardText(s, false).worldRates);
}

// The key of the main hand depends on the schema version: "1" in version 1 and "3" in version 0.
// The first two cases fill both keys, so reading the wrong one gives a wrong item instead of none.
// An empty main hand does not fall back to another slot, and a key that is no number is passed
// over.
TEST(CharacterCard, HoldsTheMainHandWeaponInEitherSlotNumbering) {
  struct Case {
    const char* what;
    std::int64_t schema;
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> equipment;
    std::optional<std::int64_t> weapon;
  };
  const Case cases[] = {
      {"main hand today", 1, {{"0", 100}, {"1", 8712}, {"3", 8715}}, 8712},
      {"main hand of an older save", 0, {{"1", 435}, {"3", 8776}}, 8776},
      {"empty main hand", 1, {{"1", std::nullopt}, {"2", 9001}}, std::nullopt},
      {"a key that is no number", 1, {{"hand", 435}}, std::nullopt},
      {"nothing worn", 1, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    CharacterSave save = saveNamed("Alda");
    // Cleared so that nothing createNew() may have put on can answer for the case.
    save.world.equipmentItemIds.clear();
    save.world.equipmentSlotSchemaVersion = c.schema;
    for (const auto& [key, id] : c.equipment) save.world.equipmentItemIds.insert_or_assign(key, id);
    EXPECT_EQ(characterCardWeapon(save).itemId, c.weapon) << c.what;
  }
  // This save keeps the schema version createNew() gave it. The element is stored under the same
  // slot key as the item, apart from the item id.
  CharacterSave wand = saveNamed("Brin");
  wand.world.equipmentItemIds.clear();
  wand.world.equipmentItemIds.insert_or_assign("1", 8715);
  wand.world.equipmentAttackElements.insert_or_assign("1", "ice");
  EXPECT_EQ(characterCardWeapon(wand).element, "ice");
}

TEST(DeleteConfirmation, NeedsTheExactNameAroundBlanks) {
  EXPECT_TRUE(deleteConfirmationMatches("Mira", "  Mira "));
  EXPECT_FALSE(deleteConfirmationMatches("Mira", "mira"));
  // A blank name would equal empty input once trimmed, so it is refused outright; otherwise an
  // untouched field would confirm the delete.
  EXPECT_FALSE(deleteConfirmationMatches("  ", ""));
}

TEST(CreateCharacterState, NameFailuresOpenThePopup) {
  auto state = std::make_shared<CreateCharacterState>(true);
  bool closed = false;
  // The name is still empty, so the callback that would close the page must not run.
  state->submit([&](const CreateCharacterDraft&) { closed = true; });
  EXPECT_FALSE(closed);
  EXPECT_EQ(state->popupTitle(), "Name required");
  EXPECT_EQ(state->popupMessage(), "Enter a name for your adventurer.");
  state->dismissPopup();
  // Two letters, one short of the minimum for a word.
  state->setName("Ed");
  state->submit([&](const CreateCharacterDraft&) { closed = true; });
  EXPECT_EQ(state->popupTitle(), "Invalid name");
  EXPECT_EQ(state->popupMessage(), "Each word needs at least 3 letters.");
}

TEST(CreateCharacterState, WeaponsWrapAndColoursSurviveASexChange) {
  auto state = std::make_shared<CreateCharacterState>(true);
  state->stepWeapon(-1);
  // Stepping back from index 0 lands on the last of twelve weapons, and one step on from 11
  // returns to 0.
  EXPECT_EQ(state->weaponIndex(), 11);
  state->stepWeapon(+1);
  EXPECT_EQ(state->weaponIndex(), 0);
  state->setRegionColor(0, 0x112233);
  state->setSex(CharacterSex::female);
  // Region 0 is the hair; its colour was picked before the change of sex and has to be carried
  // over.
  EXPECT_EQ(state->appearance().hairColor, 0x112233);
  EXPECT_EQ(state->appearance().bodyId, "red_mage_outfit");
}

TEST(CreateCharacterState, SoloDraftCarriesRatesAndMultiplayerDoesNot) {
  auto solo = std::make_shared<CreateCharacterState>(true);
  // Trimmed and given a capital, this becomes "Mira" in the draft.
  solo->setName(" mira  ");
  // Above the limit, so the draft carries 10.
  solo->setXpRate(40);
  solo->setDifficulty(GameDifficulty::easy);
  std::optional<CreateCharacterDraft> draft;
  // Without a create callback the draft is handed over within submit().
  solo->submit([&](const CreateCharacterDraft& d) { draft = d; });
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->name, "Mira");
  EXPECT_EQ(draft->xpMultiplier, 10);
  EXPECT_EQ(draft->difficulty, GameDifficulty::easy);

  std::function<void(std::optional<std::string>)> pending;
  auto online =
      std::make_shared<CreateCharacterState>(false, [&](const CreateCharacterDraft&, auto done) { pending = done; });
  online->setName("Mira");
  online->setXpRate(5);
  // The solo draft would otherwise still be there and break the check that a failed create hands
  // over nothing.
  draft.reset();
  online->submit([&](const CreateCharacterDraft& d) { draft = d; });
  EXPECT_TRUE(online->submitting());
  // Dropped while the first create is running, so this callback must not run even after that
  // create is answered.
  online->submit([&](const CreateCharacterDraft&) { FAIL() << "a second submit while one runs"; });
  pending(std::string(kNameTakenError));
  EXPECT_FALSE(draft);
  EXPECT_EQ(online->popupTitle(), "Name taken");
  EXPECT_FALSE(online->submitting());
  online->dismissPopup();
  online->submit([&](const CreateCharacterDraft& d) { draft = d; });
  // This is the callback of the new submit, which replaced the one answered with the error.
  pending(std::nullopt);
  ASSERT_TRUE(draft);
  // The rate of 5 set above is left out of a multiplayer draft, which keeps the neutral 1.
  EXPECT_EQ(draft->xpMultiplier, 1);
  EXPECT_EQ(draft->difficulty, GameDifficulty::normal);
}

}  // namespace
}  // namespace quill::client
