#pragma once

// The windows' language. Their texts are Dutch in the code; other languages
// come from the translations built into the program (":/i18n/lpttest_LANG.qm").

#include <QLocale>
#include <QString>
#include <QStringList>

namespace lpt::ui {

// The Dutch source texts: no translator.
inline constexpr char kSourceLanguage[] = "nl";
// Where no listed language has texts of its own.
inline constexpr char kFallbackLanguage[] = "en";

// The languages there are translations for, as "en", "de".
QStringList TranslatedLanguages();

// The language for a user who prefers `uiLanguages` in that order ("en-US",
// "nl", "C"), as QLocale::uiLanguages() lists them. The first entry that is
// Dutch or the C/POSIX locale, or that has a translation, decides; with none,
// English.
QString ChooseLanguage(const QStringList& uiLanguages);

// Installs the translator for `locale` on the application, before any window
// is made; returns the language chosen. Called again, it replaces the one it
// installed before.
QString InstallTranslation(const QLocale& locale = QLocale::system());

} // namespace lpt::ui
