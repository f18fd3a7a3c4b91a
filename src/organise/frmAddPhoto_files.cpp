// The add dialog's main button: linking listed files, pasting and saving a clipboard picture,
// replacing the current photo's file.

#include "organise/frmAddPhoto.h"
#include "data/AlbumPageModel.h"

#include "data/AlbumGate.h"
#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/PageItemSteps.h"
#include "data/RowsWithFiles.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "organise/DateCodedNames.h"
#include "organise/FolderExport.h"
#include "platform/devices/BrowseLists.h"
#include "platform/picture/ImageOps.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/forms/ScreenPointer.h"
#include "viewer/CellFit.h"
#include "platform/forms/PlainText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <optional>

namespace {

const QString SaveFailedText =
    QStringLiteral("The maximium DPI used is 400 with the magnification 100%. OR the Image format is not recognized");
constexpr qint16 ErrDuplicateKey = 3022;
// Many files are added in batches: each batch is one transaction (fast, and what was added
// stays when the user stops), and the window answers between batches.
constexpr int AddBatch = 100;
constexpr int ProgressFrom = 50; // fewer files are added before a progress window could show

// A folder on this machine in the stored form: relative below the album folder with a trailing
// separator, the full path with one outside it, empty for the album folder itself.
QString storedFolder(const QString &folder)
{
    return StripAlbumDir(MakeRelativeToAlbumDir(folder));
}

} // namespace

QString frmAddPhoto::listFolderStored() const
{
    return storedFolder(m_filList->path());
}

qint32 frmAddPhoto::DirPathID(const QString &folder)
{
    qint16 ErrNo = 0;
    QString ErrMsg;
    GetOrAddPathID(ErrNo, StripAlbumDir(folder), TargetPathID, ErrMsg);
    if (ErrNo != 0) {
        ShowMsg(ErrMsg, MsgOkOnly, this);
        return 0;
    }
    return TargetPathID;
}

bool frmAddPhoto::CheckSaveName(QString &name)
{
    name = WithSaveExtension(name.trimmed(), m_filList->pattern());
    const QString folder = AbsFromAlbumDir(TargetPath);
    // Refused as typed, before the disk is touched.
    if (PathRules::nameTooLong(name)) {
        SystemMsgBox(PathRules::nameTooLongText(name), QCoreApplication::applicationName(), 1, this);
        return false;
    }
    // No hidden file, and nothing that reaches outside the folder: an empty name, "..", or a
    // name that keeps only its extension all start with a dot here.
    if (name.startsWith(QLatin1Char('.')) || !PathRules::isSafeName(name)) {
        SystemMsgBox(QStringLiteral("The File Name is not valid, File Name=") + name,
                     QCoreApplication::applicationName(), 1, this);
        return false;
    }
    // A subject holds a name once in any letter case.
    const QString taken = PathRules::findBeside(PathRules::join(folder, name), name);
    if (taken.isEmpty())
        return true;
    if (FormMode == DmReplaceFile && name.compare(replacedPhoto().item.PicName.raw(), Qt::CaseInsensitive) == 0)
        return true;
    SystemMsgBox(QStringLiteral("File Name already existed, File Name=") + taken, QCoreApplication::applicationName(),
                 1, this);
    return false;
}

// A replaced file that is not the album's own (outside the album folder, or reached through a
// link) is the user's: it is overwritten or removed only when the user, told its full place,
// says so. No keeps it and gives the new picture a date-coded name beside it, where the album's
// own folder takes it (ReplaceItemFile writes nothing into a folder outside the album without
// the yes). False when no free name is left for that.
bool frmAddPhoto::KeepOriginalAsked(const QString &oldPath, QString &name, bool &keep, RowsWithFiles::Outside &outside)
{
    keep = false;
    outside = RowsWithFiles::Outside::NotAgreed;
    const QString question = m_replaced.item.PicName.isEmpty() ? QString() : ReplaceQuestion(oldPath, m_replaced.item.PhotoID);
    if (question.isEmpty())
        return true;
    if (ShowMsg(question, MsgYesNo, this) == 1) {
        outside = RowsWithFiles::Outside::Agreed;
        return true;
    }
    const QString folder = AbsFromAlbumDir(m_replaced.item.Folder.raw());
    const QString extension = name.mid(name.lastIndexOf(QLatin1Char('.')));
    const QString base = MakeFileName();
    for (int n = 0; n < 100; ++n) {
        // Names made within one second are told apart by a counter after the nine characters.
        const QString candidate = (n == 0 ? base : base + QLatin1Char('_') + QString::number(n)) + extension;
        if (PathRules::findBeside(PathRules::join(folder, candidate), candidate).isEmpty()) {
            name = candidate;
            keep = true;
            return true;
        }
    }
    SystemMsgBox(QStringLiteral("File Name already existed, File Name=") + PathRules::join(folder, base + extension),
                 QCoreApplication::applicationName(), 1, this);
    return false;
}

