#include "components/ui/social/social_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/ui_text.h"
#include "components/game/party/party_state.h"
#include "net/friend_social_service.h"
#include "components/ui/characters/leaderboard_view.h"

namespace quill::client {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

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
  return code.size() == 8 ? code.substr(0, 4) + "-" + code.substr(4) : code;
}

const QString kNameStyle = QStringLiteral("color: #EDE3D0; font-size: 15px; background: transparent;");
const QString kSoftStyle = QStringLiteral("color: #B8AC94; font-size: 13px; background: transparent;");
const QString kHeadStyle =
    QStringLiteral("color: #D4A84B; font-size: 15px; font-weight: bold; background: transparent;");

}  // namespace

SocialPanel::SocialPanel(SocialPanelPorts ports, QWidget* parent) : QWidget(parent), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("social-panel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(40, 40, 40, 40);
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("social-card"));
  card->setMaximumWidth(720);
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
  top->addWidget(title);
  top->addSpacing(16);
  for (const auto& [t, label, key] : {std::tuple{Tab::friends, "Friends", "social-tab-friends"},
                                      std::tuple{Tab::leaderboard, "Leaderboard", "social-tab-leaderboard"},
                                      std::tuple{Tab::events, "Events", "social-tab-events"}}) {
    UiButton* chip = button(label, QString::fromUtf8(key), card, "segment");
    chip->setCheckable(true);
    onClick(chip, [this, t = t] { showTab(t); });
    top->addWidget(chip);
    _tabChips.push_back(chip);
  }
  top->addStretch(1);
  UiButton* close = button("Close", QStringLiteral("social-close"), card);
  onClick(close, [this] {
    if (_ports.close) _ports.close();
  });
  top->addWidget(close);
  layout->addLayout(top);

  _pages = new QStackedWidget(card);
  layout->addWidget(_pages, 1);

  _friendsPage = new QWidget(_pages);
  auto* friends = new QVBoxLayout(_friendsPage);
  friends->setContentsMargins(0, 0, 0, 0);
  _code = new UiText(QString(), _friendsPage);
  _code->setObjectName(QStringLiteral("social-own-code"));
  _code->setStyleSheet(kNameStyle);
  _code->setTextInteractionFlags(Qt::TextSelectableByMouse);
  friends->addWidget(_code);
  auto* add = new QHBoxLayout;
  _codeEntry = new QLineEdit(_friendsPage);
  _codeEntry->setObjectName(QStringLiteral("social-code-entry"));
  _codeEntry->setMaxLength(16);
  _codeEntry->setPlaceholderText(L10n::render(QStringLiteral("Friend code")));
  add->addWidget(_codeEntry, 1);
  _add = button("Add friend", QStringLiteral("social-add-friend"), _friendsPage);
  const auto send = [this] {
    if (_ports.friends == nullptr) return;
    const std::string code = _codeEntry->text().toStdString();
    _ports.friends->sendByFriendCode(code, [entry = QPointer<QLineEdit>(_codeEntry)](std::optional<std::string> e) {
      if (!e && entry) entry->clear();
    });
  };
  onClick(_add, send);
  connect(_codeEntry, &QLineEdit::returnPressed, this, send);
  add->addWidget(_add);
  friends->addLayout(add);
  _status = new UiText(QString(), _friendsPage);
  _status->setObjectName(QStringLiteral("social-status"));
  _status->setWordWrap(true);
  friends->addWidget(_status);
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
  partyCard->setVisible(_ports.party != nullptr);
  friends->addWidget(partyCard);

  auto* scroll = new QScrollArea(_friendsPage);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* list = new QWidget(scroll);
  list->setObjectName(QStringLiteral("social-friend-rows"));
  _rows = new QVBoxLayout(list);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(6);
  scroll->setWidget(list);
  friends->addWidget(scroll, 1);
  _pages->addWidget(_friendsPage);

  _leaderboard = new LeaderboardView(_ports.leaderboardSource, _ports.leaderboard, {}, _pages);
  _pages->addWidget(_leaderboard);
  _events = new GlobalEventsView(_ports.events, false, _pages);
  _pages->addWidget(_events);

  if (_ports.friends != nullptr) _subscription = Subscription(*_ports.friends, [this] { rebuildFriends(); });
  if (_ports.party != nullptr) _partySubscription = Subscription(*_ports.party, [this] { rebuildParty(); });
  rebuildFriends();
  rebuildParty();
  showTab(Tab::friends);
}

void SocialPanel::showTab(Tab tab) {
  _tab = tab;
  // The chips and the pages are in the order of the tabs.
  const auto index = static_cast<int>(tab);
  _pages->setCurrentIndex(index);
  for (std::size_t i = 0; i < _tabChips.size(); ++i) _tabChips[i]->setChecked(static_cast<int>(i) == index);
  if (tab == Tab::events) _events->refresh();
}

