/*
 * Builds the account screens in Qt: sign-in with registration and password reset, the world and
 * cluster lists, and the buttons that sign in or log out. Each widget keeps a shared state object,
 * turns clicks into calls on it, and redraws in refresh() when its subscription reports a change.
 * Outcomes leave through the callbacks the caller passes in, so a page never decides what opens
 * next. The constructors build the widgets first, then subscribe, then call refresh() once,
 * because refresh() uses widgets made before it. The list pages load when first shown, the account
 * buttons at the end of construction, and the destructors close the state.
 */
#include "components/ui/characters/account_pages.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "client/core/game_sfx.h"
#include "client/core/host_policy.h"
#include "client/l10n/l10n.h"
#include "client/ui/legal_pages.h"
#include "client/ui/modal_host.h"
#include "client/ui/step_controls.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"
#include "client/ui/update_dialogs.h"
#include "components/ui/characters/reject_paste.h"
#include "components/ui/characters/selection_list_page.h"
#include "components/ui/title_scene/welcome_background.h"

namespace quill::client {
namespace {

// The button is both the sender and the context of the connection, so the handler ends with the
// button. The action is held by value, which lets callers pass a temporary lambda, but whatever
// that lambda captures must live as long as the button or be guarded.
void accountPagesOnClick(QAbstractButton* button, std::function<void()> action) {
  QObject::connect(button, &QAbstractButton::clicked, button, [action] { GameSfx::withClick(action)(); });
}

// Plain text keeps Qt from guessing at rich text: a cluster name or an error that contains "<b>"
// shows those characters as they are.
QLabel* accountPagesPlainLabel(QWidget* parent, const char* style) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(QString::fromUtf8(style));
  return label;
}

// The gradient is built from the current height at each paint, so it follows a resize. In a widget
// 720 pixels high the middle colour sits at 396, which is 0.55 of the height.
void paintBackdrop(QWidget* widget) {
  QPainter p(widget);
  QLinearGradient g(0, 0, 0, widget->height());
  g.setColorAt(0.0, QColor(0x1A, 0x14, 0x10));
  g.setColorAt(0.55, QColor(0x24, 0x1C, 0x16));
  g.setColorAt(1.0, QColor(0x0C, 0x0A, 0x08));
  p.fillRect(widget->rect(), g);
}

}  // namespace

