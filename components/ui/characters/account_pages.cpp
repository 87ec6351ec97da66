#include "components/ui/characters/account_pages.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/core/game_sfx.h"
#include "app/l10n/l10n.h"
#include "app/ui/modal_host.h"
#include "app/ui/theme.h"
#include "app/ui/ui_text.h"
#include "app/ui/update_dialogs.h"

namespace quill::client {
namespace {

void onClick(QAbstractButton* button, std::function<void()> action) {
  QObject::connect(button, &QAbstractButton::clicked, button, [action] { GameSfx::withClick(action)(); });
}

QLabel* plainLabel(QWidget* parent, const char* style) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(QString::fromUtf8(style));
  return label;
}

void paintBackdrop(QWidget* widget) {
  QPainter p(widget);
  QLinearGradient g(0, 0, 0, widget->height());
  g.setColorAt(0.0, QColor(0x1A, 0x14, 0x10));
  g.setColorAt(0.55, QColor(0x24, 0x1C, 0x16));
  g.setColorAt(1.0, QColor(0x0C, 0x0A, 0x08));
  p.fillRect(widget->rect(), g);
}

// Refuses an edit that inserts two or more characters at once: the field must be typed.
void rejectPaste(QLineEdit* field) {
  field->setContextMenuPolicy(Qt::NoContextMenu);
  auto previous = std::make_shared<QString>();
  QObject::connect(field, &QLineEdit::textEdited, field, [field, previous](const QString& typed) {
    if (typed.size() - previous->size() >= 2) {
      field->setText(*previous);
      return;
    }
    *previous = typed;
  });
}

}  // namespace

MultiplayerAuthPage::MultiplayerAuthPage(AuthPageServices services, std::function<void()> signedIn,
                                         std::function<void()> back, std::optional<std::string> notice, QWidget* parent)
    : QWidget(parent), _signedIn(std::move(signedIn)) {
  setObjectName(QStringLiteral("multiplayer-auth-page"));
  _state = std::make_shared<MultiplayerAuthState>(std::move(services), std::move(notice));
  auto* outer = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto* backButton = new UiButton(QStringLiteral("Back"), this);
  backButton->setObjectName(QStringLiteral("auth-back-button"));
  backButton->setKind("flat");
  onClick(backButton, [back] {
    if (back) back();
  });
  bar->addWidget(backButton);
  bar->addStretch(1);
  outer->addLayout(bar);
  auto* centre = new QHBoxLayout;
  auto* column = new QWidget(this);
  column->setMaximumWidth(560);
  centre->addStretch(1);
  centre->addWidget(column, 100);
  centre->addStretch(1);
  outer->addLayout(centre);
  outer->addStretch(1);
  auto* layout = new QVBoxLayout(column);
  _heading = plainLabel(column, "color: #EDE3D0; font-size: 26px;");
  _heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(_heading);
  auto addField = [&](const char* label, const char* name, bool hidden) {
    layout->addWidget(new UiText(QString::fromUtf8(label), column));
    auto* f = new QLineEdit(column);
    f->setObjectName(QString::fromUtf8(name));
    if (hidden) f->setEchoMode(QLineEdit::Password);
    connect(f, &QLineEdit::returnPressed, this, [this] { attemptSubmit(); });
    layout->addWidget(f);
    return f;
  };
  _username = addField("Username", "auth-username", false);
  _password = addField("Password", "auth-password", true);
  _email = addField("Email", "auth-email", false);
  _emailRetype = addField("Retype email", "auth-email-retype", false);
  rejectPaste(_emailRetype);
  _newPassword = addField("New password", "auth-new-password", true);
  _confirmPassword = addField("Confirm new password", "auth-confirm-password", true);
  _remember = new QCheckBox(QStringLiteral("Remember login"), column);
  _remember->setObjectName(QStringLiteral("remember-login"));
  _remember->setChecked(true);
  _remember->setStyleSheet(QStringLiteral("color: #EDE3D0;"));
  connect(_remember, &QCheckBox::toggled, this, [this](bool on) {
    if (on != _state->rememberLogin()) _state->setRememberLogin(on);
  });
  layout->addWidget(_remember);
  _submit = new UiButton(QStringLiteral("Login"), column);
  _submit->setObjectName(QStringLiteral("auth-submit"));
  _submit->setKind("filled");
  onClick(_submit, [this] { attemptSubmit(); });
  layout->addWidget(_submit);
  _toRegister = new UiButton(QStringLiteral("Register"), column);
  _toRegister->setObjectName(QStringLiteral("auth-to-register"));
  _toRegister->setKind("outlined");
  onClick(_toRegister, [this] { _state->setMode(AuthFormMode::registerAccount); });
  layout->addWidget(_toRegister);
  _toReset = new UiButton(QStringLiteral("Forgot password?"), column);
  _toReset->setKind("flat");
  onClick(_toReset, [this] { _state->setMode(AuthFormMode::reset); });
  layout->addWidget(_toReset);
  _toLogin = new UiButton(QStringLiteral("Back to login"), column);
  _toLogin->setObjectName(QStringLiteral("auth-to-login"));
  _toLogin->setKind("flat");
  onClick(_toLogin, [this] { _state->setMode(AuthFormMode::login); });
  layout->addWidget(_toLogin);
  _error = plainLabel(column, "color: #E06060;");
  _error->setObjectName(QStringLiteral("auth-error"));
  layout->addWidget(_error);
  _notice = plainLabel(column, "color: #C4B49A;");
  _notice->setObjectName(QStringLiteral("auth-notice"));
  layout->addWidget(_notice);
  _subscription = Subscription(*_state, [this] { refresh(); });
  refresh();
  _username->setFocus();
}

