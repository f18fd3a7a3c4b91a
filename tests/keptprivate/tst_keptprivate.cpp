// Nothing of a protected album is kept outside it: its thumbnails never reach the desktop's
// shared thumbnail cache, and what memory keeps of its pictures goes when the page leaves it or
// the run's passwords change. Files that hold secrets are readable by the user alone.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PageFixture.h"
#include "WindowHookDoubles.h"

#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumState.h"
#include "data/Commands.h"
#include "data/Navigator.h"
#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "organise/frmPassword.h"
#include "platform/base/PasswordHash.h"
#include "platform/base/Settings.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/DecodedCache.h"
#include "platform/picture/FirstPictureCopy.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/ThumbnailCache.h"
#include "runtime/AlbumTreeState.h"
#include "tree/SubTreeView.h"
#include "show/frmSSPassword.h"
#include "viewer/frmPhoto.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

constexpr int ThumbnailSizes[] = {128, 256, 512, 1024};

// The file's permission bits, -1 when it cannot be read.
int modeOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Every thumbnail of the file in the shared cache, whatever its size.
QStringList thumbnailsOf(const QString &file)
{
    QStringList found;
    for (const int size : ThumbnailSizes) {
        const QString thumbnail = ThumbnailCache::thumbnailPath(file, size);
        if (QFileInfo::exists(thumbnail))
            found << thumbnail;
    }
    return found;
}

} // namespace

class TestKeptPrivate : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void thumbnailPageOfProtectedAlbum_data();
    void thumbnailPageOfProtectedAlbum();
    void cachedThumbnailWaitsForPassword();
    void protectedPicturesForgotten_data();
    void protectedPicturesForgotten();
    void firstPictureLeftForNextStart_data();
    void firstPictureLeftForNextStart();

    void settingsFileIsPrivate_data();
    void settingsFileIsPrivate();

private:
    // Albums Winter (Snow: w01-w03) and Beach (S1: p01-p03, S2: p04-p06), all pictures in Pics/;
    // protect "album" puts the password "secret" on Beach, "subject" on Beach - S2. The page
    // shows Winter, with its outline: thumbnails, or one picture a page.
    void openThumbnailPage(const QString &protect, bool thumbnails = true);
    // The password dialog as the user answers it: "secret" typed and OK, or Cancel.
    void answerPasswordWith(const QString &typed);
    // A click on the outline's node of that tag, and the page it shows loaded.
    void clickNode(const QString &tag);
    // The files the page's cells show, their pictures decoded.
    QStringList shownFiles();
    QString picture(const QString &name) const { return m_fx->path(QStringLiteral("Pics/") + name); }

    QTemporaryDir m_cache;
    QByteArray m_oldCache;
    qint32 m_beach = 0;
    qint32 m_winter = 0;
    qint32 m_s2 = 0;
    int m_asked = 0;
};

void TestKeptPrivate::init()
{
    QVERIFY(m_cache.isValid());
    m_oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
    startPageTest();
    setCellDefaults();
    DecodedCache::clear();
    m_asked = 0;
}

void TestKeptPrivate::cleanup()
{
    endPageTest();
    WindowHooks::showPasswordDialog = [] { return 1; };
    DecodedCache::clear();
    QDir(m_cache.path()).removeRecursively();
    QDir().mkpath(m_cache.path());
    qputenv("XDG_CACHE_HOME", m_oldCache);
}

