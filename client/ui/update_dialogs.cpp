/*
 * Builds the two modal update dialogs from shared pieces: makeFrame lays out heading, body and a
 * hidden note, addButton fills the row below, and bindState ties the result to an
 * UpdateRequestState. An Update click goes to that state, whose changes come back through a
 * listener to the buttons and the note. The dialogs are returned without being shown; their
 * outcome is accept or reject, and the Update button itself closes neither.
 */
#include "client/ui/update_dialogs.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "client/core/game_sfx.h"
#include "client/ui/ui_text.h"

namespace quill::client {

UpdateRequester desktopUpdateRequester() {
  return [](std::function<void(StoreUpdateStatus)> done) {
    requestClientUpdate(StoreUpdatePlatform::other, desktopStoreUpdateServices(), std::move(done));
  };
}

namespace {

// Plain pointers into one dialog, which owns the note and the row through Qt's parent links; they
// are good only while it lives.
struct DialogParts {
  QDialog* dialog;
  QHBoxLayout* actions;
  UiText* note;
};

DialogParts makeFrame(QWidget* parent, const QString& title, const QString& body) {
  auto* dialog = new QDialog(parent);
  dialog->setModal(true);
  dialog->setMinimumWidth(440);
  auto* layout = new QVBoxLayout(dialog);
  auto* heading = new UiText(title, dialog);
  heading->setStyleSheet(QStringLiteral("font-size: 24px; color: #D4A84B;"));
  layout->addWidget(heading);
  auto* text = new UiText(body, dialog);
  text->setObjectName(QStringLiteral("update-dialog-body"));
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* note = new UiText(QString(), dialog);
  note->setObjectName(QStringLiteral("update-dialog-note"));
  note->setWordWrap(true);
  note->hide();
  layout->addWidget(note);
  auto* actions = new QHBoxLayout();
  // The stretch comes first, so buttons added later gather at the right, in the order of the
  // addButton calls.
  actions->addStretch(1);
  layout->addLayout(actions);
  return {dialog, actions, note};
}

UiButton* addButton(DialogParts& parts, const QString& label, const char* kind, const char* name) {
  auto* button = new UiButton(label, parts.dialog);
  button->setKind(kind);
  button->setObjectName(QString::fromLatin1(name));
  parts.actions->addWidget(button);
  return button;
}

// Wires a state to its dialog: every button is disabled while the request runs.
void bindState(DialogParts& parts, const std::shared_ptr<UpdateRequestState>& state, std::vector<UiButton*> buttons,
               UiButton* busyButton) {
  // The state keeps the listener, so a shared pointer captured in it would hold the state alive
  // through itself. The connections below own the state instead, for as long as the dialog lives.
  std::weak_ptr<UpdateRequestState> weak = state;
  auto refresh = [weak, buttons, busyButton, note = parts.note] {
    auto s = weak.lock();
    if (!s) return;
    for (UiButton* b : buttons) b->setEnabled(!s->busy());
    // Only the update-required dialog passes a busy button; in the other the buttons are just
    // disabled during a request.
    if (busyButton != nullptr) busyButton->setBusy(s->busy());
    note->setSource(QString::fromStdString(s->note().value_or("")));
    note->setVisible(s->note().has_value());
  };
  state->addListener(refresh);
  QObject::connect(parts.dialog, &QDialog::finished, parts.dialog, [state] { state->close(); });
  // A dialog deleted while still open does not emit `finished`, so its destruction closes the
  // state too. After an ordinary close both run, and close() is called twice.
  QObject::connect(parts.dialog, &QObject::destroyed, [state] { state->close(); });
  refresh();
}

}  // namespace

QDialog* makeClientUpdateRequiredDialog(QWidget* parent, UpdateRequester requester) {
  DialogParts parts =
      makeFrame(parent, QStringLiteral("Update required"), QStringLiteral("Update the app to join this world."));
  parts.dialog->setObjectName(QStringLiteral("update-required-dialog"));
  UiButton* close = addButton(parts, QStringLiteral("Close"), "flat", "update-dialog-close");
  UiButton* update = addButton(parts, QStringLiteral("Update"), "filled", "update-dialog-update");
  auto state = std::make_shared<UpdateRequestState>(std::move(requester));
  QDialog* dialog = parts.dialog;
  // withClick returns a callable; the trailing parentheses run it at once.
  QObject::connect(close, &QPushButton::clicked, dialog,
                   [dialog] { GameSfx::withClick([dialog] { dialog->reject(); })(); });
  QObject::connect(update, &QPushButton::clicked, dialog,
                   [state] { GameSfx::withClick([state] { state->requestUpdate(); })(); });
  bindState(parts, state, {close, update}, update);
  return dialog;
}

QDialog* makeReleaseMismatchDialog(QWidget* parent, WorldReleaseMatch match, const std::string& worldVersion,
                                   UpdateRequester requester) {
  DialogParts parts = makeFrame(parent, QStringLiteral("Different game version"),
                                QString::fromStdString(releaseMismatchMessage(match, worldVersion)));
  parts.dialog->setObjectName(QStringLiteral("release-mismatch-dialog"));
  QDialog* dialog = parts.dialog;
  std::vector<UiButton*> buttons;
  UiButton* other = addButton(parts, QStringLiteral("Choose another world"), "flat", "update-dialog-other-world");
  buttons.push_back(other);
  auto state = std::make_shared<UpdateRequestState>(std::move(requester));
  // Update is offered for `newer` alone. With other matches the state is still made and bound, but
  // no button starts a request, and the row reads "Choose another world", "Join anyway".
  if (match == WorldReleaseMatch::newer) {
    UiButton* update = addButton(parts, QStringLiteral("Update"), "outlined", "update-dialog-update");
    QObject::connect(update, &QPushButton::clicked, dialog,
                     [state] { GameSfx::withClick([state] { state->requestUpdate(); })(); });
    buttons.push_back(update);
  }
  UiButton* join = addButton(parts, QStringLiteral("Join anyway"), "filled", "update-dialog-join");
  buttons.push_back(join);
  QObject::connect(other, &QPushButton::clicked, dialog,
                   [dialog] { GameSfx::withClick([dialog] { dialog->reject(); })(); });
  QObject::connect(join, &QPushButton::clicked, dialog,
                   [dialog] { GameSfx::withClick([dialog] { dialog->accept(); })(); });
  bindState(parts, state, buttons, nullptr);
  return dialog;
}

}  // namespace quill::client
