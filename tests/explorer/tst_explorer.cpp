// The explorer dialog and the tree edits over a small album: delete, cut, copy and the put-back
// of an unpasted cut, the dialog's opening in Open and Explorer modes, the Notes box, the
// attach picker's cover picture, the layout on resize and screenshots of the four modes.

#include "AlbumFixture.h"
#include "FormTesting.h"
#include "WindowHookDoubles.h"

#include "data/Global.h"
#include "platform/ModalSeam.h"
#include "tree/SubTreeView.h"
#include "tree/frmSelect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImageReader>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

QStringList messages()
{
    QStringList out;
    for (const ModalRequest &request : ModalSeam::history()) {
        if (request.kind == QLatin1String("msg"))
            out << request.text;
    }
    return out;
}

QTreeWidgetItem *nodeTagged(const QTreeWidget *tree, const QString &tag)
{
    for (QTreeWidgetItem *node : TreeNodes(tree)) {
        if (NodeTag(node) == tag)
            return node;
    }
    return nullptr;
}

int rows(AlbumFixture &album, const QString &sql)
{
    return album.db().scalar(sql).toInt();
}

} // namespace

class TestExplorer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AlbumFixture> m_album;
    qint32 m_beach = 0, m_home = 0, m_sand = 0, m_garden = 0, m_shells = 0;

    std::unique_ptr<frmSelect> openExplorer()
    {
        auto form = std::make_unique<frmSelect>();
        form->Form_Activate();
        return form;
    }

