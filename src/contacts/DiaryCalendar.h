#pragma once

// The calendar diary's date and place rules, free of widgets: the month's grid of day cells, the
// steps between months and years, the window's place and the cells' colours.

#include <QDate>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

// Days of the month: 31 for January, March, May, July, August, October and December; February
// 29 in years divisible by 4 but not century years not divisible by 400, else 28; 30 otherwise.
int DaysInMonth(int year, int month);

// The cell (1 to 7) of the first day of date's month: its weekday, Sunday 1 to Saturday 7.
// Day d of the month sits in cell first + d - 1 (cells 1 to 37).
int FirstDayCell(const QDate &date);

// The date shown after stepping from shown to month (shown's month - 1 or + 1; 0 is December
// of the year before, 13 January of the year after); the day is kept, or the target month's last
// day when it has fewer.
QDate StepMonth(const QDate &shown, int month);

// The date shown after text was chosen or typed in the year box: only four digits make a year,
// which takes shown's month and day (the month's last day when it has fewer); anything else
// gives no date.
std::optional<QDate> YearChosen(const QDate &shown, const QString &text);

// The window's Left and Top in the main window's coordinates, twips: the album page window's
// Left and Top, then, when the main window is taller, main height - diary height - 250, and when
// it is wider, main width - diary width - 150.
QPoint DiaryPlacement(const QPoint &pageLeftTop, const QSize &mainSize, const QSize &diarySize);

// Cell colours, the system's BGR numbers.
namespace DiaryColors {
inline constexpr qint32 Black = 0x000000;
inline constexpr qint32 Blue = 0xFF0000;      // text of a day with pictures (0, 0, 255)
inline constexpr qint32 LightCyan = 0xFFFF80; // a day with pictures (128, 255, 255)
inline constexpr qint32 DarkGreen = 0x00C000; // today, while it is the selected day (0, 192, 0)
inline constexpr qint32 Pink = 0xFF80FF;      // a day with an entry (255, 128, 255)
inline constexpr qint32 Teal = 0xC0C000;      // selected day with pictures (0, 192, 192)
inline constexpr qint32 Green = 0x00FF00;     // selected ordinary day (0, 255, 0)
inline constexpr qint32 Magenta = 0xFF00FF;   // selected day with an entry (255, 0, 255)
} // namespace DiaryColors

// The selected cell's background for the one it had: light cyan becomes teal, the window
// background green, pink magenta; any other (today's dark green) stays.
qint32 SelectedDayColor(qint32 background, qint32 windowBackground);
