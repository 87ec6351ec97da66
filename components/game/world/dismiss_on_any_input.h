#pragma once
// Dismisses a celebration on any key or tap: every key-down the application
// sees while it lives, and a press on the watched widget beside its own
// buttons, call `dismiss`.
// The key is never taken: it still reaches the game and its other handlers.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace quill::client {

class DismissOnAnyInput final : public QObject {
 public:
  DismissOnAnyInput(QWidget* watched, std::function<void()> dismiss);
  ~DismissOnAnyInput() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _watched;
  std::function<void()> _dismiss;
  bool _dismissing = false;
};

}  // namespace quill::client
