#include "print_help/PrintJob.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "data/FileKinds.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "data/PhotoPage.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "data/PhotoLookup.h"
#include "platform/db/Database.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageOps.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/OwnRichText.h"
#include "platform/forms/PlainText.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/base/PathRules.h"
#include "platform/devices/PrinterDevice.h"
#include "platform/db/Recordset.h"
#include "platform/forms/ScreenPointer.h"
#include "print_help/PrintPreview.h"
#include "print_help/frmPrint.h"
#include "viewer/CellDisplay.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>
#include <QPromise>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace PrintLayout;

namespace {

constexpr int MostDotsPerInch = 300;
const QString ErrorPictureName = QStringLiteral("error.jpg");

// The notes as printed: plain text of no more than a box shows (a page holds far less; what
// does not fit ends in "...").
QString plainNotes(const QString &notes)
{
    const QString start = notes.size() > OwnRichText::ShownNoteLimit ? notes.left(OwnRichText::ShownNoteLimit) : notes;
    if (Qt::mightBeRichText(start))
        return OwnRichText::plainText(start);
    return start;
}

// The number a text starts with (0 for none), as a page count is read.
double leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0;
}

// A number typed into a box, or nothing.
std::optional<float> typedNumber(const QString &text)
{
    if (!IsNumericText(text.trimmed()))
        return std::nullopt;
    return float(NumericValue(text.trimmed()));
}

QImage decodeEntryPicture(const ImageView::PrintSource &source, QSize size, bool greyAbove256, QString *error)
{
    int decoded = 0;
    QImage image = ImageView::renderForPrint(source, size, error, &decoded);
    if (image.isNull())
        return image;
    // Judged by the picture as decoded; a GIF holds 256 colours at most, though Qt's reader
    // hands it over in full colour.
    if (source.image.isNull() && FileExtOf(source.path) == QLatin1String("GIF"))
        decoded = std::min(decoded, 256);
    if (greyAbove256 && decoded > 256)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    return image;
}

} // namespace

PrintJob::PrintJob(frmPrint &dialog)
    : QObject(&dialog)
    , m_dialog(&dialog)
{
    setObjectName(QStringLiteral("PrintJob"));
    // Cancel and the close box unload the dialog: the job stops at its next step.
    connect(&dialog, &frmPrint::unloaded, this, [this] { m_cancelled = true; });
}

PrintJob::~PrintJob()
{
    if (m_stage != Stage::Done)
        endRun();
}

void PrintJob::endRun()
{
    PrinterDevice &printer = Printer();
    // Pages sent stand (a PDF file takes them), the page being built is dropped.
    printer.killDoc();
    try {
        printer.finishRun();
    } catch (const PrinterError &) {
        // The older file stays; the job is ending anyway.
    }
}

PrintJob *PrintJob::of(const frmPrint &dialog)
{
    return dialog.findChild<PrintJob *>(QStringLiteral("PrintJob"), Qt::FindDirectChildrenOnly);
}

void PrintJob::schedule()
{
    QTimer::singleShot(0, this, &PrintJob::stepGuarded);
}

