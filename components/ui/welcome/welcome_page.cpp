/*
 * Builds the welcome page and its two dialogs and ties their buttons to the callbacks in
 * WelcomeServices. The constructor creates the page's widgets, and layoutChildren() places them by
 * hand at each resize, because backdrop, column and corner buttons overlap. The dialogs come from
 * member functions that return them unopened, each with a state object kept alive by the dialog's
 * own connections. Listeners copy the state into the widgets and hold it weakly, so that state and
 * dialog are released together.
 */
#include "components/ui/welcome/welcome_page.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "client/core/game_sfx.h"
#include "client/core/service_origins.h"
#include "client/l10n/l10n.h"
#include "client/ui/language_picker.h"
#include "client/ui/modal_host.h"
#include "client/ui/snack_bar.h"
#include "client/ui/step_controls.h"
#include "client/ui/theme.h"
#include "components/ui/title_scene/welcome_background.h"

namespace quill::client {

namespace {

// The darkening over the backdrop: lightest a little above the middle, darkest at the bottom.
class Shade final : public QWidget {
 public:
  // The shade covers the whole page, so mouse events have to pass through it to whatever lies
  // below.
  explicit Shade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The gradient spans the current height, so its stops move with the page: at 1000 px the alpha
    // falls from 110 to 30 at y = 420, passing 70 at y = 210, then climbs to 200 at the bottom
    // edge.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0.0, QColor(0, 0, 0, 110));
    g.setColorAt(0.42, QColor(0, 0, 0, 30));
    g.setColorAt(1.0, QColor(0, 0, 0, 200));
    p.fillRect(rect(), g);
  }
};

// The button is both sender and context object, so the connection and everything the action
// captured go away with the button.
void onClick(QAbstractButton* button, std::function<void()> action) {
  QObject::connect(button, &QAbstractButton::clicked, button, [action] { GameSfx::withClick(action)(); });
}

}  // namespace

WelcomePage::WelcomePage(std::string dataFolder, GameUiSettings& settings, GameLocale& locale, WelcomeServices services,
                         QWidget* parent)
    : QWidget(parent), _services(std::move(services)) {
  setObjectName(QStringLiteral("welcome-page"));
  _background = new WelcomeScreenBackground(std::move(dataFolder), this);
  _shade = new Shade(this);

  _column = new QWidget(this);
  auto* column = new QVBoxLayout(_column);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);
  _title = new QuillmoorTitle(72, 12, true, _column);
  _title->setObjectName(QStringLiteral("welcome-title"));
  _tagline = new QuillmoorTitleTagline(_column);
  _tagline->setObjectName(QStringLiteral("welcome-tagline"));
  _solo = new UiButton(QStringLiteral("Solo & Co-op play"), _column);
  _solo->setObjectName(QStringLiteral("welcome-solo-button"));
  _solo->setKind("filled");
  _multiplayer = new UiButton(QStringLiteral("Multiplayer"), _column);
  _multiplayer->setObjectName(QStringLiteral("welcome-multiplayer-button"));
  _multiplayer->setKind("outlined");
  for (UiButton* b : {_solo, _multiplayer}) {
    b->setMinimumHeight(52);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setCursor(Qt::PointingHandCursor);
  }
  // This stretch and the equal one after the buttons share the spare height, which keeps title,
  // tagline and buttons centred vertically.
  column->addStretch(1);
  column->addWidget(_title);
  column->addWidget(_tagline);
  column->addSpacing(18);
  column->addWidget(_solo, 0, Qt::AlignHCenter);
  column->addWidget(_multiplayer, 0, Qt::AlignHCenter);
  column->addStretch(1);

  // Both are always enabled; until the character and sign-in screens exist they lead nowhere.
  onClick(_solo, [this] {
    if (_services.openSolo) _services.openSolo();
  });
  onClick(_multiplayer, [this] {
    if (_services.openMultiplayer) _services.openMultiplayer();
  });

  _topRight = new QWidget(this);
  auto* corner = new QHBoxLayout(_topRight);
  corner->setContentsMargins(0, 0, 0, 0);
  corner->setSpacing(8);
  // Without a settings callback the row just holds fewer buttons; layoutChildren() measures the
  // row before placing it, so no gap is left.
  if (_services.openSettings) {
    _settings = new UiIconButton(theme::icon::settings, QStringLiteral("Settings"), _topRight);
    _settings->setObjectName(QStringLiteral("welcome-settings-button"));
    connect(_settings, &QToolButton::clicked, this, [this] {
      GameSfx::withClick([this] {
        if (_services.openSettings) _services.openSettings();
      })();
    });
    corner->addWidget(_settings);
  }
  corner->addWidget(new LanguageButton(locale, _topRight));
  corner->addWidget(new SoundMuteButton(settings, _topRight));

  _discord = new UiButton(QStringLiteral("Discord"), this, theme::icon::forum);
  _discord->setObjectName(QStringLiteral("welcome-discord-button"));
  _discord->setKind("outlined");
  _discord->setTooltipSource(QStringLiteral("Discord"));
  _discord->setStyleSheet(QStringLiteral("font-size: 16px;"));
  onClick(_discord, [this] {
    const std::string link = discordCommunityUri().toString().toStdString();
    if (!_services.launchExternalUrl) return;
    // The launcher may answer after the page is gone; the QPointer is null by then and the message
    // is skipped. The link is captured by value for the same reason.
    QPointer<WelcomePage> self(this);
    _services.launchExternalUrl(link, [self, link](bool opened) {
      if (opened || !self) return;
      showSnackBar(self, L10n::trf(QStringLiteral("Could not open {url}"),
                                   {{QStringLiteral("url"), QString::fromStdString(link)}}));
    });
  });

  _build = new UiIconButton(theme::icon::help, QStringLiteral("About this build"), this);
  _build->setObjectName(QStringLiteral("welcome-build-version-button"));
  connect(_build, &QToolButton::clicked, this, [this] {
    GameSfx::withClick([this] {
      QDialog* dialog = makeBuildVersionDialog();
      // Set by the opener, not by makeBuildVersionDialog(), so whoever calls that function decides
      // how long the dialog lives. Here closing deletes it, which also releases its version state.
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      modal::open(dialog);
    })();
  });
  // Has to come last: layoutChildren() uses the background, shade, column, corner row and both
  // bottom buttons without null checks.
  layoutChildren();
}

void WelcomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

void WelcomePage::layoutChildren() {
  _background->setGeometry(rect());
  _shade->setGeometry(rect());
  // The column is at most 560 wide and centred: a page 1280 wide puts it at x = 360, while one 500
  // wide gives it the full width.
  const int columnWidth = std::min(560, width());
  _column->setGeometry((width() - columnWidth) / 2, 0, columnWidth, height());
  _topRight->adjustSize();
  _topRight->move(width() - _topRight->width() - 16, 16);
  _discord->adjustSize();
  _discord->move(16, height() - _discord->height() - 16);
  _build->move(width() - _build->width() - 16, height() - _build->height() - 16);
  // On a small window the column reaches down beside the corner buttons: the
  // two ways in narrow so that they stay clear of both bottom corners.
  const int corner = std::max(_discord->width(), _build->width()) + 16 + 12;
  // With a Discord button 120 wide, corner is 148. A page 1280 wide then gives min(528, 984) =
  // 528, one 640 wide gives min(528, 344) = 344, and one 500 wide gives 204, which the floor lifts
  // to 240.
  const int buttonWidth = std::max(240, std::min(columnWidth - 32, width() - 2 * corner));
  for (UiButton* b : {_solo, _multiplayer}) b->setFixedWidth(buttonWidth);
  // Stacking runs from back to front, with the background left at the bottom. The column is as
  // tall as the page and can reach under the corner widgets, so these are raised after it to stay
  // visible and clickable.
  _shade->raise();
  _column->raise();
  _topRight->raise();
  _discord->raise();
  _build->raise();
}

