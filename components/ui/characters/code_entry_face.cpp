#include "components/ui/characters/code_entry_face.h"

#include <QLineEdit>
#include <QVariant>
#include <algorithm>

#include "client/ui/theme.h"

namespace quill::client {

void followCodeEntryFace(QLineEdit* entry, double pixelSize) {
  const auto apply = [entry, pixelSize] {
    const bool code = !entry->text().isEmpty();
    // Set again only when the face changes: a new font lays the field out anew.
    const QVariant shown = entry->property("codeFace");
    if (shown.isValid() && shown.toBool() == code) return;
    entry->setProperty("codeFace", code);
    entry->setFont(code ? theme::figuresFont(pixelSize) : theme::interfaceFont(pixelSize));
  };
  // As high as the taller face needs, so the field does not grow or shrink
  // under the first letter typed and move the rows below it.
  entry->ensurePolished();
  entry->setFont(theme::interfaceFont(pixelSize));
  const int hinted = entry->sizeHint().height();
  entry->setFont(theme::figuresFont(pixelSize));
  entry->setMinimumHeight(std::max(hinted, entry->sizeHint().height()));
  entry->setProperty("codeFace", true);
  QObject::connect(entry, &QLineEdit::textChanged, entry, apply);
  apply();
}

}  // namespace quill::client