void PrintJob::start()
{
    frmPrint &dlg = *m_dialog;
    m_stage = Stage::PageStart;
    dlg.setCursor(Qt::WaitCursor);
    try {
        PrinterDevice &printer = Printer();
        m_album = StoredName(AlbumView.CurAlbumName);
        m_subject = StoredName(AlbumView.CurSubjectName);
        m_margin = Margin(dlg.bindingMarginChosen());
        m_header = dlg.headerChosen();
        m_justification = dlg.tidyHeaderJustification();
        m_sizeIndex = dlg.sizeChoice();
        m_notesPlace = std::max(dlg.notesChoice(), 0);
        m_notesShare = dlg.notesShareText();
        m_orientation = dlg.portraitChosen() ? 1 : 2;
        m_firstChosen = dlg.firstCellChosen();
        m_greyPictures = AlbumView.ImgColorMode == 1;

        printer.print();
        qint16 headerHeight = 0;
        if (m_header)
            headerHeight = PrintHeader(printer, m_margin, m_album, m_subject, m_justification);
        GridInput in;
        in.scaleWidth = float(printer.scaleWidth());
        in.scaleHeight = float(printer.scaleHeight());
        in.margin = m_margin;
        in.header = headerHeight;
        in.photosPerSheet = dlg.PhotosPerSheet;
        in.thumbStep = dlg.PrintThumbStep;
        in.orientation = printer.orientation();
        in.topToBottom = dlg.topToBottomChosen();
        m_grid = ComputeGrid(in);

        SetScreenBusy(true);
        if (PhotoForm)
            PhotoForm->setCursor(Qt::WaitCursor);
        if (m_firstChosen && dlg.CellsOnPage > 1)
            dlg.StartCell = 0;
        m_startCell = dlg.StartCell;
        m_cellsOnPage = dlg.CellsOnPage;

        // The album page as it is now: a page loaded while the job runs cannot mix in.
        const QSize everything(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
        PhotoPage *page = AlbumPage();
        // Every cell from the start cell on: a cell that prints nothing (a movie) leaves its place
        // to the next one.
        for (int c = m_startCell; c < m_cellsOnPage; ++c) {
            CellTaken cell;
            ImageView *view = page ? page->cellPicture(c) : nullptr;
            if (view) {
                cell.visible = !view->isHidden();
                cell.tag = view->property("Tag").toString();
                cell.source = view->printSource(everything);
            }
            const QTextEdit *notes = page ? page->cellNotes(c) : nullptr;
            if (notes)
                cell.notes = notes->property("Tag").toString();
            m_cells.push_back(cell);
        }
        m_bmPhoto = PageRows().BmPhotoCell;
        m_bmAlbum = PageRows().BmAlbumCell;
        NodeKey last;
        ParseNodeKey(AlbumView.CurPicTag, last);
        m_lastCellPhoto = last.PhotoID;
    } catch (const std::exception &e) {
        fail(QString::fromLocal8Bit(e.what()));
        return;
    }

    // While printing only Cancel is left: the job reads some choices again.
    dlg.lockChoicesWhilePrinting();
    m_progress = new QProgressBar(&dlg);
    m_progress->setObjectName(QStringLiteral("prgPrint"));
    SetTwipGeometry(m_progress, {120, 5850, 3240, 300});
    m_progress->setTextVisible(true);
    m_progress->show();
    const QString pages = dlg.pagesText();
    if (pages.trimmed().compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0) {
        m_progress->setRange(0, 0);
    } else {
        m_progress->setRange(0, std::max(0, int(leadingNumber(pages))));
        m_progress->setValue(0);
    }
    schedule();
}

void PrintJob::stepGuarded()
{
    if (m_stage == Stage::Done)
        return;
    if (m_cancelled || !m_dialog) {
        stop();
        return;
    }
    try {
        step();
    } catch (const std::exception &e) {
        fail(QString::fromLocal8Bit(e.what()));
    }
}

void PrintJob::step()
{
    switch (m_stage) {
    case Stage::PageStart:
        beginPage();
        break;
    case Stage::Cells:
        cellStep();
        break;
    case Stage::Decoding:
        break; // the decodes' arrival moves on
    case Stage::Drawing:
        drawNext();
        break;
    case Stage::Done:
        break;
    }
}

void PrintJob::beginPage()
{
    if (waitForPageRoom())
        return;
    PrinterDevice &printer = Printer();
    ++m_page;
    const QString pages = m_dialog->pagesText();
    if (pages.compare(QLatin1String("ALL"), Qt::CaseInsensitive) != 0 && leadingNumber(pages) < m_page) {
        finish();
        return;
    }
    if (m_page > 1) {
        printer.endDoc();
        m_dialog->StartCell = 0;
        if (m_progress && m_progress->maximum() > 0)
            m_progress->setValue(m_page - 1);
    }
    printer.setFontName(m_dialog->NotesFontName);
    printer.setFontSize(m_dialog->NotesFontSize);
    m_slot = 0;
    m_cellStep = 0;
    m_entries.clear();
    m_drawn = 0;
    m_stage = Stage::Cells;
    schedule();
}

void PrintJob::cellStep()
{
    // A page holds as many printed places as its grid has: what prints nothing (a movie, a
    // closed photo, a missing folder) takes no place, and the next item is taken instead.
    if (m_slot >= m_grid.cells() || m_walkEnded) {
        startDecodes();
        return;
    }
    const int k = m_cellStep++;
    Entry entry;
    bool printable = false;
    if (m_page == 1 && k < int(m_cells.size()))
        printable = takePageCell(k, entry);
    else
        printable = takeWalkedPhoto(entry);
    if (printable && place(entry)) {
        m_entries.push_back(std::move(entry));
        ++m_slot;
    }
    if (m_stage == Stage::Cells)
        schedule();
}

bool PrintJob::takePageCell(int k, Entry &entry)
{
    if (k >= int(m_cells.size()))
        return false;
    const CellTaken &cell = m_cells[size_t(k)];
    if (!cell.visible)
        return false;
    NodeKey key;
    ParseNodeKey(cell.tag, key);
    const FoundPhoto found = GetPhotoByID(key.PhotoID);
    // Only what is open in this run reaches the printer.
    if (found.ErrNo == 0 && !IsOpenInRun(found.Key.AlbumID, found.Key.SubjectID)) {
        countClosed(found.Key.AlbumID, found.Key.SubjectID);
        return false;
    }
    const QString &picName = found.PicName.raw();
    const QString &folder = found.Folder.raw();
    if (found.ErrNo != 0 || picName.isEmpty())
        return false;
    entry.notes = plainNotes(cell.notes);
    entry.album = m_album;
    entry.subject = m_subject;
    const QString ext = FileExtOf(picName);
    if (ext == QLatin1String("ICO"))
        return false;
    if (IsMovieFile(ext) || IsSoundFile(ext)) {
        if (!PrintFrameImage)
            return false;
        const QString picture = standInPicture(PathRules::join(AbsFromAlbumDir(folder), picName));
        return !picture.isEmpty() && sourceFromFile(picture, entry);
    }
    if (cell.source.image.isNull() && cell.source.path.isEmpty())
        return false;
    entry.source = cell.source;
    return true;
}

void PrintJob::countClosed(qint32 albumID, qint32 subjectID)
{
    const std::pair<qint32, qint32> subject{albumID, subjectID};
    if (std::find(m_closedCounted.begin(), m_closedCounted.end(), subject) != m_closedCounted.end())
        return;
    ++m_closedOneByOne[subject];
    ++m_leftClosed;
}

void PrintJob::countRefusedInScope()
{
    // The photos of the print's album, subject or collection whose password was refused in this
    // run: none of them is printed.
    const PhotoPos &pos = AlbumView.Pos;
    QString where;
    QVariantList params;
    if (pos.SelLevel == QLatin1String("S")) {
        where = QStringLiteral(" WHERE AlbumID = ? AND SubjectID = ?");
        params = {pos.SelAlbumID, pos.SelSubjectID};
    } else if (pos.SelLevel == QLatin1String("A")) {
        where = QStringLiteral(" WHERE AlbumID = ?");
        params = {pos.SelAlbumID};
    }
    try {
        const RecordsetPtr rows = PhotoDb().openQuery(
            QStringLiteral("SELECT AlbumID, SubjectID, COUNT(*) AS Photos FROM Photo") + where
                + QStringLiteral(" GROUP BY AlbumID, SubjectID"),
            params);
        for (; !rows->eof(); rows->moveNext()) {
            const std::pair<qint32, qint32> subject{rows->field(QStringLiteral("AlbumID")).toInt(),
                                                    rows->field(QStringLiteral("SubjectID")).toInt()};
            if (!IsRefusedInRun(subject.first, subject.second) || IsOpenInRun(subject.first, subject.second)
                || std::find(m_closedCounted.begin(), m_closedCounted.end(), subject) != m_closedCounted.end())
                continue;
            m_closedCounted.push_back(subject);
            m_leftClosed += rows->field(QStringLiteral("Photos")).toInt() - m_closedOneByOne[subject];
        }
        rows->close();
    } catch (const DbError &) {
        // Not counted: the end names what it counted before.
    }
}

bool PrintJob::takeWalkedPhoto(Entry &entry)
{
    if (!PageRows().RsAlbum || !PageRows().RsPhoto) {
        m_walkEnded = true;
        m_status = NavAtEnd;
        return false;
    }
    Recordset &rsPhoto = *PageRows().RsPhoto;
    Recordset &rsAlbum = *PageRows().RsAlbum;
    if (!m_walking) {
        m_walking = true;
        if (!m_bmPhoto || !m_bmAlbum) {
            m_walkEnded = true;
            m_status = NavAtEnd;
            return false;
        }
        rsPhoto.setBookmark(*m_bmPhoto);
        rsAlbum.setBookmark(*m_bmAlbum);
    }
    const StepResult moved = get_PhotoRecFiltered(NavNext, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto);
    m_status = static_cast<qint16>(moved.number());
    if (m_status == NavAtEnd || m_status == NavAtStart) {
        m_walkEnded = true;
        return false;
    }
    if (moved.failed()) {
        SystemMsgBox(moved.message(), QCoreApplication::applicationName(), 1, m_dialog);
        m_walkEnded = true;
        return false;
    }
    // A refused password puts the cursors back on the album page's last cell: the walk ends
    // there rather than print that cell again and ask again, and what the password keeps from
    // the printer is counted.
    const qint32 photoID = rsPhoto.field(QStringLiteral("PhotoID")).toInt();
    if (photoID == m_lastCellPhoto || std::find(m_walked.begin(), m_walked.end(), photoID) != m_walked.end()) {
        if (PasswordAsked)
            countRefusedInScope();
        m_walkEnded = true;
        m_status = NavAtEnd;
        return false;
    }
    m_walked.push_back(photoID);
    // The walk asked for the password of a closed subject; one still closed prints nothing.
    if (!IsOpenInRun(rsPhoto.field(QStringLiteral("AlbumID")).toInt(), rsPhoto.field(QStringLiteral("SubjectID")).toInt())) {
        countClosed(rsPhoto.field(QStringLiteral("AlbumID")).toInt(), rsPhoto.field(QStringLiteral("SubjectID")).toInt());
        return false;
    }

    qint16 ErrNo = 0;
    QString folder;
    QString ErrMsg;
    GetAlbumPath(ErrNo, rsPhoto.field(QStringLiteral("PathID")).toInt(), folder, ErrMsg);
    if (ErrNo == 3)
        return false; // no folder row: the photo takes no slot, the walk goes on
    if (ErrNo != 0) {
        m_status = ErrNo;
        ShowMsg(ErrMsg, MsgOkOnly, m_dialog);
        m_walkEnded = true;
        return false;
    }
    m_album = StoredName::fromField(rsAlbum.field(QStringLiteral("AlbumName")));
    m_subject = StoredName::fromField(rsAlbum.field(QStringLiteral("SubjectName")));
    entry.album = m_album;
    entry.subject = m_subject;
    entry.notes = plainNotes(rsPhoto.field(QStringLiteral("PicDesc")).toString());
    const QString picName = rsPhoto.field(QStringLiteral("PicName")).toString();
    const QString path = PathRules::join(AbsFromAlbumDir(folder), picName);

    // Kinds by the name, before any file is read.
    const QString ext = FileExtOf(picName);
    if (ext == QLatin1String("ICO"))
        return false;
    if (IsMovieFile(ext) || IsSoundFile(ext)) {
        if (!PrintFrameImage)
            return false;
        const QString picture = standInPicture(path);
        return !picture.isEmpty() && sourceFromFile(picture, entry);
    }
    return sourceFromFile(path, entry);
}

QString PrintJob::standInPicture(const QString &path) const
{
    const QString cover = PathRules::findCoverPicture(path);
    if (!cover.isEmpty())
        return cover;
    const QString placeholder = PlaceholderPicture(FileExtOf(path));
    return placeholder.isEmpty() ? QString() : AlbumDir + PathRules::Sep + placeholder;
}

bool PrintJob::sourceFromFile(const QString &path, Entry &entry)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        // The path as it is stored: no character in it turns or breaks the box's line.
        fail((info.exists() ? QStringLiteral("Not a regular file: ") : QStringLiteral("File not found: "))
             + ShownName(path));
        return false;
    }
    QString file = path;
    // The header by the decoder of the name's kind, read on a worker within the time limit.
    std::optional<PictureDecoder::Header> header = PictureDecoder::readHeaderWithinLimit(file, 0);
    if (!header || !header->ok) {
        // A kind no reader knows prints as cells show it: the error picture.
        file = AlbumDir + PathRules::Sep + ErrorPictureName;
        header = PictureDecoder::readHeaderWithinLimit(file, 0);
    }
    if (!header || !header->ok || !header->size.isValid()) {
        fail(header ? ShownText(header->error) : QStringLiteral("The picture took too long to read: ") + ShownName(file));
        return false;
    }
    entry.source.path = file;
    entry.source.pixelSize = header->size;
    entry.source.colours = ImageOps::colourCount(header->format);
    return true;
}