void TestKeptPrivate::openThumbnailPage(const QString &protect, bool thumbnails)
{
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    m_winter = m_fx->addAlbum(QStringLiteral("Winter"));
    m_beach = m_fx->addAlbum(QStringLiteral("Beach"));
    m_path = m_fx->addPath(QStringLiteral("Pics/"));
    const qint32 snow = m_fx->addSubject(m_winter, QStringLiteral("Snow"), m_path);
    const qint32 s1 = m_fx->addSubject(m_beach, QStringLiteral("S1"), m_path);
    m_s2 = m_fx->addSubject(m_beach, QStringLiteral("S2"), m_path);
    const QList<std::pair<qint32, qint32>> subjects{{m_winter, snow}, {m_beach, s1}, {m_beach, m_s2}};
    const QStringList names{QStringLiteral("w01"), QStringLiteral("w02"), QStringLiteral("w03"), QStringLiteral("p01"),
                            QStringLiteral("p02"), QStringLiteral("p03"), QStringLiteral("p04"), QStringLiteral("p05"),
                            QStringLiteral("p06")};
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names.at(i) + QStringLiteral(".jpg");
        m_fx->writePicture(QStringLiteral("Pics/") + name, 64, 48);
        m_fx->addPhoto(subjects.at(i / 3).first, subjects.at(i / 3).second, name, QDate(2004, 3, 5), QTime(12, 0),
                       m_path, i + 1);
    }
    if (!protect.isEmpty()) {
        FixtureExecute(m_fx->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
                           {m_beach, protect == QLatin1String("subject") ? m_s2 : 0,
                            PasswordHash::hash(QStringLiteral("secret"), 1000)});
    }
    // As the page's start: the passwords of the run read from the album.
    qint16 status = 0;
    status = qint16(FillPswdList(PageModel().passwords(), FixturePermit()).number());
    QCOMPARE(status, qint16(0));

    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("A");
    pos.AlbumName = StoredName(QStringLiteral("Winter"));
    pos.SubjectName = StoredName(QStringLiteral("Snow"));
    pos.SelAlbumID = m_winter;
    pos.SelSubjectID = snow;
    pos.VwSequence = OrderByPicName;
    pos.VwFitting = 1;
    // "&Thumbnail": the smallest thumbnails, fitted; or "&1 Photo/Movie Per Page".
    pos.VwStyleIdx = thumbnails ? 5 : 0;
    pos.ThumbStepX = thumbnails ? 1 : -1;
    pos.ThumbStepY = pos.ThumbStepX;
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Winter"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Snow"));
    AlbumView.XMargin = 3000;
    openNavigator();
    pageStartsAt(1);
    openPageWindow(thumbnails ? -1 : 1);
    if (QTest::currentTestFailed())
        return;
    runPage(PageRedisplay, LoaderStart::Unchecked);
    Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"))->expandAll();
}

void TestKeptPrivate::answerPasswordWith(const QString &typed)
{
    WindowHooks::showPasswordDialog = [this, typed] {
        ++m_asked;
        QList<DialogDriver::Step> steps;
        if (typed.isEmpty()) {
            steps << [](QWidget *form) { Control<QPushButton>(form, QStringLiteral("cmdCancel"))->click(); };
        } else {
            steps << [typed](QWidget *form) { Control<QLineEdit>(form, QStringLiteral("txtPswd_0"))->setText(typed); }
                  << [](QWidget *form) { Control<QPushButton>(form, QStringLiteral("cmdOK"))->click(); };
        }
        DialogDriver driver(QStringLiteral("frmPassword"), steps);
        const int answer = ShowPasswordDialog(true);
        [&] { QVERIFY(driver.done()); }();
        return answer;
    };
}

void TestKeptPrivate::clickNode(const QString &tag)
{
    if (QTest::currentTestFailed())
        return;
    QTreeWidgetItem *clicked = nullptr;
    for (QTreeWidgetItem *each : TreeNodes(Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0")))) {
        if (NodeTag(each) == tag)
            clicked = each;
    }
    QVERIFY2(clicked, qPrintable(tag));
    m_page->tvPhoto_NodeClick(0, clicked);
    // The page shown again, as the display size's layout does it.
    runPage(PageRedisplay, LoaderStart::Unchecked);
}

QStringList TestKeptPrivate::shownFiles()
{
    QStringList files;
    for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
        ImageView *view = m_page->Image1().at(i);
        if (!view || !view->isVisibleTo(m_page))
            continue;
        [&] { QTRY_VERIFY(!view->decodePending()); }();
        if (!view->shownImage().isNull())
            files << QFileInfo(view->fileName()).fileName();
    }
    return files;
}

