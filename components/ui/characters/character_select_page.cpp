/*
 * Builds the character list page and its create and delete dialogs as views over state objects.
 * Clicks call the state, the state notifies, and refresh() writes labels, buttons and cards again
 * from its getters, so what a card shows must come from the state and not from the widget. An
 * accepted create dialog hands its draft to the page, which asks for a home land where that
 * service exists, creates the save if the dialog has not done so already, and plays it. Answers
 * that may come late go through a QPointer, because the page or dialog can be closed before they
 * arrive.
 */
#include "components/ui/characters/character_select_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/modal_host.h"
#include "client/ui/step_controls.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"
#include "components/ui/characters/appearance_color_picker.h"
#include "components/ui/characters/code_entry_face.h"
#include "components/ui/characters/create_form_rows.h"
#include "components/ui/characters/layered_character_preview.h"
#include "components/ui/characters/reject_paste.h"
#include "components/ui/characters/residency_picker.h"
#include "components/ui/title_scene/welcome_background.h"
#include "save/character_name.h"

namespace quill::client {
namespace {

// Converts from UTF-8 without translating, for names, ids and labels that are translated elsewhere
// or not at all.
QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// A text the program wrote, in the current language (plain labels show it as given).
QString shown(const std::string& text) {
  return displayText(QString::fromStdString(text));
}

// These code points lie in Unicode's private-use range, so they show as pictures only in a font
// that defines them; the error glyph is set in theme::iconFont where it is drawn.
constexpr char16_t kSignInGlyph = 0xE7FD;
constexpr char16_t kLeaderboardGlyph = 0xE24B;
constexpr char16_t kErrorGlyph = 0xE000;

// The 80 % black that a dialog's refusal lies on; it takes the presses
// meant for the form under it.
class DimLayer final : public QWidget {
 public:
  explicit DimLayer(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The alpha 0xCC is 204 of 255, which is 0.8.
    p.fillRect(rect(), QColor(0, 0, 0, 0xCC));
  }
  // Accepting the event stops it here; a plain QWidget ignores mouse presses, and Qt would then
  // offer this one to the dialog below.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The button is also the context object of the connection, so the action is disconnected when the
// button is destroyed. Callers can therefore capture a raw `this` of the page or dialog that owns
// the button. The action is copied into the lambda and wrapped with the click sound at each click.
void onClick(QAbstractButton* button, std::function<void()> action) {
  QObject::connect(button, &QAbstractButton::clicked, button, [action] { GameSfx::withClick(action)(); });
}

// Player-supplied names and server texts: never rich text.
QLabel* plainLabel(QWidget* parent, const char* style) {
  auto* label = new QLabel(parent);
  // Qt's default format guesses from the content, so a name such as <b>Ana</b> would turn bold; as
  // plain text its tags are shown as typed.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(QString::fromUtf8(style));
  return label;
}

// A character's row: a press and release on the row itself, beside its
// buttons, plays the character as "Enter" does.
class CharacterCardFrame : public QFrame {
 public:
  // The callback is run by mouseReleaseEvent. Buttons inside the card handle their own presses, so
  // a click on "Delete" does not also play the character.
  CharacterCardFrame(std::function<void()> tapped, QWidget* parent) : QFrame(parent), _tapped(std::move(tapped)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Set from each press, so a right press after an unfinished left one clears the flag.
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A tap needs a left press that began on this card and a left release still inside it;
    // dragging off the card before letting go cancels it.
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    // Runs last, with the flag cleared and the event accepted, because playing can lead to a
    // refresh that replaces the cards.
    if (tap && _tapped) GameSfx::withClick(_tapped)();
  }