bool PrintJob::place(Entry &entry)
{
    if (m_stage == Stage::Done)
        return false;
    PrinterDevice &printer = Printer();
    // The size is enough for the preview's shape and the inches' percentage; its pixels follow
    // once decoded for the paper.
    m_dialog->previewPrinted(entry.source.pixelSize);

    PictureInput in;
    in.sizeIndex = m_sizeIndex;
    in.scaleMode = m_dialog->scaleChoice();
    in.notesPlace = m_notesPlace;
    // In the notes font, which the page has set.
    MeasureNotes(printer, entry.notes, in);
    if (in.notesPlace == NotesRight && in.hasNotes) {
        const std::optional<float> share = typedNumber(m_notesShare);
        if (!share) {
            fail(QStringLiteral("Type mismatch"));
            return false;
        }
        in.notesPercent = *share;
    }
    if (!(m_sizeIndex == 0 && in.scaleMode == 1) && !(m_sizeIndex > 1 || in.scaleMode == 0)) {
        const std::optional<float> scale = typedNumber(m_dialog->scaleText());
        if (!scale) {
            fail(QStringLiteral("Type mismatch"));
            return false;
        }
        in.scalePercent = *scale;
    }
    const float tpp = TwipsPerPixel > 0 ? TwipsPerPixel : 15;
    in.naturalWidth = float(entry.source.pixelSize.width()) * tpp;
    in.naturalHeight = float(entry.source.pixelSize.height()) * tpp;
    entry.place = PlacePicture(m_grid, m_slot, in);

    const double dpi = std::min(printer.resolution(), MostDotsPerInch);
    const auto pixels = [dpi](double twips) { return std::max(1, int(std::ceil(std::abs(twips) / 1440.0 * dpi))); };
    entry.printedPixels = QSize(pixels(entry.place.drawnWidth), pixels(entry.place.drawnHeight))
                              .boundedTo(entry.source.pixelSize);
    if (!entry.source.image.isNull() && !entry.source.path.isEmpty()
        && (entry.source.image.width() < entry.printedPixels.width()
            || entry.source.image.height() < entry.printedPixels.height()))
        entry.source.image = QImage(); // too coarse for paper: the file again
    return true;
}

