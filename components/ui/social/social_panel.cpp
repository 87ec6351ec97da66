/*
 * Builds the social panel's widgets once and afterwards redraws its parts from the ports.
 * rebuildFriends (which runs rebuildDevice), rebuildParty and rebuildCoop each read their source
 * anew and refill their rows or labels; subscriptions call them when a source changes. Buttons
 * hand their action to a port, and asynchronous answers come back through callbacks that hold the
 * panel by QPointer, as it may be closed by then. _addBusy and _coopBusy each hold back a second
 * request until the first one's callback clears them. Friends, party and co-op actions share one
 * status line.
 */
#include "components/ui/social/social_panel.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"
#include "components/game/party/party_state.h"
#include "net/friend_social_service.h"
#include "net/friends_repository.h"
#include "net/relay_presence.h"
#include "components/ui/characters/code_entry_face.h"
#include "components/ui/characters/leaderboard_view.h"
#include "components/ui/social/wrap_row_layout.h"

namespace quill::client {
namespace {

// How long a notice that a friend request went through is shown.
constexpr int kNoticeMs = 5000;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The button is also the connection's context, so a row that is rebuilt takes its handlers with
// it. Handlers capturing the panel as a bare this rely on their button being a descendant of the
// panel.
void onClick(QAbstractButton* button, std::function<void()> action) {
  QObject::connect(button, &QAbstractButton::clicked, button, [action] { GameSfx::withClick(action)(); });
}

// Clicked, never focused: the keys stay the game's.
UiButton* button(const char* label, const QString& key, QWidget* parent, const char* kind = nullptr) {
  auto* b = new UiButton(QString::fromUtf8(label), parent);
  b->setObjectName(key);
  b->setFocusPolicy(Qt::NoFocus);
  if (kind != nullptr) b->setKind(kind);
  return b;
}

// A player's name as given: never translated, never read as markup.
UiText* nameText(const std::string& name, QWidget* parent, const QString& style) {
  auto* t = new UiText(q(name), parent, false);
  t->setStyleSheet(style);
  return t;
}

// Eight letters shown as two groups of four, as players read them out.
std::string groupedCode(const std::string& code) {
  // "ABCDEFGH" becomes "ABCD-EFGH"; a code of another length, the empty one included, is returned
  // unchanged.
  return code.size() == 8 ? code.substr(0, 4) + "-" + code.substr(4) : code;
}

const QString kNameStyle = QStringLiteral("color: #EDE3D0; font-size: 15px; background: transparent;");
const QString kSoftStyle = QStringLiteral("color: #B8AC94; font-size: 13px; background: transparent;");
const QString kHeadStyle =
    QStringLiteral("color: #D4A84B; font-size: 15px; font-weight: bold; background: transparent;");

}  // namespace

// Every widget exists before the first subscription and the first rebuild, because the rebuild
// methods use their labels and layouts without null checks. The order in which widgets are made is
// not the order on screen: the code card and the add form are made early but join the friends
// layout after the co-op and party cards. Ports may be missing, and each one is tested before use.
SocialPanel::SocialPanel(SocialPanelPorts ports, QWidget* parent) : QWidget(parent), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("social-panel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(40, 40, 40, 40);
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("social-card"));
  _card = card;
  card->setStyleSheet(QStringLiteral("QFrame#social-card { background: rgba(20,16,12,240); border: 2px solid #D4A84B;"
                                     " border-radius: 10px; }"));
  outer->addWidget(card, 1, Qt::AlignHCenter);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(20, 14, 20, 14);
  layout->setSpacing(10);

  auto* top = new QHBoxLayout;
  auto* title = new UiText(QStringLiteral("Social"), card);
  title->setObjectName(QStringLiteral("social-title"));
  title->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 22px; font-weight: bold; background: transparent;"));
  _subtitle = new UiText(QString(), card);
  _subtitle->setObjectName(QStringLiteral("social-subtitle"));
  _subtitle->setStyleSheet(QStringLiteral("color: #8A7A66; font-size: 13px; background: transparent;"));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(title);
  titles->addWidget(_subtitle);
  top->addLayout(titles);
  top->addStretch(1);
  UiButton* close = button("Close", QStringLiteral("social-close"), card);
  onClick(close, [this] {
    if (_ports.close) _ports.close();
  });
  top->addWidget(close);
  layout->addLayout(top);
  // The tabs share one row below the title, each as wide as the others, so
  // the panel keeps its width whichever tab is shown.
  auto* tabs = new QHBoxLayout;
  tabs->setSpacing(6);
  // showTab casts the tab to one index for both chips and pages. A new tab therefore needs its
  // entry here and its page added to _pages at the same position, in the order of the enum.
  for (const auto& [t, label, key] : {std::tuple{Tab::friends, "Friends", "social-tab-friends"},
                                      std::tuple{Tab::leaderboard, "Leaderboard", "social-tab-leaderboard"},
                                      std::tuple{Tab::events, "Events", "social-tab-events"}}) {
    UiButton* chip = button(label, QString::fromUtf8(key), card, "segment");
    chip->setCheckable(true);
    // With the width hint ignored, the equal stretch alone decides the widths. Otherwise a long
    // label, or a long translation of one, would claim more of the row than its neighbours.
    chip->setSizePolicy(QSizePolicy::Ignored, chip->sizePolicy().verticalPolicy());
    // The tab is copied into the handler, since the loop's own binding is gone by the time of a
    // click.
    onClick(chip, [this, t = t] { showTab(t); });
    tabs->addWidget(chip, 1);
    _tabChips.push_back(chip);
  }
  layout->addLayout(tabs);

  _pages = new QStackedWidget(card);
  layout->addWidget(_pages, 1);

