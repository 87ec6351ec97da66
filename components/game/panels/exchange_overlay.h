#pragma once
// An exchange desk's window: what the hero gives (three of one kind), what
// the hero gets (one of another of the same family), how many times, and
// the exchange itself, which is the desk's story answer sent to the world.
// `ExchangeOverlayState` holds the desk and the choices (Qt-free); the
// widget draws them and sends its taps and keys there.
#include <QImage>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "sim/protocol/messages_quest.h"

namespace quill::sim {
struct ExchangeDesk;
struct ExchangeOffer;
}  // namespace quill::sim

namespace quill::client {

class ExchangeOverlayState final : public Notifier {
 public:
  static constexpr std::int64_t kMaxAmount = 999;
  // Every desk takes three of the one kind for one of the other.
  static constexpr std::int64_t kRatio = 3;

  // Opens the desk of the NPC; nothing for an NPC that keeps none, or an empty one.
  void open(const std::string& npcId);
  void close();
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] const std::string& npcId() const { return _npcId; }
  [[nodiscard]] const sim::ExchangeDesk* desk() const;
  [[nodiscard]] const sim::ExchangeOffer* offer() const;
  [[nodiscard]] const std::optional<std::int64_t>& giveClassId() const { return _give; }
  [[nodiscard]] const std::optional<std::int64_t>& getClassId() const { return _get; }
  [[nodiscard]] std::int64_t amount() const { return _amount; }
  void selectGive(std::int64_t classId);
  void selectGet(std::int64_t classId);
  void setAmount(std::int64_t amount);
  [[nodiscard]] std::int64_t maxAmount(std::int64_t held) const;
  // Sends the chosen exchange; false when a choice or the handler is missing.
  bool exchange();
  // How an exchange leaves; set by the world.
  std::function<void(const sim::StoryChoiceIntent&)> onSubmit;

 private:
  void pickGive(std::int64_t classId);

  bool _open = false;
  std::string _npcId;
  std::optional<std::int64_t> _give;
  std::optional<std::int64_t> _get;
  std::int64_t _amount = 1;
};

class ExchangeOverlay final : public QWidget {
 public:
  struct Ports {
    ExchangeOverlayState* state = nullptr;
    std::string dataFolder;
    // The NPC's name over the desk.
    std::function<std::string(const std::string& npcId)> title;
    // How many of an item class the hero's bag holds.
    std::function<std::int64_t(std::int64_t classId)> held;
    std::function<void()> closed;
    std::function<bool()> inReach;
  };

  ExchangeOverlay(Ports ports, QWidget* parent);
  ~ExchangeOverlay() override;

  void openDesk(const std::string& npcId);
  void closeDesk();
  [[nodiscard]] bool isDeskOpen() const { return isVisible(); }
  [[nodiscard]] QRectF controlRect(const std::string& name) const;
  // What the pointer resting there is told: a tile's item name; empty elsewhere.
  [[nodiscard]] QString tooltipAt(QPointF point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Control {
    QRectF rect;
    std::string name;
    std::function<void()> tap;
    bool enabled = true;
    std::string tooltip;
  };
  void paintAll(class QPainter& p);
  void paintTile(class QPainter& p, const QRectF& r, std::int64_t classId, bool selected, bool dimmed,
                 const std::string& badge);
  [[nodiscard]] const QImage* itemImage(std::int64_t classId);
  // Keeps the amount field in step with the state's amount.
  void syncAmountText();

  Ports _ports;
  std::vector<Control> _controls;
  std::map<std::int64_t, QImage> _images;
  std::string _amountText = "1";
  Notifier::ListenerId _listener = 0;
  QTimer* _reach = nullptr;
};

}  // namespace quill::client
