/*
 * Leads the player through online play, from sign-in to the way out of a world. Pages follow one
 * another on the view's stack: sign-in, clusters, worlds, characters, then the game, with a queue
 * dialog in between when a world is full. Server and co-op entries log in differently but meet in
 * play(), which wires the one long-lived link to a new game and unwires it on leaving. Answers can
 * arrive after the flow is gone, so many callbacks carry a weak token of its life and do nothing
 * once that has expired.
 */
#include "app/online_flow.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_shell.h"
#include "app/root_view.h"
#include "client/core/diagnostics.h"
#include "client/core/game_sfx.h"
#include "client/core/host_policy.h"
#include "client/ui/legal_pages.h"
#include "client/ui/modal_host.h"
#include "client/ui/ui_text.h"
#include "client/ui/update_dialogs.h"
#include "client/update/store_update.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/hud_state.h"
#include "components/game/map/floor_map_assets.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/net_sync/room_pose_road.h"
#include "components/game/world/game_view.h"
#include "components/game/world/leave_game_scope.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/party/party_state.h"
#include "components/game/world/world_root.h"
#include "components/ui/characters/account_pages.h"
#include "components/ui/characters/account_screen_models.h"
#include "components/ui/characters/character_select_page.h"
#include "components/ui/characters/residency_picker.h"
#include "components/ui/characters/target_portrait_view.h"
#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "net/account_world_lister.h"
#include "net/login_queue_waiter.h"
#include "net/net_session.h"
#include "net/sim_session.h"
#include "save/coop_room_link.h"
#include "save/character_capture.h"
#include "save/character_world_state.h"
#include "save/coop_session.h"
#include "sim/server/coop_world_host.h"
#include "sim/server/world_services.h"
#include "save/hotbar_local_store.h"
#include "save/save_migrations.h"
#include "save/save_repository.h"
#include "save/save_session.h"
#include "components/game/hud/top_overlay_state.h"
#include "components/ui/social/social_panel.h"
#include "sim/core/asset_bundle.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/replication_delta.h"

namespace quill::client {
namespace {

// The first half of the line shown when the link is lost. Each way of entering passes its own to
// play(), and linkLostLine() adds the link's reason when there is one.
const std::string kServerLost = "Disconnected from server";
const std::string kCoopLost = "Disconnected from the co-op world";

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// The larger of the two numbers stands as the total, so the label never places the player beyond
// the end of the queue: position 5 with a reported length of 3 reads "Position 5 of 5".
std::string loginQueuePositionLabel(const sim::LoginQueueStatus& status) {
  return "Position " + std::to_string(status.queuePosition) + " of " +
         std::to_string(std::max(status.queueLength, status.queuePosition));
}

// The parts of the link's snapshot that the game reads.
RemoteWorldSnapshot remoteSnapshotOf(const SimWorldSnapshot& snapshot) {
  return {.actor = snapshot.actor,
          .players = snapshot.players,
          .entities = snapshot.entities,
          .scopeFloorIds = snapshot.scopeFloorIds,
          .floorDynamics = snapshot.floorDynamics,
          .groundLoot = snapshot.groundLoot,
          .instance = snapshot.instance,
          .reason = snapshot.snapshotReason};
}

// The game's link to the world: the program's simulation session.
// `coop`: the co-op session whose room carries poses beside the world, if any.
std::shared_ptr<NetWorldSync> netWorldSyncOver(SimSession& link, std::function<bool()> pvpEnabled, CoopSession* coop) {
  // Calling an empty std::function throws, so a missing PvP choice becomes one that answers "off".
  if (!pvpEnabled) pvpEnabled = [] { return false; };
  // These functions read the link anew at each call, so a later actor id, shard or connection
  // state is seen without rebuilding the sync. They hold the link by reference and the co-op
  // session by plain pointer, so both must outlive the sync.
  auto sync = std::make_shared<NetWorldSync>(RemoteSimLink{
      .connected = [&link] { return link.isConnected(); },
      .frozen = [&link] { return link.frozen; },
      .onlineMode = [&link] { return link.sessionActive; },
      .actorId = [&link] { return link.actorId.value_or(std::string()); },
      .sendIntent = [&link](const sim::SimIntent& intent) { link.sendIntent(intent); },
      .requestFloorInterest = [&link](std::int64_t floorId,
                                      const std::string& mapPath) { link.requestFloorInterest(floorId, mapPath); },
      .gameplayReady = [&link] { link.markGameplayReady(); },
      .publishPose = [&link](const sim::wire::Json& pose) { link.publishPose(pose); },
      .publishSpellFx = [&link](const sim::wire::Json& fx) { link.publishSpellFx(fx); },
      .publishRelayPose = coop == nullptr ? std::function<void(const sim::wire::Json&)>()
                                          : [coop](const sim::wire::Json& pose) { coop->sendRelayPose(pose); },
      .onlineRoster = [&link]() -> std::vector<sim::wire::Json> {
        // Before the first snapshot there is no roster to read, and the answer is an empty list.
        return link.lastSnapshot ? link.lastSnapshot->rosterPlayers() : std::vector<sim::wire::Json>{};
      },
      .requestOnlineRoster = [&link] { link.requestOnlineRoster(); },
      .hidesSilentPlayers = [&link] { return link.shardId == std::string(sim::CoopWorldHost::kWorldId); },
      .requestCombatState = [&link] { link.requestCombatState(); },
      .pvpEnabled = std::move(pvpEnabled),
      .setPvpEnabled = [&link](bool enabled) { link.setPvpEnabled(enabled); },
      .welcomeCount = [&link] { return link.welcomeCount; }});
  // The welcome that let the player in came before the handler below was set, so its sky and rates
  // are taken from the link here. onWelcome covers the later ones.
  sync->useWorldSky(link.dayNightOriginMs, link.rainingLands);
  sync->useWorldRates(link.worldRates);
  // The login snapshot came with the welcome, before the game existed.
  if (link.lastSnapshot) sync->applySnapshot(remoteSnapshotOf(*link.lastSnapshot));
  // The link lives longer than a game, so its handlers hold the sync weakly. A message that
  // arrives once the game is gone finds nothing to lock and is dropped; a strong pointer here
  // would keep the old sync alive inside the link.
  const std::weak_ptr<NetWorldSync> weak = sync;
  link.onEvents = [weak](const std::vector<sim::SimEvent>& events) {
    if (const auto s = weak.lock()) s->applyEvents(events);
  };
  link.onSnapshot = [weak](const SimWorldSnapshot& snapshot) {
    if (const auto s = weak.lock()) s->applySnapshot(remoteSnapshotOf(snapshot));
  };
  link.onPose = [weak](const sim::wire::Json& pose) {
    if (const auto s = weak.lock()) s->applyPeerPose(pose);
  };
  link.onSpellFx = [weak](const sim::wire::Json& fx) {
    if (const auto s = weak.lock()) s->applyPeerSpellFx(fx);
  };
  if (coop != nullptr) {
    // Poses from the co-op room go through takeRoomPose(), which gets the peer session as well as
    // the sync, while poses from the world's link go straight to applyPeerPose(). play() clears
    // this handler when the game is left.
    coop->onRelayPose = [weak](const sim::wire::Json& pose) {
      if (const auto s = weak.lock()) takeRoomPose(*s, netSession(), pose);
    };
  }
  // A world the link comes back to, restarted or another one, has its own
  // sky and rates: the rain and the hour of the old one must not linger.
  link.onWelcome = [weak, &link] {
    if (const auto s = weak.lock()) {
      s->useWorldSky(link.dayNightOriginMs, link.rainingLands);
      s->useWorldRates(link.worldRates);
    }
  };
  link.onServerRestarted = [weak] {
    if (const auto s = weak.lock()) s->serverRestarted();
  };
  return sync;
}

// Shows the place in the queue and a bar that fills until the next attempt. The dialog only
// watches: the waiter does the asking, and waitInQueue() ties a rejected dialog to the waiter's
// cancel(). The waiter is held by reference, so it must outlive the dialog.
class LoginQueueDialog final : public QDialog {
 public:
  LoginQueueDialog(LoginQueueWaiter& waiter, QWidget* parent) : QDialog(parent), _waiter(waiter) {
    setObjectName(QStringLiteral("login-queue-dialog"));
    setWindowTitle(L10n::render(QStringLiteral("World is full")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new UiText(QStringLiteral("World is full"), this));
    _position = new QLabel(this);
    _position->setObjectName(QStringLiteral("login-queue-position"));
    layout->addWidget(_position);
    _bar = new QProgressBar(this);
    _bar->setObjectName(QStringLiteral("login-queue-timer-bar"));
    _bar->setTextVisible(false);
    _bar->setFixedHeight(8);
    _bar->setRange(0, 1000);
    layout->addWidget(_bar);
    auto* explain = new UiText(QStringLiteral("Each time the bar fills, your position is refreshed and the game tries "
                                              "to enter. Closing this popup leaves the queue."),
                               this);
    explain->setWordWrap(true);
    layout->addWidget(explain);
    auto* cancel = new UiButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("login-queue-cancel"));
    layout->addWidget(cancel);
    // withClick() wraps the action and hands back a callable, so the second pair of parentheses is
    // what runs it. The button rejects the dialog, the same end as closing the window, and both
    // leave the queue.
    connect(cancel, &QPushButton::clicked, this, [this] { GameSfx::withClick([this] { reject(); })(); });
    _subscription = Subscription(waiter, [this] { refresh(); });
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { tickBar(); });
    // The bar moves with the time gone by, not with the waiter's notices, so it needs a timer of
    // its own; 50 ms gives twenty updates a second.
    timer->start(50);
    refresh();
  }

