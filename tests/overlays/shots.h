#pragma once
#include <QDir>
#include <QString>

// Where the tests leave their pictures to be looked at.
inline QString shotPath(const char* name) {
  QDir().mkpath(QStringLiteral(QUILL_OVERLAY_SHOTS));
  return QStringLiteral(QUILL_OVERLAY_SHOTS) + QLatin1Char('/') + QLatin1String(name);
}
