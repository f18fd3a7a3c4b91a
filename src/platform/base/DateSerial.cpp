#include "platform/base/DateSerial.h"

QDate DateSerial(int year, int month, int day)
{
    // Month 1 of the year, moved by whole months, then by days from the first.
    const QDate first = QDate(year, 1, 1).addMonths(month - 1);
    return first.isValid() ? first.addDays(qint64(day) - 1) : QDate();
}
