#pragma once

// Composing a date from year, month and day numbers: a month outside 1-12 carries into the
// years, a day outside the month into the months (day 0 is the last day of the month before).

#include <QDate>

QDate DateSerial(int year, int month, int day);
