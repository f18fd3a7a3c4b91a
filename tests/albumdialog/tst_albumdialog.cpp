// The album and subject dialog over a small album: the folder proposal following the names,
// making the subject folder and its rows, the camera download confirming itself, deleting a
// subject with the page moving on, unsafe names refused, the source options and the mode they
// leave, Browse, and the messages that keep the dialog open.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PagePosts.h"
#include "StandInPhotoForm.h"
#include "WindowHookDoubles.h"

#include "runtime/AlbumTreeState.h"
#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/WindowHooks.h"
#include "organise/OrganiseForms.h"
#include "organise/frmAlbum.h"
#include "shell/FormMakers.h"
#include "platform/forms/ModalSeam.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Finds a control by its object name and type. A wrong name or type ends the whole test program
// through qFatal instead of failing one test, which is why callers use the result without a null
// check.
template <typename T>
T *child(QWidget *form, const char *name)
{
    T *control = form->findChild<T *>(QLatin1String(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

// The texts of the message boxes raised since the seam was last reset. Tests that compare the
// whole list reset ModalSeam just before the step they look at, so boxes from filling in the form
// do not count.
QStringList boxTexts()
{
    return ModalTextsOf(QStringLiteral("msg"));
}

// Every file and folder under root, relative to it.
QStringList listing(const QString &root)
{
    QStringList out;
    QDir dir(root);
    // Hidden entries are listed too, so a stray dot file changes the result. Leaving out "." and
    // ".." keeps the recursion from entering the same folder again or climbing to its parent.
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // A folder is listed by itself and then with its contents: Holiday holding Beach gives
        // "Holiday" and "Holiday/Beach". An empty folder therefore shows up as well.
        out << info.fileName();
        if (info.isDir())
            for (const QString &inner : listing(info.filePath()))
                out << info.fileName() + QLatin1Char('/') + inner;
    }
    // Sorted as one flat list, so listings taken before and after a step can be compared with a
    // plain equality.
    out.sort();
    return out;
}

// Walks the tree at all depths and returns the first item with this tag, or null when there is
// none. A subject's tag is "S", the album ID, a slash and the subject ID; the root's is "C0/0".
QTreeWidgetItem *nodeTagged(QTreeWidget *tree, const QString &tag)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (NodeTag(*it) == tag)
            return *it;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots, with init and cleanup around each test and each data row. The
// dialog takes its input from globals such as FormMode and TargetAlbum and leaves its results in
// TargetPath, the Target IDs and DlgCancelled, so a test sets the globals before building the form
// and reads them after OK. Most checks come in three parts: the boxes shown, whether the dialog
// finished, and what changed on disk and in the database.
class TestAlbumDialog : public QObject
{
    Q_OBJECT

private:
    // The album folder and database of the running test. It is made anew in init, so row counts
    // start from a known state and no data row sees what another one left. Dialogs are locals of
    // the tests and are gone before cleanup releases it.
    std::unique_ptr<AlbumFixture> m_album;

    // FormMode has to be set before the form is constructed, because the constructor already picks
    // the title and names from it. Form_Activate is called by hand since the form is not shown
    // here. The mode may have changed by the time this returns: DmPresetAlbum comes back as
    // DmNormal.
    std::unique_ptr<frmAlbum> openDialog(qint16 mode)
    {
        FormMode = mode;
        auto form = std::make_unique<frmAlbum>();
        form->Form_Activate();
        return form;
    }

    // Reads the first value of a query as a number. It serves for single IDs as well as for
    // COUNT(*).
    int count(const QString &sql) { return m_album->db().scalar(sql).toInt(); }

    // The album box holds one line, while the subject and folder boxes are plain text editors that
    // can hold a line break. That is why Enter and names with a line break have tests of their
    // own.
    QLineEdit *album(QWidget *form) { return child<QLineEdit>(form, "txtAlbum"); }
    QPlainTextEdit *subject(QWidget *form) { return child<QPlainTextEdit>(form, "txtSubject"); }
    QPlainTextEdit *folder(QWidget *form) { return child<QPlainTextEdit>(form, "txtAlbumPath"); }

private slots:
    // The globals are cleared before the fixture is built, since they outlive each test. If the
    // fixture fails, the QVERIFY2 here makes Qt Test skip the test body.
    void init()
    {
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        // Message boxes are answered 1 without a user, which the delete question takes as Yes.
        // Without an answer set up, a box would have nobody to close it.
        ModalSeam::setAutoAnswer(true, 1);
    }

    // Runs after a failed test too. A failing QCOMPARE returns from the test at once, so hooks and
    // seam are put back here and not at the end of the tests that changed them.
    void cleanup()
    {
        RestoreWindowHooks();
        m_album.reset();
        ModalSeam::reset();
    }

    // The proposal follows each keystroke; OK makes the folder and the three rows and hands
    // them back.
    void clipboardSourceMakesFolderAndRows()
    {
        auto form = openDialog(DmNormal);
        QCOMPARE(form->windowTitle(), QStringLiteral("Create New Album or New Subject"));
        // The source is chosen and the subject typed first, so the album keystrokes that follow
        // each produce a full proposal.
        child<QRadioButton>(form.get(), "OptNewDir")->setChecked(true);
        QTest::keyClicks(subject(form.get()), QStringLiteral("Beach"));
        // Drops the boxes raised so far, so the check for no boxes covers the album keystrokes
        // alone. The automatic answer is set again after each reset.
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QStringList seen;
        // One key at a time, reading the folder box after each. Typing the whole name at once
        // would show only the last proposal.
        for (const QChar c : QStringLiteral("Holiday")) {
            QTest::keyClicks(album(form.get()), QString(c));
            seen << folder(form.get())->toPlainText();
        }
        QCOMPARE(seen, (QStringList{"H/Beach/", "Ho/Beach/", "Hol/Beach/", "Holi/Beach/", "Holid/Beach/",
                                    "Holida/Beach/", "Holiday/Beach/"}));
        QVERIFY(boxTexts().isEmpty());
        // The form itself is not on screen, so isVisible would be false for every control.
        // isVisibleTo asks whether the box would show if the form did.
        QVERIFY(child<QCheckBox>(form.get(), "chkAddLater")->isVisibleTo(form.get()));

        // The spy must be connected before OK is pressed, as finished is emitted during the click.
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->cmdOK_Click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(QFileInfo(m_album->path(QStringLiteral("Holiday/Beach"))).isDir());
        // The same folder is handed back in two forms: TargetPath and ParamText end with a slash,
        // as the PathID table stores it, and TargetDir does not.
        QCOMPARE(TargetPath, QStringLiteral("Holiday/Beach/"));
        QCOMPARE(TargetDir, QStringLiteral("Holiday/Beach"));
        QCOMPARE(ParamText, QStringLiteral("Holiday/Beach/"));
        QCOMPARE(TargetAlbum, QStringLiteral("Holiday"));
        QCOMPARE(TargetSubject, QStringLiteral("Beach"));
        QVERIFY(!DlgCancelled);
        QCOMPARE(RetCode, qint16(0));
        QCOMPARE(TargetAlbumID, count(QStringLiteral("SELECT AlbumID FROM AlbumID WHERE AlbumName = 'Holiday'")));
        QCOMPARE(TargetPathID, count(QStringLiteral("SELECT PathID FROM PathID WHERE AlbumPath = 'Holiday/Beach/'")));
        // The comparison above would also hold if both sides were 0, so the ID is checked to be a
        // real one.
        QVERIFY(TargetPathID > 0);
        // Looking the subject up by name, path and album together shows that the three new rows
        // point at each other, not just that each exists.
        QCOMPARE(TargetSubjectID,
                 count(QStringLiteral("SELECT SubjectID FROM AlbumSubjectID WHERE SubjectName = 'Beach' AND "
                                      "DefaultPathID = %1 AND AlbumID = %2")
                           .arg(TargetPathID)
                           .arg(TargetAlbumID)));
        QVERIFY(TargetSubjectID > 0);
    }

    // Enter typed in the subject box (and in the folder box) presses OK: no line break goes into
    // the name, so OK takes it instead of refusing a control character.
    void enterInNameBoxPressesOK_data()
    {
        // The key travels as an int and is turned back into Qt::Key in the test.
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::newRow("subject, Return") << "txtSubject" << int(Qt::Key_Return);
        QTest::newRow("subject, keypad Enter") << "txtSubject" << int(Qt::Key_Enter);
        QTest::newRow("folder, Return") << "txtAlbumPath" << int(Qt::Key_Return);
    }
    void enterInNameBoxPressesOK()
    {
        QFETCH(QString, box);
        QFETCH(int, key);
        auto form = openDialog(DmNormal);
        child<QRadioButton>(form.get(), "OptNewDir")->setChecked(true);
        QTest::keyClicks(album(form.get()), QStringLiteral("Holiday"));
        QTest::keyClicks(subject(form.get()), QStringLiteral("Beach"));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QSignalSpy closed(form.get(), &QDialog::finished);
        // The box name comes from the data row, so it is looked up directly; a missing box fails
        // this row and lets the others run.
        auto *typedIn = form->findChild<QPlainTextEdit *>(box);
        QVERIFY(typedIn);
        typedIn->setFocus();
        // A keyboard sends the keypad's Enter with the keypad modifier and Return without it, so
        // the key press is built the same way.
        QTest::keyClick(typedIn, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // On failure the boxes' texts are printed, joined with "|", which tells why OK refused the
        // names.
        QVERIFY2(boxTexts().isEmpty(), qPrintable(boxTexts().join(QLatin1Char('|'))));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(TargetSubject, QStringLiteral("Beach"));
        QCOMPARE(TargetPath, QStringLiteral("Holiday/Beach/"));
        QVERIFY(QFileInfo(m_album->path(QStringLiteral("Holiday/Beach"))).isDir());
        QVERIFY(!DlgCancelled);
    }

    // The camera download names its album and the day, and confirms itself; the same day again
    // reuses the subject without a word.
    void cameraDownloadConfirmsItself()
    {
        // The day becomes both subject and folder name: 5 March 2004 gives "2004 03 05" and the
        // path "My digital camera/2004 03 05/".
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy MM dd"));
        qint32 firstSubject = 0;
        // The first round makes the album, subject and folder; the second meets them already there
        // and must end with the same subject ID.
        for (int round = 0; round < 2; ++round) {
            ModalSeam::reset();
            ModalSeam::setAutoAnswer(true, 1);
            FormMode = DmCameraDownload;
            // Built directly and not through openDialog: the names are checked before activation,
            // and the spy has to be connected before Form_Activate, which closes the dialog by
            // itself.
            frmAlbum form;
            QCOMPARE(form.windowTitle(), QStringLiteral("Selecting Album"));
            QCOMPARE(album(&form)->text(), QStringLiteral("My digital camera"));
            QCOMPARE(subject(&form)->toPlainText(), today);
            QSignalSpy closed(&form, &QDialog::finished);
            form.Form_Activate();
            QCOMPARE(closed.count(), 1);
            QVERIFY(boxTexts().isEmpty());
            QVERIFY(!DlgCancelled);
            QCOMPARE(FormMode, qint16(DmCameraDownload));
            QCOMPARE(TargetPath, QStringLiteral("My digital camera/") + today + QLatin1Char('/'));
            if (round == 0)
                firstSubject = TargetSubjectID;
            else
                QCOMPARE(TargetSubjectID, firstSubject);
        }
        QVERIFY(QFileInfo(m_album->path(QStringLiteral("My digital camera/") + today)).isDir());
        // Still one subject and one album after two rounds, so the second download added no rows.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 1);
    }

    // The two rows differ in whether the album has another subject "T" for the page to move to.
    void deleteSubject_data()
    {
        QTest::addColumn<bool>("onlySubject");
        QTest::newRow("page moves on") << false;
        QTest::newRow("only subject") << true;
    }

    // Yes removes the subject's rows and its file rows, never the album row or a file; the page
    // moves to the next subject when the deleted one was shown.
    void deleteSubject()
    {
        QFETCH(bool, onlySubject);
        // Window calls are recorded from here on, so the test can tell later whether the page was
        // laid out again.
        RecordWindowHooks();
        const QString file = m_album->writePicture(QStringLiteral("Pics/a.jpg"));
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        const qint32 albumID = m_album->addAlbum(QStringLiteral("A"));
        // Both subjects share the path "Pics/", so deleting by path instead of by subject would
        // take T's photo row along.
        const qint32 doomed = m_album->addSubject(albumID, QStringLiteral("S"), path);
        m_album->addPhoto(albumID, doomed, QStringLiteral("a.jpg"), QDate(2004, 3, 5), QTime(12, 0), path);
        if (!onlySubject) {
            const qint32 next = m_album->addSubject(albumID, QStringLiteral("T"), path);
            m_album->addPhoto(albumID, next, QStringLiteral("b.jpg"), QDate(2004, 3, 5), QTime(12, 0), path);
        }
        // Places the page on the subject about to be deleted. GotoPhotoRec then loads its rows, so
        // the delete finds its own subject on show and has to move on.
        AlbumView.Pos.SelLevel = QStringLiteral("S");
        AlbumView.Pos.SelAlbumID = albumID;
        AlbumView.Pos.SelSubjectID = doomed;
        AlbumView.Pos.AlbumName = StoredName(QStringLiteral("A"));
        AlbumView.Pos.SubjectName = StoredName(QStringLiteral("S"));
        AlbumView.Pos.PosValid = true;
        qint16 status = 0;
        status = qint16(GotoPhotoRec(AlbumView, true).number());
        QCOMPARE(status, qint16(0));
        // Forgets the calls made while loading the page; otherwise an applyDisplaySize from the
        // setup could pass for one made by the delete.
        ClearWindowHookCalls();

        auto form = openDialog(DmDeleteAlbum);
        QCOMPARE(form->windowTitle(), QStringLiteral("Deleting Album/Subject"));
        // In delete mode the names come from the tree, so the album box cannot be typed in.
        QVERIFY(!album(form.get())->isEnabled());
        form->cmdHelp_Click();
        QCOMPARE(HelpTopicNo, qint16(403));
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).size(), 1);

        auto *tree = child<QTreeWidget>(form.get(), "tvAlbum");
        QTreeWidgetItem *node = nodeTagged(tree, QStringLiteral("S%1/%2").arg(albumID).arg(doomed));
        QVERIFY(node);
        // The signal is emitted directly because the tree is not on screen to be clicked. The
        // dialog fills both name boxes from the node.
        emit tree->itemClicked(node, 0);
        QCOMPARE(album(form.get())->text(), QStringLiteral("A"));
        QCOMPARE(subject(form.get())->toPlainText(), QStringLiteral("S"));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->cmdOK_Click();
        // Comparing the whole list proves that exactly one question was asked and that it named
        // both the album and the subject.
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("Are you sure to delete album 'A' and subject 'S' ?")});
        QCOMPARE(closed.count(), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE SubjectID = %1").arg(doomed)), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE SubjectID = %1").arg(doomed)), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 1);
        QVERIFY(QFileInfo::exists(file));
        // With no subject left to move to, the dialog reports itself as cancelled although the
        // rows are gone, and the page is not laid out again.
        if (onlySubject) {
            QVERIFY(DlgCancelled);
            QVERIFY(!WindowHookCalls().contains(QStringLiteral("applyDisplaySize")));
        } else {
            QVERIFY(!DlgCancelled);
            // The page now stands on the first cell of subject T, with b.jpg as its current photo
            // row.
            QCOMPARE(AlbumView.Pos.SubjectName.raw(), QStringLiteral("T"));
            QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), QStringLiteral("b.jpg"));
            QCOMPARE(AlbumView.SelCell, qint16(0));
            QVERIFY(WindowHookCalls().contains(QStringLiteral("applyDisplaySize")));
        }
    }

    // A "No" deletes nothing and still hands the names back.
    void deleteAnsweredNo()
    {
        const qint32 albumID = m_album->addAlbum(QStringLiteral("A"));
        const qint32 subjectID = m_album->addSubject(albumID, QStringLiteral("S"));
        auto form = openDialog(DmDeleteAlbum);
        auto *tree = child<QTreeWidget>(form.get(), "tvAlbum");
        emit tree->itemClicked(nodeTagged(tree, QStringLiteral("S%1/%2").arg(albumID).arg(subjectID)), 0);
        ModalSeam::reset();
        // 2 is the answer for No. It is queued for the one question, with no automatic answer set
        // after the reset.
        ModalSeam::queueAnswer(2);
        form->cmdOK_Click();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), 1);
        // DlgCancelled stays false after a No, and it is true after deleting the only subject.
        // Callers cannot read from it whether anything was deleted.
        QVERIFY(!DlgCancelled);
    }

    // Four bad inputs are tried under each of the two sources that make a folder, then three under
    // OptOldDir: eleven rows in all. An empty typedFolder means the proposed folder is left as it
    // is.
    void unsafeNamesRefused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("albumName");
        QTest::addColumn<QString>("subjectName");
        QTest::addColumn<QString>("typedFolder");
        QTest::addColumn<QString>("message");
        // Names are refused by the one rule of album and subject names, with its message; a
        // typed folder by the folder check.
        for (const char *source : {"OptNewDir", "optRDisk"}) {
            // Puts the source in front of the row's name, as in "optRDisk subject a/b", so names
            // stay unique across both passes. Returning the QTestData by reference lets the values
            // be streamed into the call.
            const QString s = QString::fromLatin1(source);
            const auto row = [&](const char *what) -> QTestData & { return QTest::newRow(qPrintable(s + QLatin1Char(' ') + what)); };
            row("album ..") << s << QStringLiteral("..") << QStringLiteral("Beach") << QString()
                            << QStringLiteral("The Album name \"..\" cannot be used.");
            row("subject a/b") << s << QStringLiteral("Holiday") << QStringLiteral("a/b") << QString()
                               << QStringLiteral("The Subject name \"a/b\" cannot be used: a name must not hold \"/\" or \"\\\".");
            row("folder ../../x") << s << QStringLiteral("Holiday") << QStringLiteral("Beach") << QStringLiteral("../../x")
                                  << QStringLiteral("Directory name is invalid, please re-enter");
            // The message for a control character leaves the name out, unlike those for ".." and
            // for slashes.
            row("subject with a line break") << s << QStringLiteral("Holiday") << QStringLiteral("Be\nach") << QString()
                                             << QStringLiteral("The Subject name cannot be used: a name must not hold a control character.");
        }
        // The same rule when the files stay where they are.
        QTest::newRow("OptOldDir album with a backslash")
            << QStringLiteral("OptOldDir") << QStringLiteral("Trip\\2020") << QStringLiteral("Beach") << QString()
            << QStringLiteral("The Album name \"Trip\\2020\" cannot be used: a name must not hold \"/\" or \"\\\".");
        QTest::newRow("OptOldDir album of 70 characters: said, not cut")
            << QStringLiteral("OptOldDir") << QString(70, QLatin1Char('a')) << QStringLiteral("Beach") << QString()
            << QStringLiteral("The Album name is longer than 64 characters. Please use a shorter name.");
        // One character past the limit of 64, so this row pins the boundary; the album row above
        // is well past it.
        QTest::newRow("OptOldDir subject of 65 characters: said, not cut")
            << QStringLiteral("OptOldDir") << QStringLiteral("Holiday") << QString(65, QLatin1Char('s')) << QString()
            << QStringLiteral("The Subject name is longer than 64 characters. Please use a shorter name.");
    }

    // Typed names become folders only when they are plain names inside the album folder.
    void unsafeNamesRefused()
    {
        QFETCH(QString, source);
        QFETCH(QString, albumName);
        QFETCH(QString, subjectName);
        QFETCH(QString, typedFolder);
        QFETCH(QString, message);
        // Listed from one level above the album folder, so a folder made outside it is noticed
        // too: album ".." with subject "Beach" would land beside the album folder.
        const QString parent = QFileInfo(m_album->dir()).absolutePath();
        const QStringList before = listing(parent);
        auto form = openDialog(DmNormal);
        // The order matters: names first, then the source, which builds the proposal from them,
        // and the typed folder last so that no new proposal overwrites it.
        subject(form.get())->setPlainText(subjectName);
        album(form.get())->setText(albumName);
        child<QRadioButton>(form.get(), source.toLatin1().constData())->setChecked(true);
        if (!typedFolder.isEmpty())
            folder(form.get())->setPlainText(typedFolder);
        // Boxes raised while filling in the form are dropped, so the list compared below holds
        // only what OK itself said.
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->cmdOK_Click();
        QCOMPARE(boxTexts(), QStringList{message});
        QCOMPARE(closed.count(), 0);
        QVERIFY(DlgCancelled);
        // A refusal must come before any work is done: no folder on disk and no row in the three
        // tables.
        QCOMPARE(listing(parent), before);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PathID")), 0);
    }

    // Blank names, such as spaces around a tab, count as missing and get the same message as an
    // empty box.
    void keptOpenWithMessage_data()
    {
        QTest::addColumn<QString>("albumName");
        QTest::addColumn<QString>("subjectName");
        QTest::addColumn<bool>("newDir");
        QTest::addColumn<QString>("message");
        QTest::newRow("no subject") << QStringLiteral("Holiday") << QString() << false
                                    << QStringLiteral("ALBUM or SUBJECT name must be entered ... ");
        QTest::newRow("blank subject") << QStringLiteral("Holiday") << QStringLiteral(" \t ") << false
                                       << QStringLiteral("ALBUM or SUBJECT name must be entered ... ");
        QTest::newRow("blank album") << QStringLiteral("   ") << QStringLiteral("Beach") << false
                                     << QStringLiteral("ALBUM or SUBJECT name must be entered ... ");
        QTest::newRow("pair exists") << QStringLiteral("Trips") << QStringLiteral("Spain") << false
                                     << QStringLiteral("The album name and subject you entered, \"Trips\" - \"Spain\", already exist");
        QTest::newRow("folder exists") << QStringLiteral("Holiday") << QStringLiteral("Pics") << true
                                       << QStringLiteral("Directory already exists, please re-enter");
    }

    void keptOpenWithMessage()
    {
        QFETCH(QString, albumName);
        QFETCH(QString, subjectName);
        QFETCH(bool, newDir);
        QFETCH(QString, message);
        // The pair Trips and Spain and the folder Holiday/Pics are set up for every row, though
        // only one row runs into each. That is why the subject count at the end is 1 and not 0.
        m_album->addSubject(m_album->addAlbum(QStringLiteral("Trips")), QStringLiteral("Spain"));
        QDir(m_album->dir()).mkpath(QStringLiteral("Holiday/Pics"));
        auto form = openDialog(DmNormal);
        subject(form.get())->setPlainText(subjectName);
        album(form.get())->setText(albumName);
        if (newDir)
            child<QRadioButton>(form.get(), "OptNewDir")->setChecked(true);
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->cmdOK_Click();
        QCOMPARE(boxTexts(), QStringList{message});
        QCOMPARE(closed.count(), 0);
        QVERIFY(DlgCancelled);
        QCOMPARE(RetCode, qint16(0));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), 1);
    }

    // Camera, then files on the PC: the mode goes back, the folder box empties, nothing made.
    void cameraThenPcRestoresMode()
    {
        const QStringList before = listing(m_album->dir());
        auto form = openDialog(DmNormal);
        subject(form.get())->setPlainText(QStringLiteral("Beach"));
        album(form.get())->setText(QStringLiteral("Holiday"));
        // Choosing the camera source changes the global FormMode at once, before OK, and proposes
        // a folder from the names.
        child<QRadioButton>(form.get(), "optRDisk")->setChecked(true);
        QCOMPARE(FormMode, qint16(DmRemovableDisk));
        QCOMPARE(folder(form.get())->toPlainText(), QStringLiteral("Holiday/Beach/"));
        child<QRadioButton>(form.get(), "OptOldDir")->setChecked(true);
        QCOMPARE(FormMode, qint16(DmNormal));
        QCOMPARE(folder(form.get())->toPlainText(), QString());
        // OK is accepted without a folder: the path comes back empty, and neither a folder nor a
        // subject row is made.
        form->cmdOK_Click();
        QVERIFY(!DlgCancelled);
        QCOMPARE(TargetPath, QString());
        QCOMPARE(TargetDir, QString());
        QCOMPARE(listing(m_album->dir()), before);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), 0);
    }

    // The preset album mode leaves DmNormal before the add dialog; Browse opens the picker in
    // DmPickFolder and puts the mode back; a cancelled Browse leaves the folder box.
    void presetAlbumAndBrowse()
    {
        // Here the globals are input: the dialog takes its album name from TargetAlbum. The preset
        // subject is not shown, so the subject box starts empty.
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        {
            auto preset = openDialog(DmPresetAlbum);
            QCOMPARE(FormMode, qint16(DmNormal));
            QCOMPARE(album(preset.get())->text(), QStringLiteral("Trips"));
            QCOMPARE(subject(preset.get())->toPlainText(), QString());
        }

        TargetSubject.clear();
        // This mode adds a subject to the album already named in TargetAlbum, so there is no tree
        // to choose from.
        auto form = openDialog(DmNewSubject);
        QVERIFY(child<QTreeWidget>(form.get(), "tvAlbum")->isHidden());
        QCOMPARE(album(form.get())->text(), QStringLiteral("Trips"));
        subject(form.get())->setPlainText(QStringLiteral("Day"));
        child<QRadioButton>(form.get(), "OptNewDir")->setChecked(true);
        QCOMPARE(folder(form.get())->toPlainText(), QStringLiteral("Trips/Day/"));

        QList<qint16> modesSeen;
        QString answer;
        // Stands in for the folder picker. It notes the mode the picker is opened in and leaves
        // its answer in MsgText. It holds answer by reference, so changing that between two clicks
        // changes the reply. It returns 1 both times: an empty MsgText is what marks a cancelled
        // Browse.
        ModalSeam::setHandler(QStringLiteral("frmCopyImages"), [&](const ModalRequest &, const std::function<int()> &) {
            modesSeen << FormMode;
            MsgText = answer;
            return 1;
        });
        form->cmdBr_Click(); // cancelled: no folder
        QCOMPARE(folder(form.get())->toPlainText(), QStringLiteral("Trips/Day/"));
        answer = m_album->path(QStringLiteral("Pics"));
        form->cmdBr_Click();
        QCOMPARE(modesSeen, (QList<qint16>{DmPickFolder, DmPickFolder}));
        QCOMPARE(FormMode, qint16(DmNewSubject));
        // The subject is appended to the chosen folder, so picking Pics for subject Day proposes
        // the full path to Pics/Day.
        QCOMPARE(folder(form.get())->toPlainText(), m_album->path(QStringLiteral("Pics/Day")));

        // A browsed folder inside the album folder comes back relative to it.
        form->cmdOK_Click();
        QVERIFY(!DlgCancelled);
        QCOMPARE(TargetPath, QStringLiteral("Pics/Day/"));
        QVERIFY(QFileInfo(m_album->path(QStringLiteral("Pics/Day"))).isDir());
        QCOMPARE(TargetAlbum, QStringLiteral("Trips"));
    }

    // Add-later makes the rows and closes cancelled, asking the page for a new outline.
    void addLaterKeepsEmptySubject()
    {
        StandInPhotoForm page;
        PhotoForm = &page;
        // Clears the global pointer even when a check returns early. Being declared after page,
        // the guard runs before page is destroyed, so PhotoForm does not outlive what it points
        // to.
        const auto noPage = qScopeGuard([] { PhotoForm = nullptr; });
        auto form = openDialog(DmNormal);
        subject(form.get())->setPlainText(QStringLiteral("Beach"));
        album(form.get())->setText(QStringLiteral("Holiday"));
        child<QRadioButton>(form.get(), "OptNewDir")->setChecked(true);
        child<QCheckBox>(form.get(), "chkAddLater")->setChecked(true);
        form->cmdOK_Click();
        // The rows exist, yet the dialog reports itself as cancelled. The posted code is what
        // tells the page that its outline has changed.
        QVERIFY(DlgCancelled);
        QCOMPARE(PostedPageCodes(), QList<int>{VcRebuildOutline});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE SubjectName = 'Beach'")), 1);
        QCOMPARE(TargetSubject, QStringLiteral("Beach"));
    }

    // As the main window opens it, by name: a user picks the clipboard source, types a blank
    // subject, then a name that climbs out of the album folder, presses OK, and gives up.
    void reachedByNameWithBadInput()
    {
        // ShowFormModal finds the form by its name, so the maker has to be registered first.
        RegisterOrganiseForms(&RegisterFormMaker);
        m_album->addSubject(m_album->addAlbum(QStringLiteral("Trips")), QStringLiteral("Spain"));
        const QStringList before = listing(QFileInfo(m_album->dir()).absolutePath());
        bool activated = false;
        // The steps run one after another while ShowFormModal is waiting below, so the driver must
        // exist before that call. The last step has to close the dialog, or the call would not
        // return.
        DialogDriver driver(
            QStringLiteral("frmAlbum"),
            {[&](QWidget *form) {
                 child<QRadioButton>(form, "OptNewDir")->click();
                 QTest::keyClicks(child<QPlainTextEdit>(form, "txtSubject"), QStringLiteral("  "));
             },
             [&](QWidget *form) {
                 // The two blanks are removed before the real name is typed; otherwise they would
                 // stay in front of it.
                 child<QPlainTextEdit>(form, "txtSubject")->clear();
                 QTest::keyClicks(child<QPlainTextEdit>(form, "txtSubject"), QStringLiteral("Beach"));
                 QTest::keyClicks(child<QLineEdit>(form, "txtAlbum"), QStringLiteral("../up"));
                 child<QPushButton>(form, "cmdOK")->click();
             },
             [&](QWidget *form) {
                 activated = child<QTreeWidget>(form, "tvAlbum")->topLevelItemCount() == 1; // the collection
                 child<QPushButton>(form, "cmdCancel")->click();
             }});
        FormMode = DmNormal;
        ShowFormModal(QStringLiteral("frmAlbum"), nullptr);
        // Makes sure that all steps ran; a dialog closed early would leave the later ones undone.
        QVERIFY(driver.done());
        QVERIFY(activated);
        const QStringList boxes = boxTexts();
        // Typing can raise boxes of its own, so the blank-subject message is searched for
        // anywhere, while the refusal from OK must be the last one.
        QVERIFY(boxes.contains(QStringLiteral("Please enter a subject ...")));
        // The typed album name is refused by the name rule before any folder is made.
        QCOMPARE(boxes.last(),
                 QStringLiteral("The Album name \"../up\" cannot be used: a name must not hold \"/\" or \"\\\"."));
        QVERIFY(DlgCancelled);
        QVERIFY(!DialogOpen);
        QCOMPARE(listing(QFileInfo(m_album->dir()).absolutePath()), before);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 1);
    }

    // The album tree starts at the collection's root, also before the first album is made.
    void treeShowsTheCollectionRoot_data()
    {
        QTest::addColumn<bool>("withAlbum");
        QTest::newRow("no album yet") << false;
        QTest::newRow("one album") << true;
    }

    void treeShowsTheCollectionRoot()
    {
        QFETCH(bool, withAlbum);
        // Both tables are emptied, subjects before the albums they refer to, so the first row
        // really starts without an album.
        FixtureExecute(m_album->db(), QStringLiteral("DELETE FROM AlbumSubjectID"));
        FixtureExecute(m_album->db(), QStringLiteral("DELETE FROM AlbumID"));
        if (withAlbum)
            m_album->addSubject(m_album->addAlbum(QStringLiteral("Trips")), QStringLiteral("Spain"));
        auto form = openDialog(DmNormal);
        auto *tree = child<QTreeWidget>(form.get(), "tvAlbum");
        QVERIFY(!tree->isHidden());
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *root = tree->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("All Album Collection"));
        QCOMPARE(NodeTag(root), QStringLiteral("C0/0"));
        // childCount counts direct children only: the album Trips, and not the subject Spain below
        // it.
        QCOMPARE(root->childCount(), withAlbum ? 1 : 0);
    }

    // The form is really shown here, unlike in the tests that only call openDialog, and the tree
    // is opened fully so both subjects appear. The check is only that a picture was saved, not
    // what it looks like.
    void screenshot()
    {
        const qint32 a = m_album->addAlbum(QStringLiteral("Trips"));
        m_album->addSubject(a, QStringLiteral("Spain"));
        m_album->addSubject(a, QStringLiteral("Italy"));
        auto form = openDialog(DmNormal);
        form->show();
        child<QTreeWidget>(form.get(), "tvAlbum")->expandAll();
        subject(form.get())->setPlainText(QStringLiteral("Beach"));
        album(form.get())->setText(QStringLiteral("Holiday"));
        child<QRadioButton>(form.get(), "OptNewDir")->setChecked(true);
        QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("album-dialog-new")).isEmpty());
    }
};

// Makes the application object the widgets need and runs the tests. The moc file is included
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestAlbumDialog)
#include "tst_albumdialog.moc"
