/*
 * Puts a word-wrapped label near the bottom edge of the anchor's window and deletes it when its
 * time runs out.
 */
#include "client/ui/snack_bar.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quill::client {

bool showSnackBar(QWidget* anchor, const QString& text, int milliseconds) {
  if (anchor == nullptr) return false;
  QWidget* host = anchor->window();
  if (host == nullptr) return false;
  auto* bar = new QLabel(host);
  bar->setObjectName(QStringLiteral("snack-bar"));
  bar->setTextFormat(Qt::PlainText);
  bar->setText(text);
  bar->setWordWrap(true);
  bar->setAlignment(Qt::AlignCenter);
  bar->setStyleSheet(QStringLiteral(
      "QLabel { background: #2A211B; color: #EDE3D0; border: 1px solid #9A7A3A; border-radius: 8px; padding: 12px;"
      " font-size: 16px; }"));
  // A host 1000 wide gives a 640 bar at x 180; a host 100 wide gets the 120 minimum, so the bar
  // overhangs by 10 on either side.
  const int width = std::min(host->width() - 24, 640);
  bar->setFixedWidth(std::max(width, 120));
  bar->adjustSize();
  bar->move((host->width() - bar->width()) / 2, host->height() - bar->height() - 16);
  bar->show();
  bar->raise();
  QPointer<QLabel> guard(bar);
  QTimer::singleShot(milliseconds, bar, [guard] {
    if (guard) guard->deleteLater();
  });
  return true;
}

}  // namespace quill::client