namespace {

// A dialog that refuses to close (Escape, the window's close button) while `canClose` says no.
class GuardedDialog final : public QDialog {
 public:
  using QDialog::QDialog;
  // Left empty, it lets the dialog close at any time. It is asked by reject() and closeEvent() but
  // not by accept(), so a button that must respect it has to call reject().
  std::function<bool()> canClose;
  void reject() override {
    if (!canClose || canClose()) QDialog::reject();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (canClose && !canClose()) {
      event->ignore();
      return;
    }
    QDialog::closeEvent(event);
  }
};

// Returns an unopened dialog with its title in place; the caller fills the two layouts passed back
// through `body` and `actions`. Both are nested in the dialog's layout, which owns them, and the
// leading stretch pushes the action buttons to the right.
GuardedDialog* makeDialog(QWidget* parent, const QString& titleSource, QVBoxLayout** body, QHBoxLayout** actions) {
  auto* dialog = new GuardedDialog(parent);
  dialog->setModal(true);
  dialog->setMinimumWidth(420);
  auto* layout = new QVBoxLayout(dialog);
  auto* title = new UiText(titleSource, dialog);
  title->setStyleSheet(QStringLiteral("font-size: 24px; color: #D4A84B;"));
  layout->addWidget(title);
  *body = new QVBoxLayout();
  layout->addLayout(*body);
  *actions = new QHBoxLayout();
  (*actions)->addStretch(1);
  layout->addLayout(*actions);
  return dialog;
}

// A dialog is sized to its first text when it opens; a later text that wraps
// onto more lines, or a button that appears, would otherwise be squeezed into
// that height and clip the buttons. One not yet opened is sized when it opens.
void fitToContent(QDialog* dialog) {
  QLayout* layout = dialog->layout();
  if (layout == nullptr || !dialog->testAttribute(Qt::WA_Resized)) return;
  // Drops the cached size hints first, so that the measurements below see the new text and the
  // buttons now visible.
  layout->invalidate();
  layout->activate();
  const int width = std::max(dialog->width(), dialog->minimumSizeHint().width());
  // Wrapped text needs its height measured at the width the dialog will really have. If that gives
  // 210 where the minimum is 180 and the hint 190, the dialog becomes 210 high; without wrapping
  // content this is 0 and the other two decide. The width never shrinks here, but the height may.
  const int wrapped = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : 0;
  const int height = std::max({wrapped, layout->totalMinimumSize().height(), layout->totalSizeHint().height()});
  if (dialog->size() != QSize(width, height)) dialog->resize(width, height);
}

}  // namespace

QDialog* WelcomePage::makeBuildVersionDialog() {
  QVBoxLayout* body = nullptr;
  QHBoxLayout* actions = nullptr;
  QDialog* dialog = makeDialog(this, QStringLiteral("Quillmoor"), &body, &actions);
  dialog->setObjectName(QStringLiteral("welcome-build-version-dialog"));
  auto* text = new UiText(QString(), dialog);
  text->setObjectName(QStringLiteral("welcome-build-version-text"));
  body->addWidget(text);
  auto state = std::make_shared<BuildVersionState>();
  // The state stores this listener, so a shared pointer captured here would form a cycle and the
  // state would never be freed.
  state->addListener([dialog, text, state_ = std::weak_ptr<BuildVersionState>(state)] {
    if (auto s = state_.lock()) text->setSource(QString::fromStdString(s->text()));
    fitToContent(dialog);
  });
  text->setSource(QString::fromStdString(state->text()));
  // The connection's functor keeps the state alive as long as the dialog.
  connect(dialog, &QObject::destroyed, [state] {});
  // Started once the listener is attached, because the loader may answer inside this call and the
  // notification would otherwise reach nobody.
  state->start(_services.loadBuildVersion);

  auto* check = new UiButton(QStringLiteral("Check for updates"), dialog);
  check->setObjectName(QStringLiteral("welcome-check-updates-button"));
  check->setKind("flat");
  onClick(check, [this] {
    // The host hides this dialog while the check is open and shows it again afterwards.
    QDialog* update = makeUpdateCheckDialog();
    update->setAttribute(Qt::WA_DeleteOnClose);
    modal::open(update);
  });
  auto* close = new UiButton(QStringLiteral("Close"), dialog);
  close->setKind("flat");
  // No canClose is set on this dialog, so accept() bypasses nothing.
  onClick(close, [dialog] { dialog->accept(); });
  actions->addWidget(check);
  actions->addWidget(close);
  return dialog;
}

