// The game view's chat and other players: the chat line and what is said on
// it, the party's views, friends' healing, the roster and the co-op room.
#include "components/game/world/game_view.h"

#include <QLineEdit>
#include <QPushButton>
#include <exception>
#include <nlohmann/json.hpp>

#include "audio/game_audio.h"
#include "client/core/diagnostics.h"
#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/settings/game_ui_settings.h"
#include "client/ui/theme.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/hud/death_overlay.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/skill_tree_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/bot_chat_commands.h"
#include "components/game/hud/chat_panel.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/panels/altar_overlays.h"
#include "components/game/map/online_players.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/overlays/warp_points_panel.h"
#include "components/game/panels/arena_screen.h"
#include "components/game/panels/exchange_overlay.h"
#include "components/game/panels/inventory_overlay.h"
#include "components/game/panels/item_details.h"
#include "components/game/panels/market_screen.h"
#include "components/game/panels/marketplace_overlay.h"
#include "components/game/panels/night_reign_screen.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/player_trade_state.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/stash_screen.h"
#include "components/game/party/arena_state.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_action_menu_view.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/ship/ship_voyage_panel.h"
#include "components/game/spells/spellbook_state.h"
#include "components/game/story/quest_complete_overlay.h"
#include "components/game/world/arena_victory_overlay.h"
#include "components/game/world/dock_panes.h"
#include "components/game/world/game_top_bar_view.h"
#include "components/game/overlays/kept_look_button.h"
#include "components/game/world/party_views.h"
#include "components/game/world/player_inspect_panel.h"
#include "components/game/world/world_root.h"
#include "engine/qt/game_widget.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/regen_rules.h"
#include "sim/core/text.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_session.h"
#include "sim/spells/spell_access.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::client {

// Brings the line up for whatever tab the chat has selected, so callers pick the tab first, as
// openWhisper() does. Text already in the entry is left alone; closeChatLine() is what empties it.
void GameView::openChat() {
  if (!_root) return;
  if (_chatPanel != nullptr) {
    _chatPanel->show();
    _chatPanel->raise();
  }
  // Says whom the line goes to, and how commands are typed where others hear.
  const ChatHint hint = chatHint(_root->hudState().chat, _net != nullptr && _net->connected());
  const QString source = QString::fromStdString(hint.text);
  // The player's name goes in as the value of {pm}, apart from the source text; it is not joined
  // to the text before rendering.
  _chatEntry->setPlaceholderText(
      L10n::render(hint.privateName ? msg(source, {{QStringLiteral("pm"), QString::fromStdString(*hint.privateName)}})
                                    : source));
  _chatEntry->show();
  _chatEntry->raise();
  // raise() puts a widget over all its siblings, so the layers are put back in their order
  // afterwards, before the entry takes the keyboard.
  _layers->restack();
  _chatEntry->setFocus();
}

// Enter on the chat line. With a gate set, a line that has text waits for the gate's answer and
// goes out from its callback; an empty line skips the gate, since sendChatLine() then only closes
// the entry.
void GameView::sayChatLine() {
  const QString typed = _chatEntry->text();
  const std::string line = typed.trimmed().toStdString();
  // A second Enter while the answer is awaited is dropped, so one line asks once and is sent at
  // most once.
  if (_askingChatTerms) return;
  if (!line.empty() && _root && _chatTermsGate) {
    // Set before the gate is called: a gate that answers at once runs the callback inside that
    // call, and the callback has to find the flag up to take it down.
    _askingChatTerms = true;
    // While the rules are asked (the service's answer, then their dialog) the
    // line takes no keys: what was typed then would otherwise fill the line
    // behind the dialog and go out with "I agree".
    _chatEntry->setReadOnly(true);
    // The answer may come after the view is gone. The QPointer is null by then, and the callback
    // returns before it touches any member.
    QPointer<GameView> self(this);
    // The callback must run for either answer, because it is what clears the flag and makes the
    // entry writable again. It carries its own copy of the typed text, spaces included.
    _chatTermsGate(this, [self, typed](bool allowed, std::string systemLine) {
      if (!self) return;
      self->_askingChatTerms = false;
      self->_chatEntry->setReadOnly(false);
      if (self->_root && !systemLine.empty()) self->_root->hudState().chat.addSystem(systemLine);
      if (allowed) {
        self->sendChatLine(typed.trimmed().toStdString());
        return;
      }
      // Nothing leaves, and what was typed stays for another try.
      self->openChat();
      // The entry may have been closed, and so emptied, while the answer was awaited; the text is
      // put back from the copy just as it was typed.
      self->_chatEntry->setText(typed);
    });
    return;
  }
  sendChatLine(line);
}