MultiplayerAuthPage::~MultiplayerAuthPage() {
  _state->close();
}

QLineEdit* MultiplayerAuthPage::field(const char* name) const {
  return findChild<QLineEdit*>(QString::fromUtf8(name));
}

void MultiplayerAuthPage::paintEvent(QPaintEvent*) {
  paintBackdrop(this);
}

void MultiplayerAuthPage::setRemembered(const std::optional<std::string>& username, bool remember) {
  _state->loadRemembered(remember);
  if (username && _username->text().isEmpty()) {
    _username->setText(QString::fromStdString(*username));
    _password->setFocus();
  }
}

AuthFields MultiplayerAuthPage::fields() const {
  return {_username->text().toStdString(),    _password->text().toStdString(),
          _email->text().toStdString(),       _emailRetype->text().toStdString(),
          _newPassword->text().toStdString(), _confirmPassword->text().toStdString()};
}

void MultiplayerAuthPage::attemptSubmit() {
  _state->attemptSubmit(
      fields(),
      [this] {
        if (_signedIn) _signedIn();
      },
      [this] {
        _newPassword->clear();
        _confirmPassword->clear();
      });
}

void MultiplayerAuthPage::refresh() {
  const MultiplayerAuthState& s = *_state;
  const AuthFormMode mode = s.mode();
  const bool reset = mode == AuthFormMode::reset;
  const bool registering = mode == AuthFormMode::registerAccount;
  _heading->setText(reset ? QStringLiteral("Reset password") : QStringLiteral("Multiplayer"));
  _password->setVisible(!reset);
  _email->setVisible(reset || registering);
  _emailRetype->setVisible(registering);
  _newPassword->setVisible(reset);
  _confirmPassword->setVisible(reset);
  // Labels sit just above their field in the layout.
  for (QLineEdit* f : {_password, _email, _emailRetype, _newPassword, _confirmPassword}) {
    auto* layout = f->parentWidget()->layout();
    const int at = layout->indexOf(f);
    if (at > 0) {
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
  for (QWidget* w : std::initializer_list<QWidget*>{_submit, _toRegister, _toReset, _toLogin, _remember}) {
    w->setEnabled(!s.busy());
  }
  _error->setText(s.error() ? QString::fromStdString(*s.error()) : QString());
  _error->setVisible(s.error().has_value());
  _notice->setText(s.busy()     ? QStringLiteral("Working…")
                   : s.notice() ? QString::fromStdString(*s.notice())
                                : QString());
  _notice->setVisible(s.busy() || s.notice().has_value());
}

WorldSelectionPage::WorldSelectionPage(WorldSelectionState::List list, std::function<void(const WorldRow&)> choose,
                                       std::function<void()> back, QWidget* parent)
    : QWidget(parent), _choose(std::move(choose)) {
  setObjectName(QStringLiteral("world-selection-page"));
  _state = std::make_shared<WorldSelectionState>(std::move(list));
  auto* outer = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto* backButton = new UiButton(QStringLiteral("Back"), this);
  backButton->setObjectName(QStringLiteral("worlds-back-button"));
  backButton->setKind("flat");
  onClick(backButton, [back] {
    if (back) back();
  });
  bar->addWidget(backButton);
  bar->addStretch(1);
  outer->addLayout(bar);
  auto* heading = new UiText(QStringLiteral("Choose a world"), this);
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 26px;"));
  outer->addWidget(heading);
  _status = plainLabel(this, "color: #EDE3D0;");
  _status->setObjectName(QStringLiteral("worlds-status"));
  _status->setAlignment(Qt::AlignCenter);
  outer->addWidget(_status);
  auto* retry = new UiButton(QStringLiteral("Try again"), this);
  retry->setObjectName(QStringLiteral("worlds-retry"));
  retry->setKind("outlined");
  onClick(retry, [this] { _state->reload(); });
  outer->addWidget(retry);
  _rows = new QWidget(this);
  _rowLayout = new QVBoxLayout(_rows);
  outer->addWidget(_rows);
  outer->addStretch(1);
  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  _otherReleases = new UiButton(QStringLiteral("Show other versions"), this, theme::icon::checkBoxBlank);
  _otherReleases->setObjectName(QStringLiteral("show-other-releases"));
  _otherReleases->setKind("flat");
  _otherReleases->setCheckable(true);
  // The state holds the flag; the button only shows it.
  onClick(_otherReleases, [this] { _state->toggleOtherReleases(); });
  footer->addWidget(_otherReleases);
  outer->addLayout(footer);
  _subscription = Subscription(*_state, [this, retry] {
    retry->setVisible(_state->error().has_value());
    refresh();
  });
  retry->hide();
  refresh();
}

WorldSelectionPage::~WorldSelectionPage() {
  _state->close();
}

void WorldSelectionPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_loadedOnce) return;
  _loadedOnce = true;
  _state->reload();
}

