#include "app/app_shell.h"

#include "components/game/game_view.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QLocale>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

#include "app/core/service_origins.h"
#include "app/ui/theme.h"
#include "app/update/store_update.h"
#include "components/ui/welcome/welcome_page.h"
#include "imports/catalog_bootstrap.h"
#include "sim/core/asset_bundle.h"

namespace quill::client {

bool launchExternalUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  return parsed.isValid() && QDesktopServices::openUrl(parsed);
}

ClientShell::ClientShell(ShellOptions options)
    : _dataFolder(std::move(options.dataFolder)), _preferences(std::move(options.preferences)) {
  if (!_preferences) _preferences = std::make_unique<QSettingsPreferences>();
}

ClientShell::~ClientShell() {
  if (&GameLocale::instance() == _locale.get()) GameLocale::setInstance(nullptr);
}

std::string ClientShell::readTextAsset(const std::string& path) const {
  QFile file(QString::fromStdString(_dataFolder + "/" + path));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(path + ": " + file.errorString().toStdString());
  return file.readAll().toStdString();
}

std::string ClientShell::loadBuildVersion() const {
  try {
    return buildVersionFromManifest(readTextAsset("assets/build_version.txt"));
  } catch (const std::exception&) {
    return "Unknown";
  }
}

void ClientShell::start() {
  // Notifications of the store are delivered after the next frame: a zero
  // timer runs once the event loop has painted what is pending.
  _settings = std::make_unique<GameUiSettings>(
      *_preferences, [](std::function<void()> task) { QTimer::singleShot(0, std::move(task)); });

  GameLocaleServices services;
  services.preferences = _preferences.get();
  services.deviceLocaleTag = [] {
    const QStringList languages = QLocale::system().uiLanguages();
    return (languages.isEmpty() ? QLocale::system().name() : languages.front()).toStdString();
  };
  services.readTextAsset = [this](const std::string& path) { return readTextAsset(path); };
  services.loadFont = [this](const std::string&, const std::string& path) {
    const QString file = QString::fromStdString(_dataFolder + "/" + path);
    if (!theme::registerFontFile(file)) throw std::runtime_error("cannot load " + path);
  };
  services.debugLog = [](const std::string& line) { qDebug().noquote() << QString::fromStdString(line); };
  _locale = std::make_unique<GameLocale>(std::move(services));
  GameLocale::setInstance(_locale.get());
  _locale->boot();

  // The content catalogs load after the first page is up, not awaited: a
  // failure is reported and the next caller of the loader tries again.
  sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(_dataFolder));
  QTimer::singleShot(0, [] {
    try {
      sim::CatalogBootstrap::ensureLoaded();
    } catch (const std::exception& error) {
      qWarning().noquote() << "Content catalogs failed to load:" << error.what();
    }
  });
}

WelcomeServices ClientShell::welcomeServices() const {
  WelcomeServices services;
  services.launchExternalUrl = [](const std::string& url, std::function<void(bool)> done) {
    done(launchExternalUrl(url));
  };
  services.loadBuildVersion = [this](std::function<void(std::string)> done) { done(loadBuildVersion()); };
  services.fetchLatestReleasedBuild = [](BuildCallback done) { fetchLatestReleasedBuild(std::move(done)); };
  services.requestClientUpdate = [](StoreUpdatePlatform platform, std::function<void(StoreUpdateStatus)> done) {
    requestClientUpdate(platform, desktopStoreUpdateServices(), std::move(done));
  };
  const auto origin = parsePublicGameOrigin(serviceOrigins().defaultPublicOrigin);
  services.webSiteHost = origin ? origin->host().toStdString() : std::string();
  return services;
}

std::unique_ptr<RootView> ClientShell::makeRootView() {
  auto root = std::make_unique<RootView>(*_locale);
  WelcomeServices services = welcomeServices();
  // Solo play goes straight into the world until the character screens exist;
  // leaving the game returns to the title.
  services.openSolo = [view = root.get(), data = _dataFolder] {
    auto* game = new GameView(data, [view] { view->pop(); });
    view->push(game);
    game->boot();
  };
  root->push(new WelcomePage(_dataFolder, *_settings, *_locale, std::move(services)));
  return root;
}

}  // namespace quill::client