 private:
  std::function<void()> _tapped;
  bool _pressed = false;
};

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new UiText(text, parent);
  label->setStyleSheet(QStringLiteral("color: #D4A84B; font-weight: bold; font-size: 13px; letter-spacing: 1px;"));
  return label;
}

}  // namespace

// Builds the widgets from top to bottom, connects them and subscribes to the state. Parts that
// depend on a service or on the mode (account, leaderboard, mute, join code, world button) are
// created when it applies and otherwise keep a null pointer, which the code further down tests
// before use. The list itself is not requested here but at the first show.
CharacterSelectPage::CharacterSelectPage(CharacterSelectMode mode, CharacterSelectPageServices services,
                                         QWidget* parent)
    : QWidget(parent), _services(std::move(services)) {
  setObjectName(QStringLiteral("character-select-page"));
  addWelcomeBackdrop(this, false);
  // Held by a shared_ptr because the state hands weak pointers of itself to its service callbacks.
  _state = std::make_shared<CharacterSelectState>(mode, _services.state);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  auto* bar = new QHBoxLayout;
  _back = new UiButton(q(_services.backLabel), this);
  _back->setObjectName(QStringLiteral("character-back-button"));
  _back->setKind("flat");
  bar->addWidget(_back);
  if (_state->offersSoloAccount()) {
    // Made without a text: the same button signs in or out, and refresh() gives it the label,
    // tooltip and object name that fit the account.
    _account = new UiButton(QString(), this, kSignInGlyph);
    _account->setKind("flat");
    bar->addWidget(_account);
  }
  bar->addStretch(1);
  if (_services.openLeaderboard) {
    _leaderboard = new UiButton(QStringLiteral("Leaderboard"), this, kLeaderboardGlyph);
    _leaderboard->setObjectName(QStringLiteral("character-leaderboard-button"));
    _leaderboard->setKind("flat");
    bar->addWidget(_leaderboard);
  }
  if (_services.settings != nullptr) {
    auto* mute = new SoundMuteButton(*_services.settings, this);
    bar->addWidget(mute);
  }
  outer->addLayout(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* holder = new QWidget(scroll);
  auto* centre = new QHBoxLayout(holder);
  auto* column = new QWidget(holder);
  // The column shares the width with a stretch on either side at 1 : 100 : 1, so on a narrow
  // window it takes nearly all of it (about 490 of 500 pixels). Once it reaches 560 the rest goes
  // to the two stretches and the column stays centred.
  column->setMaximumWidth(560);
  centre->addStretch(1);
  centre->addWidget(column, 100);
  centre->addStretch(1);
  auto* layout = new QVBoxLayout(column);
  layout->setSpacing(10);
  auto* title = new QuillmoorTitle(72, 12, true, column);
  title->setObjectName(QStringLiteral("character-select-title"));
  layout->addWidget(title, 0, Qt::AlignHCenter);
  auto* head = new UiText(QStringLiteral("Choose your fate"), column);
  head->setAlignment(Qt::AlignCenter);
  head->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 24px;"));
  layout->addWidget(head);
  auto* line = new UiText(q(_state->subtitle()), column);
  line->setAlignment(Qt::AlignCenter);
  line->setStyleSheet(QStringLiteral("color: #C4B49A;"));
  layout->addWidget(line);
  if (_services.signedInAs) {
    // Left empty here; refresh() fills in the name, so a change of language rewrites the sentence
    // around it.
    _signedInAs = plainLabel(column, "color: #C4B49A;");
    _signedInAs->setObjectName(QStringLiteral("character-signed-in-as"));
    _signedInAs->setAlignment(Qt::AlignCenter);
    layout->addWidget(_signedInAs);
  }
  _create = new UiButton(QStringLiteral("Create character"), column);
  _create->setObjectName(QStringLiteral("character-create-button"));
  _create->setKind("filled");
  _create->setMinimumHeight(44);
  layout->addWidget(_create);
  // One label serves several messages: loading, a listing error, an empty list and work in
  // progress. refresh() picks one and hides the label when there is none.
  _status = plainLabel(column, "color: #EDE3D0; font-size: 16px;");
  _status->setObjectName(QStringLiteral("character-list-status"));
  _status->setAlignment(Qt::AlignCenter);
  layout->addWidget(_status);
  _retry = new UiButton(QStringLiteral("Try again"), column);
  _retry->setObjectName(QStringLiteral("character-list-retry"));
  _retry->setKind("outlined");
  layout->addWidget(_retry);
  _notice = plainLabel(column, "color: #E0B050;");
  _notice->setObjectName(QStringLiteral("character-unreadable-notice"));
  layout->addWidget(_notice);
  // A non-null _joinCode is also what later gives each card its "Join" button, so the field and
  // the buttons appear together or not at all.
  if (_state->offersCoopJoin()) {
    auto* joinRow = new QHBoxLayout;
    auto* joinLabel = heading(QStringLiteral("Join co-op"), column);
    joinRow->addWidget(joinLabel);
    _joinCode = new QLineEdit(column);
    _joinCode->setObjectName(QStringLiteral("coop-join-code"));
    _joinCode->setPlaceholderText(displayText(QStringLiteral("Room code")));
    _joinCode->setMaxLength(32);
    followCodeEntryFace(_joinCode, 16);
    joinRow->addWidget(_joinCode, 1);
    layout->addLayout(joinRow);
  }
  // The cards have a container and layout of their own, so refresh() can empty that layout without
  // touching the rest of the column.
  _cards = new QWidget(column);
  _cardLayout = new QVBoxLayout(_cards);
  _cardLayout->setContentsMargins(0, 0, 0, 0);
  _cardLayout->setSpacing(10);
  layout->addWidget(_cards);
  if (_state->mode() == CharacterSelectMode::multiplayer) {
    // Under the list, the way back to the world list that is easy to find.
    _worlds = new UiButton(QStringLiteral("Choose another world"), column, theme::icon::logOut);
    _worlds->setObjectName(QStringLiteral("character-worlds-button"));
    _worlds->setKind("flat");
    layout->addWidget(_worlds, 0, Qt::AlignHCenter);
  }
  _error = plainLabel(column, "color: #E06060;");
  _error->setObjectName(QStringLiteral("character-action-error"));
  layout->addWidget(_error);
  layout->addStretch(1);
  scroll->setWidget(holder);
  outer->addWidget(scroll, 1);

  // The busy state is asked again at the click, in addition to the disabled button, so leaving the
  // page does not depend on a refresh having run.
  onClick(_back, [this] {
    if (!_state->busy() && _services.back) _services.back();
  });
  if (_worlds != nullptr) {
    onClick(_worlds, [this] {
      if (!_state->busy() && _services.back) _services.back();
    });
  }
  onClick(_create, [this] { createCharacter(); });
  if (_account != nullptr) {
    // The action is chosen at the click from the state's current sign-in flag, not from the
    // button's label.
    onClick(_account, [this] {
      if (_state->busy()) return;
      if (_state->soloSignedIn()) return _state->soloLogout();
      soloLogin();
    });
  }
  if (_leaderboard != nullptr) onClick(_leaderboard, [this] { _services.openLeaderboard(); });
  onClick(_retry, [this] { _state->reload(); });
  // Subscribed after the widgets exist, because refresh() uses most of them without a null check.
  // The first notification comes from the reload at the first show.
  _subscription = Subscription(*_state, [this] { refresh(); });
  // A language chosen while the list is up (in a game, then back) shows at
  // once: the texts and cards written here are written again.
  _language = std::make_unique<L10nScope>([this] { refresh(); });
}

// Marks the state closed: a callback that is still under way may hold the state alive for a moment
// longer, and this flag tells it to change nothing.
CharacterSelectPage::~CharacterSelectPage() {
  _state->close();
}

// Qt sends a show event each time the page comes up again, so the flag limits the automatic load
// to the first one. Later listings come from "Try again", from the end of an action or from a
// failed creation.
void CharacterSelectPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_loadedOnce) return;
  _loadedOnce = true;
  _state->reload();
}