void PrintJob::startDecodes()
{
    m_stage = Stage::Decoding;
    m_pending = int(m_entries.size());
    m_watchers.clear();
    if (m_pending == 0) {
        m_stage = Stage::Drawing;
        schedule();
        return;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        auto watcher = std::make_unique<QFutureWatcher<Entry>>();
        connect(watcher.get(), &QFutureWatcherBase::finished, this, [this, i] {
            if (m_stage != Stage::Decoding || i >= m_watchers.size())
                return;
            Entry done = m_watchers[i]->result();
            m_entries[i].picture = done.picture;
            m_entries[i].error = done.error;
            decodeArrived();
        });
        Entry copy = m_entries[i];
        const bool grey = m_greyPictures;
        auto promise = std::make_shared<QPromise<Entry>>();
        watcher->setFuture(promise->future());
        promise->start();
        QThreadPool::globalInstance()->start([promise, copy, grey]() mutable {
            copy.picture = decodeEntryPicture(copy.source, copy.printedPixels, grey, &copy.error);
            copy.source = {};
            promise->addResult(copy);
            promise->finish();
        });
        m_watchers.push_back(std::move(watcher));
    }
}

void PrintJob::decodeArrived()
{
    if (--m_pending > 0)
        return;
    m_stage = Stage::Drawing;
    schedule();
}

