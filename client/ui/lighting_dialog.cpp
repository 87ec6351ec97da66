/*
 * Builds the lighting options panel, a master switch above one switch per table entry, and opens
 * the game wiki. A flipped switch calls its setter on the settings; the settings' notifier then
 * runs refresh, which writes the stored values back into all rows. That write-back must not count
 * as a player's action, so each row ignores toggles while it is being refreshed. The dialog
 * functions only wrap the panel in a window and show it.
 */
#include "client/ui/lighting_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "client/core/game_sfx.h"
#include "client/core/service_origins.h"
#include "client/l10n/l10n.h"
#include "client/ui/modal_host.h"
#include "client/ui/snack_bar.h"
#include "client/ui/toggle_switch.h"

namespace quill::client {

SwitchRow::SwitchRow(QString title, QString subtitle, QWidget* parent) : QWidget(parent), _toggle(new ToggleSwitch(this)) {
  auto* row = new QHBoxLayout(this);
  auto* texts = new QVBoxLayout();
  auto* heading = new UiText(std::move(title), this);
  heading->setStyleSheet(QStringLiteral("font-size: 17px;"));
  auto* caption = new UiText(std::move(subtitle), this);
  caption->setWordWrap(true);
  caption->setStyleSheet(QStringLiteral("font-size: 13px; color: #C4B49A;"));
  texts->addWidget(heading);
  texts->addWidget(caption);
  row->addLayout(texts, 1);
  row->addWidget(_toggle);
}

// Shows a stored value without storing it again. setChecked emits toggled when the state changes,
// so the flag must be raised before it and lowered only afterwards; otherwise a refresh would run
// the setter and could set off another refresh.
void SwitchRow::show(bool value, bool enabled) {
  _refreshing = true;
  _toggle->setChecked(value);
  _toggle->setEnabled(enabled);
  _refreshing = false;
}

// Connects one more handler per call and removes none, so call it once per row; a second call
// would run both setters.
void SwitchRow::onToggled(std::function<void(bool)> setter) {
  auto wrapped = GameSfx::withToggle(std::move(setter));
  connect(_toggle, &QCheckBox::toggled, this, [this, wrapped](bool value) {
    // The flag is tested outside the wrapped function, so a refresh skips the click feedback as
    // well as the setter.
    if (!_refreshing) wrapped(value);
  });
}

LightingOptionsPanel::LightingOptionsPanel(GameUiSettings& settings, std::function<void()> close, QWidget* parent)
    : QWidget(parent), _settings(settings), _subscription(settings.notifier(), [this] { refresh(); }) {
  setObjectName(QStringLiteral("lighting-options-panel"));
  setMaximumWidth(560);
  auto* layout = new QVBoxLayout(this);
  auto* header = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  auto* title = new UiText(QStringLiteral("Lightning options"), this);
  title->setStyleSheet(QStringLiteral("font-size: 22px; color: #D4A84B;"));
  auto* subtitle = new UiText(QStringLiteral("Turn the lighting effects on or off one by one."), this);
  subtitle->setStyleSheet(QStringLiteral("color: #C4B49A;"));
  titles->addWidget(title);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  auto* closeButton = new UiIconButton(u'\xE5CD', QStringLiteral("Close"), this);
  connect(closeButton, &QToolButton::clicked, this, [close] { GameSfx::withClick(close)(); });
  header->addWidget(closeButton);
  layout->addLayout(header);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  _master =
      new SwitchRow(QStringLiteral("Enhanced lightning"),
                    QStringLiteral("Glow around every light, quills, sparks, spell scorch marks, lightning flashes, "
                                   "a unique mood per biome, by day sun shafts, pollen, wind over the grass and "
                                   "dappled shade, and the haunts of Vozavuzovo. Uses more battery"),
                    content);
  _master->setObjectName(QStringLiteral("settings-enhanced-lightning"));
  _master->onToggled([this](bool v) { _settings.setEnhancedLightning(v); });
  column->addWidget(_master);
  auto* divider = new QFrame(content);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  // The rows come from the table, so a new entry there gets its switch here without further code,
  // as long as _effects has room for it.
  for (const auto& info : kLightingEffects) {
    // A string_view need not end in a zero byte, so its length is passed along with the pointer.
    auto* row = new SwitchRow(
        QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size())),
        QString::fromUtf8(info.description.data(), static_cast<qsizetype>(info.description.size())), content);
    row->setObjectName(QStringLiteral("settings-lighting-") +
                       QString::fromUtf8(info.id.data(), static_cast<qsizetype>(info.id.size())));
    row->setContentsMargins(12, 0, 0, 0);
    // Copied by value for the lambda, which runs long after the loop has ended.
    const LightingEffect effect = info.value;
    row->onToggled([this, effect](bool v) {
      // Effect choices change only while the master switch is on, which matches the disabled rows
      // and keeps the stored choices intact until it is turned on again.
      if (_settings.enhancedLightning()) _settings.setLightingEffect(effect, v);
    });
    // Filed under the enumerator's number, so fog goes to slot 2.
    _effects[static_cast<std::size_t>(effect)] = row;
    column->addWidget(row);
  }
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);
  // Must come last: refresh uses the master row and all the effect rows, and it gives the switches
  // their first values.
  refresh();
}

void LightingOptionsPanel::refresh() {
  // The master row is given no enabled argument, so unlike the effect rows it does not depend on
  // the master setting.
  _master->show(_settings.enhancedLightning());
  for (const auto& info : kLightingEffects) {
    // While the master switch is off the effects keep showing their stored choices, disabled.
    effect(info.value)->show(_settings.lightingEffectChoice(info.value), _settings.enhancedLightning());
  }
}

QDialog* makeLightingOptionsDialog(QWidget* parent, GameUiSettings& settings) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("lighting-options-dialog"));
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  // The panel knows nothing of its window; its close button runs the callback given here, which
  // ends the dialog.
  layout->addWidget(new LightingOptionsPanel(
      settings, [dialog] { dialog->accept(); }, dialog));
  dialog->resize(560, 620);
  return dialog;
}

void openLightingOptionsDialog(QWidget* context, GameUiSettings& settings) {
  QDialog* dialog = makeLightingOptionsDialog(context, settings);
  // Nobody waits for a result here, so the dialog has to delete itself when it closes.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  modal::open(dialog);
}

QUrl gameWikiUri() {
  QUrl url = playWikiUri(configuredPublicGameOrigin());
  const QString code = L10n::languageCode();
  // English leaves the address as it is; another language is named in the query, so "de" gives
  // "?lang=de". setQuery replaces a query already present.
  if (code != QLatin1String("en")) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), code);
    url.setQuery(query);
  }
  return url;
}

void openGameWiki(QWidget* context, const std::function<bool(const QUrl&)>& launch) {
  // Guards against the widget being destroyed during the launch; the notice needs a living widget
  // to appear on.
  QPointer<QWidget> guard(context);
  const QUrl url = gameWikiUri();
  const bool opened = launch && launch(url);
  if (opened || !guard) return;
  showSnackBar(guard, displayText(QStringLiteral("Could not open {url}"), {{QStringLiteral("url"), url.toString()}}));
}

}  // namespace quill::client
