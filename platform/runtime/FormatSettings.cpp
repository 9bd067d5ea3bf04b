#include "FormatSettings.h"

#include "Cp1252.h"

#include <QLocale>
#include <QTime>

namespace {

// Qt's long time format carries the time zone ("t", "tttt", or "(t)"), which the platform's
// long time format lacks. Drops each run of t outside quoted literal text, with brackets
// around it and the blank before it (or after it, when it leads).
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
        if (out.endsWith(u'(') && i + 1 < format.size() && format[i + 1] == u')') {
            out.chop(1);
            ++i;
        }
        if (out.endsWith(u' '))
            out.chop(1);
        else if (out.isEmpty() && i + 1 < format.size() && format[i + 1] == u' ')
            ++i;
    }
    return out;
}

// Direction marks and other invisible format characters have no place in Windows-1252.
std::string toPattern(const QString& format) {
    QString visible;
    for (QChar c : format)
        if (c.category() != QChar::Other_Format)
            visible += c;
    return QStringToCp1252(visible);
}

// Windows writes dates with the digits 0 to 9 whatever the locale's own digits are.
QString withLatinDigits(QString text, const QLocale& locale) {
    QString zero = locale.zeroDigit();
    if (zero.size() != 1 || zero[0] == u'0')
        return text;
    char16_t base = zero[0].unicode();
    for (QChar& c : text)
        if (c.unicode() >= base && c.unicode() <= base + 9)
            c = QChar(u'0' + (c.unicode() - base));
    return text;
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
    f.ShortDateFormat = toPattern(locale.dateFormat(QLocale::ShortFormat));
    f.LongTimeFormat = toPattern(withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

std::string DateToStr(const QDate& day) {
    QLocale locale = QLocale::system();
    return QStringToCp1252(
        withLatinDigits(locale.toString(day, pattern(Formats().ShortDateFormat)), locale));
}

std::string DateTimeToStr(const QDateTime& when) {
    std::string text = DateToStr(when.date());
    // Milliseconds are never shown, so 00:00:00.500 counts as midnight too.
    const QTime time = when.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0) {
        QLocale locale = QLocale::system();
        text += ' ';
        text += QStringToCp1252(
            withLatinDigits(locale.toString(time, pattern(Formats().LongTimeFormat)), locale));
    }
    return text;
}