 private:
  void refresh() {
    _position->setText(L10n::render(q(loginQueuePositionLabel(_waiter.status()))));
    // The clock restarts only when the cycle number has changed. A notice within the same cycle
    // updates the label but leaves the bar where it is, instead of throwing it back to empty.
    if (_waiter.cycle() != _cycle) {
      _cycle = _waiter.cycle();
      _cycleStart.restart();
    }
    tickBar();
  }
  void tickBar() {
    // While an attempt is under way the bar stays full, whatever the clock says.
    if (_waiter.polling()) return _bar->setValue(1000);
    // The wait counts as at least one second, which also keeps a retry time of zero from dividing
    // by zero. With retryAfterMs 4000 and 1000 ms gone the share is 0.25 and the bar stands at 250
    // of 1000; after 4000 ms it is held at 1000.
    const double wait = static_cast<double>(std::max<std::int64_t>(1000, _waiter.status().retryAfterMs));
    _bar->setValue(static_cast<int>(std::min(1.0, static_cast<double>(_cycleStart.elapsed()) / wait) * 1000));
  }

  LoginQueueWaiter& _waiter;
  QLabel* _position = nullptr;
  QProgressBar* _bar = nullptr;
  Subscription _subscription;
  // Starts at -1 so that a first cycle number of 0 or more counts as new and starts the clock.
  // Reading the elapsed time of a clock that was never started gives no meaningful value.
  int _cycle = -1;
  QElapsedTimer _cycleStart;
};

// The shard id goes in twice, as the world asked for and as part of the endpoint that says where
// to reach it. The result holds copies, so it can be kept for queue retries after the world and
// save passed in are gone.
SimConnectOptions connectOptions(const AccountWorld& world, const CharacterSave& save, const std::string& token) {
  return {.characterId = q(save.id),
          .name = q(save.name),
          .shardId = q(world.shardId),
          .token = q(token),
          .endpoint = SimEndpoint{q(world.shardId), q(world.host), world.tcpPort, world.wsPort}};
}

// The co-op session card while a co-op world is played; none on a server.
SocialPanelPorts::Coop coopCardPorts(CoopSession* session, SimSession& link,
                                     const std::shared_ptr<QPointer<GameView>>& shown) {
  // Without a co-op session the card has no functions at all, which is how the panel is told that
  // this is a server's world.
  if (session == nullptr) return {};
  return {.state =
              [session, &link] {
                // Read from the session at each call, so the card follows the room code, the
                // player count and the connection as they change. The session is a plain pointer
                // and must outlive the panel that holds this function.
                CoopCardState card{.active = session->active(),
                                   .roomOnline = session->roomOnline(),
                                   .host = session->role() == CoopRole::host,
                                   .roomCode = session->roomCode(),
                                   .players = session->playerCount()};
                // The host's world runs on the host's character's rates, and
                // its welcome tells them to the host and every guest alike.
                if (card.active && link.isConnected()) card.worldRates = sim::worldRatesParts(link.worldRates);
                return card;
              },
          .changes = session,
          .start = nullptr,
          // Leaving the co-op world saves the character and closes the game.
          .leave =
              [shown] {
                // `shown` is a shared box around a guarded pointer. The box exists before the game
                // view does, play() fills it, and Qt empties it when the view is deleted, so a
                // late call passes a null scope instead of a dead view.
                LeaveGameScope::leave(*shown ? &(*shown)->leaveScope() : nullptr, !shown->isNull(), diagnosticPrint());
              }};
}

}  // namespace

// Builds the game view over the link, but neither shows nor boots it: play() first sets the
// remaining ports, then pushes the view and boots it. `leave` is what the view calls to get out,
// and `persist` receives the hero's state for saving.
GameView* makeOnlineGameView(const std::string& dataFolder, SimSession& link, const CharacterSave& save,
                             std::function<void()> leave, std::function<void(const sim::HeadlessActor&)> persist,
                             std::function<bool()> pvpEnabled, CoopSession* coop) {
  // The character's look and gear come from the server's sheet; where it
  // stands comes from the server's snapshot once the world is bound.
  auto start = std::make_shared<SoloStart>();
  start->heroName = save.name;
  // The save is copied into the function, since the hero is restored later and the caller's
  // reference may not last that long.
  start->restore = [save](sim::HeadlessActor& hero) { applyToCharacter(save, hero); };
  start->persist = std::move(persist);
  auto* game = new GameView(dataFolder, std::move(leave));
  game->setObjectName(QStringLiteral("online-world-view"));
  game->setSoloStart(start);
  lendBootScenery(*game, dataFolder);
  // Besides giving the view its sync, this takes over the link's event, snapshot, pose, spell and
  // welcome handlers. The link has one slot for each, so a second view made over the same link
  // would take them away from the first.
  game->setRemote(netWorldSyncOver(link, std::move(pvpEnabled), coop));
  // A co-op world is a player's own, played as their solo world is seen.
  game->setWholeViewWorld(link.shardId == std::string(sim::CoopWorldHost::kWorldId));
  return game;
}