void CharacterSelectPage::paintEvent(QPaintEvent*) {
  // The title scene lies behind the page; this colour shows only for the
  // moment before it is first drawn.
  QPainter p(this);
  p.fillRect(rect(), QColor(0x0A, 0x08, 0x06));
}

// Writes the whole page from the state and keeps no memory of the previous call, so it can run for
// any notification or language change. The fixed widgets are updated in place, while the cards are
// deleted and built anew.
void CharacterSelectPage::refresh() {
  const CharacterSelectState& s = *_state;
  if (_signedInAs != nullptr) {
    _signedInAs->setText(
        displayText(QStringLiteral("Logged in as {name}"), {{QStringLiteral("name"), q(*_services.signedInAs)}}));
  }
  if (_joinCode != nullptr) _joinCode->setPlaceholderText(displayText(QStringLiteral("Room code")));
  _back->setEnabled(!s.busy());
  _create->setEnabled(!s.busy());
  if (_worlds != nullptr) _worlds->setEnabled(!s.busy());
  if (_account != nullptr) {
    const bool in = s.soloSignedIn();
    // The object name follows the account state, so a lookup by name finds "solo-login" or
    // "solo-logout" but not both.
    _account->setObjectName(in ? QStringLiteral("solo-logout") : QStringLiteral("solo-login"));
    _account->setSource(in ? QStringLiteral("Log out") : QStringLiteral("Sign in"));
    _account->setTooltipSource(
        in ? QStringLiteral("Log out")
           : QStringLiteral("Sign in to your account for multiplayer and the global leaderboard"));
    _account->setEnabled(!s.busy());
  }
  // Offered once a listing has ended in an error; during the retry itself loadingList is true and
  // the button disappears.
  _retry->setVisible(!s.loadingList() && s.listError().has_value());
  _retry->setEnabled(!s.busy());
  // The order sets the precedence: loading hides an older error, an error hides the "no heroes"
  // text, and "Working…" appears only above a list that has characters.
  if (s.loadingList()) {
    _status->setText(displayText(QStringLiteral("Loading…")));
  } else if (s.listError()) {
    _status->setText(shown(*s.listError()));
  } else if (s.saves().empty()) {
    _status->setText(displayText(QStringLiteral("No heroes yet.\nCreate your first adventurer to begin.")));
  } else {
    _status->setText(s.busy() ? displayText(QStringLiteral("Working…")) : QString());
  }
  // An empty label would still take up its row and spacing in the column, so it is hidden.
  _status->setVisible(!_status->text().isEmpty());
  _notice->setText(s.unreadableNotice() ? shown(*s.unreadableNotice()) : QString());
  _notice->setVisible(s.unreadableNotice().has_value());
  _error->setText(s.actionError() ? shown(*s.actionError()) : QString());
  _error->setVisible(s.actionError().has_value());

  // takeAt removes the item from the layout and passes it to the caller, but the widget belongs to
  // its parent and not to the item. Both are deleted, and the loop ends when the layout is empty
  // and takeAt returns null.
  while (QLayoutItem* item = _cardLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The state keeps the previous saves while it loads or after a failure, so this return is what
  // keeps old cards from being shown and entered at that time.
  if (s.loadingList() || s.listError()) return;
  const bool solo = s.mode() == CharacterSelectMode::solo;
  for (const CharacterSave& save : s.saves()) {
    // The flag asks for the world rates line, which solo characters show and multiplayer ones do
    // not.
    const CharacterCardText text = characterCardText(save, solo);
    QPointer<CharacterSelectPage> self(this);
    auto* card = new CharacterCardFrame(
        [self, save] {
          if (self) self->_state->play(save);
        },
        _cards);
    card->setObjectName(QStringLiteral("character-card"));
    card->setProperty("characterId", q(save.id));
    card->setStyleSheet(
        QStringLiteral("QFrame#character-card { background: rgba(40,30,22,220); border: 1px solid #6B5340;"
                       " border-radius: 10px; }"));
    auto* row = new QHBoxLayout(card);
    // With an empty main hand both fields are empty and the figure is given no weapon.
    const CardWeapon weapon = characterCardWeapon(save);
    // Created without a parent: adding it to the figure box's layout below makes the box its
    // parent and owner.
    auto* figure = new LayeredCharacterPreview(LayeredPreviewFields{.appearance = save.appearance,
                                                                    .weaponItemId = weapon.itemId,
                                                                    .weaponElement = weapon.element,
                                                                    .scale = 1.75,
                                                                    .animate = false},
                                               nullptr);
    figure->setObjectName(QStringLiteral("character-card-preview"));
    // The figure stands on the floor of a fixed 56 by 64 box, so the names of
    // every card start at one line whatever the figure's size.
    auto* figureBox = new QWidget(card);
    figureBox->setObjectName(QStringLiteral("character-card-figure-box"));
    figureBox->setFixedSize(56, 64);
    auto* figureLayout = new QVBoxLayout(figureBox);
    figureLayout->setContentsMargins(0, 0, 0, 0);
    figureLayout->addWidget(figure, 0, Qt::AlignBottom | Qt::AlignHCenter);
    row->addWidget(figureBox, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    auto* name = plainLabel(card, "color: #EDE3D0; font-size: 18px; font-weight: bold; border: none;");
    name->setObjectName(QStringLiteral("character-card-name"));
    // The name goes through q and is shown as the player wrote it; the other lines are program
    // texts and go through shown for translation.
    name->setText(q(text.name));
    texts->addWidget(name);
    auto* level = plainLabel(card, "color: #EDE3D0; border: none;");
    level->setText(shown(text.level));
    texts->addWidget(level);
    auto* cls = plainLabel(card, "color: #A89880; border: none;");
    cls->setText(shown(text.hunterClass));
    texts->addWidget(cls);
    if (text.worldRates) {
      auto* rates = plainLabel(card, "color: #8C7C66; font-size: 11px; border: none;");
      rates->setObjectName(QStringLiteral("save-card-world-rates"));
      rates->setText(shown(*text.worldRates));
      texts->addWidget(rates);
    }
    if (text.coopCopy) {
      auto* copy = plainLabel(card, "color: #9CC4A0; font-size: 11px; border: none;");
      copy->setObjectName(QStringLiteral("save-card-coop-copy"));
      copy->setText(shown(*text.coopCopy));
      texts->addWidget(copy);
    }
    row->addLayout(texts, 1);
    auto* enter = new UiButton(QStringLiteral("Enter"), card);
    enter->setObjectName(QStringLiteral("character-card-enter"));
    enter->setKind("filled");
    row->addWidget(enter);
    if (_joinCode != nullptr) {
      auto* join = new UiButton(QStringLiteral("Join"), card);
      join->setObjectName(QStringLiteral("character-card-join"));
      join->setKind("outlined");
      join->setTooltipSource(QStringLiteral("Join the co-op room of the code above with this character"));
      row->addWidget(join);
      // The code is read from the field at the click, so a code typed after the cards were built
      // is the one used.
      onClick(join, [this, save] { _state->joinCoop(save, _joinCode->text().toStdString()); });
    }
    auto* remove = new UiIconButton(theme::icon::remove, QStringLiteral("Delete"), card);
    remove->setObjectName(QStringLiteral("character-card-delete"));
    remove->setFont(theme::iconFont(22));
    remove->setFixedSize(40, 40);
    remove->setStyleSheet(
        QStringLiteral("QToolButton { color: #E05A4F; background: transparent; border: 1px solid #E05A4F;"
                       " border-radius: 8px; } QToolButton:hover { background: rgba(224,90,79,40); }"));
    row->addWidget(remove);
    onClick(enter, [this, save] { _state->play(save); });
    // Opens the confirmation; nothing is removed until that dialog is accepted.
    onClick(remove, [this, save] { confirmDelete(save); });
    _cardLayout->addWidget(card);
    // Children added to a shown page are not shown by themselves.
    card->show();
  }
}

// Runs creation in one of two orders. With createInsideDialog the save is created while the dialog
// is open, then the land is picked and the save played with it. Otherwise the dialog closes with a
// draft, the land is picked, and the save is created with that land and played.
void CharacterSelectPage::createCharacter() {
  if (_state->busy() || !_services.create) return;
  QPointer<CharacterSelectPage> self(this);
  // Multiplayer creates inside the dialog, so a taken name keeps it open.
  auto created = std::make_shared<std::optional<CharacterSave>>();
  // Left empty outside the inside-dialog mode, which makes the form's state close with the draft
  // as soon as its checks pass.
  CreateCharacterState::OnCreate onCreate;
  if (_services.createInsideDialog) {
    onCreate = [self, created](const CreateCharacterDraft& draft,
                               std::function<void(std::optional<std::string>)> done) {
      if (!self) return;
      // No land is passed, because the residence is picked after the dialog has closed; it is
      // given to play instead.
      self->_services.create(draft, std::nullopt,
                             [created, done](std::optional<CharacterSave> save, std::optional<std::string> error) {
                               // The save must be stored before done runs: done without an error
                               // accepts the dialog, and the accepted handler below then reads
                               // `created` to decide whether a save exists.
                               if (save) *created = std::move(save);
                               done(error);
                             });
    };
  }
  // World rates are offered for solo characters, the same rule the cards follow.
  auto* dialog = new CreateCharacterDialog(_state->mode() == CharacterSelectMode::solo, onCreate, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [self, dialog, created] {
    if (!self || !dialog->draft()) return;
    // Copied because the residence choice may answer after the dialog, which deletes itself on
    // close, is gone.
    const CreateCharacterDraft draft = *dialog->draft();
    auto settle = [self, draft, created](std::optional<std::string> land) {
      if (!self) return;
      // The save exists already, so creating again would make a second character; only the land is
      // still to be handed over.
      if (*created) return self->_state->play(**created, land);
      self->_services.create(draft, land, [self](std::optional<CharacterSave> save, std::optional<std::string> error) {
        if (!self) return;
        if (!save) {
          self->_state->reload();
          self->_error->setText(shown(error.value_or("Could not create character.")));
          self->_error->show();
          return;
        }
        // Played without a land, since the land went into the creation call above.
        self->_state->play(*save);
      });
    };
    // `settle` takes the chosen land and may run much later; without a picker it runs at once with
    // no land.
    if (self->_services.pickResidence) return self->_services.pickResidence(settle);
    settle(std::nullopt);
  });
  modal::open(dialog);
}

void CharacterSelectPage::soloLogin() {
  if (_state->busy() || !_services.openSignIn) return;
  QPointer<CharacterSelectPage> self(this);
  // The bool of the sign-in is ignored: the state asks the account itself, so the button shows
  // what the account reports however the sign-in ended.
  _services.openSignIn([self](bool) {
    if (self) self->_state->refreshSoloLogin();
  });
}

// The parameter is a reference, so the accepted handler captures a copy that lasts until the
// player has answered.
void CharacterSelectPage::confirmDelete(const CharacterSave& save) {
  auto* dialog = new DeleteCharacterDialog(save.name, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<CharacterSelectPage> self(this);
  connect(dialog, &QDialog::accepted, this, [self, save] {
    if (self) self->_state->confirmedDelete(save);
  });
  modal::open(dialog);
}

namespace {

// Also serves as the text to go back to: the name field replaces it with a refusal and restores it
// at the next edit that is accepted.
constexpr const char* kNameHint = "1–3 words, 3+ letters each, max 16 characters";
constexpr const char* kNameHintStyle = "color: #A89880; font-size: 11px;";
constexpr const char* kNameRefusalStyle = "color: #E8A0A0; font-size: 11px;";

// The new character as it will look: its look in the chosen colours, holding
// the chosen weapon, walking.
LayeredPreviewFields previewFieldsFor(const CreateCharacterState& state) {
  // The index needs no check here because stepWeapon keeps it from 0 to kCount - 1.
  const StartingWeapon& weapon = StartingWeapon::byIndex(state.weaponIndex());
  LayeredPreviewFields fields;
  fields.appearance = state.appearance();
  fields.weaponItemId = weapon.itemId;
  // A weapon without an element leaves the field empty; otherwise the element's text is copied
  // into the preview's own string.
  if (weapon.element) fields.weaponElement = std::string(*weapon.element);
  fields.scale = 5;
  fields.animate = true;
  return fields;
}

}  // namespace

// Builds the form, then the refusal layer, then the buttons, and finally fills everything from the
// state through refresh(). Without world rates the rate rows and the hint stay null and the list
// of difficulty buttons stays empty, which refresh() allows for.
CreateCharacterDialog::CreateCharacterDialog(bool showWorldRates, CreateCharacterState::OnCreate onCreate,
                                             QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("create-character-dialog"));
  setWindowTitle(displayText(QStringLiteral("New adventurer")));
  setStyleSheet(QStringLiteral("QDialog { background: #1F1814; } QLabel { color: #EDE3D0; }"));
  setMaximumWidth(560);
  // At most 92 % of the window it opens over, so the buttons stay on screen.
  if (parent != nullptr && parent->window() != nullptr) {
    // A window 700 high allows 644. For one 300 high the share would be 276, so the floor of 360
    // applies.
    setMaximumHeight(std::max(360, parent->window()->height() * 92 / 100));
  }
  // A wish that the maximum set above may cut: with a window 500 high the dialog gets 460, not
  // 640.
  resize(520, 640);
  _state = std::make_shared<CreateCharacterState>(showWorldRates, std::move(onCreate));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(18, 16, 18, 16);
  auto* title = new UiText(QStringLiteral("New adventurer"), this);
  title->setStyleSheet(QStringLiteral("font-size: 22px; color: #EDE3D0;"));
  outer->addWidget(title);
  // The form scrolls; the title and the buttons stay in view on a small window.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The dialog's own background shows through the column, whatever the window's palette.
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget(scroll);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 8, 0);
  scroll->setWidget(body);
  body->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);

  layout->addWidget(new UiText(QStringLiteral("Name"), this));
  _name = new QLineEdit(this);
  _name->setObjectName(QStringLiteral("create-name-field"));
  // Wider than a name may be: the name rules cut what is typed, so the
  // field can say why a keystroke or a paste did not arrive, where a full
  // field would swallow it without a word.
  _name->setMaxLength(static_cast<int>(CharacterName::kMaxLength) * 4);
  layout->addWidget(_name);
  _nameHint = new UiText(QString::fromUtf8(kNameHint), this);
  _nameHint->setObjectName(QStringLiteral("create-name-hint"));
  _nameHint->setWordWrap(true);
  _nameHint->setStyleSheet(QString::fromUtf8(kNameHintStyle));
  // The hint on the left, the count of the name's characters on the right.
  auto* underName = new QHBoxLayout;
  underName->addWidget(_nameHint, 1);
  _nameCount = new QLabel(this);
  _nameCount->setObjectName(QStringLiteral("create-name-counter"));
  _nameCount->setStyleSheet(QString::fromUtf8(kNameHintStyle));
  _nameCount->setAlignment(Qt::AlignRight | Qt::AlignTop);
  _nameCount->setFont(theme::figuresFont(11));
  underName->addWidget(_nameCount, 0, Qt::AlignTop);
  layout->addLayout(underName);
  // Shared by the first call and textChanged, which fires for typed and for programmatic changes
  // alike, so the count also follows a name that the handler below has shortened.
  const auto count = [this] {
    _nameCount->setText(QStringLiteral("%1/%2").arg(_name->text().size()).arg(CharacterName::kMaxLength));
  };
  count();
  connect(_name, &QLineEdit::textChanged, this, count);
  // textEdited fires for the player's edits and not for setText, so writing the corrected name
  // back does not call this handler again.
  connect(_name, &QLineEdit::textEdited, this, [this](const QString& typed) {
    const std::string shown = CharacterName::constrainInput(typed.toStdString());
    const std::optional<std::string> refusal = CharacterName::inputRefusal(typed.toStdString(), shown);
    if (QString::fromStdString(shown) != typed) {
      // setText moves the cursor to the end, so its place is read before and restored after. It is
      // capped at the new length: a cursor at 20 in a text cut to 16 goes to 16.
      const int cursor = std::min<int>(_name->cursorPosition(), static_cast<int>(shown.size()));
      _name->setText(QString::fromStdString(shown));
      _name->setCursorPosition(cursor);
    }
    if (refusal) {
      _nameHint->setSource(QString::fromStdString(*refusal));
      _nameHint->setStyleSheet(QString::fromUtf8(kNameRefusalStyle));
    } else {
      _nameHint->setSource(QString::fromUtf8(kNameHint));
      _nameHint->setStyleSheet(QString::fromUtf8(kNameHintStyle));
    }
    // Takes the field's text, which by now is the corrected name, not `typed`. setName does not
    // notify, so a keystroke does not redraw the whole form.
    _state->setName(_name->text().toStdString());
  });
  connect(_name, &QLineEdit::returnPressed, this, [this] { submit(); });

  layout->addWidget(heading(QStringLiteral("APPEARANCE"), this));
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("create-preview-frame"));
  frame->setStyleSheet(
      QStringLiteral("#create-preview-frame { border: 1px solid #3A2E24; border-radius: 10px; background: #181310; }"));
  auto* framed = new QVBoxLayout(frame);
  _preview = new LayeredCharacterPreview(previewFieldsFor(*_state), frame);
  _preview->setObjectName(QStringLiteral("create-ragdoll-preview"));
  framed->addWidget(_preview, 0, Qt::AlignHCenter);
  layout->addWidget(frame);

  layout->addWidget(heading(QStringLiteral("SEX"), this));
  // Two equal options, each with its symbol; the chosen one in gold.
  auto* sexRow = new QHBoxLayout;
  sexRow->setSpacing(10);
  // refresh() takes button 0 as male and 1 as female, so the order of these entries must stay in
  // step with it.
  for (const auto& [sex, label, key, symbol] :
       {std::tuple{CharacterSex::male, "Male", "create-sex-male", kMaleSymbol},
        std::tuple{CharacterSex::female, "Female", "create-sex-female", kFemaleSymbol}}) {
    auto* b = new FormOption(QString::fromUtf8(label), symbol, sexOptionLook, this);
    b->setObjectName(QString::fromUtf8(key));
    // The init-capture gives the lambda its own copy of the value, as the loop's binding ends with
    // each round.
    onClick(b, [this, sex = sex] { _state->setSex(sex); });
    sexRow->addWidget(b, 1);
    _sexButtons.push_back(b);
  }
  layout->addLayout(sexRow);

  layout->addWidget(heading(QStringLiteral("COLORS"), this));
  // One row a region, 6 apart, in the form's order (hair, eyes, skin, shirt,
  // trousers, shoes; the state numbers them the same way): a tap opens the
  // region's colour dialog.
  auto* colors = new QVBoxLayout;
  colors->setSpacing(6);
  for (int region = 0; region < static_cast<int>(kAppearanceRows.size()); ++region) {
    auto* row = new AppearanceColorPickerRow(
        kAppearanceRows[static_cast<std::size_t>(region)], _state->regionColor(region),
        [this, region](std::optional<std::int64_t> rgb) { _state->setRegionColor(region, rgb); }, this);
    colors->addWidget(row);
    // Kept by region number: refresh() uses the position in this vector as the region to ask the
    // state for.
    _colorRows.push_back(row);
  }
  layout->addLayout(colors);
  auto* later = new UiText(
      QStringLiteral("You can change these colors later in the Appearance tab of the Character panel."), this);
  later->setObjectName(QStringLiteral("create-colors-later"));
  later->setWordWrap(true);
  later->setAlignment(Qt::AlignCenter);
  later->setStyleSheet(QString::fromUtf8(kNameHintStyle));
  layout->addWidget(later);

  layout->addWidget(heading(QStringLiteral("STARTING WEAPON"), this));
  auto* weaponRow = new QHBoxLayout;
  auto* prev = new UiButton(QStringLiteral("‹"), this);
  prev->setObjectName(QStringLiteral("create-weapon-previous"));
  auto* next = new UiButton(QStringLiteral("›"), this);
  next->setObjectName(QStringLiteral("create-weapon-next"));
  _weaponIcon = new StartingWeaponIcon(this);
  _weapon = new ElidedLabel(this);
  _weapon->setObjectName(QStringLiteral("create-weapon-name"));
  _weapon->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  weaponRow->addWidget(new UiText(QStringLiteral("WEAPON"), this));
  weaponRow->addWidget(prev);
  weaponRow->addSpacing(6);
  weaponRow->addWidget(_weaponIcon);
  weaponRow->addSpacing(6);
  // The name takes the spare width, so the arrows do not move when a shorter or longer weapon name
  // appears.
  weaponRow->addWidget(_weapon, 1);
  weaponRow->addWidget(next);
  // Stepping back from the first weapon leads to the last, as the state wraps the index.
  onClick(prev, [this] { _state->stepWeapon(-1); });
  onClick(next, [this] { _state->stepWeapon(+1); });
  layout->addLayout(weaponRow);

  if (showWorldRates) {
    layout->addWidget(heading(QStringLiteral("SOLO WORLD RATES"), this));
    auto* lock = new UiText(
        QStringLiteral(
            "XP rate, drop rate and difficulty are locked after your character is created. In co-op, the host's "
            "settings apply to everyone."),
        this);
    lock->setWordWrap(true);
    lock->setStyleSheet(QStringLiteral("color: #A89880; font-size: 11px;"));
    layout->addWidget(lock);
    _xpRow = new RateSliderRow(QStringLiteral("XP RATE"), QStringLiteral("world-rate-xp"),
                               [this](std::int64_t v) { _state->setXpRate(v); }, this);
    layout->addWidget(_xpRow);
    _dropRow = new RateSliderRow(QStringLiteral("DROP RATE"), QStringLiteral("world-rate-drop"),
                                 [this](std::int64_t v) { _state->setDropRate(v); }, this);
    layout->addWidget(_dropRow);
    layout->addWidget(heading(QStringLiteral("DIFFICULTY"), this));
    auto* diffRow = new QHBoxLayout;
    diffRow->setSpacing(8);
    // refresh() compares a button's position with the number of the enum value, so this order has
    // to match the enum's.
    for (const GameDifficulty d : {GameDifficulty::easy, GameDifficulty::normal, GameDifficulty::hard}) {
      // The label is copied into a std::string because c_str() gives the zero-terminated text that
      // fromUtf8 expects here.
      auto* b = new FormOption(QString::fromUtf8(std::string(gameDifficultyLabel(d)).c_str()), 0,
                               [d](bool selected) { return difficultyOptionLook(d, selected); }, this);
      b->setObjectName(QStringLiteral("create-difficulty-") +
                       QString::fromUtf8(std::string(gameDifficultyId(d)).c_str()));
      onClick(b, [this, d] { _state->setDifficulty(d); });
      diffRow->addWidget(b, 1);
      _difficultyButtons.push_back(b);
    }
    layout->addLayout(diffRow);
    _hint = new QLabel(this);
    _hint->setObjectName(QStringLiteral("create-difficulty-hint"));
    _hint->setWordWrap(true);
    _hint->setStyleSheet(QString::fromUtf8(kNameHintStyle));
    layout->addWidget(_hint);
  }

  // A child of the dialog that is in none of its layouts, so it can lie over the whole form. Its
  // size is therefore set by hand, in resizeEvent and before it is shown.
  _popupLayer = new DimLayer(this);
  _popupLayer->setObjectName(QStringLiteral("create-error-layer"));
  auto* layerLayout = new QVBoxLayout(_popupLayer);
  layerLayout->setContentsMargins(16, 16, 16, 16);
  auto* card = new QFrame(_popupLayer);
  card->setObjectName(QStringLiteral("create-error-card"));
  card->setMaximumWidth(420);
  // Vertically the card may shrink but not grow past its content, so the stretches above and below
  // take the free height and keep it centred.
  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  card->setStyleSheet(QStringLiteral(
      "QFrame#create-error-card { background: #3A1212; border: 3px solid #C45C5C; border-radius: 12px; }"));
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(18, 18, 18, 18);
  cardLayout->setSpacing(10);
  auto* icon = new QLabel(QString(kErrorGlyph), card);
  icon->setFont(theme::iconFont(56));
  icon->setStyleSheet(QStringLiteral("color: #C45C5C; border: none;"));
  icon->setAlignment(Qt::AlignCenter);
  cardLayout->addWidget(icon);
  _popup = plainLabel(card, "color: #FFD0D0; font-size: 16px; border: none;");
  _popup->setObjectName(QStringLiteral("create-error-popup"));
  _popup->setAlignment(Qt::AlignCenter);
  cardLayout->addWidget(_popup);
  _popupOk = new UiButton(QStringLiteral("OK"), card);
  _popupOk->setObjectName(QStringLiteral("create-error-ok"));
  _popupOk->setKind("warning");
  // Clears the popup in the state alone; the notification then hides the layer through refresh(),
  // and what was entered in the form is kept.
  onClick(_popupOk, [this] { _state->dismissPopup(); });
  cardLayout->addWidget(_popupOk, 0, Qt::AlignHCenter);
  layerLayout->addStretch(1);
  layerLayout->addWidget(card, 0, Qt::AlignHCenter);
  layerLayout->addStretch(1);
  _popupLayer->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new UiButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("create-cancel"));
  cancel->setKind("flat");
  _createButton = new UiButton(QStringLiteral("Create"), this);
  _createButton->setObjectName(QStringLiteral("create-submit"));
  _createButton->setKind("filled");
  buttons->addWidget(cancel);
  buttons->addWidget(_createButton);
  outer->addLayout(buttons);
  onClick(cancel, [this] { reject(); });
  onClick(_createButton, [this] { submit(); });
  _subscription = Subscription(*_state, [this] { refresh(); });
  // Called directly because the state has not changed yet, so no notification would fill the
  // weapon, the colours and the hint.
  refresh();
  _name->setFocus();
}

