#include "viewer/PhotoInfo.h"

#include "runtime/Global.h"
#include "data/AlbumPageModel.h"
#include "data/FileKinds.h"
#include "data/PhotoPage.h"
#include "runtime/PhotoSlot.h"
#include "data/TextsAndPaths.h"
#include "platform/db/Database.h"
#include "platform/forms/Forms.h"
#include "platform/db/Recordset.h"
#include "tree/SubTreeView.h"
#include "viewer/CellDisplay.h"
#include "platform/forms/PlainText.h"
#include "platform/forms/CutLabel.h"
#include "platform/forms/CutLine.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>

#include <cmath>

namespace {

// A number as the platform's number-to-text conversion writes it: a leading blank when it is
// not negative.
QString numberText(qint64 n)
{
    return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n);
}

// Minutes with two decimals, as the line and the slider show them.
double minutes(double seconds)
{
    return std::floor(seconds / 60.0 * 100.0 + 0.05) / 100.0;
}

QString twoPlaces(double value)
{
    return QLocale::c().toString(value, 'f', 2);
}

} // namespace

DisplayText PageTitleText(const StoredName &albumName, const StoredName &subjectName)
{
    return ShownName(albumName) + DisplayText(" - ") + ShownName(subjectName);
}

void ShowPageTitle(QLabel *title, const StoredName &albumName, const StoredName &subjectName)
{
    if (!title)
        return;
    if (auto *cut = qobject_cast<CutLabel *>(title))
        cut->setNames(ShownName(albumName), DisplayText(" - "), ShownName(subjectName));
    else
        title->setText(PageTitleText(albumName, subjectName));
}

CellRow CellRow::fromCursors(const PageCursors &rows)
{
    CellRow row;
    try {
        if (rows.RsAlbum && !rows.RsAlbum->eof() && !rows.RsAlbum->bof()) {
            row.AlbumName = StoredName::fromField(rows.RsAlbum->field(QStringLiteral("AlbumName")));
            row.SubjectName = StoredName::fromField(rows.RsAlbum->field(QStringLiteral("SubjectName")));
            row.Valid = true;
        }
    } catch (const DbError &) {
    }
    try {
        const std::shared_ptr<Recordset> &photos = rows.RsPhoto;
        if (photos && !photos->eof() && !photos->bof()) {
            row.SeqNo = photos->field(QStringLiteral("SeqNo"));
            row.PicDate = photos->field(QStringLiteral("PicDate")).toDate();
            row.PicTime = photos->field(QStringLiteral("PicTime")).toTime();
            row.Price = PriceText(photos);
            row.RowRead = true;
        }
    } catch (const DbError &) {
        row.RowRead = false;
    }
    return row;
}


CellRow CellRow::of(const PageItem &item)
{
    CellRow row;
    row.Valid = item.isValid();
    row.AlbumName = item.AlbumName;
    row.SubjectName = item.SubjectName;
    row.SeqNo = item.SeqNo;
    row.PicDate = item.PicDate;
    row.PicTime = item.PicTime;
    row.Price = item.Price;
    row.RowRead = item.RowRead;
    return row;
}

void ShowPhotoInfo(PhotoSlot &slot, ViewState &view, QLabel *title, QLineEdit *fileLine)
{
    if (ClosingDown)
        return;
    ShowPhotoInfo(slot, view, CellRow::fromCursors(PageRows()), title, fileLine);
}

