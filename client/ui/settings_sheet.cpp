/*
 * Covers the game's window with a dimmed overlay whose panel scrolls through the game's settings
 * and account actions. The constructor wires the services into a shared flows object, build()
 * creates the rows once, and refresh() then writes the current state into them. A change made in a
 * row goes to the settings or to a service, and the settings' notifier calls refresh() again.
 * Services answer late, perhaps after the sheet is gone, so their callbacks hold a QPointer and
 * check it. One file-wide flag keeps a second sheet from opening.
 */
#include "client/ui/settings_sheet.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <initializer_list>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/settings/settings_models.h"
#include "client/ui/language_picker.h"
#include "client/ui/legal_pages.h"
#include "client/ui/lighting_dialog.h"
#include "client/ui/modal_host.h"
#include "client/ui/step_controls.h"
#include "client/ui/theme.h"

namespace quill::client {

namespace {
// Raised by the constructor, lowered by closeSheet() and the destructor, and read by
// openSettingsSheet() to refuse a second sheet.
bool gSheetOpen = false;

// The launcher passed to the wiki and privacy pages; it returns false when the desktop could not
// open the URL.
std::function<bool(const QUrl&)> systemLauncher() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}
}  // namespace

bool settingsSheetOpen() {
  return gSheetOpen;
}

// The widgets that refresh() and the click handlers reach again after build(). The raw pointers
// belong to their Qt parents. relayPlaceholder is owned here, and goes with the sheet's members
// before the QWidget base deletes the line edit it writes to.
struct SettingsSheet::Rows {
  QButtonGroup* scheme = nullptr;
  QPushButton* keyboard = nullptr;
  QPushButton* mobile = nullptr;
  // Keeps the zoom control's place in the column, because refresh() deletes and rebuilds the
  // control itself.
  QWidget* viewZoomHolder = nullptr;
  StepperRow* viewZoom = nullptr;
  UiText* viewZoomHint = nullptr;
  SwitchRow* showFps = nullptr;
  SwitchRow* offscreenArrows = nullptr;
  SwitchRow* threatZoom = nullptr;
  SwitchRow* unlockPopups = nullptr;
  SwitchRow* compactTopBar = nullptr;
  SwitchRow* sidePanes = nullptr;
  SwitchRow* enhanceGlow = nullptr;
  SwitchRow* pvp = nullptr;
  // Headings and controls that refresh() shows in the mobile scheme and hides in the keyboard one.
  std::vector<QWidget*> mobileOnly;
  QButtonGroup* walk = nullptr;
  QPushButton* joystick = nullptr;
  QPushButton* arrows = nullptr;
  UiText* touchCaption = nullptr;
  QLineEdit* relayHost = nullptr;
  // The field's placeholder follows the language: the picker above it can change the language while it is shown.
  std::unique_ptr<L10nScope> relayPlaceholder;
  UiText* relayStatus = nullptr;
  UiButton* signIn = nullptr;
  UiButton* logOut = nullptr;
  // A sign-in or sign-out under way: a second press would open a second flow.
  bool signInBusy = false;
  bool logOutBusy = false;
  UiButton* deleteAccount = nullptr;
  UiButton* leave = nullptr;
  UiButton* exit = nullptr;
  std::optional<std::string> lastUsername;
};

