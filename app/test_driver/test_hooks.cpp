#include "app/test_driver/test_hooks.h"

#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/root_view.h"
#include "app/test_driver/observer.h"
#include "app/test_driver/solo_walk_probe.h"
#include "app/test_driver/test_driver.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"

namespace quill::client {

void installTestHooks(RootView& root) {
  // Report the window once its first frame is drawn, then close it.
  if (std::getenv("QUILL_APP_TEST_CLOSE_AFTER_FIRST_FRAME") != nullptr) {
    root.onFirstFrame = [view = &root] {
      const QRect g = view->geometry();
      std::printf("quillmoor window title=\"%s\" geometry=%dx%d+%d+%d visible=%d icon=%d\n",
                  view->windowTitle().toUtf8().constData(), g.width(), g.height(), g.x(), g.y(),
                  view->isVisible() ? 1 : 0, view->windowIcon().isNull() ? 0 : 1);
      std::fflush(stdout);
      view->close();
    };
  }
  // For looking at the screen: after a delay, the window is saved as a picture and closed.
  if (const char* shot = std::getenv("QUILL_APP_TEST_SCREENSHOT")) {
    const QString path = QString::fromLocal8Bit(shot);
    QTimer::singleShot(1500, &root, [view = &root, path] {
      view->grab().save(path);
      view->close();
    });
  }
  // The end-to-end hook: play solo as a player does, walk and take a stair.
  if (std::getenv("QUILL_APP_TEST_SOLO_WALK") != nullptr) startSoloWalkProbe(root);
  // For binding by hand: the hotbar's bind popup opens for this id once the
  // world is up, as the bag or the spellbook would open it.
  if (const char* bind = std::getenv("QUILL_APP_TEST_BIND_POPUP"); bind != nullptr && std::atoll(bind) > 0) {
    const std::int64_t id = std::atoll(bind);
    auto* timer = new QTimer(&root);
    timer->setInterval(500);
    QObject::connect(timer, &QTimer::timeout, &root, [view = &root, timer, id] {
      for (GameView* game : view->findChildren<GameView*>()) {
        if (game->objectName() != QStringLiteral("game-view") || !game->isVisible() ||
            game->heroControls() == nullptr || game->worldRoot() == nullptr) {
          continue;
        }
        game->worldRoot()->openHotbarBindPopup(id, hotbarSlotViewOf(id, nullptr).name);
        timer->stop();
        return;
      }
    });
    timer->start();
  }
  installTestDriver(root);
  // What the player sees, for the tests that play by keys and clicks from outside.
  installObserver(root);
}

}  // namespace quill::client
