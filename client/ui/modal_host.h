#pragma once
// One modal dialog at a time over a dimmed window. Every dialog of the shell
// opens through here: the window it belongs to is covered by a dark scrim, the
// dialog is centred over that window, and a dialog already open there hides
// until the newer one closes, so two dialogs never stack over each other.
class QDialog;
class QWidget;

namespace quill::client::modal {

// Shows `dialog` without blocking, like `QDialog::open`. A dialog without a
// parent has no window to dim and is shown as it is.
void open(QDialog* dialog);
// Shows `dialog` and waits until it closes, like `QDialog::exec`; returns its result.
[[nodiscard]] int exec(QDialog* dialog);

// Tests look inside through these.
// The scrim over the window that `widget`
// belongs to, or null while no dialog is open there.
[[nodiscard]] QWidget* scrimOver(QWidget* widget);

}  // namespace quill::client::modal
