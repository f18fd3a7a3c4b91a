// The album page's current item, as the user meets it: every command that names the photo on
// show acts on exactly the item the page showed when the command was given (its title, file line
// and file list highlight say which), under auto play, on pictures, movies and sounds, also with
// a second command posted before the first has run; a file replaced or deleted goes to the
// desktop's trash. And page steps pressed while a page of movies loads are all taken.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "FormTesting.h"
#include "MediaFixtures.h"
#include "PageFixture.h"
#include "WindowHookDoubles.h"

#include "data/Commands.h"
#include "data/Navigator.h"
#include "data/TextsAndPaths.h"
#include "organise/OrganiseForms.h"
#include "organise/frmAddPhoto.h"
#include "platform/devices/BrowseLists.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/KeyCodes.h"
#include "platform/forms/ModalSeam.h"
#include "platform/media/MediaView.h"
#include "platform/picture/ImageView.h"
#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "shell/FormMakers.h"
#include "shell/frmMain.h"
#include "tree/SubTreeView.h"
#include "tree/frmDropMenu.h"
#include "viewer/PageSettings.h"
#include "viewer/frmPhoto.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrl>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

// The album's rows, by PhotoID: "AlbumID SubjectID PicName PathID | PicDesc".
using Rows = QMap<qint32, QString>;
// Files by path relative to their folder's root (the media folder or the trash), with the MD5 of
// their bytes.
using Files = QMap<QString, QByteArray>;

QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("unreadable");
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}

Files filesUnder(const QString &root)
{
    Files files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), md5Of(path));
    }
    return files;
}

// Notes as the user reads them (the details dialog stores rich text).
QString plainNotes(const QString &notes)
{
    return Qt::mightBeRichText(notes) ? QTextDocumentFragment::fromHtml(notes).toPlainText() : notes;
}

QString kindOf(const QString &name)
{
    const QString ext = QFileInfo(name).suffix().toLower();
    if (ext == QLatin1String("avi"))
        return QStringLiteral("movie");
    if (ext == QLatin1String("wav"))
        return QStringLiteral("sound");
    return QStringLiteral("picture");
}

} // namespace

class TestCurrentItem : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandsActOnTheItemShown_data();
    void commandsActOnTheItemShown();
    void commandOnAnItemGoneMeanwhile_data();
    void commandOnAnItemGoneMeanwhile();
    void pageStepsWhileMoviesLoad();

private:
    // Album Beach: subject S1 of nine items in a folder outside the album folder, a picture, a
    // movie and a sound in turn (a01.jpg, a02.avi, a03.wav, a04.jpg ...), subject S2 of one
    // picture, and new.jpg beside them without a row; one item a page, the outline shown.
    void openMixedPage();
    Rows rows() const;
    // The file line's file (the text up to the info part, without the folder).
    QString fileShown() const;
    // The file list's highlighted file, "" when none.
    QString fileHighlighted() const;
    QLabel *title() const { return Control<QLabel>(m_page, QStringLiteral("lblTitle")); }
    QTreeWidget *tree(int index) const { return Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_%1").arg(index)); }
    QAction *menu(const QString &name) const { return Control<QAction>(m_main.get(), name); }
    QAction *popupItem(const QString &name) const { return DropMenu()->item(name); }

    std::unique_ptr<QTemporaryDir> m_xdg;
    std::unique_ptr<QTemporaryDir> m_media;
    QString m_movie; // a one-second movie made once, copied for each movie item
    QString m_folder; // the media folder with its trailing separator
    qint32 m_s1 = 0;
    qint32 m_s2 = 0;
    std::shared_ptr<void> m_forms;
    QTemporaryDir m_cache;
};

void TestCurrentItem::initTestCase()
{
    QVERIFY(m_cache.isValid());
    QString error;
    m_movie = m_cache.filePath(QStringLiteral("clip.avi"));
    if (!MakeTestMovie(m_movie, false, error, 1))
        m_movie.clear();
}

void TestCurrentItem::init()
{
    m_xdg = std::make_unique<QTemporaryDir>();
    QVERIFY(m_xdg->isValid());
    qputenv("XDG_DATA_HOME", m_xdg->path().toLocal8Bit());
    startPageTest();
    setCellDefaults();
    QStringList names;
    RegisterOrganiseForms([&names](const QString &name, FormMaker maker) {
        names << name;
        RegisterFormMaker(name, std::move(maker));
    });
    m_forms = std::shared_ptr<void>(nullptr, [names](void *) {
        for (const QString &name : names)
            RegisterFormMaker(name, {});
    });
}

