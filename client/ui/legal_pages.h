#pragma once
// The privacy policy (a page of the public site, opened in the browser) and
// the chat rules dialog.
#include <QUrl>
#include <functional>

class QWidget;
class QDialog;

namespace quill::client {

// The configured public origin (else the production origin) with the path "/legal/privacy".
[[nodiscard]] QUrl playPrivacyPolicyUri();
// Opens the policy; when that fails and `context` still exists, a short notice names the address.
void showPlayPrivacyPolicy(QWidget* context, const std::function<bool(const QUrl&)>& launch);

// The chat rules dialog; accepted only by "I agree".
[[nodiscard]] QDialog* makeChatTermsDialog(QWidget* parent);
// Shows it and answers true only for "I agree".
[[nodiscard]] bool showChatTermsDialog(QWidget* parent);

}  // namespace quill::client
