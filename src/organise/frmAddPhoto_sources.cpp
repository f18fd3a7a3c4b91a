// The add dialog's scanner and camera sources, and the clicks on its preview picture.

#include "organise/frmAddPhoto.h"

#include "data/Commands.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "organise/DateCodedNames.h"
#include "platform/devices/BrowseLists.h"
#include "platform/forms/CommonDialog.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PlainImage.h"
#include "platform/devices/ScannerSource.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "platform/devices/Volumes.h"
#include "viewer/CellDisplay.h"
#include "viewer/CellFit.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>

namespace {

// The letters offered here are the ones FindCamera compares the answer with, so a change of letter
// has to be made in both places.
const QString CameraPrompt = QStringLiteral("Digital Camera is not turned on or it may not be connected to the USB, ")
                             + QStringLiteral("or it does not have any photo or movie files.") + QLatin1Char('\n')
                             + QStringLiteral(" Press R to re-try if the camera is ready. ") + QLatin1Char('\n')
                             + QStringLiteral(" Press S ") + QStringLiteral("to search for the camera files manually, or ")
                             + QLatin1Char('\n') + QStringLiteral(" Press E to exit");

// Serves only the file dialog behind the S answer; DetectCamera looks for files with the file
// list's own pattern.
const QString CameraFilter = QStringLiteral("*.jpg;*.avi;*.mpg;*.tif");

// Drives "after C:": every volume of the list but the root file system and the home folder's.
bool removableDrive(const QString &drive)
{
    // Both paths are cleaned before they are compared, so a trailing separator makes no
    // difference: "/media/card/" and "/media/card" count as the same volume.
    const QString clean = QDir::cleanPath(drive);
    if (clean == QLatin1String("/"))
        return false;
    // Where the home folder lies on the root file system this gives "/", which the test above has
    // refused already.
    const QString home = QDir::cleanPath(QStorageInfo(QDir::homePath()).rootPath());
    return clean != home;
}

} // namespace

void frmAddPhoto::connectSources()
{
    m_scan1 = new ScannerSource(this);
    m_scan1->setObjectName(QStringLiteral("Scan1"));
    connect(m_scan1, &ScannerSource::imageTransferred, this, [this](int status, int error, const QImage &image) {
        RunGuarded(this, [&] { TakeScannedImage(status, error, image); });
    });
    // toggled also fires when the option is switched off, and only switching it on may set up the
    // scanner.
    connect(m_optScanner, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RunGuarded(this, [this] { Opt_scanner_Click(); });
    });
    // activated comes only from a choice the user makes, so the setCurrentIndex calls in
    // Opt_scanner_Click do not write the setting.
    connect(m_cobScanList, &QComboBox::activated, this, [this] { RunGuarded(this, [this] { cobScanList_Click(); }); });
    connect(m_imgPhoto2, &ImageView::Click, this, [this] { RunGuarded(this, [this] { ImgPhoto2_Click(); }); });
    connect(m_imgPhoto2, &ImageView::DblClick, this, [this] { RunGuarded(this, [this] { ImgPhoto2_DblClick(); }); });
}

int frmAddPhoto::scannerSources()
{
    return m_scan1->sourceCount();
}

// ---- scanner ------------------------------------------------------------------------------