void frmAddPhoto::btnOpen_Click()
{
    DlgCancelled = true;
    const QString folder = listFolderStored();
    m_cmdDetails->hide();
    const QString caption = m_btnOpen->text();

    if (m_optScanner->isChecked() || m_optClipboard->isChecked()) {
        TargetPath = folder;
        if (caption == QLatin1String("Save")) {
            if (!SavePicture())
                return;
            LinkFiles(0, 0);
            return;
        }
        if (m_optClipboard->isChecked()) {
            if (caption == QLatin1String("Copy"))
                PastePicture();
            return;
        }
        if (caption == QLatin1String("Scan"))
            StartScan();
        return;
    }

    int start = -1;
    int end = -1;
    if (m_optFilebox1->isChecked() || m_optCamera->isChecked()) {
        if (m_filList->listPending()) {
            // The folder's files are still being read: Open goes on once they are listed.
            m_openWhenListed = true;
            return;
        }
        if (FormMode != DmRemovableDisk && FormMode != DmCameraDownload
            && ShowMsg(QStringLiteral("Are you sure to link all the image files in this directory?"), MsgYesNo, this)
                   != 1)
            return;
        start = 0;
        end = m_filList->fileCount() - 1;
    } else if (m_optFilebox2->isChecked()) {
        start = end = m_filList->listIndex();
    }
    if (start < 0 || end < 0)
        return;
    LinkFiles(start, end);
}

void frmAddPhoto::PastePicture()
{
    if (!m_imgPhoto2->ImagePaste()) {
        ShowMsg(QStringLiteral("There is nothing in the clipboard"), MsgOkOnly, this);
        return;
    }
    m_preview.PicName.clear();
    m_preview.KeepPicture = true;
    m_imgPhoto->hide();
    m_mp1->hide();
    m_imgPhoto2->setDisplayMode(1);
    m_imgPhoto2->show();
    FitCellMedia(m_preview);
    m_imgPhoto2->Refresh();

    m_btnOpen->setText(QStringLiteral("Save"));
    m_btnCancel->setText(QStringLiteral("Cancel"));
    m_label3->setText(QStringLiteral("Save file Types"));
    ListSaveTypes();
    // The box holds the name for editing, as stored.
    m_txtFileName->setText(FormMode == DmReplaceFile ? replacedPhoto().item.PicName.raw() : MakeFileName());
    m_txtFileName->setEnabled(true);
    m_filList->setEnabled(false);
    m_txtFileName->setFocus();
}

