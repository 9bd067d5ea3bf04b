// Prints the formats that LoadFormatSettings reads from this process's system locale, and a
// date-time written with them.
#include "runtime/FormatSettings.h"

#include <cstdio>

int main() {
    LoadFormatSettings();
    const FormatSettings& f = Formats();
    std::string sample = DateTimeToStr(QDateTime(QDate(2024, 3, 5), QTime(13, 7, 9)));
    std::printf("%c|%s|%s|%s", f.DecimalSeparator, f.ShortDateFormat.c_str(),
                f.LongTimeFormat.c_str(), sample.c_str());
    return 0;
}