CreateCharacterDialog::~CreateCharacterDialog() {
  _state->close();
}

// Qt holds back the resize event of a hidden widget until it is shown, so the resize in the
// constructor does not reach this before the layer exists.
void CreateCharacterDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  _popupLayer->setGeometry(rect());
}

void CreateCharacterDialog::submit() {
  // Text put into the field by setText does not reach the textEdited handler, so the name is taken
  // from the field once more before the checks.
  _state->setName(_name->text().toStdString());
  QPointer<CreateCharacterDialog> self(this);
  // This may be called at once or after a service has answered, hence the QPointer. The draft is
  // stored before accept(), because the page's accepted handler reads it through draft().
  _state->submit([self](const CreateCharacterDraft& draft) {
    if (!self) return;
    self->_draft = draft;
    self->accept();
  });
}

// Brings every control in line with the state, whichever field changed. The name field is left
// out: it is the source of the name, and writing it here would disturb the cursor.
void CreateCharacterDialog::refresh() {
  const CreateCharacterState& s = *_state;
  const StartingWeapon& weapon = StartingWeapon::byIndex(s.weaponIndex());
  _weapon->setText(shown(std::string(weapon.label)));
  _weaponIcon->setWeapon(weapon);
  _preview->setFields(previewFieldsFor(s));
  // Both buttons are set on each call, so choosing one also releases the other.
  _sexButtons[0]->setChecked(s.sex() == CharacterSex::male);
  _sexButtons[1]->setChecked(s.sex() == CharacterSex::female);
  for (std::size_t region = 0; region < _colorRows.size(); ++region) {
    _colorRows[region]->setColor(s.regionColor(static_cast<int>(region)));
  }
  if (_xpRow != nullptr) _xpRow->setValue(s.xpRate());
  if (_dropRow != nullptr) _dropRow->setValue(s.dropRate());
  for (std::size_t i = 0; i < _difficultyButtons.size(); ++i) {
    // Relies on the buttons being stored in the enum's numeric order; without world rates the loop
    // has nothing to do.
    _difficultyButtons[i]->setChecked(static_cast<int>(s.difficulty()) == static_cast<int>(i));
  }
  if (_hint != nullptr) _hint->setText(shown(s.difficultyHint()));
  const bool popup = s.popupTitle().has_value();
  if (popup) {
    // The title and the message share one label, separated by a line break, and each is translated
    // on its own.
    _popup->setText(shown(*s.popupTitle()) + QStringLiteral("\n") +
                    shown(s.popupMessage().value_or("Enter a name for your adventurer.")));
  }
  // Acts when the popup appears or goes, not at each refresh, so a change elsewhere in the form
  // does not move the focus.
  if (popup != _popupLayer->isVisible()) {
    _popupLayer->setGeometry(rect());
    _popupLayer->setVisible(popup);
    if (popup) {
      // The "Cancel" and "Create" buttons were created after the layer and so lie above it;
      // without the raise they could still be pressed while the refusal is shown.
      _popupLayer->raise();
      // After the key that submitted has been handled: the dialog would
      // otherwise take the same Enter as a press of the focused "OK".
      QTimer::singleShot(0, _popupOk, [ok = _popupOk] {
        // The popup may have been dismissed before the timer fires, and a hidden button should not
        // be given the focus.
        if (ok->isVisible()) ok->setFocus();
      });
    } else {
      // Back to the name field, so the player can go on typing without a click.
      _name->setFocus();
    }
  }
  // Blocks a second submit while a creation is pending; "Cancel" stays available.
  _createButton->setEnabled(!s.submitting());
}

