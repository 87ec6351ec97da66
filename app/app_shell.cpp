/*
 * Builds the client's long-lived services and wires them into the pages and the solo game. The
 * constructor makes preferences, secure storage, the save repository and the save session;
 * `start()` adds settings, locale and asset access, and has to run before `makeRootView()`, which
 * dereferences the settings and the locale. From the root view, callbacks carry control onward:
 * the welcome page opens the solo character page, whose play action starts the save session, fills
 * a `SoloStart` and pushes a `GameView`. While that game runs, the session's `currentSave` is the
 * shared state its callbacks read and write, and closing the game clears it. Most callbacks
 * capture the shell or its settings by raw pointer, so the shell must outlive the views it fills.
 */
#include "app/app_shell.h"

#include "components/game/world/game_view.h"
#include "components/ui/characters/target_portrait_view.h"
#include "components/ui/title_scene/welcome_background.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <stdexcept>

#include "client/core/diagnostics.h"
#include "client/core/game_sfx.h"
#include "client/core/service_origins.h"
#include "client/l10n/l10n.h"
#include "client/ui/settings_sheet.h"
#include "client/ui/snack_bar.h"
#include "client/ui/theme.h"
#include "client/update/store_update.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/hud_state.h"
#include "components/game/party/night_reign_state.h"
#include "components/game/party/pvp_toggle_notice.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/world/world_root.h"
#include "components/ui/characters/account_pages.h"
#include "components/ui/characters/character_select_page.h"
#include "components/ui/characters/leaderboard_view.h"
#include "components/ui/characters/residency_picker.h"
#include "components/ui/social/social_panel.h"
#include "components/game/party/party_state.h"
#include "components/game/hud/top_overlay_state.h"
#include "components/ui/welcome/welcome_page.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/catalog_bootstrap.h"
#include "net/net_session.h"
#include "save/active_instance_save.h"
#include "save/character_capture.h"
#include "save/coop_room_link.h"
#include "save/hotbar_local_store.h"
#include "save/save_migrations.h"
#include "save/save_repository.h"
#include "save/save_session.h"
#include "sim/core/asset_bundle.h"
#include "sim/protocol/messages_combat.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/monster_world_save.h"

namespace quill::client {
namespace {

// Unset, empty and refused values all give an empty result, so the caller has one fallback path.
// Only a value that was set and then refused is logged, since a silent fallback would hide a
// mistyped origin.
std::optional<QUrl> updateOriginFromEnvironment() {
  const char* named = std::getenv("QUILLMOOR_UPDATE_ORIGIN");
  if (named == nullptr || *named == '\0') return std::nullopt;
  const auto parsed = parsePublicGameOrigin(QString::fromLocal8Bit(named));
  if (parsed && isTrustedGameOrigin(*parsed)) return parsed;
  qWarning().noquote() << "QUILLMOOR_UPDATE_ORIGIN is not an https origin (or http on loopback); ignored";
  return std::nullopt;
}

}  // namespace

// The strict parse turns malformed text down instead of repairing it, and an invalid URL never
// reaches the desktop. True means the desktop service took the request, not that a page was shown.
bool launchExternalUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  return parsed.isValid() && QDesktopServices::openUrl(parsed);
}

// Members are built in order of dependence: the mutes, the hotbars and the save repository take
// references to the preferences, so those come first. Preferences and storage handed in through
// the options are used as they are; the defaults are made only where none was given.
ClientShell::ClientShell(ShellOptions options)
    : _dataFolder(std::move(options.dataFolder)), _preferences(std::move(options.preferences)) {
  if (!_preferences) _preferences = std::make_unique<QSettingsPreferences>();
  _eventMutes = std::make_unique<GlobalEventMutes>(*_preferences);
  setNightReignMutes(_eventMutes.get());
  _secure = std::move(options.secureStorage);
  if (!_secure) {
    // Consulted only when the options brought no secure storage. A non-empty value names the key
    // file directly, and the keyring is then not tried at all.
    if (const char* file = std::getenv("QUILLMOOR_INSECURE_KEYSTORE"); file != nullptr && *file != '\0') {
      _secure = std::make_unique<FileSecureStorage>(file);
    } else {
      std::string folder = options.userDataFolder;
      // An explicit user data folder wins; otherwise the platform's per-user application data
      // location is used. The fallback key file is placed in this folder.
      if (folder.empty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
      std::unique_ptr<SecureStorage> keyring = std::move(options.keyring);
      if (!keyring) keyring = std::make_unique<KeychainSecureStorage>();
      // The callback reports that the key went to a file instead of the keyring. It reads
      // `_preferences`, which is already set by this point, so it may run as early as the
      // storage's first use.
      _secure = std::make_unique<KeyringOrFileSecureStorage>(
          std::move(keyring), folder + "/" + kKeyFileName,
          [this](const std::string& path, const std::string& error) { keyringFellBack(path, error); });
    }
  }
  _hotbars = std::make_unique<HotbarLocalStore>(*_preferences);
  _serverPlay = std::make_unique<ServerPlaySession>();
  _saves = std::make_unique<SaveRepository>(*_preferences, *_secure, _hotbars.get());
  // Saves in play are sealed and written off the GUI thread; their outcome
  // comes back through the event loop.
  _saves->writeInBackground(_preferences->opener(), [](std::function<void()> task) {
    // The queued call runs the task in the application object's thread, even when it is posted
    // from the writing thread. With no application object left, the task is dropped, because no
    // event loop remains to run it.
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    }
  });
  // Made last, because the session works on the repository, the hotbar store and the server play
  // session by reference.
  _session = std::make_unique<SaveSession>(*_saves, *_hotbars, *_serverPlay);
}

// The session goes before the repository it refers to; the reverse order would leave it with a
// dangling reference while it is being destroyed. The members released here are the ones whose
// order matters, so keep these two lines first.
ClientShell::~ClientShell() {
  _session.reset();
  _saves.reset();
  // The global locale and mute pointers are cleared only while they still point at this shell's
  // objects. If another owner has installed its own since, that one stays in place.
  if (&GameLocale::instance() == _locale.get()) GameLocale::setInstance(nullptr);
  if (nightReignMutes() == _eventMutes.get()) setNightReignMutes(nullptr);
}

