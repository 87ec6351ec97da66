#pragma once
// The character list: a thin widget over `CharacterSelectState`, with the
// create dialog, the save cards and the delete confirmation.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "components/ui/characters/character_screen_models.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quill::client {

class AppearanceColorPickerRow;
class GameUiSettings;
class ElidedLabel;
class FormOption;
class RateSliderRow;
class StartingWeaponIcon;
class LayeredCharacterPreview;
class L10nScope;
class UiButton;
class UiText;

struct CharacterSelectPageServices {
  CharacterSelectServices state;
  // Creates from a draft: solo stores the save, multiplayer asks the account
  // service (inside the dialog, so a taken name keeps it open).
  // Solo creation gets the chosen land to settle the new save in.
  std::function<void(const CreateCharacterDraft&, const std::optional<std::string>& landId,
                     std::function<void(std::optional<CharacterSave>, std::optional<std::string>)>)>
      create;
  // Shows the residency picker; its answer is the chosen land, or none when
  // the player left it (the character is created all the same).
  std::function<void(std::function<void(std::optional<std::string>)>)> pickResidence;
  bool createInsideDialog = false;
  std::function<void()> back;
  // Solo mode's account button opens the sign-in over the page with this.
  OpenSignIn openSignIn;
  // Opens the leaderboards; absent: no button.
  std::function<void()> openLeaderboard;
  std::string backLabel = "Back";
  std::optional<std::string> signedInAs;
  // The sound switch at the right of the bar; absent: no switch.
  GameUiSettings* settings = nullptr;
};

class CharacterSelectPage final : public QWidget {
 public:
  CharacterSelectPage(CharacterSelectMode mode, CharacterSelectPageServices services, QWidget* parent = nullptr);
  ~CharacterSelectPage() override;

  [[nodiscard]] CharacterSelectState& state() { return *_state; }
  void createCharacter();
  void confirmDelete(const CharacterSave& save);
  void soloLogin();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  CharacterSelectPageServices _services;
  std::shared_ptr<CharacterSelectState> _state;
  Subscription _subscription;
  std::unique_ptr<L10nScope> _language;
  bool _loadedOnce = false;
  UiButton* _back = nullptr;
  UiButton* _account = nullptr;
  UiButton* _leaderboard = nullptr;
  UiButton* _worlds = nullptr;
  UiButton* _create = nullptr;
  UiButton* _retry = nullptr;
  QLabel* _status = nullptr;
  QLabel* _signedInAs = nullptr;
  QLabel* _error = nullptr;
  QLabel* _notice = nullptr;
  // Solo mode's co-op join: the room code a friend gave, used by each card's "Join".
  QLineEdit* _joinCode = nullptr;
  QWidget* _cards = nullptr;
  QVBoxLayout* _cardLayout = nullptr;
};

// The form of a new character; `draft()` holds the result after `accept`.
class CreateCharacterDialog final : public QDialog {
 public:
  CreateCharacterDialog(bool showWorldRates, CreateCharacterState::OnCreate onCreate, QWidget* parent = nullptr);
  ~CreateCharacterDialog() override;
  [[nodiscard]] CreateCharacterState& state() { return *_state; }
  [[nodiscard]] const std::optional<CreateCharacterDraft>& draft() const { return _draft; }
  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  [[nodiscard]] LayeredCharacterPreview* preview() const { return _preview; }
  void submit();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  std::shared_ptr<CreateCharacterState> _state;
  Subscription _subscription;
  std::optional<CreateCharacterDraft> _draft;
  QLineEdit* _name = nullptr;
  UiText* _nameHint = nullptr;
  QLabel* _nameCount = nullptr;
  LayeredCharacterPreview* _preview = nullptr;
  ElidedLabel* _weapon = nullptr;
  StartingWeaponIcon* _weaponIcon = nullptr;
  RateSliderRow* _xpRow = nullptr;
  RateSliderRow* _dropRow = nullptr;
  QLabel* _hint = nullptr;
  // A refusal of the form lies over the whole dialog until "OK".
  QWidget* _popupLayer = nullptr;
  QLabel* _popup = nullptr;
  UiButton* _popupOk = nullptr;
  UiButton* _createButton = nullptr;
  std::vector<FormOption*> _sexButtons;
  std::vector<FormOption*> _difficultyButtons;
  // The colour rows, in the state's numbering of the regions.
  std::vector<AppearanceColorPickerRow*> _colorRows;
};

// Typing the character's name enables "Delete"; pasting it does not.
class DeleteCharacterDialog final : public QDialog {
 public:
  DeleteCharacterDialog(const std::string& characterName, QWidget* parent = nullptr);
  [[nodiscard]] QLineEdit* field() const { return _field; }
  [[nodiscard]] bool matches() const { return _matches; }
  void submit();

 private:
  std::string _name;
  QLineEdit* _field = nullptr;
  UiButton* _delete = nullptr;
  bool _matches = false;
};

}  // namespace quill::client