MultiplayerAuthPage::MultiplayerAuthPage(AuthPageServices services, std::function<void()> signedIn,
                                         std::function<void()> back, std::optional<std::string> notice, QWidget* parent)
    : QWidget(parent), _signedIn(std::move(signedIn)) {
  setObjectName(QStringLiteral("multiplayer-auth-page"));
  addWelcomeBackdrop(this, true);
  // Both functions are copied out here because `services` is moved into the state a few lines
  // below and must not be read after that. Without an `openUrl` of its own, the page opens links
  // through the desktop.
  _serverOrigin = services.serverOrigin;
  std::function<bool(const QUrl&)> openUrl = services.openUrl;
  if (!openUrl) openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  _state = std::make_shared<MultiplayerAuthState>(std::move(services), std::move(notice));
  auto* outer = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  _bar = bar;
  auto* backButton = new UiButton(QStringLiteral("Back"), this);
  backButton->setObjectName(QStringLiteral("auth-back-button"));
  backButton->setKind("flat");
  accountPagesOnClick(backButton, [back] {
    if (back) back();
  });
  bar->addWidget(backButton);
  bar->addStretch(1);
  outer->addLayout(bar);
  auto* centre = new QHBoxLayout;
  auto* column = new QWidget(this);
  column->setMaximumWidth(560);
  centre->addStretch(1);
  // With stretches of 1, 100 and 1 the column takes nearly the whole row until it reaches its
  // limit of 560; past that the sides share the rest. In a row of 1000 pixels that leaves about
  // 220 on each side, before margins.
  centre->addWidget(column, 100);
  centre->addStretch(1);
  outer->addLayout(centre);
  outer->addStretch(1);
  auto* layout = new QVBoxLayout(column);
  auto* art = new QuillmoorTitle(56, 10, true, column);
  art->setObjectName(QStringLiteral("auth-title-art"));
  layout->addWidget(art, 0, Qt::AlignHCenter);
  _heading = accountPagesPlainLabel(column, "color: #EDE3D0; font-size: 26px;");
  _heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(_heading);
  _lede = accountPagesPlainLabel(column, "color: #C4B49A; font-size: 15px;");
  _lede->setObjectName(QStringLiteral("auth-lede"));
  _lede->setAlignment(Qt::AlignCenter);
  layout->addWidget(_lede);
  // Which server an account is made on and signed in to, so nobody types a
  // password without knowing where it goes.
  _server = accountPagesPlainLabel(column, "color: #C4B49A; font-size: 14px;");
  _server->setObjectName(QStringLiteral("auth-server"));
  _server->setAlignment(Qt::AlignCenter);
  layout->addWidget(_server);
  // Adds the label and then the field, one right after the other. refresh() finds a field's label
  // as the item just before it, so nothing may be put between the two. Return in any of these
  // fields submits the form.
  auto addField = [&](const char* label, const char* name, bool hidden) {
    layout->addWidget(new UiText(QString::fromUtf8(label), column));
    auto* f = new QLineEdit(column);
    f->setObjectName(QString::fromUtf8(name));
    if (hidden) f->setEchoMode(QLineEdit::Password);
    connect(f, &QLineEdit::returnPressed, this, [this] { attemptSubmit(); });
    layout->addWidget(f);
    return f;
  };
  // A reset asks for what proves the account is the player's before any field.
  _recoveryCaption = accountPagesPlainLabel(column, "color: #D9B45A; font-size: 13px; letter-spacing: 2px;");
  _recoveryCaption->setObjectName(QStringLiteral("auth-recovery-caption"));
  layout->addWidget(_recoveryCaption);
  _recoveryLine = accountPagesPlainLabel(column, "color: #C4B49A;");
  _recoveryLine->setObjectName(QStringLiteral("auth-recovery-line"));
  layout->addWidget(_recoveryLine);
  _username = addField("Username", "auth-username", false);
  _password = addField("Password", "auth-password", true);
  _email = addField("Email", "auth-email", false);
  _emailRetype = addField("Retype email", "auth-email-retype", false);
  new RejectPasteTextInputFormatter(_emailRetype);
  _newPassword = addField("New password", "auth-new-password", true);
  _confirmPassword = addField("Confirm new password", "auth-confirm-password", true);
  // The service lets a reset through only with the one-time code it issued
  // on the first try: name and e-mail alone prove nothing.
  _resetCode = addField("Reset code", "auth-reset-code", false);
  _remember = new QCheckBox(column);
  _rememberScope =
      std::make_unique<L10nScope>([box = _remember] { box->setText(displayText(QStringLiteral("Remember login"))); });
  _remember->setObjectName(QStringLiteral("remember-login"));
  // Ticked before the handler below is connected, so this starting value is not written to the
  // state. The refresh() at the end of the constructor then shows the state's own choice.
  _remember->setChecked(true);
  // The box in the page's own colours: the platform's, dark on this dark
  // page, showed nothing until it was ticked.
  _remember->setStyleSheet(QStringLiteral(
      "QCheckBox { color: #EDE3D0; background: transparent; }"
      "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid #A8885C; border-radius: 3px;"
      " background: #1A140E; }"
      "QCheckBox::indicator:checked { background: #D4A84B; border-color: #D4A84B; }"
      "QCheckBox::indicator:disabled { border-color: #5A4A36; }"
      "QCheckBox::indicator:checked:disabled { background: #7A6436; border-color: #7A6436; }"));
  // refresh() sets the box from the state, which can fire this signal too. The comparison lets
  // only a real change by the player through; without it the state would be written again from its
  // own notification.
  connect(_remember, &QCheckBox::toggled, this, [this](bool on) {
    if (on != _state->rememberLogin()) _state->setRememberLogin(on);
  });
  layout->addWidget(_remember);
  _submit = new UiButton(QStringLiteral("Login"), column);
  _submit->setObjectName(QStringLiteral("auth-submit"));
  _submit->setKind("filled");
  accountPagesOnClick(_submit, [this] { attemptSubmit(); });
  layout->addWidget(_submit);
  _toRegister = new UiButton(QStringLiteral("Register"), column);
  _toRegister->setObjectName(QStringLiteral("auth-to-register"));
  _toRegister->setKind("outlined");
  // The mode buttons change only the state. The fields, texts and buttons follow when the
  // subscription calls refresh().
  accountPagesOnClick(_toRegister, [this] { _state->setMode(AuthFormMode::registerAccount); });
  layout->addWidget(_toRegister);
  _toReset = new UiButton(QStringLiteral("Forgot password?"), column);
  _toReset->setObjectName(QStringLiteral("auth-to-reset"));
  _toReset->setKind("flat");
  accountPagesOnClick(_toReset, [this] { _state->setMode(AuthFormMode::reset); });
  layout->addWidget(_toReset);
  _toLogin = new UiButton(QStringLiteral("Back to login"), column);
  _toLogin->setObjectName(QStringLiteral("auth-to-login"));
  _toLogin->setKind("flat");
  accountPagesOnClick(_toLogin, [this] { _state->setMode(AuthFormMode::login); });
  layout->addWidget(_toLogin);
  _error = accountPagesPlainLabel(column, "color: #E06060;");
  _error->setObjectName(QStringLiteral("auth-error"));
  layout->addWidget(_error);
  _notice = accountPagesPlainLabel(column, "color: #C4B49A;");
  _notice->setObjectName(QStringLiteral("auth-notice"));
  layout->addWidget(_notice);
  // Readable before an account is made, and while a request runs.
  _privacy = new UiButton(QStringLiteral("Privacy policy"), column);
  _privacy->setObjectName(QStringLiteral("auth-privacy-policy"));
  _privacy->setKind("flat");
  accountPagesOnClick(_privacy, [this, openUrl] { showPlayPrivacyPolicy(this, openUrl); });
  layout->addWidget(_privacy, 0, Qt::AlignHCenter);
  // Subscribed only now that the widgets exist, since refresh() uses them without null checks. The
  // direct call after it draws the first view without waiting for a change.
  _subscription = Subscription(*_state, [this] { refresh(); });
  refresh();
  _username->setFocus();
}

