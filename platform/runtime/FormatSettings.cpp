#include "FormatSettings.h"

#include "Cp1252.h"

#include <QLocale>
#include <QTime>

namespace {

// Qt's long time format carries the time zone ("t" or "tttt"), which the platform's long time
// format lacks. Drops each run of t outside quoted literal text, with the blank before it (or
// after it, when it leads).
QString withoutTimeZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != u't') {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && format[i + 1] == u't')
            ++i;
        if (out.endsWith(u' '))
            out.chop(1);
        else if (out.isEmpty() && i + 1 < format.size() && format[i + 1] == u' ')
            ++i;
    }
    return out;
}

QString pattern(const std::string& format) {
    return Cp1252ToQString(format);
}

} // namespace

FormatSettings& Formats() {
    static FormatSettings settings;
    return settings;
}

void LoadFormatSettings() {
    QLocale locale = QLocale::system();
    FormatSettings& f = Formats();
    std::string separator = QStringToCp1252(locale.decimalPoint());
    // A separator that Windows-1252 cannot hold in one byte leaves the point.
    f.DecimalSeparator = separator.size() == 1 && separator != "?" ? separator[0] : '.';
    f.ShortDateFormat = QStringToCp1252(locale.dateFormat(QLocale::ShortFormat));
    f.LongTimeFormat = QStringToCp1252(withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

std::string DateToStr(const QDate& day) {
    return QStringToCp1252(QLocale::system().toString(day, pattern(Formats().ShortDateFormat)));
}

std::string DateTimeToStr(const QDateTime& when) {
    std::string text = DateToStr(when.date());
    // The platform tests the whole time-of-day value, so a time of 00:00:00.500 is not
    // midnight and keeps its time.
    if (when.time() != QTime(0, 0)) {
        QLocale locale = QLocale::system();
        text += ' ';
        text += QStringToCp1252(locale.toString(when.time(), pattern(Formats().LongTimeFormat)));
    }
    return text;
}
