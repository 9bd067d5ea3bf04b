#pragma once

#include <QDate>
#include <QDateTime>
#include <string>

// The locale's formats as the run-time library keeps them. Read from the system locale at
// start-up (LoadFormatSettings) and settable by tests. Date and time formats use Qt's pattern
// letters ("dd.MM.yyyy", "HH:mm:ss"), in the program's code page. The long time format never
// holds a time zone.
struct FormatSettings {
    char DecimalSeparator = ',';
    std::string ShortDateFormat = "dd.MM.yyyy";
    std::string LongTimeFormat = "HH:mm:ss";
};

FormatSettings& Formats();
void LoadFormatSettings();

// The short date, then a blank and the long time unless hour, minute and second are all 0
// (milliseconds do not count). Names of months and days come from the system locale. The text
// is in the program's code page.
std::string DateTimeToStr(const QDateTime& when);
std::string DateToStr(const QDate& day);
