#include "ui/main/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "services/strings.h"

namespace {

std::unique_ptr<QTranslator> gToolkitTranslator;
int gToolkitLangBase = -1;  // the language the toolkit follows; -1 none yet

// The locale of the program's language: Italian, or for English the
// system's where it is English (its own date order) and British English
// where the system speaks another language.
QLocale LocaleOf(int langBase) {
  if (langBase == 0) return QLocale(QLocale::Italian, QLocale::Italy);
  const QLocale system = QLocale::system();
  if (system.language() == QLocale::English || system.language() == QLocale::C) return system;
  return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

}  // namespace

QString ToolkitItalianFile() {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_it.qm");
}

void FollowToolkitLanguage() {
  if (gLangBase == gToolkitLangBase || !QCoreApplication::instance()) return;
  ToolkitLanguageReset();
  gToolkitLangBase = gLangBase;
  // The words the toolkit takes from the locale (a file's type, told by its
  // content) and the numbers and dates it writes by it.
  QLocale::setDefault(LocaleOf(gLangBase));
  if (gLangBase != 0) return;
  auto italian = std::make_unique<QTranslator>();
  if (!italian->load(ToolkitItalianFile())) return;
  QCoreApplication::installTranslator(italian.get());
  gToolkitTranslator = std::move(italian);
}

void ToolkitLanguageReset() {
  if (gToolkitTranslator) QCoreApplication::removeTranslator(gToolkitTranslator.get());
  gToolkitTranslator.reset();
  gToolkitLangBase = -1;
  QLocale::setDefault(QLocale::system());
}
