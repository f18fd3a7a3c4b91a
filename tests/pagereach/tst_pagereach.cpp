// Other windows reaching into the real album page window by control name: the explorer's OK on
// a subject without files, the add dialog's Details button, the recorder and the rename closing
// the page's voice player.

#include "CurrentItemWrites.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "MediaFixtures.h"
#include "PageFixture.h"
#include "SoundServer.h"
#include "WindowHookDoubles.h"

#include "data/Commands.h"
#include "runtime/Global.h"
#include "data/NodeKey.h"
#include "data/AlbumRows.h"
#include "runtime/WindowHooks.h"
#include "organise/frmAddPhoto.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/media/VoicePlayer.h"
#include "shell/frmMain.h"
#include "show/FrmRecord.h"
#include "tree/SubTreeView.h"
#include "viewer/PageWindowHooks.h"
#include "viewer/frmPhoto.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

class TestPageReach : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void explorerOkOnSubjectWithoutFiles();
    void addDialogDetailsOpensDetails_data();
    void addDialogDetailsOpensDetails();
    void recorderClosesPageVoicePlayer();
    void renameReleasesPageVoicePlayer_data();
    void renameReleasesPageVoicePlayer();

private:
    // The page's voice player with the note at path opened, as the page plays it.
    VoicePlayer *openPageVoice(const QString &path);

    // Beach with subject S1 of two pictures and an empty subject "Empty", the page on S1's first.
    void openBeachPage();

    qint32 m_empty = 0;
    QStringList m_forms;
    QTemporaryDir m_soundDir;
    SoundServer m_sound;
};

void TestPageReach::initTestCase()
{
    QVERIFY(m_soundDir.isValid());
    QString error;
    QVERIFY2(m_sound.start(m_soundDir.path(), error), qPrintable(error));
}

void TestPageReach::init()
{
    startPageTest();
    setCellDefaults();
    m_forms.clear();
    m_empty = 0;
    WindowHooks::showForm = [this](const QString &name, QWidget *) {
        m_forms << name;
        return 1;
    };
}

void TestPageReach::cleanup()
{
    endPageTest();
}

void TestPageReach::openBeachPage()
{
    addBeach({.rows = 2});
    if (QTest::currentTestFailed())
        return;
    m_empty = m_fx->addSubject(m_album, QStringLiteral("Empty"), m_path);
    openNavigator();
    markPageStart();
    openPageWindow(1);
    runPage(PageFirst, LoaderStart::Unchecked, 20);
    timer(QStringLiteral("Timer1"))->setEnabled(false);
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
}

// Album > Open, a click on a subject that holds no file, OK: the page empties its cells and its
// file line, so nothing of the file shown before is left to page on from.
void TestPageReach::explorerOkOnSubjectWithoutFiles()
{
    openBeachPage();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(fileLine()->text().contains(QLatin1String("p01.jpg")), qPrintable(fileLine()->text()));

    const QString emptyTag = QStringLiteral("S%1/%2").arg(m_album).arg(m_empty);
    bool clicked = false;
    DialogDriver driver(
        QStringLiteral("frmSelect"),
        {[&](QWidget *form) {
             auto *tree = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
             QVERIFY(tree);
             tree->expandAll();
             for (QTreeWidgetItem *node : TreeNodes(tree)) {
                 if (NodeTag(node) != emptyTag)
                     continue;
                 tree->scrollToItem(node);
                 QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(node).center());
                 clicked = true;
             }
         },
         [&](QWidget *form) { form->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click(); }});
    m_main->findChild<QAction *>(QStringLiteral("Alb_Open"))->trigger();
    QVERIFY(driver.done());
    QVERIFY(clicked);
    QCOMPARE(int(RetCode), 0);
    QCOMPARE(AlbumView.Pos.SelSubjectID, m_empty);
    QCOMPARE(Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), QStringLiteral("Beach - Empty"));
    QCOMPARE(fileLine()->text(), QString());
}

