/*
 * Checks the year texts and the date condition that InitYearFilter builds from a day written in
 * the short date format. Each test sets the format, which the whole process shares, before the
 * call and then reads the globals that the call fills.
 */
#include "TestMachine.h"

#include "common/Stdfuncs.h"
#include "runtime/FormatSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class YearFilterTest : public MachineTest {};

struct YearCase {
    std::string format;
    QDate day;
    std::string thisYear;
};

TEST_F(YearFilterTest, CutsPositionsSevenToTenOutOfTheDateText) {
    const QDate march15(2004, 3, 15), march5(2004, 3, 5), december15(2004, 12, 15);
    // Positions count from 1, and the cut takes whatever stands there. "2004-03-15" gives "3-15",
    // and "5.3.04" has six characters and gives nothing, which leaves the conditions without a
    // year.
    const std::vector<YearCase> cases = {
        {"dd.MM.yyyy", march15, "2004"}, {"yyyy-MM-dd", march15, "3-15"},
        {"dd.MM.yy", march15, "04"},     {"d.M.yyyy", march15, "004"},
        {"d.M.yyyy", march5, "04"},      {"d.M.yyyy", december15, "2004"},
        {"d.M.yy", march15, "4"},        {"d.M.yy", march5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format + " " + c.day.toString(Qt::ISODate).toStdString());
        Formats().ShortDateFormat = c.format;
        InitYearFilter(c.day);
        EXPECT_EQ(ThisYear.str(), c.thisYear);
        EXPECT_EQ(YearStart.str(), "01.01." + c.thisYear);
        EXPECT_EQ(YearEnd.str(), "31.12." + c.thisYear);
        EXPECT_EQ(YearDateFilter.str(),
                  "DATO<='31.12." + c.thisYear + "' AND DATO>='01.01." + c.thisYear + "'");
    }
}

TEST_F(YearFilterTest, ConditionTextsInFull) {
    Formats().ShortDateFormat = "dd.MM.yyyy";
    InitYearFilter(QDate(2004, 3, 15));
    EXPECT_EQ(YearDateFilter.str(), "DATO<='31.12.2004' AND DATO>='01.01.2004'");
    // 33 fixed characters and two years of four; without the years, as below, 33 remain.
    EXPECT_EQ(YearDateFilter.length(), 41u);

    Formats().ShortDateFormat = "d.M.yy";
    InitYearFilter(QDate(2004, 3, 5));
    EXPECT_EQ(YearDateFilter.str(), "DATO<='31.12.' AND DATO>='01.01.'");
    EXPECT_EQ(YearDateFilter.length(), 33u);
}

TEST_F(YearFilterTest, TodayGivesTheDateAloneWithoutATimeOfDay) {
    Formats().ShortDateFormat = "dd.MM.yyyy";
    Formats().LongTimeFormat = "HH:mm:ss";
    // The date is taken before and after the call, because midnight may pass in between; either
    // year is accepted.
    const QDate before = QDate::currentDate();
    InitYearFilter();
    const QDate after = QDate::currentDate();
    const std::string year = ThisYear.str();
    EXPECT_TRUE(year == std::to_string(before.year()) || year == std::to_string(after.year()))
        << year;
    EXPECT_EQ(YearDateFilter.length(), 41u);
}

} // namespace