bool frmAddPhoto::SavePicture()
{
    m_btnOpen->setEnabled(false);
    QString name = m_txtFileName->text();
    if (!CheckSaveName(name)) {
        m_btnOpen->setEnabled(true);
        return false;
    }

    // The picture goes to a temporary file beside its place and is renamed over it only when
    // whole, so a failed save leaves a replaced file as it was.
    const auto saveFailed = [this](const QString &path, int error, const QString &more) {
        // A full disk is said as it is; nothing of the picture is left behind.
        QString text = error == ImageOps::DiskFull
            ? QStringLiteral("The disk holding %1 is full: %2 could not be saved.")
                  .arg(QFileInfo(path).absolutePath(), QFileInfo(path).fileName())
            : SaveFailedText;
        if (!more.isEmpty())
            text += QStringLiteral("\r\n") + more;
        SystemMsgBox(text, QStringLiteral("ERROR"), 1, this);
        selectOption(m_optClipboard);
    };
    if (FormMode == DmReplaceFile) {
        // The photo the page showed when the dialog opened: its file goes to the trash (unless
        // the user keeps a file outside the album folder), the new one takes its place and the
        // row names it. The data layer finds the row again by its key, or says why it cannot.
        const PageItem item = replacedPhoto().item;
        bool keepOriginal = false;
        RowsWithFiles::Outside outside = RowsWithFiles::Outside::NotAgreed;
        if (!item.isValid() || !KeepOriginalAsked(item.path(), name, keepOriginal, outside)) {
            if (!item.isValid())
                ShowMsg(ItemGoneText(item, QStringLiteral("no photo is shown")), MsgOkOnly, this);
            m_btnOpen->setEnabled(true);
            return false;
        }
        const StepValue<ReplacedFile> replaced = ReplaceItemFile(
            item, name, keepOriginal, [this](const QString &path) { return m_imgPhoto2->saveFile(path); }, outside);
        if (replaced.value.writeError != 0) {
            saveFailed(replaced.value.written, replaced.value.writeError, QString());
            return false;
        }
        if (!replaced.ok()) {
            ShowMsg(replaced.result.text(), MsgOkOnly, this);
            m_btnOpen->setEnabled(true);
            return false;
        }
        if (!replaced.value.note.isEmpty())
            ShowMsg(replaced.value.note, MsgOkOnly, this);
        followReplaced(replaced.value.item);
    } else {
        const QString path = AbsFromAlbumDir(TargetPath + name);
        if (const int error = m_imgPhoto2->saveFile(path); error != 0) {
            saveFailed(path, error, QString());
            return false;
        }
    }
    m_savedName = name;

    m_saveTypeIndex = m_cboFileType->currentIndex();
    TargetDir.clear();
    m_cboFileType->setCurrentIndex(1);
    m_cboFileType->setCurrentIndex(0);
    m_cmdDetails->show();
    return true;
}

// What the steps of one LinkFiles run share.
struct frmAddPhoto::LinkRun
{
    int start = 0;
    int total = 0;
    bool replacing = false;
    bool fromList = false;
    bool fromCard = false;
    RecordsetPtr cursor;
    QString recorded; // the name of the file last linked, as its row holds it
    bool positionSet = false;
    // Files that got no row, and why (the first reason): a file gone from its disk, a row the
    // album database would not take.
    QStringList leftOut;
    QString leftWhy;
    QStringList batchNames; // the rows of the batch under way, by their files' names
    bool stopped = false;   // a row the database would not take ended the run
    int added = 0;          // rows added (a batch that could not be written taken off again)
    int already = 0;        // files the subject holds already: no row added
    // Rows go in by batches; a batch is committed before the window answers again, so the
    // rows added before a Cancel or a failure stay.
    std::optional<Transaction> batch;
    std::unique_ptr<QProgressDialog> progress;
};

void frmAddPhoto::LinkFiles(int start, int end)
{
    LinkRun run;
    run.start = start;
    run.replacing = FormMode == DmReplaceFile;
    run.fromList = m_optFilebox1->isChecked() || m_optFilebox2->isChecked() || m_optCamera->isChecked();
    // Every file of a camera card lands: one whose name is taken gets a new one. A card the
    // camera source located (the dialog then works for a removable disk), however the dialog
    // was opened: from the camera watch, or by Add on a subject that holds a card's files.
    run.fromCard = !run.replacing && m_optCamera->isChecked()
        && (FormMode == DmRemovableDisk || FormMode == DmCameraDownload || m_openingMode == DmRemovableDisk
            || m_openingMode == DmCameraDownload);
    if (run.fromCard) {
        CameraSourceNames.clear();
        // The card's files, so that the copy can tell any it left out.
        CameraCardFiles.clear();
        for (int index = start; index <= end; ++index)
            CameraCardFiles << m_filList->fileName(index);
    }
    SetScreenBusy(true);
    qint16 status = 0;
    QString message;
    OpenTable(status, QStringLiteral("Photo"), QStringLiteral("PicName"), run.cursor, message);
    if (status != 0) {
        SetScreenBusy(false);
        ShowMsg(message, MsgOkOnly, this);
        return;
    }

    run.total = end - start + 1;
    if (run.total >= ProgressFrom)
        openAddProgress(run);
    for (int index = start; index <= end; ++index) {
        if (!answerBetweenBatches(run, index))
            break;
        if (const StepResult linked = linkFile(run, index); linked.failed()) {
            // The run ends here: what it added stays, and the user is told why.
            finishLinking(run);
            tellLinkFailure(run, linked);
            return;
        }
        if (run.stopped) {
            for (int left = index + 1; left <= end; ++left)
                run.leftOut << m_filList->fileName(left);
            break;
        }
    }
    finishLinking(run);
    showLinkResult(run);
}