  _friendsPage = new QWidget(_pages);
  _friendsPage->setObjectName(QStringLiteral("social-friends-page"));
  auto* friends = new QVBoxLayout(_friendsPage);
  friends->setContentsMargins(0, 0, 0, 0);
  // The device's list stays in view above everything that scrolls.
  _deviceHead = new UiText(QString(), _friendsPage);
  _deviceHead->setObjectName(QStringLiteral("friends-head"));
  _deviceHead->setStyleSheet(kHeadStyle);
  friends->addWidget(_deviceHead);
  auto* deviceScroll = new QScrollArea(_friendsPage);
  deviceScroll->setObjectName(QStringLiteral("friends-list"));
  deviceScroll->setWidgetResizable(true);
  deviceScroll->setFrameShape(QFrame::NoFrame);
  deviceScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Its rows wrap to its width; nothing in it is reached sideways.
  deviceScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  deviceScroll->setStyleSheet(QStringLiteral("background: transparent;"));
  _deviceList = deviceScroll;
  auto* deviceRows = new QWidget(deviceScroll);
  _deviceRows = new QVBoxLayout(deviceRows);
  _deviceRows->setContentsMargins(0, 0, 12, 0);
  _deviceRows->setSpacing(8);
  deviceScroll->setWidget(deviceRows);
  // eventFilter watches this widget for layout requests and resizes, which is how the list's
  // height follows its rows.
  deviceRows->installEventFilter(this);
  friends->addWidget(deviceScroll);
  // The code this device is found by on the relay, read out to friends.
  _myCodeCard = new QFrame(_friendsPage);
  _myCodeCard->setObjectName(QStringLiteral("social-my-code-card"));
  _myCodeCard->setStyleSheet(
      QStringLiteral("QFrame#social-my-code-card { background: rgba(255,255,255,10); border-radius: 6px; }"));
  auto* codeCard = new QHBoxLayout(_myCodeCard);
  codeCard->setContentsMargins(10, 6, 10, 6);
  auto* codeText = new QVBoxLayout;
  auto* codeLabel = new UiText(QStringLiteral("Your friend / room code"), _myCodeCard);
  codeLabel->setStyleSheet(kSoftStyle);
  codeText->addWidget(codeLabel);
  _myCode = new UiText(QString(), _myCodeCard, false);
  _myCode->setObjectName(QStringLiteral("social-my-code"));
  _myCode->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 26px; font-weight: bold; background: transparent;") +
                         theme::figuresFamilyCss());
  _myCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
  codeText->addWidget(_myCode);
  _presenceError = new UiText(QString(), _myCodeCard);
  _presenceError->setObjectName(QStringLiteral("social-presence-error"));
  _presenceError->setStyleSheet(QStringLiteral("color: #E07A5F; font-size: 12px; background: transparent;"));
  _presenceError->setWordWrap(true);
  codeText->addWidget(_presenceError);
  codeCard->addLayout(codeText, 1);
  UiButton* copy = button("Copy", QStringLiteral("social-copy-code"), _myCodeCard);
  onClick(copy, [this] { copyMyCode(); });
  codeCard->addWidget(copy, 0, Qt::AlignVCenter);
  _code = new UiText(QString(), _friendsPage);
  _code->setObjectName(QStringLiteral("social-own-code"));
  _code->setStyleSheet(kNameStyle);
  _code->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* addHead = new UiText(QStringLiteral("Add friend"), _friendsPage);
  addHead->setStyleSheet(kHeadStyle);
  _addHint = new UiText(QString(), _friendsPage);
  _addHint->setObjectName(QStringLiteral("social-add-hint"));
  _addHint->setStyleSheet(kSoftStyle);
  _addHint->setWordWrap(true);
  _addRow = new QBoxLayout(QBoxLayout::LeftToRight);
  auto* add = new QHBoxLayout;
  _addRow->addLayout(add, 1);
  _codeEntry = new QLineEdit(_friendsPage);
  _codeEntry->setObjectName(QStringLiteral("social-code-entry"));
  // Four letters for a device's code; an account's code is eight, written
  // in two groups.
  _codeEntry->setMaxLength(16);
  _codeEntry->setPlaceholderText(L10n::render(QStringLiteral("Their friend code")));
  add->addWidget(_codeEntry, 1);
  _nickEntry = new QLineEdit(_friendsPage);
  _nickEntry->setObjectName(QStringLiteral("social-nickname-entry"));
  _nickEntry->setMaxLength(24);
  // Letters, digits, space, underscore, apostrophe and hyphen can be typed or pasted; other input
  // is refused. The star also accepts an empty field, as the nickname may be left out.
  _nickEntry->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[A-Za-z0-9 _'\\-]*")), _nickEntry));
  _nickEntry->setPlaceholderText(L10n::render(QStringLiteral("Nickname (optional)")));
  add->addWidget(_nickEntry, 1);
  _add = button("Add friend", QStringLiteral("social-add-friend"), _friendsPage);
  onClick(_add, [this] { addFriend(); });
  // Enter gets here even while the button is disabled during a request, which is why addFriend
  // tests _addBusy itself.
  connect(_codeEntry, &QLineEdit::returnPressed, this, [this] { addFriend(); });
  _addRow->addWidget(_add, 0, Qt::AlignRight);
  _status = new UiText(QString(), _friendsPage);
  _status->setObjectName(QStringLiteral("social-status"));
  _status->setWordWrap(true);
  // The co-op session card: the room hosted or joined, or the way into one.
  auto* coopCard = new QFrame(_friendsPage);
  _coopCard = coopCard;
  coopCard->setObjectName(QStringLiteral("social-coop-card"));
  coopCard->setStyleSheet(
      QStringLiteral("QFrame#social-coop-card { background: rgba(255,255,255,10); border-radius: 6px; }"));
  auto* coop = new QVBoxLayout(coopCard);
  coop->setContentsMargins(10, 6, 10, 6);
  coop->setSpacing(4);
  auto* coopLine = new QHBoxLayout;
  _coopState = new UiText(QString(), coopCard);
  _coopState->setObjectName(QStringLiteral("coop-state"));
  _coopState->setStyleSheet(kNameStyle);
  coopLine->addWidget(_coopState, 1);
  _coopPlayers = new UiText(QString(), coopCard);
  _coopPlayers->setObjectName(QStringLiteral("coop-players"));
  _coopPlayers->setStyleSheet(kSoftStyle);
  coopLine->addWidget(_coopPlayers);
  coop->addLayout(coopLine);
  // Set as it reads: its parts are put in the player's language one by one.
  _coopRates = new UiText(QString(), coopCard, false);
  _coopRates->setObjectName(QStringLiteral("coop-world-rates"));
  _coopRates->setStyleSheet(kSoftStyle);
  coop->addWidget(_coopRates);
  _coopLeave = button("Leave co-op", QStringLiteral("coop-leave"), coopCard, "outlined");
  _coopLeave->setStyleSheet(QStringLiteral("color: #E07A5F;"));
  onClick(_coopLeave, [this] {
    if (_ports.coop.leave) _ports.coop.leave();
  });
  coop->addWidget(_coopLeave, 0, Qt::AlignLeft);
  _coopStart = new QWidget(coopCard);
  auto* start = new QVBoxLayout(_coopStart);
  start->setContentsMargins(0, 0, 0, 0);
  _coopHost = button("Host world", QStringLiteral("coop-host"), _coopStart, "filled");
  onClick(_coopHost, [this] { startCoop(true, std::string()); });
  start->addWidget(_coopHost);
  auto* joinRow = new QHBoxLayout;
  _coopCode = new QLineEdit(_coopStart);
  _coopCode->setObjectName(QStringLiteral("coop-join-code"));
  _coopCode->setMaxLength(32);
  // pixelSize() is -1 for a font that was sized in points; such a field takes 16 pixels.
  followCodeEntryFace(_coopCode, _coopCode->font().pixelSize() > 0 ? _coopCode->font().pixelSize() : 16);
  _coopCode->setPlaceholderText(L10n::render(QStringLiteral("Join friend code")));
  joinRow->addWidget(_coopCode, 1);
  _coopJoin = button("Join", QStringLiteral("coop-join"), _coopStart, "filled");
  // One action for the button and for Enter, so both send the field's text through the same checks
  // in startCoop.
  const auto join = [this] { startCoop(false, _coopCode->text().toStdString()); };
  onClick(_coopJoin, join);
  connect(_coopCode, &QLineEdit::returnPressed, this, [this, join] {
    // A disabled button gives no click, but the field still takes Enter while a start is under
    // way. Without this test the click feedback would run for a request that startCoop turns away.
    if (!_coopBusy) GameSfx::withClick(join)();
  });
  joinRow->addWidget(_coopJoin);
  start->addLayout(joinRow);
  coop->addWidget(_coopStart);
  // Decided once here, because rebuildCoop returns at once without a state port and would leave
  // the card's labels empty.
  coopCard->setVisible(static_cast<bool>(_ports.coop.state));
  friends->addWidget(coopCard);
  // The party card: the invitation waiting, the members, the invite form.
  auto* partyCard = new QFrame(_friendsPage);
  partyCard->setObjectName(QStringLiteral("social-party-card"));
  partyCard->setStyleSheet(
      QStringLiteral("QFrame#social-party-card { background: rgba(255,255,255,10); border-radius: 6px; }"));
  auto* party = new QVBoxLayout(partyCard);
  party->setContentsMargins(10, 6, 10, 6);
  party->setSpacing(4);
  auto* partyHead = new UiText(QStringLiteral("Party"), partyCard);
  partyHead->setStyleSheet(kHeadStyle);
  party->addWidget(partyHead);
  _partyHint = new UiText(QString(), partyCard);
  _partyHint->setObjectName(QStringLiteral("social-party-hint"));
  _partyHint->setStyleSheet(kSoftStyle);
  _partyHint->setWordWrap(true);
  party->addWidget(_partyHint);
  _partyInvite = new QWidget(partyCard);
  auto* invited = new QHBoxLayout(_partyInvite);
  invited->setContentsMargins(0, 0, 0, 0);
  _partyInviteText = new UiText(QString(), _partyInvite, false);
  _partyInviteText->setObjectName(QStringLiteral("social-party-invite"));
  _partyInviteText->setStyleSheet(kNameStyle);
  invited->addWidget(_partyInviteText, 1);
  UiButton* decline = button("Decline", QStringLiteral("social-party-decline"), _partyInvite, "outlined");
  onClick(decline, [this] {
    if (_ports.party != nullptr) _ports.party->declineInvite();
  });
  invited->addWidget(decline);
  UiButton* accept = button("Accept", QStringLiteral("social-party-accept"), _partyInvite, "filled");
  onClick(accept, [this] {
    if (_ports.party != nullptr) _ports.party->acceptInvite();
  });
  invited->addWidget(accept);
  party->addWidget(_partyInvite);
  auto* members = new QWidget(partyCard);
  members->setObjectName(QStringLiteral("social-party-members"));
  _partyMembers = new QVBoxLayout(members);
  _partyMembers->setContentsMargins(0, 0, 0, 0);
  _partyMembers->setSpacing(2);
  party->addWidget(members);
  _partyLeave = button("Leave party", QStringLiteral("social-party-leave"), partyCard, "flat");
  onClick(_partyLeave, [this] {
    if (_ports.party != nullptr) _ports.party->leave();
  });
  party->addWidget(_partyLeave, 0, Qt::AlignLeft);
  auto* inviteRow = new QHBoxLayout;
  _partyName = new QLineEdit(partyCard);
  _partyName->setObjectName(QStringLiteral("social-party-name"));
  _partyName->setMaxLength(32);
  _partyName->setPlaceholderText(L10n::render(QStringLiteral("Player name")));
  inviteRow->addWidget(_partyName, 1);
  UiButton* invite = button("Invite", QStringLiteral("social-party-invite-button"), partyCard, "filled");
  onClick(invite, [this] { inviteParty(); });
  connect(_partyName, &QLineEdit::returnPressed, this, [this] { GameSfx::withClick([this] { inviteParty(); })(); });
  inviteRow->addWidget(invite);
  party->addLayout(inviteRow);
  // Likewise settled for the panel's lifetime: without a party object rebuildParty stops before it
  // sets any text.
  partyCard->setVisible(_ports.party != nullptr);
  friends->addWidget(partyCard);
  // Below the session and the party: the own code, then the form that adds
  // a friend by theirs, and what the last action said.
  friends->addWidget(_myCodeCard);
  friends->addWidget(_code);
  friends->addWidget(addHead);
  friends->addWidget(_addHint);
  friends->addLayout(_addRow);
  friends->addWidget(_status);

  auto* scroll = new QScrollArea(_friendsPage);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Only the list's own ground is clear: a sheet for every widget under it
  // took the gold from the requests' filled Accept, leaving its dark words
  // on the dark card.
  scroll->setObjectName(QStringLiteral("social-friend-rows-scroll"));
  scroll->setStyleSheet(QStringLiteral("QScrollArea#social-friend-rows-scroll, QWidget#social-friend-rows"
                                       " { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget(scroll);
  list->setObjectName(QStringLiteral("social-friend-rows"));
  _rows = new QVBoxLayout(list);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(6);
  scroll->setWidget(list);
  friends->addWidget(scroll, 1);
  // On a short window the tab scrolls as a whole: its cards keep their
  // heights, where a squeezed layout would press the co-op card's buttons
  // flatter than their text and cut through its letters.
  auto* friendsScroll = new QScrollArea(_pages);
  friendsScroll->setObjectName(QStringLiteral("social-friends-scroll"));
  friendsScroll->setWidgetResizable(true);
  friendsScroll->setFrameShape(QFrame::NoFrame);
  friendsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  friendsScroll->setStyleSheet(QStringLiteral("QScrollArea#social-friends-scroll, QWidget#social-friends-page"
                                              " { background: transparent; }"));
  friendsScroll->viewport()->setAutoFillBackground(false);
  friendsScroll->setWidget(_friendsPage);
  // The page gets its width from the scroll area around it, so its own resize is watched; the
  // panel's resizeEvent may come before the page has its new size.
  _friendsPage->installEventFilter(this);
  _pages->addWidget(friendsScroll);

  _leaderboard = new LeaderboardView(_ports.leaderboardSource, _ports.leaderboard, {}, _pages);
  _leaderboard->setObjectName(QStringLiteral("social-leaderboard"));
  _pages->addWidget(_leaderboard);
  _events = new GlobalEventsView(_ports.events, mobile(), _pages);
  _pages->addWidget(_events);

  // Friends service, device list and presence all lead to rebuildFriends, because the tab mixes
  // them: a row comes from the device, its online dot from the service, and the error under the
  // code from presence.
  if (_ports.friends != nullptr) _subscription = Subscription(*_ports.friends, [this] { rebuildFriends(); });
  if (_ports.device != nullptr) _deviceSubscription = Subscription(*_ports.device, [this] { rebuildFriends(); });
  if (_ports.presence != nullptr) {
    _presenceSubscription = Subscription(*_ports.presence, [this] { rebuildFriends(); });
    // This is one assignable slot and not a subscription, so nothing takes it back by itself: the
    // destructor empties it, and the QPointer covers a call that comes after the panel is gone.
    _ports.presence->onFriendRequestNotice = [self = QPointer<SocialPanel>(this)](const std::string& name,
                                                                                  const std::string&) {
      if (self) self->setStatus(msg(QStringLiteral("{name} sent a friend request"), {{QStringLiteral("name"), q(name)}}), false);
    };
  }
  if (_ports.party != nullptr) _partySubscription = Subscription(*_ports.party, [this] { rebuildParty(); });
  if (_ports.coop.changes != nullptr) _coopSubscription = Subscription(*_ports.coop.changes, [this] { rebuildCoop(); });
  rebuildFriends();
  rebuildParty();
  rebuildCoop();
  _languageScope.emplace([this] { rebuildCoop(); });
  showTab(Tab::friends);
  // While the panel is open others can find this player by the device's code.
  if (_ports.device != nullptr) {
    // Loading comes before myCode() is asked, as the code may be known only afterwards. It also
    // comes after the subscriptions, so a change that the loading announces reaches
    // rebuildFriends.
    _ports.device->ensureLoaded();
    // Without a code there is nothing to be found by, and presence is not started.
    if (_ports.presence != nullptr && _ports.device->myCode()) {
      _ports.presence->start(*_ports.device->myCode(), _ports.playerName ? _ports.playerName() : "Adventurer");
    }
  }
}

SocialPanel::~SocialPanel() {
  // Presence stays up after the panel closes; only its word to the panel goes.
  if (_ports.presence != nullptr) {
    _ports.presence->onFriendRequestNotice = nullptr;
    // Cleared, the error tells presence's listeners; this panel, half gone
    // with the game view around it, must no longer be one of them.
    _presenceSubscription.reset();
    _ports.presence->clearLastError();
  }
}

void SocialPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The list takes at most 40% of the tab; longer, it scrolls.
  if (_deviceList != nullptr && _friendsPage != nullptr) {
    // At a page height of 500 the limit is 200; at 100 the share would be 40, so the floor of 60
    // applies. fitDeviceList reads this maximum as its upper bound.
    _deviceList->setMaximumHeight(std::max(60, _friendsPage->height() * 2 / 5));
  }
}

// Only measures and adjusts; the event is passed on to the base class, so the watched widgets
// still handle it themselves.
bool SocialPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _friendsPage && event->type() == QEvent::Resize) {
    fitAddRow();
    fitDeviceList();
  }
  // Rows come and go, and wrap anew as the list's width changes.
  if (_deviceRows != nullptr && watched == _deviceRows->parentWidget() &&
      (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
    fitDeviceList();
  }
  return QWidget::eventFilter(watched, event);
}