void SocialPanel::rebuildFriends() {
  while (QLayoutItem* item = _rows->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  QWidget* list = _rows->parentWidget();
  FriendSocialService* service = _ports.friends;
  const bool online = service != nullptr && service->connected();
  _codeEntry->setEnabled(online);
  _add->setEnabled(online);
  if (service == nullptr || !service->hasSnapshot()) {
    _code->setSource(QStringLiteral("Connect to a server to keep friends."));
    _status->setSource(QString());
    _rows->addStretch(1);
    return;
  }
  const sim::SocialSnapshot& social = service->social();
  _code->setSource(msg(QStringLiteral("Your friend code: {code}"), {{QStringLiteral("code"), q(groupedCode(social.friendCode))}}));
  if (service->lastError()) {
    _status->setStyleSheet(QStringLiteral("color: #E07A5F; font-size: 13px; background: transparent;"));
    _status->setSource(q(*service->lastError()));
  } else if (service->notice()) {
    _status->setStyleSheet(QStringLiteral("color: #9FD39A; font-size: 13px; background: transparent;"));
    _status->setSource(q(*service->notice()));
  } else {
    _status->setSource(QString());
  }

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
    if (r.status != sim::FriendRequestStatus::pending) continue;
    if (!headed) {
      auto* head = new UiText(QStringLiteral("Friend requests"), list);
      head->setStyleSheet(kHeadStyle);
      _rows->addWidget(head);
      headed = true;
    }
    auto [w, h] = row(QStringLiteral("social-request-") + q(r.id));
    h->addWidget(nameText(r.fromDisplayName, w, kNameStyle), 1);
    UiButton* accept = button("Accept", QStringLiteral("social-accept"), w);
    onClick(accept, [service, r] { service->acceptRequest(r); });
    h->addWidget(accept);
    UiButton* decline = button("Decline", QStringLiteral("social-decline"), w, "flat");
    onClick(decline, [service, r] { service->declineRequest(r); });
    h->addWidget(decline);
  }
  for (const sim::FriendRequest& r : social.outgoing) {
    if (r.status != sim::FriendRequestStatus::pending) continue;
    auto [w, h] = row(QStringLiteral("social-outgoing-") + q(r.id));
    auto* waiting = new UiText(msg(QStringLiteral("Waiting for {name}"), {{QStringLiteral("name"), q(r.toDisplayName)}}), w);
    waiting->setStyleSheet(kSoftStyle);
    h->addWidget(waiting, 1);
  }

  auto* head = new UiText(QStringLiteral("Friends"), list);
  head->setStyleSheet(kHeadStyle);
  _rows->addWidget(head);
  if (social.friends.empty()) {
    auto* none = new UiText(QStringLiteral("No friends yet. Share your code or add a friend's."), list);
    none->setObjectName(QStringLiteral("social-no-friends"));
    none->setStyleSheet(kSoftStyle);
    none->setWordWrap(true);
    _rows->addWidget(none);
  }
  // Those online first, each group in the server's order (by name).
  std::vector<sim::SocialFriend> ordered = social.friends;
  std::stable_partition(ordered.begin(), ordered.end(),
                        [&](const sim::SocialFriend& f) { return social.isOnline(f.accountId); });
  for (const sim::SocialFriend& f : ordered) {
    const bool here = social.isOnline(f.accountId);
    auto [w, h] = row(QStringLiteral("social-friend-") + q(f.accountId));
    auto* dot = new QLabel(w);
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(here ? QStringLiteral("background: #7BD66E; border-radius: 5px;")
                            : QStringLiteral("background: #6B6358; border-radius: 5px;"));
    h->addWidget(dot);
    h->addWidget(nameText(f.displayName, w, kNameStyle), 1);
    auto* presence = new UiText(here ? QStringLiteral("Online") : QStringLiteral("Offline"), w);
    presence->setObjectName(QStringLiteral("social-presence"));
    presence->setStyleSheet(kSoftStyle);
    h->addWidget(presence);
    UiButton* message = button("Message", QStringLiteral("social-message"), w);
    message->setEnabled(here && static_cast<bool>(_ports.message));
    onClick(message, [this, name = f.displayName] {
      if (_ports.message) _ports.message(name);
    });
    h->addWidget(message);
    UiButton* remove = button("Remove", QStringLiteral("social-remove"), w, "flat");
    onClick(remove, [service, f] { service->removeFriend(f); });
    h->addWidget(remove);
  }
  _rows->addStretch(1);
}

void SocialPanel::rebuildParty() {
  while (QLayoutItem* item = _partyMembers->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  PartyState* party = _ports.party;
  if (party == nullptr) return;
  const std::size_t count = party->members().size();
  _partyHint->setSource(count < 2 ? QStringLiteral("Invite a player on this shard. Nearby members on the same floor "
                                                   "share 50% XP.")
                                  : msg(QStringLiteral("{count} / {max} nearby members share 50% XP"),
                                        {{QStringLiteral("count"), QString::number(count)},
                                         {QStringLiteral("max"), QString::number(PartyState::kMaxMembers)}}));
  const auto& pending = party->pendingInvite();
  _partyInvite->setVisible(pending.has_value());
  if (pending) {
    // The inviter's name stays as the world gave it; the words around it are ours.
    _partyInviteText->setText(q(pending->fromName) + L10n::render(QStringLiteral(" invited you to a party.")));
  }
  _partyLeave->setVisible(party->hasParty());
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
    if (leading && !leader) {
      UiButton* kick = button("Kick", QStringLiteral("social-party-kick"), w, "flat");
      kick->setToolTip(L10n::render(QStringLiteral("Kick")));
      onClick(kick, [party, name = m.name] { party->kickByName(name); });
      h->addWidget(kick);
    }
    _partyMembers->addWidget(w);
  }
}

void SocialPanel::inviteParty() {
  if (_ports.party == nullptr) return;
  const std::string name = _partyName->text().trimmed().toStdString();
  if (name.empty()) return;
  _ports.party->inviteByName(name);
  _partyName->clear();
  _status->setStyleSheet(QStringLiteral("color: #9FD39A; font-size: 13px; background: transparent;"));
  _status->setSource(msg(QStringLiteral("Invited {name}"), {{QStringLiteral("name"), q(name)}}));
}

void SocialPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 150));
}

}  // namespace quill::client
