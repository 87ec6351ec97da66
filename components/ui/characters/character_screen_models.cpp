/*
 * Keeps what the character pages show as plain fields and changes them by calling the injected
 * services. A service answer arrives in a callback that holds a weak pointer and returns when the
 * state is gone or closed; otherwise it stores the outcome and the page redraws from the getters.
 * Deletes, plays and joins share actionDone, which frees the page and lists again, and a finished
 * listing is followed by a look at the sign-in state. The creation form collects values as they
 * are picked and judges the name at submit.
 */
#include "components/ui/characters/character_screen_models.h"

#include "save/character_name.h"
#include "sim/core/numbers.h"
#include "sim/items/gear_rules.h"
#include "sim/progression/hunter_class.h"

namespace quill::client {
namespace {

// The early return keeps npos away from substr, which would throw. In "  Ana " the first kept
// index is 2 and the last 4, so 4 - 2 + 1 = 3 characters remain.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string CharacterSelectState::subtitle() const {
  return _mode == CharacterSelectMode::solo ? "Each adventurer keeps their own world and story."
                                            : "Server characters are stored on your account.";
}

void CharacterSelectState::reload() {
  _loadingList = true;
  _listError.reset();
  notifyListeners();
  // weak_from_this needs a shared_ptr owner; without one the lock below fails and the answer is
  // dropped.
  std::weak_ptr<CharacterSelectState> weak = weak_from_this();
  _services.list([weak](std::optional<CharacterListResult> result, std::optional<std::string> error) {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    self->_loadingList = false;
    if (!result) {
      self->_listError = error.value_or("Could not load characters.");
      // Remembered so that the next listing that works also clears the action error. The saves of
      // the last good listing stay in the field.
      self->_listFailedSinceAction = true;
    } else {
      // A listing that comes back after one that could not reach the
      // server says it is there again: what the last entry ran into (a lost
      // connection, a server down) is over.
      if (self->_listFailedSinceAction) self->_actionError.reset();
      self->_listFailedSinceAction = false;
      self->_saves = std::move(result->saves);
      self->_unreadableNotice.reset();
      if (const auto n = result->unreadableIds.size(); n > 0) {
        std::string ids;
        for (const auto& id : result->unreadableIds) ids += (ids.empty() ? "" : ", ") + id;
        self->_unreadableNotice = (n == 1 ? std::string("1 save could not be opened (")
                                          : std::to_string(n) + " saves could not be opened (") +
                                  ids + "). It is kept unchanged.";
      }
    }
    self->notifyListeners();
    // Runs after a failed listing too, and after the notify, so the list does not wait for the
    // account.
    self->refreshSoloLogin();
  });
}

void CharacterSelectState::refreshSoloLogin() {
  if (!offersSoloAccount()) return;
  std::weak_ptr<CharacterSelectState> weak = weak_from_this();
  _services.account.ready([weak] {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    const bool now = self->_services.account.signedIn();
    // An unchanged answer ends here, so it neither wipes the action error nor redraws the page.
    if (now == self->_soloSignedIn) return;
    self->_soloSignedIn = now;
    // What an entry was told before ("sign in to play co-op") was said of
    // the account as it stood then.
    self->_actionError.reset();
    self->notifyListeners();
  });
}

void CharacterSelectState::soloLogout() {
  if (_busy || !offersSoloAccount()) return;
  _busy = true;
  notifyListeners();
  std::weak_ptr<CharacterSelectState> weak = weak_from_this();
  _services.account.logout([weak] {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    self->_busy = false;
    // Read back instead of assumed false: after a failed sign-out the page shows whatever the
    // account now reports.
    self->_soloSignedIn = self->_services.account.signedIn();
    self->notifyListeners();
  });
}

std::function<void(std::optional<std::string>)> CharacterSelectState::actionDone() {
  std::weak_ptr<CharacterSelectState> weak = weak_from_this();
  return [weak](std::optional<std::string> error) {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    self->_busy = false;
    if (error) self->_actionError = *error;
    // Must come before reload: with the flag still set, a listing that succeeds would wipe the
    // error stored just above.
    self->_listFailedSinceAction = false;
    self->notifyListeners();
    self->reload();
  };
}

void CharacterSelectState::confirmedDelete(const CharacterSave& save) {
  // A solo delete does not raise the busy flag; the list follows when the answer comes.
  if (_mode == CharacterSelectMode::multiplayer) {
    _busy = true;
    _actionError.reset();
    notifyListeners();
  }
  _services.remove(save, actionDone());
}

void CharacterSelectState::play(const CharacterSave& save, const std::optional<std::string>& startingLandId) {
  if (_busy) return;
  _actionError.reset();
  // The busy flag is not raised here: an entry that has to wait uses markBusy, and actionDone
  // lowers the flag.
  _services.play(save, startingLandId, actionDone());
}

void CharacterSelectState::joinCoop(const CharacterSave& save, const std::string& code) {
  if (_busy || !offersCoopJoin()) return;
  std::string trimmed;
  // Blanks go from the middle too: " AB 12" becomes "AB12". A code of blanks alone is refused
  // before the page turns busy.
  for (const char ch : code) {
    if (ch != ' ' && ch != '\t') trimmed += ch;
  }
  if (trimmed.empty()) {
    _actionError = "Enter a room code first";
    notifyListeners();
    return;
  }
  _actionError.reset();
  _busy = true;
  notifyListeners();
  _services.joinCoop(save, trimmed, actionDone());
}

void CharacterSelectState::markBusy() {
  if (_busy || _closed) return;
  _busy = true;
  notifyListeners();
}

CharacterCardText characterCardText(const CharacterSave& save, bool showWorldRates) {
  CharacterCardText text;
  text.name = save.name;
  text.level = "Level " + std::to_string(save.world.level());
  // A view into the save's own string, valid while the save is; a missing id goes on as nullopt.
  const std::optional<std::string_view> classId =
      save.world.hunterClassId ? std::optional<std::string_view>(*save.world.hunterClassId) : std::nullopt;
  text.hunterClass = std::string(sim::hunterClassDisplayName(sim::hunterClassFromId(classId)));
  if (showWorldRates) text.worldRates = worldRatesDetailLabel(save.world.worldRates());
  if (save.id.starts_with("coop-")) text.coopCopy = "Co-op copy";
  return text;
}

bool deleteConfirmationMatches(const std::string& name, const std::string& typed) {
  const std::string wanted = trimmed(name);
  // Case counts, outer blanks do not: " Ana" matches "Ana", "ana" does not. A name of blanks alone
  // matches nothing, so an empty field cannot confirm it.
  return !wanted.empty() && trimmed(typed) == wanted;
}

void CreateCharacterState::setSex(CharacterSex sex) {
  _sex = sex;
  // Starts from the new sex's starter look and passes the current one for its colours, so picked
  // colours survive the switch.
  _appearance = withColorsOf(starterAppearance(sex), _appearance);
  notifyListeners();
}

void CreateCharacterState::setRegionColor(int region, std::optional<std::int64_t> rgb) {
  // Regions in the form's order: hair, eyes, skin, robe, decal, shoes.
  std::optional<std::int64_t>* slots[] = {&_appearance.hairColor, &_appearance.eyeColor,   &_appearance.skinColor,
                                          &_appearance.robeColor, &_appearance.decalColor, &_appearance.shoeColor};
  // Checked before the array is indexed: 3 is the robe, while -1 and 6 change nothing and notify
  // nobody. regionColor must list the regions in the same order.
  if (region < 0 || region >= 6) return;
  *slots[region] = rgb;
  notifyListeners();
}

std::optional<std::int64_t> CreateCharacterState::regionColor(int region) const {
  const std::optional<std::int64_t> colors[] = {_appearance.hairColor, _appearance.eyeColor,   _appearance.skinColor,
                                                _appearance.robeColor, _appearance.decalColor, _appearance.shoeColor};
  if (region < 0 || region >= 6) return std::nullopt;
  return colors[region];
}

void CreateCharacterState::stepWeapon(int delta) {
  // Wraps at both ends: from 0 a step of -1 gives kCount - 1, where plain % would give -1.
  _weaponIndex = sim::positiveMod(_weaponIndex + delta, StartingWeapon::kCount);
  notifyListeners();
}

void CreateCharacterState::setXpRate(std::int64_t rate) {
  const std::int64_t clamped = sim::WorldRates::clampMultiplier(rate);
  // Compared after clamping, so a value past the limit does not redraw the form once the limit is
  // reached.
  if (clamped == _xpRate) return;
  _xpRate = clamped;
  notifyListeners();
}

void CreateCharacterState::setDropRate(std::int64_t rate) {
  const std::int64_t clamped = sim::WorldRates::clampMultiplier(rate);
  if (clamped == _dropRate) return;
  _dropRate = clamped;
  notifyListeners();
}

void CreateCharacterState::setDifficulty(GameDifficulty difficulty) {
  _difficulty = difficulty;
  notifyListeners();
}

std::string CreateCharacterState::difficultyHint() const {
  switch (_difficulty) {
    case GameDifficulty::easy:
      return "4x faster health and mana regeneration.";
    case GameDifficulty::hard:
      return "4x slower health and mana regeneration.";
    case GameDifficulty::normal:
      break;
  }
  return "Standard health and mana regeneration.";
}

void CreateCharacterState::showError(const std::string& title, const std::string& message) {
  if (_closed) return;
  // Lowered here so that the form can be submitted again after a refusal.
  _submitting = false;
  _popupTitle = title;
  _popupMessage = message;
  notifyListeners();
}

void CreateCharacterState::dismissPopup() {
  _popupTitle.reset();
  _popupMessage.reset();
  notifyListeners();
}

void CreateCharacterState::submit(std::function<void(const CreateCharacterDraft&)> closeWith) {
  if (_submitting) return;
  const CharacterNameParse parsed = CharacterName::parse(_name);
  if (!parsed.name) {
    const std::string error = parsed.error.value_or("invalid name");
    // Matched by the parser's exact wording; other texts go out under "Invalid name".
    if (error == "Name required") return showError("Name required", "Enter a name for your adventurer.");
    return showError("Invalid name", error);
  }
  // Without the rate controls the draft carries 1, 1 and normal, whatever the fields hold.
  const CreateCharacterDraft draft{
      .name = *parsed.name,
      .sex = _sex,
      .colors = _appearance,
      .startingWeaponIndex = _weaponIndex,
      .xpMultiplier = _showWorldRates ? sim::WorldRates::clampMultiplier(_xpRate) : 1,
      .dropRateMultiplier = _showWorldRates ? sim::WorldRates::clampMultiplier(_dropRate) : 1,
      .difficulty = _showWorldRates ? _difficulty : GameDifficulty::normal,
  };
  if (!_onCreate) return closeWith(draft);
  _submitting = true;
  notifyListeners();
  std::weak_ptr<CreateCharacterState> weak = weak_from_this();
  // The callback owns a copy of the draft, so edits made while the answer is pending do not alter
  // what closes the form.
  _onCreate(draft, [weak, draft, closeWith = std::move(closeWith)](std::optional<std::string> error) {
    auto self = weak.lock();
    if (!self || self->_closed) return;
    if (error) {
      if (*error == kNameTakenError) return self->showError("Name taken", kNameTakenError);
      return self->showError("Could not create character", *error);
    }
    self->_submitting = false;
    closeWith(draft);
  });
}

CardWeapon characterCardWeapon(const CharacterSave& save) {
  // The main hand is slot 1 in today's numbering; older saves number it
  // differently and are read through their schema.
  constexpr std::int64_t kMainHand = 1;
  const CharacterWorldState& w = save.world;
  for (const auto& [key, id] : w.equipmentItemIds) {
    if (!id) continue;
    std::optional<std::int64_t> slot;
    try {
      slot = sim::GearSlots::resolveSavedSlot(std::stoll(key), w.equipmentSlotSchemaVersion);
    } catch (const std::exception&) {
      continue;  // a key that is no number names no slot
    }
    // An unresolved slot is an empty optional, which also differs from 1 and is skipped.
    if (slot != kMainHand) continue;
    CardWeapon weapon{.itemId = id, .element = std::nullopt};
    // Looked up by the raw saved key, not by the resolved slot number.
    if (const auto it = w.equipmentAttackElements.find(key); it != w.equipmentAttackElements.end()) {
      weapon.element = it->second;
    }
    return weapon;
  }
  return {};
}

}  // namespace quill::client
