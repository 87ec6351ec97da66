#pragma once
// Short notices at the bottom of the window (not kept: each hides after a
// few seconds). The text is shown as plain text.
#include <QString>

class QWidget;

namespace quill::client {

// Shows `text` (already translated) over the window that holds `anchor`;
// false when there is no window to show it in.
bool showSnackBar(QWidget* anchor, const QString& text, int milliseconds = 4000);

}  // namespace quill::client