// Closes the line and returns the keyboard to the world in every case, then sends if there is both
// text and a world. Enter on an empty line is therefore a way to leave the chat.
void GameView::sendChatLine(const std::string& line) {
  // The chat line opened for a player's whisper belongs to that player's tab.
  if (_root && !_whisperTo.empty()) _root->hudState().chat.selectPrivateChat(_whisperTo);
  // This clears _whisperTo, so the whisper's tab has to be selected before it. The other way
  // round, the line would go to whichever tab was selected last.
  closeChatLine();
  focusWorld();
  if (line.empty() || !_root) return;
  _root->hudState().chat.sendRaw(line);
  GameSfx::ui("social/chat_send");
}

// Needs a world: _root is used here unchecked. The ports run later, when the world may be gone, so
// those that read it test _root or _solo again at each call and fall back to an empty or default
// value.
void GameView::installChatSendPorts() {
  ChatState& chat = _root->hudState().chat;
  ChatSendPorts ports;
  ports.localActorId = [this] { return _root ? _root->bridge().actorIdForLocal() : std::string(); };
  ports.senderName = [this] {
    const sim::HeadlessActor* hero = _root ? _root->solo().hero() : nullptr;
    return hero != nullptr ? hero->name : std::string("You");
  };
  // The live hero's floor, not the save's: the sheet lags behind a floor change.
  ports.senderFloor = [this] {
    const sim::HeadlessActor* hero = _root ? _root->solo().hero() : nullptr;
    return hero != nullptr ? hero->floorId : std::int64_t{0};
  };
  ports.sessionConnected = [this] { return _net != nullptr && _net->connected(); };
  // Not the opposite of sessionConnected. Solo play gives connected false and simulation true, a
  // live session true and false, and a session whose link dropped false and false, so a lost link
  // is not taken for solo play.
  ports.runsSimulation = [this] { return _net == nullptr; };
  ports.worldReady = [this] { return _root != nullptr; };
  ports.canSubmitNow = [this] { return _root != nullptr && _root->runtime().canSubmitIntent(); };
  ports.submitIntent = [this](const sim::SimIntent& intent) {
    if (_root) _root->runtime().submitIntent(intent);
  };
  // A chat line travels as an intent like the hero's other acts, under the local actor's id.
  ports.submitChat = [this](const std::string& channel, const std::string& text,
                            const std::optional<std::string>& target) {
    if (_root) _root->runtime().submitIntent(sim::ChatIntent{_root->bridge().actorIdForLocal(), channel, text, target});
  };
  ports.sessionNames = [this] {
    std::vector<std::string> names;
    for (const OnlinePlayer& p : onlineRoster()) names.push_back(p.name);
    return names;
  };
  ports.resolvePeerName = [this](std::string_view name) -> std::optional<std::string> {
    // Only the players of a session count: in solo play nobody else is there.
    if (_net == nullptr) return std::nullopt;
    // Both sides are trimmed and lowercased, and the roster's own spelling is returned: " aNNa "
    // finds "Anna". Only ASCII letters are folded, so an accented capital does not match its small
    // form. The hero's own name is passed over, so nobody resolves to themselves.
    const std::string key = sim::toLowerAscii(sim::trimAscii(name));
    const std::string hero = OnlinePlayers::localName(_solo != nullptr ? _solo->hero() : nullptr);
    for (const OnlinePlayer& p : onlineRoster()) {
      if (p.name != hero && sim::toLowerAscii(sim::trimAscii(p.name)) == key) return p.name;
    }
    return std::nullopt;
  };
  ports.showLocalBubble = [this](ChatChannelType, const std::string& text) {
    if (!_root) return;
    // The hero may have no figure in the population at this moment; the line is then said without
    // a bubble.
    if (Creature* figure = _root->population().creatures().handle(kHeroNetId).get()) figure->say(text);
  };
  // The party commands are the party state's requests, as the HUD's are.
  ports.partyInvite = [](const std::string& name) { partyState().inviteByName(name); };
  ports.partyKick = [](const std::string& name) { partyState().kickByName(name); };
  ports.partyLeave = [] { partyState().leave(); };
  ports.partyAccept = [] { partyState().acceptInvite(); };
  ports.partyDecline = [] { partyState().declineInvite(); };
  // The role is the account service's, never the save's: the world of its
  // own copies what the service holds into the hero before it judges the
  // line (as before every intent and step), so a role loaded now counts.
  ports.ensureAdminRoleLoaded = _ensureAdminRoleLoaded;
  // Both functions are copied as they stand now. One replaced later reaches the chat once the
  // ports are installed again.
  ports.explainAdminRefusal = _explainAdminRefusal;
  chat.setSendPorts(std::move(ports));
}