void frmAddPhoto::Opt_scanner_Click()
{
    m_scan1->setOption(false);
    m_imgPhoto2->setFileName(QString());
    m_filList->setEnabled(false);
    m_imgPhoto2->Refresh();
    m_imgPhoto->hide();
    m_imgPhoto2->show();
    // One picture for each scan: the preview holds a single picture, and a second would replace
    // the first before it could be saved.
    m_scan1->setImagesToAcquire(1);
    // btnOpen_Click reads this caption to decide what the button does: "Scan" starts a scan, and
    // "Save" stores the picture held in the preview.
    setCaptions(QStringLiteral("Scan"), QStringLiteral("Exit"));

    // The list shows each source by vendor and model and keeps its device name beside it.
    if (m_cobScanList->count() == 0) {
        // The box is filled once and kept. While no source has been found it stays empty, so the
        // sources are counted again each time the option is chosen.
        const int sources = m_scan1->sourceCount();
        for (int i = 0; i < sources; ++i)
            m_cobScanList->addItem(m_scan1->sourceLabel(i), m_scan1->sourceName(i));
        if (sources > 1) {
            // The saved source, shown and chosen; a name the list lacks falls back to the
            // first source, so the box always names the source that scans.
            QString name = GetSetting(QStringLiteral("StartUp"), QStringLiteral("DScanScr"));
            int index = m_cobScanList->findData(name);
            if (index < 0) {
                name = m_scan1->sourceName(0);
                index = m_cobScanList->findData(name);
            }
            m_cobScanList->setCurrentIndex(index);
            if (!m_scan1->setCurrentSource(name))
                m_scan1->setCurrentSource(m_scan1->sourceName(0));
        }
    }
    // Runs on later visits too, when the box is filled already, so that the scanner follows what
    // the box shows. With no sources at all neither branch applies and no source is set.
    if (m_cobScanList->currentIndex() < 0 && m_cobScanList->count() > 0) {
        m_scan1->setCurrentSource(m_scan1->sourceName(0));
        m_cobScanList->setCurrentIndex(m_cobScanList->findData(m_scan1->sourceName(0)));
    } else if (m_cobScanList->currentIndex() >= 0) {
        m_scan1->setCurrentSource(m_cobScanList->currentData().toString());
    }

    // The option's own y counts from its parent widget, so its corner is mapped to the dialog
    // before the box is placed beside it, 50 twips higher.
    const QPoint option = m_optScanner->mapTo(this, QPoint(0, 0));
    m_cobScanList->move(m_cobScanList->x(), twipsToPixels(pixelsToTwips(option.y()) - 50));
    m_cobScanList->show();
    m_cobScanList->raise();
}

// Stores the device name and not the label shown, because Opt_scanner_Click looks the saved value
// up among the item data.
void frmAddPhoto::cobScanList_Click()
{
    if (m_cobScanList->currentIndex() < 0)
        return;
    const QString device = m_cobScanList->currentData().toString();
    m_scan1->setCurrentSource(device);
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("DScanScr"), device);
}

// Nothing is returned here: the picture arrives through imageTransferred and is handled in
// TakeScannedImage.
void frmAddPhoto::StartScan()
{
    m_scan1->acquire(true, this);
}

void frmAddPhoto::TakeScannedImage(int status, int error, const QImage &image)
{
    if (status != ScannerSource::TransferDone || error != 0 || image.isNull())
        return;
    // A picture that arrives after the user has left the scanner source is dropped.
    if (!m_optScanner->isChecked())
        return;
    m_imgPhoto2->setPicture(image);
    // The picture exists only in the view until SavePicture writes it, so the preview record names
    // no file.
    m_preview.PicName.clear();
    m_preview.KeepPicture = true;
    m_imgPhoto->hide();
    m_imgPhoto2->show();
    FitCellMedia(m_preview);
    m_imgPhoto2->Refresh();

    // From here the main button saves instead of scanning, since btnOpen_Click goes by this
    // caption.
    setCaptions(QStringLiteral("Save"), QStringLiteral("Cancel"));
    m_filList->setEnabled(false);
    m_label3->setText(QStringLiteral("Save file Types"));
    ListSaveTypes();
    // The extension is the last four characters of the list's pattern: "*.jpg" gives ".jpg". The
    // user may edit the name, and CheckSaveName examines it again on saving.
    m_txtFileName->setText(MakeFileName() + m_filList->pattern().right(4));
    m_txtFileName->setEnabled(true);
    m_txtFileName->setFocus();
    activateWindow();
}

// ---- camera -------------------------------------------------------------------------------

bool frmAddPhoto::locateDrive(const QString &drive)
{
    // The folder list moves first; if it refuses the drive, the drive box keeps what it showed.
    if (!m_dirList->setPath(drive))
        return false;
    // The blocker lasts to the end of the function, so moving the box here does not set off
    // whatever listens to its signals.
    QSignalBlocker quiet(m_drvList);
    m_drvList->setDrive(drive);
    return true;
}

void frmAddPhoto::showLocatedFolder(const QString &folder)
{
    m_dirList->setPath(folder);
    m_filList->setPath(folder);
    // Read back from the list, so the label shows the path as the list holds it.
    m_lblDirName->setText(m_filList->path());
    m_firstWhenListed = true; // the first file is highlighted once the list is filled
    QSignalBlocker quiet(m_drvList);
    m_drvList->setDrive(folder);
}