// Creates the account, friends and presence services and lends them to the shell, the link and the
// peer session through callbacks. Those objects do not belong to the flow, so a callback installed
// on them here needs its counterpart in the destructor, where it is taken back.
OnlineFlow::OnlineFlow(ClientShell& shell, SimSession& link, std::optional<QUrl> origin)
    : _shell(shell), _link(link), _origin(std::move(origin)) {
  AccountSession::Options options;
  // A fixed origin is copied once and stays. Without one the origin is looked up at each call, so
  // choosing another cluster changes where the account's next lookup leads without building a new
  // account session.
  if (_origin) {
    options.origin = [o = *_origin] { return std::optional<QUrl>(o); };
  } else {
    options.origin = [] { return configuredPublicGameOrigin(); };
  }
  _account = std::make_unique<AccountSession>(shell.preferences(), shell.secureStorage(), std::move(options));
  _friends = std::make_unique<FriendSocialService>();
  _friends->bindSimSession(link);
  // The device's friends live in the preferences of the client's own folder.
  _device = std::make_unique<FriendsRepository>(shell.preferences());
  // Address and token are functions, not values: relay ports learnt later, or the token of a new
  // sign-in, are seen at the next call.
  const auto address = [this] { return relayAddress(); };
  const auto token = [this] { return _account->token; };
  const auto revoked = [this, alive = std::weak_ptr<bool>(_alive)] {
    if (!alive.expired()) _account->handleAuthRevoked();
  };
  _presence = std::make_unique<PresenceService>(address, token);
  _presence->onUnauthorized = revoked;
  _friends->setRepository(_device.get());
  _friends->bindRelay(*_presence, relayFriendRoad(*_presence, address, token, revoked));
  // The panel borrows these services; the flow keeps owning them through its unique pointers.
  _shell.relaySocial = [this](SocialPanelPorts& ports) {
    ports.friends = _friends.get();
    ports.device = _device.get();
    ports.presence = _presence.get();
  };
  _shell.startPresence = [this](const std::string& name) { startPresence(name); };
  _shell.stopPresence = [this] { _presence->stop(); };
  // A draining world sends its players on to another world of this account's list.
  _link.listWorlds = accountWorldLister(*_account, _alive);
  // A friend request the peer session hears goes where the presence's go.
  netSession().onFriendRequest = [presence = _presence.get()](const std::string& requestId, const std::string& name,
                                                               const std::string& code) {
    // The presence's two handlers are looked up when a request arrives, not copied here, so
    // handlers set later are used too. Either may be unset, and each is checked on its own: one
    // records the request by its id, the other gives notice of it.
    if (const auto record = presence->onFriendRequest) record(requestId, name, code);
    if (const auto notice = presence->onFriendRequestNotice) notice(name, code);
  };
  _account->clearAccountData = [this] {
    _friends->clear();
    _presence->stop();
  };
  // The connections are dropped first and the save session is cleared last: at once when there is
  // no co-op session, otherwise from the callback of its leave(). That callback may come after the
  // flow has been destroyed, which is why it checks the token before it touches the shell.
  _account->clearAccountBoundState = [this] {
    netSession().leave();
    _shell.serverPlay().reset();
    _link.disconnect();
    // A co-op room was opened with the account's token: it goes with the
    // account, and the save session is cleared once its saves are written.
    if (_coop == nullptr) return _shell.saveSession().clear();
    std::weak_ptr<bool> alive = _alive;
    _coop->leave([this, alive] {
      if (!alive.expired()) _shell.saveSession().clear();
    });
  };
  _shell.accountAccess = accountAccess();
  // Passes the account's rows on and turns its error into plain text, so whoever shows the
  // leaderboard needs to know nothing of account errors.
  _shell.fetchGlobalLeaderboard = [this](const LeaderboardQuery& query, LoadDone<std::vector<LeaderboardEntry>> done) {
    _account->fetchLeaderboard(
        query, [done](std::optional<std::vector<LeaderboardEntry>> rows, std::optional<AccountError> error) {
          done(std::move(rows), error ? std::optional<std::string>(error->message) : std::nullopt);
        });
  };
}

// Three waits in a row: the relay's host, the account, then the relay's ports. The flow may be
// gone after each, so the token is checked every time. A device without a friend code ends the
// chain quietly, as there is nothing to be found by.
void OnlineFlow::startPresence(const std::string& playerName) {
  // The relay's address comes from the stored host: it is read first.
  netSession().whenRelayUrlReady([this, alive = std::weak_ptr<bool>(_alive), playerName] {
    if (alive.expired()) return;
    // The account's error is not looked at. Presence goes by the device's code, so it can start
    // without a sign-in; learnRelayPorts() then goes straight on without asking for a world list.
    _account->ready([this, alive, playerName](std::optional<AccountError>) {
      if (alive.expired()) return;
      _device->ensureLoaded();
      if (!_device->myCode()) return;
      learnRelayPorts([this, alive, playerName] {
        if (!alive.expired() && _device->myCode()) _presence->start(*_device->myCode(), playerName);
      });
    });
  });
}

// The callbacks go first, while the members they reach still exist; C++ destroys the members only
// after this body. The life token is a member too, so callbacks that check it fall silent from
// then on.
OnlineFlow::~OnlineFlow() {
  netSession().onFriendRequest = nullptr;
  _shell.relaySocial = nullptr;
  _shell.startPresence = nullptr;
  _shell.stopPresence = nullptr;
  // The link outlives the flow; its social messages must not reach a gone service.
  _link.onSocialSnapshot = nullptr;
  _link.onSocialUpdate = nullptr;
  _link.onSocialError = nullptr;
  _link.listWorlds = nullptr;
  _shell.accountAccess = {};
  _shell.fetchGlobalLeaderboard = nullptr;
}

// The account is asked only once it is ready, and an error from getting ready is not shown: being
// signed in or not decides the first page, and a failure simply leads to the sign-in page.
void OnlineFlow::open(RootView& view) {
  _account->ready([this, &view](std::optional<AccountError>) {
    if (_account->signedIn()) return openClusters(view);
    openSignIn(view, std::nullopt);
  });
}

// Gives the text the asking page should show. For an expired session it also schedules the return
// to sign-in, on the next turn of the event loop: the caller is usually a page's own callback, and
// popping that page now would take it away while its code still runs. The view is the timer's
// context, so nothing happens if it is gone by then.
std::optional<std::string> OnlineFlow::handle(RootView& view, const AccountError& error) {
  if (error.sessionExpired) {
    // The sign-in page takes over; the page that asked is gone.
    QTimer::singleShot(0, &view, [this, &view] { returnToLogin(view, kSessionExpiredText); });
  }
  return error.message;
}

// Pops down to the first page and keeps that one, so closing the sign-in page afterwards leads
// back to it and not to a list of the ended session.
void OnlineFlow::returnToLogin(RootView& view, const std::string& notice) {
  while (view.pages()->count() > 1) view.pop();
  openSignIn(view, notice);
}

// Fits the account's calls to what the sign-in page expects. In each `done`, no text means success
// and a text is the reason for failure, so an error must never be turned into an empty optional.
AuthPageServices OnlineFlow::authServices() {
  AuthPageServices services;
  services.login = [this](const std::string& user, const std::string& password, AuthPageServices::Done done) {
    _account->login(user, password, [done](std::optional<AccountError> e) {
      done(e ? std::optional<std::string>(e->message) : std::nullopt);
    });
  };
  services.registerAccount = [this](const std::string& user, const std::string& password, const std::string& email,
                                    AuthPageServices::Done done) {
    _account->registerAccount(user, password, email, [done](std::optional<AccountError> e) {
      done(e ? std::optional<std::string>(e->message) : std::nullopt);
    });
  };
  // The account takes the code after the callback, not before it as the page does, so the
  // arguments change places on the way through.
  services.resetPassword = [this](const std::string& user, const std::string& email, const std::string& password,
                                  const std::string& code, AuthPageServices::Done done) {
    _account->resetPassword(
        user, email, password,
        [done](std::optional<AccountError> e) { done(e ? std::optional<std::string>(e->message) : std::nullopt); },
        code);
  };
  services.setRememberLogin = [this](bool remember) { _account->setRememberLogin(remember); };
  services.setApiHost = [this] { _account->setApiHost(); };
  services.serverOrigin = [this] { return _account->base().toString().toStdString(); };
  return services;
}