void SocialPanel::fitAddRow() {
  // A field shows its whole hint ("Spitzname (optional)") when it is as wide
  // as the hint and its frame; the frame is what its size asks for beyond
  // the seventeen x's a line edit is sized by.
  const auto fieldFor = [](const QLineEdit* field) {
    const QFontMetrics metrics(field->font());
    const int frame = field->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    return metrics.horizontalAdvance(field->placeholderText()) + std::max(0, frame);
  };
  // The two fields share the room beside the button equally.
  const QLayout* fields = _addRow->itemAt(0)->layout();
  // A layout's spacing can come back negative when neither it nor the style sets one; that counts
  // as 0 here.
  const int spacing = std::max(0, _addRow->spacing()) + std::max(0, fields->spacing());
  // Both fields get the width of the wider one, since they share the room equally. With hints
  // needing 150 and 130, a button of 90 and 12 of spacing, 402 pixels are wanted: a page of 420
  // keeps one row, a page of 380 puts the button below the fields.
  const int beside = 2 * std::max(fieldFor(_codeEntry), fieldFor(_nickEntry)) + _add->sizeHint().width() + spacing;
  const QBoxLayout::Direction direction =
      _friendsPage->width() >= beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (_addRow->direction() != direction) _addRow->setDirection(direction);
}

