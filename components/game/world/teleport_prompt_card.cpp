/*
 * Builds a modal-looking question card on a dark veil that covers the parent widget. The
 * constructor lays out the labels and buttons once and leaves everything hidden; each later
 * question only swaps the texts, fits the card to the parent and brings the veil up. Answers leave
 * through two callbacks, and a click does not hide the card by itself, so the owner has to dismiss
 * it.
 */
#include "components/game/world/teleport_prompt_card.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "client/l10n/l10n.h"
#include "components/game/overlays/kept_look_button.h"

namespace quill::client {

TeleportPromptCard::TeleportPromptCard(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  _card = new QWidget(this);
  _card->setObjectName(name + QStringLiteral("-card"));
  _card->setAttribute(Qt::WA_StyledBackground);
  // Selecting by object name keeps the border and background off the card's child widgets.
  _card->setStyleSheet(QStringLiteral("QWidget#%1 { background: rgba(20,16,12,245); border: 1px solid #8C6A3C;"
                                      " border-radius: 12px; }")
                           .arg(_card->objectName()));
  auto* shadow = new QGraphicsDropShadowEffect(_card);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 160));
  _card->setGraphicsEffect(shadow);
  auto* layout = new QVBoxLayout(_card);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(0);
  const auto label = [&](const QString& part, const QString& style) {
    auto* l = new QLabel(_card);
    l->setObjectName(name + part);
    // Names in these texts come from other players: never markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(style + QStringLiteral(" background: transparent; border: none;"));
    return l;
  };
  _title = label(QStringLiteral("-title"), QStringLiteral("color: #D4A84B; font-size: 26px; font-weight: bold;"));
  _text = label(QStringLiteral("-text"), QStringLiteral("color: #EDE3D0; font-size: 16px;"));
  _note = label(QStringLiteral("-note"), QStringLiteral("color: #8A7A66; font-size: 13px;"));
  layout->addWidget(_title);
  layout->addSpacing(14);
  layout->addWidget(_text);
  layout->addSpacing(8);
  layout->addWidget(_note);
  layout->addSpacing(22);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  _decline = new KeptLookButton(L10n::render(QStringLiteral("Decline")), _card);
  _decline->setObjectName(name + QStringLiteral("-decline"));
  _decline->setStyleSheet(QStringLiteral("font-size: 15px; padding: 6px 12px; color: #C9B79C;"
                                         " background: transparent; border: none;"));
  _confirm = new KeptLookButton(QString(), _card);
  _confirm->setObjectName(name + QStringLiteral("-confirm"));
  _confirm->setStyleSheet(QStringLiteral("font-size: 15px; padding: 6px 12px; color: #1A140E; background: #D4A84B;"
                                         " border: none; border-radius: 6px; font-weight: bold;"));
  for (KeptLookButton* b : {_decline, _confirm}) {
    // Clicked, never focused: a focused button takes the game's keys.
    b->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(b, 1);
  }
  layout->addLayout(buttons);
  // The callback is looked up at click time, so it may be set after construction; while it is
  // empty a click does nothing.
  connect(_decline, &QPushButton::clicked, this, [this] {
    if (onDecline) onDecline();
  });
  connect(_confirm, &QPushButton::clicked, this, [this] {
    if (onConfirm) onConfirm();
  });
  hide();
}

void TeleportPromptCard::ask(const Content& content) {
  // Asking again with the same texts leaves the labels untouched, so repeated calls are cheap.
  if (content != _shown) {
    _shown = content;
    _title->setText(content.title);
    _text->setText(content.message);
    _note->setText(content.note);
    _note->setVisible(!content.note.isEmpty());
    _confirm->setText(content.confirmLabel);
  }
  // Runs on every call, after the texts are set: the card's height depends on them, and the parent
  // may have been resized.
  place();
  if (!isVisible()) {
    show();
    raise();
  }
}

void TeleportPromptCard::dismiss() {
  // The last texts stay in _shown and in the labels, so the same question can come back without
  // being set again.
  hide();
}

void TeleportPromptCard::place() {
  const QWidget* p = parentWidget();
  if (p == nullptr) return;
  setGeometry(p->rect());
  // Leaves 24 pixels on either side: a parent 360 wide gives 312, one 800 wide gives the full 400.
  const int width = std::min(kMaxCardWidth, std::max(0, p->width() - 48));
  // The width is fixed first because the wrapped labels' height follows from it.
  _card->setFixedWidth(width);
  _card->adjustSize();
  // A card taller than its parent starts 8 pixels down and runs off the bottom, keeping its title
  // in view.
  _card->move((p->width() - width) / 2, std::max(8, (p->height() - _card->height()) / 2));
}

void TeleportPromptCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 140));
}

void TeleportPromptCard::mousePressEvent(QMouseEvent* event) {
  // An ignored mouse event would travel on to the parent widget.
  event->accept();
}

void TeleportPromptCard::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}

}  // namespace quill::client