AccountAccess OnlineFlow::accountAccess() {
  AccountAccess access;
  access.ready = [this](std::function<void()> done) { _account->ready([done](auto) { done(); }); };
  access.signedIn = [this] { return _account->signedIn(); };
  // The settings sheet of a solo game signs out through here too: the game
  // and its save session go on without the account.
  access.logout = [this](std::function<void()> done) { _account->logout([done](auto) { done(); }, false); };
  access.authServices = [this] { return authServices(); };
  access.rememberedUsername = [this] { return _account->rememberedUsername; };
  access.rememberLogin = [this] { return _account->rememberLogin; };
  // On success the caller gets the string the account answers with, on failure nothing: the reason
  // itself is not passed on.
  access.deleteAccount = [this](const std::string& password, std::function<void(std::optional<std::string>)> done) {
    _account->deleteAccount(password, [done](std::optional<std::string> at, std::optional<AccountError> error) {
      done(error ? std::nullopt : at);
    });
  };
  access.ensureAdminRoleLoaded = [this](std::function<void()> done) { _account->ensureAdminRoleLoaded(std::move(done)); };
  // The role counts only together with a sign-in, so a flag still set after signing out gives no
  // rights.
  access.isAdministrator = [this] { return _account->signedIn() && _account->isAdmin; };
  access.explainAdminRefusal = [this](std::function<void(std::string)> done) {
    _account->explainAdminRefusal(std::move(done));
  };
  return access;
}

// Pushes the sign-in page with an optional notice, such as the one about an expired session. The
// remembered name is filled in after the page is shown, because the account may need time to get
// ready; the guard covers a page closed before that.
void OnlineFlow::openSignIn(RootView& view, std::optional<std::string> notice) {
  AuthPageServices services = authServices();
  auto* page = new MultiplayerAuthPage(
      std::move(services),
      [this, &view] {
        // The sign-in page is popped before the cluster list is pushed, so going back from the
        // list does not lead to a sign-in already done.
        view.pop();
        openClusters(view);
      },
      [&view] { view.pop(); }, std::move(notice));
  page->setSoundSettings(_shell.settings());
  view.push(page);
  QPointer<MultiplayerAuthPage> guard(page);
  _account->ready([this, guard](std::optional<AccountError>) {
    if (guard) guard->setRemembered(_account->rememberedUsername, _account->rememberLogin);
  });
}

// The origin stays empty for the default cluster, for an id not in the list and for a public URL
// that does not parse. Passing that empty value on clears an earlier choice, so the built-in
// origin applies again. The id is stored in all these cases and flushed at once.
void OnlineFlow::selectCluster(const std::string& id) {
  std::optional<QUrl> origin;
  for (const AccountCluster& c : _clusters) {
    if (c.id == id && !c.isDefault) origin = parsePublicGameOrigin(QString::fromStdString(c.publicUrl));
  }
  // An origin that is not a trusted one is refused there, and the default origin stays.
  setSelectedClusterOrigin(origin);
  _shell.preferences().setString("selected_cluster_v1", id);
  _shell.preferences().flush();
}

void OnlineFlow::openClusters(RootView& view) {
  auto list = [this, &view](auto done) {
    _account->listClusters(
        [this, &view, done](std::optional<std::vector<AccountCluster>> clusters, std::optional<AccountError> error) {
          if (!clusters) return done(std::nullopt, handle(view, *error));
          // Kept because the rows made below carry no public URL: selectCluster() finds the chosen
          // id in this list again to get it.
          _clusters = *clusters;
          std::vector<ClusterRow> rows;
          for (const AccountCluster& c : *clusters) {
            rows.push_back({.id = c.id,
                            .name = c.name,
                            .isDefault = c.isDefault,
                            .online = c.online,
                            .worlds = c.worlds,
                            .players = c.players,
                            .maxPlayers = c.maxPlayers,
                            .xpRate = c.xpRate,
                            .dropRate = c.dropRate,
                            .proficiencyRate = c.proficiencyRate,
                            .regenRate = c.regenRate});
          }
          done(std::move(rows), std::nullopt);
        });
  };
  // The cluster chosen lasts while its list (or the world list that replaced it) is open.
  auto replaced = std::make_shared<bool>(false);
  // There are two ways on from the list. This one replaces the list with the world list, which
  // then has no back button; `choose` puts the world list on top, so that going back returns here.
  // `*replaced` must be set before the pop: the page's destroyed handler reads it and would
  // otherwise clear the cluster just selected.
  auto skipTo = [this, &view, replaced](const ClusterRow& cluster) {
    *replaced = true;
    selectCluster(cluster.id);
    view.pop();
    openWorlds(view, false);
  };
  auto choose = [this, &view](const ClusterRow& cluster) {
    selectCluster(cluster.id);
    openWorlds(view, true);
  };
  auto logout = [this, &view] {
    _account->logout([&view](auto) {
      while (view.pages()->count() > 1) view.pop();
    });
  };
  auto* page = new ClusterSelectionPage(list, skipTo, choose, logout);
  page->setSoundSettings(_shell.settings());
  // Captures only the shared flag and not the flow, so it still works if the page is destroyed
  // after the flow.
  QObject::connect(page, &QObject::destroyed, [replaced] {
    if (!*replaced) setSelectedClusterOrigin(std::nullopt);
  });
  view.push(page);
}

// `fromClusters` settles two things together: whether the page has a back button, and who ends the
// cluster's choice. With the cluster list below, that list does it when destroyed; without it,
// this page must.
void OnlineFlow::openWorlds(RootView& view, bool fromClusters) {
  auto list = [this, &view](auto done) {
    _account->listWorlds(
        [this, &view, done](std::optional<std::vector<AccountWorld>> worlds, std::optional<AccountError> error) {
          if (!worlds) return done(std::nullopt, handle(view, *error));
          // The full worlds stay here since the page's rows hold neither host nor ports. `choose`
          // looks the picked row up by its shard id to get them back.
          _worlds = *worlds;
          std::vector<WorldRow> rows;
          for (const AccountWorld& w : *worlds) {
            // Marked only when the world asks for a newer simulation than this client has: a
            // minimum of 12 needs an update with client version 11, but not with 12.
            rows.push_back({.shardId = w.shardId,
                            .playerCount = w.playerCount,
                            .maxPlayers = w.maxPlayers,
                            .requiresUpdate = w.minClientSimVersion > sim::kClientSimVersion,
                            .appVersion = w.appVersion,
                            .appBuild = w.appBuild});
          }
          done(std::move(rows), std::nullopt);
        });
  };
  auto choose = [this, &view](const WorldRow& row) {
    // A row whose shard is no longer in the latest list opens nothing, and the player stays on the
    // page.
    for (const AccountWorld& w : _worlds) {
      if (w.shardId == row.shardId) return openCharacters(view, w);
    }
  };
  // The back button leads to the cluster list only when that list is below.
  std::function<void()> back;
  if (fromClusters) back = [&view] { view.pop(); };
  auto* page = new WorldSelectionPage(list, choose, back);
  page->setSoundSettings(_shell.settings());
  // Signing out closes this list and the cluster list below it.
  page->setLogout([this, &view] {
    _account->logout([&view](auto) {
      while (view.pages()->count() > 1) view.pop();
    });
  });
  page->setUpdateRequester(desktopUpdateRequester());
  // A world list that replaced a single cluster's page ends that cluster's choice.
  if (!fromClusters) QObject::connect(page, &QObject::destroyed, [] { setSelectedClusterOrigin(std::nullopt); });
  view.push(page);
}

