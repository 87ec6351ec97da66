/*
 * Turns server roster entries or the actors of the local world into a capped list of names and
 * levels, and shows such a list as a drop-down panel. Names from both sources go through the same
 * trimming and cutting, and the hero is added by a separate step that also sorts. The drop-down
 * covers its whole parent so that it can catch clicks beside the panel. Its anchor, players and
 * hero name are stored first, because the rebuild that recreates the rows and places the panel
 * reads them from the members.
 */
#include "components/game/map/online_players.h"

#include <QHBoxLayout>
#include <QLabel>

#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include "components/game/hud/game_ui_text.h"

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "sim/core/text.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // the bytes of a UTF-8 name can be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A peer's name cut at a whole character.
std::string boundedName(std::string_view name) {
  const std::string trimmed(sim::trimAscii(name));
  if (trimmed.empty()) return "Adventurer";
  if (trimmed.size() <= OnlinePlayers::kMaxNameBytes) return trimmed;
  // The name is longer than the limit here, so reading the byte at `cut` is in range. A byte of
  // the form 10xxxxxx continues a character, so the cut moves back to that character's first byte
  // and drops it whole: if the limit falls on the third byte of a three-byte character, it steps
  // back two.
  std::size_t cut = OnlinePlayers::kMaxNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(trimmed[cut]) & 0xC0) == 0x80) --cut;
  return trimmed.substr(0, cut);
}

// A missing, non-numeric or non-finite level counts as 1. Fractions are cut off, so 7.9 gives 7,
// and the clamp comes before the cast because converting a double outside the integer's range is
// undefined: 1e300 becomes 1000000000.
std::int64_t levelOf(const sim::wire::Json& entry) {
  const auto it = entry.find("level");
  if (it == entry.end() || !it->is_number()) return 1;
  const double level = it->get<double>();
  if (!std::isfinite(level)) return 1;
  return static_cast<std::int64_t>(std::clamp(level, -1e9, 1e9));
}

}  // namespace

std::string OnlinePlayers::localName(const sim::HeadlessActor* hero) {
  if (hero == nullptr) return "You";
  const std::string_view name = sim::trimAscii(hero->name);
  // The empty case is settled here, so a nameless hero reads "You" and not the fallback that
  // boundedName gives to others.
  return name.empty() ? std::string("You") : boundedName(name);
}

std::vector<OnlinePlayer> OnlinePlayers::fromRoster(const std::vector<sim::wire::Json>& entries) {
  std::vector<OnlinePlayer> out;
  for (const sim::wire::Json& entry : entries) {
    if (out.size() >= kMaxPlayers) break;
    // Skipped entries don't use up the cap, while an object without a usable name still gets a row
    // under the fallback name.
    if (!entry.is_object()) continue;
    const auto name = entry.find("name");
    out.push_back({.name = boundedName(name != entry.end() && name->is_string() ? name->get_ref<const std::string&>()
                                                                                : std::string()),
                   .level = levelOf(entry)});
  }
  return out;
}

std::vector<OnlinePlayer> OnlinePlayers::fromWorld(const sim::HeadlessDungeonState& world,
                                                   const std::string& heroActorId) {
  std::vector<OnlinePlayer> out;
  world.actors.forEach([&](const std::string& id, const std::unique_ptr<sim::HeadlessActor>& actor) {
    // Returning skips just this one actor, so the cap has to be tested again on each visit. The
    // hero is left out because roster() adds it.
    if (actor == nullptr || id == heroActorId || out.size() >= kMaxPlayers) return;
    out.push_back({.name = boundedName(actor->name), .level = world.levelOf(*actor)});
  });
  return out;
}

std::vector<OnlinePlayer> OnlinePlayers::roster(const OnlinePlayer& hero, std::vector<OnlinePlayer> others) {
  // Makes room for the hero, so the result never exceeds kMaxPlayers. The cut comes before the
  // sort and therefore drops the last in incoming order, not the last by name.
  if (others.size() >= kMaxPlayers) others.resize(kMaxPlayers - 1);
  others.push_back(hero);
  // Names that differ only in case keep their incoming order, which puts the hero after its
  // equals.
  std::stable_sort(others.begin(), others.end(),
                   [](const OnlinePlayer& a, const OnlinePlayer& b) { return lower(a.name) < lower(b.name); });
  return others;
}

// Compares names without regard to ASCII case, not ids, so a row whose name matches the hero's is
// treated as the hero's.
bool OnlinePlayers::isHero(const OnlinePlayer& row, const std::string& heroName) {
  return lower(row.name) == lower(heroName);
}