// The log line is written on every fallback, while the on-screen notice is held back once the
// preferences say it has been shown. The path is stored first because the fallback may happen
// before there is a window to show it in.
void ClientShell::keyringFellBack(const std::string& path, const std::string& error) {
  qInfo().noquote()
      << QStringLiteral(
             "Secure storage: no keyring answered (%1); the save key is kept in %2, readable only by this user")
             .arg(QString::fromStdString(error), QString::fromStdString(path));
  // A missing preference counts as "not shown yet", so a fresh profile gets the notice.
  if (_preferences->getBool(kKeyFileNoticeKey).value_or(false)) return;
  _pendingKeyFileNotice = path;
  showPendingNotice();
}

// Called from both sides: when the fallback happens and when the root view is made. Whichever
// comes second finds both the path and the anchor present and shows the notice; the earlier call
// returns without effect.
void ClientShell::showPendingNotice() {
  if (!_pendingKeyFileNotice || !_noticeAnchor) return;
  const QString text =
      L10n::render(msg(QStringLiteral("No keyring answered, so your save key is kept in {path}, readable only by you."),
                       {{QStringLiteral("path"), QString::fromStdString(*_pendingKeyFileNotice)}}));
  // The notice counts as shown only if the snack bar really appeared. Otherwise the path stays
  // pending and the preference stays unset, so a later call can try again. The duration is in
  // milliseconds: 10000 is ten seconds.
  if (!showSnackBar(_noticeAnchor, text, 10000)) return;
  _pendingKeyFileNotice.reset();
  _preferences->setBool(kKeyFileNoticeKey, true);
  // Flushed at once, so that the notice does not come back on the next run if this one ends
  // abruptly.
  _preferences->flush();
}

// The path is relative to the data folder: with the folder `data`, `assets/build_version.txt` is
// read from `data/assets/build_version.txt`. A file that cannot be opened throws, with the path
// and the system's reason in the message, so callers that can go on without the asset must catch.
std::string ClientShell::readTextAsset(const std::string& path) const {
  QFile file(QString::fromStdString(_dataFolder + "/" + path));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(path + ": " + file.errorString().toStdString());
  return file.readAll().toStdString();
}

// A missing or unreadable manifest must not stop the welcome page, so any standard exception on
// the way becomes the text "Unknown".
std::string ClientShell::loadBuildVersion() const {
  try {
    return buildVersionFromManifest(readTextAsset("assets/build_version.txt"));
  } catch (const std::exception&) {
    return "Unknown";
  }
}

// Creates what the constructor leaves empty, in order: settings, locale, the global asset sources,
// and last the deferred catalog load. Opening the settings sheet or making the root view before
// this call would dereference null pointers.
void ClientShell::start() {
  // Notifications of the store are delivered after the next frame: a zero
  // timer runs once the event loop has painted what is pending.
  _settings = std::make_unique<GameUiSettings>(
      *_preferences, [](std::function<void()> task) { QTimer::singleShot(0, std::move(task)); });

  GameLocaleServices services;
  services.preferences = _preferences.get();
  services.deviceLocaleTag = [] {
    // The first entry of the user's interface languages is preferred to the system locale's name,
    // because the two can differ, for example with English menus and German number formats. The
    // name is used only when the list is empty.
    const QStringList languages = QLocale::system().uiLanguages();
    return (languages.isEmpty() ? QLocale::system().name() : languages.front()).toStdString();
  };
  services.readTextAsset = [this](const std::string& path) { return readTextAsset(path); };
  // The first argument is not needed here. Failure is reported by an exception, the same way a
  // missing text asset is, so the locale sees one kind of error from both services.
  services.loadFont = [this](const std::string&, const std::string& path) {
    const QString file = QString::fromStdString(_dataFolder + "/" + path);
    if (!theme::registerFontFile(file)) throw std::runtime_error("cannot load " + path);
  };
  services.debugLog = [](const std::string& line) { qDebug().noquote() << QString::fromStdString(line); };
  // The locale keeps a raw pointer to the preferences and callbacks holding this shell, which is
  // why the destructor takes it out of the global slot.
  _locale = std::make_unique<GameLocale>(std::move(services));
  // Installed before `boot()`, so that code reached during the boot which asks for the global
  // instance already gets this one.
  GameLocale::setInstance(_locale.get());
  _locale->boot();

  // The content catalogs load after the first page is up, not awaited: a
  // failure is reported and the next caller of the loader tries again.
  sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(_dataFolder));
  // The engine's shared image cache reads the same data folder, so character
  // previews and sheets drawn outside a game view find their images.
  engine::installQtEngineServices(_dataFolder);
  // The background widget takes its folder from this shared value when none is passed, so it has
  // to be set before such a widget is made.
  WelcomeScreenBackground::setSharedDataFolder(_dataFolder);
  // The spell table the hotbar, the cast path and the spell texts read takes
  // the balance's costs, cooldowns and reaches, the ones the world charges.
  sim::Spells::installBalanceOverlay();
  // The zero timer puts the load behind the return to the event loop. The task captures nothing of
  // the shell and so does not depend on its lifetime.
  QTimer::singleShot(0, [] {
    try {
      // Two kinds of failure are covered: an exception, caught below, and a quiet one, where the
      // call returns but `isLoaded()` is still false. Exceptions have to be stopped here because
      // Qt does not support letting them pass through its event loop.
      sim::CatalogBootstrap::ensureLoaded();
      // The lenient catalogs fail without a word: say which and why.
      if (!sim::CatalogBootstrap::isLoaded()) {
        qWarning().noquote() << "Content catalogs failed to load:"
                             << QString::fromStdString(sim::contentLoadFailures({.quests = false}));
      }
    } catch (const std::exception& error) {
      qWarning().noquote() << "Content catalogs failed to load:" << error.what();
    }
  });
}