// Builds the party's widgets as children of the view, which Qt deletes with it, and then ties the
// PvP setting to the arena's events. The widgets can be made without a world; the event handlers
// cannot.
void GameView::makePartyViews() {
  const auto click = [] { GameSfx::ui("ui/click"); };
  PartyHudView::Ports ports{
      .inputs =
          [this] {
            PartyHudInputs in;
            // Without a world the inputs keep their defaults and statsOf stays unset.
            if (!_root || !_solo) return in;
            in.friendHealPinned = friendHealPinned();
            in.friendHealingVisible = friendHealingAvailable();
            sim::HeadlessDungeonState& world = _solo->world();
            // The function refers to the world itself, not to a copy, so these inputs must not be
            // kept beyond that world; this port makes them anew each time it is asked.
            in.statsOf = [&world](const std::string& id, bool isLocal) {
              return partyMemberStatsIn(world, id, isLocal);
            };
            return in;
          },
      .toggleFriendHeal = [this](const std::string& id) { toggleFriendHeal(id); },
      .click = click};
  _partyHud = new PartyHudView(partyState(), std::move(ports), this);
  _partyInvite = new PartyInviteOverlay(
      partyState(), click,
      [this] {
        if (_widget != nullptr) _widget->setFocus();
      },
      this);
  _layers->add(GameLayer::partyInvite, _partyInvite);
  _playerInspect = new PlayerInspectPanel(playerInspectState(), _dataFolder, click, this);
  _layers->add(GameLayer::playerInspect, _playerInspect);
  // What the menu showed belongs to the world that went.
  playerActionMenuState().close();
  // The menu comes before its view, which is built on it. Its ports are the full set as known now;
  // setFriendSocial() and setBlockCharacter() renew them later.
  _playerActions = std::make_unique<PlayerActionMenu>(playerActionMenuState(), playerActionPorts());
  _playerActionView = new PlayerActionMenuView(*_playerActions, {&partyState(), _friendChanges}, click, this);
  _arenaVictory = new ArenaVictoryOverlay(
      _dataFolder, arenaVictoryState(),
      [this] {
        // The hero is saved before the keyboard goes back to the game, and only while a world
        // stands.
        if (_root) persistHero();
        if (_widget != nullptr) _widget->setFocus();
      },
      this);
  _layers->add(GameLayer::arenaVictory, _arenaVictory);
  // The handlers below hang on the world's bridge, so without a world there is nothing to listen
  // to.
  if (!_root) return;
  // The settings follow the hero into a match's PvP and out of it again; a
  // world of this program's own loaded after a match left half-way holds none.
  if (_uiSettings != nullptr && _net == nullptr && _uiSettings->arenaPvpForced) _uiSettings->leaveArenaPvp();
  // Arena events can name other actors, and only the player's own match may change the player's
  // settings. The handlers outlive this method, so each takes its own copy of this test.
  const auto local = [this](const std::string& id) {
    return _root && (_root->bridge().isLocalActor(id) || _root->bridge().isSubmitterActor(id));
  };
  _root->bridge().on<sim::ArenaMatchStartedEvent>([this, local](const sim::ArenaMatchStartedEvent& e) {
    if (local(e.actorId) && _uiSettings != nullptr) _uiSettings->enterArenaPvp();
  });
  // Victory and defeat both end the forced PvP. An end handled in one of them alone would leave
  // the setting forced after the other.
  _root->bridge().on<sim::ArenaVictoryEvent>([this, local](const sim::ArenaVictoryEvent& e) {
    if (local(e.actorId) && _uiSettings != nullptr) _uiSettings->leaveArenaPvp();
  });
  _root->bridge().on<sim::ArenaDefeatEvent>([this, local](const sim::ArenaDefeatEvent& e) {
    if (local(e.actorId) && _uiSettings != nullptr) _uiSettings->leaveArenaPvp();
  });
}

