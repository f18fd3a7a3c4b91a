#pragma once

// Mailing labels of one address folder: three across and ten down a page, one contact a label
// (its name or company, address lines, city, state and postal code, country).

#include "contacts/AddressSearch.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <QFont>
#include <QSizeF>

class Database;
class QPagedPaintDevice;
class QPaintDevice;

constexpr int LabelColumns = 3;
constexpr int LabelRows = 10;

// The label lines of a folder's contacts ("All": every folder but the demo folder) that the
// search finds (all without one) in the address book's order for sort (0 first name, 1 last
// name, 2 company); empty lines dropped, each field as it is shown (ShownName).
QList<QStringList> ReadLabelAddresses(Database &db, const QString &folder, int sort,
                                      const AddressSearch &search = AddressSearch());

// Paints the labels page by page; returns the number of pages (0 when the device could not be
// painted on). Every line of a label is printed, in a smaller type when they need it; a label
// that does not fit even in the smallest type is cut with "…".
int PaintLabels(QPagedPaintDevice &device, const QList<QStringList> &labels);

// The smallest type a label shrinks to, as a part of the usual one.
constexpr double LabelSmallestType = 0.6;

// The pixel size, from usual down to floor, at which every line fits room; floor when none does.
int LabelTypeSize(const QStringList &lines, QFont font, int usual, int floor, const QSizeF &room,
                  QPaintDevice *device);

// "Print Mailing Labels": says what the run will print (LabelRunText) before the desktop's
// print dialog; Print accepts, Cancel rejects.
class LabelRunWindow : public QDialog
{
    Q_OBJECT

public:
    LabelRunWindow(const QString &text, QWidget *parent = nullptr);
};
