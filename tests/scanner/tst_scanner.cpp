// Scanners through SANE's own test backend, the add dialog's scanner and camera sources, and
// the clicks on its preview picture.

#include "CurrentItemWrites.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "ScannerSetup.h"
#include "ThreadClock.h"
#include "WindowStretch.h"

#include "data/Commands.h"
#include "runtime/Global.h"
#include "organise/AddPhotoSources.h"
#include "organise/frmAddPhoto.h"
#include "platform/devices/BrowseLists.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/devices/ScannerSource.h"
#include "platform/base/Settings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Finds a control by object name anywhere below the form. The lookup matches the type as well, so
// a renamed control and one of another class both end the whole run through qFatal. Callers can
// therefore use the result without a null check.
template <typename T>
T *child(QWidget *form, const char *name)
{
    T *control = form->findChild<T *>(QLatin1String(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

// The camera tests use the number of these texts as the number of times the question was asked.
QStringList inputPrompts()
{
    return ModalTextsOf(QStringLiteral("input"));
}

// The end of one acquisition as imageTransferred reported it. The -1 defaults stay only when no
// signal came in time, so a timeout differs from a reported failure, whose status is 0.
struct Scan
{
    int status = -1;
    int error = -1;
    QImage image;
};

// Runs one acquisition without the options dialog and waits for its end.
Scan scanOnce(ScannerSource &source, bool dialog = false)
{
    // The spy has to exist before acquire, or a signal emitted within that call would be lost.
    QSignalSpy done(&source, &ScannerSource::imageTransferred);
    source.acquire(dialog);
    // QSignalSpy::wait only counts signals that arrive while it waits, so one already recorded is
    // looked for first. Otherwise an acquisition that ended inside acquire would cost the full 20
    // seconds and count as a timeout.
    if (done.isEmpty() && !done.wait(20000))
        return {};
    const QList<QVariant> args = done.takeFirst();
    return {args.at(0).toInt(), args.at(1).toInt(), args.at(2).value<QImage>()};
}

// Compares red, green and blue only; the mask drops the alpha byte, so 0xff000000 and 0x00000000
// are both black. An image without pixels passes, so callers check for a null image first.
bool allPixels(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != (colour & 0xffffff))
                return false;
    return true;
}

// Writes a small real JPEG whatever the suffix, making the folders above it. Even notes.txt gets
// picture data, so the camera row with that file shows that the name decides, not the content. A
// failing QVERIFY marks the test as failed but leaves only this function; the caller goes on.
void writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(path, "JPG"));
}

// The file list once the listing of its folder has come from the worker that reads it.
FileList *listed(FileList *files)
{
    // A list that is already filled would send no further Listed signal, so the wait is only for a
    // pending one. After a timeout the list is returned as it stands, and the caller's own
    // comparison then fails.
    if (files->listPending()) {
        QSignalSpy spy(files, &FileList::Listed);
        if (!spy.wait(10000))
            qWarning("the file list was never filled");
    }
    return files;
}

// The running processes of this one started from program.
int helpersRunning(const QString &program)
{
    // Counts direct children only, by comparing the parent pid in /proc with this process. A sleep
    // started by the stalled shell script has the shell as its parent and is not counted.
    int running = 0;
    const QString own = QString::number(QCoreApplication::applicationPid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        // A process may end between the listing of /proc and this open; it is then simply not
        // running any more.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so the fields after its ")".
        const QByteArray line = stat.readAll();
        // With "12 (a b) S 7 1", the text after the last ")" and its blank is "S 7 1", so field 0
        // is the state S and field 1 the parent 7. Searching from the end also copes with a ")"
        // inside the name.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // A process in state Z has ended and only waits to be reaped, so it does not count as
        // running.
        if (fields.size() < 2 || fields.at(0) == "Z" || QString::fromLatin1(fields.at(1)) != own)
            continue;
        // A script is run by its interpreter, so its path stands behind /bin/sh as an argument.
        // That is why the whole command line is searched instead of comparing its first entry.
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains(QFile::encodeName(program)))
            ++running;
    }
    return running;
}

} // namespace

// QtTest runs each private slot as a test, once per row of the matching _data slot, with init
// before and cleanup after each row. The functions in the plain private section are helpers and
// are not run by themselves. A QVERIFY or QCOMPARE failing in a helper records the failure but
// returns only from that helper.
class TestScanner : public QObject
{
    Q_OBJECT

private:
    // Made anew by init and deleted by cleanup, so no row sees the files or records of another.
    std::unique_ptr<AlbumFixture> m_album;
    // Parent folder of the pretended camera volumes. Each init replaces it, and the old folder is
    // removed with its QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_volumes;