// Asks the same visibility rule as the spell unlocks, for the hero as it is now; with no world or
// no hero the answer is no.
bool GameView::friendHealingAvailable() const {
  const sim::HeadlessActor* me = _root && _solo ? _solo->hero() : nullptr;
  return me != nullptr &&
         sim::SpellUnlocks::isVisibleForCharacter(spellCharacterOf(*me), PartyHudModel::kFriendHealingSpellId);
}

std::optional<std::string> GameView::friendHealPinned() const {
  if (!_root) return std::nullopt;
  return _root->population().hero().friendHealPin().pinned();
}

void GameView::toggleFriendHeal(const std::string& actorId) {
  // The hero's own pin: it takes only the hero or a member of its party and
  // says who Friend Healing now goes to.
  if (_root) (void)_root->population().hero().pinFriendHeal(actorId);
}

// Puts the menu's whole set of ports together: the friend functions kept by setFriendSocial(),
// then the party, trade, whisper and banner ports of this view. setPorts() is given a full set, so
// a change to any part goes through here.
PlayerActionPorts GameView::playerActionPorts() {
  PlayerActionPorts ports = _friendPorts;
  ports.party = &partyState();
  ports.inspect = &playerInspectState();
  ports.online = [this] { return _net != nullptr && _net->connected(); };
  ports.requestTrade = [this](const std::string& actorId) {
    if (_root) _root->playerTrade().requestTrade(actorId);
  };
  ports.message = [this](const std::string& name) { openWhisper(name); };
  // The port stays unset while no block function is known, which is why setBlockCharacter() has to
  // build the ports again.
  if (_blockCharacter) ports.block = [this](const std::string& name) { blockChatSender(name); };
  ports.banner = [this](const std::string& text) {
    if (_root) _root->hudState().banner.show(text);
  };
  return ports;
}

void GameView::setFriendSocial(PlayerActionPorts friends, Notifier* changes) {
  // Just the four friend functions are taken over; whatever else the argument holds is dropped,
  // since playerActionPorts() fills those places itself.
  _friendPorts = PlayerActionPorts{.friendMatchingName = std::move(friends.friendMatchingName),
                                   .requestPendingTo = std::move(friends.requestPendingTo),
                                   .sendFriendRequest = std::move(friends.sendFriendRequest),
                                   .removeFriend = std::move(friends.removeFriend)};
  // The notifier is not owned and must outlive its use. makePartyViews() hands it to the menu's
  // view when it builds that view, so it should be set by then.
  _friendChanges = changes;
  if (_playerActions) _playerActions->setPorts(playerActionPorts());
}

void GameView::setBlockCharacter(BlockCharacter block) {
  _blockCharacter = std::move(block);
  if (_playerActions) _playerActions->setPorts(playerActionPorts());
}