QDialog* WelcomePage::makeUpdateCheckDialog() {
  QVBoxLayout* body = nullptr;
  QHBoxLayout* actions = nullptr;
  GuardedDialog* dialog = makeDialog(this, QStringLiteral("Check for updates"), &body, &actions);
  dialog->setObjectName(QStringLiteral("welcome-check-updates-dialog"));
  auto* status = new UiText(QString(), dialog);
  status->setObjectName(QStringLiteral("welcome-check-updates-status"));
  status->setWordWrap(true);
  auto* note = new UiText(QString(), dialog);
  note->setObjectName(QStringLiteral("welcome-check-updates-note"));
  note->setWordWrap(true);
  body->addWidget(status);
  body->addWidget(note);
  auto* close = new UiButton(QStringLiteral("Close"), dialog);
  close->setKind("flat");
  auto* primary = new UiButton(QString(), dialog);
  primary->setObjectName(QStringLiteral("welcome-check-updates-primary"));
  primary->setKind("filled");
  actions->addWidget(close);
  actions->addWidget(primary);

  // The check and the update request work on their own copy of the services, so neither needs the
  // page to reach them.
  const WelcomeServices services = _services;
  auto state = std::make_shared<UpdateCheckDialogState>(
      [services](std::function<void(UpdateCheckResult)> done) {
        // The version is loaded as text while the check takes a build number, so buildNumberOf()
        // converts it. The callback is answered with 0 when there is no loader, rather than left
        // waiting.
        BuildSource running = [services](BuildCallback cb) {
          if (!services.loadBuildVersion) {
            cb(0);
            return;
          }
          services.loadBuildVersion([cb](std::string version) { cb(buildNumberOf(version)); });
        };
        checkForClientUpdate(services.fetchLatestReleasedBuild, running, std::move(done));
      },
      [services](std::function<void(StoreUpdateStatus)> done) {
        if (!services.requestClientUpdate) {
          // An answer is required even when nothing can be requested: update() has already set the
          // state busy, and only the answer clears that. Without it the dialog would refuse to
          // close.
          done(StoreUpdateStatus::couldNotOpen);
          return;
        }
        services.requestClientUpdate(StoreUpdatePlatform::other, std::move(done));
      });
  const std::string host = services.webSiteHost;
  // Rewrites every changing widget from the state on each notification, so no widget depends on
  // what was shown before.
  auto refresh = [state_ = std::weak_ptr<UpdateCheckDialogState>(state), dialog, status, note, close, primary, host] {
    auto s = state_.lock();
    if (!s) return;
    const QString checking = s->status() ? QString() : QStringLiteral("⏳ ");
    status->setSource(QString::fromStdString(updateCheckStatusMessage(s->status(), host)));
    // The hourglass goes in front of the text setSource() produced, so the source string itself
    // stays free of it.
    status->setText(checking + status->text());
    note->setSource(QString::fromStdString(s->note().value_or("")));
    note->setVisible(s->note().has_value());
    close->setEnabled(s->closeEnabled());
    const auto label = s->primaryLabel();
    primary->setVisible(label.has_value());
    primary->setSource(QString::fromStdString(label.value_or("")));
    primary->setBusy(s->busy());
    primary->setEnabled(!s->busy());
    // Comes after the texts and visibility are set, since it measures what the dialog shows at
    // that moment.
    fitToContent(dialog);
  };
  state->addListener(refresh);
  // Holds the dialog open while an update request is running. If the state is already gone,
  // closing is allowed.
  dialog->canClose = [state_ = std::weak_ptr<UpdateCheckDialogState>(state)] {
    auto s = state_.lock();
    return !s || s->closeEnabled();
  };
  // Uses reject() so that the Close button passes the same canClose test as Escape.
  onClick(close, [dialog] { dialog->reject(); });
  onClick(primary, [state] { state->pressPrimary(); });
  // Marks the state closed as soon as the dialog ends, even if the dialog object lives on; answers
  // arriving later are then ignored.
  connect(dialog, &QDialog::finished, dialog, [state] { state->close(); });
  // The dialog owns the state through this connection's functor.
  connect(dialog, &QObject::destroyed, [state] { state->close(); });
  refresh();
  // Runs after the listener and the close handlers are connected, because a check that answers at
  // once notifies within this call.
  state->runCheck();
  return dialog;
}

}  // namespace quill::client