// The bar already holds the back button and a stretch, so what is added here lands at the right
// end. Each call adds another button, so call it once per page.
void MultiplayerAuthPage::setSoundSettings(GameUiSettings& settings) {
  auto* mute = new SoundMuteButton(settings, this);
  _bar->addWidget(mute);
}

void WorldSelectionPage::setSoundSettings(GameUiSettings& settings) { _list->addSoundButton(settings); }

void ClusterSelectionPage::setSoundSettings(GameUiSettings& settings) { _list->addSoundButton(settings); }

// The state is shared and can outlive the page if something else still holds it, so it is closed
// rather than just released. This body runs before the members are destroyed, and the
// subscription, declared after the state, goes before the page's hold on it.
MultiplayerAuthPage::~MultiplayerAuthPage() {
  _state->close();
}

// Looks the field up by object name, at any depth below the page, for example "auth-email". The
// result is null for a name that no line edit here has.
QLineEdit* MultiplayerAuthPage::field(const char* name) const {
  return findChild<QLineEdit*>(QString::fromUtf8(name));
}

void MultiplayerAuthPage::paintEvent(QPaintEvent*) {
  paintBackdrop(this);
}

// The remember choice is always passed on, but the name is filled in only while the field is
// empty: an answer that comes late must not replace what the player has begun to type. With the
// name in place, the password is the next thing to enter.
void MultiplayerAuthPage::setRemembered(const std::optional<std::string>& username, bool remember) {
  _state->loadRemembered(remember);
  if (username && _username->text().isEmpty()) {
    _username->setText(QString::fromStdString(*username));
    _password->setFocus();
  }
}

// The values are matched to the members of AuthFields by position. All seven are strings, so two
// swapped lines would still compile and send one field's text as another's. Hidden fields are
// included with whatever text they hold.
AuthFields MultiplayerAuthPage::fields() const {
  return {_username->text().toStdString(),    _password->text().toStdString(),
          _email->text().toStdString(),       _emailRetype->text().toStdString(),
          _newPassword->text().toStdString(), _confirmPassword->text().toStdString(),
          _resetCode->text().toStdString()};
}