void TestPageReach::addDialogDetailsOpensDetails_data()
{
    QTest::addColumn<bool>("fileShown");
    QTest::newRow("file on the page") << true;
    QTest::newRow("page without a file") << false;
}

// The add dialog's Details button opens the details dialog for the file the page shows, and
// nothing when the page shows none.
void TestPageReach::addDialogDetailsOpensDetails()
{
    QFETCH(bool, fileShown);
    openBeachPage();
    if (QTest::currentTestFailed())
        return;
    if (!fileShown)
        fileLine()->clear();
    FormMode = DmNormal;
    auto form = std::make_unique<frmAddPhoto>();
    form->Form_Activate();
    m_forms.clear();
    auto *details = form->findChild<QPushButton *>(QStringLiteral("cmdDetails"));
    QVERIFY(details);
    details->show();
    QTest::mouseClick(details, Qt::LeftButton);
    QCOMPARE(m_forms, fileShown ? QStringList{QStringLiteral("frmPhotoDetails")} : QStringList());
}

VoicePlayer *TestPageReach::openPageVoice(const QString &path)
{
    auto *voice = Control<VoicePlayer>(m_page, QStringLiteral("MMControl1"));
    voice->setFileName(path);
    voice->setCommand(QStringLiteral("Open"));
    return voice;
}

// The recorder's start closes the album page's voice player, so the note can be written over.
void TestPageReach::recorderClosesPageVoicePlayer()
{
    openBeachPage();
    if (QTest::currentTestFailed())
        return;
    InstallPageWindowHooks(); // as the album program has them
    const QString note = WriteToneWav(m_fx->path(QStringLiteral("Pics/p01.WAV")), 0.2);
    QVERIFY(!note.isEmpty());
    VoicePlayer *voice = openPageVoice(note);
    SetViewCurrent(AlbumView.SelFilePath, m_fx->path(QStringLiteral("Pics/p01.jpg")));
    OpenRecorder(false);
    QPointer<QWidget> recorder = FindForm(QStringLiteral("FrmRecord"));
    QVERIFY(recorder);
    QCOMPARE(voice->command(), QStringLiteral("Close"));
    QCOMPARE(voice->mode(), int(VoicePlayer::NotOpen));
    recorder->close();
    delete recorder.data();
}

void TestPageReach::renameReleasesPageVoicePlayer_data()
{
    QTest::addColumn<QString>("held");     // the note the page's player holds
    QTest::addColumn<bool>("released");
    QTest::newRow("the renamed file's note") << "Pics/p01.WAV" << true;
    QTest::newRow("another file's note") << "Pics/p02.WAV" << false;
}

// Renaming a file moves its voice note along: the page's player lets go of that note first, and
// only of that one.
void TestPageReach::renameReleasesPageVoicePlayer()
{
    QFETCH(QString, held);
    QFETCH(bool, released);
    openBeachPage();
    if (QTest::currentTestFailed())
        return;
    InstallPageWindowHooks();
    for (const char *name : {"Pics/p01.WAV", "Pics/p02.WAV"})
        QVERIFY(!WriteToneWav(m_fx->path(QLatin1String(name)), 0.2).isEmpty());
    VoicePlayer *voice = openPageVoice(m_fx->path(held));
    const qint32 photo = m_fx->db().scalar(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = 'p01.jpg'")).toInt();
    NodeKey key;
    key.Level = QStringLiteral("P");
    key.AlbumID = m_album;
    key.SubjectID = m_subjects.value(0);
    key.PhotoID = photo;
    key.PathID = m_path;
    StepResult step = RenameNode(key, QStringLiteral("sunset.jpg"));
    QVERIFY2(step.ok(), qPrintable(step.text()));
    QVERIFY(QFile::exists(m_fx->path(QStringLiteral("Pics/sunset.WAV"))));
    QCOMPARE(voice->command(), released ? QStringLiteral("Close") : QStringLiteral("Open"));
}

QTEST_MAIN(TestPageReach)
#include "tst_pagereach.moc"
