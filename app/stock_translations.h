#pragma once
// The toolkit's own texts (the stock dialog buttons, the text fields' edit
// menu) in the interface language, from the catalogs the toolkit ships.
#include <QString>
#include <QTranslator>
#include <memory>

namespace quill::client {

class StockTranslations {
 public:
  // The folder the toolkit's catalogs are installed in on this system.
  StockTranslations();
  // `folder`: where the catalogs are read from instead.
  explicit StockTranslations(QString folder);
  ~StockTranslations();
  StockTranslations(const StockTranslations&) = delete;
  StockTranslations& operator=(const StockTranslations&) = delete;

  // Replaces the installed catalog with the language's. A language without
  // a catalog here (none is shipped for it, or the package is not
  // installed) leaves the toolkit's English texts: false then.
  bool switchTo(const QString& languageCode);
  // The language whose catalog is installed; empty while none is.
  [[nodiscard]] const QString& installedLanguage() const { return _installed; }

 private:
  void uninstall();

  QString _folder;
  std::unique_ptr<QTranslator> _translator;
  QString _installed;
};

}  // namespace quill::client
