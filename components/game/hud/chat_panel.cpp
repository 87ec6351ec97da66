/*
 * Draws the tabs and lines of ChatState, rebuilding both when its revision differs from the one
 * last drawn. Showing the panel forces a rebuild and starts a poll every 100 ms; hiding it stops
 * the poll. A click on a tab changes the state and refreshes at once instead of waiting for the
 * next tick. rebuildLines stores sender, channel and text on received lines, and the right-click
 * menu works from that data.
 */
#include "components/game/hud/chat_panel.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <tuple>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "components/game/hud/chat_state.h"
#include "components/game/hud/hud_views.h"

namespace quill::client {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* kEmptyDefaultView = "No one nearby has spoken yet. Game messages are in the Server Log.";

// As the interface's text widgets show a text: translated when asked, then
// cleaned of the signs the small fonts draw poorly.
QString shown(const QString& text, bool translate = true) {
  // Cleaning comes last and in both cases, so a translation is cleaned too. Pass false for player
  // names and bare signs, which are not interface text.
  return q(GameUiTheme::sanitizeDisplayText((translate ? L10n::render(text) : text).toStdString()));
}

// fromRgba keeps the alpha byte; the QColor constructor that takes the same number would ignore
// it.
QColor colourOf(std::uint32_t argb) { return QColor::fromRgba(argb); }

QPushButton* tabButton(const QString& text, const QString& key, bool selected, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(key);
  // A click on a tab then leaves the keyboard focus where it was, so typing can go on.
  b->setFocusPolicy(Qt::NoFocus);
  b->setCheckable(true);
  b->setChecked(selected);
  b->setStyleSheet(QStringLiteral("QPushButton { color: #EDE3D0; background: rgba(60,48,36,200); border: 1px solid "
                                  "#5A4A36; border-radius: 4px; padding: 2px 8px; font-size: 12px; }"
                                  "QPushButton:checked { background: rgba(120,92,48,230); border-color: #D4A84B; }"));
  return b;
}

}  // namespace

ChatPanel::ChatPanel(ChatState& state, std::function<void(const std::string& name)> blockSender, QWidget* parent)
    : QWidget(parent), _state(state), _blockSender(std::move(blockSender)) {
  setObjectName(QStringLiteral("chat-panel"));
  // A plain QWidget subclass does not paint its style sheet background without this attribute. The
  // #chat-panel selector below keeps the rim off the child widgets.
  setAttribute(Qt::WA_StyledBackground, true);
  // Nearly opaque, so the lines read over the brightest floor, with a thin
  // rim and small corners.
  setStyleSheet(QStringLiteral("QWidget#chat-panel { background: rgba(16,12,8,235); border: 1px solid #5A4A36;"
                               " border-radius: 4px; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  _tabs = new QHBoxLayout;
  _tabs->setSpacing(4);
  layout->addLayout(_tabs);
  _lines = new QListWidget(this);
  _lines->setObjectName(QStringLiteral("chat-lines"));
  _lines->setFocusPolicy(Qt::NoFocus);
  _lines->setSelectionMode(QAbstractItemView::NoSelection);
  _lines->setWordWrap(true);
  _lines->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; font-size: 13px; }"));
  _lines->setContextMenuPolicy(Qt::CustomContextMenu);
  // In a scroll area this position is relative to the viewport, which is what itemAt expects.
  connect(_lines, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QListWidgetItem* item = _lines->itemAt(at);
    // There is no item below the last line, and with neither callback set the menu would have no
    // entries.
    if (item == nullptr || (!_blockSender && !_reportLine)) return;
    const QString sender = item->data(Qt::UserRole).toString().trimmed();
    if (sender.isEmpty()) return;  // own lines and system lines have nobody to block
    QMenu menu(this);
    QAction* report = nullptr;
    if (_reportLine) report = menu.addAction(shown(msg(QStringLiteral("Report {name}"), {{QStringLiteral("name"), sender}})));
    QAction* block = nullptr;
    if (_blockSender) block = menu.addAction(shown(msg(QStringLiteral("Block {name}"), {{QStringLiteral("name"), sender}})));
    QAction* chosen = menu.exec(_lines->viewport()->mapToGlobal(at));
    if (chosen == nullptr) return;
    if (chosen == block) _blockSender(sender.toStdString());
    if (chosen == report) {
      _reportLine(sender.toStdString(), item->data(Qt::UserRole + 1).toString().toStdString(),
                  item->data(Qt::UserRole + 2).toString().toStdString());
    }
  });
  layout->addWidget(_lines, 1);
  _poll = new QTimer(this);
  connect(_poll, &QTimer::timeout, this, [this] { refresh(); });
}

void ChatPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _state.setLooking(true);
  // Stands for no revision drawn yet, so the refresh below rebuilds even if nothing changed while
  // the panel was hidden. It follows setLooking, so a revision raised by that call is drawn as
  // well.
  _seen = ~std::uint64_t{0};
  refresh();
  _poll->start(100);
}

void ChatPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _state.setLooking(false);
  _poll->stop();
}

void ChatPanel::refresh() {
  // A tick without a change ends here, which keeps the frequent poll cheap and leaves the scroll
  // position alone.
  if (_state.revision() == _seen) return;
  _seen = _state.revision();
  rebuildTabs();
  rebuildLines();
}

void ChatPanel::rebuildTabs() {
  while (QLayoutItem* item = _tabs->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // An open private chat takes precedence over viewTab: while one is active, neither fixed tab is
  // marked, whatever viewTab holds.
  const auto active = _state.activePrivateDisplayName();
  for (const auto& [tab, label, key] :
       {std::tuple{ChatViewTab::defaultView, "Default", "chat-tab-default"},
        std::tuple{ChatViewTab::serverLog, "Server Log", "chat-tab-server-log"}}) {
    QPushButton* b =
        tabButton(shown(QString::fromUtf8(label)), QString::fromUtf8(key), !active && _state.viewTab() == tab, this);
    // A tab that changes the view sounds as one; the one already shown clicks.
    connect(b, &QPushButton::clicked, this, [this, tab = tab] {
      GameSfx::withClick([this, tab] {
        // Compared before setViewTab, because afterwards the state would already name this tab and
        // the switch would go unheard.
        if (_state.activePrivateDisplayName() || _state.viewTab() != tab) GameSfx::ui("ui/tab_switch");
        _state.setViewTab(tab);
        refresh();
      })();
    });
    _tabs->addWidget(b);
  }
  for (const PrivateChatTab& t : _state.privateTabs()) {
    const bool selected = active && *active == t.name;
    // The name as given, marked while unread; the cross closes the tab.
    QPushButton* b = tabButton(shown(q(t.name) + (t.unread ? QStringLiteral(" \u2022") : QString()), false),
                               QStringLiteral("chat-tab-private"), selected, this);
    // The name is captured by value: t refers to an entry of the state's list, which may have
    // changed by the time of the click.
    connect(b, &QPushButton::clicked, this, [this, name = t.name] {
      GameSfx::withClick([this, name] {
        // With no private chat active the optional is empty and unequal to any name, so coming
        // from a fixed tab also sounds as a switch.
        if (_state.activePrivateDisplayName() != name) GameSfx::ui("ui/tab_switch");
        _state.selectPrivateChat(name);
        refresh();
      })();
    });
    _tabs->addWidget(b);
    QPushButton* x = tabButton(shown(QStringLiteral("\u00D7"), false), QStringLiteral("chat-tab-close"), false, this);
    // The cross borrows the look of a tab but is an action, so it must not stay marked when
    // pressed.
    x->setCheckable(false);
    connect(x, &QPushButton::clicked, this, [this, name = t.name] {
      GameSfx::withClick([this, name] {
        _state.closePrivateChat(name);
        refresh();
      })();
    });
    _tabs->addWidget(x);
  }
  _tabs->addStretch(1);
}

void ChatPanel::rebuildLines() {
  // Also picks the form of each line below, since formattedLine is told whether it writes for the
  // Server Log.
  const bool serverLog = !_state.activePrivateDisplayName() && _state.viewTab() == ChatViewTab::serverLog;
  _lines->clear();
  for (const ChatState::Line& line : _state.messagesForActiveTab()) {
    // Translated as a whole: the templates keep the player's words as typed.
    auto* item = new QListWidgetItem(shown(q(ChatState::formattedLine(line, serverLog))), _lines);
    item->setForeground(colourOf(chatLineArgb(line)));
    if (line.channel != ChatChannelType::system && !line.outgoing) {
      // System and outgoing lines go without this data, and the empty sender is how the context
      // menu knows to stay closed.
      item->setData(Qt::UserRole, q(line.senderName));
      item->setData(Qt::UserRole + 1, QString::fromUtf8(chatChannelName(line.channel)));
      // The message as it was received, without the template and translation of the shown line, so
      // a report quotes the sender's words.
      item->setData(Qt::UserRole + 2, q(line.text));
    }
  }
  // The Default view holds what is said and yelled; until someone speaks it
  // would stand empty while the game's own lines arrive in the Server Log.
  if (_lines->count() == 0 && !serverLog && !_state.activePrivateDisplayName()) {
    auto* hint = new QListWidgetItem(shown(QString::fromUtf8(kEmptyDefaultView)), _lines);
    hint->setForeground(QColor(0x8A, 0x7A, 0x66));
    QFont font = hint->font();
    font.setItalic(true);
    hint->setFont(font);
  }
  // Clearing the list loses the scroll position, so each rebuild ends at the newest line.
  _lines->scrollToBottom();
}

}  // namespace quill::client
