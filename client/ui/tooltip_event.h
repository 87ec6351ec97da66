#pragma once
// Tooltips of a widget that paints its own parts: the toolkit asks for one
// at a point, and the widget answers with the text of what lies there.
#include <QEvent>
#include <QHelpEvent>
#include <QString>
#include <QToolTip>
#include <QWidget>

namespace quill::client {

// Answers a tooltip event with `textAt` of its point (hiding any tooltip
// where that is empty) and says whether the event was one; other events
// are left to the widget's own handling.
template <class TextAt>
[[nodiscard]] bool answerTooltipEvent(QWidget* widget, QEvent* event, TextAt&& textAt) {
  if (event->type() != QEvent::ToolTip) return false;
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString text = textAt(help->pos());
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), text, widget);
  }
  return true;
}

}  // namespace quill::client
