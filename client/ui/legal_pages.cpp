/*
 * Opens the privacy policy through a launcher supplied by the caller, and builds and runs the chat
 * rules dialog. A failed launch is reported in a snack bar naming the address. The dialog's two
 * buttons end it as accepted or rejected, and showChatTermsDialog reduces that result to a yes or
 * no.
 */
#include "client/ui/legal_pages.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "client/core/game_sfx.h"
#include "client/core/service_origins.h"
#include "client/l10n/l10n.h"
#include "client/ui/modal_host.h"
#include "client/ui/snack_bar.h"
#include "client/ui/ui_text.h"

namespace quill::client {

QUrl playPrivacyPolicyUri() {
  // A configured origin wins over the production one. Path and query are then overwritten, so a
  // query string in the configured address does not leak into the policy link.
  QUrl url = configuredPublicGameOrigin().value_or(productionGameOrigin());
  url.setPath(QStringLiteral("/legal/privacy"));
  url.setQuery(QString());
  return url;
}

void showPlayPrivacyPolicy(QWidget* context, const std::function<bool(const QUrl&)>& launch) {
  // The launcher is outside code and the widget may be destroyed while it runs; the guarded
  // pointer then turns null and the notice is skipped.
  QPointer<QWidget> guard(context);
  const QUrl url = playPrivacyPolicyUri();
  // A missing launcher counts as a failed launch, so the player still gets to see the address.
  const bool opened = launch && launch(url);
  if (opened || !guard) return;
  showSnackBar(guard, L10n::trf(QStringLiteral("Could not open {url}"), {{QStringLiteral("url"), url.toString()}}));
}

// Only builds the dialog; the caller shows it and must delete it, or leave that to the parent.
QDialog* makeChatTermsDialog(QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("chat-terms-dialog"));
  dialog->setModal(true);
  dialog->setMinimumWidth(460);
  auto* layout = new QVBoxLayout(dialog);
  auto* title = new UiText(QStringLiteral("Chat rules"), dialog);
  title->setStyleSheet(QStringLiteral("font-size: 24px; color: #D4A84B;"));
  layout->addWidget(title);
  auto* scroll = new QScrollArea(dialog);
  // Lets the text take the width of the scroll area, so it wraps and scrolls vertically instead of
  // running off to the side.
  scroll->setWidgetResizable(true);
  auto* body = new UiText(
      QStringLiteral("Chat is visible to other players. Do not send harassment, threats, hate, sexual content, "
                     "or spam.\n\nYou can report a message and block a player from the chat log. A report "
                     "stores your account, the sender's character name, the channel, and the message so abuse "
                     "can be reviewed.\n\nBlocking hides that player's messages on this account."),
      scroll);
  body->setObjectName(QStringLiteral("chat-terms-body"));
  body->setWordWrap(true);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  auto* cancel = new UiButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("chat-terms-cancel"));
  cancel->setKind("flat");
  auto* agree = new UiButton(QStringLiteral("I agree"), dialog);
  agree->setObjectName(QStringLiteral("chat-terms-agree"));
  agree->setKind("filled");
  // withClick returns a wrapped function, and the trailing parentheses call it right away. Without
  // them a click would do nothing.
  QObject::connect(cancel, &QPushButton::clicked, dialog,
                   [dialog] { GameSfx::withClick([dialog] { dialog->reject(); })(); });
  QObject::connect(agree, &QPushButton::clicked, dialog,
                   [dialog] { GameSfx::withClick([dialog] { dialog->accept(); })(); });
  actions->addWidget(cancel);
  actions->addWidget(agree);
  layout->addLayout(actions);
  return dialog;
}

bool showChatTermsDialog(QWidget* parent) {
  QDialog* dialog = makeChatTermsDialog(parent);
  // Compares with Accepted, so dismissing the dialog with Escape counts as not agreeing, just like
  // "Cancel".
  const bool agreed = modal::exec(dialog) == QDialog::Accepted;
  // The dialog is deleted from the event loop and not on the spot, so events still pending for it
  // are not left with a destroyed object.
  dialog->deleteLater();
  return agreed;
}

}  // namespace quill::client
