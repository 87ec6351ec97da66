#pragma once
// The card over the game that celebrates the oldest waiting upgrade: the
// item, its level and stat before and after, how many more wait, and one
// button (or Enter) to go on. Hidden while nothing waits.
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "components/game/forge/upgrade_success.h"

namespace quill::client {

class UpgradeSuccessOverlay final : public QWidget {
 public:
  UpgradeSuccessOverlay(UpgradeSuccessState& state, QWidget* parent);
  ~UpgradeSuccessOverlay() override;
  [[nodiscard]] QRectF buttonRect() const;
  // Shows, hides and raises itself as the queue changes.
  void sync();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] QRectF card() const;
  UpgradeSuccessState& _state;
  QTimer _poll;
  std::uint64_t _shown = ~0ULL;
  qint64 _cardUpAtMs = 0;
};

}  // namespace quill::client
