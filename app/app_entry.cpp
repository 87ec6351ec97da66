// The exported entry of the `app` library.
#include "app/app_entry.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_shell.h"
#include "audio/game_audio.h"
#include "app/online_flow.h"
#include "app/test_driver/gui_stall_trace.h"
#include "app/test_driver/test_hooks.h"
#include "client/core/host_policy.h"
#include "client/ui/theme.h"
#include "net/net_session.h"
#include "net/sim_session.h"
#include "save/hotbar_local_store.h"
#include "save/coop_room_link.h"
#include "save/coop_session.h"

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace {

// The arguments after the program path; the application reads none of them.
std::vector<std::string>& commandLine() {
  static std::vector<std::string> arguments;
  return arguments;
}

#if defined(__linux__)
// The toolkit aborts the process when its display server cannot be reached,
// so the X server is asked first through libxcb, which the toolkit's own
// platform plugin loads anyway; the program then exits 1 with a clear line.
bool xDisplayReachable() {
  void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (xcb == nullptr) return true;  // the toolkit will report it itself
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool reachable = true;
  if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
    void* connection = connect(nullptr, nullptr);
    reachable = connection != nullptr && hasError(connection) == 0;
    // A reachable connection stays open for the life of the process: an X
    // server whose last client leaves resets itself, and the toolkit's own
    // connection, made a moment later, would meet the server mid-reset. It is
    // kept where it can be found (volatile, so the store is not dropped as
    // never read): held on purpose, not lost.
    [[maybe_unused]] static void* volatile keptOpen = nullptr;
    if (reachable) {
      keptOpen = connection;
      return true;
    }
    if (connection != nullptr) disconnect(connection);
  }
  dlclose(xcb);
  return reachable;
}

bool waylandDisplayReachable(const char* display) {
  if (display[0] == '/') return std::filesystem::exists(display);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && std::filesystem::exists(std::filesystem::path(runtime) / display);
}
#endif

// Empty when a window can be opened, else why not.
std::string displayProblem() {
#if defined(__linux__)
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string wanted = platform != nullptr ? platform : "";
  const bool wantsX = wanted.empty() || wanted.find("xcb") != std::string::npos;
  const bool wantsWayland = wanted.empty() || wanted.find("wayland") != std::string::npos;
  if (!wantsX && !wantsWayland) return {};  // offscreen, vnc and the like need no display server
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wantsWayland && wayland != nullptr && *wayland != '\0' && waylandDisplayReachable(wayland)) return {};
  const char* x = std::getenv("DISPLAY");
  if (wantsX && x != nullptr && *x != '\0') {
    if (xDisplayReachable()) return {};
    return std::string("the display \"") + x + "\" cannot be reached";
  }
  if (wantsWayland && wayland != nullptr && *wayland != '\0') {
    return std::string("the Wayland display \"") + wayland + "\" cannot be reached";
  }
  return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
#else
  return {};
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quillmoor_app_run(const char* dataFolder, int argc,
                                                                        const char* const* argv,
                                                                        const QuillRunnerHooks* hooks) {
  commandLine().assign(argv, argv + argc);
  if (const std::string problem = displayProblem(); !problem.empty()) {
    std::fprintf(stderr, "quillmoor: cannot create the window: %s\n", problem.c_str());
    return 1;
  }
  // The toolkit sees only the program name, so no player argument is taken as a toolkit option.
  static int qtArgc = 1;
  static char programName[] = "quillmoor";
  static char* qtArgv[] = {programName, nullptr};
  quill::client::TracedApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("quillmoor"));
  QApplication::setOrganizationName(QStringLiteral("Quillmoor"));
  QApplication::setApplicationDisplayName(QStringLiteral("Quillmoor"));

  const std::string data = dataFolder != nullptr ? dataFolder : "data";
  quill::client::theme::registerBundledFonts(QString::fromStdString(data));
  quill::client::theme::applyTheme(app);
  // The program file carries the same picture as its icon group 101 on Windows;
  // the windows take it from here on every platform.
  if (const QImage icon(QString::fromStdString(data + "/assets/images/ui/app_icon.png")); !icon.isNull()) {
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
  }

  quill::client::ClientShell shell({.dataFolder = data});
  shell.start();
  // Music, ambience and effects; silent without a sound device.
  quill::audio::GameMusic::boot(shell.settings(), data);
  // The simulation link exists from the start, with the stored host loaded.
  quill::client::SimSession& link = quill::client::simSession(&shell.preferences());
  // The peer session, with the stored relay host loaded; it tells who holds
  // the world from the link and the server play session.
  quill::client::netSession(&shell.preferences())
      .bindSimulationLink(&link, [&shell] { return shell.serverPlay().online(); });
  struct PeerSessionUnbind {
    ~PeerSessionUnbind() { quill::client::netSession().bindSimulationLink(nullptr, nullptr); }
  } const unbindPeerSession;
  // Plain connections go to loopback, and to the hosts an operator named in
  // the settings file or on the command line (a server on their own network).
  {
    const std::string stored = shell.preferences().getString(quill::client::kPlainHostsPreferenceKey).value_or("");
    std::vector<QString> plain = quill::client::parsePlainHostList(QString::fromStdString(stored));
    for (const QString& host : quill::client::plainHostsOfArguments(commandLine())) {
      if (std::find(plain.begin(), plain.end(), host) == plain.end()) plain.push_back(host);
    }
    quill::client::setAllowedPlainHosts(std::move(plain));
  }
  // A local or private server is named explicitly; only an origin the client
  // may send passwords to is taken (https, or http on loopback or an allowed host).
  std::optional<QUrl> accountOrigin;
  if (const char* named = std::getenv("QUILLMOOR_ACCOUNT_ORIGIN"); named != nullptr && *named != '\0') {
    const auto parsed = quill::client::parsePublicGameOrigin(QString::fromLocal8Bit(named));
    if (parsed && quill::client::isTrustedGameOrigin(*parsed)) {
      accountOrigin = parsed;
    } else {
      std::fprintf(stderr,
                   "quillmoor: QUILLMOOR_ACCOUNT_ORIGIN is not an https origin (or http on loopback); ignored\n");
    }
  }
  quill::client::OnlineFlow online(shell, link, accountOrigin);
  shell.openMultiplayer = [&online](quill::client::RootView& view) { online.open(view); };
  // Co-op rooms through the relay: a player hosts a world of their own save
  // and friends on other machines join it by the room's code.
  const std::unique_ptr<quill::client::CoopSession> coop =
      quill::client::makeCoopSession(shell, online.coopRoomOpener());
  quill::client::installCoopEntry(shell, online, *coop);
  // The co-op session goes before the flow: the flow must not reach it then.
  struct CoopDetach {
    quill::client::OnlineFlow& flow;
    ~CoopDetach() { flow.setCoopSession(nullptr); }
  } const detach{online};
  std::unique_ptr<quill::client::RootView> root = shell.makeRootView();
  if (root == nullptr) return 1;
  if (hooks != nullptr && hooks->windowCreated != nullptr) {
    hooks->windowCreated(hooks->context, reinterpret_cast<void*>(root->winId()));
  }
  if (hooks != nullptr && hooks->systemThemeChanged != nullptr) {
    root->onSystemThemeChanged = [hooks, view = root.get()] {
      hooks->systemThemeChanged(hooks->context, reinterpret_cast<void*>(view->winId()));
    };
  }
  // Every hook of the tests, each asleep unless its environment asks for it.
  quill::client::installTestHooks(*root);
  root->showWhenReady();
  return app.exec() == 0 ? 0 : 1;
}