void WorldSelectionPage::paintEvent(QPaintEvent*) {
  paintBackdrop(this);
}

void WorldSelectionPage::refresh() {
  const WorldSelectionState& s = *_state;
  _status->setText(s.loading()          ? QStringLiteral("Loading…")
                   : s.error()          ? QString::fromStdString(*s.error())
                   : s.worlds().empty() ? QStringLiteral("No world is open right now.")
                                        : QString());
  while (QLayoutItem* item = _rowLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  _otherReleases->setChecked(s.showOtherReleases());
  _otherReleases->setGlyph(s.showOtherReleases() ? theme::icon::checkBox : theme::icon::checkBoxBlank);
  if (s.loading()) return;
  for (const WorldRow& world : s.shownWorlds()) {
    QString text = QString::fromStdString(WorldSelectionState::label(world)) + QStringLiteral("\n") +
                   L10n::render(QStringLiteral("Available for adventure"));
    const std::optional<std::string> tag = worldReleaseLabel(world);
    if (tag) text += QStringLiteral("  ·  ") + QString::fromStdString(*tag);
    auto* button = new UiButton(text, _rows, theme::icon::globe);
    button->setObjectName(QStringLiteral("world-row"));
    button->setProperty("shardId", QString::fromStdString(world.shardId));
    button->setProperty("releaseTag", tag ? QString::fromStdString(*tag) : QString());
    const bool other = isOtherRelease(worldReleaseMatch(world));
    button->setProperty("otherRelease", other);
    button->setKind("outlined");
    // A world of another release is marked in red, at 85 %.
    if (other) button->setStyleSheet(QStringLiteral("border-color: rgba(196, 92, 92, 217);"));
    onClick(button, [this, world] { select(world); });
    _rowLayout->addWidget(button);
    button->show();
  }
}

void WorldSelectionPage::select(const WorldRow& world) {
  switch (worldChoiceFor(world)) {
    case WorldChoice::updateRequired: {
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

ClusterSelectionPage::ClusterSelectionPage(ClusterSelectionState::List list,
                                           std::function<void(const ClusterRow&)> skipTo,
                                           std::function<void(const ClusterRow&)> choose, std::function<void()> logout,
                                           QWidget* parent)
    : QWidget(parent), _choose(std::move(choose)) {
  setObjectName(QStringLiteral("cluster-selection-page"));
  _state = std::make_shared<ClusterSelectionState>(std::move(list), std::move(skipTo));
  auto* outer = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  auto* refreshButton = new UiButton(QString(), this, 0xE5D5);
  refreshButton->setObjectName(QStringLiteral("clusters-refresh"));
  refreshButton->setTooltipSource(QStringLiteral("Refresh clusters"));
  refreshButton->setKind("flat");
  onClick(refreshButton, [this] { _state->load(); });
  bar->addWidget(refreshButton);
  auto* logoutButton = new UiButton(QStringLiteral("Log out"), this, theme::icon::logOut);
  logoutButton->setObjectName(QStringLiteral("clusters-logout"));
  logoutButton->setKind("flat");
  onClick(logoutButton, [logout] {
    if (logout) logout();
  });
  bar->addWidget(logoutButton);
  outer->addLayout(bar);
  auto* heading = new UiText(QStringLiteral("Choose a cluster"), this);
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 26px;"));
  outer->addWidget(heading);
  auto* subtitle =
      new UiText(QStringLiteral("Each cluster has its own worlds, characters and rates.\nYour account and its Quill "
                                "Coins work on every cluster."),
                 this);
  subtitle->setAlignment(Qt::AlignCenter);
  subtitle->setStyleSheet(QStringLiteral("color: #C4B49A;"));
  outer->addWidget(subtitle);
  _status = plainLabel(this, "color: #EDE3D0;");
  _status->setObjectName(QStringLiteral("clusters-status"));
  _status->setAlignment(Qt::AlignCenter);
  outer->addWidget(_status);
  _retry = new UiButton(QStringLiteral("Retry"), this);
  _retry->setObjectName(QStringLiteral("clusters-retry"));
  _retry->setKind("outlined");
  onClick(_retry, [this] { _state->load(); });
  outer->addWidget(_retry);
  _rows = new QWidget(this);
  _rowLayout = new QVBoxLayout(_rows);
  outer->addWidget(_rows);
  outer->addStretch(1);
  _subscription = Subscription(*_state, [this] { refresh(); });
  refresh();
}

ClusterSelectionPage::~ClusterSelectionPage() {
  _state->close();
}

void ClusterSelectionPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_loadedOnce) return;
  _loadedOnce = true;
  _state->load(true);
}

void ClusterSelectionPage::paintEvent(QPaintEvent*) {
  paintBackdrop(this);
}

void ClusterSelectionPage::select(const ClusterRow& cluster) {
  if (cluster.online) {
    if (_choose) _choose(cluster);
    return;
  }
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("cluster-offline-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setStyleSheet(QStringLiteral("QDialog { background: #0D0814; } QLabel { color: #EDE3D0; }"));
  auto* layout = new QVBoxLayout(dialog);
  auto* title = plainLabel(dialog, "font-size: 18px;");
  title->setText(QString::fromStdString(cluster.name) + L10n::render(QStringLiteral(" is offline")));
  layout->addWidget(title);
  layout->addWidget(
      new UiText(QStringLiteral("This cluster is not answering right now. Try again in a moment."), dialog));
  auto* close = new UiButton(QStringLiteral("Close"), dialog);
  close->setObjectName(QStringLiteral("cluster-offline-close"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  layout->addWidget(close, 0, Qt::AlignRight);
  modal::open(dialog);
}

void ClusterSelectionPage::refresh() {
  const ClusterSelectionState& s = *_state;
  _status->setText(s.loading()            ? L10n::render(QStringLiteral("Loading…"))
                   : s.error()            ? QString::fromStdString(*s.error())
                   : s.clusters().empty() ? L10n::render(QStringLiteral("No clusters are currently online."))
                                          : QString());
  _retry->setVisible(!s.loading() && s.error().has_value());
  while (QLayoutItem* item = _rowLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (s.loading() || s.error()) return;
  for (const ClusterRow& cluster : s.clusters()) {
    const QString accent = QStringLiteral("#%1").arg(clusterAccent(cluster), 6, 16, QLatin1Char('0'));
    auto* card = new QFrame(_rows);
    card->setObjectName(QStringLiteral("cluster-row"));
    card->setProperty("clusterId", QString::fromStdString(cluster.id));
    card->setStyleSheet(QStringLiteral("QFrame#cluster-row { background: rgba(40,30,22,220); border: 1px solid %1;"
                                       " border-radius: 10px; }")
                            .arg(accent));
    auto* row = new QHBoxLayout(card);
    auto* texts = new QVBoxLayout;
    auto* name = plainLabel(card, "color: #EDE3D0; font-size: 18px; font-weight: bold; border: none;");
    name->setObjectName(QStringLiteral("cluster-row-name"));
    name->setText(QString::fromStdString(cluster.name));
    texts->addWidget(name);
    auto* sub = plainLabel(card, "color: #C4B49A; border: none;");
    sub->setText(L10n::render(QString::fromStdString(clusterSubtitle(cluster))));
    texts->addWidget(sub);
    auto* detail = plainLabel(card, "color: #A89880; font-size: 11px; border: none;");
    detail->setText(QString::fromStdString(clusterRatesLabel(cluster)));
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    auto* players = plainLabel(card, "border: none;");
    players->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(accent));
    players->setText(QString::number(cluster.players) + QStringLiteral("\n") + L10n::render(QStringLiteral("online")));
    players->setAlignment(Qt::AlignCenter);
    row->addWidget(players);
    auto* enter = new UiButton(QStringLiteral("Choose"), card);
    enter->setObjectName(QStringLiteral("cluster-row-choose"));
    enter->setKind(cluster.online ? "filled" : "outlined");
    onClick(enter, [this, cluster] { select(cluster); });
    row->addWidget(enter);
    _rowLayout->addWidget(card);
    card->show();
  }
}

void openAccountSignIn(QWidget* over, const AccountAccess& access, std::function<void(bool)> done) {
  if (!access.available()) return done(false);
  auto* dialog = new QDialog(over);
  dialog->setObjectName(QStringLiteral("account-sign-in-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setMaximumSize(620, 720);
  dialog->resize(620, 720);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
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
  onClick(close, [guard] {
    if (guard) guard->reject();
  });
  // Over the page's top-right corner, 4 pixels in, whatever the dialog's size.
  auto place = [dialog, close] { close->move(dialog->width() - close->width() - 4, 4); };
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
  dialog->installEventFilter(new Resize(place, dialog));
  close->raise();
  if (access.rememberedUsername && access.rememberLogin) {
    QPointer<MultiplayerAuthPage> p(page);
    access.ready([p, access] {
      if (p) p->setRemembered(access.rememberedUsername(), access.rememberLogin());
    });
  }
  QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) { done(result == QDialog::Accepted); });
  modal::open(dialog);
}

namespace {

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

AccountSignInButton::AccountSignInButton(AccountAccess access, std::function<void()> onSignedIn, QWidget* parent)
    : QWidget(parent) {
  _state = std::make_shared<AccountButtonState>(access);
  _button = accountButton(this, "Sign In", 0xE7FD, "settings-sign-in");
  onClick(_button, [this, access, onSignedIn] {
    QPointer<AccountSignInButton> self(this);
    _state->signIn(
        [self, access](std::function<void(bool)> answer) {
          if (!self) return answer(false);
          openAccountSignIn(self, access, std::move(answer));
        },
        onSignedIn);
  });
  _subscription = Subscription(*_state, [this] { refresh(); });
  refresh();
  _state->load();
}

AccountSignInButton::~AccountSignInButton() {
  _state->close();
}

void AccountSignInButton::refresh() {
  // An element of no size while someone is signed in.
  setVisible(!_state->signedIn());
  _button->setEnabled(!_state->busy());
}

AccountLogoutButton::AccountLogoutButton(AccountAccess access, std::function<void()> onLoggedOut, QWidget* parent)
    : QWidget(parent) {
  _state = std::make_shared<AccountButtonState>(std::move(access));
  _button = accountButton(this, "Log Out", theme::icon::logOut, "settings-account-log-out");
  onClick(_button, [this, onLoggedOut] { _state->logout(onLoggedOut); });
  _subscription = Subscription(*_state, [this] { refresh(); });
  refresh();
  _state->load();
}

AccountLogoutButton::~AccountLogoutButton() {
  _state->close();
}

void AccountLogoutButton::refresh() {
  setVisible(_state->signedIn());
  _button->setEnabled(!_state->busy());
}

}  // namespace quill::client
