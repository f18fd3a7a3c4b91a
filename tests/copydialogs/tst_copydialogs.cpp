// The copy dialog in its four modes (copy, node copy, folder picker, camera download) and the
// CD dialog: questions and messages, what is copied where, the rows of a camera download, one
// export at a time, and screenshots.

#include "platform/forms/CutLabel.h"
#include "CurrentItemWrites.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PagePosts.h"
#include "HostileNames.h"
#include "RowFileCheck.h"
#include "ThreadClock.h"
#include "WindowStretch.h"
#include "StandInPhotoForm.h"

#include "runtime/Global.h"
#include "runtime/ShowMsg.h"
#include "organise/FolderExport.h"
#include "organise/frmCopyImages.h"
#include "data/AccessCommon.h"
#include "platform/devices/BrowseLists.h"
#include "platform/forms/FormTimer.h"
#include "platform/base/Trash.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <cerrno>
#include <memory>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCopyDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AlbumFixture> m_album;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<QWidget> m_page;
    qint32 m_path = 0, m_trips = 0, m_spain = 0;

    // The files the rows of the subject Trips/Spain name, as "folder/name", in order.
    QStringList subjectFiles()
    {
        QStringList files;
        const RecordsetPtr rows = m_album->db().openQuery(
            QStringLiteral("SELECT f.AlbumPath || p.PicName FROM Photo p JOIN PathID f ON f.PathID = p.PathID "
                           "WHERE p.AlbumID = ? AND p.SubjectID = ? AND p.PicName <> 'IMG1.JPG' ORDER BY 1"),
            {m_trips, m_spain});
        for (; !rows->eof(); rows->moveNext())
            files << rows->field(0).toString();
        return files;
    }

    // A camera card at Cam/DCIM holding the files onCard (each its name as its bytes), listed by
    // the add dialog as listed, to be downloaded into the subject Trips/Spain.
    void setUpCardDownload(const QStringList &onCard, const QStringList &listed)
    {
        for (const QString &name : onCard)
            m_album->writeFile(QStringLiteral("Cam/DCIM/") + name, name.toUtf8());
        m_album->addPath(QStringLiteral("Trips/Spain/"));
        QDir(m_album->dir()).mkpath(QStringLiteral("Trips/Spain"));
        CameraCardFiles = listed;
        TargetAlbumID = m_trips;
        TargetSubjectID = m_spain;
        FormMode = DmRemovableDisk;
        ParamText = m_album->path(QStringLiteral("Trips/Spain"));
        TargetDir = QStringLiteral("Cam/DCIM/");
        CameraImport = true;
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
    }

    void choose(frmCopyImages &form, const QString &folder)
    {
        auto *list = form.findChild<FolderList *>(QStringLiteral("dirList"));
        QVERIFY(list->setPath(folder));
    }

    // The album goes into the folder through the copy dialog or the CD dialog, as the user starts it.
    void exportThrough(const QString &form, const QString &target)
    {
        if (form == QLatin1String("frmCopyImages")) {
            frmCopyImages dialog;
            dialog.Form_Activate();
            choose(dialog, target);
            dialog.StartCopyImages();
        } else {
            frmCreateCD dialog;
            dialog.findChild<QLineEdit *>(QStringLiteral("txtPath"))->setText(target);
            dialog.CreateDistributionCD();
        }
    }