void TestCurrentItem::cleanup()
{
    AlbumView.AutoPlayOn = false;
    if (m_page) {
        timer(QStringLiteral("Timer1"))->setEnabled(false);
        timer(QStringLiteral("Timer2"))->setEnabled(false);
    }
    m_forms.reset();
    endPageTest();
    m_media.reset();
    qunsetenv("XDG_DATA_HOME");
    m_xdg.reset();
}

void TestCurrentItem::openMixedPage()
{
    if (m_movie.isEmpty())
        QSKIP("No movie could be made here (gst-launch-1.0)");
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    m_media = std::make_unique<QTemporaryDir>();
    QVERIFY(m_media->isValid());
    m_folder = m_media->path() + QLatin1Char('/');
    m_album = m_fx->addAlbum(QStringLiteral("Beach"));
    m_path = m_fx->addPath(m_folder);
    m_s1 = m_fx->addSubject(m_album, QStringLiteral("S1"), m_path);
    m_s2 = m_fx->addSubject(m_album, QStringLiteral("S2"), m_path);
    m_subjects = {m_s1, m_s2};
    const auto picture = [this](const QString &name, QColor colour) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(m_folder + name, "JPG", 95));
    };
    for (int i = 1; i <= 9; ++i) {
        const QString base = QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0'));
        QString name;
        switch (i % 3) {
        case 1:
            name = base + QStringLiteral(".jpg");
            picture(name, QColor::fromHsv(i * 35, 200, 200));
            break;
        case 2:
            name = base + QStringLiteral(".avi");
            QVERIFY(QFile::copy(m_movie, m_folder + name));
            break;
        default:
            name = base + QStringLiteral(".wav");
            QVERIFY(!WriteToneWav(m_folder + name, 0.6 + 0.1 * i).isEmpty());
            break;
        }
        m_fx->addPhoto(m_album, m_s1, name, QDate(2004, 3, 5), QTime(12, 0, i), m_path, i,
                       QStringLiteral("note of ") + name);
    }
    picture(QStringLiteral("b01.jpg"), Qt::darkBlue);
    m_fx->addPhoto(m_album, m_s2, QStringLiteral("b01.jpg"), QDate(2004, 3, 6), QTime(12, 0), m_path, 10);
    picture(QStringLiteral("new.jpg"), Qt::darkRed);

    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("S");
    pos.AlbumName = StoredName(QStringLiteral("Beach"));
    pos.SubjectName = StoredName(QStringLiteral("S1"));
    pos.SelAlbumID = m_album;
    pos.SelSubjectID = m_s1;
    pos.VwSequence = OrderByPicName;
    pos.VwFitting = 1;
    AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
    // As the program's start names the view's album and subject.
    SetViewCurrent(AlbumView.CurAlbumName, pos.AlbumName.raw());
    SetViewCurrent(AlbumView.CurSubjectName, pos.SubjectName.raw());
    AlbumView.XMargin = 3000;
    AlbumView.NotesOn = true;
    AlbumView.NotesPos = 4;
    AlbumView.NotesArea = 4;
    openNavigator();
    pageStartsAt(1);
    openPageWindow(1);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!tree(0)->isHidden());
    runPage(PageRedisplay, LoaderStart::Unchecked);
    tree(0)->expandAll();
    timer(QStringLiteral("Timer1"))->setEnabled(false);
    QCOMPARE(fileShown(), QStringLiteral("a01.jpg"));
    ClearWindowHookCalls();
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
}

Rows TestCurrentItem::rows() const
{
    Rows all;
    const RecordsetPtr found = m_fx->db().openQuery(
        QStringLiteral("SELECT PhotoID, AlbumID, SubjectID, PicName, PathID, PicDesc FROM Photo ORDER BY PhotoID"));
    for (; !found->eof(); found->moveNext())
        all.insert(found->field(0).toInt(), QStringLiteral("%1 %2 %3 %4 | %5")
                                                 .arg(found->field(1).toInt())
                                                 .arg(found->field(2).toInt())
                                                 .arg(found->field(3).toString())
                                                 .arg(found->field(4).toInt())
                                                 .arg(plainNotes(found->field(5).toString())));
    return all;
}

QString TestCurrentItem::fileShown() const
{
    // The line's file, before its size (given once the picture's header has come, which is read
    // on a worker) and its sequence number.
    QString text = fileLine()->text();
    for (const QString &after : {QStringLiteral(" ("), QStringLiteral(" SeqNo=")}) {
        const qsizetype info = text.indexOf(after);
        if (info >= 0)
            text = text.left(info);
    }
    return QFileInfo(text.trimmed()).fileName();
}

