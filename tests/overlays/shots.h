#pragma once
#include <QDir>
#include <QString>

namespace quill::build_paths {
extern const char* const overlayShots;  // this build's, made by CMake
}  // namespace quill::build_paths

// Where the tests leave their pictures to be looked at.
inline QString shotPath(const char* name) {
  QDir().mkpath(QString::fromUtf8(quill::build_paths::overlayShots));
  return QString::fromUtf8(quill::build_paths::overlayShots) + QLatin1Char('/') + QLatin1String(name);
}
