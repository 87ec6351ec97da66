#pragma once
// The logic of the character screens without widgets: the character list,
// the creation form and the delete confirmation. Each takes its services as
// functions, so tests drive them without a display or a store.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "components/ui/characters/account_screen_models.h"
#include "save/character_save.h"
#include "save/starting_weapon.h"

namespace quill::client {

enum class CharacterSelectMode { solo, multiplayer };

struct CharacterListResult {
  std::vector<CharacterSave> saves;
  // Saves kept in storage that did not open; the page names them.
  std::vector<std::string> unreadableIds;
};

struct CharacterSelectServices {
  std::function<void(std::function<void(std::optional<CharacterListResult>, std::optional<std::string>)>)> list;
  std::function<void(const CharacterSave&, std::function<void(std::optional<std::string>)>)> remove;
  // Plays the save (a new character with the land it chose to live in);
  // `done` runs when the game view closes, with the error that kept it from
  // opening, if any.
  std::function<void(const CharacterSave&, const std::optional<std::string>& startingLandId,
                     std::function<void(std::optional<std::string>)>)>
      play;
  // Solo mode's account button; without it the page shows none.
  AccountAccess account;
  // Solo mode's co-op join: the save enters the room of the code; `done`
  // as play's. Without it the page offers no join.
  std::function<void(const CharacterSave&, const std::string& code, std::function<void(std::optional<std::string>)>)>
      joinCoop;
};

class CharacterSelectState : public Notifier, public std::enable_shared_from_this<CharacterSelectState> {
 public:
  CharacterSelectState(CharacterSelectMode mode, CharacterSelectServices services)
      : _mode(mode), _services(std::move(services)) {}

  void reload();
  void confirmedDelete(const CharacterSave& save);
  void play(const CharacterSave& save, const std::optional<std::string>& startingLandId = std::nullopt);
  // Enters a friend's co-op room by its code with the save.
  void joinCoop(const CharacterSave& save, const std::string& code);
  [[nodiscard]] bool offersCoopJoin() const {
    return _mode == CharacterSelectMode::solo && static_cast<bool>(_services.joinCoop);
  }
  // An entry that waits on the page (a server or co-op connection, and its
  // play): the page's buttons rest until the entry's answer comes.
  void markBusy();
  // Solo mode's account button: whether an account is signed in, read again
  // after the stored session loaded; signing out keeps the page busy until
  // it ends, also when the request failed.
  void refreshSoloLogin();
  void soloLogout();
  [[nodiscard]] bool offersSoloAccount() const {
    return _mode == CharacterSelectMode::solo && _services.account.available();
  }
  [[nodiscard]] bool soloSignedIn() const { return _soloSignedIn; }
  // The page is gone: answers that arrive later change nothing.
  void close() { _closed = true; }