// Wires the character page to the account: listing, deleting and creating go to the server, and
// playing goes to enter(). The functions outlive this call, so they hold the view by reference and
// copy what else they need.
void OnlineFlow::openCharacters(RootView& view, const AccountWorld& world) {
  CharacterSelectPageServices services;
  services.state.list = [this, &view](auto done) {
    _account->listCharacters([&view, this, done](std::optional<std::vector<ServerCharacterSummary>> rows,
                                                 std::optional<AccountError> error) {
      if (!rows) return done(std::nullopt, handle(view, *error));
      CharacterListResult result;
      for (const ServerCharacterSummary& row : *rows) {
        // One sheet that cannot be read must not hide the others. Its id goes into a list of its
        // own, and the loop carries on with the next character.
        try {
          result.saves.push_back(characterSaveFromServer(row, utcNow()));
        } catch (const SheetFormatError&) {
          result.unreadableIds.push_back(row.id);
        }
      }
      done(std::move(result), std::nullopt);
    });
  };
  services.state.remove = [this, &view](const CharacterSave& save, auto done) {
    _account->deleteCharacter(save.id, [this, &view, id = save.id, done](std::optional<AccountError> error) {
      if (error) return done(handle(view, *error));
      // The device's hotbar for this character goes only after the server has confirmed the
      // deletion; a failed deletion leaves it as it was.
      _shell.hotbars().remove(id);
      done(std::nullopt);
    });
  };
  services.createInsideDialog = true;
  services.create = [this, &view](const CreateCharacterDraft& draft, const std::optional<std::string>&, auto done) {
    _account->createCharacter(
        draft.name, multiplayerCreateSheet(draft),
        [&view, this, done](std::optional<ServerCharacterSummary> row, std::optional<AccountError> error) {
          if (!row) return done(std::nullopt, handle(view, *error));
          // By now the server has made the character. A sheet that cannot be read here is
          // therefore reported as an error, although the character exists and will be in the next
          // list.
          try {
            done(characterSaveFromServer(*row, utcNow()), std::nullopt);
          } catch (const SheetFormatError& e) {
            done(std::nullopt, std::string(e.what()));
          }
        });
  };
  // The page's state, known once the page is made: an entry keeps it busy until it ends.
  auto pageState = std::make_shared<std::weak_ptr<CharacterSelectState>>();
  // This function is made before the page, so it gets a shared box that is filled once the page
  // exists. The box holds the state weakly: a strong pointer could keep the state alive through
  // its own callback. The world is copied, because `_worlds` is replaced when the list is loaded
  // again.
  services.state.play = [this, &view, world, pageState](const CharacterSave& save,
                                                        const std::optional<std::string>& land, auto done) {
    if (const auto state = pageState->lock()) state->markBusy();
    enter(view, world, save, land, done);
  };
  services.pickResidence = [this, &view](std::function<void(std::optional<std::string>)> answer) {
    auto* picker = new ResidencyPickerPage([&view, answer](std::optional<std::string> land) {
      view.pop();
      // Given after the picker is popped, so whatever the answer opens lands on the character page
      // and not on the picker.
      answer(land);
    });
    picker->setDataFolder(_shell.dataFolder());
    view.push(picker);
  };
  services.back = [&view] { view.pop(); };
  services.openLeaderboard = [this, &view] { _shell.openLeaderboard(view, LeaderboardSource::global); };
  services.settings = &_shell.settings();
  services.backLabel = "Worlds";
  services.signedInAs = _account->username;
  auto* page = new CharacterSelectPage(CharacterSelectMode::multiplayer, std::move(services));
  *pageState = page->state().weak_from_this();
  view.push(page);
}

// Enters a server's world. What can be refused without the network, an outdated client or a
// missing token, is refused before the link is touched. After that the link's outcome leads to
// play(), to the queue or to an error text. On success `done` is not called yet: play() keeps it
// until the stay in the world ends.
void OnlineFlow::enter(RootView& view, const AccountWorld& world, const CharacterSave& chosen,
                       const std::optional<std::string>& startingLandId,
                       std::function<void(std::optional<std::string>)> done) {
  // A new character's land goes to the server with the connection and into its local form.
  CharacterSave save = chosen;
  if (startingLandId) (void)applyStartingResidence(save, *startingLandId);
  if (world.minClientSimVersion > sim::kClientSimVersion) return done(std::string(kClientUpdateRequiredText));
  // Goes through handle() like an expired session told by the server, so the player gets the text
  // and the sign-in page follows.
  if (!_account->token) return done(handle(view, AccountError{kSessionExpiredText, true}));
  SimConnectOptions options = connectOptions(world, save, *_account->token);
  if (startingLandId) options.startingLandId = q(*startingLandId);
  if (_origin) _link.publicOrigin = [] { return std::optional<QUrl>(); };
  _link.setSimHost(q(world.host));
  _link.connect(options, [this, &view, world, save, options, done](SimConnectResult result) {
    if (result.ok()) return play(view, save, kServerLost, done);
    if (result.outcome == SimConnectOutcome::clientUpdateRequired) return done(std::string(kClientUpdateRequiredText));
    // Both the outcome and a queue status are needed to wait. A queued answer without a status has
    // no position to show and falls through to the failures below.
    if (result.outcome == SimConnectOutcome::loginQueued && result.queue) {
      return waitInQueue(
          view, options, *result.queue, [this, &view, world, save, done] { play(view, save, kServerLost, done); },
          done);
    }
    const std::string text = result.error.trimmed().toStdString();
    // Only the world's word that the sign-in is no longer good sends the
    // account to ask its service; any other failure is told as it is.
    if (!sim::SimAuthMessages::isRejection(text)) {
      // An empty reason is replaced by a fixed sentence, because handing on no text would read as
      // an entry that ended without trouble.
      return done(text.empty() ? std::optional<std::string>("Could not enter the world.")
                               : std::optional<std::string>(text));
    }
    // The account's own service has the last word. If it still accepts the sign-in, the player
    // stays signed in and sees the world's text.
    _account->signOutIfRejected([this, &view, text, done](bool rejected) {
      // `done` is left uncalled here: returnToLogin() pops the character page, and with it the one
      // who was waiting for the answer.
      if (rejected) {
        returnToLogin(view, kSessionExpiredText);
        return;
      }
      done(text.empty() ? std::optional<std::string>("Could not enter the world.") : std::optional<std::string>(text));
    });
  });
}

// The wait in a full world's queue, shared by server and co-op entries. It ends in `admitted` when
// the world lets the player in, or in `done`: without a text if the player gave up, with one if
// the attempts failed.
void OnlineFlow::waitInQueue(RootView& view, const SimConnectOptions& options, const sim::LoginQueueStatus& status,
                             std::function<void()> admitted, std::function<void(std::optional<std::string>)> done) {
  // The options are copied into both functions, so every retry and the leaving of the queue use
  // the same character, shard and token as the first attempt.
  auto waiter =
      std::make_shared<LoginQueueWaiter>([this, options](auto connected) { _link.connect(options, connected); }, status,
                                         [this, options](auto left) { _link.leaveLoginQueue(options, left); });
  auto* dialog = new LoginQueueDialog(*waiter, view.currentPage());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<LoginQueueDialog> guard(dialog);
  // Cancel, Escape and closing the window all end in reject(), so this one connection covers them.
  // The connection also holds the waiter and so keeps it alive for as long as the dialog that
  // refers to it.
  QObject::connect(dialog, &QDialog::rejected, dialog, [waiter] { waiter->cancel(); });
  modal::open(dialog);
  waiter->run([done, admitted, guard, waiter](bool in, const SimConnectResult& last) {
    // accept() does not send rejected(), so closing the dialog from here does not cancel a waiter
    // that has just succeeded. The guard is needed because the dialog deletes itself on closing
    // and may be gone already.
    if (guard) guard->accept();
    if (in) return admitted();
    // Leaving the queue is the player's own choice and no failure, so no text is given.
    if (waiter->cancelled()) return done(std::nullopt);
    done(last.error.isEmpty() ? std::optional<std::string>("Could not enter the world.")
                              : std::optional<std::string>(last.error.toStdString()));
  });
}

