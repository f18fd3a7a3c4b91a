// The file details dialog over a small album: what it shows of a row, what OK stores, the
// checks that refuse bad input, the music file choice, the notes toolbar, sales mode with its
// prices and style lines, a read-only album, Cancel, and how it looks.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FileSizeCap.h"
#include "FormTesting.h"
#include "PagePosts.h"
#include "StandInPhotoForm.h"
#include "HostileNames.h"
#include "ThreadClock.h"
#include "WindowCost.h"
#include "WindowHookDoubles.h"

#include "data/AlbumCheck.h"
#include "data/AlbumPageModel.h"
#include "data/AccessCommon.h"
#include "data/PhotoDetailsRow.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "organise/OrganiseForms.h"
#include "organise/frmPhotoDetails.h"
#include "shell/FormMakers.h"
#include "platform/db/Database.h"
#include "platform/forms/ModalSeam.h"

#include <QCoreApplication>
#include <QDir>
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <memory>

namespace {

template <typename T>
T *child(QWidget *form, const char *name)
{
    T *control = form->findChild<T *>(QLatin1String(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

QString text(QWidget *form, const char *name)
{
    return child<QLineEdit>(form, name)->text();
}

void setText(QWidget *form, const char *name, const QString &value)
{
    child<QLineEdit>(form, name)->setText(value);
}

} // namespace

class TestPhotoDetails : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AlbumFixture> m_album;
    qint32 m_photo = 0;
    qint32 m_albumID = 0;
    qint32 m_subjectID = 0;

    // Puts the navigator's Photo cursor on the fixture's file, as the album page does.
    void positionOnPhoto()
    {
        AlbumView.Pos.SelLevel = QStringLiteral("S");
        AlbumView.Pos.SelAlbumID = m_albumID;
        AlbumView.Pos.SelSubjectID = m_subjectID;
        AlbumView.Pos.SelPhotoID = m_photo;
        AlbumView.Pos.AlbumName = StoredName(QStringLiteral("Trips"));
        AlbumView.Pos.SubjectName = StoredName(QStringLiteral("Spain"));
        AlbumView.Pos.PicName = StoredName(QStringLiteral("beach.jpg"));
        AlbumView.Pos.PosValid = true;
        qint16 status = 0;
        status = qint16(GotoPhotoRec(AlbumView, true).number());
        QCOMPARE(status, qint16(0));
        QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PhotoID")).toInt(), m_photo);
    }

    std::unique_ptr<frmPhotoDetails> openDialog()
    {
        auto form = std::make_unique<frmPhotoDetails>();
        form->LoadPhotoDetails();
        return form;
    }

    QVariant column(const QString &name)
    {
        return m_album->db().scalar(QStringLiteral("SELECT %1 FROM Photo WHERE PhotoID = ?").arg(name), {m_photo});
    }

    void setColumn(const QString &name, const QVariant &value)
    {
        FixtureExecute(m_album->db(), QStringLiteral("UPDATE Photo SET %1 = ? WHERE PhotoID = ?").arg(name), {value, m_photo});
    }

private slots:
    void init()
    {
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        ModalSeam::setAutoAnswer(true, 1);
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        m_albumID = m_album->addAlbum(QStringLiteral("Trips"));
        m_subjectID = m_album->addSubject(m_albumID, QStringLiteral("Spain"), path);
        m_photo = m_album->addPhoto(m_albumID, m_subjectID, QStringLiteral("beach.jpg"), QDate(2004, 3, 5),
                                    QTime(7, 5, 9), path, 0, QStringLiteral("old notes"));
        setColumn(QStringLiteral("Playspeed"), 25);
        positionOnPhoto();
    }

    void cleanup()
    {
        PageRows().RsPhoto.reset();
        PageRows().RsAlbum.reset();
        m_album.reset();
        ModalSeam::reset();
    }

    void showsRow()
    {
        auto form = openDialog();
        QCOMPARE(form->windowTitle(), QStringLiteral("Photo/Movie Details for beach.jpg"));
        QCOMPARE(text(form.get(), "txtYear"), QStringLiteral("2004"));
        QCOMPARE(text(form.get(), "txtMonth"), QStringLiteral("03"));
        QCOMPARE(text(form.get(), "txtDay"), QStringLiteral("05"));
        QCOMPARE(text(form.get(), "txtHour"), QStringLiteral("07"));
        QCOMPARE(text(form.get(), "txtMinute"), QStringLiteral("05"));
        QCOMPARE(text(form.get(), "txtSecond"), QStringLiteral("09"));
        QCOMPARE(text(form.get(), "txtSeqNo"), QString());
        QCOMPARE(text(form.get(), "txtSpeed"), QStringLiteral("2.5"));
        QCOMPARE(child<QTextEdit>(form.get(), "txtNotes")->toPlainText(), QStringLiteral("old notes"));
        QVERIFY(child<QLineEdit>(form.get(), "txtUPrice")->isHidden());
        QVERIFY(child<QPlainTextEdit>(form.get(), "txtSize")->isHidden());
    }

    void stores_data()
    {
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("seqNo");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QVariant>("playspeed");
        QTest::addColumn<int>("storedSeqNo");
        QTest::addColumn<bool>("notesEmpty");
        QTest::newRow("2.5 and 7") << QStringLiteral("2.5") << QStringLiteral(" 7 ") << QStringLiteral("sun") << QVariant(25) << 7 << false;
        QTest::newRow("0 and empty") << QStringLiteral("0") << QString() << QStringLiteral("   ") << QVariant() << 0 << true;
        QTest::newRow("empty delay") << QString() << QStringLiteral("12") << QStringLiteral("a\nb") << QVariant() << 12 << false;
    }

    void stores()
    {
        QFETCH(QString, speed);
        QFETCH(QString, seqNo);
        QFETCH(QString, notes);
        QFETCH(QVariant, playspeed);
        QFETCH(int, storedSeqNo);
        QFETCH(bool, notesEmpty);
        // The album page the saved details are redisplayed on.
        StandInPhotoForm page;
        PhotoForm = &page;
        const auto noPage = qScopeGuard([] { PhotoForm = nullptr; });
        auto form = openDialog();
        setText(form.get(), "txtSpeed", speed);
        setText(form.get(), "txtSeqNo", seqNo);
        child<QTextEdit>(form.get(), "txtNotes")->setPlainText(notes);
        setText(form.get(), "txtYear", QStringLiteral("2001"));
        setText(form.get(), "txtHour", QStringLiteral("23"));
        FormMode = DmRemovableDisk;
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->SavePhotoDetails();
        WaitForPhotoDetailsSaves();
        // What it tells comes at the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(column(QStringLiteral("Playspeed")), playspeed.isNull() ? QVariant() : QVariant(qint64(25)));
        QCOMPARE(column(QStringLiteral("SeqNo")).toInt(), storedSeqNo);
        QCOMPARE(column(QStringLiteral("PicDate")).toDate(), QDate(2001, 3, 5));
        QCOMPARE(column(QStringLiteral("PicTime")).toTime(), QTime(23, 5, 9));
        const QString stored = column(QStringLiteral("PicDesc")).toString();
        if (notesEmpty) {
            QCOMPARE(stored, QString());
        } else {
            QVERIFY(Qt::mightBeRichText(stored));
            QTextEdit back;
            back.setHtml(stored);
            QCOMPARE(back.toPlainText(), notes);
        }
        QCOMPARE(FormMode, qint16(DmNormal));
        QCOMPARE(PostedPageCodes(), QList<int>{VcRedisplayCell});
        QCOMPARE(AlbumView.Pos.PageCmd, qint16(PageRedisplay));
    }

    // Notes typed or pasted with a letter and its mark apart are stored composed, as names are:
    // a search for "Köln" finds them, and they sort with the same letters typed at once.
    void notesStoredComposed()
    {
        auto form = openDialog();
        child<QTextEdit>(form.get(), "txtNotes")->setPlainText(QStringLiteral("Ko\u0308ln at dawn"));
        form->SavePhotoDetails();
        WaitForPhotoDetailsSaves();
        // What it tells comes at the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
        QTextEdit back;
        back.setHtml(column(QStringLiteral("PicDesc")).toString());
        QCOMPARE(back.toPlainText(), QStringLiteral("K\u00f6ln at dawn"));
    }

    // A note of 10 MB of a received album: the dialog opens at once on its start and the line
    // "note too long to show whole"; saving the other fields keeps the whole note as it was. (The
    // save itself rewrites the row, note and all, as the database does for any change of a row:
    // it is bounded apart.)
    void hugeNoteKeptWhole_data() { AddHugeNoteRows(); }
    void hugeNoteKeptWhole()
    {
        REQUIRE_OWN_TIME();
        QFETCH(QString, kind);
        const QString notes = HugeNote(kind);
        setColumn(QStringLiteral("PicDesc"), notes);
        positionOnPhoto();
        WindowCost opening;
        opening.begin();
        auto form = openDialog();
        form->show();
        form->grab();
        // Its own time under a second. The 10 MB are still read from the database, copied a few
        // times: on a machine busy on every core the thread waits for a core that long, so the
        // stretch only has to stay far from the freeze of before (many seconds).
        const QString opened = opening.end(8000, 1000, 160 * 1024);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        auto *box = child<QTextEdit>(form.get(), "txtNotes");
        const QString shown = box->toPlainText();
        QVERIFY2(shown.startsWith(QStringLiteral("Low tide at the north end")), qPrintable(shown.left(80)));
        QVERIFY2(shown.endsWith(QStringLiteral("note too long to show whole")), qPrintable(shown.right(80)));
        QVERIFY(box->isReadOnly());

        setText(form.get(), "txtSeqNo", QStringLiteral("7"));
        QSignalSpy closed(form.get(), &QDialog::finished);
        WindowCost saving;
        saving.begin();
        form->SavePhotoDetails();
        const QString saved = saving.end(8000, 2000, 160 * 1024);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        WaitForPhotoDetailsSaves();
        // What it tells comes at the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(column(QStringLiteral("SeqNo")).toInt(), 7);
        QVERIFY(column(QStringLiteral("PicDesc")).toString() == notes);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("delay") << QStringLiteral("txtSpeed") << QStringLiteral("2x") << QStringLiteral("Slideshow delay is not numeric, please re-enter ...");
        QTest::newRow("sequence") << QStringLiteral("txtSeqNo") << QStringLiteral("1,5") << QStringLiteral("Image Sequence No. is not numeric, please re-enter ...");
        QTest::newRow("delay nan") << QStringLiteral("txtSpeed") << QStringLiteral("nan") << QStringLiteral("Slideshow delay is not numeric, please re-enter ...");
        QTest::newRow("sequence too big") << QStringLiteral("txtSeqNo") << QStringLiteral("99999999999") << QStringLiteral("Image Sequence No. is not numeric, please re-enter ...");
        QTest::newRow("30 February") << QStringLiteral("txtDay") << QStringLiteral("30") << QStringLiteral("Invalid date (YYYY MM DD), please re-enter ...");
        QTest::newRow("empty year") << QStringLiteral("txtYear") << QStringLiteral("") << QStringLiteral("Invalid date (YYYY MM DD), please re-enter ...");
        QTest::newRow("hour 25") << QStringLiteral("txtHour") << QStringLiteral("25") << QStringLiteral("Invalid time (hh:mm:ss), please re-enter ...");
        QTest::newRow("minute letters") << QStringLiteral("txtMinute") << QStringLiteral("ab") << QStringLiteral("Invalid time (hh:mm:ss), please re-enter ...");
    }

    // Each bad box gives its message, keeps the dialog open and stores nothing.
    void refused()
    {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, message);
        auto form = openDialog();
        setText(form.get(), "txtMonth", QStringLiteral("02"));
        setText(form.get(), "txtSeqNo", QStringLiteral("4"));
        setText(form.get(), box.toLatin1().constData(), value);
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->SavePhotoDetails();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{message});
        QCOMPARE(closed.count(), 0);
        QCOMPARE(column(QStringLiteral("SeqNo")).toInt(), 0);
        QCOMPARE(column(QStringLiteral("PicDate")).toDate(), QDate(2004, 3, 5));
    }