// Tries the drives from the last to the first and stops at the first folder, by name, that holds a
// file matching the list's pattern. Failure sets RetCode to 1; success leaves RetCode alone, so a
// caller that retries has to reset it.
bool frmAddPhoto::DetectCamera()
{
    for (int i = m_drvList->count() - 1; i >= 0; --i) {
        const QString drive = m_drvList->itemText(i);
        if (!removableDrive(drive) || !locateDrive(drive))
            continue;
        const QString dcim = Volumes::cameraFolder(drive);
        if (dcim.isEmpty() || !m_dirList->setPath(dcim))
            continue;
        // Only folders directly below the camera folder are tried; files lying in the camera
        // folder itself do not count.
        const QStringList folders =
            QDir(dcim).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString &name : folders) {
            const QString folder = QDir(dcim).filePath(name);
            // The folder is read apart from the visible list, which moves only once a match is
            // found.
            if (!FileList::listFolder(folder, m_filList->pattern()).names.isEmpty()) {
                showLocatedFolder(folder);
                return true;
            }
        }
        // No folder here had a matching file. The last one is shown anyway, and the search goes on
        // with the next drive.
        if (!folders.isEmpty()) {
            m_filList->setPath(QDir(dcim).filePath(folders.last()));
            m_lblDirName->setText(m_filList->path());
        }
    }
    RetCode = 1;
    return false;
}

// Leaves its outcome in RetCode: 0 when the user's retry or manual search located a folder, 1 when
// it was given up. A camera found at once returns without touching it.
void frmAddPhoto::FindCamera()
{
    if (DetectCamera())
        return;
    RetCode = 0;
    const QRect frame = frameGeometry();
    // A quarter of the way in from the top left: a frame at 100, 100 measuring 800 by 600 puts the
    // box at 300, 250.
    const QPoint at(frame.left() + frame.width() / 4, frame.top() + frame.height() / 4);
    // Left only by a return: R with a camera found, S whatever its result, or E. Other answers ask
    // again.
    for (;;) {
        QString answer = InputBox(CameraPrompt, QString(), QStringLiteral("E"), this, at).trimmed().toUpper();
        if (answer.isEmpty())
            answer = QStringLiteral("E");
        if (answer == QLatin1String("R")) {
            // The drive list is read anew first, so that a camera connected since the last try is
            // among the drives.
            m_drvList->refresh();
            if (DetectCamera()) {
                RetCode = 0;
                return;
            }
            continue;
        }
        if (answer == QLatin1String("S")) {
            const QString home = QDir::homePath();
            const ModalValue chosen = ModalSeam::runForValue(
                {QStringLiteral("QFileDialog"), QString(), home, 0, nullptr, QString()}, [&]() {
                    QFileDialog dialog(this, QString(), home);
                    dialog.setFileMode(QFileDialog::ExistingFile);
                    // Qt expects the masks of a name filter separated by spaces, where the
                    // constant has semicolons.
                    dialog.setNameFilter(FileList::masks(CameraFilter).join(QLatin1Char(' ')));
                    // Without the case flag, names in capitals such as IMG_1.JPG pass the
                    // lower-case masks too.
                    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
                    dialog.setOption(QFileDialog::DontUseNativeDialog);
                    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                        return ModalValue{0, QVariant()};
                    return ModalValue{1, dialog.selectedFiles().first()};
                });
            const QString file = chosen.answer == 0 ? QString() : chosen.value.toString();
            if (file.isEmpty() || !QFileInfo(file).isFile()) {
                RetCode = 1;
                return;
            }
            // The chosen file only points to its folder: the whole folder is listed, and its first
            // file is highlighted, not necessarily the chosen one.
            showLocatedFolder(QFileInfo(file).absolutePath());
            RetCode = 0;
            return;
        }
        if (answer == QLatin1String("E")) {
            RetCode = 1;
            return;
        }
    }
}

// ---- preview clicks -----------------------------------------------------------------------

bool frmAddPhoto::previewTurns() const
{
    // Pictures shown from the two file list options are not turned or mirrored by clicks.
    return m_optClipboard->isChecked() || m_optScanner->isChecked() || m_optCamera->isChecked();
}

void frmAddPhoto::ImgPhoto2_Click()
{
    if (!previewTurns() || !m_imgPhoto2->hasPicture())
        return;
    m_imgPhoto2->Rotate(9000);
    // The name stands only while ShowCellFile runs and is cleared right after. Left in place, it
    // would enter the path showAddedOnPage compares with the file last added.
    m_preview.PicName = QStringLiteral("1.bmp");
    m_preview.KeepPicture = true;
    ShowCellFile(m_preview);
    m_preview.PicName.clear();
}

void frmAddPhoto::ImgPhoto2_DblClick()
{
    if (!previewTurns() || !m_imgPhoto2->hasPicture())
        return;
    m_imgPhoto2->MirrorHorizontal();
    m_preview.PicName.clear();
    m_preview.KeepPicture = true;
    ShowCellFile(m_preview);
}