// Asks for the character's name before it can be accepted. The dialog deletes nothing itself: the
// page acts on the accepted signal.
DeleteCharacterDialog::DeleteCharacterDialog(const std::string& characterName, QWidget* parent)
    : QDialog(parent), _name(characterName) {
  setObjectName(QStringLiteral("delete-character-dialog"));
  setStyleSheet(QStringLiteral("QDialog { background: #1F1814; } QLabel { color: #EDE3D0; }"));
  auto* layout = new QVBoxLayout(this);
  auto* title = plainLabel(this, "font-size: 20px;");
  // The name is filled into the translated sentence as a parameter, so translations may place it
  // where their grammar needs it.
  title->setText(displayText(QStringLiteral("Delete {name}?"), {{QStringLiteral("name"), q(characterName)}}));
  layout->addWidget(title);
  layout->addWidget(new UiText(QStringLiteral("This erases their world progress permanently."), this));
  auto* type = plainLabel(this, "");
  type->setText(displayText(QStringLiteral("Type \"{name}\" to confirm:"), {{QStringLiteral("name"), q(characterName)}}));
  layout->addWidget(type);
  _field = new QLineEdit(this);
  _field->setObjectName(QStringLiteral("delete-character-confirm-field"));
  _field->setPlaceholderText(q(characterName));
  // The name must be typed: an edit that inserts two or more characters at once is refused.
  new RejectPasteTextInputFormatter(_field);
  layout->addWidget(_field);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new UiButton(QStringLiteral("Cancel"), this);
  cancel->setKind("flat");
  _delete = new UiButton(QStringLiteral("Delete"), this);
  _delete->setObjectName(QStringLiteral("delete-character-submit"));
  _delete->setKind("warning");
  // Filled red once the name matches and plainly grey before: the player
  // sees at a glance whether "Delete" will act.
  _delete->setStyleSheet(QStringLiteral(
      "QPushButton { background: #C45C5C; color: #FFFFFF; border: 1px solid #C45C5C; border-radius: 8px;"
      " padding: 6px 16px; } QPushButton:hover { background: #D46A6A; }"
      " QPushButton:disabled { background: #3A322C; color: #7A6E62; border: 1px solid #4A403A; }"));
  // Enabled by the textChanged handler below, which acts when the result of the comparison
  // changes.
  _delete->setEnabled(false);
  // Enter in the field is the field's: it deletes once the name matches and
  // does nothing before. Neither button is the dialog's default, or Enter
  // would press "Cancel" and close the dialog under the player's typing.
  cancel->setAutoDefault(false);
  _delete->setAutoDefault(false);
  buttons->addWidget(cancel);
  buttons->addWidget(_delete);
  layout->addLayout(buttons);
  onClick(cancel, [this] { reject(); });
  onClick(_delete, [this] { submit(); });
  connect(_field, &QLineEdit::returnPressed, this, [this] { submit(); });
  // A refused edit sets the old text back inside the edit's own signals: the
  // field, not the signal's text, is what was typed.
  connect(_field, &QLineEdit::textChanged, this, [this] {
    // Runs at every change, so removing a letter from a matching name disables the button again.
    const bool now = deleteConfirmationMatches(_name, _field->text().toStdString());
    if (now != _matches) {
      _matches = now;
      _delete->setEnabled(_matches);
    }
  });
  _field->setFocus();
}

// The button and Enter both end here. Enter reaches this even while the button is disabled, so the
// match is tested here and not left to the button.
void DeleteCharacterDialog::submit() {
  if (_matches) accept();
}

}  // namespace quill::client
