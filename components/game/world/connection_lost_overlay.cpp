/*
 * Turns the state of a lost link into lines of text and shows them on a centred card over the
 * dimmed parent. The owner passes the present trouble to follow(), which rewrites the lines only
 * when the trouble has changed but fits the overlay to its parent each time there is one. The
 * labels are made on demand and reused, the spare ones hidden, while event() keeps input that
 * reaches the overlay from going further.
 */
#include "components/game/world/connection_lost_overlay.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "client/l10n/l10n.h"
#include "components/game/hud/game_ui_text.h"

namespace quill::client {

// Attempt 3 with the message " kicked " gives four lines: the heading, "Reconnecting…", "kicked"
// and "Attempt 3 of 16". Once the link gave up, the attempt line is left out whatever the number.
QStringList connectionLostLines(const LinkTrouble& trouble) {
  QStringList lines{L10n::render(QStringLiteral("Connection with server lost")),
                    L10n::render(trouble.gaveUp ? QStringLiteral("Returning to character selection…")
                                                : QStringLiteral("Reconnecting…"))};
  // The server's own words, as it sent them.
  const QString last = QString::fromStdString(trouble.lastMessage).trimmed();
  if (!last.isEmpty()) lines << last;
  if (!trouble.gaveUp && trouble.attempt > 0) {
    lines << L10n::trf(QStringLiteral("Attempt {attempt} of {total}"),
                       {{QStringLiteral("attempt"), QString::number(trouble.attempt)},
                        {QStringLiteral("total"), QString::number(ConnectionLostOverlay::kReconnectAttempts)}});
  }
  return lines;
}

ConnectionLostOverlay::ConnectionLostOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("connection-lost-overlay"));
  // Clicks and wheels stop here: nothing under it may be played meanwhile.
  setAttribute(Qt::WA_NoMousePropagation);
  // Keys go to the widget that has the focus, so the overlay must be able to take it for event()
  // to hold them.
  setFocusPolicy(Qt::StrongFocus);
  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("connection-lost-card"));
  _card->setAttribute(Qt::WA_StyledBackground);
  _card->setStyleSheet(
      QStringLiteral("QWidget#connection-lost-card { background: rgba(20,16,12,240); border: 2px solid #9A7A3A;"
                     " border-radius: 10px; }"));
  auto* column = new QVBoxLayout(_card);
  column->setContentsMargins(22, 18, 22, 18);
  column->setSpacing(8);
  hide();
}

void ConnectionLostOverlay::follow(const std::optional<LinkTrouble>& trouble) {
  if (!trouble) {
    // Forgetting the last trouble makes the next loss write its lines again even if it is equal to
    // this one.
    _shown.reset();
    if (isVisible()) hide();
    return;
  }
  if (trouble != _shown) {
    _shown = trouble;
    const QStringList lines = connectionLostLines(*trouble);
    auto* column = static_cast<QVBoxLayout*>(_card->layout());
    // Labels are only ever added, so their number stays at the most lines needed so far.
    while (_lines.size() < static_cast<std::size_t>(lines.size())) {
      auto* line = new GameUiText({}, true, _card);
      line->setObjectName(QStringLiteral("connection-lost-line"));
      line->setAlignment(Qt::AlignCenter);
      line->setWordWrap(true);
      column->addWidget(line);
      _lines.push_back(line);
    }
    for (std::size_t i = 0; i < _lines.size(); ++i) {
      GameUiText* line = _lines[i];
      const bool used = i < static_cast<std::size_t>(lines.size());
      line->setVisible(used);
      if (!used) continue;
      // The lines come in the player's language; the heading is large.
      line->setSource(lines[static_cast<qsizetype>(i)], false);
      line->setStyleSheet(i == 0 ? QStringLiteral("color: #F0D8C8; font-size: 22px; font-weight: bold;"
                                                  " background: transparent; border: none;")
                                 : QStringLiteral("color: #EDE3D0; font-size: 15px; background: transparent;"
                                                  " border: none;"));
    }
  }
  // Done for an unchanged trouble as well, since the parent may have been resized since the last
  // call. The card is then placed explicitly, because new lines change its height even when the
  // overlay's size stays the same and no resize event comes.
  if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
  placeCard();
  if (!isVisible()) show();
}

QStringList ConnectionLostOverlay::shownLines() const {
  QStringList out;
  for (const GameUiText* line : _lines) {
    // isHidden() is true only for a label hidden itself, so the lines in use are reported even
    // while the overlay or its parent is not on screen.
    if (!line->isHidden()) out << line->text();
  }
  return out;
}

void ConnectionLostOverlay::placeCard() {
  // 20 pixels stay free on each side between the limits: an overlay 300 wide gives a card of 260,
  // one 1000 wide gives 420, and one 150 wide still gives 160. The width is fixed before
  // adjustSize() so that the wrapped lines settle the height.
  const int width = std::min(kCardMaxWidth, std::max(160, this->width() - 40));
  _card->setFixedWidth(width);
  _card->adjustSize();
  _card->move((this->width() - _card->width()) / 2, (this->height() - _card->height()) / 2);
}

void ConnectionLostOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
}

// Input ends here before QWidget::event hands it to the handlers; a key left unaccepted would
// travel on to the parent. Other events, painting and resizing among them, take the usual way.
bool ConnectionLostOverlay::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      event->accept();
      return true;
    default:
      return QWidget::event(event);
  }
}

void ConnectionLostOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The card is a child and is painted after this, so the dimming lies behind it.
  p.fillRect(rect(), QColor(0, 0, 0, 170));
}

}  // namespace quill::client