// Joins the hero, read from the own world, with the others, read from the server or from the solo
// world. If the server lists Ana, Bo and Cy and the hero is Ana, others keeps Bo and Cy, and Ana
// comes in through me.
std::vector<OnlinePlayer> GameView::onlineRoster() const {
  const sim::HeadlessActor* hero = _solo != nullptr ? _solo->hero() : nullptr;
  const std::string heroName = OnlinePlayers::localName(hero);
  const OnlinePlayer me{.name = heroName, .level = minimapPlayerLevel(hero)};
  std::vector<OnlinePlayer> others;
  if (_net != nullptr) {
    // The server's roster names the hero too; it is listed once, first-hand.
    if (_net->link().onlineRoster) others = OnlinePlayers::fromRoster(_net->link().onlineRoster());
    std::erase_if(others, [&heroName](const OnlinePlayer& p) { return OnlinePlayers::isHero(p, heroName); });
  } else if (_solo != nullptr) {
    others = OnlinePlayers::fromWorld(_solo->world(), kLocalActorId);
  }
  return OnlinePlayers::roster(me, std::move(others));
}

MinimapRosterPorts GameView::rosterPorts() {
  MinimapRosterPorts ports;
  ports.players = [this] { return onlineRoster(); };
  ports.heroName = [this] { return OnlinePlayers::localName(_solo != nullptr ? _solo->hero() : nullptr); };
  // In solo play, or with a link that cannot ask, the request port stays unset, so its user can
  // tell that there is nobody to ask.
  if (_net != nullptr && _net->link().requestOnlineRoster) {
    ports.request = [this] {
      // Tested again at the call, since the session may have dropped or changed after the port was
      // made.
      if (_net != nullptr && _net->connected() && _net->link().requestOnlineRoster) _net->link().requestOnlineRoster();
    };
  }
  ports.message = [this](const std::string& name) { openWhisper(name); };
  ports.host = this;
  return ports;
}

// The list replaces the former one, it does not add to it. The view keeps its own copy, so names
// that arrive without a world are not lost.
void GameView::setBlockedNames(std::vector<std::string> names) {
  _blockedNames = std::move(names);
  if (_root) _root->hudState().chat.safety().replaceBlocked(_blockedNames);
}

void GameView::blockChatSender(const std::string& name) {
  if (!_root) return;
  ChatState& chat = _root->hudState().chat;
  if (!_blockCharacter) {
    chat.addSystem("Log in to report or block a player.");
    return;
  }
  QPointer<GameView> self(this);
  // The answer brings the complete new list of blocked names. On an error the list in use stays as
  // it was, and the player reads a general line in place of the error's text.
  _blockCharacter(name, [self, name](std::optional<std::string> error, std::vector<std::string> blocked) {
    if (!self || !self->_root) return;
    // The chat is fetched afresh, because the world that held the first one may have been replaced
    // while the answer was on its way.
    ChatState& chat = self->_root->hudState().chat;
    if (error) {
      chat.addSystem("Could not update chat safety.");
      return;
    }
    self->setBlockedNames(std::move(blocked));
    chat.addSystem("Blocked " + name + ".");
  });
}

void GameView::reportChatLine(const std::string& name, const std::string& channel, const std::string& text) {
  if (!_root) return;
  if (!_reportChat) {
    _root->hudState().chat.addSystem("Log in to report or block a player.");
    return;
  }
  QPointer<GameView> self(this);
  // The answer is a line ready to show, for success and failure alike, and is dropped if the view
  // or its world has gone.
  _reportChat(name, channel, text, [self](std::string line) {
    if (self && self->_root) self->_root->hudState().chat.addSystem(std::move(line));
  });
}

void GameView::openWhisper(const std::string& name) {
  if (!_root || name.empty()) return;
  // Selected before openChat(), whose hint reads the selected tab and so names this player.
  _root->hudState().chat.selectPrivateChat(name);
  // Remembered until the line closes: should another tab be selected meanwhile, sendChatLine()
  // turns back to this player's before sending.
  _whisperTo = name;
  openChat();
}

// Drops the draft along with the whisper's target, so sendChatLine() works from its own copy of
// the text. Both widgets also leave _buttonsAside, because setWorldButtonsAside() shows everything
// still listed there when the panel in front closes.
void GameView::closeChatLine() {
  _chatEntry->clear();
  _chatEntry->hide();
  if (_chatPanel != nullptr) _chatPanel->hide();
  // Closed while a panel had put it aside, it stays closed when the panel goes.
  std::erase_if(_buttonsAside, [this](const QPointer<QWidget>& w) { return w == _chatEntry || w == _chatPanel; });
  _whisperTo.clear();
}

