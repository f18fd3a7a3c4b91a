/*
 * Works out the dates, cells, colours and window place of a month calendar from the arguments
 * alone, keeping nothing between calls. Month steps and year choices both limit the day to the
 * target month's length, so that a day such as 31 April is never asked of QDate.
 */
#include "contacts/DiaryCalendar.h"

#include <algorithm>

int DaysInMonth(int year, int month)
{
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 2:
        // So 1900 has 28 days, 2000 and 2024 have 29.
        return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    default:
        return 30;
    }
}

int FirstDayCell(const QDate &date)
{
    const QDate first(date.year(), date.month(), 1);
    // A Sunday gives 7 % 7 + 1 = 1, a Friday 5 % 7 + 1 = 6.
    return first.dayOfWeek() % 7 + 1; // Qt counts Monday 1 to Sunday 7
}

QDate StepMonth(const QDate &shown, int month)
{
    int year = shown.year();
    if (month >= 13) {
        month = 1;
        ++year;
    } else if (month <= 0) {
        month = 12;
        --year;
    }
    // 31 March 2024 stepped to month 2 gives 29 February 2024.
    return QDate(year, month, std::min(shown.day(), DaysInMonth(year, month)));
}

std::optional<QDate> YearChosen(const QDate &shown, const QString &text)
{
    if (text.size() != 4)
        return std::nullopt;
    // Tested by hand because toInt() would also take a sign, as in "-123".
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return std::nullopt;
    }
    const int year = text.toInt();
    const QDate date(year, shown.month(), std::min(shown.day(), DaysInMonth(year, shown.month())));
    // "0000" passes the digit test, but QDate knows no year 0.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QPoint DiaryPlacement(const QPoint &pageLeftTop, const QSize &mainSize, const QSize &diarySize)
{
    QPoint at = pageLeftTop;
    if (mainSize.height() > diarySize.height())
        at.setY(mainSize.height() - diarySize.height() - 250);
    if (mainSize.width() > diarySize.width())
        at.setX(mainSize.width() - diarySize.width() - 150);
    return at;
}

qint32 SelectedDayColor(qint32 background, qint32 windowBackground)
{
    if (background == DiaryColors::LightCyan)
        return DiaryColors::Teal;
    if (background == windowBackground)
        return DiaryColors::Green;
    if (background == DiaryColors::Pink)
        return DiaryColors::Magenta;
    return background;
}
