#pragma once
// What the game's tests share: keys as the game widget hands them over and a
// picture of a world root drawn through the real painter.
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <string>

#include "client/l10n/l10n.h"

#include "components/game/world/world_root.h"
#include "engine/events/keyboard.h"
#include "sim/core/clock.h"
#include "sim/core/timestamp.h"
#include "tests/engine/qt/painted_frame.h"

namespace quill::client::testsupport {

inline engine::KeyEvent press(engine::LogicalKey key) {
  return engine::KeyEvent{engine::KeyEventType::down, key, {}};
}

// The digit key 1 to 9 of the number row (the menus' choices by number).
inline engine::LogicalKey digit(int n) {
  return static_cast<engine::LogicalKey>(static_cast<std::uint32_t>(engine::LogicalKey::digit1) + (n - 1));
}

// A wall clock that stands at 12:30 UTC on a day of 2026. Pictures of the
// world are read where the chat lines stand, and the world posts a notice
// there at set real hours (the Night Reign's enlistment, the quarter hour
// before each start every ninety minutes); at half past twelve the next
// start is an hour away, so a picture is the same whenever the tests run.
inline const sim::Clock& pictureClock() {
  static const sim::ManualClock clock(sim::timestampFromMillis(1'780'317'000'000));
  return clock;
}

// One frame of the root at 320 x 180 over black, laid out and mounted on the
// first call so that later frames see the state the earlier ones left.
inline QImage renderRoot(GameWorldRoot& root) {
  if (!root.hasLayout()) {
    root.onGameResize(engine::Vector2(320, 180));
    (void)root.load();
    root.mount();
  }
  return engine::testing::paintedFrame(root, QSize(320, 180), Qt::black);
}

// One of the shipped translation tables put in place for as long as it lives;
// English again afterwards. An empty table when the file cannot be read, which
// the tests that use it notice as English left in their texts.
class ShippedLanguage {
 public:
  ShippedLanguage(const std::string& dataFolder, const char* code) {
    L10nTable table;
    QFile file(QString::fromStdString(dataFolder) + "/assets/l10n/" + code + ".json");
    if (file.open(QIODevice::ReadOnly)) {
      const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
      for (auto it = object.begin(); it != object.end(); ++it) table.emplace_back(it.key(), it.value().toString());
    }
    L10n::install(QString::fromLatin1(code), table);
  }
  ~ShippedLanguage() { L10n::install(QStringLiteral("en"), {}); }
  ShippedLanguage(const ShippedLanguage&) = delete;
  ShippedLanguage& operator=(const ShippedLanguage&) = delete;
  // The table's entry, through the same lookup the game uses.
  [[nodiscard]] static std::string entry(const char* english) {
    return L10n::tr(QString::fromUtf8(english)).toStdString();
  }
};

}  // namespace quill::client::testsupport
