#include "components/ui/characters/reject_paste.h"

#include <QEvent>
#include <QLineEdit>

namespace quill::client {

qsizetype insertedCharacterCount(qsizetype oldLength, qsizetype newLength, qsizetype selectionStart,
                                 qsizetype selectionEnd) {
  qsizetype replaced = 0;
  if (selectionStart >= 0 && selectionEnd >= 0) replaced = selectionEnd > selectionStart ? selectionEnd - selectionStart
                                                                                        : selectionStart - selectionEnd;
  return newLength - oldLength + replaced;
}

RejectPasteTextInputFormatter::RejectPasteTextInputFormatter(QLineEdit* field)
    : QObject(field), _field(field), _text(field->text()) {
  field->setContextMenuPolicy(Qt::NoContextMenu);
  field->installEventFilter(this);
  connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { edited(text); });
}

bool RejectPasteTextInputFormatter::eventFilter(QObject* watched, QEvent* event) {
  // Every edit a player makes arrives inside an input event of the field (a
  // key, an input method, a mouse button, a drop): what the field held
  // before it is what the edit is measured against. Events the field sends
  // itself while it edits are not input, so they never move the snapshot.
  // Text the program sets between inputs is taken up by the next one.
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Drop:
    case QEvent::FocusIn:
      break;
    default:
      return QObject::eventFilter(watched, event);
  }
  if (watched == _field) {
    _text = _field->text();
    if (_field->hasSelectedText()) {
      _selectionStart = _field->selectionStart();
      _selectionEnd = _field->selectionEnd();
    } else {
      _selectionStart = _selectionEnd = -1;
    }
  }
  return QObject::eventFilter(watched, event);
}

void RejectPasteTextInputFormatter::edited(const QString& text) {
  if (insertedCharacterCount(_text.size(), text.size(), _selectionStart, _selectionEnd) <= 1) {
    _text = text;
    _selectionStart = _selectionEnd = -1;
    return;
  }
  // The field goes back to what it held, selection and all; listeners of
  // textChanged see that, so they read the field rather than the edit.
  const qsizetype start = _selectionStart;
  const qsizetype end = _selectionEnd;
  _field->setText(_text);
  if (start >= 0 && end >= 0) _field->setSelection(start, end - start);
}

}  // namespace quill::client
