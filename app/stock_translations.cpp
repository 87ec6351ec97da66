#include "app/stock_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <utility>

namespace quill::client {

StockTranslations::StockTranslations() : StockTranslations(QLibraryInfo::path(QLibraryInfo::TranslationsPath)) {}

StockTranslations::StockTranslations(QString folder) : _folder(std::move(folder)) {}

StockTranslations::~StockTranslations() {
  uninstall();
}

void StockTranslations::uninstall() {
  if (_translator && QCoreApplication::instance() != nullptr) QCoreApplication::removeTranslator(_translator.get());
  _translator.reset();
  _installed.clear();
}

bool StockTranslations::switchTo(const QString& code) {
  if (code == _installed && _translator) return true;
  uninstall();
  // English is the toolkit's own language: there is nothing to install.
  if (code.isEmpty() || code == QLatin1String("en")) return false;
  // The locale's full name ("zh_CN", "pt_BR", "de_DE"): the loader falls back
  // from it to the bare language, so either form of catalog is found.
  const QString name = QStringLiteral("qtbase_") + QLocale(code).name();
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(name, _folder)) return false;
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  _translator = std::move(translator);
  _installed = code;
  return true;
}

}  // namespace quill::client
