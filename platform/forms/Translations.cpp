/*
 * Finds Qt's qtbase catalogue for a locale and installs it as a translator owned by the
 * application.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool LoadQtTranslations(const QLocale& locale) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(app);
    bool loaded = translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder);
    if (!loaded && locale.language() == QLocale::NorwegianBokmal)
        loaded = translator->load(QLocale(QLocale::NorwegianNynorsk, locale.territory()),
                                  QStringLiteral("qtbase"), QStringLiteral("_"), folder);
    // The application would keep a translator that failed to load until it exits, so it is deleted
    // here. An installed one must stay alive.
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