// Enters a co-op world in two steps: the session prepares the world or joins its room and gives a
// login, then the link connects with that login and its connector. `finish` takes the place of
// `done` on all paths, and play() gets it too, so that leaving the game also leaves the session.
void OnlineFlow::enterCoop(RootView& view, CoopSession& coop, const CharacterSave& save, CoopRole role,
                           std::function<void(std::optional<std::string>)> done) {
  // However it ends, the co-op session is left before the list hears of it.
  CoopSession* session = &coop;
  auto finish = [this, session, done](std::optional<std::string> error) {
    // Cleared only while it still points to this session, so a late end does not wipe out the
    // entry of another one.
    if (_coopPlaying == session) _coopPlaying = nullptr;
    session->leave([done, error] { done(error); });
  };
  auto started = [this, &view, save, finish, session](std::optional<CoopLogin> login, const std::string& error) {
    if (!login) return finish(error.empty() ? std::string("Could not start the co-op world.") : error);
    SimConnectOptions options{.characterId = login->characterId,
                              .name = login->playerName,
                              .shardId = login->shardId,
                              .token = login->token,
                              .connector = login->connect};
    _link.connect(options, [this, &view, save, options, finish, session](SimConnectResult result) {
      if (result.ok()) {
        // Must be set before play(), which hands it to the game view for the room's poses and
        // copies it into its own way out. Set afterwards, the game would be built as if on a
        // server.
        _coopPlaying = session;
        play(view, save, kCoopLost, finish);
        // The room stays in sight: the host gives its code to friends, a
        // guest sees which room it is in.
        if (!session->roomCode().empty()) {
          // play() pushes the view but does not return it, so it is found by the object name that
          // makeOnlineGameView() gives it. The two names must stay the same.
          if (auto* game = view.findChild<GameView*>(QStringLiteral("online-world-view"))) {
            game->watchCoopRoom(*session, [session] {
              return GameView::CoopRoomShown{.code = QString::fromStdString(session->roomCode()),
                                             .online = session->roomOnline(),
                                             .guest = session->role() == CoopRole::guest};
            });
          }
        }
        return;
      }
      if (result.outcome == SimConnectOutcome::clientUpdateRequired)
        return finish(std::string(kClientUpdateRequiredText));
      if (result.outcome == SimConnectOutcome::loginQueued && result.queue) {
        return waitInQueue(
            view, options, *result.queue, [this, &view, save, finish] { play(view, save, kCoopLost, finish); }, finish);
      }
      const std::string text = result.error.trimmed().toStdString();
      finish(text.empty() ? std::string("Could not enter the co-op world.") : text);
    });
  };
  // Host and guest differ only in how the session starts; from the login on, both go through
  // `started`.
  if (role == CoopRole::host) {
    coop.startHost(save, started);
  } else {
    coop.startGuest(save, started);
  }
}

// Joins the lead and the trimmed reason: "Disconnected from server" with " timed out\n" gives
// "Disconnected from server: timed out". A reason that is empty or only blanks gives the lead
// alone, without a dangling colon.
std::string linkLostLine(std::string_view lead, std::string_view failure) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const std::size_t first = failure.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::string(lead);
  // The first search found a character that is not blank, so the last one exists too and the
  // length is at least 1. For " ab " first is 1 and last is 2, which gives 2 characters.
  const std::string_view why = failure.substr(first, failure.find_last_not_of(kBlanks) - first + 1);
  return std::string(lead) + ": " + std::string(why);
}

