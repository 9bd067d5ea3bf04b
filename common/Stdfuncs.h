#pragma once

#include "runtime/ShortString.h"

#include <QDate>

// Text helpers of the common services, and the current-year date strings prepared at start-up.

// The seven OEM (code pages 850/865) bytes for å Å æ Æ ø Ø ° become their Windows-1252 bytes;
// every other byte stays as it is.
String255 OemToAnsiLetters(String255 text);

// The text less its trailing blanks (character 32 only).
String255 TrimRightBlanks(String255 text);

// The number with `decimals` decimals (at most 216) and a point, right-aligned in `width`
// characters and never cut; from 2^120 up in exponent form.
String255 FloatToFixed(unsigned char width, unsigned char decimals, double value);

// Empty until InitYearFilter has run; read-only afterwards.
extern ShortString<4> ThisYear;
extern ShortString<10> YearStart;
extern ShortString<10> YearEnd;
extern ShortString<47> YearDateFilter;

// Builds the four date strings from today's date text in the locale's short date format.
void InitYearFilter();
// The same for a given day.
void InitYearFilter(const QDate& today);

// Registers the module "Stdfuncs", whose start-up work is InitYearFilter.
void RegisterStdfuncsModule();