// The parent is the whole window of `gamePosition`, not that widget, so the overlay covers
// everything in the window. The order in the body matters: refresh() asks _flows whether the game
// is online and dereferences the rows, so _flows and build() come before it.
SettingsSheet::SettingsSheet(QWidget* gamePosition, GameUiSettings& settings, GameLocale& locale,
                             SettingsSheetServices services)
    : QWidget(gamePosition != nullptr ? gamePosition->window() : nullptr),
      _gamePosition(gamePosition),
      _settings(settings),
      _locale(locale),
      _services(std::move(services)),
      _rows(std::make_unique<Rows>()),
      _subscription(settings.notifier(), [this] { refresh(); }) {
  setObjectName(QStringLiteral("settings-sheet"));
  // Becomes null when the sheet is destroyed; the callbacks below test it instead of capturing
  // `this`.
  QPointer<SettingsSheet> self(this);
  QPointer<QWidget> game(gamePosition);
  SettingsSheetServices flowServices = _services;
  // Answers for the game widget and not for the sheet, so it still holds true after the sheet has
  // closed over a running game.
  flowServices.gameMounted = [game] { return !game.isNull(); };
  // A deletion ends the account session: the account actions redraw after it.
  if (auto remove = flowServices.deleteAccount) {
    // `remove` is a copy of the original service, so the wrapper calls that and not itself. The
    // flow's own `done` runs first, then the redraw. Without a deletion service the member stays
    // empty.
    flowServices.deleteAccount = [self, remove](const std::string& password,
                                                std::function<void(std::optional<DeletionDate>)> done) {
      remove(password, [self, done](std::optional<DeletionDate> date) {
        done(date);
        if (self) self->refresh();
      });
    };
  }
  // The game's banner lies under the sheet: what the flows say (a refused
  // logout, for one) is shown over the panel too, or nothing seems to happen.
  flowServices.showBanner = [self, show = _services.showBanner](const std::string& text, int seconds) {
    // Only the copy given to the flows is wrapped. _services.showBanner stays as it came, so the
    // sign-in and log-out handlers, which use it directly, write to the game banner alone.
    if (show) show(text, seconds);
    if (self) self->showNotice(text, seconds);
  };
  // The flows get a test for a sheet still on screen and a way to close it. closeSheet() hides at
  // once and deletes later, so the test already fails between the two.
  _flows = std::make_shared<SettingsSheetFlows>(
      flowServices, [self] { return !self.isNull() && self->isVisible(); },
      [self] {
        if (self) self->closeSheet();
      });
  gSheetOpen = true;
  build();
  refresh();
  // Clicks and Tab can give focus to the sheet itself, where keyPressEvent() hears Escape.
  setFocusPolicy(Qt::StrongFocus);
}

SettingsSheet::~SettingsSheet() {
  // Covers a sheet that is destroyed without closeSheet(), for example together with its window.
  gSheetOpen = false;
}

// Runs from the click handlers of the sheet's own buttons, so the deletion is deferred: deleting
// here would destroy the button while it is still emitting its signal.
void SettingsSheet::closeSheet() {
  gSheetOpen = false;
  hide();
  deleteLater();
}

// Like the other row helpers, appends to _column and parents to _panel, which build() points at
// the scrolling content for the time being. The label is returned so that the caller can hide it
// or change its text later.
UiText* SettingsSheet::heading(const QString& text) {
  auto* label = new UiText(text, _panel);
  label->setStyleSheet(QStringLiteral("font-size: 20px; color: #D4A84B; margin-top: 8px;"));
  _column->addWidget(label);
  return label;
}

UiText* SettingsSheet::caption(const QString& text) {
  auto* label = new UiText(text, _panel);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("font-size: 14px; color: #C4B49A;"));
  _column->addWidget(label);
  return label;
}

// `key` becomes the object name by which the button can be found; null leaves it unnamed.
UiButton* SettingsSheet::outlined(const QString& text, char16_t glyph, const char* key) {
  auto* button = new UiButton(text, _panel, glyph);
  button->setKind("outlined");
  button->setStyleSheet(QStringLiteral("font-size: 17px;"));
  if (key != nullptr) button->setObjectName(QString::fromLatin1(key));
  _column->addWidget(button);
  return button;
}

