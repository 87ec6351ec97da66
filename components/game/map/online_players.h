#pragma once
// Who is online, as the minimap's players chip lists them: the hero first
// named by its own name, then everyone the client knows of (the server's
// roster online, the world's other players in a world of one's own), sorted
// by name without regard to case. The list is bounded: it comes from a peer.
//
// `OnlinePlayersList` is the chip's drop-down: a header with the count and
// one row per player with its level, and a "Message" button on every row but
// the hero's; a click outside it closes it.
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/protocol/wire_json.h"

namespace quill::sim {
class HeadlessActor;
class HeadlessDungeonState;
}  // namespace quill::sim

namespace quill::client {

struct OnlinePlayer {
  std::string name;
  std::int64_t level = 1;
  bool operator==(const OnlinePlayer&) const = default;
};

class OnlinePlayers {
 public:
  // A roster longer than this is cut; a name longer than kMaxNameBytes too.
  static constexpr std::size_t kMaxPlayers = 512;
  static constexpr std::size_t kMaxNameBytes = 48;

  // The hero's trimmed name, or "You" when it has none.
  [[nodiscard]] static std::string localName(const sim::HeadlessActor* hero);
  // The roster entries of a server snapshot: "name" trimmed ("Adventurer"
  // when missing or blank), "level" truncated (1 when missing).
  [[nodiscard]] static std::vector<OnlinePlayer> fromRoster(const std::vector<sim::wire::Json>& entries);
  // Every player of the world but the hero.
  [[nodiscard]] static std::vector<OnlinePlayer> fromWorld(const sim::HeadlessDungeonState& world,
                                                           const std::string& heroActorId);
  // The hero and the others, sorted by name without regard to case.
  [[nodiscard]] static std::vector<OnlinePlayer> roster(const OnlinePlayer& hero, std::vector<OnlinePlayer> others);
  // Whether a row is the hero's (names compared without regard to case):
  // such a row offers no message.
  [[nodiscard]] static bool isHero(const OnlinePlayer& row, const std::string& heroName);
};

class OnlinePlayersList final : public QWidget {
 public:
  static constexpr int kWidth = 220;
  static constexpr int kMaxHeight = 320;

  // Covers `parent`; `message` starts a private message to a name.
  OnlinePlayersList(QWidget* parent, std::function<void(const std::string& name)> message);
  // Shows the roster with its panel's top-right corner at `anchor` (in the
  // parent's coordinates), or rebuilds it in place when already shown.
  void showAt(QPoint anchor, const std::vector<OnlinePlayer>& players, const std::string& heroName);
  void setPlayers(const std::vector<OnlinePlayer>& players, const std::string& heroName);
  [[nodiscard]] QWidget* panel() const { return _panel; }
  [[nodiscard]] const std::vector<OnlinePlayer>& players() const { return _players; }
  // Told when the list closes (by a click outside or a message started).
  std::function<void()> closed;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void close();
  void rebuild();

  std::function<void(const std::string&)> _message;
  QFrame* _panel = nullptr;
  QWidget* _rows = nullptr;
  std::vector<OnlinePlayer> _players;
  std::string _heroName;
  QPoint _anchor;
};

}  // namespace quill::client
