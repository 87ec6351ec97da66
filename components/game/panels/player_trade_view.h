#pragma once
// The player trade over the game: the invitation banner across the top
// ("Ada wants to trade", Decline, Accept) and the trade window under it (the
// hero's offerable bag on the left, the partner's offer on the right, the
// gold row with its dialog, the confirm button). Each is a small widget over
// its own box, so the world around it keeps its taps. Thin: every rule is
// the trade state's; this draws it and sends its taps and keys there.
#include <QImage>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/shown_controls.h"
#include "components/game/panels/player_trade_state.h"

namespace quill::client {

class PlayerTradeView final : public QWidget, public ShownControls {
 public:
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  enum class Part { inviteBanner, panel };

  PlayerTradeView(Part part, PlayerTradeState& state, QWidget* parent);
  ~PlayerTradeView() override;

  // Shows or hides itself as the state says, over its box of the parent.
  void follow();
  [[nodiscard]] Part part() const { return _part; }
  [[nodiscard]] bool goldDialogOpen() const { return _goldDialog; }

  [[nodiscard]] QRectF controlRect(const std::string& name) const;
  // What the pointer resting there is told; empty where nothing speaks.
  [[nodiscard]] QString tooltipAt(QPointF point) const;
  // The box the part stands in for a parent of that size; empty while it shows nothing.
  [[nodiscard]] QRect boxFor(const QSize& parent) const;

  // Hands the keyboard back to the world once the gold dialog is done.
  std::function<void()> releaseKeys;
  // A key that reaches the window while no dialog is open, handed to the
  // world; true when the world took it.
  std::function<bool(QKeyEvent*)> passKey;
  // After each change of the session, once the window follows it.
  std::function<void()> sessionChanged;

  static constexpr double kPanelWidth = 360;
  static constexpr double kPanelMaxHeight = 420;
  static constexpr double kSlot = 36;

  // Tests look inside through these.
  [[nodiscard]] const std::string& goldText() const { return _goldText; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Control {
    QRectF rect;
    std::string name;
    std::function<void()> tap;
    bool enabled = true;
  };
  void paintAll(class QPainter& p);
  void paintBanner(class QPainter& p);
  void paintPanel(class QPainter& p);
  double paintColumn(class QPainter& p, const QRectF& r, const QString& title,
                     const std::vector<sim::HeadlessInventoryEntry>& slots, bool own, bool locked);
  void paintGoldDialog(class QPainter& p, const QRectF& r);
  void openGoldDialog();
  void closeGoldDialog(bool offer);

  Part _part;
  PlayerTradeState& _state;
  Notifier::ListenerId _listener = 0;
  std::vector<Control> _controls;
  bool _goldDialog = false;
  std::string _goldText;
  double _scroll = 0;
  // The box the two columns scroll in, as last painted.
  QRectF _columns;
  double _scrollMax = 0;
  // An enhanced item on either side breathes while the panel shows it: its
  // glow's phase is the panel's clock, and the clock asks for frames.
  QTimer _pulse;
  std::int64_t _shownAtMs = 0;
  bool _pulsing = false;
};

}  // namespace quill::client