// The button has no text of its own; title, subtitle and chevron are child widgets in a layout set
// on the button.
UiButton* SettingsSheet::linkRow(const QString& title, const QString& subtitle, const char* key) {
  auto* button = new UiButton(QString(), _panel);
  button->setKind("outlined");
  button->setObjectName(QString::fromLatin1(key));
  auto* row = new QHBoxLayout(button);
  // A button's own size knows nothing of its texts: the row is as tall as they are.
  row->setSizeConstraint(QLayout::SetMinimumSize);
  row->setContentsMargins(14, 8, 10, 8);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* heading = new UiText(title, button);
  heading->setObjectName(QStringLiteral("link-row-title"));
  heading->setStyleSheet(QStringLiteral("font-size: 17px;"));
  auto* line = new UiText(subtitle, button);
  line->setObjectName(QStringLiteral("link-row-subtitle"));
  line->setWordWrap(true);
  line->setStyleSheet(QStringLiteral("font-size: 13px; color: #C4B49A;"));
  auto* chevron = new QLabel(QString(QChar(theme::icon::chevronRight)), button);
  chevron->setFont(theme::iconFont(22));
  // The press belongs to the whole row.
  for (QWidget* part : std::initializer_list<QWidget*>{heading, line, chevron}) {
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  texts->addWidget(heading);
  texts->addWidget(line);
  row->addLayout(texts, 1);
  row->addWidget(chevron);
  _column->addWidget(button);
  return button;
}

// `set` gets the new state when the player flips the switch. refresh() uses SwitchRow::show()
// instead, which does not call it, so redrawing never writes a setting back.
SwitchRow* SettingsSheet::switchRow(const QString& title, const QString& subtitle, const char* key,
                                    std::function<void(bool)> set) {
  auto* row = new SwitchRow(title, subtitle, _panel);
  if (key != nullptr) row->setObjectName(QString::fromLatin1(key));
  row->onToggled(std::move(set));
  _column->addWidget(row);
  return row;
}

namespace {

// The button is also the connection's context, so the connection ends with the button and `action`
// may capture whatever outlives it.
void onClick(QAbstractButton* button, std::function<void()> action) {
  QObject::connect(button, &QAbstractButton::clicked, button, [action] { GameSfx::withClick(action)(); });
}

// A QButtonGroup is exclusive by default: checking one of its segments unchecks the other.
QPushButton* segment(QWidget* parent, QHBoxLayout* row, QButtonGroup* group, const QString& source, char16_t glyph) {
  auto* button = new UiButton(source, parent, glyph);
  button->setKind("segment");
  button->setCheckable(true);
  group->addButton(button);
  row->addWidget(button);
  return button;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: #3A2E24;"));
  return line;
}

}  // namespace

// Runs once, from the constructor. It creates and connects the widgets but leaves state such as
// checked segments, visibility and several empty captions to refresh().
void SettingsSheet::build() {
  _panel = new QWidget(this);
  _panel->setObjectName(QStringLiteral("settings-panel"));
  _panel->setStyleSheet(
      QStringLiteral("#settings-panel { background: #1F1814; border: 1px solid #9A7A3A;"
                     " border-radius: 14px; }"));
  auto* outer = new QVBoxLayout(_panel);
  auto* header = new QHBoxLayout();
  auto* icon = new QLabel(QString(QChar(theme::icon::settings)), _panel);
  icon->setFont(theme::iconFont(24));
  header->addWidget(icon);
  auto* title = new UiText(QStringLiteral("Settings"), _panel);
  title->setStyleSheet(QStringLiteral("font-size: 24px;"));
  header->addWidget(title, 1);
  // Its tooltip is the button's own source text, so that a language chosen below keeps it.
  auto* close = new UiIconButton(theme::icon::close, QStringLiteral("Close"), _panel);
  close->setObjectName(QStringLiteral("settings-close"));
  onClick(close, [this] { closeSheet(); });
  header->addWidget(close);
  outer->addLayout(header);

  _scroll = new QScrollArea(_panel);
  // The content takes the width of the viewport, which lets the captions wrap to it.
  _scroll->setWidgetResizable(true);
  auto* content = new QWidget(_scroll);
  _column = new QVBoxLayout(content);
  QWidget* const panel = _panel;
  // From here to the end of build() the helpers parent their rows to `content`; `panel` keeps the
  // real one for the restore below.
  _panel = content;  // rows are children of the scrolling content
  Rows& r = *_rows;

  heading(QStringLiteral("Language"));
  _column->addWidget(new LanguagePicker(_locale, content));

  heading(QStringLiteral("Controls"));
  auto* schemeRow = new QHBoxLayout();
  r.scheme = new QButtonGroup(this);
  r.keyboard = segment(content, schemeRow, r.scheme, QStringLiteral("Keyboard"), theme::icon::keyboard);
  r.mobile = segment(content, schemeRow, r.scheme, QStringLiteral("Mobile"), theme::icon::phone);
  _column->addLayout(schemeRow);
  // The value is passed on to the settings after being wrapped with the click sound. The handlers
  // listen to `clicked`, which setChecked() does not emit, so refresh() can move the selection
  // without setting the scheme again.
  auto setScheme = GameSfx::withClickOn<ControlScheme>([this](ControlScheme s) { _settings.setScheme(s); });
  connect(r.keyboard, &QPushButton::clicked, this, [setScheme] { setScheme(ControlScheme::keyboard); });
  connect(r.mobile, &QPushButton::clicked, this, [setScheme] { setScheme(ControlScheme::mobile); });

  heading(QStringLiteral("HUD size"));
  _column->addWidget(makePercentStepControl(
      _settings, [this] { return _settings.hudScalePercent(); }, 70, 140,
      [this](int d) { _settings.adjustHudScale(d); }, content));
  caption(QStringLiteral("Status size (icons + text)"));
  auto* status = makePercentStepControl(
      _settings, [this] { return _settings.statusScalePercent(); }, 60, 150,
      [this](int d) { _settings.adjustStatusScale(d); }, content);
  status->setObjectName(QStringLiteral("status-scale-control"));
  _column->addWidget(status);

  heading(QStringLiteral("Audio"));
  caption(QStringLiteral("Music volume"));
  _column->addWidget(makeMusicVolumeControl(_settings, content));
  caption(QStringLiteral("Sound effects volume"));
  _column->addWidget(makeSfxVolumeControl(_settings, content));

  heading(QStringLiteral("Display"));
  heading(QStringLiteral("View zoom"));
  // Left empty because the text depends on being online; refresh() fills it in.
  r.viewZoomHint = caption(QString());
  r.viewZoomHolder = new QWidget(content);
  // Constructing a layout with a widget installs it there, which is why it can be fetched with
  // layout() here and in refresh(). Without margins the control lines up with the other rows.
  new QVBoxLayout(r.viewZoomHolder);
  r.viewZoomHolder->layout()->setContentsMargins(0, 0, 0, 0);
  _column->addWidget(r.viewZoomHolder);

  r.showFps = switchRow(QStringLiteral("Show FPS counter"), QStringLiteral("Bottom-left frame rate overlay"),
                        "settings-show-fps", [this](bool v) { _settings.setShowFps(v); });
  r.offscreenArrows = switchRow(
      QStringLiteral("Off-screen attacker arrows"), QStringLiteral("Point to monsters shooting from outside the view"),
      "settings-offscreen-attack-arrows", [this](bool v) { _settings.setOffscreenAttackArrows(v); });
  r.threatZoom = switchRow(QStringLiteral("Zoom out for off-screen attackers"),
                           QStringLiteral("Gently widens the view, then zooms back in"), "settings-threat-zoom-out",
                           [this](bool v) { _settings.setThreatZoomOut(v); });
  r.unlockPopups = switchRow(QStringLiteral("Spell unlock notices"),
                             QStringLiteral("Show a card for each spell a new level unlocks"), "settings-unlock-popups",
                             [this](bool v) { _settings.setUnlockPopups(v); });
  r.compactTopBar =
      switchRow(QStringLiteral("Compact top bar"),
                QStringLiteral(
                    "Thin single-row top bar (on by default in landscape on phones, and on big screens when the spells "
                    "do not fit in the right pane)"),
                "settings-compact-top-bar", [this](bool v) { _settings.setCompactTopBar(v); });
  r.sidePanes = switchRow(
      QStringLiteral("Side panes"),
      QStringLiteral("On big screens, show the backpack, map, gear and spells beside the world instead of over it"),
      "settings-side-panes", [this](bool v) { _settings.setSidePanes(v); });
  r.enhanceGlow = switchRow(QStringLiteral("Enhancement glow"),
                            QStringLiteral("Pulsing tint on +4 and higher gear and weapons (local display only)"),
                            nullptr, [this](bool v) { _settings.setShowEnhanceGlow(v); });

  auto* lighting =
      linkRow(QStringLiteral("Lightning options"),
              QStringLiteral("Enhanced lightning and each of its effects, one by one"), "settings-lightning-options");
  onClick(lighting, [this] { openLightingOptionsDialog(this, _settings); });
  auto* loot = linkRow(QStringLiteral("Loot filter"),
                       QStringLiteral("Control which ground loot is picked up automatically"), "settings-loot-filter");
  onClick(loot, [this] {
    if (_services.openLootFilterDialog) _services.openLootFilterDialog();
  });

  r.pvp = switchRow(QStringLiteral("Player vs player"),
                    QStringLiteral("When off, you won't attack players (party hunts, no accidental 2 min fight lock). "
                                   "Does not stop killers."),
                    "settings-pvp", [this](bool v) {
                      // With a player service the change goes through it; without one it is stored
                      // directly. In both cases the switch is redrawn from _settings.pvpEnabled.
                      if (_services.playerSetPvpEnabled) {
                        _services.playerSetPvpEnabled(v);
                      } else {
                        _settings.setPvpEnabled(v);
                      }
                    });

  UiText* relayHeading = heading(QStringLiteral("Co-op relay"));
  UiText* relayCaption = caption(
      QStringLiteral("Co-op rooms and friend requests go through this relay. Leave it empty to use the game "
                     "server's."));
  auto* relayBox = new QWidget(content);
  auto* relayRow = new QHBoxLayout(relayBox);
  relayRow->setContentsMargins(0, 0, 0, 0);
  r.relayHost = new QLineEdit(relayBox);
  r.relayHost->setObjectName(QStringLiteral("settings-relay-host"));
  r.relayPlaceholder = std::make_unique<L10nScope>(
      [edit = r.relayHost] { edit->setPlaceholderText(L10n::tr(QStringLiteral("Automatic"))); });
  r.relayHost->setMaxLength(300);
  relayRow->addWidget(r.relayHost, 1);
  auto* relaySave = new UiButton(QStringLiteral("Save"), relayBox);
  relaySave->setObjectName(QStringLiteral("settings-relay-save"));
  relaySave->setKind("outlined");
  relayRow->addWidget(relaySave);
  _column->addWidget(relayBox);
  r.relayStatus = caption(QString());
  r.relayStatus->setObjectName(QStringLiteral("settings-relay-status"));
  // Shared by the Save button and the Enter key. A refused host leaves the typed text in place for
  // correction and only changes the status line.
  const auto saveRelay = [this] {
    Rows& rows = *_rows;
    if (!_services.setRelayHost || !_services.relayHost) return;
    if (!_services.setRelayHost(rows.relayHost->text().toStdString())) {
      rows.relayStatus->setSource(
          QStringLiteral("That is not a relay host. Write a host name or an address, with :port if needed."));
      return;
    }
    // Reads the host back instead of keeping the typed text, so the field shows what was stored.
    // No value means that no relay of the player's own is set: the field empties and the
    // placeholder shows.
    const std::optional<std::string> chosen = _services.relayHost();
    rows.relayHost->setText(chosen ? QString::fromStdString(*chosen) : QString());
    rows.relayStatus->setSource(chosen ? QStringLiteral("Relay saved.")
                                       : QStringLiteral("The game server's relay is used."));
  };
  onClick(relaySave, saveRelay);
  // Enter saves without the click sound that onClick() adds for the button.
  connect(r.relayHost, &QLineEdit::returnPressed, this, saveRelay);
  // Without the peer session there is no relay to name.
  if (!_services.relayHost || !_services.setRelayHost) {
    // Hidden for good, since refresh() does not show them again. The widgets still exist, because
    // their pointers were already handed to Rows and to the handlers.
    for (QWidget* part : std::initializer_list<QWidget*>{relayHeading, relayCaption, relayBox, r.relayStatus}) {
      part->hide();
    }
  }

  r.mobileOnly.push_back(heading(QStringLiteral("Walk control")));
  auto* walkBox = new QWidget(content);
  auto* walkRow = new QHBoxLayout(walkBox);
  walkRow->setContentsMargins(0, 0, 0, 0);
  r.walk = new QButtonGroup(this);
  r.joystick = segment(walkBox, walkRow, r.walk, QStringLiteral("Joystick"), theme::icon::gamepad);
  r.arrows = segment(walkBox, walkRow, r.walk, QStringLiteral("Arrows"), theme::icon::fourWayArrows);
  _column->addWidget(walkBox);
  r.mobileOnly.push_back(walkBox);
  auto setWalk =
      GameSfx::withClickOn<MobileWalkControl>([this](MobileWalkControl w) { _settings.setMobileWalkControl(w); });
  connect(r.joystick, &QPushButton::clicked, this, [setWalk] { setWalk(MobileWalkControl::joystick); });
  connect(r.arrows, &QPushButton::clicked, this, [setWalk] { setWalk(MobileWalkControl::arrows); });
  r.mobileOnly.push_back(heading(QStringLiteral("Hotkey spacing")));
  auto* spacing = makeHotkeySpacingControl(_settings, content);
  _column->addWidget(spacing);
  r.mobileOnly.push_back(spacing);
  auto* arrange =
      outlined(QStringLiteral("Arrange touch controls"), theme::icon::fourWayArrows, "settings-arrange-hud");
  r.mobileOnly.push_back(arrange);
  // The sheet covers the whole window, so it is hidden before the layout editing starts. The
  // service is copied first, so the call does not depend on the closing sheet.
  onClick(arrange, [this] {
    auto setEditing = _services.setHudLayoutEditing;
    closeSheet();
    if (setEditing) setEditing(true);
  });
  // Not in mobileOnly: it stays visible in both schemes and refresh() picks its text from the
  // scheme and the walk control.
  r.touchCaption = caption(QString());

  _column->addWidget(divider(content));
  heading(QStringLiteral("Help"));
  auto* wiki = outlined(QStringLiteral("Open wiki"), theme::icon::book, "settings-open-wiki");
  onClick(wiki, [this] { openGameWiki(this, systemLauncher()); });
  _column->addWidget(divider(content));
  heading(QStringLiteral("Account"));
  auto* privacy = outlined(QStringLiteral("Privacy policy"), theme::icon::privacy, "settings-privacy-policy");
  onClick(privacy, [this] { showPlayPrivacyPolicy(this, systemLauncher()); });

  // Both buttons are created; refresh() decides which one is seen.
  r.signIn = outlined(QStringLiteral("Sign In"), theme::icon::logIn, "settings-sign-in");
  r.logOut = outlined(QStringLiteral("Log Out"), theme::icon::logOut, "settings-account-log-out");
  r.deleteAccount = outlined(QStringLiteral("Delete account"), theme::icon::remove, "settings-delete-account");
  r.deleteAccount->setKind("warning");
  onClick(r.deleteAccount, [this] {
    QDialog* dialog = makeDeleteAccountDialog();
    // The dialog is a child of the sheet and would otherwise stay until the sheet goes. Deletion
    // on close is deferred, so the `finished` handler can still read the password field.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    modal::open(dialog);
  });
  // The account screens sign in and out; the sheet redraws its actions and
  // names the account in the game banner afterwards.
  QPointer<SettingsSheet> self(this);
  // The busy flag goes up before the service is called, so a callback that comes back at once
  // still lowers it. The refresh() in between disables the button.
  onClick(r.signIn, [this, self] {
    if (!_services.signIn || _rows->signInBusy) return;
    _rows->signInBusy = true;
    refresh();
    _services.signIn([self](bool signedIn) {
      if (!self) return;
      self->_rows->signInBusy = false;
      self->refresh();
      if (signedIn) {
        // Asked for after the sign-in, when the session can know the name; without a username
        // service the text is made for no name.
        const auto name = self->_services.username ? self->_services.username() : std::nullopt;
        if (self->_services.showBanner) self->_services.showBanner(SettingsSheetFlows::signedInText(name), 3);
      }
    });
  });
  onClick(r.logOut, [this, self] {
    if (!_services.logOut || _rows->logOutBusy) return;
    _rows->logOutBusy = true;
    refresh();
    // The name as the sheet last showed it: the session forgets it on the way out.
    const std::optional<std::string> name = _rows->lastUsername;
    _services.logOut([self, name] {
      if (!self) return;
      self->_rows->logOutBusy = false;
      self->refresh();
      if (self->_services.showBanner) self->_services.showBanner(SettingsSheetFlows::loggedOutText(name), 3);
    });
  });

  _column->addWidget(divider(content));
  r.leave = outlined(QString(), theme::icon::logOut, "settings-leave");
  onClick(r.leave, [this] { _flows->leave(); });
  r.exit = outlined(QStringLiteral("Exit without Logout"), theme::icon::exit, "settings-exit-without-logout");
  r.exit->setKind("warning");
  onClick(r.exit, [this] { _flows->exitWithoutLogout(); });
  // Takes up spare height below the last button, so the rows stay together at the top.
  _column->addStretch(1);

  _scroll->setWidget(content);
  // Must be restored before build() returns: layoutPanel(), placeNotice() and mousePressEvent()
  // need the framed panel's geometry, not that of the scrolled content.
  _panel = panel;
  outer->addWidget(_scroll, 1);
}

// Redraws the rows from the settings and services; it is called at construction, when the settings
// notify and around account actions. It can run at any of these times since it sets widget state
// without running the setters.
void SettingsSheet::refresh() {
  Rows& r = *_rows;
  const bool online = _flows->online();
  const bool mobile = _settings.scheme() == ControlScheme::mobile;
  // An exclusive group ignores unchecking its checked button. Going from keyboard to mobile, this
  // line therefore does nothing and the next one moves the selection; setting both covers either
  // direction.
  r.keyboard->setChecked(!mobile);
  r.mobile->setChecked(mobile);
  r.viewZoomHint->setSource(QString::fromStdString(viewZoomHint(online)));
  // What the player is writing stays until it is saved.
  if (_services.relayHost && !r.relayHost->hasFocus()) {
    const std::optional<std::string> chosen = _services.relayHost();
    r.relayHost->setText(chosen ? QString::fromStdString(*chosen) : QString());
  }
  // The control is built for one online state and replaced only when that changes. Offline at
  // first, it is built once and kept on later refreshes; going online deletes it and builds
  // another. Rebuilding on each refresh could delete the stepper in the middle of its own button
  // press.
  if (r.viewZoom == nullptr || _viewZoomOnline != online) {
    delete r.viewZoom;
    r.viewZoom = makeViewZoomControl(_settings, online, r.viewZoomHolder);
    r.viewZoomHolder->layout()->addWidget(r.viewZoom);
    _viewZoomOnline = online;
  }
  r.showFps->show(_settings.showFps());
  r.offscreenArrows->show(_settings.offscreenAttackArrows());
  r.threatZoom->show(_settings.threatZoomOut());
  r.unlockPopups->show(_settings.unlockPopups());
  r.compactTopBar->show(_settings.compactTopBarFor());
  r.sidePanes->show(_settings.sidePanes());
  // The side panes switch applies to the keyboard scheme only, the reverse of mobileOnly.
  r.sidePanes->setVisible(!mobile);
  r.enhanceGlow->show(_settings.showEnhanceGlow());
  r.pvp->show(_settings.pvpEnabled);
  for (QWidget* w : r.mobileOnly) w->setVisible(mobile);
  r.joystick->setChecked(_settings.mobileWalkControl() == MobileWalkControl::joystick);
  r.arrows->setChecked(_settings.mobileWalkControl() == MobileWalkControl::arrows);
  r.touchCaption->setSource(
      QString::fromStdString(touchControlsCaption(_settings.scheme(), _settings.mobileWalkControl())));
  // Without a signedIn service the player counts as signed out.
  const bool signedIn = _services.signedIn && _services.signedIn();
  r.signIn->setVisible(!signedIn);
  // With no sign-in service the button is still shown to a signed-out player, but disabled.
  r.signIn->setEnabled(static_cast<bool>(_services.signIn) && !r.signInBusy);
  // Signed in and online, neither Sign In nor Log Out is shown; Delete account still is.
  r.logOut->setVisible(signedIn && !online);
  r.logOut->setEnabled(static_cast<bool>(_services.logOut) && !r.logOutBusy);
  r.deleteAccount->setVisible(signedIn);
  r.lastUsername = _services.username ? _services.username() : std::nullopt;
  r.leave->setSource(QString::fromStdString(leaveButtonLabel(online)));
  // Opened from the title there is no game to leave.
  const bool inGame = static_cast<bool>(_services.leaveGame);
  r.leave->setVisible(inGame);
  // Needs both: offline, or opened from the title, the button is hidden.
  r.exit->setVisible(online && inGame);
}

// Returns the dialog unopened; the caller sets its lifetime and opens it. The outcome arrives
// through `finished`, which Delete, Cancel and Escape all lead to.
QDialog* SettingsSheet::makeDeleteAccountDialog() {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("delete-account-dialog"));
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  auto* title = new UiText(QStringLiteral("Delete account"), dialog);
  title->setStyleSheet(QStringLiteral("font-size: 22px; color: #C45C5C;"));
  layout->addWidget(title);
  auto* body = new UiText(QStringLiteral("This schedules the account, characters, and chat data for permanent deletion "
                                         "in 30 days. Signing in again before then cancels it."),
                          dialog);
  body->setWordWrap(true);
  layout->addWidget(body);
  auto* password = new QLineEdit(dialog);
  password->setObjectName(QStringLiteral("delete-account-password"));
  password->setEchoMode(QLineEdit::Password);
  password->setPlaceholderText(L10n::tr(QStringLiteral("Password")));
  layout->addWidget(password);
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  auto* cancel = new UiButton(QStringLiteral("Cancel"), dialog);
  cancel->setKind("flat");
  auto* remove = new UiButton(QStringLiteral("Delete"), dialog);
  remove->setObjectName(QStringLiteral("delete-account-confirm"));
  remove->setKind("warning");
  actions->addWidget(cancel);
  actions->addWidget(remove);
  layout->addLayout(actions);
  onClick(cancel, [dialog] { dialog->reject(); });
  onClick(remove, [dialog] { dialog->accept(); });
  // A weak pointer, so that an open dialog does not keep the flows alive.
  std::weak_ptr<SettingsSheetFlows> flows = _flows;
  connect(dialog, &QDialog::finished, this, [flows, password](int result) {
    // The text is copied before the field is cleared, so the password does not linger in the
    // widget until the dialog is deleted.
    const std::string text = password->text().toStdString();
    password->clear();
    // Called for a cancel too, with false, so the flow learns of either outcome.
    if (auto f = flows.lock()) f->confirmDeleteAccount(result == QDialog::Accepted, text);
  });
  return dialog;
}