void frmAddPhoto::tellLinkFailure(const LinkRun &run, const StepResult &failure)
{
    // A replace that failed for another reason than a taken name or a photo gone is the
    // system's failure, told with its detail in the system's box.
    const int number = failure.number();
    if (run.replacing && number != ErrDuplicateKey && number != DbNotFound)
        SystemMsgBox(failure.text(), QCoreApplication::applicationName(), 1, this);
    else
        ShowMsg(failure.message(), MsgOkOnly, this);
}

void frmAddPhoto::openAddProgress(LinkRun &run)
{
    run.progress = std::make_unique<QProgressDialog>(this);
    QProgressDialog &progress = *run.progress;
    progress.setObjectName(QStringLiteral("AddProgress"));
    progress.setWindowTitle(windowTitle());
    SetPlainLabelText(progress, QStringLiteral("Adding %1 files ...").arg(run.total));
    progress.setCancelButtonText(QStringLiteral("Cancel"));
    progress.setRange(0, run.total);
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    // The question box that started the adding goes from the screen first.
    QCoreApplication::processEvents();
}

void frmAddPhoto::commitBatch(LinkRun &run)
{
    if (!run.batch)
        return;
    try {
        run.batch->commit();
    } catch (const DbError &e) {
        // The batch's rows are not there: each of its files is named. The first batch took the
        // album, folder and subject it made with it: the next add finds or makes them again.
        run.leftOut << run.batchNames;
        run.added -= int(run.batchNames.size());
        if (run.leftWhy.isEmpty())
            run.leftWhy = RowsWithFiles::albumWriteText(e.number(), e.description());
        TargetAlbumID = 0;
        TargetSubjectID = 0;
        TargetPathID = 0;
    }
    run.batchNames.clear();
    run.batch.reset();
}

void frmAddPhoto::finishLinking(LinkRun &run)
{
    commitBatch(run);
    run.progress.reset();
    // A table that will not close changes nothing the run did: its words are not shown.
    qint16 closeStatus = 0;
    QString closeMessage;
    CloseRecordset(closeStatus, run.cursor, closeMessage);
    SetScreenBusy(false);
    m_btnOpen->setEnabled(true);
}

bool frmAddPhoto::answerBetweenBatches(LinkRun &run, int index)
{
    if (run.progress && index > run.start && (index - run.start) % AddBatch == 0) {
        commitBatch(run);
        // Files the album holds already are counted apart, never as added.
        SetPlainLabelText(*run.progress,
                          QStringLiteral("%1 of %2 files looked at: %3 added").arg(index - run.start).arg(run.total).arg(run.added)
                              + (run.already == 0 ? QString()
                                                  : QStringLiteral(", %1 in the album already").arg(run.already)));
        run.progress->setValue(index - run.start);
        QCoreApplication::processEvents();
        if (run.progress->wasCanceled())
            return false;
    }
    return true;
}