void PrintJob::drawNext()
{
    if (m_drawn >= m_entries.size()) {
        m_watchers.clear();
        if (m_walkEnded || m_status != 0) {
            finish();
            return;
        }
        m_stage = Stage::PageStart;
        schedule();
        return;
    }
    Entry &entry = m_entries[m_drawn];
    if (entry.picture.isNull()) {
        fail(entry.error.isEmpty() ? QStringLiteral("Invalid picture") : entry.error);
        return;
    }
    // While it prints, the preview shows each picture in turn: the one decoded for the paper.
    m_dialog->previewPrinted(entry.source.pixelSize, entry.picture);
    PrinterDevice &printer = Printer();
    const int slot = int(m_drawn);
    if (m_page > 1 && slot == 0) {
        printer.setOrientation(m_orientation);
        printer.print();
        if (m_header)
            PrintHeader(printer, m_margin, entry.album, entry.subject, m_justification);
        printer.setFontName(m_dialog->NotesFontName);
        printer.setFontSize(m_dialog->NotesFontSize);
    }
    if (m_grid.framed) {
        const QPointF origin = m_grid.cellOrigin(slot);
        printer.setCurrentX(origin.x());
        printer.setCurrentY(origin.y());
        printer.box(origin.x() + m_grid.cellWidth, origin.y() + m_grid.cellHeight);
    }
    if (entry.place.notes.present)
        PrintNotes(printer, entry.notes, entry.place.notes);
    const QRectF &r = entry.place.rect;
    printer.paintPicture(entry.picture, r.x(), r.y(), r.width(), r.height());
    entry.picture = QImage();
    ++m_drawn;
    schedule();
}