// Both the submit button and the Return key come here. The state gets a copy of the field texts
// and two callbacks: one reports the sign-in, the other empties the fields that only a reset uses.
void MultiplayerAuthPage::attemptSubmit() {
  _state->attemptSubmit(
      fields(),
      [this] {
        if (_signedIn) _signedIn();
      },
      [this] {
        // The username and email stay, so the player need not type them again; the new password,
        // its confirmation and the one-time code do not.
        _newPassword->clear();
        _confirmPassword->clear();
        _resetCode->clear();
      });
}

// Draws the whole form from the state each time, so it can run at any moment and as often as
// needed. Login shows username and password; registering adds the email and its retype; a reset
// shows username, email, new password, confirmation and code, without the old password.
void MultiplayerAuthPage::refresh() {
  const MultiplayerAuthState& s = *_state;
  const AuthFormMode mode = s.mode();
  const bool reset = mode == AuthFormMode::reset;
  const bool registering = mode == AuthFormMode::registerAccount;
  _heading->setText(displayText(reset ? QStringLiteral("Reset password") : QStringLiteral("Multiplayer")));
  _lede->setText(displayText(reset ? QStringLiteral("Recover access to a server-bound account.")
                                   : QStringLiteral("Sign in to manage server-bound characters.")));
  _recoveryCaption->setText(displayText(QStringLiteral("ACCOUNT RECOVERY")));
  _recoveryLine->setText(
      displayText(QStringLiteral("Use the username and email on the account to choose a new password.")));
  _recoveryCaption->setVisible(reset);
  _recoveryLine->setVisible(reset);
  // The origin is asked for again on each refresh, so a changed server shows up with the next one.
  // Without a function, or with an empty answer, the line is hidden below.
  const QString origin = _serverOrigin ? QString::fromStdString(_serverOrigin()) : QString();
  const QUrl server(origin);
  _server->setText(displayText(isLoopbackHost(server.host()) ? QStringLiteral("Server on this computer: {origin}")
                                                             : QStringLiteral("Server: {origin}"),
                               {{QStringLiteral("origin"), origin}}));
  _server->setVisible(!origin.isEmpty());
  _password->setVisible(!reset);
  _email->setVisible(reset || registering);
  _emailRetype->setVisible(registering);
  _newPassword->setVisible(reset);
  _confirmPassword->setVisible(reset);
  _resetCode->setVisible(reset);
  // Labels sit just above their field in the layout.
  for (QLineEdit* f : {_password, _email, _emailRetype, _newPassword, _confirmPassword, _resetCode}) {
    auto* layout = f->parentWidget()->layout();
    const int at = layout->indexOf(f);
    if (at > 0) {
      // isVisibleTo() asks whether the field would show if its parent did. isVisible() would be
      // false during the constructor's refresh, as the page is not on screen yet, and would hide
      // the labels of fields that belong to the mode. The username is not in this loop because
      // every mode shows it.
      if (QWidget* label = layout->itemAt(at - 1)->widget()) label->setVisible(f->isVisibleTo(f->parentWidget()));
    }
  }
  _remember->setVisible(!reset);
  _remember->setChecked(s.rememberLogin());
  _submit->setSource(reset         ? QStringLiteral("Set new password")
                     : registering ? QStringLiteral("Register")
                                   : QStringLiteral("Login"));
  _toRegister->setVisible(mode == AuthFormMode::login);
  _toReset->setVisible(mode == AuthFormMode::login);
  _toLogin->setVisible(mode != AuthFormMode::login);
  // While a request runs the form cannot be sent again with the button, nor switched to another
  // mode. Back and the privacy policy are left out on purpose of this list and stay usable.
  for (QWidget* w : std::initializer_list<QWidget*>{_submit, _toRegister, _toReset, _toLogin, _remember}) {
    w->setEnabled(!s.busy());
  }
  // An empty label would still take up room in the column, so it is hidden as well as emptied.
  _error->setText(s.error() ? displayText(QString::fromStdString(*s.error())) : QString());
  _error->setVisible(s.error().has_value());
  // A running request goes before a notice. The notice stays in the state, so it shows again after
  // the request if it is still set.
  _notice->setText(s.busy()     ? displayText(QStringLiteral("Working…"))
                   : s.notice() ? displayText(QString::fromStdString(*s.notice()))
                                : QString());
  _notice->setVisible(s.busy() || s.notice().has_value());
}