// Holds one stay in a world, from the accepted connection to the way out. It starts the save
// session, builds the ways to persist and to leave, wires the game's ports and boots it. `done` is
// called only from `leave`, when the stay is over.
void OnlineFlow::play(RootView& view, const CharacterSave& save, const std::string& lostText,
                      std::function<void(std::optional<std::string>)> done) {
  _shell.serverPlay().begin(save.id);
  _shell.saveSession().startRemote(save);
  _shell.saveSession().loadLocalHotbar();
  // One flag for all the ways out: a lost link, a logout, or leaving without one. The first to
  // come sets it and does the work, later ones return at once, and persisting stops too, so `done`
  // runs only once.
  auto finished = std::make_shared<bool>(false);
  // `loggedOut`: the world has let the character go, so nothing more is sent.
  auto leave = [this, &view, done, finished, coop = _coopPlaying](std::optional<std::string> error, bool loggedOut = false) {
    if (*finished) return;
    *finished = true;
    // The handlers go before the link is closed, so that the disconnect below is not taken for a
    // lost connection and nothing more is passed to a view about to be popped.
    _link.onDisconnected = nullptr;
    _link.onEvents = nullptr;
    _link.onSnapshot = nullptr;
    _link.onPose = nullptr;
    _link.onSpellFx = nullptr;
    if (coop != nullptr) {
      coop->onRelayPose = nullptr;
      endRoomPoses(netSession());
    }
    _link.onWelcome = nullptr;
    _link.onServerRestarted = nullptr;
    _link.onNonFatalError = nullptr;
    _link.onWorldMoved = nullptr;
    view.pop();
    // The device keeps the hotbar; the server gets it and the look, a
    // checkpoint follows, then the link closes.
    if (const auto& playing = _shell.saveSession().currentSave) {
      // The hotbar snapshot and the sheet sent to the server both read the current save, so they
      // must come before the save session is cleared below.
      const CharacterWorldState& sheet = playing->world;
      _shell.hotbars().saveSnapshot(playing->id, {.slots = sheet.hotbarItemIds,
                                                  .healthPotionItemId = sheet.hotbarHealthPotionItemId,
                                                  .manaPotionItemId = sheet.hotbarManaPotionItemId,
                                                  .hasPotionBinds = true});
    }
    if (loggedOut) {
      _link.disconnect();
    } else {
      // The link is closed only from the callback, once the checkpoint is confirmed or the wait
      // has run out. Closing it right here could cut off what was just sent.
      sendSheetToServer([this] { _link.disconnect(); });
    }
    _shell.serverPlay().reset();
    _shell.saveSession().clear();
    done(error);
  };
  _link.onDisconnected = [this, leave, lostText] {
    // Leaving clears this handler, which destroys what it holds while it
    // runs: what it needs afterwards is taken onto the stack first.
    const auto run = leave;
    const std::string line = linkLostLine(lostText, _link.lastError ? *_link.lastError : std::string());
    run(line);
  };
  // Every 20 seconds and on the way out: the hero into the session's sheet
  // and the device's hotbar, then to the server.
  auto persist = [this, finished](const sim::HeadlessActor& hero) {
    if (*finished) return;
    _shell.saveSession().persist(hero);
    // Nobody waits for this checkpoint, so there is no callback; the call on the way out passes
    // one.
    sendSheetToServer(nullptr);
  };
  // The way out logs the character out, its sheet sent first. A world that
  // refuses (a fight still on) keeps the player in it with the reason:
  // leaving anyway left the character standing in the world, unsaved and
  // open to attack, through the reconnect grace, and the character list
  // showed its old sheet meanwhile.
  auto shown = std::make_shared<QPointer<GameView>>();
  auto logoutAndLeave = [this, leave, finished, shown, asking = std::make_shared<bool>(false)] {
    // A second press while the first request is still open is ignored. `asking` is released when
    // the world answers, so a refused player can try again.
    if (*finished || *asking) return;
    *asking = true;
    sendSheetToServer([this, leave, finished, shown, asking, alive = std::weak_ptr<bool>(_alive)] {
      if (alive.expired() || *finished) return;
      // Asked for only after the sheet was sent and its checkpoint confirmed, or after the 2 s
      // limit, so that the character normally leaves with its latest state. Without a connection
      // the callback comes at once.
      _link.requestLogout([leave, finished, shown, asking](std::optional<std::string> refusal) {
        *asking = false;
        if (*finished) return;
        // With `true` the way out only disconnects: the sheet has already gone, and the world no
        // longer has the character to apply it to.
        if (!refusal) return leave(std::nullopt, true);
        if (!*shown) return;
        // The player stays in the world and may try again.
        (*shown)->leaveRefused();
        // A refusal the link also reports as a passing complaint is shown
        // by that report; shown here too, the chat log had it twice.
        if (nonFatalErrorBanner(*refusal)) return;
        if ((*shown)->worldRoot() != nullptr) (*shown)->worldRoot()->hudState().banner.show(*refusal, 5);
      });
    });
  };
  // The world starts every character with PvP on; the player's stored choice
  // (off unless they turned it on) is what holds, after every welcome.
  auto* game = makeOnlineGameView(_shell.dataFolder(), _link, save, logoutAndLeave, persist,
                                  [&settings = _shell.settings()] { return settings.pvpEnabled; }, _coopPlaying);
  *shown = game;
  // Back in front: the link is looked at now (a ping, or the pending
  // reconnect at once), not at its next heartbeat.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The game view is the connection's context, so Qt removes the connection together with the
    // view. A game already left does not go on checking the link, and a new one adds its own.
    QObject::connect(app, &QGuiApplication::applicationStateChanged, game, [&link = _link](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) link.checkConnectionNow();
    });
  }
  game->setBlockedNames(_account->blockedNames);
  game->setPendingFriendRequestSource([friends = _friends.get()] { return friends->hasPendingIncoming(); });
  {
    // The functions below hold the service itself, not the flow, without a life check. They are
    // valid only while the flow that owns the service exists.
    FriendSocialService* friends = _friends.get();
    game->setFriendSocial(
        PlayerActionPorts{
            .friendMatchingName = [friends](const std::string& name) { return friends->friendMatchingName(name); },
            .requestPendingTo = [friends](const std::string& name) { return friends->requestPendingTo(name); },
            .sendFriendRequest = [friends](const std::string& actorId, const std::string& name,
                                           FriendActionDone done) { friends->sendToActorId(actorId, name, done); },
            .removeFriend = [friends](const sim::SocialFriend& entry,
                                      FriendActionDone done) { friends->removeFriend(entry, done); }},
        friends);
  }
  game->setBlockCharacter([this, alive = std::weak_ptr<bool>(_alive)](
                              const std::string& name,
                              std::function<void(std::optional<std::string>, std::vector<std::string>)> done) {
    // Blocking is kept by the account, so without a sign-in the request is refused here and never
    // sent.
    if (!_account->signedIn()) return done(std::string("Log in to report or block a player."), {});
    _account->blockCharacter(name, [this, alive, done](std::optional<AccountError> error) {
      if (alive.expired()) return;
      if (error) return done(error->message, {});
      // The account's whole list goes back and not just the new name, so the caller need not merge
      // anything.
      done(std::nullopt, _account->blockedNames);
    });
  });
  game->setReportChat([this, alive = std::weak_ptr<bool>(_alive)](
                          const std::string& name, const std::string& channel, const std::string& text,
                          std::function<void(std::string)> done) {
    if (!_account->signedIn()) return done("Log in to report or block a player.");
    _account->reportChatMessage(name, channel, text, [alive, done](std::optional<AccountError> error) {
      if (alive.expired()) return;
      done(error ? "Could not update chat safety." : "Report sent.");
    });
  });
  game->setChatTermsGate([this, alive = std::weak_ptr<bool>(_alive)](
                             QWidget* parent, std::function<void(bool, std::string)> done) {
    // Without an account there are no rules to accept; an account accepts them once.
    if (!_account->signedIn()) return done(true, {});
    // The account's answer may take a while, and the widget that asked can be closed meanwhile.
    // The guarded pointer shows that, and then no dialog opens over a dead parent.
    QPointer<QWidget> owner(parent);
    _account->checkChatTermsAccepted([this, alive, owner, done](bool accepted) {
      if (alive.expired()) return;
      if (accepted) return done(true, {});
      // A player who declines gets no message, since that was a choice; only a failure to store
      // the acceptance comes back with a text.
      if (owner.isNull() || !showChatTermsDialog(owner)) return done(false, {});
      // Checked a second time because the dialog waits for the player's answer, and the flow can
      // end during that time.
      if (alive.expired()) return;
      _account->acceptChatTerms([alive, done](std::optional<AccountError> error) {
        if (alive.expired()) return;
        if (error) return done(false, "Could not save chat rules. Try again.");
        done(true, {});
      });
    });
  });
  game->setAdminRolePorts(
      [this, alive = std::weak_ptr<bool>(_alive)](std::function<void()> done) {
        // Once the flow is gone `done` is dropped uncalled, as the account that would answer no
        // longer exists.
        if (alive.expired()) return;
        _account->ensureAdminRoleLoaded(std::move(done));
      },
      [this, alive = std::weak_ptr<bool>(_alive)](std::function<void(std::string)> done) {
        if (alive.expired()) return;
        _account->explainAdminRefusal(std::move(done));
      });
  // Once the world is up, friends can find this player by the device's code.
  game->setWorldShown([this, alive = std::weak_ptr<bool>(_alive), name = save.name] {
    if (!alive.expired()) startPresence(name);
  });
  // Runs when the game asks for the panel. The leaderboard's source and the presence of a co-op
  // card are settled at that moment, while the co-op card's state, the MMO mode and the mobile
  // scheme are functions that answer anew at each call.
  game->setSocialPanelFactory([this, shown, save](QWidget* parent, TopOverlayStateManager& manager) -> QWidget* {
    LeaderboardFunctions board;
    board.isSignedIn = [this] { return _account->signedIn(); };
    board.fetchGlobal = _shell.fetchGlobalLeaderboard;
    board.loadDevice = [this](LoadDone<std::vector<LeaderboardCandidate>> done) {
      // The device's board is made from the saves stored here and needs no account. If they cannot
      // be listed, the error is passed on in place of an empty board.
      _shell.saves().listSaves([done](std::optional<SaveListing> listing, SaveError error) {
        if (!listing) return done(std::nullopt, error);
        done(leaderboardCandidatesOf(listing->saves), std::nullopt);
      });
    };
    board.now = utcNow;
    return new SocialPanel(
        SocialPanelPorts{.friends = _friends.get(),
                         .device = _device.get(),
                         .presence = _presence.get(),
                         .playerName = [name = save.name] { return name; },
                         .mmoMode = [this] { return _coopPlaying == nullptr || !_coopPlaying->active(); },
                         .mobile = [&settings = _shell.settings()] {
                           return settings.scheme() == ControlScheme::mobile;
                         },
                         .leaderboard = std::move(board),
                         // In a co-op room the board of this device's characters comes first.
                         .leaderboardSource = _coopPlaying != nullptr && _coopPlaying->active()
                                                  ? LeaderboardSource::device
                                                  : LeaderboardSource::global,
                         .events = gameEventsPorts(_shell.eventMutes(),
                                                   [shown, &manager] {
                                                     manager.close(TopPanel::social);
                                                     if (*shown && (*shown)->worldRoot() != nullptr) {
                                                       (*shown)->worldRoot()->openNightReignScreen();
                                                     }
                                                   }),
                         .party = &partyState(),
                         .friendHeal = {.available = [shown] { return *shown && (*shown)->friendHealingAvailable(); },
                                        .pinned =
                                            [shown]() -> std::optional<std::string> {
                                              if (!*shown) return std::nullopt;
                                              return (*shown)->friendHealPinned();
                                            },
                                        .toggle =
                                            [shown](const std::string& id) {
                                              if (*shown) (*shown)->toggleFriendHeal(id);
                                            }},
                         .coop = coopCardPorts(_coopPlaying, _link, shown),
                         .message =
                             [shown, &manager](const std::string& name) {
                               manager.close(TopPanel::social);
                               if (*shown) (*shown)->openWhisper(name);
                             },
                         .teleportToFriend =
                             [shown, &manager](const std::string& friendId, const std::string& name) {
                               // The friend is asked first; the answer comes as the world's events.
                               if (!*shown || (*shown)->worldRoot() == nullptr) return;
                               manager.close(TopPanel::social);
                               (*shown)->worldRoot()->runtime().submitIntent(
                                   sim::TeleportToFriendIntent{std::string(kLocalActorId), friendId, name});
                             },
                         .close = [&manager] { manager.close(TopPanel::social); }},
        parent);
  });
  // The server's passing complaints that the player must see (the inactivity
  // warning, a refused logout) are banners over the world.
  _link.onNonFatalError = [shown](const std::string& text) {
    if (*shown) (*shown)->onSimNonFatalError(text);
  };
  // Named as the world list names it: "World 42" is world 42.
  _link.onWorldMoved = [shown](const std::string& shardId) {
    // An id that yields no number from 1 up is shown as it stands.
    const std::int64_t index = worldIndex(shardId);
    if (*shown) (*shown)->onWorldMoved(index >= 1 ? std::to_string(index) : shardId);
  };
  // Settings are handed over as functions from here on, so a change in the settings sheet reaches
  // the running game without rebuilding it. They refer to the shell's settings object, which must
  // outlive the view.
  game->setViewZoomSource([&settings = _shell.settings()] { return settings.viewZoomPercent(); });
  game->setHudScaleSource([&settings = _shell.settings()] { return settings.hudScalePercent(); });
  game->setTargetPortraitFactory(
      [folder = _shell.dataFolder()](const TargetPortraitSpec& spec, int side, QWidget* parent) {
        return makeTargetPortraitView(folder, spec, side, parent);
      });
  game->setTouchWalkSource(
      [&settings = _shell.settings()](bool portrait) { return GameView::touchWalkFromSettings(settings, portrait); });
  game->setMapEffectSources(
      [&settings = _shell.settings()] { return settings.lightingEffect(LightingEffect::water); },
      [&settings = _shell.settings()] { return settings.lightingEffect(LightingEffect::heatHaze); });
  game->setLightingSources([&settings = _shell.settings()] { return settings.enhancedLightning(); },
                           [&settings = _shell.settings()](std::string_view id) {
                             // An id that names no known effect counts as switched off.
                             const LightingEffectInfo* info = lightingEffectById(id);
                             return info != nullptr && settings.lightingEffect(info->value);
                           },
                           [](std::string_view cue) { GameSfx::ui(cue); });
  game->setDisplaySources([&settings = _shell.settings()] { return settings.showFps(); },
                          [&settings = _shell.settings()] { return settings.threatZoomOut(); });
  // The sheet's "Logout" is the way out above, refusal and all; "Exit without
  // Logout" leaves the character to the world's reconnect grace.
  _shell.installGameSettings(*game, logoutAndLeave, [leave] { leave(std::nullopt); });
  // Frozen and ping are read at each call; until a round trip has been measured there is no ping,
  // which differs from a ping of 0.
  game->setConnectionSource([&link = _link] {
    return TopBarConnection{
        .frozen = link.frozen,
        .pingMs = link.rttMs ? std::optional<double>(static_cast<double>(*link.rttMs)) : std::nullopt};
  });
  // Shown while the link seeks the server again or has given up on it.
  game->setLinkTroubleSource([&link = _link]() -> std::optional<LinkTrouble> {
    // Trouble is told only within an active session, so flags still set after it has ended show
    // nothing. A link that has given up is reported as well as one that is trying again, and
    // `gaveUp` tells them apart.
    if (!link.sessionActive || (!link.recovering && !link.linkLost)) return std::nullopt;
    return LinkTrouble{
        .gaveUp = link.linkLost, .attempt = link.reconnectAttempt, .lastMessage = link.lastError.value_or("")};
  });
  view.push(game);
  // Comes last, when the ports are set and the view is on the stack, so nothing the boot asks for
  // is still unset.
  game->boot();
}