// ---- the shared thumbnail cache -------------------------------------------------------------

void TestKeptPrivate::thumbnailPageOfProtectedAlbum_data()
{
    QTest::addColumn<QString>("protect");   // "", "album", "subject"
    QTest::addColumn<QString>("node");      // the outline node clicked: "A" Beach, "S2" Beach - S2
    QTest::addColumn<QStringList>("shown"); // the thumbnails the page shows then
    QTest::addColumn<bool>("cached");       // whether they are in the shared cache afterwards

    const QStringList beach{"p01.jpg", "p02.jpg", "p03.jpg", "p04.jpg", "p05.jpg", "p06.jpg"};
    const QStringList s2{"p04.jpg", "p05.jpg", "p06.jpg"};
    QTest::newRow("open album") << "" << "A" << beach << true;
    QTest::newRow("protected album, password given") << "album" << "A" << beach << false;
    QTest::newRow("protected subject, password given") << "subject" << "S2" << s2 << false;
}

void TestKeptPrivate::thumbnailPageOfProtectedAlbum()
{
    QFETCH(QString, protect);
    QFETCH(QString, node);
    QFETCH(QStringList, shown);
    QFETCH(bool, cached);
    openThumbnailPage(protect);
    answerPasswordWith(QStringLiteral("secret"));
    // The open album shown first is in the cache as ever.
    QCOMPARE(shownFiles(), QStringList({"w01.jpg", "w02.jpg", "w03.jpg"}));
    QVERIFY(!thumbnailsOf(picture(QStringLiteral("w01.jpg"))).isEmpty());

    clickNode(node == QLatin1String("A") ? QStringLiteral("A%1").arg(m_beach)
                                         : QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    QCOMPARE(m_asked, protect.isEmpty() ? 0 : 1);
    QCOMPARE(shownFiles(), shown);
    // The next page's pictures, decoded ahead, are made by now too.
    DecodedCache::waitForAhead();
    for (const QString &name : shown) {
        const QStringList thumbnails = thumbnailsOf(picture(name));
        QVERIFY2(thumbnails.isEmpty() != cached, qPrintable(name + QLatin1Char(' ') + thumbnails.join(QLatin1Char(' '))));
    }
    if (cached)
        return;
    // Nothing else of the album under the cache either (no other name, no temporary file).
    QStringList files;
    for (QDirIterator it(m_cache.path() + QStringLiteral("/thumbnails"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    QCOMPARE(files.size(), 3); // the thumbnails of w01-w03
}

void TestKeptPrivate::cachedThumbnailWaitsForPassword()
{
    openThumbnailPage(QStringLiteral("subject"));
    // Another program made a thumbnail of p04 (in a look of its own, to see where it is shown).
    const QString file = picture(QStringLiteral("p04.jpg"));
    QImage green(64, 48, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    green.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(ThumbnailCache::uriOf(file)));
    green.setText(QStringLiteral("Thumb::MTime"), QString::number(QFileInfo(file).lastModified().toSecsSinceEpoch()));
    const QString thumbnail = ThumbnailCache::thumbnailPath(file, 128);
    QVERIFY(QDir().mkpath(QFileInfo(thumbnail).path()));
    QVERIFY(green.save(thumbnail, "png"));
    const auto greenShown = [this] {
        for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
            const ImageView *view = m_page->Image1().at(i);
            if (view && view->isVisibleTo(m_page) && !view->shownImage().isNull()
                && QColor(view->shownImage().pixel(view->shownImage().width() / 2, view->shownImage().height() / 2)).green() > 150)
                return true;
        }
        return false;
    };

    // The question cancelled: the subject stays closed, its thumbnail unread.
    answerPasswordWith(QString());
    clickNode(QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    QCOMPARE(m_asked, 1);
    QVERIFY(!shownFiles().contains(QStringLiteral("p04.jpg")));
    QVERIFY(!greenShown());
    QVERIFY(!DecodedCache::holds(file));

    // With the password the thumbnail found there is shown.
    answerPasswordWith(QStringLiteral("secret"));
    clickNode(QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    QCOMPARE(m_asked, 2);
    QVERIFY(shownFiles().contains(QStringLiteral("p04.jpg")));
    QVERIFY(greenShown());
}

// ---- memory ---------------------------------------------------------------------------------

void TestKeptPrivate::protectedPicturesForgotten_data()
{
    QTest::addColumn<QString>("change"); // what follows the protected album's page

    QTest::newRow("the page moves to another album") << "page moves";
    QTest::newRow("the passwords are read again") << "passwords read";
    QTest::newRow("a password set on the album shown") << "password set";
}

void TestKeptPrivate::protectedPicturesForgotten()
{
    QFETCH(QString, change);
    openThumbnailPage(QStringLiteral("album"));
    answerPasswordWith(QStringLiteral("secret"));
    const QStringList winter = shownFiles();
    clickNode(QStringLiteral("A%1").arg(m_beach));
    const QStringList beach = shownFiles();
    QCOMPARE(beach.size(), 6);
    DecodedCache::waitForAhead();
    for (const QString &name : beach)
        QVERIFY2(DecodedCache::holds(picture(name)), qPrintable(name));
    // Winter's pictures stay in memory while Beach is shown.
    for (const QString &name : winter)
        QVERIFY2(DecodedCache::holds(picture(name)), qPrintable(name));

    QStringList forgotten = beach;
    if (change == QLatin1String("page moves")) {
        clickNode(QStringLiteral("A%1").arg(m_winter));
        QCOMPARE(shownFiles(), winter);
        // No cell the page no longer shows holds one of Beach's pictures.
        for (const int i : m_page->Image1().indexes()) {
            const ImageView *view = m_page->Image1().at(i);
            if (view && !view->isVisibleTo(m_page))
                QVERIFY2(!beach.contains(QFileInfo(view->fileName()).fileName()), qPrintable(view->fileName()));
        }
    } else if (change == QLatin1String("passwords read")) {
        qint16 status = 0;
        status = qint16(FillPswdList(PageModel().passwords(), FixturePermit()).number());
        QCOMPARE(status, qint16(0));
    } else {
        // The user protects Winter too, from the outline's node: what memory holds of it goes.
        clickNode(QStringLiteral("A%1").arg(m_winter));
        QCOMPARE(shownFiles(), winter);
        SelNodeKey = QStringLiteral("A%1").arg(m_winter);
        DialogDriver driver(QStringLiteral("frmPassword"),
                            {[](QWidget *form) { Control<QLineEdit>(form, QStringLiteral("txtPswd_0"))->setText(QStringLiteral("cold")); },
                             [](QWidget *form) { Control<QLineEdit>(form, QStringLiteral("txtPswd_1"))->setText(QStringLiteral("cold")); },
                             [](QWidget *form) { Control<QPushButton>(form, QStringLiteral("cmdOK"))->click(); }});
        // The picture kept for the next start (of Winter, as it may be) goes too.
        QFile kept(FirstPictureCopy::fileName());
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("Winter's picture") > 0);
        kept.close();
        // And the picture the last exit named for the next start to read before any password
        // is asked: a run killed after the password leaves no name of it.
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPicture"), picture(winter.first()));
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPictureSize"), QStringLiteral("640x480"));
        ShowPasswordDialog(false);
        QVERIFY(driver.done());
        QVERIFY(IsProtected(m_winter, 0));
        QVERIFY(!kept.exists());
        FlushSettings();
        QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPicture")), QString());
        QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPictureSize")), QString());
        forgotten << winter;
    }
    for (const QString &name : forgotten)
        QVERIFY2(!DecodedCache::holds(picture(name)), qPrintable(name));
}

// ---- the next start ---------------------------------------------------------------------

void TestKeptPrivate::firstPictureLeftForNextStart_data()
{
    QTest::addColumn<QString>("protect");
    QTest::addColumn<bool>("left"); // whether the exit leaves the page's first picture

    QTest::newRow("open album") << "" << true;
    // The next start reads it before any password is asked.
    QTest::newRow("protected album, password given") << "album" << false;
}

void TestKeptPrivate::firstPictureLeftForNextStart()
{
    QFETCH(QString, protect);
    QFETCH(bool, left);
    openThumbnailPage(protect, false);
    answerPasswordWith(QStringLiteral("secret"));
    clickNode(QStringLiteral("A%1").arg(m_beach));
    QCOMPARE(shownFiles(), QStringList{QStringLiteral("p01.jpg")});
    const QString before = QStringLiteral("(the last exit's)");
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPicture"), before);
    // The picture the last exit kept of its first picture.
    const QString copy = FirstPictureCopy::fileName();
    QVERIFY(!copy.isEmpty());
    {
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("the last exit's picture");
    }
    m_main->close();
    QTRY_VERIFY(GetSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPicture")) != before);
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPicture")),
             left ? picture(QStringLiteral("p01.jpg")) : QString());
    // No picture of a protected album is kept on the disk for the next start, nor the last
    // exit's picture for a start that will not show it.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    QFile kept(copy);
    QVERIFY(!kept.open(QIODevice::ReadOnly) || kept.readAll() != "the last exit's picture");
    if (!left)
        QVERIFY(!kept.exists());
}

// ---- the settings file ----------------------------------------------------------------------

void TestKeptPrivate::settingsFileIsPrivate_data()
{
    QTest::addColumn<int>("before"); // the settings file's mode before, 0: none there
    QTest::addColumn<int>("umask");

    QTest::newRow("made by the password") << 0 << 022;
    QTest::newRow("made under an open umask") << 0 << 0;
    QTest::newRow("an older file, readable by all") << 0644 << 022;
    QTest::newRow("an older file, writable by all") << 0666 << 0;
}

void TestKeptPrivate::settingsFileIsPrivate()
{
    QFETCH(int, before);
    QFETCH(int, umask);
    const mode_t oldMask = ::umask(mode_t(umask));
    const auto maskBack = qScopeGuard([oldMask] { ::umask(oldMask); });
    QTemporaryDir config;
    QVERIFY(config.isValid());
    SetSettingsFolder(config.path());
    const QString file = config.path() + QStringLiteral("/Vantrel/Vantrel Mnemora V7.0.ini");
    if (before != 0) {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[screensaver]\nssdsplyspeed=3\n");
        old.close();
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(before)) == 0);
    }

    // The user sets the screen saver's password in its dialog.
    {
        frmSSPassword form;
        QTest::keyClicks(Control<QLineEdit>(&form, QStringLiteral("txtNewPswd")), QStringLiteral("kiwi"));
        QTest::keyClicks(Control<QLineEdit>(&form, QStringLiteral("txtNewPswd2")), QStringLiteral("kiwi"));
        Control<QPushButton>(&form, QStringLiteral("cmdOK"))->click();
        QTRY_VERIFY(form.isEnabled()); // its hash made on the password worker
    }
    FlushSettings();
    QVERIFY(PasswordHash::isHash(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSUserPswd"))));
    QCOMPARE(QString::number(modeOf(file), 8), QStringLiteral("600"));
    if (before != 0)
        QCOMPARE(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSDsplySpeed")), QStringLiteral("3"));
    // Saved again later, in a batch on the settings' worker: still the user's alone.
    SaveSettings(QStringLiteral("ScreenSaver"), {{QStringLiteral("SSDsplySpeed"), QStringLiteral("5")}});
    FlushSettings();
    QCOMPARE(QString::number(modeOf(file), 8), QStringLiteral("600"));
    // No other file beside it that others may read.
    for (const QFileInfo &beside : QDir(QFileInfo(file).path()).entryInfoList(QDir::Files | QDir::Hidden))
        QVERIFY2((modeOf(beside.filePath()) & 077) == 0 || beside.fileName().endsWith(QLatin1String(".lock")),
                 qPrintable(beside.fileName()));
    SetSettingsFolder(m_settings->path());
}

QTEST_MAIN(TestKeptPrivate)
#include "tst_keptprivate.moc"