QString TestCurrentItem::fileHighlighted() const
{
    QTreeWidgetItem *node = tree(1)->currentItem();
    return node ? FileNameOfNode(node->text(0)) : QString();
}

void TestCurrentItem::commandsActOnTheItemShown_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");   // of the item the command is given on
    QTest::addColumn<bool>("second");    // a delete of an earlier item posted before it, not yet run

    const QStringList everyKind{QStringLiteral("picture"), QStringLiteral("movie"), QStringLiteral("sound")};
    const QList<QPair<QString, QStringList>> commands{
        {QStringLiteral("delete"), everyKind},
        {QStringLiteral("delete file"), everyKind},
        {QStringLiteral("replace by clipboard"), everyKind},
        {QStringLiteral("replace by list"), everyKind},
        {QStringLiteral("details"), everyKind},
        {QStringLiteral("rename"), everyKind},
        {QStringLiteral("move"), {QStringLiteral("picture")}},
        {QStringLiteral("notes"), {QStringLiteral("picture")}},
        {QStringLiteral("voice note"), {QStringLiteral("picture"), QStringLiteral("movie")}},
        {QStringLiteral("copy"), {QStringLiteral("picture")}},
        {QStringLiteral("print"), {QStringLiteral("picture")}},
        {QStringLiteral("mail"), everyKind},
        {QStringLiteral("enlarge"), {QStringLiteral("picture")}},
    };
    for (const auto &[command, kinds] : commands) {
        for (const QString &kind : kinds) {
            QTest::addRow("%s on a %s", qPrintable(command), qPrintable(kind)) << command << kind << false;
            QTest::addRow("%s on a %s, a delete posted before", qPrintable(command), qPrintable(kind))
                << command << kind << true;
        }
    }
}

