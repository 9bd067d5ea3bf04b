#pragma once

class QLocale;

// Installs Qt's own translations of its standard texts (the open-file dialog, the standard
// buttons) for `locale` on the running application, from Qt's translations folder. Norwegian
// Bokmål falls back to Nynorsk, which Qt ships where it ships no Bokmål. False when no
// translation was found; the texts then stay English.
bool LoadQtTranslations(const QLocale& locale);
