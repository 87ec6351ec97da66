/*
 * Builds a small yes-or-no card and keeps it near the top of its parent. A derived class supplies
 * the wording and calls showLine, which sets the text, shows the card and places it. A click only
 * reports the answer through the callback; hiding the card is left to others.
 */
#include "components/game/world/answer_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "client/l10n/l10n.h"
#include "components/game/world/kept_look_button.h"

namespace quill::client {

AnswerCard::AnswerCard(const Words& words, std::function<void(bool yes)> answer, QWidget* parent)
    : QWidget(parent), _answer(std::move(answer)) {
  setObjectName(words.name);
  setAttribute(Qt::WA_StyledBackground);
  // The rule is tied to the object name, so the border does not spread to the labels and buttons
  // inside.
  setStyleSheet(QStringLiteral("QWidget#%1 { background: rgba(20,16,12,235); border: 2px solid #D4A84B;"
                               " border-radius: 10px; }")
                    .arg(words.name));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 12, 18, 12);
  layout->setSpacing(8);
  if (words.title) {
    auto* title = new QLabel(L10n::render(*words.title), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(
        QStringLiteral("color: #D4A84B; font-size: 18px; font-weight: bold; background: transparent;"));
    layout->addWidget(title);
  }
  _text = new QLabel(this);
  _text->setObjectName(words.name + QStringLiteral("-text"));
  _text->setTextFormat(Qt::PlainText);
  _text->setAlignment(Qt::AlignCenter);
  _text->setWordWrap(true);
  _text->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 16px; background: transparent;"));
  layout->addWidget(_text);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  _yes = new KeptLookButton(L10n::render(words.yes), this);
  _yes->setObjectName(words.name + QStringLiteral("-") + words.yesKey);
  _decline = new KeptLookButton(L10n::render(QStringLiteral("Decline")), this);
  _decline->setObjectName(words.name + QStringLiteral("-decline"));
  for (KeptLookButton* b : {_yes, _decline}) {
    b->setStyleSheet(QStringLiteral("font-size: 15px; padding: 5px 18px;"));
    // Clicked, never focused: a focused button takes the game's keys.
    b->setFocusPolicy(Qt::NoFocus);
  }
  buttons->addStretch(1);
  buttons->addWidget(_yes);
  buttons->addWidget(_decline);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(_yes, &QPushButton::clicked, this, [this] {
    if (_answer) _answer(true);
  });
  connect(_decline, &QPushButton::clicked, this, [this] {
    if (_answer) _answer(false);
  });
  // An explicit hide keeps the card from appearing together with its parent before there is a line
  // to show.
  hide();
}

// Safe to call repeatedly with the same line: the label is left alone and the card is raised only
// when it was not visible. Placing still runs each time, since a new line or a resized parent
// changes the fit.
void AnswerCard::showLine(const QString& line) {
  if (_text->text() != line) _text->setText(line);
  if (!isVisible()) {
    show();
    raise();
  }
  place();
}

void AnswerCard::place() {
  const QWidget* p = parentWidget();
  if (p == nullptr) return;
  // A third of the parent within limits: 1200 gives 400, 600 gives 280. The width comes before
  // adjustSize because the wrapped text's height depends on it.
  setFixedWidth(std::clamp(p->width() / 3, 280, 460));
  adjustSize();
  move((p->width() - width()) / 2, std::max(8, p->height() / 8));
}

}  // namespace quill::client