void ShowPhotoInfo(PhotoSlot &slot, ViewState &view, const CellRow &row, QLabel *title, QLineEdit *fileLine)
{
    if (ClosingDown || !fileLine)
        return;
    QString text = ShownName(AbsFromAlbumDir(slot.Folder + slot.PicName));
    // Where the line is too short, the path is cut in its middle first.
    const qsizetype pathLength = text.size();
    if (row.Valid)
        ShowPageTitle(title, row.AlbumName, row.SubjectName);

    ImageView *image = slot.ImageView.data();
    QString colours;
    if (image && image->isVisible()) {
        const int c = image->ImageColors();
        colours = c > 1000000 ? numberText(c / 1000000) + QLatin1Char('M') : numberText(c);
    }
    QWidget *page = PhotoForm.data();
    if (page) {
        QPalette palette = fileLine->palette();
        palette.setColor(QPalette::Base, page->palette().color(QPalette::Window));
        fileLine->setPalette(palette);
    }
    PhotoPage *album = PageOf(page);
    QSlider *slider = album ? album->moviePosition() : nullptr;

    // A movie or sound whose player could not play it shows the "Cannot be shown" picture.
    const MediaView *shownPlayer = slot.MediaView.data();
    const bool mediaFailed = shownPlayer && !shownPlayer->property(CannotShowReason).toString().isEmpty();
    // A document opens in its own program: it has no length and no place to move to.
    if (slot.MediaShown && IsDocFile(FileExtOf(slot.PicName))) {
        if (slider)
            slider->hide();
        view.LastVideoPos = 0;
        text += QLatin1Char(' ');
    } else if (slot.MediaShown && !mediaFailed) {
        const MediaView *player = slot.MediaView.data();
        view.LastVideoPos = player ? float(player->currentPosition()) : 0.0f;
        const double pos = minutes(view.LastVideoPos);
        const double len = minutes(player ? player->duration() : 0.0);
        // A movie or sound shows its length once its player has found it, and no figures before
        // (its slider too waits for the length).
        const bool lengthPending = player && !player->fileName().isEmpty() && !player->durationKnown();
        if (lengthPending)
            text += QStringLiteral(" (length not known yet) ");
        else
            text += QStringLiteral(" (") + twoPlaces(pos) + QStringLiteral(" / ") + twoPlaces(len)
                + QStringLiteral(" minutes) ");
        if (slider && lengthPending) {
            slider->hide();
        } else if (slider) {
            // The slider counts hundredths of a minute.
            slider->setMaximum(int(std::lround(len * 100)));
            slider->setMinimum(0);
            slider->setValue(int(std::lround(pos * 100)));
            slider->setVisible(true);
        }
    } else {
        if (slider)
            slider->hide();
        view.LastVideoPos = 0;
        // A file that could not be shown has no size to give: the error picture's is not its own.
        const bool errorShown = image && image->fileName() == AlbumDir + QStringLiteral("/error.jpg");
        const QSize size = image ? image->pixelSize() : QSize();
        const QString cannot = image ? image->property(CannotShowReason).toString() : QString();
        if (!cannot.isEmpty()) {
            text += QStringLiteral(" (Cannot be shown: ") + cannot + QStringLiteral(") ");
        } else if (!errorShown && !(image && image->loading()) && size.isValid()) {
            // (A picture whose header is still being read has no size to give yet: the line is
            // drawn again when it comes; a view that holds no picture of the file, or none at
            // all, has none either.)
            text += QStringLiteral(" (") + QString::number(size.width()) + QStringLiteral(" x")
                + numberText(size.height()) + QStringLiteral(" x") + colours + QStringLiteral(") ");
        } else {
            text += QLatin1Char(' ');
        }
    }

    if (row.RowRead) {
        if (!row.SeqNo.isNull() && row.SeqNo.toLongLong() != 0)
            text += QStringLiteral("SeqNo=") + QString::number(row.SeqNo.toLongLong()) + QLatin1Char(' ');
        text += (row.PicDate.isValid() ? FormatDatePattern(row.PicDate, view.DateFormat) : QString())
            + QLatin1Char(' ')
            + (row.PicTime.isValid() ? QLocale::c().toString(row.PicTime, QStringLiteral("hh:mm:ssap")) : QString())
            + QStringLiteral("  ") + row.Price;
    }
    // A reason from a decoder may name the file again: no character of it turns the line round.
    if (auto *cut = qobject_cast<CutLine *>(fileLine))
        cut->setTextWithName(ShownText(text), 0, pathLength);
    else
        fileLine->setText(ShownText(text));
    fileLine->setCursorPosition(0);
    if (title)
        title->update();
    fileLine->update();
}
