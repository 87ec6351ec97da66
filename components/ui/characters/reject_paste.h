#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

namespace quill::client {

// How many characters one edit put into a field: the growth of the text
// plus whatever the edit replaced (a selection counts only when both of its
// ends are known, 0 or more). Lengths are UTF-16 code units.
[[nodiscard]] qsizetype insertedCharacterCount(qsizetype oldLength, qsizetype newLength, qsizetype selectionStart,
                                               qsizetype selectionEnd);

// Makes a field accept only typing: an edit that inserts two or more
// characters at once (a paste, a drop, a middle-click) is undone, so the
// text has to be typed letter by letter. Typing, deleting and replacing a
// selection by one typed letter pass. The field's context menu is off.
class RejectPasteTextInputFormatter final : public QObject {
 public:
  explicit RejectPasteTextInputFormatter(QLineEdit* field);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void edited(const QString& text);

  QLineEdit* _field;
  // The field as it was before the event now being handled.
  QString _text;
  qsizetype _selectionStart = -1;
  qsizetype _selectionEnd = -1;
};

}  // namespace quill::client
