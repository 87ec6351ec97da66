// The exported entry of the `app` library.
#include "app/app_entry.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_shell.h"
#include "app/ui/theme.h"

namespace {

// The arguments after the program path; the application reads none of them.
std::vector<std::string>& commandLine() {
  static std::vector<std::string> arguments;
  return arguments;
}

bool displayAvailable() {
#if defined(__linux__)
  if (std::getenv("QT_QPA_PLATFORM") != nullptr) return true;
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
#else
  return true;
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quillmoor_app_run(const char* dataFolder, int argc,
                                                                        const char* const* argv,
                                                                        const QuillRunnerHooks* hooks) {
  commandLine().assign(argv, argv + argc);
  if (!displayAvailable()) {
    std::fprintf(stderr, "quillmoor: cannot create the window: no display\n");
    return 1;
  }
  // The toolkit sees only the program name, so no player argument is taken as a toolkit option.
  static int qtArgc = 1;
  static char programName[] = "quillmoor";
  static char* qtArgv[] = {programName, nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("quillmoor"));
  QApplication::setOrganizationName(QStringLiteral("Quillmoor"));
  QApplication::setApplicationDisplayName(QStringLiteral("Quillmoor"));

  const std::string data = dataFolder != nullptr ? dataFolder : "data";
  quill::client::theme::registerBundledFonts(QString::fromStdString(data));
  quill::client::theme::applyTheme(app);

  quill::client::ClientShell shell({.dataFolder = data});
  shell.start();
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
  // The test hook: report the window once its first frame is drawn, then close it.
  if (std::getenv("QUILL_APP_TEST_CLOSE_AFTER_FIRST_FRAME") != nullptr) {
    root->onFirstFrame = [view = root.get()] {
      const QRect g = view->geometry();
      std::printf("quillmoor window title=\"%s\" geometry=%dx%d+%d+%d visible=%d\n",
                  view->windowTitle().toUtf8().constData(), g.width(), g.height(), g.x(), g.y(),
                  view->isVisible() ? 1 : 0);
      std::fflush(stdout);
      view->close();
    };
  }
  // A second hook for looking at the screen: after a delay, the window is saved as a picture and closed.
  if (const char* shot = std::getenv("QUILL_APP_TEST_SCREENSHOT")) {
    const QString path = QString::fromLocal8Bit(shot);
    QTimer::singleShot(1500, root.get(), [view = root.get(), path] {
      view->grab().save(path);
      view->close();
    });
  }
  root->showWhenReady();
  return app.exec() == 0 ? 0 : 1;
}