// Gathers the callbacks that need no view; `makeRootView()` adds the ones that open pages. The
// build version callback captures the shell, so the result must not be used after the shell is
// gone.
WelcomeServices ClientShell::welcomeServices() const {
  WelcomeServices services;
  services.launchExternalUrl = [](const std::string& url, std::function<void(bool)> done) {
    // `done` runs before this callback returns, although its shape allows a later answer. The
    // build version callback below behaves the same way.
    done(launchExternalUrl(url));
  };
  services.loadBuildVersion = [this](std::function<void(std::string)> done) { done(loadBuildVersion()); };
  services.requestClientUpdate = [](StoreUpdatePlatform platform, std::function<void(StoreUpdateStatus)> done) {
    requestClientUpdate(platform, desktopStoreUpdateServices(), std::move(done));
  };
  // A test or staging release names where its version document is served;
  // only an origin the client trusts (https, or http on loopback) is asked.
  if (const std::optional<QUrl> named = updateOriginFromEnvironment()) {
    // Copied out of the optional, which lives only as long as this `if`; the callback below keeps
    // its own copy for later calls.
    const QUrl origin = *named;
    services.fetchLatestReleasedBuild = [origin](BuildCallback done) {
      fetchDeployedBuildFromOrigin({.origin = origin}, std::move(done));
    };
    // Only the host name is handed on, without scheme or port, and it comes from the same origin
    // as the version document, so that both point at one release.
    services.webSiteHost = origin.host().toStdString();
    return services;
  }
  services.fetchLatestReleasedBuild = [](BuildCallback done) { fetchLatestReleasedBuild(std::move(done)); };
  // The default public origin is tried first and the production origin only if that one does not
  // parse. If neither does, the host is an empty string and the page is still built.
  auto origin = parsePublicGameOrigin(serviceOrigins().defaultPublicOrigin);
  if (!origin) origin = parsePublicGameOrigin(serviceOrigins().productionOrigin);
  services.webSiteHost = origin ? origin->host().toStdString() : std::string();
  return services;
}