void SettingsSheet::layoutPanel() {
  // No layout manages the sheet, so it takes its size from the window here. A changed size brings
  // another layoutPanel() through resizeEvent(); that one sets the same geometry and the chain
  // ends.
  if (QWidget* host = parentWidget()) setGeometry(host->rect());
  const int maxHeight = static_cast<int>(height() * 0.85);
  // In a sheet 1000 by 800 the limit is 680. A height hint of 200 gives a panel 600 high at y =
  // 188 and 976 wide; a hint of 300 would give 700 and is cut to 680, at y = 108. The rest is
  // reached by scrolling.
  const int panelHeight = std::min(maxHeight, _panel->sizeHint().height() + 400);
  _panel->setGeometry(12, height() - 12 - panelHeight, width() - 24, panelHeight);
  // Comes last because the notice is placed relative to the panel's new geometry.
  placeNotice();
}

// The label and its timer are made on first use and then reused: a newer notice replaces the text
// and restarts the countdown, so the older one's remaining time cannot hide it early.
void SettingsSheet::showNotice(const std::string& text, int seconds) {
  if (_notice == nullptr) {
    _notice = new QLabel(this);
    _notice->setObjectName(QStringLiteral("settings-notice"));
    _notice->setTextFormat(Qt::PlainText);
    _notice->setWordWrap(true);
    _notice->setAlignment(Qt::AlignCenter);
    // Presses go through the notice to the buttons beneath it.
    _notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    _notice->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(0,0,0,200); color: #F5EED8; border: 1px solid #9A7A3A; border-radius: 8px;"
        " padding: 10px; font-size: 17px; font-weight: bold; }"));
    _noticeTimer = new QTimer(this);
    _noticeTimer->setSingleShot(true);
    connect(_noticeTimer, &QTimer::timeout, _notice, &QWidget::hide);
  }
  _notice->setText(L10n::render(QString::fromStdString(text)));
  // After setText(), because the height depends on the wrapped text.
  placeNotice();
  _notice->show();
  _notice->raise();
  // Zero or a negative duration still shows for one second; 3 becomes 3000 ms.
  _noticeTimer->start(std::max(1, seconds) * 1000);
}