StepResult frmAddPhoto::linkFile(LinkRun &run, int index)
{
    bool found = false;
    TargetPath = listFolderStored();
    const QString fileName = run.fromList ? m_filList->fileName(index) : m_savedName;
    QDate date;
    QTime time;

    if (!run.batch && !run.replacing && !run.fromCard) {
        try {
            run.batch.emplace(PhotoDb());
        } catch (const DbError &) {
            // Without a batch each row is its own change.
        }
    }
    if (index == run.start && !run.replacing) {
        const StepValue<bool> opened = openFirstTarget(run, fileName);
        if (!opened.ok())
            return opened.result;
        found = opened.value;
    }
    if (run.fromCard) {
        // A card's files come in with the copy that follows: each gets its row only once its
        // copy is whole in the subject's folder, so a card pulled or a disk filled half way
        // leaves no row naming a file that is not there.
        DlgCancelled = false;
        return StepResult::success();
    }
    if (!run.replacing)
        readFileMoment(fileName, date, time);

    if (found && m_optFilebox2->isChecked())
        return StepResult::failure(QStringLiteral("Picture already stored in the album"), QString(), ErrDuplicateKey);

    const QString rowName = fileName;
    qint32 photoID = 0;
    qint16 status = 0;
    if (!run.replacing && !found) {
        // A row only for a file that is there: a folder on a card pulled half way gives no row
        // to the files it took with it.
        if (!RowsWithFiles::isWhole(AbsFromAlbumDir(TargetPath + rowName))) {
            run.leftOut << rowName;
            if (run.leftWhy.isEmpty())
                run.leftWhy = QStringLiteral("they are not there (the disk holding them may have been removed)");
            return StepResult::success();
        }
        if (TargetPathID == 0)
            TargetPathID = DirPathID(m_lblDirName->text());
        QString message;
        PhotoTable(status, RowAdd, run.cursor, photoID, TargetAlbumID, QString::number(TargetSubjectID), rowName,
                   date, time, TargetPathID, QString(), 0, message, PermitForOwnWork(GateWork::Cataloguing));
        if (status == 0)
            ++run.added;
        else if (status == ErrDuplicateKey)
            ++run.already;
        if (status == 0 && run.batch) {
            run.batchNames << rowName;
        } else if (status != 0 && status != ErrDuplicateKey) {
            // The album database takes no more rows (a full disk): the run stops here, and the
            // files it did not get to are named with this one.
            run.leftOut << rowName;
            if (run.leftWhy.isEmpty())
                run.leftWhy = RowsWithFiles::albumWriteText(status, message) + QStringLiteral(" (") + message
                    + QLatin1Char(')');
            run.stopped = true;
            return StepResult::success();
        }
    }

    if (found && !run.replacing)
        ++run.already;
    // A file the subject holds already (found now, or refused by the row's key) is passed over.
    if (found || status != 0)
        return StepResult::success();
    run.recorded = rowName;
    if (run.replacing) {
        const StepValue<PageItem> taken = takeReplacedItem(run, fileName);
        if (!taken.ok())
            return taken.result;
        date = taken.value.PicDate;
        time = taken.value.PicTime;
        photoID = taken.value.PhotoID;
    }
    if (!run.positionSet)
        notePagePosition(run, photoID, date, time);
    DlgCancelled = false;
    return StepResult::success();
}

StepValue<bool> frmAddPhoto::openFirstTarget(LinkRun &run, const QString &fileName)
{
    run.recorded = fileName;
    // Nothing is made for a blank album or subject name (an add into an empty collection).
    StepResult named = CheckNodeName(QStringLiteral("Album"), TargetAlbum, NameRule::NotEmpty);
    if (named.ok())
        named = CheckNodeName(QStringLiteral("Subject"), TargetSubject, NameRule::NotEmpty);
    if (named.failed())
        return {false, StepResult::failure(named.message(), QString(), named.number())};
    qint16 status = 0;
    QString message;
    if (TargetAlbumID == 0)
        AddAlbum(status, TargetAlbum, TargetAlbumID, message, PermitForOwnWork(GateWork::Cataloguing));
    // A card's files are copied into the subject's folder: a new subject keeps its files there.
    const QString folder = run.fromCard ? storedFolder(m_cardInto) : TargetPath.isEmpty() ? AlbumDir : TargetPath;
    if (status == 0)
        GetOrAddPathID(status, folder.isEmpty() ? AlbumDir : folder, TargetPathID, message);
    if (status == 0)
        AddSubject(status, TargetAlbumID, TargetAlbum, TargetSubject, TargetPathID, TargetSubjectID, message,
                   PermitForOwnWork(GateWork::Cataloguing));
    if (status != 0)
        return {false, StepResult::failure(message, QString(), status)};
    PageModel().openIn(TargetAlbum, TargetSubject);
    FormMode = DmQuickAdd;
    bool found = false;
    try {
        run.cursor->seek(QStringLiteral("="), {TargetAlbumID, TargetSubjectID, fileName});
        found = !run.cursor->noMatch();
    } catch (const DbError &) {
        found = false;
    }
    return {found, StepResult::success()};
}

void frmAddPhoto::readFileMoment(const QString &fileName, QDate &date, QTime &time)
{
    // When the picture was taken, where it records that: a copy's time stamp is the
    // copy's. Otherwise the file's time, or the moment its date-coded name holds.
    const bool taken = TakenWithinLimit(AbsFromAlbumDir(TargetPath + fileName), date, time);
    const QString trimmed = fileName.trimmed();
    if (!taken && (trimmed.size() == 12 || trimmed.size() == 13)
        && !(m_openingMode == DmRemovableDisk || m_openingMode == DmCameraDownload))
        DecodeDateCodedName(trimmed, date, time);
}