  [[nodiscard]] CharacterSelectMode mode() const { return _mode; }
  [[nodiscard]] const std::vector<CharacterSave>& saves() const { return _saves; }
  [[nodiscard]] bool loadingList() const { return _loadingList; }
  [[nodiscard]] const std::optional<std::string>& listError() const { return _listError; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<std::string>& actionError() const { return _actionError; }
  // "1 save could not be opened ..." when the listing named unreadable saves.
  [[nodiscard]] const std::optional<std::string>& unreadableNotice() const { return _unreadableNotice; }
  [[nodiscard]] std::string subtitle() const;

 private:
  // The answer to a delete, a play or a co-op join: the page is free again,
  // shows the error if any, and lists the characters anew.
  [[nodiscard]] std::function<void(std::optional<std::string>)> actionDone();

  CharacterSelectMode _mode;
  CharacterSelectServices _services;
  std::vector<CharacterSave> _saves;
  bool _loadingList = true;
  std::optional<std::string> _listError;
  bool _busy = false;
  std::optional<std::string> _actionError;
  // A listing failed since the last entry's answer.
  bool _listFailedSinceAction = false;
  std::optional<std::string> _unreadableNotice;
  bool _soloSignedIn = false;
  bool _closed = false;
};

// What a card shows of a save.
struct CharacterCardText {
  std::string name;
  std::string level;
  std::string hunterClass;
  std::optional<std::string> worldRates;
  // A character that played as a guest in a friend's co-op world is kept
  // apart from its solo save: its card says so.
  std::optional<std::string> coopCopy;
};
[[nodiscard]] CharacterCardText characterCardText(const CharacterSave& save, bool showWorldRates);

// The weapon a card shows in the character's hand: the main hand's item and
// its attack element, read through the save's slot numbering.
struct CardWeapon {
  std::optional<std::int64_t> itemId;
  std::optional<std::string> element;
};
[[nodiscard]] CardWeapon characterCardWeapon(const CharacterSave& save);

[[nodiscard]] bool deleteConfirmationMatches(const std::string& name, const std::string& typed);

class CreateCharacterState : public Notifier, public std::enable_shared_from_this<CreateCharacterState> {
 public:
  using OnCreate = std::function<void(const CreateCharacterDraft&, std::function<void(std::optional<std::string>)>)>;
  // `onCreate` absent: the form closes with the draft at once.
  CreateCharacterState(bool showWorldRates, OnCreate onCreate = nullptr)
      : _showWorldRates(showWorldRates), _onCreate(std::move(onCreate)) {}

  void setName(const std::string& typed) { _name = typed; }
  void setSex(CharacterSex sex);
  void setRegionColor(int region, std::optional<std::int64_t> rgb);
  // A region's colour in the form's order; none: the outfit's own.
  [[nodiscard]] std::optional<std::int64_t> regionColor(int region) const;
  void stepWeapon(int delta);
  void setXpRate(std::int64_t rate);
  void setDropRate(std::int64_t rate);
  void setDifficulty(GameDifficulty difficulty);
  // Runs the checks and, when they pass, `onCreate`; `closeWith` gets the
  // draft when the form may close.
  void submit(std::function<void(const CreateCharacterDraft&)> closeWith);
  void dismissPopup();
  void close() { _closed = true; }

  [[nodiscard]] const std::string& name() const { return _name; }
  [[nodiscard]] CharacterSex sex() const { return _sex; }
  [[nodiscard]] const CharacterPieceAppearance& appearance() const { return _appearance; }
  [[nodiscard]] std::int64_t weaponIndex() const { return _weaponIndex; }
  [[nodiscard]] std::int64_t xpRate() const { return _xpRate; }
  [[nodiscard]] std::int64_t dropRate() const { return _dropRate; }
  [[nodiscard]] GameDifficulty difficulty() const { return _difficulty; }
  [[nodiscard]] bool submitting() const { return _submitting; }
  [[nodiscard]] bool showWorldRates() const { return _showWorldRates; }
  [[nodiscard]] const std::optional<std::string>& popupTitle() const { return _popupTitle; }
  [[nodiscard]] const std::optional<std::string>& popupMessage() const { return _popupMessage; }
  [[nodiscard]] std::string difficultyHint() const;

 private:
  void showError(const std::string& title, const std::string& message);

  bool _showWorldRates;
  OnCreate _onCreate;
  std::string _name;
  CharacterSex _sex = CharacterSex::male;
  CharacterPieceAppearance _appearance = starterAppearance(CharacterSex::male);
  std::int64_t _weaponIndex = 0;
  std::int64_t _xpRate = 1;
  std::int64_t _dropRate = 1;
  GameDifficulty _difficulty = GameDifficulty::normal;
  bool _submitting = false;
  std::optional<std::string> _popupTitle;
  std::optional<std::string> _popupMessage;
  bool _closed = false;
};

inline constexpr const char* kNameTakenError = "That name is already taken. Choose another.";

}  // namespace quill::client