WorldSelectionPage::WorldSelectionPage(WorldSelectionState::List list, std::function<void(const WorldRow&)> choose,
                                       std::function<void()> back, QWidget* parent, int countsRefreshMs)
    : QWidget(parent), _choose(std::move(choose)) {
  setObjectName(QStringLiteral("world-selection-page"));
  // Players come and go while the list is read: their counts follow.
  _countsTimer.setInterval(countsRefreshMs);
  // Only the interval and the handler are set here; showEvent() starts the timer and hideEvent()
  // stops it. The handler reads `_state`, which is assigned on the next line, well before the
  // timer can fire.
  connect(&_countsTimer, &QTimer::timeout, this, [this] { _state->refreshCounts(); });
  _state = std::make_shared<WorldSelectionState>(std::move(list));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _list = new SelectionListPage(
      {.title = QStringLiteral("Choose a world"),
       .subtitle = QStringLiteral("Choose a world, then select your character."),
       .refreshLabel = QStringLiteral("Refresh worlds"),
       .emptyMessage = QStringLiteral("No worlds are currently online."),
       .backLabel = QStringLiteral("Back to clusters"),
       .names = QStringLiteral("worlds")},
      [this] { _state->reload(); },
      [this] {
        // The member is read at the time of the click, so setLogout() may be called after the page
        // is built. Until then the click does nothing here.
        if (_logout) _logout();
      },
      back, this);
  outer->addWidget(_list);
  auto* footer = new QWidget;
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  _otherReleases = new UiButton(QStringLiteral("Show other versions"), footer, theme::icon::checkBoxBlank);
  _otherReleases->setObjectName(QStringLiteral("show-other-releases"));
  _otherReleases->setKind("flat");
  _otherReleases->setCheckable(true);
  // The state holds the flag; the button only shows it.
  accountPagesOnClick(_otherReleases, [this] { _state->toggleOtherReleases(); });
  row->addWidget(_otherReleases);
  _list->setFooter(footer);
  _subscription = Subscription(*_state, [this] { refresh(); });
  refresh();
}

// After the close, members go in reverse order of declaration: the subscription and the timer,
// which both reach the state, end before the page lets go of it.
WorldSelectionPage::~WorldSelectionPage() {
  _state->close();
}

// Each show starts the count timer again, but only the first one loads the list. A page that is
// hidden and shown again keeps its worlds and picks up new counts at the next tick.
void WorldSelectionPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _countsTimer.start();
  if (_loadedOnce) return;
  _loadedOnce = true;
  _state->reload();
}

// A hidden page asks for no counts.
void WorldSelectionPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _countsTimer.stop();
}

// Returns true only if every card could be kept. The first loop just compares and the second just
// writes, so a false answer leaves the old cards untouched for the full rebuild in refresh().
bool WorldSelectionPage::updateCardsInPlace(const std::vector<WorldRow>& worlds) {
  // An empty list is refused even when there are no cards either, so that refresh() goes on to
  // present(), which has to learn that there is nothing to show.
  if (worlds.size() != _cards.size() || worlds.empty()) return false;
  for (std::size_t i = 0; i < worlds.size(); ++i) {
    // Cards and worlds are compared place by place: cards A, B against worlds B, A fail at the
    // first, and the list is built anew in the new order. A card that has been deleted reads as
    // null through its QPointer and fails too.
    if (!_cards[i] || _cards[i]->property("shardId").toString().toStdString() != worlds[i].shardId ||
        _cards[i]->isHidden()) {
      return false;
    }
  }
  for (std::size_t i = 0; i < worlds.size(); ++i) {
    const WorldRow& world = worlds[i];
    // Only the figures and their colour change: 12 players of 50 gives "12/50". The title and the
    // release tag stay as they were when the card was built.
    _cards[i]->setStatus(std::to_string(world.playerCount) + "/" + std::to_string(world.maxPlayers),
                         capacityColor(world.playerCount, world.maxPlayers));
  }
  return true;
}

