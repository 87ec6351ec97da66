/*
 * Builds the events tab once and from then on redraws it from its ports. refresh() is the single
 * place that writes the changing parts: the check box, the row's tone, the status line, the muted
 * note and the button label. It runs at the end of the constructor, on a notification from the
 * mutes or the night reign notifier, and on a one-second timer while the view is visible. The mute
 * controls write to the mutes object and leave the widgets to that redraw.
 */
#include "components/ui/social/global_events_view.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/settings/global_event_mutes.h"
#include "client/ui/ui_text.h"

namespace quill::client {
namespace {

const QString kLavender = QStringLiteral("#B9A6E8");
const QString kMutedTone = QStringLiteral("#7A6A5A");

}  // namespace

// A run in progress wins over whatever the schedule says. The locked and enlisting phases have
// their own sentences; idle leaves the switch and gets the plain countdown below.
std::string nightReignEventsStatus(const std::optional<std::string>& runLabel,
                                   const sim::NightReignScheduleState& schedule) {
  if (runLabel) return *runLabel;
  // The sentence is translated as a whole with {time} as a placeholder, so a language may put the
  // time where its grammar wants it. The result is finished text.
  const auto line = [](const char* text, const std::string& time) {
    return L10n::trf(QString::fromUtf8(text), {{QStringLiteral("time"), QString::fromStdString(time)}}).toStdString();
  };
  const double seconds = schedule.secondsUntilStart;
  switch (schedule.phase) {
    case sim::NightReignPhase::locked:
      return line("Starting in {time}", sim::NightReignRules::formatCountdown(seconds));
    case sim::NightReignPhase::enlisting:
      return line("Enlistment open - starts in {time}", sim::NightReignRules::formatCountdown(seconds));
    case sim::NightReignPhase::idle:
      break;
  }
  // Whole seconds, then the minutes rounded up before the hours are split off.
  const auto s = static_cast<std::int64_t>(std::max(0.0, seconds));
  // 3540 seconds make 59 minutes and stay with the short countdown; 3541 seconds round up to 60
  // minutes and read "1h 0m"; 5400 seconds read "1h 30m". Splitting before rounding could give 60
  // minutes beside an hour.
  const std::int64_t m = (s + 59) / 60;
  return line("Next in {time}", m < 60 ? sim::NightReignRules::formatCountdown(static_cast<double>(s))
                                       : std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m");
}

// The ports' raw pointers are kept, so the objects behind them have to outlive the view. All
// widgets are made before the subscriptions, the timer and the closing refresh(), because
// refresh() uses them without null checks.
GlobalEventsView::GlobalEventsView(GlobalEventsPorts ports, bool compact, QWidget* parent)
    : QWidget(parent), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("global-events"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("background: transparent;"));
  outer->addWidget(scroll);
  auto* list = new QWidget(scroll);
  auto* layout = new QVBoxLayout(list);
  const int side = compact ? 10 : 14;
  layout->setContentsMargins(side, 6, side, 6);
  layout->setSpacing(10);
  scroll->setWidget(list);

  auto* muteRow = new QHBoxLayout;
  _muteFuture = new QCheckBox(list);
  _muteFuture->setObjectName(QStringLiteral("global-events-mute-future"));
  _muteFuture->setFocusPolicy(Qt::NoFocus);
  // The box in the panel's own colours: the platform's, dark on this dark
  // tab, showed nothing until it was ticked.
  _muteFuture->setStyleSheet(QStringLiteral(
      "QCheckBox { background: transparent; }"
      "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid #A8885C; border-radius: 3px;"
      " background: #1A140E; }"
      "QCheckBox::indicator:checked { background: #D4A84B; border-color: #D4A84B; }"
      "QCheckBox::indicator:disabled { border-color: #5A4A36; }"
      "QCheckBox::indicator:checked:disabled { background: #7A6436; border-color: #7A6436; }"));
  muteRow->addWidget(_muteFuture, 0, Qt::AlignTop);
  auto* muteTexts = new QVBoxLayout;
  auto* muteTitle = new UiText(QStringLiteral("Mute future events"), list);
  muteTitle->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 15px; background: transparent;"));
  muteTexts->addWidget(muteTitle);
  auto* muteSub = new UiText(QStringLiteral("Events stay off your screen. Find them here."), list);
  muteSub->setStyleSheet(QStringLiteral("color: #B8AC94; font-size: 13px; background: transparent;"));
  muteTexts->addWidget(muteSub);
  muteRow->addLayout(muteTexts, 1);
  layout->addLayout(muteRow);
  // Listens to clicked, not toggled: refresh() calls setChecked, which emits toggled but not
  // clicked, so a redraw does not write its own value back to the mutes.
  connect(_muteFuture, &QCheckBox::clicked, this, [this](bool on) {
    GameSfx::withClick([this, on] {
      if (_ports.mutes != nullptr) _ports.mutes->setMuteFutureEvents(on);
    })();
  });

  _row = new QFrame(list);
  // The style sheet in refresh() selects the frame by this object name; a new name has to be
  // changed there too, or the row loses its ground and border.
  _row->setObjectName(QStringLiteral("global-events-night-reign"));
  auto* row = new QHBoxLayout(_row);
  row->setContentsMargins(12, 8, 12, 8);
  _icon = new UiText(QString(QChar(0x263E)), _row, false);
  row->addWidget(_icon);
  auto* texts = new QVBoxLayout;
  auto* title = new UiText(QStringLiteral("Night Reign"), _row);
  title->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 15px; font-weight: bold; background: transparent;"));
  texts->addWidget(title);
  // Takes text that is already translated and filled in by nightReignEventsStatus, hence the
  // false, as for the icon's glyph.
  _status = new UiText(QString(), _row, false);
  _status->setObjectName(QStringLiteral("global-events-night-reign-status"));
  _status->setStyleSheet(QStringLiteral("color: #B8AC94; font-size: 13px; background: transparent;"));
  texts->addWidget(_status);
  _mutedNote = new UiText(QStringLiteral("Muted - hidden from your screen"), _row);
  _mutedNote->setObjectName(QStringLiteral("global-events-night-reign-muted"));
  _mutedNote->setStyleSheet(QStringLiteral("color: #8C7E6A; font-size: 11px; background: transparent;"));
  texts->addWidget(_mutedNote);
  row->addLayout(texts, 1);
  _toggle = new UiButton(QString(), _row);
  _toggle->setObjectName(QStringLiteral("global-events-night-reign-mute"));
  _toggle->setFocusPolicy(Qt::NoFocus);
  _toggle->setKind("flat");
  connect(_toggle, &QPushButton::clicked, this, [this] {
    GameSfx::withClick([this] {
      if (_ports.mutes == nullptr) return;
      // The coming occurrence: the choice lasts until a minute after it starts.
      const std::int64_t start = sim::NightReignRules::scheduleAt(now()).startsAtMs;
      // Asks for the state at the moment of the click instead of trusting the label, which may
      // date from the last redraw.
      if (nightReignHidden()) {
        _ports.mutes->showOccurrence(start);
      } else {
        _ports.mutes->muteOccurrence(start);
      }
    })();
  });
  row->addWidget(_toggle);
  _open = new UiButton(QStringLiteral("Open"), _row);
  _open->setObjectName(QStringLiteral("global-events-night-reign-open"));
  _open->setFocusPolicy(Qt::NoFocus);
  _open->setKind("flat");
  connect(_open, &QPushButton::clicked, this, [this] {
    GameSfx::withClick([this] {
      if (_ports.openNightReign) _ports.openNightReign();
    })();
  });
  row->addWidget(_open);
  layout->addWidget(_row);
  layout->addStretch(1);

  // Both notifiers are optional. Without them the timer still brings the tab up to date within a
  // second while it is shown.
  if (_ports.mutes != nullptr) _subscription = Subscription(*_ports.mutes, [this] { refresh(); });
  if (_ports.nightReign != nullptr) _nightReignSubscription = Subscription(*_ports.nightReign, [this] { refresh(); });
  _timer = new QTimer(this);
  _timer->setInterval(1000);
  connect(_timer, &QTimer::timeout, this, [this] {
    // A hidden tab skips the work; the social panel calls refresh() itself when it opens this tab,
    // so no stale second is seen.
    if (isVisible()) refresh();
  });
  _timer->start();
  refresh();
}

// Milliseconds since the Unix epoch, the same scale whether they come from the port or from the
// system clock.
std::int64_t GlobalEventsView::now() const {
  if (_ports.nowMs) return _ports.nowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A run in progress is not treated as hidden even if its occurrence was muted, and without a mutes
// object nothing is hidden.
bool GlobalEventsView::nightReignHidden() const {
  const bool running = _ports.activeRun && _ports.activeRun().has_value();
  return !running && _ports.mutes != nullptr && _ports.mutes->isHidden("night_reign");
}

// Reads each port afresh and keeps no copy between calls, so it can be called at any time and in
// any number.
void GlobalEventsView::refresh() {
  const bool hidden = nightReignHidden();
  const std::optional<std::string> run = _ports.activeRun ? _ports.activeRun() : std::nullopt;
  _muteFuture->setChecked(_ports.mutes != nullptr && _ports.mutes->muteFuture());
  _muteFuture->setEnabled(_ports.mutes != nullptr);
  const QString tone = hidden ? kMutedTone : kLavender;
  _row->setStyleSheet(QStringLiteral("QFrame#global-events-night-reign { background: rgba(255,255,255,14);"
                                     " border: 1px solid %1; border-radius: 6px; }")
                          .arg(tone));
  _icon->setStyleSheet(QStringLiteral("color: %1; font-size: 22px; background: transparent;").arg(tone));
  // Enlistment and its lock are the world's to say; an idle one waits for the regular start.
  sim::NightReignScheduleState schedule = sim::NightReignRules::scheduleAt(now());
  if (const auto world = _ports.schedule ? _ports.schedule() : std::nullopt;
      world && world->phase != sim::NightReignPhase::idle) {
    schedule = *world;
  }
  _status->setSource(QString::fromStdString(nightReignEventsStatus(run, schedule)));
  _mutedNote->setVisible(hidden);
  // During a run the button goes away, since nightReignHidden() ignores the mute then and pressing
  // it would change nothing in this row.
  _toggle->setVisible(!run.has_value() && _ports.mutes != nullptr);
  _toggle->setSource(hidden ? QStringLiteral("Show") : QStringLiteral("Mute"));
}

}  // namespace quill::client