void GameView::setCoopHost(std::function<void()> host) {
  _coopHost = std::move(host);
  // The button is made once, at the first function that is not empty. Later calls only swap the
  // function, which the click reads when it is pressed.
  if (!_coopHost || _coopButton != nullptr) return;
  _coopButton = new KeptLookButton(L10n::render(QStringLiteral("Host co-op")), this);
  _coopButton->setObjectName(QStringLiteral("game-coop-host-button"));
  _coopButton->setStyleSheet(QStringLiteral("font-size: 16px; padding: 6px 14px;"));
  // A click must not take the keyboard from the game.
  _coopButton->setFocusPolicy(Qt::NoFocus);
  _coopButton->hide();
  connect(_coopButton, &QPushButton::clicked, this, [this] {
    // The co-op world starts from the save as it stands now.
    persistHero();
    // Tested again because a later call may have emptied the function while the button remains.
    if (_coopHost) _coopHost();
  });
}

void GameView::watchCoopRoom(Notifier& changes, std::function<CoopRoomShown()> read) {
  _coopRoomRead = std::move(read);
  // Forgets the former room's state, so the first showing below is only a starting point and
  // raises no banner.
  _coopRoomShown.reset();
  _coopRoomWatch = Subscription(changes, [this] { showCoopRoom(); });
  showCoopRoom();
}

// Runs at each change of the room and also when the language changes, so it must bear being called
// with nothing new: the chip is worded again and the banner stays silent.
void GameView::showCoopRoom() {
  const CoopRoomShown now = _coopRoomRead ? _coopRoomRead() : CoopRoomShown{};
  if (_coopRoomCode == nullptr) {
    _coopRoomCode = new GameUiText({}, false, this);
    _coopRoomCode->setObjectName(QStringLiteral("game-coop-room-code"));
    // The code is shown letter for letter; a character that looks like markup is not read as such.
    _coopRoomCode->setTextFormat(Qt::PlainText);
    _coopRoomCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _coopRoomCode->setStyleSheet(
        QStringLiteral("color: #F0DDA0; background: rgba(20,14,10,200); border: 1px solid #6B5340; border-radius: 6px;"
                       " padding: 4px 10px; font-size: 15px;") +
        theme::figuresFamilyCss());
  }
  const L10nValues codeArg{{QStringLiteral("code"), now.code}};
  if (now.guest) {
    _coopRoomCode->setSource(now.online ? L10n::trf(QStringLiteral("Joined {code}"), codeArg)
                                        : L10n::trf(QStringLiteral("Room {code} offline"), codeArg),
                             false);
  } else {
    _coopRoomCode->setSource(now.online ? L10n::trf(QStringLiteral("Co-op room {code}"), codeArg)
                                        : L10n::trf(QStringLiteral("Co-op room {code}: reopening…"), codeArg),
                             false);
  }
  // An empty code means no room, which hides the chip.
  _coopRoomCode->setVisible(!now.code.isEmpty());
  _coopRoomCode->raise();
  _layers->restack();
  // The chip's width follows its new text, so the view is laid out again. No real event is passed,
  // so resizeEvent() must not read its argument.
  resizeEvent(nullptr);
  // Friends cannot come in while the room is gone: the host hears of it
  // once when it goes and once when it is back, not at every change.
  const bool was = _coopRoomShown && _coopRoomShown->online;
  // A line needs an earlier state to compare with. For a host, the states online, online, offline,
  // online give nothing, nothing, the loss, then the return. Guests get no line at all; their chip
  // alone tells them.
  if (!now.guest && _coopRoomShown && was != now.online && _root) {
    const std::string line = now.online
                                 ? "Your co-op room is open again: friends can join with its code."
                                 : "Lost the co-op relay: no one can join until it is back. The room reopens by itself.";
    // The banner writes its line into the chat as well.
    _root->hudState().banner.show(line, 6);
  }
  // Stored last, since the test above compares with the previous state, and stored even when no
  // banner was shown, so an old change is not announced later.
  _coopRoomShown = now;
}

}  // namespace quill::client
