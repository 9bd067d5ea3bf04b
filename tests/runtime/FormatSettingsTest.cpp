#include "Program.h"

#include "runtime/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

class FormatSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Formats();
        Formats() = FormatSettings{',', "dd.MM.yyyy", "HH:mm:ss"};
    }
    void TearDown() override { Formats() = saved_; }

private:
    FormatSettings saved_;
};

TEST_F(FormatSettingsTest, TimeShowsUnlessHourMinuteAndSecondAreZero) {
    const QDate day(2024, 3, 5);
    const std::pair<QTime, const char*> cases[] = {
        {QTime(0, 0), "05.03.2024"},
        // Milliseconds are not shown, so they do not count either.
        {QTime(0, 0, 0, 500), "05.03.2024"},
        {QTime(0, 0, 0, 999), "05.03.2024"},
        {QTime(0, 0, 1), "05.03.2024 00:00:01"},
        {QTime(13, 7, 9), "05.03.2024 13:07:09"},
        {QTime(23, 59, 59, 999), "05.03.2024 23:59:59"},
    };
    for (auto [time, expected] : cases)
        EXPECT_EQ(DateTimeToStr(QDateTime(day, time)), expected) << expected;
    EXPECT_EQ(DateToStr(day), "05.03.2024");
}

TEST_F(FormatSettingsTest, FollowsTheFormatsSet) {
    Formats().ShortDateFormat = "yyyy-MM-dd";
    Formats().LongTimeFormat = "H.mm";
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2024, 12, 31), QTime(9, 5))), "2024-12-31 9.05");
}

// The system locale is read once per process and then kept, so each locale is tried in a
// fresh process of its own.
std::string formatsUnder(const char* locale) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    const ProgramRun run = RunProgram(VK_LOCALE_PROBE, {}, environment);
    return run.exitCode == 0 ? run.out : "probe failed";
}

TEST(LoadFormatSettings, ReadsTheSystemLocaleWithoutTimeZone) {
    const std::pair<const char*, const char*> cases[] = {
        {"nb_NO.UTF-8", ",|dd.MM.yyyy|HH:mm:ss|05.03.2024 13:07:09"},
        {"en_US.UTF-8", ".|M/d/yy|h:mm:ss AP|3/5/24 1:07:09 PM"},
        // A separator and digits of another script: the point, and the digits 0 to 9.
        {"fa_IR.UTF-8", ".|yyyy/M/d|H:mm:ss|2024/3/5 13:07:09"},
    };
    for (auto [locale, expected] : cases)
        EXPECT_EQ(formatsUnder(locale), expected) << locale;
}

} // namespace