// Sets the list's minimum height to what its rows need at the present width, bounded by the
// maximum from resizeEvent. The minimum is what the friends layout respects; the scroll area's own
// hint would not follow the rows.
void SocialPanel::fitDeviceList() {
  auto* area = qobject_cast<QScrollArea*>(_deviceList);
  if (area == nullptr || area->widget() == nullptr) return;
  // A friend's row grows taller where its buttons wrap: the list shows its
  // rows whole, as far as its share of the tab goes, and scrolls beyond.
  const QWidget* rows = area->widget();
  const int width = area->viewport()->width();
  // The width comes first because the button rows wrap: a narrower viewport means more lines and a
  // taller content, which a plain size hint does not tell.
  const int content = rows->hasHeightForWidth() ? rows->heightForWidth(width) : rows->sizeHint().height();
  const int frame = area->height() - area->viewport()->height();
  // Rows 90 high under a maximum of 200 give a list of 90 without scrolling; rows 320 high give
  // 200, and the rest is scrolled to.
  const int wanted = std::min(content + std::max(0, frame), area->maximumHeight());
  // Called from the rows' own layout and resize events, and a new minimum can cause further ones.
  // Leaving a height that is already right lets the exchange settle.
  if (area->minimumHeight() != wanted) area->setMinimumHeight(wanted);
}

// Replaces what the line said before, and an empty text clears it. rebuildFriends writes this line
// too, so words that are to stay must be set after a rebuild and not before it.
void SocialPanel::setStatus(const QString& text, bool error) {
  _status->setStyleSheet(error ? QStringLiteral("color: #E07A5F; font-size: 13px; background: transparent;")
                               : QStringLiteral("color: #D4A84B; font-size: 13px; background: transparent;"));
  _status->setSource(text);
}

// Sends one friend request. The busy flag is raised before anything else, and after that the
// callback alone lowers it, so each way through the service has to end in the callback for the
// form to open again.
void SocialPanel::addFriend() {
  if (_addBusy || _ports.friends == nullptr) return;
  _addBusy = true;
  setStatus(QString(), false);
  // Stays empty when there is no device list or when it has no code yet; the service gets the
  // empty text as it is.
  std::string ownCode;
  if (_ports.device != nullptr) {
    _ports.device->ensureLoaded();
    ownCode = _ports.device->myCode().value_or("");
  }
  const std::string nickname = _nickEntry->text().trimmed().toStdString();
  // A typed nickname is also the name the request is sent under. Left empty, the player's name
  // takes its place, and "Adventurer" where no port supplies one.
  const std::string sender = !nickname.empty() ? nickname : (_ports.playerName ? _ports.playerName() : "Adventurer");
  // Shows "Contacting…" and disables the button, which follow from _addBusy. It runs before the
  // send, so that an answer given within the call itself is not overwritten by the busy look.
  rebuildFriends();
  _ports.friends->sendByFriendCode(
      _codeEntry->text().toStdString(), ownCode, sender, nickname,
      [self = QPointer<SocialPanel>(this)](std::optional<std::string> error) {
        // The request runs on when the panel closed; its answer touches nothing.
        if (!self) return;
        // Lowered before the rebuild, which reads it to enable the button again.
        self->_addBusy = false;
        if (error) {
          // Rebuild first, message second: the rebuild sets the status line from the service's
          // state and would wipe the error.
          self->rebuildFriends();
          self->setStatus(q(*error), true);
          return;
        }
        // Both fields are emptied on success only. After an error the code stays, so that a
        // mistyped letter can be corrected.
        self->_codeEntry->clear();
        self->_nickEntry->clear();
        self->rebuildFriends();
        // The service may have something more exact to say about how the request went; the fixed
        // sentence is the fallback.
        const std::optional<std::string> notice = self->_ports.friends->notice();
        self->setStatus(notice ? q(*notice) : QStringLiteral("Friend request sent"), false);
      });
}