void SettingsSheet::placeNotice() {
  if (_notice == nullptr) return;
  // Over the top of the panel, where the eye is after a tap on its buttons.
  const int w = std::min(_panel->width() - 24, 560);
  // The width is fixed before adjustSize() so that the height follows from wrapping at that width.
  // A panel 976 wide gives 560, centred at x = 12 + (976 - 560) / 2 = 220; one 336 wide gives 312;
  // a very narrow one still gives 120.
  _notice->setFixedWidth(std::max(w, 120));
  _notice->adjustSize();
  _notice->move(_panel->x() + (_panel->width() - _notice->width()) / 2, _panel->y() + 12);
}

void SettingsSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPanel();
}

void SettingsSheet::mousePressEvent(QMouseEvent* event) {
  // A tap outside the panel closes the sheet.
  if (!_panel->geometry().contains(event->position().toPoint())) closeSheet();
}

// Also receives keys that a focused child did not accept.
void SettingsSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    closeSheet();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 90));
}

// Returns null when a sheet is already open or there is no position; otherwise the window owns the
// returned sheet, which deletes itself on closing.
SettingsSheet* openSettingsSheet(QWidget* gamePosition, GameUiSettings& settings, GameLocale& locale,
                                 SettingsSheetServices services) {
  const char* type = gamePosition != nullptr ? gamePosition->metaObject()->className() : "null";
  // Reported before the checks below, so refused attempts are logged as well, and before
  // `services` is moved from.
  if (services.diag) {
    services.diag(std::string("[QUILL-DIAG] openSettingsSheet ctx=") + type +
                  " alreadyOpen=" + (gSheetOpen ? "true" : "false"));
  }
  if (gSheetOpen || gamePosition == nullptr) return nullptr;
  auto* sheet = new SettingsSheet(gamePosition, settings, locale, std::move(services));
  // Laid out before it is shown, so it first appears at its final size. A child added to a visible
  // window stays hidden until show(), and the focus is what lets Escape work at once.
  sheet->layoutPanel();
  sheet->show();
  sheet->raise();
  sheet->setFocus();
  return sheet;
}

}  // namespace quill::client