namespace {

// The local date of a scheduled deletion. A time the service wrote in a form
// we cannot read still was a success: it is 30 days from now.
DeletionDate localDeletionDate(const std::string& isoUtc) {
  // Three steps, each taken only if the one before gave no valid time: ISO with milliseconds, ISO
  // without them, then 30 days from now.
  QDateTime at = QDateTime::fromString(QString::fromStdString(isoUtc), Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(QString::fromStdString(isoUtc), Qt::ISODate);
  if (!at.isValid()) at = QDateTime::currentDateTimeUtc().addDays(30);
  // The day is taken after the conversion to local time, as it can differ from the UTC day: 23:30
  // UTC on the 4th is 01:30 on the 5th for a user two hours ahead.
  const QDate day = at.toLocalTime().date();
  return DeletionDate{.year = day.year(), .month = day.month(), .day = day.day()};
}

}  // namespace

// Fills only the slots the caller left empty, so an action set beforehand wins. The callbacks hold
// a copy of the account access and a guarded pointer to the widget, because the sheet may use them
// after either has changed.
void ClientShell::installAccountActions(SettingsSheetServices& services, QWidget* over) const {
  const AccountAccess access = accountAccess;
  if (!access.available()) return;
  QPointer<QWidget> anchor(over);
  if (!services.signIn) {
    services.signIn = [access, anchor](std::function<void(bool)> done) {
      // With the widget gone there is nothing to open the sign-in over, so the caller is told "not
      // signed in" instead of being left waiting.
      if (!anchor) return done(false);
      openAccountSignIn(anchor, access, std::move(done));
    };
  }
  if (!services.logOut) services.logOut = access.logout;
  if (!services.deleteAccount && access.deleteAccount) {
    services.deleteAccount = [access](const std::string& password,
                                      std::function<void(std::optional<DeletionDate>)> done) {
      // An empty answer from the account service means the deletion failed and is passed on as
      // empty. A present text means success even when its date cannot be read, so the two cases
      // must not be merged.
      access.deleteAccount(password, [done](std::optional<std::string> at) {
        if (!at) return done(std::nullopt);
        done(localDeletionDate(*at));
      });
    };
  }
}

// Every default here is set only where the caller gave none. That lets a running game supply its
// own online state and banner, while the welcome page calls with nothing and gets the plain
// versions.
SettingsSheet* ClientShell::openSettings(QWidget* over, SettingsSheetServices services) {
  if (!services.signedIn && accountAccess.signedIn) services.signedIn = accountAccess.signedIn;
  if (!services.username && accountAccess.rememberedUsername) services.username = accountAccess.rememberedUsername;
  installAccountActions(services, over);
  if (!services.showBanner) {
    QPointer<QWidget> anchor(over);
    // Used where no game HUD shows the text. Callers speak in seconds and the snack bar in
    // milliseconds, so 4 becomes 4000; a vanished widget drops the message.
    services.showBanner = [anchor](const std::string& text, int seconds) {
      if (anchor) (void)showSnackBar(anchor, QString::fromStdString(text), seconds * 1000);
    };
  }
  if (!services.diag) services.diag = diagnosticPrint();
  if (!services.relayHost) {
    services.relayHost = []() -> std::optional<std::string> {
      // Looked up on each call rather than when the sheet opens, so a host changed through the
      // setter below is seen at once. Empty means no host has been chosen.
      const auto& chosen = netSession().chosenRelayHost();
      return chosen ? std::optional(chosen->text().toStdString()) : std::nullopt;
    };
  }
  if (!services.setRelayHost) {
    services.setRelayHost = [](const std::string& text) { return netSession().setRelayHost(text); };
  }
  return openSettingsSheet(over, *_settings, *_locale, std::move(services));
}

// Connects one game view to the shared settings and gives it the means to open the settings sheet.
// The small callbacks hold the settings by raw pointer and the game by guarded pointer: the
// settings must outlive the game, whereas the game may go first.
void ClientShell::installGameSettings(GameView& game, std::function<void()> leave, std::function<void()> exit) {
  QPointer<GameView> guard(&game);
  game.setHudLayoutStore(
      {.load = [settings = _settings.get()] { return settings->hudLayout(); },
       .save = [settings = _settings.get()](const HudLayoutOffsets& offsets) { settings->setHudLayout(offsets); }});
  game.setUiSettings(_settings.get());
  // The top bar's shield is the same word to the world as the sheet's switch.
  // The switch is the player's word to the world, which decides whether the
  // hero may strike players; the stored choice alone changes nothing there.
  const auto setPvp = [this, guard](bool enabled) {
    // An unchanged value ends here, so a repeated click raises no second notice and sends no
    // second intent to the world.
    if (enabled == _settings->pvpEnabled) return;
    // Stored before the world is asked, so the preference stands even when no world is loaded and
    // the function returns early below.
    _settings->setPvpEnabled(enabled);
    // A server may turn the change down: its acknowledgement is what is announced.
    const bool connected = guard && guard->remote() != nullptr && guard->remote()->connected();
    // The notice needs to know whether a server has a say. A solo game has no remote and counts as
    // not connected.
    pvpToggleNotice().requested(enabled, connected);
    if (!guard || guard->worldRoot() == nullptr) return;
    // The intent names the player's own hero as `local`, and goes through the same runtime queue
    // call whether the switch came from the top bar or from the sheet.
    guard->worldRoot()->runtime().submitIntent(
        sim::SimIntent(sim::SetPvpEnabledIntent{.actorId = "local", .pvpEnabled = enabled}));
  };
  // The getter reads the setting each time it is asked, so the shield follows a change made in the
  // sheet. The same `setPvp` goes to the sheet further down, which keeps both controls on one
  // path.
  game.setPvpPreference([this] { return _settings->pvpEnabled; }, setPvp);
  game.setMinimapSettings(
      {.hudScalePercent = [settings = _settings.get()] { return settings->hudScalePercent(); },
       .minimapSizePercent = [settings = _settings.get()] { return settings->minimapSizePercent(); },
       .stepMinimapSize = [settings = _settings.get()](int steps) { settings->adjustMinimapSize(steps); },
       .autoFollowOnAttack = [settings = _settings.get()] { return settings->autoFollowOnAttack(); },
       .toggleAutoFollowOnAttack = [settings = _settings.get()] { settings->toggleAutoFollowOnAttack(); }});
  game.setLootFilterStore(
      {.read = [settings = _settings.get()] { return settings->lootFilter(); },
       .write = [settings = _settings.get()](const sim::LootFilterConfig& f) { settings->setLootFilter(f); }});
  // Solo and online alike: the docks, the HUD scale and the zoom lay the screen out.
  game.setScreenSettingsSource([settings = _settings.get()] {
    return GameScreenSettings{.touch = settings->scheme() == ControlScheme::mobile,
                              .sidePanes = settings->sidePanes(),
                              .hudScalePercent = settings->hudScalePercent(),
                              .viewZoomPercent = settings->viewZoomPercent()};
  });
  // The opener runs each time the player opens the sheet, so it builds a fresh set of services and
  // copies `leave` and `exit` into it. Moving them out here would leave the second opening without
  // them.
  game.setSettingsOpener([this, guard, setPvp, leave = std::move(leave), exit = std::move(exit)] {
    if (!guard) return;
    SettingsSheetServices services;
    services.online = [guard] { return guard && guard->remote() != nullptr; };
    // Each missing link, whether game, solo world or hero, gives an empty snapshot, so an online
    // game has no local combat status to show. `targetedNow` is always false in this local
    // snapshot.
    services.localCombatStatus = [guard]() -> std::optional<CombatStatusSnapshot> {
      const SoloWorld* world = guard ? guard->soloWorld() : nullptr;
      const sim::HeadlessActor* hero = world != nullptr ? world->hero() : nullptr;
      if (hero == nullptr) return std::nullopt;
      return CombatStatusSnapshot{.combatActive = hero->hasCombatStatus(),
                                  .targetedNow = false,
                                  .combatSecondsLeft = hero->combatStatusSeconds,
                                  .fightSecondsLeft = hero->fightStatusSeconds};
    };
    // Shown in the game's own HUD. It has to be set before `openSettings()` is called, or the
    // snack bar default would take the slot.
    services.showBanner = [guard](const std::string& text, int seconds) {
      if (guard && guard->worldRoot() != nullptr) guard->worldRoot()->hudState().banner.show(text, seconds);
    };
    // `done` runs even when there is no leave function, so the sheet always gets its answer.
    services.leaveGame = [leave](std::function<void()> done) {
      if (leave) leave();
      if (done) done();
    };
    // Without an exit function the slot stays empty instead of holding a callback that does
    // nothing, so the sheet can tell that exit is not offered.
    if (exit) {
      services.exitGame = [exit](std::function<void()> done) {
        exit();
        if (done) done();
      };
    }
    services.openLootFilterDialog = [guard] {
      if (guard) guard->openLootFilter();
    };
    services.setHudLayoutEditing = [](bool editing) { HudLayoutEditing::instance().set(editing); };
    services.playerSetPvpEnabled = setPvp;
    SettingsSheet* sheet = openSettings(guard, std::move(services));
    if (sheet == nullptr) return;
    // The game learns how to ask whether a sheet is open and how to close this one. The guarded
    // pointer turns the close into a no-op once the sheet has been destroyed by another route.
    guard->setSettingsSheet([] { return settingsSheetOpen(); },
                            [shown = QPointer<SettingsSheet>(sheet)] {
                              if (shown) shown->closeSheet();
                            });
    // A closed sheet gives the keyboard back to the world.
    QObject::connect(sheet, &QObject::destroyed, guard, [guard] {
      if (guard) guard->focusWorld();
    });
  });
}

// The callbacks hold the raw view pointer, which stays valid when the owning pointer is returned,
// since only the ownership moves. They belong to a page pushed onto that same view.
std::unique_ptr<RootView> ClientShell::makeRootView() {
  auto root = std::make_unique<RootView>(*_locale);
  WelcomeServices services = welcomeServices();
  services.openSolo = [this, view = root.get()] { openSoloCharacters(*view); };
  services.openMultiplayer = [this, view = root.get()] {
    // Tested when the button is pressed, not when the page is built, so the multiplayer hook may
    // still be set after this function has run.
    if (openMultiplayer) openMultiplayer(*view);
  };
  services.openSettings = [this, view = root.get()] { (void)openSettings(view); };
  root->push(new WelcomePage(_dataFolder, *_settings, *_locale, std::move(services)));
  // From here on a keyring notice has somewhere to appear. One raised earlier is waiting and is
  // shown by the next line.
  _noticeAnchor = root.get();
  showPendingNotice();
  return root;
}

// Builds the character page and, inside its play action, the whole solo game. The callbacks hold
// `view` by reference, so it must outlive the pages. The hooks on the shell that the page depends
// on, such as the account access and the co-op pair, are read here, so they have to be set before
// this is called.
void ClientShell::openSoloCharacters(RootView& view) {
  CharacterSelectPageServices services;
  services.state.list = [this](auto done) {
    // An empty listing hands on the error. Otherwise the readable saves and the ids of the
    // unreadable ones go to the page together, so damaged saves can be told apart from an empty
    // list.
    _saves->listSaves([done](std::optional<SaveListing> listing, SaveError error) {
      if (!listing) return done(std::nullopt, error);
      done(CharacterListResult{std::move(listing->saves), std::move(listing->unreadableIds)}, std::nullopt);
    });
  };
  services.state.remove = [this](const CharacterSave& save, auto done) { _saves->deleteSave(save.id, done); };
  services.create = [this](const CreateCharacterDraft& draft, const std::optional<std::string>& land, auto done) {
    // The save is created first and the chosen land applied afterwards with a second write. With
    // no save, no land, or a land that changed nothing, the first result is final. If the second
    // write fails, the page receives its error and no save.
    _saves->createSave(draft, [this, land, done](std::optional<CharacterSave> save, SaveError error) {
      if (!save || !land || !applyStartingResidence(*save, *land)) return done(save, error);
      _saves->upsertSave(*save, [save, done](SaveError stored) { done(stored ? std::nullopt : save, stored); });
    });
  };
  services.pickResidence = [this, &view](std::function<void(std::optional<std::string>)> answer) {
    // The picker is popped before the answer is given, so a page opened in response lands on top
    // of the character page and is not the one removed.
    auto* picker = new ResidencyPickerPage([&view, answer](std::optional<std::string> land) {
      view.pop();
      answer(land);
    });
    picker->setDataFolder(_dataFolder);
    view.push(picker);
  };
  services.back = [&view] { view.pop(); };
  services.state.account = accountAccess;
  services.openSignIn = [this, &view](std::function<void(bool)> done) { pushSignIn(view, std::move(done)); };
  services.openLeaderboard = [this, &view] { openLeaderboard(view, LeaderboardSource::device); };
  services.settings = _settings.get();
  // The page's state, known once the page is made: a co-op entry keeps it busy.
  auto pageState = std::make_shared<std::weak_ptr<CharacterSelectState>>();
  // Joining by code needs both hooks, one for the room and one for the world. If either is
  // missing, the slot stays empty.
  if (openCoopRoom && enterCoopWorld) {
    services.state.joinCoop = [this, &view](const CharacterSave& save, const std::string& code,
                                            std::function<void(std::optional<std::string>)> done) {
      // Ends any server play state first, since that session's `online()` decides how saves are
      // treated. The solo start below does the same.
      _serverPlay->reset();
      // The world is entered only after the room has opened. An error at this step returns to the
      // page with nothing pushed, so the player can try another code.
      openCoopRoom(save, CoopRole::guest, code, [this, &view, save, done](std::optional<std::string> error) {
        if (error) return done(error);
        enterCoopWorld(view, save, CoopRole::guest, done);
      });
    };
  }
  // `done` is not called when the game starts but when it ends: at once with an error if the save
  // cannot be started, otherwise from `close` or from the co-op world that follows. Calling it
  // earlier would tell the page that play is over.
  services.state.play = [this, &view, pageState](const CharacterSave& save, const std::optional<std::string>&,
                                                 std::function<void(std::optional<std::string>)> done) {
    _serverPlay->reset();
    _session->start(save, [this, &view, done, pageState](std::optional<std::string> error) {
      if (error) return done(error);
      auto start = std::make_shared<SoloStart>();
      if (_session->currentSave) {
        start->heroName = _session->currentSave->name;
        const CharacterWorldState& w = _session->currentSave->world;
        // The rates belong to the character's save, so each character's world runs with its own
        // experience, drop and difficulty values.
        start->rates = sim::WorldRates{
            .xpMultiplier = w.xpMultiplier, .dropRateMultiplier = w.dropRateMultiplier, .difficulty = w.difficulty};
      }
      // Puts back an instance the player was in when the save was written. A failure is only
      // logged, and the world starts without it.
      start->prepareWorld = [this](SoloWorld& world) {
        if (!_session->currentSave) return;
        if (const auto failure = restoreActiveInstance(world.world(), _session->currentSave->world)) {
          qWarning().noquote() << QString::fromStdString(*failure);
        }
      };
      start->restore = [this](sim::HeadlessActor& hero) {
        if (!_session->currentSave) return;
        const CharacterSave& playing = *_session->currentSave;
        // Taken before the save is applied, because that overwrites the hero's position and the
        // world's own start would be lost.
        const double startX = hero.x;
        const double startY = hero.y;
        const std::int64_t startFloor = hero.floorId;
        applyToCharacter(playing, hero, {.online = false, .localHotbarLoaded = _session->localHotbarLoaded});
        // A character that never played starts where the pack's start floor
        // says, not on the sheet's default tile.
        const CharacterWorldState fresh = CharacterWorldState::fresh();
        // All four values must match for the save to count as untouched. With zero play time and
        // the default floor and tile, the hero goes back to the world's start. With zero play time
        // but a different tile, the saved place stands, which keeps a start chosen at creation.
        if (playing.world.playTimeSeconds == 0 && playing.world.floorId == fresh.floorId &&
            playing.world.gridX == fresh.gridX && playing.world.gridY == fresh.gridY) {
          hero.floorId = startFloor;
          hero.x = startX;
          hero.y = startY;
        }
      };
      // Order matters here: the saved monsters go in first, then the restored world is settled,
      // and only then does the session get the callbacks that read from it. A snapshot taken
      // earlier could write the fresh monsters over the stored ones.
      start->worldLoaded = [this](const std::shared_ptr<GameWorldRoot>& root) {
        if (!_session->currentSave) return;
        GameWorldSimBridge& bridge = root->bridge();
        if (bridge.solo() == nullptr) return;
        // The saved monsters replace the fresh ones, less the time their cooldowns ran while away.
        try {
          // No stored snapshot, or an incompatible one, leaves the newly made monsters in place.
          // An exception is logged and the load goes on, so a damaged monster record does not keep
          // the character out.
          if (const auto& stored = _session->currentSave->world.monsterWorld) {
            const std::optional<sim::SavedMonsterWorld> saved = sim::SavedMonsterWorld::fromJson(*stored);
            if (sim::isSavedMonsterWorldCompatible(saved)) bridge.restoreMonsterWorld(*saved);
          }
        } catch (const std::exception& e) {
          qWarning().noquote() << "The saved monsters could not be read:" << e.what();
        }
        settleRestoredWorld(bridge.solo()->world(), kLocalActorId, {.online = false});
        // The session lives longer than the world, and its callbacks are stored in it. A shared
        // pointer there would keep the world alive after the game has closed, so each callback
        // locks this weak one and answers empty once the world is gone.
        std::weak_ptr<GameWorldRoot> weak = root;
        _session->captureMonsterWorld = [weak]() -> std::optional<SheetJson> {
          const auto live = weak.lock();
          if (!live || live->bridge().solo() == nullptr) return std::nullopt;
          // The time comes from the world's own clock, the one its cooldowns are measured by, not
          // from the computer's.
          const std::int64_t now = live->bridge().solo()->world().clock().nowMillis();
          return live->bridge().captureMonsterWorld(now).toJson();
        };
        // The returned pointer is not an owner, and the lock ends with the call. Use it at once
        // and do not store it.
        _session->localWorld = [weak]() -> const sim::HeadlessDungeonState* {
          const auto live = weak.lock();
          return live && live->bridge().solo() != nullptr ? &live->bridge().solo()->world() : nullptr;
        };
        _session->captureDungeonTimeoutRemaining = [weak]() -> std::optional<double> {
          const auto live = weak.lock();
          return live ? live->bridge().activeDungeonTimeoutRemainingSeconds() : std::nullopt;
        };
        // The solo stash is kept with the save. A change is written at once,
        // together with the bag it took from or gave to, in one write.
        bridge.ports().readSoloStash = [this]() -> std::optional<SheetJson> {
          if (!_session->currentSave) return std::nullopt;
          return _session->currentSave->world.soloStash;
        };
        bridge.ports().writeSoloStash = [this, weak](const SheetJson& stash) {
          // A server holds the stash during online play, so nothing from there may be written into
          // the local save.
          if (!_session->currentSave || _serverPlay->online()) return;
          // Put into the save in memory before `persist()` is called, so that one write carries
          // both the new stash and the hero's bag. If the hero is already gone the function stops
          // after this line, and the stash waits in memory for a later write.
          _session->currentSave->world.soloStash = stash;
          const auto live = weak.lock();
          const sim::HeadlessActor* hero =
              live && live->bridge().solo() != nullptr ? live->bridge().solo()->hero() : nullptr;
          if (hero == nullptr) return;
          _session->persist(
              *hero,
              [](std::optional<std::string> failure) {
                if (failure)
                  qWarning().noquote() << "The stash could not be saved:" << QString::fromStdString(*failure);
              },
              SaveSession::Write::now);
        };
      };
      // Each spell id is recorded once: celebrating spell 7 twice leaves a single 7 in the list.
      // Nothing is written here; the list goes to disk with the next save.
      start->spellCelebrated = [this](std::int64_t spellId) {
        if (!_session->currentSave) return;
        std::vector<std::int64_t>& celebrated = _session->currentSave->world.celebratedSpellUnlockIds;
        if (std::find(celebrated.begin(), celebrated.end(), spellId) == celebrated.end()) celebrated.push_back(spellId);
      };
      // The regular save of the hero, without the immediate mode the stash uses. A failure is
      // logged and play continues.
      start->persist = [this](const sim::HeadlessActor& hero) {
        _session->persist(hero, [](std::optional<std::string> failure) {
          if (failure) qWarning().noquote() << "The character could not be saved:" << QString::fromStdString(*failure);
        });
      };
      // The game closes with nothing, or with a co-op request after the
      // player opened a room: then the same save enters the co-op world.
      auto closed = std::make_shared<bool>(false);
      // The single way out of the game. The flag is set before the view is popped, so a second
      // request that arrives while the game is being taken down does nothing.
      auto close = [this, &view, done, closed, pageState](std::optional<CoopLaunchRequest> request) {
        if (*closed) return;
        *closed = true;
        // Copied before `clear()`, because the co-op world needs the save after the session has
        // let go of it.
        std::optional<CharacterSave> playing = _session->currentSave;
        view.pop();
        _session->clear();
        if (request && playing && enterCoopWorld) {
          // Keeps the character page, now visible again, from accepting another action while the
          // co-op world is being entered. `done` travels on to that world and is called from
          // there.
          if (const auto state = pageState->lock()) state->markBusy();
          return enterCoopWorld(view, *playing, request->role, done);
        }
        done(std::nullopt);
      };
      // Leaving by the game's own exit carries no request, so it returns to the character page.
      auto* game = new GameView(_dataFolder, [close] { close(std::nullopt); });
      game->setSoloStart(start);
      // A signed-in administrator's commands work in a world of one's own too.
      if (accountAccess.ensureAdminRoleLoaded)
        game->setAdminRolePorts(accountAccess.ensureAdminRoleLoaded, accountAccess.explainAdminRefusal,
                                accountAccess.isAdministrator);
      lendBootScenery(*game, _dataFolder);
      game->setTargetPortraitFactory([folder = _dataFolder](const TargetPortraitSpec& spec, int side, QWidget* parent) {
        return makeTargetPortraitView(folder, spec, side, parent);
      });
      game->setTouchWalkSource(
          [settings = _settings.get()](bool portrait) { return GameView::touchWalkFromSettings(*settings, portrait); });
      game->setMapEffectSources(
          [settings = _settings.get()] { return settings->lightingEffect(LightingEffect::water); },
          [settings = _settings.get()] { return settings->lightingEffect(LightingEffect::heatHaze); });
      game->setLightingSources([settings = _settings.get()] { return settings->enhancedLightning(); },
                               [settings = _settings.get()](std::string_view id) {
                                 // An id that is not in the table counts as switched off and does
                                 // not dereference a null entry.
                                 const LightingEffectInfo* info = lightingEffectById(id);
                                 return info != nullptr && settings->lightingEffect(info->value);
                               },
                               [](std::string_view cue) { GameSfx::ui(cue); });
      game->setViewZoomSource([settings = _settings.get()] { return settings->viewZoomPercent(); });
      game->setHudScaleSource([settings = _settings.get()] { return settings->hudScalePercent(); });
      game->setDisplaySources([settings = _settings.get()] { return settings->showFps(); },
                              [settings = _settings.get()] { return settings->threatZoomOut(); });
      // Presence starts when the world is on screen rather than when loading begins, and uses the
      // name from the save in play.
      game->setWorldShown([this] {
        if (startPresence && _session->currentSave) startPresence(_session->currentSave->name);
      });
      if (openCoopRoom && enterCoopWorld) {
        QPointer<GameView> guard(game);
        // A co-op room goes through the relay under the account. Refused for
        // want of a sign-in, the sign-in opens over the game and the room is
        // asked for again once it has succeeded; closed without signing in,
        // the start ends quietly.
        auto openSignedIn = [this, access = accountAccess, guard](
                                const CharacterSave& save, CoopRole role, const std::string& code,
                                std::function<void(std::optional<std::string>)> done) {
          // Only the sign-in refusal is handled here, and only while the game exists and accounts
          // are available; any other result goes straight to the caller.
          openCoopRoom(save, role, code, [this, access, guard, save, role, code, done](std::optional<std::string> error) {
            if (!error || *error != kCoopSignInRefusal || !access.available() || !guard) return done(error);
            ensureAccountSignedIn(
                access, [guard] { return !guard.isNull(); },
                [access, guard](std::function<void(bool)> answer) {
                  if (!guard) return answer(false);
                  openAccountSignIn(guard, access, std::move(answer));
                },
                [this, save, role, code, done](bool signedIn) {
                  // An empty text is the agreed sign for "ended without signing in". It differs
                  // from no error, which means the room is open, and callers must test for it
                  // before showing a message.
                  if (!signedIn) return done(std::string());
                  // The second attempt goes directly to `openCoopRoom`, so a second refusal is
                  // reported to the caller and does not open the sign-in again.
                  openCoopRoom(save, role, code, done);
                });
          });
        };
        game->setCoopHost([this, guard, close, openSignedIn] {
          if (!_session->currentSave) return;
          // A host has no code to give, so the text is empty. The answer then has three outcomes:
          // a message is shown, an empty error does nothing, and no error closes the game with a
          // request to enter as host.
          openSignedIn(*_session->currentSave, CoopRole::host, std::string(),
                       [guard, close](std::optional<std::string> error) {
                         if (!guard) return;
                         if (error && !error->empty()) return guard->showMessage(QString::fromStdString(*error));
                         if (!error) close(CoopLaunchRequest{CoopRole::host});
                       });
        });
        // In play of one's own the social panel holds the party and the way
        // into co-op: hosting a room, or joining a friend's by its code.
        game->setSocialPanelFactory([this, guard, close, openSignedIn](QWidget* parent,
                                                                       TopOverlayStateManager& manager) -> QWidget* {
          SocialPanelPorts ports;
          // The device's friends and its relay presence, as in every game.
          if (relaySocial) relaySocial(ports);
          // Set after the relay callback has filled its share, so the values assigned from here on
          // win over anything it put in the same slots.
          ports.playerName = [this]() -> std::string {
            return _session->currentSave ? _session->currentSave->name : std::string("Adventurer");
          };
          ports.mmoMode = [] { return false; };
          ports.mobile = [settings = _settings.get()] { return settings->scheme() == ControlScheme::mobile; };
          // A world of one's own ranks the characters of this device first.
          ports.leaderboard = leaderboardFunctions();
          ports.leaderboardSource = LeaderboardSource::device;
          // The panel is closed before the other screen opens, so the two do not overlap. The
          // manager is held by reference and must outlive the panel.
          ports.events = gameEventsPorts(*_eventMutes, [guard, &manager] {
            manager.close(TopPanel::social);
            if (guard && guard->worldRoot() != nullptr) guard->worldRoot()->openNightReignScreen();
          });
          ports.party = &partyState();
          ports.friendHeal = {.available = [guard] { return guard && guard->friendHealingAvailable(); },
                              .pinned = [guard]() -> std::optional<std::string> {
                                if (!guard) return std::nullopt;
                                return guard->friendHealPinned();
                              },
                              .toggle =
                                  [guard](const std::string& id) {
                                    if (guard) guard->toggleFriendHeal(id);
                                  }};
          // A solo game is never inside a room, so the card is always shown in its default state.
          ports.coop.state = [] { return CoopCardState{}; };
          ports.coop.start = [this, guard, close, openSignedIn](bool host, const std::string& code,
                                                                std::function<void(std::optional<std::string>)> done) {
            if (!guard || !_session->currentSave) return done(std::string("Could not start the co-op world."));
            // The co-op world starts from the save as it stands now.
            guard->persistHero();
            const CoopRole role = host ? CoopRole::host : CoopRole::guest;
            // The typed code is used only by a guest; a host's call ignores it and sends an empty
            // text.
            openSignedIn(*_session->currentSave, role, host ? std::string() : code,
                         [guard, close, role, done](std::optional<std::string> error) {
                           if (!guard) return;
                           // A sign-in left unfinished ends the start quietly.
                           if (error && error->empty()) return done(std::nullopt);
                           if (error) return done(error);
                           // Success does not call `done`: the game closes, and this panel goes
                           // with it.
                           close(CoopLaunchRequest{role});
                         });
          };
          ports.close = [&manager] { manager.close(TopPanel::social); };
          return new SocialPanel(std::move(ports), parent);
        });
      }
      {
        QPointer<GameView> leaving(game);
        // Leaving runs through the game's own leave scope, with a null scope if the game is
        // already gone. No exit function is passed, so this sheet leaves only to the character
        // page.
        installGameSettings(*game, [leaving] {
          LeaveGameScope::leave(leaving ? &leaving->leaveScope() : nullptr, !leaving.isNull(), diagnosticPrint());
        });
      }
      view.push(game);
      // Last on purpose: the start data, sources and factories above must be in place before the
      // boot uses them, and the game must already be in the view.
      game->boot();
    });
  };
  // The page is made after the play action that needs its state, so the shared box is filled right
  // after this line. It holds a weak pointer and does not keep the state alive once the page is
  // gone.
  auto* page = new CharacterSelectPage(CharacterSelectMode::solo, std::move(services));
  *pageState = page->state().weak_from_this();
  view.push(page);
}

// Answers false straight away when accounts are not available, without pushing a page, so callers
// need not check first.
void ClientShell::pushSignIn(RootView& view, std::function<void(bool)> done) {
  if (!accountAccess.available()) return done(false);
  // The page may leave by a sign-in or by its back button; `done` runs once.
  auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
  auto finish = [answer](bool signedIn) {
    // The function is moved out of the shared box before it runs, so a second finish, even one
    // raised from inside `done`, finds the box empty and returns.
    if (!*answer) return;
    auto f = std::move(*answer);
    *answer = nullptr;
    f(signedIn);
  };
  auto* page = new MultiplayerAuthPage(
      accountAccess.authServices(),
      [&view, finish] {
        // Popped first, so a page that `done` pushes is not the one removed. The back button's
        // callback below keeps the same order.
        view.pop();
        finish(true);
      },
      [&view, finish] {
        view.pop();
        finish(false);
      });
  page->setSoundSettings(settings());
  view.push(page);
  QPointer<MultiplayerAuthPage> guard(page);
  const AccountAccess access = accountAccess;
  // The remembered login may become available only after the page has been shown, and perhaps
  // closed again; hence the guarded pointer and the copy of the account access.
  access.ready([guard, access] {
    if (guard && access.rememberedUsername && access.rememberLogin) {
      guard->setRemembered(access.rememberedUsername(), access.rememberLogin());
    }
  });
}

// Shared by the leaderboard page and the solo game's social panel. The sign-in test uses a copy of
// the account access, while the device list reads the repository through the shell and so needs it
// alive.
LeaderboardFunctions ClientShell::leaderboardFunctions() {
  LeaderboardFunctions functions;
  const AccountAccess access = accountAccess;
  // A missing `signedIn` callback counts as signed out.
  functions.isSignedIn = [access] { return access.signedIn && access.signedIn(); };
  functions.fetchGlobal = fetchGlobalLeaderboard;
  functions.loadDevice = [this](LoadDone<std::vector<LeaderboardCandidate>> done) {
    _saves->listSaves([done](std::optional<SaveListing> listing, SaveError error) {
      if (!listing) return done(std::nullopt, error);
      done(leaderboardCandidatesOf(listing->saves), std::nullopt);
    });
  };
  functions.now = utcNow;
  return functions;
}

void ClientShell::openLeaderboard(RootView& view, LeaderboardSource source) {
  view.push(new LeaderboardPage(source, leaderboardFunctions(), accountAccess, [&view] { view.pop(); }));
}

// The mutes are passed as a pointer, so they must outlive the ports. Both status callbacks read
// the shared Night Reign state on each call, and so follow it without being made again.
GlobalEventsPorts gameEventsPorts(GlobalEventMutes& mutes, std::function<void()> openNightReign) {
  return GlobalEventsPorts{.mutes = &mutes,
                           .activeRun = []() -> std::optional<std::string> {
                             const NightReignState& state = nightReignState();
                             if (!state.run()) return std::nullopt;
                             return nightReignHudLabel(state);
                           },
                           .schedule = []() -> std::optional<sim::NightReignScheduleState> {
                             const NightReignState& state = nightReignState();
                             // Empty until a status has arrived, so that the panel can tell "not
                             // known yet" from a real countdown of zero.
                             if (!state.hasStatus()) return std::nullopt;
                             return sim::NightReignScheduleState{.phase = state.phase(),
                                                                 .secondsUntilStart = state.secondsUntilStart()};
                           },
                           .nightReign = &nightReignState(),
                           .openNightReign = std::move(openNightReign)};
}

// Passes the game two factories instead of two widgets, so each use makes a new widget owned by
// the given parent. The folder is copied because the factories may run after the caller's string
// is gone.
void lendBootScenery(GameView& game, const std::string& dataFolder) {
  game.setBootScenery(BootScenery{
      .backdrop = [dataFolder](QWidget* parent) -> QWidget* { return new WelcomeScreenBackground(dataFolder, parent); },
      .title = [](QWidget* parent) -> QWidget* { return new QuillmoorTitle(118, 16, true, parent); }});
}

}  // namespace quill::client