StepValue<PageItem> frmAddPhoto::takeReplacedItem(LinkRun &run, const QString &fileName)
{
    // The photo pinned when the dialog opened, wherever the page is now: a picture saved
    // has replaced its file already; a file of the list is pointed at now. A failure ends the
    // run; the subject holding that file already is said so, and the dialog stays open.
    PageItem item = m_replaced.item;
    if (run.fromList) {
        const StepValue<PageItem> repointed = RepointItem(item, TargetPath, fileName);
        if (!repointed.ok())
            return repointed;
        item = repointed.value;
        followReplaced(item);
    }
    TargetAlbumID = item.AlbumID;
    TargetSubjectID = item.SubjectID;
    TargetAlbum = item.AlbumName.raw();
    TargetSubject = item.SubjectName.raw();
    run.recorded = item.PicName.raw();
    return {item, StepResult::success()};
}

void frmAddPhoto::notePagePosition(LinkRun &run, qint32 photoID, const QDate &date, const QTime &time)
{
    run.positionSet = true;
    PhotoPos &pos = AlbumView.Pos;
    pos.SelAlbumID = TargetAlbumID;
    pos.SelSubjectID = TargetSubjectID;
    pos.SelPhotoID = photoID;
    pos.SelLevel = QStringLiteral("S");
    pos.PicNote = false;
    pos.PosValid = true;
    pos.AlbumName = StoredName(TargetAlbum);
    pos.SubjectName = StoredName(TargetSubject);
    pos.PicName = StoredName(run.recorded);
    pos.PicDate = date;
    pos.PicTime = time;
}

void frmAddPhoto::showLinkResult(LinkRun &run)
{
    m_filList->setEnabled(true);
    if (!run.leftOut.isEmpty()) {
        ShowMsg(FilesLine(run.leftOut.size(), QStringLiteral("could not be added"), run.leftOut) + QStringLiteral(". ")
                    + run.leftWhy,
                MsgOkOnly, this);
    }

    if (m_optCamera->isChecked() && windowTitle().contains(QLatin1String("Locate"))) {
        FormMode = DmRemovableDisk;
        // The subject's folder the card's files go into, as the camera source named it: the album
        // page may have shown another file meanwhile.
        ParamText = m_cardInto.isEmpty() ? AlbumView.CurFolder : m_cardInto;
        TargetDir = TargetPath;
        WindowHooks::showForm(QStringLiteral("frmCopyImages"), this);
    }

    if (!PickerMode) {
        if (!run.recorded.isEmpty())
            showAddedOnPage(run);
        if (run.replacing) {
            accept();
            return;
        }
        if (m_optFilebox1->isChecked())
            m_cmdDetails->show();
    }
    if (m_optFilebox1->isChecked() || m_optCamera->isChecked()) {
        btnCancel_Click();
        return;
    }
    if (m_optFilebox2->isChecked()) {
        m_btnOpen->setText(QStringLiteral("Choose"));
        m_filList->setEnabled(true);
    } else if (m_optClipboard->isChecked()) {
        m_btnOpen->setText(QStringLiteral("Copy"));
        m_filList->setEnabled(false);
    } else {
        m_btnOpen->setText(QStringLiteral("Scan"));
    }
    m_btnCancel->setText(QStringLiteral("Exit"));
    ListFileTypes();
    m_label3->setText(QStringLiteral("File Types"));
}

void frmAddPhoto::showAddedOnPage(LinkRun &run)
{
    m_lastAddedPath = TargetPath + run.recorded;
    AlbumView.SelCell = 0;
    const QString previewPath = m_preview.Folder + m_preview.PicName;
    if (StripAlbumDir(previewPath).toUpper() == m_lastAddedPath.toUpper() && m_txtFileName->text().isEmpty())
        AlbumView.Pos.PageCmd = PageNext;
    try {
        // A failure with words is shown by the step itself.
        (void)GotoPhotoRec(AlbumView, true);
    } catch (const DbError &) {
        // The page finds its place again when the dialog's command runs.
    }
}