OnlinePlayersList::OnlinePlayersList(QWidget* parent, std::function<void(const std::string&)> message)
    : QWidget(parent), _message(std::move(message)) {
  // The barrier: a click anywhere outside the panel closes the list.
  setObjectName(QStringLiteral("online-players-barrier"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  _panel = new QFrame(this);
  _panel->setObjectName(QStringLiteral("online-players-list"));
  _panel->setAttribute(Qt::WA_StyledBackground);
  // The selector names the panel because labels and scroll areas are QFrames too and would
  // otherwise get the same border.
  _panel->setStyleSheet(
      QStringLiteral("QFrame#online-players-list { background: rgba(20,16,12,238); border: 1px solid #9A7A3A;"
                     " border-radius: 8px; }"));
  auto* column = new QVBoxLayout(_panel);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);
  auto* header = new GameUiText({}, false, _panel);
  header->setObjectName(QStringLiteral("online-players-header"));
  header->setTextFormat(Qt::PlainText);
  header->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 13px; font-weight: bold; background: transparent;"));
  column->addWidget(header);
  auto* divider = new QFrame(_panel);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #6B5340; border: none;"));
  column->addWidget(divider);
  auto* scroll = new QScrollArea(_panel);
  scroll->setObjectName(QStringLiteral("online-players-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _rows = new QWidget(scroll);
  _rows->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* rows = new QVBoxLayout(_rows);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  scroll->setWidget(_rows);
  column->addWidget(scroll, 1);
  // A child hidden explicitly stays hidden when its parent is shown, so the list appears only
  // through showAt.
  hide();
}

void OnlinePlayersList::showAt(QPoint anchor, const std::vector<OnlinePlayer>& players, const std::string& heroName) {
  _anchor = anchor;
  // The size must be set before the rows are built, since rebuild() keeps the panel within this
  // widget's width.
  if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
  setPlayers(players, heroName);
  show();
  raise();
}

void OnlinePlayersList::setPlayers(const std::vector<OnlinePlayer>& players, const std::string& heroName) {
  // Equal data leaves an open list untouched, so its row widgets survive repeated updates. A
  // hidden list is rebuilt even then, because its anchor may have moved.
  if (players == _players && heroName == _heroName && isVisible()) return;
  _players = players;
  _heroName = heroName;
  rebuild();
}

void OnlinePlayersList::rebuild() {
  auto* header = _panel->findChild<GameUiText*>(QStringLiteral("online-players-header"));
  header->setSource(msg(QStringLiteral("Players online: {count}"),
                        {{QStringLiteral("count"), QString::number(static_cast<qulonglong>(_players.size()))}}));
  auto* rows = static_cast<QVBoxLayout*>(_rows->layout());
  // takeAt hands over the layout item but not its widget, so both are disposed of. The widget goes
  // through deleteLater so that a rebuild set off by a row's own button doesn't destroy that
  // button during its click. The trailing stretch has no widget.
  while (QLayoutItem* item = rows->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  int rowHeight = 26;
  for (const OnlinePlayer& player : _players) {
    auto* row = new QWidget(_rows);
    row->setObjectName(QStringLiteral("online-player-row"));
    row->setFixedHeight(rowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(2, 0, 2, 0);
    line->setSpacing(6);
    // A player's own name: cleaned, never translated.
    auto* name = new GameUiText({}, false, row);
    name->setObjectName(QStringLiteral("online-player-name"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 12px;"));
    const QString full = QString::fromStdString(player.name);
    name->setSource(name->fontMetrics().elidedText(full, Qt::ElideRight, 110), false);
    name->setToolTip(full);
    line->addWidget(name, 1);
    auto* level = new GameUiText(
        L10n::trf(QStringLiteral("Lv {level}"), {{QStringLiteral("level"), QString::number(player.level)}}), false,
        row);
    level->setObjectName(QStringLiteral("online-player-level"));
    level->setTextFormat(Qt::PlainText);
    level->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 11px;"));
    line->addWidget(level);
    if (!OnlinePlayers::isHero(player, _heroName)) {
      auto* mail = new QPushButton(QStringLiteral("mail"), row);
      mail->setObjectName(QStringLiteral("online-player-message"));
      mail->setFont(theme::iconFont(15));
      mail->setToolTip(L10n::render(QStringLiteral("Message")));
      mail->setAccessibleName(L10n::render(QStringLiteral("Message")));
      mail->setFocusPolicy(Qt::NoFocus);
      mail->setFixedSize(22, 22);
      // A style sheet sets the button's whole font: the icon font is named in it.
      mail->setStyleSheet(QStringLiteral("QPushButton { font-family: \"%1\"; font-size: 15px; color: #D4A84B;"
                                         " background: rgba(52,42,34,230); border: 1px solid #6B5340;"
                                         " border-radius: 11px; }")
                              .arg(theme::iconFont(15).family()));
      // The handler outlives this loop, and `player` refers into _players, which a later update
      // replaces, so the name is copied.
      const std::string to = player.name;
      connect(mail, &QPushButton::clicked, this, GameSfx::withClick([this, to] {
                close();
                if (_message) _message(to);
              }));
      line->addWidget(mail);
    }
    rows->addWidget(row);
  }
  // Takes up the spare height, so that a short list stays at the top.
  rows->addStretch(1);
  const int listHeight = static_cast<int>(_players.size()) * (rowHeight + 2);
  // Top margin, header, gap, divider, gap, rows and bottom margin: three players need 3 * 28 = 84
  // plus 49, so 133, unless kMaxHeight is smaller. Beyond that the rows scroll.
  const int height = std::min(kMaxHeight, 8 + 20 + 6 + 1 + 6 + listHeight + 8);
  _panel->setFixedSize(kWidth, height);
  int left = _anchor.x() - kWidth;
  // The panel's right edge sits at the anchor unless that would push it past the left side. The
  // inner max keeps the upper bound from going below 0 in a narrow parent, as std::clamp requires.
  left = std::clamp(left, 0, std::max(0, width() - kWidth));
  _panel->move(left, _anchor.y());
}

void OnlinePlayersList::mousePressEvent(QMouseEvent* event) {
  if (!_panel->geometry().contains(event->position().toPoint())) {
    close();
    // Accepting the press keeps it from passing on to the parent, so the click that closes the
    // list does nothing else there.
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

// The early return makes `closed` fire once per opening, and hiding first means the callback
// already finds the list hidden. The widget itself is kept and can be shown again.
void OnlinePlayersList::close() {
  if (!isVisible()) return;
  hide();
  if (closed) closed();
}

}  // namespace quill::client