    // FormMode is a global, so it is set before the form is constructed and activated. The form is
    // not shown here, which is why Form_Activate is called directly.
    std::unique_ptr<frmAddPhoto> openDialog(qint16 mode)
    {
        FormMode = mode;
        auto form = std::make_unique<frmAddPhoto>();
        form->Form_Activate();
        return form;
    }

    // A dialog on a subject folder, its scanner source chosen.
    std::unique_ptr<frmAddPhoto> scannerDialog()
    {
        // The folder is made on disk and the three Target globals are set before the dialog opens,
        // since they tell it where a picture goes. A test that needs scanners must have its
        // ScannerSetup alive before calling this, because checking the radio button below makes
        // the dialog use them.
        QDir(m_album->dir()).mkpath(QStringLiteral("Trips/Spain"));
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        TargetDir = QStringLiteral("Trips/Spain/");
        auto form = openDialog(DmNormal);
        child<QRadioButton>(form.get(), "Opt_scanner")->setChecked(true);
        return form;
    }

    // Presses Scan (the options dialog answered as queued) and waits for the acquisition.
    void pressScan(frmAddPhoto *form)
    {
        // Only a signal that arrives during the wait counts here, so this relies on the
        // acquisition reporting through the event loop, even when the options dialog is cancelled.
        // A signal sent from within btnOpen_Click would let the wait run out.
        QSignalSpy done(form->scanner(), &ScannerSource::imageTransferred);
        QCOMPARE(child<QPushButton>(form, "btnOpen")->text(), QStringLiteral("Scan"));
        form->btnOpen_Click();
        QVERIFY(done.wait(20000));
    }