bool PrintJob::waitForPageRoom()
{
    // The pages handed over are written first: only a few wait in memory, and the window goes
    // on meanwhile. The step that asked runs again once there is room.
    PrinterDevice &printer = Printer();
    if (printer.roomForPage())
        return false;
    printer.whenRoomForPage(this, [this] { schedule(); });
    return true;
}

void PrintJob::finish()
{
    if (waitForPageRoom())
        return;
    // The last page is sent; the file is written and put in place off the window's thread,
    // and the dialog closes once it is.
    Printer().endDoc();
    m_stage = Stage::Done;
    if (m_progress && m_progress->maximum() > 0)
        m_progress->setValue(m_progress->maximum());
    Printer().finishRunLater(this, [this](const QString &error) {
        if (!error.isEmpty()) {
            report(error);
            return;
        }
        if (!m_dialog)
            return;
        m_dialog->unsetCursor();
        // Never a silent page without its photos.
        if (m_leftClosed > 0) {
            SystemMsgBox(QStringLiteral("%1 photo(s) were not printed: a password protects them and it was not given.")
                             .arg(m_leftClosed),
                         QCoreApplication::applicationName(), 1, m_dialog);
        }
        if (m_dialog)
            m_dialog->close();
    });
}

void PrintJob::stop()
{
    m_stage = Stage::Done;
    endRun();
    m_watchers.clear();
}

void PrintJob::fail(const QString &description)
{
    m_stage = Stage::Done;
    endRun();
    m_watchers.clear();
    report(description);
}

void PrintJob::report(const QString &description)
{
    if (!m_dialog)
        return;
    m_dialog->unsetCursor();
    SystemMsgBox(QStringLiteral("There may be problem in your printer or printer settings, please check (") + description
                     + QLatin1Char(')'),
                 QCoreApplication::applicationName(), 1, m_dialog);
    if (m_dialog)
        m_dialog->close();
}

void PrintPhotos(frmPrint &dialog)
{
    if (PrintJob *running = PrintJob::of(dialog); running && running->running())
        return;
    auto *job = new PrintJob(dialog);
    job->start();
}