// Sends the current hotbar and look, then asks the server for a checkpoint. `checkpointed` may be
// empty; if given, it runs at most once: at once when there is no connection, otherwise on
// confirmation or after 2 s. It does not run when the flow is gone before either.
void OnlineFlow::sendSheetToServer(std::function<void()> checkpointed) {
  const auto& playing = _shell.saveSession().currentSave;
  // Without a current save or an actor id there is nothing to send or nobody to send it for. The
  // checkpoint below is still requested as long as the link is connected.
  if (playing && _link.isConnected() && _link.actorId && !_link.actorId->empty()) {
    const CharacterWorldState& sheet = playing->world;
    const sim::CharacterPieceAppearance& look = playing->appearance;
    _link.sendIntent(sim::SetHotbarIntent{*_link.actorId, sheet.hotbarItemIds, sheet.hotbarHealthPotionItemId,
                                          sheet.hotbarManaPotionItemId, true});
    _link.sendIntent(sim::SetAppearanceIntent{*_link.actorId, look.bodyId, look.faceId, look.hairId, look.hairColor,
                                              look.skinColor, look.decalColor, look.robeColor, look.eyeColor,
                                              look.shoeColor});
  }
  if (!_link.isConnected()) {
    if (checkpointed) checkpointed();
    return;
  }
  // A server that never confirms cannot hold the way out open: after 2 s the
  // wait ends as if confirmed, and whichever comes first runs `checkpointed`.
  auto once = std::make_shared<std::function<void()>>(std::move(checkpointed));
  auto finish = [once] {
    if (!*once) return;
    // Moved out and emptied before the call, so the later of confirmation and timer finds nothing,
    // even if the call itself leads back here.
    auto f = std::move(*once);
    *once = nullptr;
    f();
  };
  _link.requestCheckpoint(finish);
  // The way out usually ends the flow before 2 s pass: its `checkpointed`
  // would then run on a flow and link that are gone.
  QTimer::singleShot(2000, [finish, alive = std::weak_ptr<bool>(_alive)] {
    if (!alive.expired()) finish();
  });
}

// Worked out anew at each call from the chosen host, the ports the account has learnt and the
// origin, so a change in one of them needs no notice. configuredRelayAddress() decides which of
// them wins.
RelayAddress OnlineFlow::relayAddress() const {
  const std::optional<RelayHostChoice>& chosen = netSession().chosenRelayHost();
  // The server the player signed in to names its relay's ports with its world list.
  std::optional<AnnouncedRelay> announced;
  if (const auto& relay = _account->announcedRelay) {
    announced = AnnouncedRelay{
        .host = QString::fromStdString(relay->host), .tcpPort = relay->tcpPort, .wsPort = relay->wsPort};
  }
  // A flow with a fixed origin uses that host and passes no public origin, so a cluster chosen
  // elsewhere in the process has no influence on it.
  if (_origin) return configuredRelayAddress(_origin->host(), std::nullopt, chosen, announced);
  return configuredRelayAddress(QString::fromStdString(_account->apiHost), configuredPublicGameOrigin(), chosen,
                                announced);
}

// Makes sure the relay's ports are known before `then` goes on. They come with the account's world
// list, so the list is fetched for that alone and its rows are dropped. A failed fetch continues
// as well, with the address as far as it is known.
void OnlineFlow::learnRelayPorts(std::function<void()> then) {
  const std::optional<AccountRelay>& relay = _account->announcedRelay;
  // Ports announced by another host do not count: after a change of cluster the hosts differ and
  // the list is fetched again. Without a sign-in there is no list to ask for, and `then` runs at
  // once.
  if (!_account->signedIn() || (relay && relay->host == _account->base().host().toStdString())) return then();
  _account->listWorlds([alive = std::weak_ptr<bool>(_alive), then = std::move(then)](auto, auto) {
    if (!alive.expired()) then();
  });
}

// Wraps the relay's opener so that the ports are learnt before a room is opened. Address and token
// are functions here too and are read only when the opener asks for them, after that wait.
CoopRoomOpener OnlineFlow::coopRoomOpener() {
  CoopRoomOpener open = relayCoopRoomOpener([this] { return relayAddress(); }, [this] { return _account->token; });
  return [this, open = std::move(open)](bool isHost, const std::string& playerName, const std::string& relay,
                                        const std::string& code, auto done) {
    // Captured by copy because the wait may outlast this call, and the strings are references to
    // what the caller holds.
    learnRelayPorts([=] { open(isHost, playerName, relay, code, done); });
  };
}

}  // namespace quill::client
