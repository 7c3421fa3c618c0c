#include "Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTranslator>

namespace lpt::ui {

namespace {

const QString kPrefix = QStringLiteral("lpttest_");
const QString kFolder = QStringLiteral(":/i18n");

// "en" for "en-US", "en_GB" and "en"; "c" for "C" and "C.UTF-8".
QString LanguageOf(const QString& name) {
    QString language = name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    return language.section(QLatin1Char('.'), 0, 0).toLower();
}

} // namespace

QStringList TranslatedLanguages() {
    QStringList languages;
    // Matched by hand: a name filter compiles a regular expression, which
    // alone pages in some 400 KiB of PCRE at every start.
    const QString suffix = QStringLiteral(".qm");
    const QStringList files = QDir(kFolder).entryList(QDir::Files, QDir::Name);
    for (const QString& file : files) {
        if (file.size() > kPrefix.size() + suffix.size() && file.startsWith(kPrefix) &&
            file.endsWith(suffix))
            languages << file.mid(kPrefix.size()).chopped(suffix.size());
    }
    return languages;
}

QString ChooseLanguage(const QStringList& uiLanguages) {
    const QStringList translated = TranslatedLanguages();
    for (const QString& entry : uiLanguages) {
        const QString language = LanguageOf(entry);
        if (language == QLatin1String(kSourceLanguage) || language == QLatin1String("c") ||
            language == QLatin1String("posix"))
            return QString::fromLatin1(kSourceLanguage);
        if (translated.contains(language))
            return language;
    }
    // No preference at all is the C locale's.
    return QString::fromLatin1(uiLanguages.isEmpty() ? kSourceLanguage : kFallbackLanguage);
}

QString InstallTranslation(const QLocale& locale) {
    // Owned by the application, so it goes with it.
    static QPointer<QTranslator> installed;
    delete installed; // uninstalls itself
    const QString language = ChooseLanguage(locale.uiLanguages());
    if (language == QLatin1String(kSourceLanguage))
        return language;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(kFolder + QLatin1Char('/') + kPrefix + language +
                          QStringLiteral(".qm"))) {
        delete translator;
        return QString::fromLatin1(kSourceLanguage);
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return language;
}

} // namespace lpt::ui