void WorldSelectionPage::refresh() {
  const WorldSelectionState& s = *_state;
  // setChecked() does not emit clicked(), so showing the flag cannot toggle it again through the
  // click handler.
  _otherReleases->setChecked(s.showOtherReleases());
  _otherReleases->setGlyph(s.showOtherReleases() ? theme::icon::checkBox : theme::icon::checkBoxBlank);
  // The same worlds keep their cards: a press on one survives new counts.
  if (!s.loading() && !s.error() && updateCardsInPlace(s.shownWorlds())) return;
  std::vector<SelectionCard*> cards;
  // This forgets the pointers only; it deletes no card. The new cards are collected twice: in
  // `cards` for the list to show, and in `_cards` for the next update in place.
  _cards.clear();
  if (!s.loading()) {
    for (const WorldRow& world : s.shownWorlds()) {
      const bool other = isOtherRelease(worldReleaseMatch(world));
      const std::optional<std::string> tag = worldReleaseLabel(world);
      auto* card =
          new SelectionCard({.icon = theme::icon::globe,
                             .title = worldTitle(world),
                             .subtitle = "Available for adventure",
                             .status = std::to_string(world.playerCount) + "/" + std::to_string(world.maxPlayers),
                             .statusCaption = "capacity",
                             .accent = 0xD4A84B,
                             .statusColor = capacityColor(world.playerCount, world.maxPlayers),
                             .cornerTag = tag,
                             // Another release is marked in red, at 85 %.
                             .cornerTagColor = other ? std::optional<std::uint32_t>(0xD9C45C5C) : std::nullopt});
      card->setObjectName(QStringLiteral("world-row"));
      // updateCardsInPlace() reads this property to tell which world a card stands for, so the
      // name must be the same in both places.
      card->setProperty("shardId", QString::fromStdString(world.shardId));
      card->setProperty("releaseTag", tag ? QString::fromStdString(*tag) : QString());
      card->setProperty("otherRelease", other);
      // The world as the list last told it, counts and release alike.
      accountPagesOnClick(card, [this, id = world.shardId] {
        // A world that has left the list since the card was drawn gives null, and the click does
        // nothing. The row is copied because select() can lead to callbacks that change the list,
        // which would leave a pointer into it dangling.
        if (const WorldRow* now = _state->world(id)) select(WorldRow(*now));
      });
      cards.push_back(card);
      _cards.emplace_back(card);
    }
  }
  // While loading, the card list is empty. An error does not stop the cards from being built: the
  // list gets both and decides what to show.
  _list->present(s.loading(), s.error(), cards);
}

void WorldSelectionPage::select(const WorldRow& world) {
  switch (worldChoiceFor(world)) {
    case WorldChoice::updateRequired: {
      // No handler is connected to this dialog's result, so closing it in any way does not enter
      // the world.
      QDialog* dialog = makeClientUpdateRequiredDialog(this, _requester);
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      modal::open(dialog);
      return;
    }
    case WorldChoice::confirmRelease: {
      QDialog* dialog = makeReleaseMismatchDialog(this, worldReleaseMatch(world), world.appVersion, _requester);
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      // The dialog lives inside the page: a page that is gone never opens the world.
      connect(dialog, &QDialog::accepted, this, [this, world] {
        // `world` is a copy held by the handler, since the dialog is answered after select() has
        // returned and the caller's row may be gone.
        if (_choose) _choose(world);
      });
      modal::open(dialog);
      return;
    }
    case WorldChoice::enter:
      if (_choose) _choose(world);
      return;
  }
}

// `skipTo` goes to the state, which sees the result of a load; `choose` stays with the page for
// clicks. Null is passed as the list's back action, since this page offers no way back, only the
// log-out.
ClusterSelectionPage::ClusterSelectionPage(ClusterSelectionState::List list,
                                           std::function<void(const ClusterRow&)> skipTo,
                                           std::function<void(const ClusterRow&)> choose, std::function<void()> logout,
                                           QWidget* parent)
    : QWidget(parent), _choose(std::move(choose)) {
  setObjectName(QStringLiteral("cluster-selection-page"));
  _state = std::make_shared<ClusterSelectionState>(std::move(list), std::move(skipTo));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _list = new SelectionListPage(
      {.title = QStringLiteral("Choose a cluster"),
       .subtitle = QStringLiteral("Each cluster has its own worlds, characters and rates.\n"
                                  "Your account and its Quill Coins work on every cluster."),
       .refreshLabel = QStringLiteral("Refresh clusters"),
       .emptyMessage = QStringLiteral("No clusters are currently online."),
       .names = QStringLiteral("clusters")},
      [this] { _state->load(); }, std::move(logout), nullptr, this);
  outer->addWidget(_list);
  _subscription = Subscription(*_state, [this] { refresh(); });
  refresh();
}

