/*
 * Turns an environment variable into a yes or no, and hands out a print function that asks again
 * for each line.
 */
#include "client/core/diagnostics.h"

#include <QDebug>
#include <QString>
#include <cstdlib>
#include <string_view>

namespace quill::client {

bool diagnosticsEnabled() {
  const char* value = std::getenv(kDiagnosticsVariable);
  if (value == nullptr) return false;
  const std::string_view text(value);
  // Other texts, "false" included, count as on.
  return !text.empty() && text != "0";
}

std::function<void(const std::string&)> diagnosticPrint() {
  return [](const std::string& line) {
    if (diagnosticsEnabled()) qDebug().noquote() << QString::fromStdString(line);
  };
}

}  // namespace quill::client