    void cancelLeavesRow()
    {
        auto form = openDialog();
        setText(form.get(), "txtSeqNo", QStringLiteral("9"));
        child<QTextEdit>(form.get(), "txtNotes")->setPlainText(QStringLiteral("changed"));
        FormMode = DmQuickAdd;
        child<QPushButton>(form.get(), "cmdCancel")->click();
        QCOMPARE(column(QStringLiteral("SeqNo")).toInt(), 0);
        QCOMPARE(column(QStringLiteral("PicDesc")).toString(), QStringLiteral("old notes"));
        QCOMPARE(FormMode, qint16(DmQuickAdd));
        QVERIFY(!DialogOpen);
    }

    void music_data()
    {
        QTest::addColumn<QString>("relative"); // "" for a file outside the album folder
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // "" when refused
        QTest::newRow("in MUSIC") << QStringLiteral("MUSIC") << QStringLiteral("song.mp3") << QStringLiteral("MUSIC/song.mp3");
        QTest::newRow("elsewhere") << QStringLiteral("") << QStringLiteral("tune.wav") << QStringLiteral("<full>");
        QTest::newRow("not sound") << QStringLiteral("MUSIC") << QStringLiteral("pic.jpg") << QStringLiteral("");
    }

    void music()
    {
        QFETCH(QString, relative);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir outside;
        const QString chosen = relative.isEmpty() ? outside.filePath(name)
                                                  : m_album->writeFile(relative + QLatin1Char('/') + name);
        auto form = openDialog();
        setText(form.get(), "txtMusic", QStringLiteral("old.mp3"));
        ModalSeam::reset();
        ModalSeam::queueValue(chosen);
        ModalSeam::setAutoAnswer(true, 1);
        form->cmdMusic_Click();
        const QList<ModalRequest> dialogs = ModalRequestsOf(QStringLiteral("QFileDialog"));
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].caption, QStringLiteral("The background music file must be in ") + m_album->dir()
                                         + QStringLiteral("/MUSIC"));
        if (expected.isEmpty()) {
            QCOMPARE(ModalTextsOf(QStringLiteral("system")),
                     QStringList{QStringLiteral("The file selected is not a music file ...")});
            QCOMPARE(text(form.get(), "txtMusic"), QStringLiteral("old.mp3"));
            return;
        }
        QCOMPARE(text(form.get(), "txtMusic"), expected == QLatin1String("<full>") ? chosen : expected);
        form->SavePhotoDetails();
        WaitForPhotoDetailsSaves();
        // What it tells comes at the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(column(QStringLiteral("BGMusicFile")).toString(), text(form.get(), "txtMusic"));
    }

    // The album's close waits for a details save under way and runs nothing of the windows'
    // inside it (a failure's message box would run an event loop in the middle of the close):
    // the outcome is told at the next turn of the event loop.
    void closeTellsNothingInside()
    {
        PhotoDetailsChange change;
        change.photoID = m_photo;
        change.picName = QStringLiteral("beach.jpg");
        change.columns = {{QStringLiteral("PicDesc"), QStringLiteral("written before the close")}};
        bool closing = false;
        bool toldInside = false;
        bool told = false;
        StepResult outcome = StepResult::failure(QStringLiteral("no outcome"));
        QObject receiver;
        QVERIFY(SavePhotoDetailsAside(&receiver, change, [&](StepResult result) {
            told = true;
            toldInside = closing;
            outcome = result;
        }));
        closing = true;
        qint16 status = 0;
        QString message;
        CloseDatabases(status, message);
        closing = false;
        QCOMPARE(status, qint16(0));
        QVERIFY2(!toldInside, "the save's outcome was told inside the album's close");
        const DatabasePtr stored = Database::open(QDir(m_album->dir()).filePath(QStringLiteral("PhotoDB.mdb")), false, true);
        QVERIFY(stored->scalar(QStringLiteral("SELECT PicDesc FROM Photo WHERE PhotoID = ?"), {m_photo})
                    .toString()
                    .contains(QLatin1String("written before the close")));
        stored->close();
        QTRY_VERIFY(told);
        QVERIFY2(outcome.ok(), qPrintable(outcome.text()));
    }

    // Toolbar keys act on the selection and show its state; a closed font dialog changes nothing.
    void notesToolbar()
    {
        auto form = openDialog();
        auto *notes = child<QTextEdit>(form.get(), "txtNotes");
        notes->selectAll();
        form->tbToolBar_ButtonClick(QStringLiteral("Bold"));
        QCOMPARE(notes->fontWeight(), int(QFont::Bold));
        auto *toolbar = child<QToolBar>(form.get(), "tbToolBar");
        QVERIFY(toolbar->findChild<QAction *>(QStringLiteral("Bold"))->isChecked());
        form->tbToolBar_ButtonClick(QStringLiteral("Center"));
        QCOMPARE(notes->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        const QFont before = notes->currentFont();
        ModalSeam::reset();
        ModalSeam::queueCancel();
        form->tbToolBar_ButtonClick(QStringLiteral("Font"));
        QCOMPARE(ModalRequestsOf(QStringLiteral("font")).size(), 1);
        QCOMPARE(notes->currentFont(), before);
        QFont chosen(QStringLiteral("Serif"), 20);
        chosen.setItalic(true);
        ModalSeam::queueValue(chosen);
        form->tbToolBar_ButtonClick(QStringLiteral("Font"));
        QCOMPARE(notes->currentFont().pointSize(), 20);
        QVERIFY(notes->fontItalic());
        QVERIFY(toolbar->findChild<QAction *>(QStringLiteral("Italic"))->isChecked());
        QVERIFY(!toolbar->findChild<QAction *>(QStringLiteral("Bold"))->isChecked());
    }

    // In sales mode the prices show as "#####0.00" and the style lines are stored, the last
    // one too when typed without Enter.
    void salesMode()
    {
        SalesMode = true;
        setColumn(QStringLiteral("UnitPrice"), 12.5);
        m_album->db().execute(QStringLiteral("INSERT INTO ProductStyle (PhotoID, StyleID, SeqNo, LangID, StyleDS) "
                                             "VALUES (?, 2, 1, 10, 'red')"),
                              {m_photo});
        positionOnPhoto(); // the cursor reads the changed row
        auto form = openDialog();
        QVERIFY(!child<QLineEdit>(form.get(), "txtUPrice")->isHidden());
        QCOMPARE(text(form.get(), "txtUPrice"), QStringLiteral("12.50"));
        QCOMPARE(text(form.get(), "txtSPrice"), QStringLiteral("0.00"));
        QCOMPARE(child<QPlainTextEdit>(form.get(), "txtColor")->toPlainText(), QStringLiteral("red\n"));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        setText(form.get(), "txtSPrice", QStringLiteral("abc"));
        form->SavePhotoDetails();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{QStringLiteral("Invalid Sales Price, please re-enter ...")});
        setText(form.get(), "txtSPrice", QStringLiteral(""));
        setText(form.get(), "txtUPrice", QStringLiteral("3.25"));
        child<QPlainTextEdit>(form.get(), "txtSize")->setPlainText(QStringLiteral("S\nM\nL"));
        child<QPlainTextEdit>(form.get(), "txtColor")->setPlainText(QStringLiteral("red\nblue\n"));
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->SavePhotoDetails();
        WaitForPhotoDetailsSaves();
        // What it tells comes at the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(column(QStringLiteral("UnitPrice")).toDouble(), 3.25);
        QCOMPARE(column(QStringLiteral("SalesPrice")).toDouble(), 0.0);
        QCOMPARE(m_album->db()
                     .scalar(QStringLiteral("SELECT group_concat(StyleDS, ',') FROM (SELECT StyleDS FROM ProductStyle "
                                            "WHERE PhotoID = ? ORDER BY StyleID, SeqNo)"),
                             {m_photo})
                     .toString(),
                 QStringLiteral("S,M,L,red,blue"));
    }

    void failedSaveKeepsRowAndSaysWhy_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("why");
        QTest::newRow("read-only album") << "read-only" << "";
        QTest::newRow("full disk") << "full disk" << "The disk is full";
    }

    // A failing row update says which photo's details were not saved and why, the engine's own
    // words only after that (before, the engine's "database or disk is full" was all the user
    // read); the dialog stays open, the row as it was.
    void failedSaveKeepsRowAndSaysWhy()
    {
        QFETCH(QString, cause);
        QFETCH(QString, why);
        std::unique_ptr<FileSizeCap> cap;
        if (cause == QLatin1String("read-only")) {
            const QString file = AlbumView.DbPhoto->path();
            PageRows().RsPhoto.reset();
            PageRows().RsAlbum.reset();
            AlbumView.DbPhoto->close();
            AlbumView.DbPhoto = Database::open(file, false, true);
            AlbumView.ReadOnlyDB = true;
            positionOnPhoto();
        }
        auto form = openDialog();
        setText(form.get(), "txtSeqNo", QStringLiteral("5"));
        if (cause == QLatin1String("full disk")) {
            // A note longer than the room left on the disk.
            child<QTextEdit>(form.get(), "txtNotes")->setPlainText(QString(300000, QLatin1Char('n')));
            // Half a page past the end of the longer of the album and its log (where the
            // update is written first): the first page written beyond it is cut short, and the
            // rest refused, as on a disk that runs full.
            const QString album = AlbumView.DbPhoto->path();
            cap = std::make_unique<FileSizeCap>(
                std::max(QFileInfo(album).size(), QFileInfo(album + QLatin1String("-wal")).size()) + 2048);
            QVERIFY(cap->ok());
        }
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QSignalSpy closed(form.get(), &QDialog::finished);
        child<QPushButton>(form.get(), "cmdOK")->click();
        WaitForPhotoDetailsSaves();
        // What it tells comes at the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
        cap.reset();
        QCOMPARE(closed.count(), 0);
        const QStringList said = ModalTextsOf(QStringLiteral("msg")) + ModalTextsOf(QStringLiteral("system"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("The details of the photo 'beach.jpg' were not saved.")),
                 qPrintable(said.first()));
        QVERIFY2(said.first().contains(why), qPrintable(said.first()));
        if (cause == QLatin1String("full disk")) {
            // The engine's words only after the message, on their own.
            const qsizetype detail = said.first().indexOf(QLatin1String("\n\n("));
            QVERIFY2(detail > said.first().indexOf(why) && said.first().endsWith(QLatin1Char(')')),
                     qPrintable(said.first()));
        }
        QCOMPARE(AlbumView.DbPhoto->scalar(QStringLiteral("SELECT SeqNo FROM Photo WHERE PhotoID = ?"), {m_photo}).toInt(),
                 0);
        QCOMPARE(column(QStringLiteral("PicDesc")).toString(), QStringLiteral("old notes"));
        QVERIFY(DialogOpen);
        QVERIFY(form->isVisible() || closed.isEmpty());
    }

    void changeBeforeTheVerdict_data()
    {
        QTest::addColumn<QString>("verdict");
        QTest::newRow("allowed") << "allowed";
        QTest::newRow("refused") << "refused";
        QTest::newRow("removed") << "removed";
    }

    // A big album just opened, its check still reading it: the user edits the notes and
    // presses OK. The window goes on at once (before, it stood still until the verdict, 619 ms
    // on a million photos): the dialog is disabled and takes no Cancel, Esc or close while the
    // save waits for the verdict off the window's thread. Then the row holds the notes and the
    // dialog closes; or, refused by the verdict or the photo removed meanwhile, a message names
    // the photo and the dialog stays, the typed notes as they were.
    void changeBeforeTheVerdict()
    {
        REQUIRE_OWN_TIME();
        QFETCH(QString, verdict);
        WaitForAlbumCheck();
        // The album page the saved details are redisplayed on.
        StandInPhotoForm page;
        PhotoForm = &page;
        const auto noPage = qScopeGuard([] { PhotoForm = nullptr; });
        // The check's verdict held back, as on a big album in its first second.
        auto held = std::make_shared<WriteVerdict>();
        AlbumView.DbPhoto->holdWritesFor(held);
        const QString file = AlbumView.DbPhoto->path();
        const auto release = [&] {
            if (held->given())
                return;
            if (verdict == QLatin1String("refused")) {
                held->refuse(QStringLiteral("The album database %1 is damaged.").arg(file));
                return;
            }
            if (verdict == QLatin1String("removed")) {
                // Another connection, not held by the verdict: the row goes meanwhile.
                const DatabasePtr other = Database::open(file, false, false);
                FixtureExecute(*other, QStringLiteral("DELETE FROM Photo WHERE PhotoID = ?"), {m_photo});
                other->close();
            }
            held->allow();
        };

        auto form = openDialog();
        form->show();
        auto *notes = child<QTextEdit>(form.get(), "txtNotes");
        notes->clear();
        QTest::keyClicks(notes, QStringLiteral("Low tide at noon"));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QSignalSpy closed(form.get(), &QDialog::finished);

        // An event that runs while OK is still under way tells a window thread held by the
        // verdict; it then lets the verdict go a little later, so that the wait shows.
        bool inOK = false;
        bool heldMeanwhile = false;
        QTimer::singleShot(0, this, [&] {
            if (!inOK)
                return;
            heldMeanwhile = true;
            QTimer::singleShot(300, this, release);
        });
        OwnTimer ok;
        inOK = true;
        child<QPushButton>(form.get(), "cmdOK")->click();
        inOK = false;
        const qint64 okMs = ok.elapsed();
        QVERIFY2(okMs < 100, qPrintable(QStringLiteral("OK took %1 ms of the window's thread").arg(okMs)));
        QVERIFY2(!heldMeanwhile, "OK waited for the album check's verdict on the window's thread");
        QVERIFY(!form->isEnabled());

        // While the save is under way, nothing closes the dialog.
        child<QPushButton>(form.get(), "cmdCancel")->click();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        form->reject();
        QVERIFY(!form->close());
        QCoreApplication::processEvents();
        QCOMPARE(closed.count(), 0);
        QVERIFY(form->isVisible());
        QCOMPARE(column(QStringLiteral("PicDesc")).toString(), QStringLiteral("old notes"));

        release();
        WaitForPhotoDetailsSaves();
        // What it tells comes at the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (verdict == QLatin1String("allowed")) {
            QCOMPARE(closed.count(), 1);
            QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList());
            QTextEdit back;
            back.setHtml(column(QStringLiteral("PicDesc")).toString());
            QCOMPARE(back.toPlainText(), QStringLiteral("Low tide at noon"));
            QCOMPARE(PostedPageCodes(), QList<int>{VcRedisplayCell});
            QVERIFY(!DialogOpen);
            // The page's cursor reads the row written through the other connection: the
            // dialog opened again shows the new notes.
            auto again = openDialog();
            QCOMPARE(child<QTextEdit>(again.get(), "txtNotes")->toPlainText(), QStringLiteral("Low tide at noon"));
            return;
        }
        const QStringList said = ModalTextsOf(QStringLiteral("msg"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("The details of the photo 'beach.jpg' were not saved.")),
                 qPrintable(said.first()));
        QVERIFY2(said.first().contains(verdict == QLatin1String("refused") ? QStringLiteral("damaged")
                                                                          : QStringLiteral("removed")),
                 qPrintable(said.first()));
        QCOMPARE(closed.count(), 0);
        QVERIFY(form->isVisible());
        QVERIFY(form->isEnabled());
        QCOMPARE(notes->toPlainText(), QStringLiteral("Low tide at noon"));
        QVERIFY(DialogOpen);
        if (verdict == QLatin1String("refused"))
            QCOMPARE(column(QStringLiteral("PicDesc")).toString(), QStringLiteral("old notes"));
        else
            QVERIFY(!column(QStringLiteral("PhotoID")).isValid());
    }

    // As the album page and the add dialog open it, by name: the first activation fills it; a
    // user types a delay that is no number, presses OK, mends it and presses OK again.
    void reachedByNameWithBadInput()
    {
        RegisterOrganiseForms(&RegisterFormMaker);
        QString shownDelay;
        DialogDriver driver(QStringLiteral("frmPhotoDetails"),
                            {[&](QWidget *form) {
                                 shownDelay = text(form, "txtSpeed");
                                 child<QLineEdit>(form, "txtSpeed")->clear();
                                 QTest::keyClicks(child<QLineEdit>(form, "txtSpeed"), QStringLiteral("x.5"));
                                 child<QPushButton>(form, "cmdOK")->click();
                             },
                             [&](QWidget *form) {
                                 child<QLineEdit>(form, "txtSpeed")->clear();
                                 QTest::keyClicks(child<QLineEdit>(form, "txtSpeed"), QStringLiteral("1.5"));
                                 child<QPushButton>(form, "cmdOK")->click();
                             }});
        ShowFormModal(QStringLiteral("frmPhotoDetails"), nullptr);
        QVERIFY(driver.done());
        QCOMPARE(shownDelay, QStringLiteral("2.5"));
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")),
                 QStringList{QStringLiteral("Slideshow delay is not numeric, please re-enter ...")});
        QCOMPARE(column(QStringLiteral("Playspeed")).toInt(), 15);
        QVERIFY(!DialogOpen);
    }

    void helpAndRecord()
    {
        auto form = openDialog();
        form->cmdHelp_Click();
        QCOMPARE(HelpTopicNo, qint16(505));
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).size(), 1);
        RecordWindowHooks();
        form->cmdRecord_Click();
        QCOMPARE(WindowHookCalls(), QStringList{QStringLiteral("openRecorder(modal=1)")});
        RestoreWindowHooks();
    }

    void screenshots()
    {
        {
            auto form = openDialog();
            form->show();
            QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("details")).isEmpty());
        }
        SalesMode = true;
        auto sales = openDialog();
        child<QPlainTextEdit>(sales.get(), "txtSize")->setPlainText(QStringLiteral("S\nM\nL"));
        sales->show();
        QVERIFY(!SaveScreenshot(sales.get(), QStringLiteral("details-sales")).isEmpty());
    }
};

QTEST_MAIN(TestPhotoDetails)
#include "tst_photodetails.moc"