ClusterSelectionPage::~ClusterSelectionPage() {
  _state->close();
}

// Only this first load passes true. The refresh button calls load() without it, so a refresh by
// hand is kept apart from the first load that may skip the page.
void ClusterSelectionPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_loadedOnce) return;
  _loadedOnce = true;
  _state->load(true);
}

void ClusterSelectionPage::select(const ClusterRow& cluster) {
  // Goes by the row that was clicked, without asking the server again. An offline cluster never
  // reaches `_choose`.
  if (cluster.online) {
    if (_choose) _choose(cluster);
    return;
  }
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("cluster-offline-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setStyleSheet(QStringLiteral("QDialog { background: #0D0814; } QLabel { color: #EDE3D0; }"));
  auto* layout = new QVBoxLayout(dialog);
  auto* title = accountPagesPlainLabel(dialog, "font-size: 18px;");
  // The name is passed as a value for the placeholder, apart from the sentence to be translated: a
  // cluster named "North" gives "North is offline".
  title->setText(displayText(QStringLiteral("{cluster} is offline"),
                             {{QStringLiteral("cluster"), QString::fromStdString(cluster.name)}}));
  layout->addWidget(title);
  layout->addWidget(
      new UiText(QStringLiteral("This cluster is not answering right now. Try again in a moment."), dialog));
  auto* close = new UiButton(QStringLiteral("Close"), dialog);
  close->setObjectName(QStringLiteral("cluster-offline-close"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  layout->addWidget(close, 0, Qt::AlignRight);
  modal::open(dialog);
}

// Unlike the world list, this one builds its cards anew on each change, and shows none while
// loading or after an error.
void ClusterSelectionPage::refresh() {
  const ClusterSelectionState& s = *_state;
  std::vector<SelectionCard*> cards;
  if (!s.loading() && !s.error()) {
    for (const ClusterRow& cluster : s.clusters()) {
      auto* card = new SelectionCard({.icon = cluster.online ? char16_t{0} : theme::icon::cloudOff,
                                      .title = cluster.name,
                                      .subtitle = clusterSubtitle(cluster),
                                      .detail = clusterRatesLabel(cluster),
                                      .status = std::to_string(cluster.players),
                                      .statusCaption = "online",
                                      .accent = clusterAccent(cluster),
                                      .statusColor = capacityColor(cluster.players, cluster.maxPlayers)});
      card->setObjectName(QStringLiteral("cluster-row"));
      card->setProperty("clusterId", QString::fromStdString(cluster.id));
      // The card keeps its own copy of the row, so a click acts on the cluster as it was drawn. A
      // change in the state brings new cards with new copies.
      accountPagesOnClick(card, [this, cluster] { select(cluster); });
      cards.push_back(card);
    }
  }
  _list->present(s.loading(), s.error(), cards);
}

// When sign-in is not available, `done` gets false at once, before this function returns, and no
// dialog is made. Otherwise it returns with the dialog open and the answer comes later.
void openAccountSignIn(QWidget* over, const AccountAccess& access, std::function<void(bool)> done) {
  if (!access.available()) return done(false);
  auto* dialog = new QDialog(over);
  dialog->setObjectName(QStringLiteral("account-sign-in-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setMaximumSize(620, 720);
  dialog->resize(620, 720);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  // The dialog deletes itself when it closes, while the callbacks below may be held longer. The
  // guard turns null then, and a late call does nothing.
  QPointer<QDialog> guard(dialog);
  auto* page = new MultiplayerAuthPage(
      access.authServices(),
      [guard] {
        if (guard) guard->accept();
      },
      [guard] {
        if (guard) guard->reject();
      },
      std::nullopt, dialog);
  layout->addWidget(page);
  auto* close = new UiButton(QString(), dialog, theme::icon::close);
  close->setObjectName(QStringLiteral("account-sign-in-close"));
  close->setTooltipSource(QStringLiteral("Close"));
  close->setKind("flat");
  close->adjustSize();
  accountPagesOnClick(close, [guard] {
    if (guard) guard->reject();
  });
  // Over the page's top-right corner, 4 pixels in, whatever the dialog's size.
  auto place = [dialog, close] { close->move(dialog->width() - close->width() - 4, 4); };
  // Moves the close button whenever the dialog is resized or shown, because the button is in no
  // layout. For a dialog 620 wide and a button 32 wide, the left edge is 620 - 32 - 4 = 584. It
  // returns false so that the dialog still handles the event itself.
  class Resize final : public QObject {
   public:
    explicit Resize(std::function<void()> f, QObject* parent) : QObject(parent), _f(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize || e->type() == QEvent::Show) _f();
      return false;
    }

   private:
    std::function<void()> _f;
  };
  // The dialog owns the filter, so the plain pointers that `place` holds to the dialog and the
  // button are not used after the dialog is gone.
  dialog->installEventFilter(new Resize(place, dialog));
  close->raise();
  // Both functions are needed, as either may be unset. The answer may come after the dialog has
  // closed, so the page is guarded, and `access` is copied because the caller's reference may no
  // longer be valid by then.
  if (access.rememberedUsername && access.rememberLogin) {
    QPointer<MultiplayerAuthPage> p(page);
    access.ready([p, access] {
      if (p) p->setRemembered(access.rememberedUsername(), access.rememberLogin());
    });
  }
  // Every way of closing ends in finished(), so `done` is called from this one place. Only the
  // page's signed-in callback accepts the dialog; Back, the close button and Escape reject it and
  // give false. Connected before the dialog opens, so no result is missed.
  QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) { done(result == QDialog::Accepted); });
  modal::open(dialog);
}

namespace {

// Gives the holder a layout without margins, so it is just as large as its button and takes no
// room once hidden. A widget can have only one layout, so call this once per holder.
UiButton* accountButton(QWidget* holder, const char* label, char16_t glyph, const char* key) {
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* button = new UiButton(QString::fromUtf8(label), holder, glyph);
  button->setObjectName(QString::fromUtf8(key));
  button->setKind("outlined");
  layout->addWidget(button);
  return button;
}

}  // namespace

// `access` is copied into the state rather than moved, because the click handler below needs it
// too in order to open the dialog.
AccountSignInButton::AccountSignInButton(AccountAccess access, std::function<void()> onSignedIn, QWidget* parent)
    : QWidget(parent) {
  _state = std::make_shared<AccountButtonState>(access);
  _button = accountButton(this, "Sign In", theme::icon::logIn, "settings-sign-in");
  accountPagesOnClick(_button, [this, access, onSignedIn] {
    QPointer<AccountSignInButton> self(this);
    _state->signIn(
        [self, access](std::function<void(bool)> answer) {
          // The state may ask for the dialog when this widget is already gone. It is then told
          // false, so that the sign-in ends with an answer instead of waiting for one.
          if (!self) return answer(false);
          openAccountSignIn(self, access, std::move(answer));
        },
        onSignedIn);
  });
  _subscription = Subscription(*_state, [this] { refresh(); });
  refresh();
  // Loaded last, after the subscription, so that the result reaches refresh().
  _state->load();
}

AccountSignInButton::~AccountSignInButton() {
  _state->close();
}

void AccountSignInButton::refresh() {
  // An element of no size while someone is signed in.
  setVisible(!_state->signedIn());
  // A running request only disables the button; whether it is seen depends on the sign-in alone.
  _button->setEnabled(!_state->busy());
}

// Here the state is the only user of `access`, so it is moved in. The log-out needs no dialog: a
// click goes straight to the state, with the callback to run afterwards.
AccountLogoutButton::AccountLogoutButton(AccountAccess access, std::function<void()> onLoggedOut, QWidget* parent)
    : QWidget(parent) {
  _state = std::make_shared<AccountButtonState>(std::move(access));
  _button = accountButton(this, "Log Out", theme::icon::logOut, "settings-account-log-out");
  accountPagesOnClick(_button, [this, onLoggedOut] { _state->logout(onLoggedOut); });
  _subscription = Subscription(*_state, [this] { refresh(); });
  refresh();
  _state->load();
}

AccountLogoutButton::~AccountLogoutButton() {
  _state->close();
}

// The opposite test to the sign-in button's: this one hides itself while nobody is signed in.
void AccountLogoutButton::refresh() {
  setVisible(_state->signedIn());
  _button->setEnabled(!_state->busy());
}

}  // namespace quill::client