private slots:
    void init()
    {
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        AlbumView.UserName = QStringLiteral("tester");
        m_out = std::make_unique<QTemporaryDir>();
        const QString root = m_album->dir();
        DriveList::setSource([root] { return QStringList{QStringLiteral("/"), root}; });
        m_path = m_album->addPath(QStringLiteral("Pics/"));
        m_trips = m_album->addAlbum(QStringLiteral("Trips"));
        m_spain = m_album->addSubject(m_trips, QStringLiteral("Spain"), m_path);
        m_album->writeFile(QStringLiteral("Pics/IMG1.JPG"), JpegBytes("one"));
        m_album->addPhoto(m_trips, m_spain, QStringLiteral("IMG1.JPG"), QDate(2004, 3, 5), QTime(12, 0), m_path);
        AlbumView.Pos.SelLevel = QStringLiteral("S");
        AlbumView.Pos.SelAlbumID = m_trips;
        AlbumView.Pos.SelSubjectID = m_spain;
        SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Trips"));
        SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Spain"));
        // The album page window's command timer.
        m_page = std::make_unique<StandInPhotoForm>();
        PhotoForm = m_page.get();
    }

    void cleanup()
    {
        ViewerPackage::restoreDefault();
        DriveList::setSource({});
        PhotoForm = nullptr;
        m_page.reset();
        m_out.reset();
        m_album.reset();
        ModalSeam::reset();
    }

    void copyAsksAndCopies()
    {
        FormMode = DmNormal;
        frmCopyImages form;
        form.Form_Activate();
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Copy: Trips - Spain"));
        QSignalSpy closed(&form, &QDialog::finished);
        ModalSeam::setAutoAnswer(true, 1);
        form.StartCopyImages();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{QStringLiteral("You must choose a folder to hold the images")});

        const QString target = m_out->filePath(QStringLiteral("Backup"));
        QDir().mkpath(target);
        choose(form, target);
        ModalSeam::reset();
        ModalSeam::queueAnswer(2); // No
        form.StartCopyImages();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")),
                 QStringList{QStringLiteral("Are you sure to copy images to ") + target + QStringLiteral(" ?")});
        QCOMPARE(closed.count(), 0);
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/Trips")));

        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        form.StartCopyImages();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")).last(), QStringLiteral("Copying photos and movies Successfully."));
        QCOMPARE(closed.count(), 1);
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Trips/Spain/IMG1.JPG")));
        QCOMPARE(FormMode, qint16(DmNormal));
        QVERIFY(!DialogOpen);
    }

    // Album and subject names far longer than the title's line are each cut in their middle, so
    // the line shows the start and end of both; the whole title is in the tool tip.
    void longNamesCutOnTheTitle_data()
    {
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("subject");
        const QString longAlbum = QStringLiteral("Summer") + QString(300, QLatin1Char('w')) + QStringLiteral("End");
        const QString longSubject = QStringLiteral("Peaks") + QString(300, QLatin1Char('s')) + QStringLiteral("Last");
        QTest::newRow("long album") << longAlbum << QStringLiteral("Spain");
        QTest::newRow("long subject") << QStringLiteral("Trips") << longSubject;
        QTest::newRow("both long") << longAlbum << longSubject;
    }
    void longNamesCutOnTheTitle()
    {
        QFETCH(QString, album);
        QFETCH(QString, subject);
        SetViewCurrent(AlbumView.CurAlbumName, album);
        SetViewCurrent(AlbumView.CurSubjectName, subject);
        FormMode = DmNormal;
        frmCopyImages form;
        form.show();
        form.Form_Activate();
        auto *title = form.findChild<CutLabel *>(QStringLiteral("lblTitle"));
        QVERIFY(title);
        const QString whole = QStringLiteral("Copy: ") + album + QStringLiteral(" - ") + subject;
        QCOMPARE(title->text(), whole);
        const QString shown = title->shownText();
        QVERIFY2(title->fontMetrics().horizontalAdvance(shown) <= title->contentsRect().width(), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("Copy: ") + album.left(5)), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral(" - ") + subject.left(5)), qPrintable(shown));
        QVERIFY2(shown.contains(album.right(3) + QStringLiteral(" - ")), qPrintable(shown));
        QVERIFY2(shown.endsWith(subject.right(4)), qPrintable(shown));
        // The pointer resting on it shows the whole title.
        const QPoint at = title->rect().center();
        QHelpEvent rest(QEvent::ToolTip, at, title->mapToGlobal(at));
        QApplication::sendEvent(title, &rest);
        QCOMPARE(QToolTip::text(), PlainToolTip(whole));
    }

    // An album, a subject, a picture's folder and the chosen folder named like markup: the
    // dialog's title, its folder line and the line of the file being copied show them as they
    // stand, and the dialog answers at once. (An album or subject whose name holds a "/" is
    // refused by the copy, so the file line is met through a picture of subject Spain that
    // lies in such a folder.)
    void namesShowAsTheyStand_data() { AddHostileNameRows({QStringLiteral("copy")}); }
    void namesShowAsTheyStand()
    {
        QFETCH(QString, name);
        HostileName hostile(name);
        const QString shown = hostile.text();
        const QString folder = QStringLiteral("Pics/") + shown + QLatin1Char('/');
        const qint32 path = m_album->addPath(folder);
        const qint32 album = m_album->addAlbum(shown);
        const qint32 subject = m_album->addSubject(album, shown, path);
        m_album->writeFile(folder + QStringLiteral("IMG2.JPG"), JpegBytes("two"));
        m_album->addPhoto(album, subject, QStringLiteral("IMG2.JPG"), QDate(2004, 3, 5), QTime(12, 0), path);
        m_album->addPhoto(m_trips, m_spain, QStringLiteral("IMG2.JPG"), QDate(2004, 3, 6), QTime(12, 0), path);
        const QString target = m_out->filePath(shown);
        QVERIFY(QDir().mkpath(target + QStringLiteral("/second")));
        FormMode = DmNormal;
        ModalSeam::setAutoAnswer(true, 1);
        const auto copy = [&](qint32 albumID, qint32 subjectID, const QString &albumName, const QString &subjectName,
                              const QString &target, QStringList &wrong) {
            AlbumView.Pos.SelAlbumID = albumID;
            AlbumView.Pos.SelSubjectID = subjectID;
            SetViewCurrent(AlbumView.CurAlbumName, albumName);
            SetViewCurrent(AlbumView.CurSubjectName, subjectName);
            frmCopyImages form;
            form.show();
            form.Form_Activate();
            choose(form, target);
            PaintAsShown(&form);
            form.StartCopyImages();
            PaintAsShown(&form);
            auto *title = form.findChild<CutLabel *>(QStringLiteral("lblTitle"));
            wrong << NotLiteral(title, QStringLiteral("Copy: ") + albumName + QStringLiteral(" - ") + subjectName)
                  << NotLiteral(form.findChild<QLabel *>(QStringLiteral("lblPath")), QDir::cleanPath(target));
            // A long name is cut in its middle to keep the title on its line, whole in the tool tip.
            if (title->fontMetrics().horizontalAdvance(title->shownText()) > title->contentsRect().width())
                wrong << QStringLiteral("the title runs past its line: ") + title->shownText();

            return form.findChild<QLabel *>(QStringLiteral("lblFile"))->text();
        };

        QStringList wrong;
        hostile.begin();
        copy(album, subject, shown, shown, target, wrong);
        // The dialog starts in the folder chosen last: the second copy goes one deeper.
        const QString fileLine = copy(m_trips, m_spain, QStringLiteral("Trips"), QStringLiteral("Spain"),
                                      target + QStringLiteral("/second"), wrong);
        const QString time = hostile.end();
        // The bound on the window thread's own time, where the kernel counts it.
        REQUIRE_OWN_TIME();
        QVERIFY2(time.isEmpty(), qPrintable(time));
        if (!ShowsAsStored(fileLine, folder + QStringLiteral("IMG2.JPG")))
            wrong << QStringLiteral("the file line shows ") + fileLine;
        wrong.removeAll(QString());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // An export that could not copy a file says what failed and never that it succeeded.
    void refusedFileIsReportedNotSuccess_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("copy") << "frmCopyImages";
        QTest::newRow("CD") << "frmCreateCD";
    }

    void refusedFileIsReportedNotSuccess()
    {
        QFETCH(QString, form);
        ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
        const QString target = m_out->filePath(QStringLiteral("Backup"));
        // A folder stands where the file would go, so the copy is refused.
        QVERIFY(QDir().mkpath(target + QStringLiteral("/Trips/Spain/IMG1.JPG/inner")));
        FormMode = DmNormal;
        ModalSeam::setAutoAnswer(true, 1);
        exportThrough(form, target);
        const QString said = ModalTextsOf(QStringLiteral("msg")).last();
        QVERIFY2(!said.contains(QStringLiteral("uccessfully")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("1 file(s) could not be copied")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("IMG1.JPG")), qPrintable(said));
    }

    // Files of a received album that are links to files elsewhere are copied as files, and the
    // end message says how many were links and names them, after its success text.
    void linkedFilesAreSaidInTheEndMessage_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("copy") << "frmCopyImages";
        QTest::newRow("CD") << "frmCreateCD";
    }

    void linkedFilesAreSaidInTheEndMessage()
    {
        QFETCH(QString, form);
        ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
        const QString outside = m_out->filePath(QStringLiteral("outside.jpg"));
        {
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(JpegBytes("a picture outside the album"));
        }
        QVERIFY(QFile::link(outside, m_album->path(QStringLiteral("Pics/LINKED.JPG"))));
        m_album->addPhoto(m_trips, m_spain, QStringLiteral("LINKED.JPG"), QDate(2004, 3, 6), QTime(12, 0), m_path);
        const QString target = m_out->filePath(QStringLiteral("Backup"));
        QDir().mkpath(target);
        FormMode = DmNormal;
        ModalSeam::setAutoAnswer(true, 1);
        exportThrough(form, target);
        // The file lies outside the album folder: asked for first, naming its place.
        const QStringList asked = ModalTextsOf(QStringLiteral("msg")).filter(QStringLiteral("Copy them too?"));
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QFileInfo(outside).canonicalFilePath()), qPrintable(asked.first()));
        const QString said = ModalTextsOf(QStringLiteral("msg")).last();
        QVERIFY2(said.contains(QStringLiteral("uccessfully")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("1 file(s) were copied from outside the album folder")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("\r\n1 file(s) were links to files elsewhere: their contents were copied, "
                                              "not the links: LINKED.JPG")),
                 qPrintable(said));
        const QString copy = target + QStringLiteral("/Trips/Spain/LINKED.JPG");
        QVERIFY(QFileInfo(copy).isFile());
        QVERIFY(!QFileInfo(copy).isSymLink());
    }

    // Files of the same names in the target (another folder's picture, an edited earlier copy)
    // are named in a question before anything is copied: No leaves them as they are and the end
    // message names them, never a success; Yes puts them in the Trash before the copies take
    // their place.
    void filesInTheTargetAreAskedFor_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("replace");
        QTest::newRow("copy, no") << "frmCopyImages" << false;
        QTest::newRow("copy, yes") << "frmCopyImages" << true;
        QTest::newRow("CD, no") << "frmCreateCD" << false;
        QTest::newRow("CD, yes") << "frmCreateCD" << true;
    }

    void filesInTheTargetAreAskedFor()
    {
        QFETCH(QString, form);
        QFETCH(bool, replace);
        ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
        m_album->writeFile(QStringLiteral("Pics/IMG1.WAV"), "voice");
        const QString target = m_out->filePath(QStringLiteral("Backup"));
        const QString there = target + QStringLiteral("/Trips/Spain/");
        QVERIFY(QDir().mkpath(there));
        const QByteArray theirs = JpegBytes("another folder's IMG1");
        for (const auto &[name, bytes] : {std::pair{QStringLiteral("IMG1.JPG"), theirs},
                                          std::pair{QStringLiteral("IMG1.WAV"), QByteArray("their voice")}}) {
            QFile file(there + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        const QString trash = Trash::homeTrash() + QStringLiteral("/files");
        // The trash is the test program's own, shared by the rows: what each row adds counts.
        const auto inTrash = [&trash](const QByteArray &bytes) {
            int count = 0;
            QDirIterator it(trash, QDir::Files);
            while (it.hasNext()) {
                QFile file(it.next());
                if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
                    ++count;
            }
            return count;
        };
        const int theirsTrashed = inTrash(theirs);
        const int voiceTrashed = inTrash("their voice");
        FormMode = DmNormal;
        QStringList asked;
        bool writtenBefore = false;
        ModalSeam::setHandler(QStringLiteral("msg"), [&](const ModalRequest &request, const std::function<int()> &) {
            if (request.buttons == MsgOkOnly || !request.text.contains(QStringLiteral("already")))
                return 1;
            asked << request.text;
            // Nothing was written over before the answer.
            writtenBefore = writtenBefore || bytesOf(there + QStringLiteral("IMG1.JPG")) != theirs;
            return replace ? 1 : 2;
        });
        exportThrough(form, target);
        QCOMPARE(asked.size(), 1);
        QVERIFY(!writtenBefore);
        QVERIFY2(asked.first().contains(QStringLiteral("Trips/Spain/IMG1.JPG")), qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(QStringLiteral("Trips/Spain/IMG1.WAV")), qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(target), qPrintable(asked.first()));
        const QString said = ModalTextsOf(QStringLiteral("msg")).last();
        if (replace) {
            QCOMPARE(bytesOf(there + QStringLiteral("IMG1.JPG")), JpegBytes("one"));
            QCOMPARE(bytesOf(there + QStringLiteral("IMG1.WAV")), QByteArray("voice"));
            QCOMPARE(inTrash(theirs), theirsTrashed + 1);
            QCOMPARE(inTrash("their voice"), voiceTrashed + 1);
            QVERIFY2(said.contains(QStringLiteral("uccessfully")), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("Trash")), qPrintable(said));
        } else {
            QCOMPARE(bytesOf(there + QStringLiteral("IMG1.JPG")), theirs);
            QCOMPARE(bytesOf(there + QStringLiteral("IMG1.WAV")), QByteArray("their voice"));
            QCOMPARE(inTrash(theirs), theirsTrashed);
            QVERIFY2(!said.contains(QStringLiteral("uccessfully")), qPrintable(said));
            QVERIFY2(!said.contains(QStringLiteral("Nothing was copied: there are no")), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("were not copied")) && said.contains(QStringLiteral("IMG1.JPG")),
                     qPrintable(said));
        }
    }

    // A copy into the folder stopped half way (the program killed) left its half-written files
    // there under temporary names. The folder is the user's: the next copy into it names them in
    // its end message and leaves them, and every other file there, as they are.
    void leftoversOfAStoppedCopyAreNamed_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("copy") << "frmCopyImages";
        QTest::newRow("CD") << "frmCreateCD";
    }

    void leftoversOfAStoppedCopyAreNamed()
    {
        QFETCH(QString, form);
        ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
        const QString target = m_out->filePath(QStringLiteral("Backup"));
        const QString there = target + QStringLiteral("/Trips/Spain/");
        QVERIFY(QDir().mkpath(there));
        const QStringList left{QStringLiteral("Trips/Spain/.mnemora-0badf00d.part"),
                               QStringLiteral("Trips/Spain/.IMG2.JPG.12ab34cd.part"),
                               QStringLiteral(".mnemora-77aa0011.part")};
        const QStringList theirs{QStringLiteral("Trips/Spain/.notes"), QStringLiteral("Trips/Spain/old.part")};
        for (const QString &name : left + theirs) {
            QFile file(target + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half " + name.toUtf8());
        }
        FormMode = DmNormal;
        ModalSeam::setAutoAnswer(true, 1);
        exportThrough(form, target);
        const QString said = ModalTextsOf(QStringLiteral("msg")).last();
        QVERIFY2(said.contains(QStringLiteral("uccessfully")), qPrintable(said));
        QVERIFY(QFileInfo::exists(there + QStringLiteral("IMG1.JPG")));
        QVERIFY2(said.contains(QStringLiteral("3 file(s)")) && said.contains(QStringLiteral("half-written")), qPrintable(said));
        for (const QString &name : left) {
            QVERIFY2(said.contains(name), qPrintable(said));
            QCOMPARE(bytesOf(target + QLatin1Char('/') + name), "half " + name.toUtf8());
        }
        for (const QString &name : theirs) {
            QVERIFY2(!said.contains(name), qPrintable(said));
            QCOMPARE(bytesOf(target + QLatin1Char('/') + name), "half " + name.toUtf8());
        }
    }

    void targetInTheWayKeepsDialogOpen()
    {
        FormMode = DmNormal;
        frmCopyImages form;
        form.Form_Activate();
        const QString file = m_out->filePath(QStringLiteral("plain"));
        QFile(file).open(QIODevice::WriteOnly);
        form.findChild<QLabel *>(QStringLiteral("lblPath"))->setText(file + QStringLiteral("/sub"));
        QSignalSpy closed(&form, &QDialog::finished);
        ModalSeam::setAutoAnswer(true, 1);
        form.StartCopyImages();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")).last(), QStringLiteral("Directory name may be invalid, please re-enter"));
        QCOMPARE(closed.count(), 0);
    }

    void secondOkDuringExportStartsNothing()
    {
        FormMode = DmNormal;
        frmCopyImages form;
        form.Form_Activate();
        choose(form, m_out->path());
        ModalSeam::setAutoAnswer(true, 1);
        bool sawRunning = false;
        // Runs while the export serves pending events.
        QTimer::singleShot(0, &form, [&] {
            sawRunning = form.exportRunning();
            form.StartCopyImages();
            form.close();
        });
        form.StartCopyImages();
        QVERIFY(sawRunning);
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")).filter(QStringLiteral("Are you sure")).size(), 1);
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")).filter(QStringLiteral("Successfully")).size(), 1);
    }

    void picker_data()
    {
        QTest::addColumn<QString>("folder"); // "" closes the window
        QTest::addColumn<QString>("expected");
        QTest::newRow("closed") << "" << "";
        QTest::newRow("a folder") << "out" << "out";
        QTest::newRow("the root") << "/" << "/";
    }

    void picker()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        FormMode = DmPickFolder;
        MsgText = QStringLiteral("old");
        frmCopyImages form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Select a Directory"));
        QCOMPARE(MsgText, QString());
        form.Form_Activate();
        if (folder.isEmpty()) {
            form.close();
        } else {
            auto *list = form.findChild<FolderList *>(QStringLiteral("dirList"));
            const QString path = folder == QLatin1String("out") ? m_out->path() : folder;
            QVERIFY(list->setPath(path));
            // A single click on the folder's entry, then OK.
            for (int i = 0; i < list->count(); ++i) {
                if (list->entryPath(i) == QDir::cleanPath(path))
                    emit list->itemClicked(list->item(i));
            }
            form.StartCopyImages();
        }
        QCOMPARE(MsgText, expected == QLatin1String("out") ? m_out->path() : expected);
    }

    // The folder list driven by the keys: the path shown follows the highlight, Enter opens the
    // highlighted folder and never confirms (only OK does), and each opening starts at the folder
    // picked last.
    void pickerKeys_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("folder picker") << int(DmPickFolder);
        QTest::newRow("copy") << int(DmNormal);
    }

    void pickerKeys()
    {
        QFETCH(int, mode);
        const QString home = m_out->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Alpha/Inner")));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Beta")));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.toUtf8());
        const auto restoreHome = qScopeGuard([oldHome] { qputenv("HOME", oldHome); });
        ModalSeam::setAutoAnswer(true, 1);
        {
            // A folder picked before (home), where the next picker opens.
            FormMode = DmPickFolder;
            frmCopyImages before;
            before.Form_Activate();
            before.findChild<QLabel *>(QStringLiteral("lblPath"))->setText(home);
            before.StartCopyImages();
            QCOMPARE(MsgText, home);
        }

        FormMode = qint16(mode);
        auto form = std::make_unique<frmCopyImages>();
        form->show();
        form->Form_Activate();
        auto *list = form->findChild<FolderList *>(QStringLiteral("dirList"));
        auto *label = form->findChild<QLabel *>(QStringLiteral("lblPath"));
        const QString startedAt = list->path();
        QCOMPARE(label->text(), QString());
        QVERIFY(list->setPath(home));

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down); // home's first sub-folder, Alpha
        QCOMPARE(list->entryPath(list->currentRow()), home + QStringLiteral("/Alpha"));
        QCOMPARE(label->text(), home + QStringLiteral("/Alpha"));

        QSignalSpy closed(form.get(), &QDialog::finished);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(closed.count(), 0);
        QVERIFY(ModalTextsOf(QStringLiteral("msg")).isEmpty());
        QCOMPARE(list->path(), home + QStringLiteral("/Alpha"));
        QCOMPARE(label->text(), home + QStringLiteral("/Alpha"));

        QTest::keyClick(list, Qt::Key_Down); // Inner
        QCOMPARE(label->text(), home + QStringLiteral("/Alpha/Inner"));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        if (mode == DmPickFolder)
            QCOMPARE(MsgText, home + QStringLiteral("/Alpha/Inner"));
        else
            QVERIFY(QFileInfo::exists(home + QStringLiteral("/Alpha/Inner/Trips/Spain/IMG1.JPG")));

        // This one opened where the one before ended; the next one opens where this one ended.
        QCOMPARE(startedAt, home);
        FormMode = DmPickFolder;
        frmCopyImages again;
        again.Form_Activate();
        QCOMPARE(again.findChild<FolderList *>(QStringLiteral("dirList"))->path(), home + QStringLiteral("/Alpha/Inner"));
    }

    void cameraDownload_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("rows added") << false;
        QTest::newRow("read-only database") << true;
    }

    // The subject's folder fills up while a card is copied: the end names the full disk, counts
    // what was copied, and nothing half-written stays beside the files.
    void cameraDownloadOntoAFullDisk()
    {
        // The card's files as the add dialog listed them, into the subject it made.
        const QStringList card{QStringLiteral("P1.JPG"), QStringLiteral("P2.JPG")};
        setUpCardDownload(card, card);
        int writes = 0;
        CopyWrite = [&writes](QFileDevice &file, const char *data, qint64 size, int &error) {
            // The first file fits; the disk is full from the second on.
            if (++writes > 1) {
                error = ENOSPC;
                return false;
            }
            return file.write(data, size) == size;
        };
        const auto restore = qScopeGuard([] { CopyWrite = nullptr; });
        frmCopyImages form;
        form.Form_Activate();
        ModalSeam::setAutoAnswer(true, 1);
        QVERIFY(FireTimer(&form, QStringLiteral("Timer1")));
        const QStringList said = ModalTextsOf(QStringLiteral("msg"));
        QCOMPARE(said.size(), 1);
        const QString folder = m_album->path(QStringLiteral("Trips/Spain/"));
        QVERIFY2(said.first().startsWith(QStringLiteral("Copying photos and movies is not complete.\r\n1 file(s) copied.")),
                 qPrintable(said.first()));
        QVERIFY2(said.first().contains(QStringLiteral("The disk holding ") + folder + QStringLiteral(" is full")),
                 qPrintable(said.first()));
        QVERIFY2(said.first().contains(QStringLiteral("P2.JPG")), qPrintable(said.first()));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("P1.JPG")});
        // Only the file copied whole has a row; every row names a file that is there.
        QCOMPARE(subjectFiles(), QStringList{QStringLiteral("Trips/Spain/P1.JPG")});
        QCOMPARE(RowFileCheck::problems(m_album->dir()), QString());
    }

    // The card's disk stops answering in the middle of a file (a card pulled half way, a
    // network folder hung): the copy gives that file up once it has stood still past the limit,
    // the window's events running meanwhile, and copies nothing after it; the end says where it
    // stopped and that the copy is not complete. The write that comes back late writes nothing.
    void cameraDownloadFromADiskThatStopsAnswering()
    {
        REQUIRE_OWN_TIME();
        const QStringList card{QStringLiteral("P1.JPG"), QStringLiteral("P2.JPG"), QStringLiteral("P3.JPG")};
        setUpCardDownload(card, card);
        constexpr int limitMs = 400;
        SetServingLimitMs(limitMs);
        // The second file's write hangs until let go (bounded, so no test thread is left behind).
        auto writes = std::make_shared<std::atomic_int>(0);
        auto hung = std::make_shared<QSemaphore>(0);
        auto letGo = std::make_shared<QSemaphore>(0);
        CopyWrite = [writes, hung, letGo](QFileDevice &file, const char *data, qint64 size, int &) {
            if (++*writes == 2) {
                hung->release();
                letGo->tryAcquire(1, 60000);
            }
            return file.write(data, size) == size;
        };
        const auto restore = qScopeGuard([letGo] {
            letGo->release();
            CopyWrite = nullptr;
            SetServingLimitMs(0);
        });
        frmCopyImages form;
        form.Form_Activate();
        ModalSeam::setAutoAnswer(true, 1);
        WindowStretch stretch;
        stretch.begin();
        OwnTimer clock;
        QVERIFY(FireTimer(&form, QStringLiteral("Timer1")));
        const qint64 own = clock.elapsed();
        QVERIFY(hung->tryAcquire(1, 0));
        QVERIFY2(clock.wallElapsed() >= limitMs, qPrintable(QString::number(clock.wallElapsed())));
        const qint64 longest = stretch.end();
        QVERIFY2(own < limitMs + 2000, qPrintable(QStringLiteral("the copy took %1 ms of its own").arg(own)));
        QVERIFY2(longest < 300, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));

        const QStringList said = ModalTextsOf(QStringLiteral("msg"));
        QCOMPARE(said.size(), 1);
        const QString folder = m_album->path(QStringLiteral("Trips/Spain/"));
        QVERIFY2(said.first().startsWith(QStringLiteral("Copying photos and movies is not complete.\r\n1 file(s) copied.")),
                 qPrintable(said.first()));
        QVERIFY2(said.first().contains(QStringLiteral("The copy stopped at ") + m_album->path(QStringLiteral("Cam/DCIM/P2.JPG"))
                                       + QStringLiteral(": its disk did not answer")),
                 qPrintable(said.first()));
        QVERIFY2(said.first().contains(QStringLiteral("2 file(s) could not be copied: P2.JPG, P3.JPG")), qPrintable(said.first()));
        QCOMPARE(subjectFiles(), QStringList{QStringLiteral("Trips/Spain/P1.JPG")});

        // The hung write comes back: the copy given up leaves nothing behind.
        letGo->release();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("P1.JPG")});
        QCOMPARE(subjectFiles(), QStringList{QStringLiteral("Trips/Spain/P1.JPG")});
        QCOMPARE(RowFileCheck::problems(m_album->dir()), QString());
    }

    // A card file the add listed but that is gone when its turn comes is not copied with the
    // others: the end says the copy is not complete and names it, so that the user does not
    // wipe the card trusting it; it has no row.
    void cameraFileNotCopiedIsNamed()
    {
        // The card as the add listed it: three files, the last one gone since.
        setUpCardDownload({QStringLiteral("P1.JPG"), QStringLiteral("P2.JPG")},
                          {QStringLiteral("P1.JPG"), QStringLiteral("P2.JPG"), QStringLiteral("P3.JPG")});
        frmCopyImages form;
        form.Form_Activate();
        ModalSeam::setAutoAnswer(true, 1);
        QVERIFY(FireTimer(&form, QStringLiteral("Timer1")));
        const QStringList said = ModalTextsOf(QStringLiteral("msg")).filter(QStringLiteral("file(s)"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("Copying photos and movies is not complete.\r\n2 file(s) copied.")),
                 qPrintable(said.first()));
        QVERIFY2(!said.first().contains(QStringLiteral("uccessfully")), qPrintable(said.first()));
        QVERIFY2(said.first().contains(QStringLiteral("P3.JPG")), qPrintable(said.first()));
        QVERIFY(QFileInfo::exists(m_album->path(QStringLiteral("Trips/Spain/P1.JPG"))));
        QVERIFY(QFileInfo::exists(m_album->path(QStringLiteral("Trips/Spain/P2.JPG"))));
        QVERIFY(CameraCardFiles.isEmpty());
        QCOMPARE(subjectFiles(), (QStringList{QStringLiteral("Trips/Spain/P1.JPG"), QStringLiteral("Trips/Spain/P2.JPG")}));
        QCOMPARE(RowFileCheck::problems(m_album->dir()), QString());
    }

    void cameraDownload()
    {
        QFETCH(bool, readOnly);
        m_album->writeFile(QStringLiteral("Cam/DCIM/P1.JPG"), "p1");
        m_album->writeFile(QStringLiteral("Cam/DCIM/P2.JPG"), "p2");
        const qint32 subjectFolder = m_album->addPath(QStringLiteral("Trips/Spain/"));
        Q_UNUSED(subjectFolder);
        QDir(m_album->dir()).mkpath(QStringLiteral("Trips/Spain"));
        // The card's files as the add dialog listed them, into the subject it made.
        CameraCardFiles = QStringList{QStringLiteral("P1.JPG"), QStringLiteral("P2.JPG")};
        TargetAlbumID = m_trips;
        TargetSubjectID = m_spain;
        if (readOnly) {
            QString message;
            AlbumView.DbPhoto = Database::open(m_album->path(QStringLiteral("PhotoDB.mdb")), false, true);
        }
        FormMode = DmRemovableDisk;
        ParamText = m_album->path(QStringLiteral("Trips/Spain"));
        TargetDir = QStringLiteral("Cam/DCIM/");
        CameraImport = true;
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        frmCopyImages form;
        form.Form_Activate();
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblPath"))->text(), QStringLiteral("Trips/Spain/"));
        QSignalSpy closed(&form, &QDialog::finished);
        ModalSeam::setAutoAnswer(true, 1);
        QVERIFY(FireTimer(&form, QStringLiteral("Timer1")));

        QVERIFY(ModalTextsOf(QStringLiteral("msg")).filter(QStringLiteral("Are you sure")).isEmpty());
        QVERIFY(QFileInfo::exists(m_album->path(QStringLiteral("Trips/Spain/P1.JPG"))));
        QVERIFY(QFileInfo::exists(m_album->path(QStringLiteral("Trips/Spain/P2.JPG"))));
        QVERIFY(!QFileInfo::exists(m_album->path(QStringLiteral("Trips/Spain/IMG1.JPG"))));
        QCOMPARE(RowFileCheck::problems(m_album->dir()), QString());
        const int added = m_album->db().scalar(QStringLiteral(
            "SELECT COUNT(*) FROM Photo p JOIN PathID f ON f.PathID = p.PathID WHERE f.AlbumPath = 'Trips/Spain/'")).toInt();
        const QString success = QStringLiteral("Copying photos and movies to your PC successfully. They are under "
                                               "'Spain' in album 'Trips'.");
        if (!readOnly) {
            QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{success + QStringLiteral("\r\n2 file(s) copied.")});
            QCOMPARE(added, 2);
            QCOMPARE(PostedPageCodes(), QList<int>{VcRefreshInfo});
            QCOMPARE(closed.count(), 1);
            QCOMPARE(AlbumView.CurFolder, QStringLiteral("Trips/Spain/"));
        } else {
            QCOMPARE(ModalTextsOf(QStringLiteral("msg")).size(), 1);
            QVERIFY(ModalTextsOf(QStringLiteral("msg")).first() != success);
            QCOMPARE(added, 0);
            QCOMPARE(closed.count(), 0);
        }
        QCOMPARE(FormMode, qint16(DmNormal));
    }

    void nodeCopyTakesClickedNodeOnlyWithOutline()
    {
        const qint32 italy = m_album->addSubject(m_trips, QStringLiteral("Italy"), m_path);
        SelNodeKey = QStringLiteral("S%1/%2").arg(m_trips).arg(italy);
        FormMode = DmCopyNode;
        frmCopyImages form;
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Copy: Trips - Italy"));
        QCOMPARE(ExportKey(true).SubjectID, m_spain); // the outline is not shown: the view position
        auto *outline = new QTreeWidget(m_page.get());
        outline->setObjectName(QStringLiteral("tvPhoto_0"));
        m_page->show();
        QCOMPARE(ExportKey(true).SubjectID, italy);
        QCOMPARE(ExportKey(false).SubjectID, m_spain);
        AlbumView.Pos.SelLevel = QStringLiteral("C");
        QCOMPARE(ExportKey(false).Level, QStringLiteral("A"));
        QCOMPARE(ExportKey(false).SubjectID, 0);
    }

    void cdDialog()
    {
        FormMode = DmNormal;
        SelNodeKey = QStringLiteral("S%1/%2").arg(m_trips).arg(m_spain);
        frmCreateCD form;
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Install: Trips - Spain"));
        auto *path = form.findChild<QLineEdit *>(QStringLiteral("txtPath"));
        QCOMPARE(path->text(), QDir::homePath() + QStringLiteral("/V8.2/CD01"));
        ModalSeam::setAutoAnswer(true, 1);
        path->setText(QStringLiteral("  "));
        form.CreateDistributionCD();
        QCOMPARE(ModalTextsOf(QStringLiteral("system")),
                 QStringList{QStringLiteral("Please enter the drive letter or the destination path name")});

        form.show();
        QString shot;
        ViewerPackage::unpack = [&](const QString &folder, QString &reason) {
            shot = SaveScreenshot(&form, QStringLiteral("cd-copying"));
            return LayDownDatabases(folder, reason);
        };
        const QString target = m_out->filePath(QStringLiteral("CD01"));
        path->setText(target);
        QSignalSpy closed(&form, &QDialog::finished);
        form.CreateDistributionCD();
        QVERIFY(!shot.isEmpty());
        QVERIFY(ModalTextsOf(QStringLiteral("msg")).last().startsWith(QLatin1String("Distribution CD has been created")));
        QCOMPARE(closed.count(), 1);
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Trips/Spain/IMG1.JPG")));
    }

    // A distribution into the album folder itself is refused before anything is copied there.
    void cdIntoTheAlbumFolderRefused()
    {
        FormMode = DmNormal;
        SelNodeKey = QStringLiteral("S%1/%2").arg(m_trips).arg(m_spain);
        const auto everything = [this] {
            QStringList all;
            QDirIterator it(m_album->dir(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                all << it.next();
            all.sort();
            return all;
        };
        const QStringList before = everything();
        bool unpacked = false;
        ViewerPackage::unpack = [&unpacked](const QString &, QString &) { return unpacked = true; };
        const auto restore = qScopeGuard([] { ViewerPackage::restoreDefault(); });
        frmCreateCD form;
        form.findChild<QLineEdit *>(QStringLiteral("txtPath"))->setText(m_album->dir() + QStringLiteral("/"));
        ModalSeam::setAutoAnswer(true, 1);
        form.CreateDistributionCD();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")),
                 QStringList{QStringLiteral("The folder %1/ is the album folder itself; nothing was exported.").arg(m_album->dir())});
        QCOMPARE(everything(), before);
        QVERIFY(!unpacked);
    }

    void helpTopics()
    {
        ModalSeam::setAutoAnswer(true, 1);
        FormMode = DmNormal;
        frmCopyImages copy;
        copy.cmdHelp_Click();
        QCOMPARE(HelpTopicNo, qint16(92));
        frmCreateCD cd;
        cd.cmdHelp_Click();
        QCOMPARE(HelpTopicNo, qint16(91));
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).size(), 2);
    }

    void screenshots()
    {
        FormMode = DmNormal;
        frmCopyImages copy;
        copy.show();
        copy.Form_Activate();
        choose(copy, m_out->path());
        QVERIFY(!SaveScreenshot(&copy, QStringLiteral("copy")).isEmpty());
        FormMode = DmPickFolder;
        frmCopyImages picker;
        picker.show();
        picker.Form_Activate();
        QVERIFY(!SaveScreenshot(&picker, QStringLiteral("picker")).isEmpty());
    }
};

QTEST_MAIN(TestCopyDialogs)
#include "tst_copydialogs.moc"