void SocialPanel::copyMyCode() {
  const QString code = _myCode->text();
  if (QClipboard* board = QGuiApplication::clipboard()) board->setText(code);
  setStatus(QStringLiteral("Friend code copied"), false);
}

// Refills the device's part of the friends tab: own code, presence error and one row for each
// friend. rebuildFriends calls it, so it runs on changes of the service, the device and presence
// alike.
void SocialPanel::rebuildDevice() {
  // takeAt hands over the layout item, which is deleted here, while its widget goes by
  // deleteLater: a rebuild may be running inside a click on a button of one of these rows, and
  // that button must last until its handler has returned.
  while (QLayoutItem* item = _deviceRows->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  FriendsRepository* device = _ports.device;
  const bool coopMode = !mmo();
  _myCodeCard->setVisible(device != nullptr && coopMode);
  _deviceHead->setVisible(device != nullptr);
  _deviceList->setVisible(device != nullptr);
  _addHint->setSource(coopMode ? QStringLiteral("They must be online on the same relay (Social open or Hosting).")
                               : QStringLiteral("Enter their account friend code to send a request."));
  if (device == nullptr) return;
  _myCode->setText(q(device->myCode().value_or("-")));
  const std::optional<std::string> presenceError =
      _ports.presence != nullptr ? _ports.presence->lastError() : std::nullopt;
  _presenceError->setVisible(presenceError.has_value());
  if (presenceError) _presenceError->setSource(q(*presenceError));
  FriendSocialService* service = _ports.friends;
  // One list of every friend: the device keeps those added by code and a copy
  // of the server's friendships from each of its snapshots, so the server's
  // friends are listed here too, also while offline.
  const std::vector<FriendEntry> shown = device->friends();
  // Before the first snapshot the server has said nothing about who is online. Rows then show
  // neither dot nor "Message", instead of calling everyone offline.
  const bool serverListed = service != nullptr && service->hasSnapshot();
  _deviceHead->setSource(msg(QStringLiteral("Friends ({count})"), {{QStringLiteral("count"), QString::number(shown.size())}}));
  QWidget* list = _deviceRows->parentWidget();
  if (shown.empty()) {
    auto* none = new UiText(QStringLiteral("No friends yet.\nShare your code and add theirs."), list);
    none->setObjectName(QStringLiteral("friends-none"));
    none->setStyleSheet(kSoftStyle);
    none->setAlignment(Qt::AlignCenter);
    _deviceRows->addWidget(none);
    return;
  }
  // Read once ahead of the loop, so all rows judge "Join" by the same session state.
  const CoopCardState coop = _ports.coop.state ? _ports.coop.state() : CoopCardState{};
  for (const FriendEntry& e : shown) {
    auto* w = new QFrame(list);
    w->setObjectName(QStringLiteral("friends-row-") + q(e.id));
    w->setStyleSheet(QStringLiteral("QFrame { background: rgba(255,255,255,14); border-radius: 6px; }"));
    // The name's line above, the buttons under it: a row of them wraps
    // where the panel is narrow or the words long, never cut or scrolled.
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(4);
    auto* h = new QHBoxLayout;
    h->setSpacing(6);
    column->addLayout(h);
    auto* actions = new WrapRowLayout(nullptr, 6);
    column->addLayout(actions);
    // "mira" gives the badge "M"; an empty name gives a question mark, so the circle is not blank.
    const QString initial = e.displayName.empty() ? QStringLiteral("?") : q(e.displayName).left(1).toUpper();
    auto* badge = new QLabel(initial, w);
    badge->setObjectName(QStringLiteral("friends-badge"));
    badge->setFixedSize(28, 28);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(
        QStringLiteral("background: #3A3026; color: #D4A84B; border-radius: 14px; font-weight: bold;"));
    h->addWidget(badge);
    // Badge width 28 plus spacing 6 indents the buttons by 34 pixels, which puts them under the
    // name and not under the badge.
    actions->setContentsMargins(badge->width() + h->spacing(), 0, 0, 0);
    auto* names = new QVBoxLayout;
    names->addWidget(nameText(e.displayName, w, kNameStyle));
    // The fallback sentence is ours and goes through translation; a real code is shown literally,
    // like a name.
    auto* code = e.friendCode.empty() ? new UiText(QStringLiteral("Added from current session"), w)
                                      : nameText(e.friendCode, w, kSoftStyle);
    code->setObjectName(QStringLiteral("friends-code"));
    code->setStyleSheet(kSoftStyle);
    code->setWordWrap(true);
    names->addWidget(code);
    h->addLayout(names, 1);
    // Needs a snapshot as well as the friend's id on the online list. Without a snapshot it is
    // false, which also keeps "Teleport" away.
    const bool here = serverListed && service->social().isOnline(e.id);
    // Whether a server friend plays now is the server's word; the relay's
    // friends have none to give.
    if (serverListed && e.source == sim::SocialFriendSource::mmo) {
      auto* dot = new QLabel(w);
      dot->setFixedSize(10, 10);
      dot->setStyleSheet(here ? QStringLiteral("background: #7BD66E; border-radius: 5px;")
                              : QStringLiteral("background: #6B6358; border-radius: 5px;"));
      h->addWidget(dot);
      auto* presence = new UiText(here ? QStringLiteral("Online") : QStringLiteral("Offline"), w);
      presence->setObjectName(QStringLiteral("social-presence"));
      presence->setStyleSheet(kSoftStyle);
      h->addWidget(presence);
    }
    if (here && _ports.teleportToFriend) {
      UiButton* teleport = button("Teleport", QStringLiteral("friends-teleport"), w, "flat");
      teleport->setTooltipSource(msg(QStringLiteral("Teleport to {name}"), {{QStringLiteral("name"), q(e.displayName)}}));
      // Id and name are copied: the entry belongs to a vector local to this method, and the click
      // comes long after it is gone.
      onClick(teleport, [this, id = e.id, name = e.displayName] {
        if (_ports.teleportToFriend) _ports.teleportToFriend(id, name);
      });
      actions->addWidget(teleport);
    }
    // A server friend who plays now can be written to.
    if (serverListed && e.source == sim::SocialFriendSource::mmo) {
      UiButton* message = button("Message", QStringLiteral("social-message"), w);
      message->setEnabled(here && static_cast<bool>(_ports.message));
      onClick(message, [this, name = e.displayName] {
        if (_ports.message) _ports.message(name);
      });
      actions->addWidget(message);
    }
    if (coopMode && _ports.coop.state) {
      UiButton* join = button("Join", QStringLiteral("friends-join"), w, "flat");
      join->setTooltipSource(e.friendCode.empty() ? QStringLiteral("Friend code required to join")
                             : coop.active        ? QStringLiteral("Leave current session to join")
                                                  : QStringLiteral("Join their hosted world"));
      // This is the state at the time of the rebuild. startCoop checks its busy flag and the port
      // again at the click, so a button enabled a moment too long starts nothing twice.
      join->setEnabled(!e.friendCode.empty() && !coop.active && !_coopBusy && !_addBusy &&
                       static_cast<bool>(_ports.coop.start));
      onClick(join, [this, code = e.friendCode] {
        // The code is also put into the join field of the co-op card. If the attempt fails it is
        // still there for another try.
        _coopCode->setText(q(code));
        startCoop(false, code);
      });
      actions->addWidget(join);
    }
    UiButton* remove = button("Remove", QStringLiteral("friends-remove"), w, "flat");
    remove->setStyleSheet(QStringLiteral("color: #E07A5F;"));
    onClick(remove, [this, e] {
      if (_ports.friends == nullptr) return;
      // The service takes a friend in the snapshot's form, so the entry is copied over field by
      // field, its source included. A field added to both types has to be added here as well.
      const sim::SocialFriend gone{.accountId = e.id,
                                   .displayName = e.displayName,
                                   .friendCode = e.friendCode,
                                   .addedAtMs = e.addedAtMs,
                                   .source = e.source};
      // The name travels with the callback, as the row and its entry may be gone when the answer
      // comes. No rebuild is asked for here; the rows follow from the subscriptions.
      _ports.friends->removeFriend(gone, [self = QPointer<SocialPanel>(this), name = e.displayName](
                                             std::optional<std::string> error) {
        if (!self) return;
        if (error) return self->setStatus(q(*error), true);
        self->setStatus(msg(QStringLiteral("Removed {name}"), {{QStringLiteral("name"), q(name)}}), false);
      });
    });
    actions->addWidget(remove);
    _deviceRows->addWidget(w);
  }
}

// Switches chip, page and subtitle together. The tab is stored first because showSubtitle reads
// it, and the card's size is settled again at each switch.
void SocialPanel::showTab(Tab tab) {
  _tab = tab;
  fitCard();
  // The chips and the pages are in the order of the tabs.
  const auto index = static_cast<int>(tab);
  _pages->setCurrentIndex(index);
  // Every chip is set, the pressed one too. A checkable button flips itself on a click, so
  // pressing the current tab again would otherwise leave it looking unselected.
  for (std::size_t i = 0; i < _tabChips.size(); ++i) _tabChips[i]->setChecked(static_cast<int>(i) == index);
  // The events view's timer does nothing while it is hidden; without this call the countdown could
  // show an old value for up to a second.
  if (tab == Tab::events) _events->refresh();
  showSubtitle();
}

void SocialPanel::fitCard() {
  // A touch screen's panel is narrower and takes the height it is given.
  if (mobile()) {
    _card->setFixedWidth(420);
    // The largest size Qt allows, which lifts the 640 limit that the other branch may have set
    // earlier.
    _card->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    _card->setFixedWidth(560);
    _card->setMaximumHeight(640);
  }
}

// Chosen from the first condition that holds: the tab decides first, then whether this is a server
// game, and the touch layout last. It depends on _tab, so showTab stores that beforehand.
void SocialPanel::showSubtitle() {
  // The friends tab names its key, the way back to it from the world; a
  // touch screen has no key to name.
  const bool server = mmo();
  _subtitle->setSource(_tab == Tab::events        ? QStringLiteral("Events")
                       : _tab == Tab::leaderboard ? (server ? QStringLiteral("Leaderboard - MMO") : QStringLiteral("Leaderboard"))
                       : server                   ? QStringLiteral("Friends - MMO")
                       : mobile()                 ? QStringLiteral("Friends - Co-op")
                                                  : QStringLiteral("Friends - Co-op - O"));
}

// Empties and refills the whole friends tab below the session cards, status line included. Request
// rows come in a fixed order: incoming account requests, relay requests off the server, then the
// player's own that still wait. Anything a caller wrote into the status line beforehand is
// replaced.
void SocialPanel::rebuildFriends() {
  while (QLayoutItem* item = _rows->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  QWidget* list = _rows->parentWidget();
  FriendSocialService* service = _ports.friends;
  // Comes before the return for a missing service, so the device's friends and code are shown even
  // when no service is there.
  rebuildDevice();
  _codeEntry->setEnabled(service != nullptr);
  _add->setEnabled(service != nullptr && !_addBusy);
  _add->setSource(_addBusy ? QStringLiteral("Contacting…") : QStringLiteral("Add friend"));
  const bool snapshot = service != nullptr && service->hasSnapshot();
  const bool coopMode = !mmo();
  showSubtitle();
  // The account's code matters only where there is a server to find it on.
  _code->setVisible(snapshot || _ports.device == nullptr);
  // This text is seen only without a device list: with one and no snapshot, the label has just
  // been hidden.
  if (!snapshot) {
    _code->setSource(QStringLiteral("Connect to a server to keep friends."));
  } else {
    _code->setSource(msg(QStringLiteral("Your friend code: {code}"),
                         {{QStringLiteral("code"), q(groupedCode(service->social().friendCode))}}));
  }
  // Nothing below works without the service. The stretch is added on this way out too, so the
  // layout ends the same as after a full rebuild.
  if (service == nullptr) {
    _status->setSource(QString());
    _rows->addStretch(1);
    return;
  }
  // An error outranks a notice. With neither, the line is cleared, so a message set by an action
  // lasts until the next rebuild at the latest.
  if (service->lastError()) {
    setStatus(q(*service->lastError()), true);
  } else if (service->notice()) {
    setStatus(q(*service->notice()), false);
    // A word that something went through is read at once; held, it looked
    // as if the request were still on its way.
    QTimer::singleShot(kNoticeMs, this, [self = QPointer<SocialPanel>(this), shown = *service->notice()] {
      if (!self || self->_ports.friends == nullptr) return;
      // Dismisses just the text this timer was started for. If a different notice took its place
      // within the five seconds, that one stays and has a timer of its own.
      if (self->_ports.friends->notice() == shown) self->_ports.friends->dismissNotice();
    });
  } else {
    _status->setSource(QString());
  }
  const sim::SocialSnapshot& social = service->social();

  // Puts the frame into the list at once, so the order of calls is the order on screen. It returns
  // the frame as parent for the row's widgets together with the layout that takes them.
  const auto row = [&](const QString& key) {
    auto* w = new QFrame(list);
    w->setObjectName(key);
    w->setStyleSheet(QStringLiteral("QFrame { background: rgba(255,255,255,14); border-radius: 6px; }"));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(10, 6, 10, 6);
    _rows->addWidget(w);
    return std::pair{w, h};
  };

  bool headed = false;
  for (const sim::FriendRequest& r : social.incoming) {
    // The snapshot can hold requests that are already settled. They are skipped before the heading
    // is made, so a list of nothing but settled ones shows no heading.
    if (r.status != sim::FriendRequestStatus::pending) continue;
    if (!headed) {
      auto* head = new UiText(QStringLiteral("Friend requests"), list);
      head->setStyleSheet(kHeadStyle);
      _rows->addWidget(head);
      headed = true;
    }
    // Read as the relay's requests are: who asks, then the refusal before
    // the acceptance, each saying how it went.
    auto [w, h] = row(QStringLiteral("social-request-") + q(r.id));
    auto* asks = new UiText(msg(QStringLiteral("{name} wants to be friends"), {{QStringLiteral("name"), q(r.fromDisplayName)}}), w);
    asks->setObjectName(QStringLiteral("social-request-text"));
    asks->setStyleSheet(kNameStyle);
    h->addWidget(asks, 1);
    UiButton* decline = button("Decline", QStringLiteral("social-decline"), w, "outlined");
    // The request is copied, as the snapshot it came from may be replaced before the click. The
    // service is held as a bare pointer and has to outlive these buttons.
    onClick(decline, [self = QPointer<SocialPanel>(this), service, r] {
      service->declineRequest(r, [self](std::optional<std::string>) {
        if (self) self->setStatus(QStringLiteral("Declined request"), false);
      });
    });
    h->addWidget(decline);
    UiButton* accept = button("Accept", QStringLiteral("social-accept"), w, "filled");
    onClick(accept, [self = QPointer<SocialPanel>(this), service, r] {
      service->acceptRequest(r, [self, service](std::optional<std::string> error) {
        // The acceptance itself runs on when the panel has closed; only its message is dropped.
        if (!self) return;
        if (error) return self->setStatus(q(*error), true);
        self->setStatus(service->notice() ? q(*service->notice()) : QStringLiteral("Friend added"), false);
      });
    });
    h->addWidget(accept);
  }
  // Requests sent to the device's code reach only a player off the server.
  for (const RelayFriendRequest& r : coopMode ? service->relayRequests() : std::vector<RelayFriendRequest>{}) {
    // Account requests may have made the heading already; the relay's rows then continue under it,
    // and one heading serves both kinds.
    if (!headed) {
      auto* head = new UiText(QStringLiteral("Friend requests"), list);
      head->setStyleSheet(kHeadStyle);
      _rows->addWidget(head);
      headed = true;
    }
    auto [w, h] = row(QStringLiteral("social-relay-request-") + q(r.requestId));
    auto* asks = new UiText(msg(QStringLiteral("{name} wants to be friends (relay)"), {{QStringLiteral("name"), q(r.fromName)}}), w);
    asks->setStyleSheet(kNameStyle);
    h->addWidget(asks, 1);
    UiButton* decline = button("Decline", QStringLiteral("social-relay-decline"), w, "outlined");
    onClick(decline, [self = QPointer<SocialPanel>(this), service, r] {
      service->declineRelay(r, [self](std::optional<std::string>) {
        if (self) self->setStatus(QStringLiteral("Declined request"), false);
      });
    });
    h->addWidget(decline);
    UiButton* accept = button("Accept", QStringLiteral("social-relay-accept"), w, "filled");
    onClick(accept, [self = QPointer<SocialPanel>(this), service, r] {
      service->acceptRelay(r, [self, service](std::optional<std::string> error) {
        if (!self) return;
        if (error) return self->setStatus(q(*error), true);
        self->setStatus(service->notice() ? q(*service->notice()) : QStringLiteral("Friend added"), false);
      });
    });
    h->addWidget(accept);
  }
  // These rows carry no button: they only tell whose answer is still awaited.
  for (const sim::FriendRequest& r : social.outgoing) {
    if (r.status != sim::FriendRequestStatus::pending) continue;
    auto [w, h] = row(QStringLiteral("social-outgoing-") + q(r.id));
    auto* waiting = new UiText(msg(QStringLiteral("Waiting for {name}"), {{QStringLiteral("name"), q(r.toDisplayName)}}), w);
    waiting->setStyleSheet(kSoftStyle);
    h->addWidget(waiting, 1);
  }

  // Takes up the spare height, so a few rows stay together at the top and do not spread over the
  // whole list.
  _rows->addStretch(1);
}

// Redraws the party card from the party's present state: the hint, a waiting invitation, then the
// members. It is called on the party's notifications and by the heal button, which has no
// notification of its own.
void SocialPanel::rebuildParty() {
  // deleteLater is needed here: the heal button calls this method from its own click, so its row
  // is cleared while that click is still being handled.
  while (QLayoutItem* item = _partyMembers->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  PartyState* party = _ports.party;
  if (party == nullptr) return;
  const std::size_t count = party->members().size();
  // Fewer than two covers both no party and a party of one; each has nobody to share with, so the
  // line explains how to invite.
  _partyHint->setSource(count < 2 ? QStringLiteral("Invite a player on this shard. Nearby members on the same floor "
                                                   "share 50% XP.")
                                  : msg(QStringLiteral("{count} / {max} nearby members share 50% XP"),
                                        {{QStringLiteral("count"), QString::number(count)},
                                         {QStringLiteral("max"), QString::number(PartyState::kMaxMembers)}}));
  const auto& pending = party->pendingInvite();
  // Set outside the branch below, so the invitation's row also disappears once it has been
  // answered or withdrawn.
  _partyInvite->setVisible(pending.has_value());
  if (pending) {
    // The inviter's name stays as the world gave it; the words around it are ours.
    _partyInviteText->setText(q(pending->fromName) + L10n::render(QStringLiteral(" invited you to a party.")));
  }
  _partyLeave->setVisible(party->hasParty());
  // An invitation can wait without a party, so this return stands after the invitation and the
  // "Leave party" button have been dealt with.
  if (!party->hasParty()) return;
  QWidget* list = _partyMembers->parentWidget();
  const bool leading = party->localIsLeader();
  for (const sim::PartyMemberView& m : party->members()) {
    auto* w = new QWidget(list);
    w->setObjectName(QStringLiteral("social-party-member-") + q(m.actorId));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    const bool leader = party->leaderActorId() == m.actorId;
    h->addWidget(nameText((leader ? "\u2605 " : "") + m.name, w, kNameStyle), 1);
    const SocialPanelPorts::FriendHeal& heal = _ports.friendHeal;
    // The heart needs the toggle port and a yes from `available`, and it is left out on the
    // player's own row. A change in `available` is seen at the next rebuild.
    if (heal.toggle && heal.available && heal.available() && !party->isLocalActor(m.actorId)) {
      // Compared by actor id and not by name, so the mark stays with the member whatever the name
      // reads.
      const bool pinned = heal.pinned && heal.pinned() == m.actorId;
      auto* heart = new UiIconButton(pinned ? char16_t(0xE87D) : char16_t(0xE87E),
                                     pinned ? QStringLiteral("Stop auto Friend Healing on this member")
                                            : QStringLiteral("Auto Friend Healing on this member"),
                                     w);
      heart->setObjectName(QStringLiteral("social-party-heal"));
      heart->setFont(theme::iconFont(18));
      heart->setFixedSize(28, 28);
      heart->setCheckable(true);
      heart->setChecked(pinned);
      heart->setFocusPolicy(Qt::NoFocus);
      heart->setStyleSheet(pinned ? QStringLiteral("color: #40F060; background: transparent; border: none;")
                                  : QStringLiteral("color: #8A7A66; background: transparent; border: none;"));
      // The pin tells no one of its change: the card draws itself anew.
      onClick(heart, [this, id = m.actorId] {
        if (_ports.friendHeal.toggle) _ports.friendHeal.toggle(id);
        rebuildParty();
      });
      h->addWidget(heart);
    }
    // Shown to the leader on the rows of the others. The leader's own row is left out, as leaving
    // has its own button.
    if (leading && !leader) {
      UiButton* kick = button("Kick", QStringLiteral("social-party-kick"), w, "flat");
      kick->setToolTip(L10n::render(QStringLiteral("Kick")));
      // The name is copied because the member list may change before the click. The party goes by
      // this name, not by the actor id used for the heart.
      onClick(kick, [party, name = m.name] { party->kickByName(name); });
      h->addWidget(kick);
    }
    _partyMembers->addWidget(w);
  }
}

// Draws one of three states: no session, a session whose room is online, or a session whose room
// is offline, where the code is still shown. Called on co-op changes, on a change of language, and
// by startCoop each time the busy flag changes.
void SocialPanel::rebuildCoop() {
  if (!_ports.coop.state) return;
  const CoopCardState state = _ports.coop.state();
  if (!state.active) {
    _coopState->setSource(QStringLiteral("Offline (solo)"));
  } else if (state.roomOnline) {
    _coopState->setSource(msg(state.host ? QStringLiteral("Hosting {code}") : QStringLiteral("Joined {code}"),
                              {{QStringLiteral("code"), q(state.roomCode)}}));
  } else {
    _coopState->setSource(msg(QStringLiteral("Room {code} offline"), {{QStringLiteral("code"), q(state.roomCode)}}));
  }
  // The room's code is read out to friends, in the face of figures; the
  // line without a code is set in the interface face like its neighbours.
  _coopState->setStyleSheet(state.active ? kHeadStyle + theme::figuresFamilyCss() : kSoftStyle);
  _coopPlayers->setVisible(state.active);
  if (state.active) {
    _coopPlayers->setSource(
        msg(QStringLiteral("{count} in world"), {{QStringLiteral("count"), QString::number(state.players)}}));
  }
  _coopRates->setVisible(state.active && state.worldRates.has_value());
  if (state.active && state.worldRates) {
    // Each part in the player's language with its figures filled in; the
    // line is set as it reads, so the card follows a change of language by
    // building it again.
    QStringList parts;
    // Each part carries a text with placeholders and the values for them. For instance, a text "XP
    // x{rate}" with rate 2 reads "XP x2", and two parts are joined as "XP x2 - Gold x3".
    for (const sim::WorldRatesPart& part : *state.worldRates) {
      L10nValues values;
      for (const auto& [key, value] : part.values) values.insert(q(key), q(value));
      parts << L10n::trf(q(part.text), values);
    }
    // The parts are already translated when they enter the surrounding sentence as {rates}. A
    // guest's sentence adds that the host set them.
    _coopRates->setSource(L10n::trf(state.host ? QStringLiteral("World rates: {rates}")
                                             : QStringLiteral("World rates: {rates} (set by host)"),
                                    {{QStringLiteral("rates"), parts.join(QStringLiteral(" - "))}}));
  }
  // "Leave co-op" and the host and join form take turns: exactly one of them is visible, depending
  // on whether a session is active.
  _coopLeave->setVisible(state.active);
  _coopStart->setVisible(!state.active);
  _coopHost->setSource(_coopBusy ? QStringLiteral("Connecting…") : QStringLiteral("Host world"));
  // Both ways into a session are closed while one attempt runs, though only the host button's
  // words change to say so.
  _coopHost->setEnabled(!_coopBusy && static_cast<bool>(_ports.coop.start));
  _coopJoin->setEnabled(!_coopBusy && static_cast<bool>(_ports.coop.start));
}

// Shared by the host button, the join form and the "Join" button on a friend's row. Hosting passes
// an empty code; joining needs one that is not empty after the blanks are taken out.
void SocialPanel::startCoop(bool host, const std::string& code) {
  if (_coopBusy || !_ports.coop.start) return;
  std::string trimmed;
  // Blanks go wherever they stand, not only at the ends: "AB CD" becomes "ABCD". Other characters,
  // a hyphen among them, are passed on as typed.
  for (const char ch : code) {
    if (ch != ' ' && ch != '\t') trimmed += ch;
  }
  // Tested before the busy flag is raised; raised first, the flag would stay up, as no callback
  // would come to lower it.
  if (!host && trimmed.empty()) {
    _status->setStyleSheet(QStringLiteral("color: #E07A5F; font-size: 13px; background: transparent;"));
    _status->setSource(QStringLiteral("Enter a room code first"));
    return;
  }
  _coopBusy = true;
  _status->setSource(QString());
  // Shows "Connecting…" and disables the buttons before the start is called, so that an answer
  // given within the call has the last word on the card.
  rebuildCoop();
  // A successful start closes the game and this panel with it.
  _ports.coop.start(host, trimmed, [self = QPointer<SocialPanel>(this)](std::optional<std::string> error) {
    // After a successful start the panel is usually gone, and there is nothing left to update.
    if (!self) return;
    // Lowered ahead of the rebuild, which reads the flag to bring the buttons back.
    self->_coopBusy = false;
    self->rebuildCoop();
    if (error) {
      self->_status->setStyleSheet(QStringLiteral("color: #E07A5F; font-size: 13px; background: transparent;"));
      self->_status->setSource(q(*error));
    }
  });
}

void SocialPanel::inviteParty() {
  if (_ports.party == nullptr) return;
  const std::string name = _partyName->text().trimmed().toStdString();
  // A name of blanks alone is empty after trimming and sends nothing; the field and the status
  // line stay as they were.
  if (name.empty()) return;
  _ports.party->inviteByName(name);
  _partyName->clear();
  _status->setStyleSheet(QStringLiteral("color: #9FD39A; font-size: 13px; background: transparent;"));
  // Says that the invitation was handed to the party, not that it was accepted: inviteByName is
  // given no callback, and whatever follows shows through the party's own notifications.
  _status->setSource(msg(QStringLiteral("Invited {name}"), {{QStringLiteral("name"), q(name)}}));
}

void SocialPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Black at 150 of 255, about 59 %, dims what lies behind the whole panel. The card is a child
  // widget and is painted over this.
  p.fillRect(rect(), QColor(0, 0, 0, 150));
}

}  // namespace quill::client
