#pragma once

// The album page's title and file line: the shown file's path, its picture size and colours or
// its movie position and length, then its row's sequence number, date, time and price.

#include "data/TextsAndPaths.h"
#include "platform/forms/PlainText.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <memory>

class QLabel;
class QLineEdit;
class Recordset;
struct PageCursors;
struct PageItem;
struct PhotoSlot;
struct ViewState;

// The values of the shown file's own row, kept when its cell was loaded.
struct CellRow
{
    bool Valid = false;  // false: the title and row part are left out
    StoredName AlbumName;
    StoredName SubjectName;
    QVariant SeqNo;
    QDate PicDate;
    QTime PicTime;
    QString Price;       // PriceText of the row
    bool RowRead = false; // the sequence number, date, time and price could be read

    // The rows the page's cursors stand on.
    static CellRow fromCursors(const PageCursors &rows);
    // The values an item of the page was read with.
    static CellRow of(const PageItem &item);
};


// The page's title: the album's and the subject's names, each through the display rule.
DisplayText PageTitleText(const StoredName &albumName, const StoredName &subjectName);
// Writes the page's title line with it; a title line too short for the names (a CutLabel) cuts
// each in its middle and shows the whole title in its tool tip.
void ShowPageTitle(QLabel *title, const StoredName &albumName, const StoredName &subjectName);

// Writes the title and the file line for the slot's file and the row where the page's cursors
// stand; sets LastVideoPos and the page window's slider HS1. Nothing while closing down.
void ShowPhotoInfo(PhotoSlot &slot, ViewState &view, QLabel *title, QLineEdit *fileLine);
// The same for the row kept when the slot's cell was loaded.
void ShowPhotoInfo(PhotoSlot &slot, ViewState &view, const CellRow &row, QLabel *title, QLineEdit *fileLine);