private slots:
    void init()
    {
        ResetGlobals();
        ModalSeam::reset();
        RecordWindowHooks();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        AlbumView.UserName = QStringLiteral("tester");
        ModalSeam::setAutoAnswer(true, 1);
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        m_album->writePicture(QStringLiteral("Pics/a.jpg"));
        m_album->writePicture(QStringLiteral("Pics/b.jpg"));
        m_beach = m_album->addAlbum(QStringLiteral("Beach"));
        m_sand = m_album->addSubject(m_beach, QStringLiteral("Sand"), path);
        m_shells = m_album->addSubject(m_beach, QStringLiteral("Shells"), path);
        m_home = m_album->addAlbum(QStringLiteral("Home"));
        m_garden = m_album->addSubject(m_home, QStringLiteral("Garden"), path);
        m_album->addPhoto(m_beach, m_sand, QStringLiteral("a.jpg"), QDate(2004, 3, 5), QTime(12, 0), path, 7, "sunny");
        m_album->addPhoto(m_home, m_garden, QStringLiteral("a.jpg"), QDate(2005, 6, 1), QTime(9, 30), path, 3,
                          QStringLiteral("roses"));
        m_album->addPhoto(m_home, m_garden, QStringLiteral("b.jpg"), QDate(2005, 6, 2), QTime(10, 0), path, 4,
                          QStringLiteral("tulips"));
    }

    void cleanup()
    {
        ExplorerOpen = false;
        ExplorerMode = PickerMode = AttachPictureMode = false;
        RestoreWindowHooks();
        m_album.reset();
        ModalSeam::reset();
    }

    void deleteRefusalsAndQuestions_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("message");
        QTest::newRow("root") << "C0/0" << "You cannot delele this Collection Album.";
        QTest::newRow("album with subjects") << "A%1" << "Are you sure you want to remove the Album Beach?";
    }

    void deleteRefusalsAndQuestions()
    {
        QFETCH(QString, tag);
        QFETCH(QString, message);
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        ExplorerTrees.SelNode[0] = nodeTagged(left, tag.arg(m_beach));
        ModalSeam::reset();
        ModalSeam::queueAnswer(2); // No
        DeleteNode(ExplorerTrees, 0, -1);
        QCOMPARE(messages(), QStringList{message});
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 2);
    }

    void deleteOnlySubjectTakesAlbumAndClicksNext()
    {
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        // Home holds one subject only; Beach stands before it.
        ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("S%1/%2").arg(m_home).arg(m_garden));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        DeleteNode(ExplorerTrees, 0, -1);
        QCOMPARE(messages().size(), 1);
        QVERIFY(!nodeTagged(left, QStringLiteral("A%1").arg(m_home)));
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumID WHERE AlbumName = 'Home'")), 0);
        QCOMPARE(SelNodeKey, QStringLiteral("A%1").arg(m_beach)); // the previous album was clicked
    }

    void deleteLastFileClearsPreview()
    {
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        QTreeWidget *right = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"));
        TreeNodeClick(ExplorerTrees, 0, nodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand)));
        QCOMPARE(right->topLevelItemCount(), 1);
        ExplorerTrees.SelNode[1] = right->topLevelItem(0);
        DeleteNode(ExplorerTrees, 1, 0);
        QCOMPARE(right->topLevelItemCount(), 0);
        QVERIFY(!right->currentItem());
        QVERIFY(!ExplorerTrees.SelNode[1]);
    }

    void cutAndCopyOfAnAlbum()
    {
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("A%1").arg(m_beach));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        CutCopyNode(1, ExplorerTrees, AlbumView.UserName);
        QCOMPARE(messages(), QStringList{QStringLiteral("An Album cannot be CUT. You may COPY it")});
        QCOMPARE(ExplorerTrees.ClipTree, qint16(-1));
        CutCopyNode(2, ExplorerTrees, AlbumView.UserName);
        QCOMPARE(ExplorerTrees.ClipTree, qint16(0));
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 2);
        ExplorerTrees.SelNode[0] = left->topLevelItem(0);
        CutCopyNode(2, ExplorerTrees, AlbumView.UserName);
        QCOMPARE(messages().last(),
                 QStringLiteral("CUT and COPY function cannot be performed in this Collection Album."));
    }

    void cutPutBackWhenTheExplorerCloses()
    {
        const QString before = m_album->db()
                                   .scalar(QStringLiteral("SELECT group_concat(PhotoID || PicName || PicDate || "
                                                          "PicDesc || SeqNo, ';') FROM Photo WHERE SubjectID = ?"),
                                           {m_garden})
                                   .toString();
        {
            auto form = openExplorer();
            QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
            ExplorerTrees.MenuTree = 0;
            ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("S%1/%2").arg(m_home).arg(m_garden));
            CutCopyNode(1, ExplorerTrees, AlbumView.UserName);
            QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumID WHERE AlbumName = 'Home'")), 0);
            form->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        }
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {m_home}),
                 QVariant(QStringLiteral("Home")));
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE SubjectID = ?"),
                                      {m_garden}),
                 QVariant(QStringLiteral("Garden")));
        const QString after = m_album->db()
                                  .scalar(QStringLiteral("SELECT group_concat(PhotoID || PicName || PicDate || "
                                                         "PicDesc || SeqNo, ';') FROM Photo WHERE SubjectID = ?"),
                                          {m_garden})
                                  .toString();
        QCOMPARE(after, before);
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")), 0);
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 0);
    }

    void cutFilePutBackBeforeACopy()
    {
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        QTreeWidget *right = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"));
        TreeNodeClick(ExplorerTrees, 0, nodeTagged(left, QStringLiteral("S%1/%2").arg(m_home).arg(m_garden)));
        ExplorerTrees.MenuTree = 1;
        ExplorerTrees.SelNode[1] = right->topLevelItem(0);
        CutCopyNode(1, ExplorerTrees, AlbumView.UserName);
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM Photo")), 2);
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand));
        CutCopyNode(2, ExplorerTrees, AlbumView.UserName);
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM Photo")), 3);
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE SubjectID = ?"), {m_garden}).toInt(), 2);
    }

    void pastedCutIsNotPutBack()
    {
        {
            auto form = openExplorer();
            QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
            ExplorerTrees.MenuTree = 0;
            ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_shells));
            CutCopyNode(1, ExplorerTrees, AlbumView.UserName);
            ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("A%1").arg(m_home));
            PasteNode(ExplorerTrees, AlbumView.UserName);
            QVERIFY(nodeTagged(left, QStringLiteral("A%1").arg(m_home))->childCount() == 2);
        }
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE SubjectName = 'Shells'")), 1);
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 0);
    }

    void openModeShowsThePagePosition()
    {
        AlbumView.Pos.SelLevel = QStringLiteral("S");
        AlbumView.Pos.AlbumName = QStringLiteral("Home");
        AlbumView.Pos.SubjectName = QStringLiteral("Garden");
        AlbumView.Pos.PicName = QStringLiteral("b.jpg");
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        QTreeWidget *right = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"));
        QCOMPARE(NodeTag(left->currentItem()), QStringLiteral("S%1/%2").arg(m_home).arg(m_garden));
        QCOMPARE(right->topLevelItemCount(), 2);
        QCOMPARE(FileNameOfNode(right->currentItem()->text(0)), QStringLiteral("b.jpg"));
        QVERIFY(WindowHookCalls().last().endsWith(QStringLiteral("|b.jpg)")));
        QVERIFY(form->findChild<QRadioButton *>(QStringLiteral("OptSubject"))->isChecked());
        QVERIFY(!form->activatePending());
        SaveScreenshot(form.get(), QStringLiteral("open"));
    }

    void notesBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Thumbnail") << "Thumbnail" << false;
        QTest::newRow("typed 32") << "32" << false;
        QTest::newRow("1.5 x Thumbnail") << "1.5 x Thumbnail" << true;
    }

    void notesBox()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        frmSelect form;
        auto *notes = form.findChild<QCheckBox *>(QStringLiteral("chkPicNote"));
        QVERIFY(!notes->isChecked());
        notes->setChecked(true);
        form.findChild<QComboBox *>(QStringLiteral("cobNo"))->setEditText(text);
        QCOMPARE(notes->isEnabled(), enabled);
        QCOMPARE(notes->isChecked(), enabled);
    }

    void explorerModeHidesFrames()
    {
        ExplorerMode = true;
        auto form = openExplorer();
        QCOMPARE(form->windowTitle(), QStringLiteral("Photo and Movie Explorer"));
        QVERIFY(!form->findChild<QGroupBox *>(QStringLiteral("Frame1"))->isVisibleTo(form.get()));
        QVERIFY(!form->findChild<QGroupBox *>(QStringLiteral("Frame2"))->isVisibleTo(form.get()));
        SaveScreenshot(form.get(), QStringLiteral("explorer"));
        form->cmdHelp_Click();
        QCOMPARE(HelpTopicNo, qint16(411));
    }

    void pickerScreenshot()
    {
        PickerMode = true;
        auto form = openExplorer();
        QVERIFY(!form->findChild<QGroupBox *>(QStringLiteral("Frame1"))->isVisibleTo(form.get()));
        SaveScreenshot(form.get(), QStringLiteral("picker"));
        form->cmdHelp_Click();
        QCOMPARE(HelpTopicNo, qint16(402));
    }

    void attachWritesTheCover()
    {
        m_album->writeFile(QStringLiteral("Music/song.mp3"), "ID3");
        const QByteArray userJpg = "not mine to touch";
        m_album->writeFile(QStringLiteral("Music/song.jpg"), userJpg);
        AlbumView.CurFolder = QStringLiteral("Music/");
        AlbumView.CurFile = QStringLiteral("song.mp3");
        PickerMode = AttachPictureMode = true;
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        QTreeWidget *right = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"));
        TreeNodeClick(ExplorerTrees, 0, nodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand)));
        TreeNodeClick(ExplorerTrees, 1, right->topLevelItem(0));
        SaveScreenshot(form.get(), QStringLiteral("attach"));
        form->cmdOK_Click();
        QVERIFY(!DlgCancelled);
        const QString cover = m_album->path(QStringLiteral("Music/SONG.@@jpg"));
        QVERIFY(QFile::exists(cover));
        QCOMPARE(QImageReader(cover).format(), QByteArray("jpeg"));
        QVERIFY(!QImageReader(cover).read().isNull());
        QFile kept(m_album->path(QStringLiteral("Music/song.jpg")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), userJpg);
    }

    void attachIntoAProtectedFolder()
    {
        m_album->writeFile(QStringLiteral("Locked/song.mp3"), "ID3");
        AlbumView.CurFolder = QStringLiteral("Locked/");
        AlbumView.CurFile = QStringLiteral("song.mp3");
        WriteProtected lock(m_album->path(QStringLiteral("Locked")));
        if (!lock.active())
            QSKIP("no way to protect a folder here");
        PickerMode = AttachPictureMode = true;
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        QTreeWidget *right = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"));
        TreeNodeClick(ExplorerTrees, 0, nodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand)));
        TreeNodeClick(ExplorerTrees, 1, right->topLevelItem(0));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        form->cmdOK_Click();
        QVERIFY(DlgCancelled);
        QVERIFY(ExplorerOpen); // still open
        QCOMPARE(messages().size(), 1);
        QVERIFY(messages().at(0).contains(QStringLiteral("could not be saved")));
    }

    void layout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("leftWidth");
        QTest::addColumn<int>("rightLeft");
        QTest::addColumn<int>("rightWidth");
        QTest::addColumn<int>("treeHeight");
        QTest::addColumn<int>("shapeTop");
        QTest::addColumn<int>("buttonLeft");
        QTest::addColumn<int>("okTop");
        QTest::newRow("below the minimum") << 6000 << 5000 << 4515 << 4665 << 3655 << 4095 << 4245 << 7255 << 5741;
        QTest::newRow("minimum") << 8500 << 6900 << 4515 << 4665 << 3655 << 4095 << 4245 << 7255 << 5741;
        QTest::newRow("wider and taller") << 12000 << 9000 << 6449 << 6599 << 5221 << 6195 << 6345 << 9189 << 7841;
    }

    void layout()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const SelectLayout l = ComputeSelectLayout(width, height);
        QTEST(int(l.LeftTree.Width), "leftWidth");
        QTEST(int(l.RightTree.Left), "rightLeft");
        QTEST(int(l.RightTree.Width), "rightWidth");
        QTEST(int(l.LeftTree.Height), "treeHeight");
        QTEST(int(l.Shape.Top), "shapeTop");
        QTEST(int(l.ButtonLeft), "buttonLeft");
        QTEST(int(l.OkTop), "okTop");
        QCOMPARE(l.Shape.Left, l.RightTree.Left);
        QCOMPARE(l.CellTop, l.Shape.Top + 20);
    }
};

QTEST_MAIN(TestExplorer)
#include "tst_explorer.moc"