// Auto play runs a page every 100 ms. The command is given on an item of the kind: a picture
// once it is shown, a movie or a sound while its cell still loads it (the window's events run
// while a player opens its file). What the page shows then (title, file line and file list
// highlight all name one item) is the item named: exactly its row and file change, every other
// row and every file's checksum stay, and a file replaced or deleted is in the trash. With a
// delete of the page's first item posted before and run after, that item's row goes too.
void TestCurrentItem::commandsActOnTheItemShown()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(bool, second);
    openMixedPage();
    if (QTest::currentTestFailed())
        return;
    const QString trash = m_xdg->path() + QStringLiteral("/Trash/files");
    FormTimer *commands = timer(QStringLiteral("Timer4"));
    const Rows rowsBefore = rows();
    const Files filesBefore = filesUnder(m_media->path());

    // Doubles of the windows the table does not open for real: what they were given to act on.
    QStringList given;
    WindowHooks::showMailDialog = [&given](QWidget *) {
        given << QStringLiteral("mail %1 %2").arg(MailPhotoID).arg(QFileInfo(CurPicPath).fileName());
    };
    WindowHooks::openRecorder = [&given](bool) {
        // As the recorder does: the note of the file it was opened for, beside it.
        const QString photo = AbsFromAlbumDir(AlbumView.SelFilePath);
        const QString note = photo.left(photo.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".wav");
        given << QStringLiteral("recorder %1").arg(QFileInfo(photo).fileName());
        QVERIFY(!WriteToneWav(note, 0.2).isEmpty());
    };
    WindowHooks::showForm = [&given, this](const QString &name, QWidget *owner) {
        if (name == QLatin1String("frmEnlarge")) {
            given << QStringLiteral("enlarge %1").arg(QFileInfo(CurPicPath->section(QStringLiteral("@@@@"), -1)).fileName());
            return 1;
        }
        return ShowFormModal(name, owner);
    };
    RegisterFormMaker(QStringLiteral("frmPrint"), [&given, this](QWidget *) -> QWidget * {
        // What a print started now takes: the cells' pictures as the page holds them.
        NodeKey cell;
        ParseNodeKey(m_page->Image1().at(0)->property("Tag").toString(), cell);
        given << QStringLiteral("print %1").arg(cell.PhotoID);
        auto *form = new QDialog;
        form->setObjectName(QStringLiteral("frmPrint"));
        return form;
    });
    const auto printMaker = qScopeGuard([] { RegisterFormMaker(QStringLiteral("frmPrint"), {}); });
    WindowHooks::showAddPhoto = [](QWidget *opener) { ShowAddPhoto(opener); };

    QStringList asked;
    ModalSeam::setHandler(QStringLiteral("msg"), [&asked](const ModalRequest &request, const std::function<int()> &) {
        asked << request.text;
        return 1;
    });
    // The picture popup comes up; the user's item is chosen from it below.
    ModalSeam::setHandler(DropMenu()->menuAt(2)->objectName(),
                          [](const ModalRequest &, const std::function<int()> &) { return 0; });

    // The delete posted before: the page's first item, chosen while it shows; it waits.
    const qint32 first = rowsBefore.firstKey();
    if (second) {
        menu(QStringLiteral("Edit_Delete"))->trigger();
        commands->setInterval(600000); // not run before the test runs it
    }

    // Auto play, a page every 100 ms, real timers.
    PhotoPlaySpeed = 100;
    qint16 start = 0;
    SetAutoPlay(start);

    // The moment: the page shows an item of the kind (not the first), whole for a picture,
    // still loading (the page, or the item's player still opening it) for a movie or a sound.
    const int base = QThread::currentThread()->loopLevel();
    const bool loading = kind != QLatin1String("picture");
    bool given0 = false;
    QString named;
    QString titleThen;
    QString highlightThen;
    std::unique_ptr<DialogDriver> driver;
    const auto step = [](auto action) { return DialogDriver::Step([action](QWidget *form) { action(form); }); };

    const auto giveCommand = [&] {
        if (command == QLatin1String("delete")) {
            menu(QStringLiteral("Edit_Delete"))->trigger();
        } else if (command == QLatin1String("delete file")) {
            m_page->CellMouseDown(0, 2, 0, 4, 4);
            popupItem(QStringLiteral("SEL_PIC_PHY_DEL"))->trigger();
        } else if (command.startsWith(QLatin1String("replace"))) {
            const bool clipboard = command == QLatin1String("replace by clipboard");
            QImage picture(30, 20, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            QGuiApplication::clipboard()->setImage(picture);
            QList<DialogDriver::Step> steps;
            steps << step([](QWidget *form) { static_cast<frmAddPhoto *>(form)->Form_Activate(); });
            if (clipboard) {
                steps << step([](QWidget *form) { form->findChild<QRadioButton *>(QStringLiteral("Opt_clipboard"))->click(); })
                      << step([](QWidget *form) { form->findChild<QPushButton *>(QStringLiteral("btnOpen"))->click(); })
                      << step([](QWidget *form) {
                             form->findChild<QLineEdit *>(QStringLiteral("txtFileName"))->setText(QStringLiteral("pasted"));
                         });
            } else {
                steps << step([](QWidget *form) {
                    auto *list = form->findChild<FileList *>(QStringLiteral("filList"));
                    // The folder is read on a worker: the user picks once it is listed.
                    if (list->listPending()) {
                        QSignalSpy listed(list, &FileList::Listed);
                        QVERIFY(listed.wait(10000));
                    }
                    for (int i = 0; i < list->fileCount(); ++i)
                        if (list->fileName(i) == QLatin1String("new.jpg"))
                            list->setCurrentRow(i);
                });
            }
            steps << step([](QWidget *form) { form->findChild<QPushButton *>(QStringLiteral("btnOpen"))->click(); });
            driver = std::make_unique<DialogDriver>(QStringLiteral("frmAddPhoto"), steps);
            menu(QStringLiteral("Edt_ReScan"))->trigger();
        } else if (command == QLatin1String("details")) {
            driver = std::make_unique<DialogDriver>(
                QStringLiteral("frmPhotoDetails"),
                QList<DialogDriver::Step>{
                    step([](QWidget *form) {
                        form->findChild<QTextEdit *>(QStringLiteral("txtNotes"))->setPlainText(QStringLiteral("named note"));
                    }),
                    step([](QWidget *form) { form->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click(); })});
            menu(QStringLiteral("Edt_Notes"))->trigger();
        } else if (command == QLatin1String("rename")) {
            // The highlighted file of the file list, renamed in place.
            QTreeWidgetItem *node = tree(1)->currentItem();
            QVERIFY(node);
            const QRect at = tree(1)->visualItemRect(node);
            m_page->tvPhoto_MouseDown(1, 1, 0, float(at.center().x() * 15), float(at.center().y() * 15));
            bool cancel = false;
            m_page->tvPhoto_BeforeLabelEdit(1, cancel);
            QVERIFY(!cancel);
            m_page->tvPhoto_AfterLabelEdit(1, cancel, QStringLiteral("renamed.") + QFileInfo(named).suffix());
        } else if (command == QLatin1String("move")) {
            // The cell's picture dropped on subject S2 of the outline.
            QTreeWidgetItem *s2 = nullptr;
            for (QTreeWidgetItem *node : TreeNodes(tree(0)))
                if (NodeTag(node) == QStringLiteral("S%1/%2").arg(m_album).arg(m_s2))
                    s2 = node;
            QVERIFY(s2);
            const QRect at = tree(0)->visualItemRect(s2);
            m_page->Image1_DragOver(0, 10, 10);
            m_page->MovePicture(0, m_page->Image1().at(0), float(at.center().x() * 15), float(at.center().y() * 15));
        } else if (command == QLatin1String("notes")) {
            // The notes window shows the notes of the cell's item.
            driver = std::make_unique<DialogDriver>(
                QStringLiteral("frmRTF"),
                QList<DialogDriver::Step>{step([&given](QWidget *form) {
                    auto *box = form->findChild<QTextEdit *>(QStringLiteral("rtfText"));
                    QVERIFY(box);
                    given << QStringLiteral("notes ") + box->toPlainText();
                    form->close();
                })});
            QTextEdit *notes = m_page->txtNotes().at(0);
            QTest::mouseDClick(notes->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        } else if (command == QLatin1String("voice note")) {
            int key = 86;
            m_page->CellKeyDown(0, key, 0);
        } else if (command == QLatin1String("copy")) {
            m_page->CellMouseDown(0, 2, 0, 4, 4);
            popupItem(QStringLiteral("Pic_Copy1"))->trigger();
        } else if (command == QLatin1String("print")) {
            menu(QStringLiteral("Alb_Print"))->trigger();
        } else if (command == QLatin1String("mail")) {
            m_page->CellMouseDown(0, 2, 0, 4, 4);
            popupItem(QStringLiteral("Pic_Email"))->trigger();
        } else if (command == QLatin1String("enlarge")) {
            emit m_page->Image1().at(0)->DblClick();
        }
    };

    QTimer moment;
    moment.setInterval(0);
    connect(&moment, &QTimer::timeout, this, [&] {
        if (given0)
            return;
        const QString shown = fileShown();
        if (kindOf(shown) != kind || shown == QLatin1String("a01.jpg"))
            return;
        const bool nested = QThread::currentThread()->loopLevel() > base;
        // A movie or a sound still opening: its player has not told that it loaded.
        bool opening = false;
        for (const int cell : m_page->MP1().indexes()) {
            const MediaView *player = m_page->MP1().at(cell);
            opening = opening || (player->isVisibleTo(m_page) && player->loading());
        }
        if (loading ? !(opening || AlbumView.PageLoading) : (nested || AlbumView.PageLoading))
            return;
        given0 = true;
        moment.stop();
        named = shown;
        titleThen = title()->text();
        highlightThen = fileHighlighted();
        giveCommand();
    });
    moment.start();
    // On a timeout, what the page stood on says why no moment came.
    QTRY_VERIFY2_WITH_TIMEOUT(given0,
                              qPrintable(QStringLiteral("showing %1, page loading %2, auto play %3, nested %4")
                                             .arg(fileShown())
                                             .arg(AlbumView.PageLoading)
                                             .arg(AlbumView.AutoPlayOn)
                                             .arg(QThread::currentThread()->loopLevel() - base)),
                              30000);
    // The page named one item when the command was given.
    QCOMPARE(titleThen, QStringLiteral("Beach - S1"));
    QCOMPARE(highlightThen, named);
    // The delete posted before runs now, then every command given (a posted one on its timer,
    // which runs on while auto play goes on).
    if (second)
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    QTRY_VERIFY_WITH_TIMEOUT(!driver || driver->done(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!commands->isEnabled(), 30000);
    AlbumView.AutoPlayOn = false;
    timer(QStringLiteral("Timer1"))->setEnabled(false);
    // On a timeout, what the page and its players stood on says why the page did not end.
    const auto pageState = [this] {
        QStringList players;
        for (const int cell : m_page->MP1().indexes()) {
            const MediaView *player = m_page->MP1().at(cell);
            players << QStringLiteral("cell %1 %2 visible %3 loading %4 failed %5 state %6 at %7 of %8")
                           .arg(cell)
                           .arg(QFileInfo(player->fileName()).fileName())
                           .arg(player->isVisibleTo(m_page))
                           .arg(player->loading())
                           .arg(player->failed())
                           .arg(player->PlayState())
                           .arg(player->currentPosition())
                           .arg(player->duration());
        }
        return QStringLiteral("showing %1, media busy %2, timer1 %3; ").arg(fileShown()).arg(AlbumView.MediaBusy).arg(
                   timer(QStringLiteral("Timer1"))->isEnabled())
               + players.join(QStringLiteral("; "));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(!timer(QStringLiteral("Timer2"))->isEnabled() || !AlbumView.PageLoading,
                              qPrintable(pageState()), 30000);

    // What should have changed: the named item only (and the first one's row, deleted).
    qint32 id = 0;
    for (auto it = rowsBefore.cbegin(); it != rowsBefore.cend(); ++it)
        if (it.value().contains(QLatin1Char(' ') + named + QLatin1Char(' ')))
            id = it.key();
    QVERIFY2(id > 0, qPrintable(named));
    Rows rowsAfter = rowsBefore;
    Files filesAfter = filesBefore;
    Files trashed;
    const QString ext = QFileInfo(named).suffix();
    if (command == QLatin1String("delete")) {
        rowsAfter.remove(id);
    } else if (command == QLatin1String("delete file")) {
        rowsAfter.remove(id);
        trashed.insert(named, filesAfter.take(named));
    } else if (command == QLatin1String("replace by clipboard")) {
        rowsAfter[id].replace(QLatin1Char(' ') + named + QLatin1Char(' '), QStringLiteral(" pasted.jpg "));
        trashed.insert(named, filesAfter.take(named));
        filesAfter.insert(QStringLiteral("pasted.jpg"), md5Of(m_folder + QStringLiteral("pasted.jpg")));
        QVERIFY(QFile::exists(m_folder + QStringLiteral("pasted.jpg")));
    } else if (command == QLatin1String("replace by list")) {
        rowsAfter[id].replace(QLatin1Char(' ') + named + QLatin1Char(' '), QStringLiteral(" new.jpg "));
    } else if (command == QLatin1String("details")) {
        rowsAfter[id].replace(QRegularExpression(QStringLiteral("\\| .*$")), QStringLiteral("| named note"));
    } else if (command == QLatin1String("notes")) {
        QCOMPARE(given, QStringList{QStringLiteral("notes note of ") + named});
    } else if (command == QLatin1String("rename")) {
        const QString renamed = QStringLiteral("renamed.") + ext;
        rowsAfter[id].replace(QLatin1Char(' ') + named + QLatin1Char(' '), QLatin1Char(' ') + renamed + QLatin1Char(' '));
        filesAfter.insert(renamed, filesAfter.take(named));
    } else if (command == QLatin1String("move")) {
        rowsAfter[id].replace(QStringLiteral("%1 %2 ").arg(m_album).arg(m_s1), QStringLiteral("%1 %2 ").arg(m_album).arg(m_s2));
    } else if (command == QLatin1String("voice note")) {
        const QString note = QFileInfo(named).completeBaseName() + QStringLiteral(".wav");
        filesAfter.insert(note, md5Of(m_folder + note));
        QVERIFY(QFile::exists(m_folder + note));
        QCOMPARE(given, QStringList{QStringLiteral("recorder ") + named});
    } else if (command == QLatin1String("copy")) {
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 QImage(m_folder + named).convertToFormat(QImage::Format_RGB32));
    } else if (command == QLatin1String("print")) {
        QCOMPARE(given, QStringList{QStringLiteral("print %1").arg(id)});
    } else if (command == QLatin1String("mail")) {
        QCOMPARE(given, QStringList{QStringLiteral("mail %1 %2").arg(id).arg(named)});
    } else if (command == QLatin1String("enlarge")) {
        QCOMPARE(given, QStringList{QStringLiteral("enlarge ") + named});
    }
    if (second)
        rowsAfter.remove(first);
    // A question named the item it was about.
    // The question for the file as well says where the file goes.
    if (command == QLatin1String("delete"))
        QVERIFY2(asked.contains(QStringLiteral("Are you sure to delete photo '%1'?").arg(named)), qPrintable(asked.join(u'|')));
    // The subject's folder lies outside the album folder: the question names the file's place too.
    if (command == QLatin1String("delete file"))
        QVERIFY2(asked.contains(QStringLiteral("Are you sure to delete photo '%1' and move its file to the Trash?\n\n"
                                               "The file '%2' lies outside the album folder: %2.")
                                    .arg(named, m_folder + named)),
                 qPrintable(asked.join(u'|')));
    if (second)
        QVERIFY2(asked.contains(QStringLiteral("Are you sure to delete photo 'a01.jpg'?")), qPrintable(asked.join(u'|')));

    QCOMPARE(rows(), rowsAfter);
    QCOMPARE(filesUnder(m_media->path()), filesAfter);
    QCOMPARE(filesUnder(trash), trashed);
    for (auto it = trashed.cbegin(); it != trashed.cend(); ++it) {
        QFile info(m_xdg->path() + QStringLiteral("/Trash/info/") + it.key() + QStringLiteral(".trashinfo"));
        QVERIFY2(info.open(QIODevice::ReadOnly), qPrintable(info.fileName()));
        const QString text = QString::fromUtf8(info.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("[Trash Info]\nPath=")), qPrintable(text));
        QVERIFY2(text.contains(QUrl::toPercentEncoding(m_folder + it.key(), "/")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\nDeletionDate=")), qPrintable(text));
    }
}

void TestCurrentItem::commandOnAnItemGoneMeanwhile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("renamed"); // the row names another file now, else it was deleted
    QTest::addColumn<QString>("said");
    const QString gone = QStringLiteral("The photo 'a01.jpg' cannot be reached now (%1); nothing was changed.");
    const QString deleted = QStringLiteral("it is no longer in the album");
    const QString renamed = QStringLiteral("its file is now 'other.jpg'");
    for (const QString &command : {QStringLiteral("delete"), QStringLiteral("delete file"), QStringLiteral("replace by clipboard")}) {
        QTest::addRow("%s, row deleted", qPrintable(command)) << command << false << gone.arg(deleted);
        QTest::addRow("%s, row renamed", qPrintable(command)) << command << true << gone.arg(renamed);
    }
    // The details name the photo they were asked for, and say no "try again", which would
    // open whichever photo the page shows by then.
    QTest::newRow("details, row deleted")
        << QStringLiteral("details") << false
        << QStringLiteral("The details of the photo 'a01.jpg' cannot be shown now (%1).").arg(deleted);
    QTest::newRow("details, row renamed")
        << QStringLiteral("details") << true
        << QStringLiteral("The details of the photo 'a01.jpg' cannot be shown now (%1).").arg(renamed);
}

// A command given on the page's item, whose row goes (or is pointed at another file) by another
// road before the command acts: a posted command before its timer runs it, the replace while its
// dialog is open. It refuses with a message naming the photo and why; no row and no file changes
// beyond that other road's, and nothing goes to the trash.
void TestCurrentItem::commandOnAnItemGoneMeanwhile()
{
    QFETCH(QString, command);
    QFETCH(bool, renamed);
    QFETCH(QString, said);
    openMixedPage();
    if (QTest::currentTestFailed())
        return;
    const qint32 id = rows().firstKey();
    QVERIFY(rows().value(id).contains(QStringLiteral(" a01.jpg ")));
    const auto otherRoad = [&] {
        if (renamed)
            FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicName = 'other.jpg' WHERE PhotoID = ?"), {id});
        else
            FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM Photo WHERE PhotoID = ?"), {id});
    };
    QStringList asked;
    ModalSeam::setHandler(QStringLiteral("msg"), [&asked](const ModalRequest &request, const std::function<int()> &) {
        asked << request.text;
        return 1;
    });
    bool detailsShown = false;
    WindowHooks::showForm = [&detailsShown](const QString &name, QWidget *owner) {
        if (name == QLatin1String("frmPhotoDetails")) {
            detailsShown = true;
            return 0;
        }
        return ShowFormModal(name, owner);
    };
    WindowHooks::showAddPhoto = [](QWidget *opener) { ShowAddPhoto(opener); };
    std::unique_ptr<DialogDriver> driver;
    const auto step = [](auto action) { return DialogDriver::Step([action](QWidget *form) { action(form); }); };

    Rows rowsAfter;
    Files filesAfter;
    if (command == QLatin1String("replace by clipboard")) {
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QGuiApplication::clipboard()->setImage(picture);
        driver = std::make_unique<DialogDriver>(
            QStringLiteral("frmAddPhoto"),
            QList<DialogDriver::Step>{
                step([](QWidget *form) { static_cast<frmAddPhoto *>(form)->Form_Activate(); }),
                step([](QWidget *form) { form->findChild<QRadioButton *>(QStringLiteral("Opt_clipboard"))->click(); }),
                step([](QWidget *form) { form->findChild<QPushButton *>(QStringLiteral("btnOpen"))->click(); }),
                step([&](QWidget *form) {
                    form->findChild<QLineEdit *>(QStringLiteral("txtFileName"))->setText(QStringLiteral("pasted"));
                    // While the dialog is open, the row goes by another road.
                    otherRoad();
                    rowsAfter = rows();
                    filesAfter = filesUnder(m_media->path());
                }),
                step([](QWidget *form) { form->findChild<QPushButton *>(QStringLiteral("btnOpen"))->click(); }),
                step([](QWidget *form) { form->close(); })});
        menu(QStringLiteral("Edt_ReScan"))->trigger();
        QVERIFY(driver->done());
    } else {
        FormTimer *commands = timer(QStringLiteral("Timer4"));
        if (command == QLatin1String("delete")) {
            menu(QStringLiteral("Edit_Delete"))->trigger();
        } else if (command == QLatin1String("delete file")) {
            ModalSeam::setHandler(DropMenu()->menuAt(2)->objectName(),
                                  [](const ModalRequest &, const std::function<int()> &) { return 0; });
            m_page->CellMouseDown(0, 2, 0, 4, 4);
            popupItem(QStringLiteral("SEL_PIC_PHY_DEL"))->trigger();
        } else {
            menu(QStringLiteral("Edt_Notes"))->trigger();
        }
        QVERIFY(commands->isEnabled());
        // Posted, not yet run: the row goes by another road first.
        otherRoad();
        rowsAfter = rows();
        filesAfter = filesUnder(m_media->path());
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    }
    QVERIFY2(asked.contains(said), qPrintable(asked.join(u'|')));
    QVERIFY2(asked.filter(QStringLiteral("Are you sure")).isEmpty(), qPrintable(asked.join(u'|')));
    QVERIFY(!detailsShown);
    QCOMPARE(rows(), rowsAfter);
    QCOMPARE(filesUnder(m_media->path()), filesAfter);
    QVERIFY(QFile::exists(m_folder + QStringLiteral("a01.jpg")));
    QCOMPARE(filesUnder(m_xdg->path() + QStringLiteral("/Trash/files")), Files());
}

// A page of 8 movies, each taking a while to open: the next-page key pressed again and again
// while pages still load. Every press is taken: the page ends where that many steps lead.
void TestCurrentItem::pageStepsWhileMoviesLoad()
{
    if (m_movie.isEmpty())
        QSKIP("No movie could be made here (gst-launch-1.0)");
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    m_album = m_fx->addAlbum(QStringLiteral("Beach"));
    m_path = m_fx->addPath(QStringLiteral("Clips/"));
    m_s1 = m_fx->addSubject(m_album, QStringLiteral("S1"), m_path);
    QDir().mkpath(m_fx->path(QStringLiteral("Clips")));
    const int pages = 7;
    for (int i = 1; i <= 8 * pages; ++i) {
        const QString name = QStringLiteral("m%1.avi").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(QFile::copy(m_movie, m_fx->path(QStringLiteral("Clips/") + name)));
        m_fx->addPhoto(m_album, m_s1, name, QDate(2004, 3, 5), QTime(12, 0), m_path, i);
    }
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("S");
    pos.AlbumName = StoredName(QStringLiteral("Beach"));
    pos.SubjectName = StoredName(QStringLiteral("S1"));
    pos.VwSequence = OrderByPicName;
    pos.VwFitting = 1;
    openNavigator();
    pageStartsAt(1);
    openPageWindow(8);
    if (QTest::currentTestFailed())
        return;
    runPage(PageRedisplay, LoaderStart::Unchecked, 60);
    QCOMPARE(m_page->MP1().at(0)->fileName(), m_fx->path(QStringLiteral("Clips/m01.avi")));
    // The loader runs on its own timer from here, as it does for the user.
    const int presses = 5;
    int pressed = 0;
    int whileLoading = 0;
    QTimer keys;
    keys.setInterval(0);
    connect(&keys, &QTimer::timeout, this, [&] {
        // A movie still opening: its player has not told that it loaded.
        bool opening = false;
        for (const int cell : m_page->MP1().indexes()) {
            const MediaView *player = m_page->MP1().at(cell);
            opening = opening || (player->isVisibleTo(m_page) && player->loading());
        }
        // Pressed while the page loads: the first on the shown page, the others while its
        // cells are filled or their movies open.
        if (pressed >= presses || (pressed > 0 && !AlbumView.PageLoading && !opening))
            return;
        whileLoading += AlbumView.PageLoading || opening ? 1 : 0;
        ++pressed;
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && m_page->isAncestorOf(focus) ? focus : m_page, Qt::Key_N);
    });
    keys.start();
    QTRY_VERIFY_WITH_TIMEOUT(pressed == presses, 60000);
    keys.stop();
    QVERIFY(whileLoading >= presses - 1);
    QTRY_VERIFY_WITH_TIMEOUT(!AlbumView.PageLoading && !timer(QStringLiteral("Timer2"))->isEnabled(), 60000);
    const QString expected = QStringLiteral("Clips/m%1.avi").arg(8 * presses + 1, 2, 10, QLatin1Char('0'));
    QCOMPARE(m_page->MP1().at(0)->fileName(), m_fx->path(expected));
}

QTEST_MAIN(TestCurrentItem)
#include "tst_currentitem.moc"