    // Makes the folder if needed and returns its path. Asking again for the same name is harmless,
    // as mkpath accepts a folder that exists.
    QString volume(const QString &name)
    {
        const QString path = QDir(m_volumes->path()).filePath(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    void init()
    {
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        AlbumView.UserName = QStringLiteral("tester");
        const QString root = m_album->dir();
        // Replaces the machine's own drives, so that a real camera or stick plugged in cannot
        // change a result. The lambda holds a copy of the path and does not depend on m_album
        // staying alive.
        DriveList::setSource([root] { return QStringList{QStringLiteral("/"), root}; });
        // The clipboard outlives a single test, so a picture left there by an earlier one is
        // removed.
        QGuiApplication::clipboard()->clear();
        m_volumes = std::make_unique<QTemporaryDir>();
    }

    // Runs after a failed row too. The dialogs are locals of the test functions and so are already
    // destroyed when the album they work on is deleted here.
    void cleanup()
    {
        AddPhotoSources::restoreDefaults();
        DriveList::setSource({});
        m_album.reset();
        ModalSeam::reset();
        UseNoScanner();
    }

    // ---- the sources ----

    void sourceList_data()
    {
        // "listed" holds the texts of the entries, while "saved" and "shown" are device names. An
        // empty "saved" means that no setting is written. A saved device that is not present, such
        // as test:5 beside test:0 and test:1, gives way to the first one.
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("shown");
        // Sources are listed as the user knows them, by vendor and model (SANE's test backend is
        // "Noname frontend-tester"); two of one make and model carry their device names too.
        const QString tester = QStringLiteral("Noname frontend-tester");
        const QStringList two{tester + QStringLiteral(" (test:0)"), tester + QStringLiteral(" (test:1)")};
        QTest::newRow("two, second saved") << 2 << "test:1" << two << "test:1";
        QTest::newRow("two, nothing saved") << 2 << "" << two << "test:0";
        QTest::newRow("two, saved one gone") << 2 << "test:5" << two << "test:0";
        QTest::newRow("one, another saved") << 1 << "test:1" << QStringList{tester} << "test:0";
    }

    void sourceList()
    {
        QFETCH(int, devices);
        QFETCH(QString, saved);
        QFETCH(QStringList, listed);
        QFETCH(QString, shown);
        // Comes before the dialog, which lists the devices when its scanner source is chosen.
        ScannerSetup scanners({.devices = devices});
        if (!saved.isEmpty())
            SaveSetting(QStringLiteral("StartUp"), QStringLiteral("DScanScr"), saved);
        auto form = scannerDialog();
        QVERIFY(child<QRadioButton>(form.get(), "Opt_scanner")->isEnabled());
        auto *box = child<QComboBox>(form.get(), "cobScanList");
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, listed);
        // Ties the entry's text to its device: test:1 is found at index 1, so the text shown must
        // be the one ending in "(test:1)".
        QCOMPARE(box->currentText(), listed.at(box->findData(shown)));
        QCOMPARE(box->currentData().toString(), shown);
        QCOMPARE(form->scanner()->currentSource(), shown);
        // The form itself is not shown, so isVisible would be false for every control. isVisibleTo
        // asks whether the box would appear along with the form.
        QVERIFY(box->isVisibleTo(form.get()));
        QCOMPARE(child<QPushButton>(form.get(), "btnOpen")->text(), QStringLiteral("Scan"));
        QCOMPARE(child<QPushButton>(form.get(), "btnCancel")->text(), QStringLiteral("Exit"));
        // The setting changes only when the user chooses an entry.
        QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("DScanScr")), saved);
    }

    void choosingASourceSavesIt()
    {
        ScannerSetup scanners({.devices = 2});
        auto form = scannerDialog();
        auto *box = child<QComboBox>(form.get(), "cobScanList");
        // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user.
        // The signal is sent by hand to stand for that choice, since this is what saves the
        // setting.
        box->setCurrentIndex(1);
        emit box->activated(1);
        QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("DScanScr")), QStringLiteral("test:1"));
        QCOMPARE(form->scanner()->currentSource(), QStringLiteral("test:1"));
    }

    void unknownSourceKeepsTheCurrentOne()
    {
        ScannerSetup scanners({.devices = 2});
        ScannerSource source;
        QVERIFY(source.setCurrentSource(QStringLiteral("test:1")));
        // A refused name must return false and also leave the earlier choice alone, so that a scan
        // after it still has a device.
        QVERIFY(!source.setCurrentSource(QStringLiteral("test:7")));
        QCOMPARE(source.currentSource(), QStringLiteral("test:1"));
        // Two devices have the indexes 0 and 1, so 2 is the first one out of range; it gives an
        // empty name.
        QCOMPARE(source.sourceName(2), QString());
    }

    void noScannerStillSetsUpEveryMode_data()
    {
        // With saneRuns false no ScannerSetup is made at all; with true one runs but offers no
        // devices. Both must lead to a usable dialog with its scanner choice disabled.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("saneRuns");
        QTest::newRow("no backend, normal") << int(DmNormal) << false;
        QTest::newRow("no device, quick add") << int(DmQuickAdd) << true;
        QTest::newRow("no device, replace") << int(DmReplaceFile) << true;
        QTest::newRow("no device, new subject") << int(DmNewSubject) << true;
    }

    void noScannerStillSetsUpEveryMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, saneRuns);
        // Held by a pointer so that the setup can be left out, yet lives to the end of the test
        // when there is one; an object local to the if block would be gone before the dialog
        // opens.
        std::unique_ptr<ScannerSetup> scanners;
        if (saneRuns)
            scanners = std::make_unique<ScannerSetup>(TestScannerOptions{.devices = 0});
        // The assignment inside the call sets TargetPath and passes the same value on, so the view
        // and the target agree.
        SetViewCurrent(AlbumView.CurFolder, TargetPath = QStringLiteral("Pics/"));
        auto form = openDialog(qint16(mode));
        QVERIFY(!form->firstActivation());
        QCOMPARE(RetCode, qint16(1));
        QVERIFY(!child<QRadioButton>(form.get(), "Opt_scanner")->isEnabled());
        QCOMPARE(form->scannerSources(), 0);
    }

    // ---- transfers ----

    void scannedPictureIsSavedAndLinked()
    {
        ScannerSetup scanners({.devices = 1, .picture = QStringLiteral("Color pattern"), .mode = QStringLiteral("Color")});
        auto form = scannerDialog();
        // Forgets what opening the dialog may have asked, so that the queued answer goes to the
        // options dialog and the count of requests below covers this scan alone.
        ModalSeam::reset();
        ModalSeam::queueAnswer(1); // the options dialog: Scan
        pressScan(form.get());
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmScanOptions")).size(), 1);
        auto *open = child<QPushButton>(form.get(), "btnOpen");
        // The button has two roles: after a transfer the same button saves the picture, and once
        // that is done it offers the next scan again.
        QCOMPARE(open->text(), QStringLiteral("Save"));
        QCOMPARE(child<QPushButton>(form.get(), "btnCancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(child<QLabel>(form.get(), "Label3")->text(), QStringLiteral("Save file Types"));
        const QString name = child<QLineEdit>(form.get(), "txtFileName")->text();
        // The pattern fixes nine characters before the suffix: a letter, one of 1-9 or A-C, two
        // digits, a letter from A to X and four digits. For example, B3142K0007.jpg is one
        // character too long and fails, while B314K0007.jpg fits.
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z][1-9A-C][0-3][0-9][A-X][0-9]{4}\\.jpg$")).match(name).hasMatch(),
                 qPrintable(name));
        // Kept before saving, to compare the file on disk with the picture that was scanned.
        const QSize scanned = child<ImageView>(form.get(), "ImgPhoto2")->pixelSize();
        QVERIFY(!scanned.isEmpty());
        form->show();
        auto *view = child<ImageView>(form.get(), "ImgPhoto2");
        // The view may still be preparing what it paints. The wait is needed for the screenshot,
        // but only if nothing is shown yet, as pictureShown would otherwise already have been
        // sent.
        if (view->shownImageSize().isEmpty()) {
            QSignalSpy shown(view, &ImageView::pictureShown);
            QVERIFY(shown.wait(20000));
        }
        QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("scanned")).isEmpty());

        // Saving may put questions of its own; all of them are answered with 1 so that no box
        // blocks the test.
        ModalSeam::setAutoAnswer(true, 1);
        form->btnOpen_Click();
        const QString saved = m_album->path(QStringLiteral("Trips/Spain/") + name);
        QVERIFY(QFile::exists(saved));
        QCOMPARE(QImage(saved).size(), scanned);
        // Exactly one record: 0 would mean a file the album does not know, 2 a picture linked
        // twice.
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = '%1'").arg(name)).toInt(), 1);
        QCOMPARE(open->text(), QStringLiteral("Scan"));
    }

    void failedTransferChangesNothing_data()
    {
        // The first row accepts the options dialog and lets the backend fail while reading; the
        // second never gets as far as a read, because the dialog is answered with 0.
        QTest::addColumn<QString>("readStatus");
        QTest::addColumn<int>("answer");
        QTest::newRow("read fails") << "SANE_STATUS_IO_ERROR" << 1;
        QTest::newRow("options dialog cancelled") << "Default" << 0;
    }

    void failedTransferChangesNothing()
    {
        QFETCH(QString, readStatus);
        QFETCH(int, answer);
        ScannerSetup scanners({.devices = 1, .readStatus = readStatus});
        auto form = scannerDialog();
        ModalSeam::reset();
        ModalSeam::queueAnswer(answer);
        // The spy inside pressScan is gone when it returns, so a second one keeps the arguments
        // for the check that follows.
        QSignalSpy done(form->scanner(), &ScannerSource::imageTransferred);
        pressScan(form.get());
        // A cancelled and a failed scan need not report the same status; all that counts here is
        // that neither reports a finished transfer.
        QVERIFY(done.first().at(0).toInt() != ScannerSource::TransferDone);
        QCOMPARE(child<QPushButton>(form.get(), "btnOpen")->text(), QStringLiteral("Scan"));
        QCOMPARE(child<QPushButton>(form.get(), "btnCancel")->text(), QStringLiteral("Exit"));
        QVERIFY(!child<ImageView>(form.get(), "ImgPhoto2")->hasPicture());
        QVERIFY(QDir(m_album->path(QStringLiteral("Trips/Spain"))).entryList(QDir::Files).isEmpty());
    }

    // A backend whose read fails: every scan ends at once with that failure, however the
    // backend ends afterwards (it may end its reader thread at any instruction and wedge, which
    // takes only the helper along), and a scan after them works. Many in a row, so that beside
    // a busy machine the scans meet every moment the backend can end at.
    void failingReadsEndEveryScan()
    {
        {
            // The block ends the failing setup before the working one is made. Within it the
            // source is declared last and so destroyed first, while its setup still exists.
            ScannerSetup failing({.devices = 1, .readStatus = QStringLiteral("SANE_STATUS_IO_ERROR")});
            ScannerSource source;
            QCOMPARE(source.sourceCount(), 1);
            for (int i = 0; i < 25; ++i) {
                const Scan scan = scanOnce(source);
                // A scan that never reported would leave -1 here, so 0 proves that the failure was
                // reported and not merely waited out.
                QCOMPARE(scan.status, 0);
                QCOMPARE(scan.error, 9); // SANE_STATUS_IO_ERROR
                QVERIFY(scan.image.isNull());
            }
        }
        ScannerSetup working({.devices = 1});
        ScannerSource source;
        const Scan scan = scanOnce(source);
        QCOMPARE(scan.status, ScannerSource::TransferDone);
        QVERIFY(!scan.image.isNull());
    }

    // A helper that never answers (a backend stalled in a read) holds up nothing: ending the
    // scanners, as the program's end does, or the source going, ends it at once, and a scan
    // under way ends as failed.
    void stalledHelperHoldsUpNothing_data()
    {
        QTest::addColumn<bool>("restart"); // else the source goes
        QTest::newRow("scanners ended") << true;
        QTest::newRow("source goes") << false;
    }

    void stalledHelperHoldsUpNothing()
    {
        REQUIRE_OWN_TIME();
        QFETCH(bool, restart);
        ScannerSetup scanners({.devices = 1});
        // Held by a pointer so that one row can destroy the source in the middle of its scan.
        auto source = std::make_unique<ScannerSource>();
        // Asked while the real helper is still in place. The script set further down answers
        // nothing, so the devices must be known by then.
        QCOMPARE(source->sourceCount(), 1);
        QTemporaryDir dir;
        const QString stalled = dir.filePath(QStringLiteral("stalled-scan"));
        {
            // The inner block flushes and closes the file before it is started; Linux refuses to
            // execute a file that is still open for writing.
            QFile script(stalled);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nwhile :; do sleep 1; done\n");
        }
        QVERIFY(QFile::setPermissions(stalled, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ScannerSource::setHelperProgram(stalled);
        QSignalSpy done(source.get(), &ScannerSource::imageTransferred);
        source->acquire(false);
        // The process starts with a delay, so the test waits until it is really running. Without
        // this, ending it could be measured before there was anything to end.
        QTRY_COMPARE(helpersRunning(stalled), 1);
        // Started only now, so that the time the helper took to start is not counted.
        OwnTimer clock;
        if (restart)
            ScannerSource::restart();
        else
            source.reset();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        // Compared at once, without a retry: the helper has to be gone when the call returns, not
        // some time later.
        QCOMPARE(helpersRunning(stalled), 0);
        // Only a source that still exists can report. After the restart its signal comes through
        // the event loop, and the count makes sure that the end of the helper and the restart do
        // not both report the same scan.
        if (restart) {
            QVERIFY(done.wait(20000));
            QCOMPARE(done.first().at(0).toInt(), 0);
            QCOMPARE(done.first().at(1).toInt(), 9); // SANE_STATUS_IO_ERROR
            QCOMPARE(done.count(), 1);
        }
    }

    void conversion_data()
    {
        // The solid pictures check the scale of each depth: SANE sends black as a set bit at depth
        // 1 but as 0 at 8 and 16 bits, so a converter treating them alike would swap black and
        // white in one of them.
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("threePass");
        QTest::newRow("black, 1 bit") << "Solid black" << "Gray" << 1 << false;
        QTest::newRow("black, 8 bits") << "Solid black" << "Gray" << 8 << false;
        QTest::newRow("black, 16 bits") << "Solid black" << "Gray" << 16 << false;
        QTest::newRow("white, 1 bit") << "Solid white" << "Gray" << 1 << false;
        QTest::newRow("white, 8 bits") << "Solid white" << "Gray" << 8 << false;
        QTest::newRow("white, 16 bits") << "Solid white" << "Gray" << 16 << false;
        QTest::newRow("colour, three passes") << "Color pattern" << "Color" << 8 << true;
        QTest::newRow("colour, 16 bits, three passes") << "Color pattern" << "Color" << 16 << true;
    }

    void conversion()
    {
        QFETCH(QString, picture);
        QFETCH(QString, mode);
        QFETCH(int, depth);
        QFETCH(bool, threePass);
        // A colour pattern scanned in three passes must match the same pattern in one pass
        // (the backend draws its pattern apart for each depth).
        QImage reference;
        // The one-pass scan has a block of its own, so its setup and source are gone before the
        // setup under test is made.
        if (picture == QLatin1String("Color pattern")) {
            ScannerSetup scanners({.devices = 1, .picture = picture, .mode = mode, .depth = depth});
            ScannerSource source;
            const Scan plain = scanOnce(source);
            QCOMPARE(plain.status, ScannerSource::TransferDone);
            reference = plain.image;
            QSet<QRgb> colours;
            for (int y = 0; y < reference.height(); ++y)
                for (int x = 0; x < reference.width(); ++x)
                    colours.insert(reference.pixel(x, y));
            // Guards the comparison itself: two flat pictures would match however the three passes
            // were put together. With 8 or more colours, a pass landing in the wrong channel shows
            // up.
            QVERIFY2(colours.size() >= 8, qPrintable(QString::number(colours.size())));
        }
        ScannerSetup scanners({.devices = 1, .picture = picture, .mode = mode, .depth = depth, .threePass = threePass});
        ScannerSource source;
        const Scan scan = scanOnce(source);
        QCOMPARE(scan.status, ScannerSource::TransferDone);
        QCOMPARE(scan.error, 0);
        // Has to come before allPixels, which would accept an image without pixels.
        QVERIFY(!scan.image.isNull());
        if (picture == QLatin1String("Solid black"))
            QVERIFY(allPixels(scan.image, qRgb(0, 0, 0)));
        else if (picture == QLatin1String("Solid white"))
            QVERIFY(allPixels(scan.image, qRgb(255, 255, 255)));
        else {
            // Equal sizes are needed before the loops below, as they run over the reference and
            // read the same positions in the scan.
            QCOMPARE(scan.image.size(), reference.size());
            for (int y = 0; y < reference.height(); ++y)
                for (int x = 0; x < reference.width(); ++x)
                    if (scan.image.pixel(x, y) != reference.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("%1,%2: %3 vs %4").arg(x).arg(y).arg(scan.image.pixel(x, y), 0, 16).arg(reference.pixel(x, y), 0, 16)));
        }
    }

    // The picture is read by the helper: the window's thread turns its event loop all through a
    // scan that takes a while (a 300 dpi page, the backend waiting 50 ms before each of its
    // dozen or so buffers).
    void windowKeepsRunningDuringAScan()
    {
        REQUIRE_OWN_TIME();
        ScannerSetup scanners({.devices = 1, .readDelay = true, .readDelayMicroseconds = 50000, .readLimit = 4096,
                               .resolution = 300});
        ScannerSource source;
        // Looks for the devices before the clocks start, so that the listing counts neither as
        // scan time nor as a standstill of the window.
        QCOMPARE(source.sourceCount(), 1);
        WindowStretch stretch;
        OwnTimer clock;
        QSignalSpy done(&source, &ScannerSource::imageTransferred);
        stretch.begin();
        source.acquire(false);
        QVERIFY(done.wait(30000));
        const qint64 longest = stretch.end();
        // Wall time, because the delays pass in the helper while this thread mostly waits.
        const qint64 took = clock.wallElapsed();
        QCOMPARE(done.first().at(0).toInt(), ScannerSource::TransferDone);
        // About twelve waits of 50 ms make some 600 ms. A much shorter scan would mean the delay
        // had no effect, and a small longest stretch would then prove nothing.
        QVERIFY2(took >= 500, qPrintable(QStringLiteral("the scan took %1 ms").arg(took)));
        // Far from the whole scan read on it (at least 500 ms); on a busy machine the thread's own
        // stretches grow (112 ms seen beside two suites and a busy loop on every core).
        QVERIFY2(longest < 250, qPrintable(QStringLiteral("the window stood still for %1 ms of %2").arg(longest).arg(took)));
    }

    // ---- the camera ----

    void cameraFolderIsFound_data()
    {
        QTest::addColumn<QStringList>("files");   // below the volumes folder
        QTest::addColumn<QString>("expected");    // the located folder, "" for none
        QTest::newRow("one camera") << QStringList{"cam/DCIM/100TEST/IMG_0001.JPG"} << "cam/DCIM/100TEST";
        QTest::newRow("dcim in small letters") << QStringList{"cam/dcim/100TEST/IMG_0001.JPG"} << "cam/dcim/100TEST";
        QTest::newRow("first folder empty")
            << QStringList{"cam/DCIM/100EMPTY/notes.txt", "cam/DCIM/101TEST/IMG_0001.JPG"} << "cam/DCIM/101TEST";
        QTest::newRow("later volume wins")
            << QStringList{"a/DCIM/100A/IMG_0001.JPG", "b/DCIM/100B/IMG_0001.JPG"} << "b/DCIM/100B";
        QTest::newRow("no dcim") << QStringList{"cam/PICS/IMG_0001.JPG"} << "";
    }

    void cameraFolderIsFound()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QStringList drives{QStringLiteral("/")};
        for (const QString &file : files) {
            writeFile(QDir(m_volumes->path()).filePath(file));
            // The first part of the path is the volume: "cam/DCIM/100TEST/IMG_0001.JPG" gives
            // "cam". Two files on one volume add it to the drives only once, in the order of the
            // rows, which the "later volume wins" row depends on.
            const QString drive = volume(file.section(QLatin1Char('/'), 0, 0));
            if (!drives.contains(drive))
                drives << drive;
        }
        // Takes the place of the source set by init, until cleanup removes it.
        DriveList::setSource([drives] { return drives; });
        TargetAlbum = QStringLiteral("My digital camera");
        TargetSubject = QStringLiteral("2026 12 14");
        SetViewCurrent(AlbumView.CurFolder, TargetPath = QStringLiteral("Pics/"));
        ModalSeam::setAutoAnswer(true, 1); // the question answers "E"
        auto form = openDialog(DmQuickAdd);
        // The search runs within this call, including any question it puts, so the results can be
        // compared right after it.
        child<QRadioButton>(form.get(), "Opt_camera")->setChecked(true);
        if (expected.isEmpty()) {
            // Without a camera the question comes once and leaving it goes back to the clipboard
            // source.
            QCOMPARE(inputPrompts().size(), 1);
            QVERIFY(inputPrompts().first().startsWith(QStringLiteral("Digital Camera is not turned on")));
            QVERIFY(child<QRadioButton>(form.get(), "Opt_clipboard")->isChecked());
            return;
        }
        const QString folder = QDir(m_volumes->path()).filePath(expected);
        // currentDataTag returns a plain C string; the QByteArray on the other side makes this a
        // comparison of text and not of pointers.
        if (QTest::currentDataTag() == QByteArray("one camera")) {
            form->show();
            QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("camera")).isEmpty());
        }
        QCOMPARE(inputPrompts().size(), 0);
        QVERIFY(child<QRadioButton>(form.get(), "Opt_camera")->isChecked());
        QCOMPARE(child<FileList>(form.get(), "filList")->path(), folder);
        QCOMPARE(child<FolderList>(form.get(), "dirList")->path(), folder);
        // The listing comes from a worker, so the selected entry is only valid after the wait in
        // listed.
        QCOMPARE(listed(child<FileList>(form.get(), "filList"))->listIndex(), 0);
        QCOMPARE(RetCode, qint16(0));
        // The dialog opened as DmQuickAdd; finding the camera switches the mode, and the current
        // folder moves from Pics/ to the target album and subject.
        QCOMPARE(FormMode, qint16(DmRemovableDisk));
        QCOMPARE(AlbumView.CurFolder, m_album->path(QStringLiteral("My digital camera/2026 12 14")));
        QCOMPARE(form->windowTitle(), QStringLiteral("Locate the directory for the Removeable Disk"));
    }

    void cameraQuestionAnswers_data()
    {
        // "asked" counts the question boxes, not the file dialog. In the last row R finds no
        // camera and brings the question back, then S opens the file dialog, which makes two.
        QTest::addColumn<QStringList>("answers"); // "<cancel>" cancels the box
        QTest::addColumn<bool>("plugged");        // the camera comes while the question shows
        QTest::addColumn<QString>("fileChoice");  // "pick", "cancel" or "" (no file dialog)
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("asked");
        QTest::newRow("exit") << QStringList{"E"} << false << "" << false << 1;
        QTest::newRow("empty answer exits") << QStringList{""} << false << "" << false << 1;
        QTest::newRow("cancel exits") << QStringList{"<cancel>"} << false << "" << false << 1;
        QTest::newRow("other answer asks again") << QStringList{"x", "e"} << false << "" << false << 2;
        QTest::newRow("retry after plugging in") << QStringList{"r"} << true << "" << true << 1;
        QTest::newRow("retry without camera, then exit") << QStringList{"R", "E"} << false << "" << false << 2;
        QTest::newRow("search by hand") << QStringList{"s"} << false << "pick" << true << 1;
        QTest::newRow("search by hand, nothing picked") << QStringList{"S"} << false << "cancel" << false << 1;
        QTest::newRow("retry fails, then by hand") << QStringList{"R", "S"} << false << "pick" << true << 2;
    }

    void cameraQuestionAnswers()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, plugged);
        QFETCH(QString, fileChoice);
        QFETCH(bool, found);
        QFETCH(int, asked);
        const QString drive = volume(QStringLiteral("late"));
        // The files are on disk from the start; only the listing of their drive is held back.
        writeFile(QDir(drive).filePath(QStringLiteral("DCIM/100TEST/IMG_0001.JPG")));
        // The camera's volume appears once the question has been shown.
        DriveList::setSource([drive, plugged] {
            QStringList drives{QStringLiteral("/")};
            // The recorded requests serve as the clock: the first search finds no question yet and
            // sees "/" alone, while the retry after R sees the new volume too.
            if (plugged && !ModalRequestsOf(QStringLiteral("input")).isEmpty())
                drives << drive;
            return drives;
        });
        // Lies outside the listed drives, so only picking it by hand can lead to its folder.
        const QString picked = QDir(m_volumes->path()).filePath(QStringLiteral("elsewhere/Trip/IMG_0002.jpg"));
        writeFile(picked);
        // Everything is queued before the dialog opens, since checking the camera source runs
        // through all the boxes in one call. The order matters: the file dialog comes after the
        // last question, so its answer is queued last.
        for (const QString &answer : answers) {
            if (answer == QLatin1String("<cancel>"))
                ModalSeam::queueCancel();
            else
                ModalSeam::queueValue(answer);
        }
        if (fileChoice == QLatin1String("pick"))
            ModalSeam::queueValue(picked);
        else if (fileChoice == QLatin1String("cancel"))
            ModalSeam::queueCancel();

        TargetAlbum = QStringLiteral("My digital camera");
        TargetSubject = QStringLiteral("2026 12 14");
        SetViewCurrent(AlbumView.CurFolder, TargetPath = QStringLiteral("Pics/"));
        auto form = openDialog(DmQuickAdd);
        child<QRadioButton>(form.get(), "Opt_camera")->setChecked(true);
        QCOMPARE(inputPrompts().size(), asked);
        QCOMPARE(inputPrompts().first(), QStringLiteral(
            "Digital Camera is not turned on or it may not be connected to the USB, or it does not have any photo "
            "or movie files.\n Press R to re-try if the camera is ready. \n Press S to search for the camera files "
            "manually, or \n Press E to exit"));
        // The box opens with "E" already filled in, so accepting it unchanged leaves the camera
        // source.
        QCOMPARE(ModalRequestsOf(QStringLiteral("input")).first().value.toString(), QStringLiteral("E"));
        QCOMPARE(ModalRequestsOf(QStringLiteral("QFileDialog")).size(), fileChoice.isEmpty() ? 0 : 1);
        QCOMPARE(child<QRadioButton>(form.get(), "Opt_camera")->isChecked(), found);
        QCOMPARE(child<QRadioButton>(form.get(), "Opt_clipboard")->isChecked(), !found);
        if (!found)
            return;
        // The row with the late volume expects the folder found by the search; the rows with a
        // picked file expect that file's own folder.
        const QString folder = plugged ? QDir(drive).filePath(QStringLiteral("DCIM/100TEST")) : QFileInfo(picked).absolutePath();
        QCOMPARE(child<FileList>(form.get(), "filList")->path(), folder);
        QCOMPARE(child<QLabel>(form.get(), "lblDirName")->text(), folder);
        QCOMPARE(listed(child<FileList>(form.get(), "filList"))->listIndex(), 0);
        QCOMPARE(FormMode, qint16(DmRemovableDisk));
    }

    // ---- preview clicks ----

    void previewClickTurnsAndSaves()
    {
        // The same target as in scannerDialog, but the source stays as the dialog opens it, where
        // the button copies from the clipboard.
        QDir(m_album->dir()).mkpath(QStringLiteral("Trips/Spain"));
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        TargetDir = QStringLiteral("Trips/Spain/");
        auto form = openDialog(DmNormal);
        // Red on the left and blue on the right, one pixel high: a mirror swaps the colours and
        // keeps the size, a quarter turn swaps width and height. Neither can pass for the other.
        QImage pasted(2, 1, QImage::Format_RGB32);
        pasted.setPixel(0, 0, qRgb(255, 0, 0));
        pasted.setPixel(1, 0, qRgb(0, 0, 255));
        QGuiApplication::clipboard()->setImage(pasted);
        form->btnOpen_Click(); // Copy
        auto *preview = child<ImageView>(form.get(), "ImgPhoto2");
        QCOMPARE(preview->pixelSize(), QSize(2, 1));
        emit preview->DblClick(); // a left-right mirror
        QCOMPARE(preview->pixelSize(), QSize(2, 1));
        QCOMPARE(preview->picture().pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(preview->picture().pixel(1, 0), qRgb(255, 0, 0));
        emit preview->Click(); // a quarter turn
        QCOMPARE(preview->pixelSize(), QSize(1, 2));
        // The picture has no file yet, and turning it must not give the preview slot a name.
        QCOMPARE(form->previewSlot().PicName, QString());
        // Two more quarter turns go from 1x2 to 2x1 and back to 1x2, so every click has to act on
        // the result of the one before.
        emit preview->Click();
        emit preview->Click();
        QCOMPARE(preview->pixelSize(), QSize(1, 2));

        // Read before the file type changes. Only the nine characters before the suffix are
        // compared later, as the suffix may differ by then.
        const QString name = child<QLineEdit>(form.get(), "txtFileName")->text();
        child<QComboBox>(form.get(), "cboFileType")->setCurrentIndex(
            child<QComboBox>(form.get(), "cboFileType")->findData(QStringLiteral("*.bmp")));
        ModalSeam::setAutoAnswer(true, 1);
        form->btnOpen_Click();
        const QStringList saved = QDir(m_album->path(QStringLiteral("Trips/Spain"))).entryList(QDir::Files);
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().startsWith(name.left(9)));
        // 1x2 shows that the turned preview was written, not the 2x1 picture still on the
        // clipboard.
        QCOMPARE(QImage(m_album->path(QStringLiteral("Trips/Spain/") + saved.first())).size(), QSize(1, 2));
    }

    void previewClicksOnlyInTheirSources()
    {
        SetViewCurrent(AlbumView.CurFolder, TargetPath = QStringLiteral("Pics/"));
        auto form = openDialog(DmQuickAdd);
        auto *preview = child<ImageView>(form.get(), "ImgPhoto2");
        QImage picture(2, 1, QImage::Format_RGB32);
        picture.fill(Qt::green);
        // Put straight into the view, so that there is something a click could turn without going
        // through a source.
        preview->setPicture(picture);
        child<QRadioButton>(form.get(), "Opt_filebox2")->setChecked(true);
        emit preview->Click();
        // A turn would have made it 1x2; with the file box as the source the click is ignored.
        QCOMPARE(preview->pixelSize(), QSize(2, 1));
    }
};

// The clipboard and the widgets need the application object that this macro creates. The moc
// output is included here because a class with Q_OBJECT defined in a .cpp file has its generated
// code compiled along with it.
QTEST_MAIN(TestScanner)
#include "tst_scanner.moc"
