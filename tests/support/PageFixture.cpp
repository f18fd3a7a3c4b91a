/*
 * Carries a page test from clean globals to a loaded page window and back. The tests and the page
 * share state through AlbumView and PageRows(): the album and view are set first, the navigator
 * then fills the recordsets, and bookmarks mark where the page starts. The window is opened on
 * that state, and its two timers are fired by hand, so page steps happen when the test asks for
 * them. Steps that build on earlier ones return at once after a failure, since a failed QVERIFY
 * leaves only the function it stands in.
 */
#include "PageFixture.h"

#include "CurrentItemWrites.h"
#include "FormTesting.h"
#include "ViewLoads.h"
#include "WindowHookDoubles.h"
#include "data/AlbumPageModel.h"

#include "runtime/Global.h"
#include "data/Navigator.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "viewer/frmPhoto.h"

#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTest>

// The order matters: globals are reset before anything is set on them, and the settings folder is
// in place before the main window is made.
void PageFixture::startPageTest()
{
    ResetForTest();
    ModalSeam::setAutoAnswer(true, 1);
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    SetSettingsFolder(m_settings->path());
    TwipsPerPixel = 15;
    RecordWindowHooks();
    SetScreenBusy(false);
    frmPhoto::displayColours = [] { return 16777216; };
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
    m_main->setFirstTimeMDI(false);
}

void PageFixture::setCellDefaults()
{
    AlbumView.PresetCell = -1;
    AlbumView.ImgColorMode = 2;
}

// Takes things down in the reverse of their use: the global window pointers are cleared before the
// windows go, the recordsets are released before the album they read, and the settings folder is
// removed last. It also copes with a start that failed halfway, as resetting an empty pointer does
// nothing.
void PageFixture::endPageTest()
{
    PhotoForm = nullptr;
    MainForm = nullptr;
    m_main.reset(); // takes the page window along
    m_page = nullptr;
    m_sub = nullptr;
    PageRows().RsPhoto.reset();
    PageRows().RsAlbum.reset();
    m_fx.reset();
    m_album = 0;
    m_path = 0;
    m_subjects.clear();
    frmPhoto::displayColours = {};
    RestoreWindowHooks();
    SetScreenBusy(false);
    ResetGlobals();
    ModalSeam::reset();
    m_settings.reset();
}

void PageFixture::makeAlbumFolder()
{
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
}

// The folder is put straight before the file name, so it must end in a slash. The view is chosen
// by names here; SelAlbumID and SelSubjectID are not set, unlike in viewSubject.
void PageFixture::addBeach(const BeachAlbum &album)
{
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    m_album = m_fx->addAlbum(QStringLiteral("Beach"));
    const bool filed = !album.folder.isEmpty();
    m_path = filed ? m_fx->addPath(album.folder) : 0;
    // Counts on across subjects: with 2 subjects of 3 rows, S1 gets p01.jpg to p03.jpg and S2 gets
    // p04.jpg to p06.jpg, which keeps the names unique in the one folder.
    int number = 0;
    for (int s = 1; s <= album.subjects; ++s) {
        const qint32 subject = m_fx->addSubject(m_album, QStringLiteral("S%1").arg(s), m_path);
        m_subjects << subject;
        for (int p = 1; p <= album.rows; ++p) {
            const QString name = QStringLiteral("p%1.jpg").arg(++number, 2, 10, QLatin1Char('0'));
            m_fx->writePicture(album.folder + name, album.width, album.height);
            m_fx->addPhoto(m_album, subject, name, QDate(2004, 3, 5), QTime(12, 0), m_path, filed ? number : 0);
        }
    }
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = album.level;
    pos.AlbumName = StoredName(QStringLiteral("Beach"));
    pos.SubjectName = StoredName(QStringLiteral("S1"));
    pos.VwSequence = OrderByPicName;
    if (album.fitted) {
        pos.VwFitting = 1;
        AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
    }
}

// Writes into Pics/ whatever folder the album was given, and needs m_fx. The red of the sky is 30
// + 40 * i, 70 for the first picture and 230 for the fifth; a sixth would pass the 255 a colour
// part can hold.
void PageFixture::paintBeachPictures(int count)
{
    for (int i = 1; i <= count; ++i) {
        // A new QImage holds undefined pixels; the two fills below, 300 and 180 rows high, cover
        // all 480.
        QImage picture(640, 480, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, 300);
        sky.setColorAt(0, QColor(30 + 40 * i, 100, 200));
        sky.setColorAt(1, QColor(200, 220, 255));
        painter.fillRect(0, 0, 640, 300, sky);
        painter.fillRect(0, 300, 640, 180, QColor(230, 200, 140));
        painter.setBrush(QColor(255, 200, 0));
        painter.drawEllipse(QPoint(120 * i, 120), 50, 50);
        painter.end();
        QVERIFY(picture.save(m_fx->path(QStringLiteral("Pics/p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), "JPG", 90));
    }
}

// Sets the view only. The rows follow when openNavigator is called.
void PageFixture::viewSubject(const QString &album, const QString &subject, qint32 albumID, qint32 subjectID)
{
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("S");
    pos.AlbumName = StoredName(album);
    pos.SubjectName = StoredName(subject);
    pos.SelAlbumID = albumID;
    pos.SelSubjectID = subjectID;
    pos.VwSequence = OrderByPicName;
    pos.VwFitting = 1;
    SetViewCurrent(AlbumView.CurAlbumName, album);
    SetViewCurrent(AlbumView.CurSubjectName, subject);
}

void PageFixture::openNavigator()
{
    if (QTest::currentTestFailed())
        return;
    qint16 status = -1;
    status = qint16(get_PhotoRecFiltered(NavOpen, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    QCOMPARE(status, qint16(0));
}

// Goes to the first row and then takes n - 1 steps, so n = 3 means two NavNext calls. A step that
// returns a status other than 0 fails the test before any bookmark is set.
void PageFixture::pageStartsAt(int n)
{
    if (QTest::currentTestFailed())
        return;
    qint16 status = -1;
    PhotoPos &pos = AlbumView.Pos;
    status = qint16(get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    QCOMPARE(status, qint16(0));
    for (int i = 1; i < n; ++i) {
        status = qint16(get_PhotoRecFiltered(NavNext, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
        QCOMPARE(status, qint16(0));
    }
    markPageStart();
}

void PageFixture::markPageStart()
{
    if (QTest::currentTestFailed())
        return;
    // The page's start and its current place get the same bookmarks, so both begin on the same
    // photo. Both recordsets must be open here.
    PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
    PageRows().BmPhoto = PageRows().BmPhotoPage;
    PageRows().BmAlbum = PageRows().BmAlbumPage;
}

// The main window is shown first so the page is fitted to its real size, and PhotoForm is set
// before FitPhotoWindow runs. The pending action is non-zero only during that fitting and is 0
// again when the page is shown.
void PageFixture::showPageWindow(QSize size)
{
    m_main->resize(size);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_page = qobject_cast<frmPhoto *>(NewAlbumPageWindow());
    QVERIFY(m_page);
    m_sub = m_main->mdiArea()->addSubWindow(m_page, Qt::FramelessWindowHint);
    PhotoForm = m_page;
    PendingMainAction = -99;
    m_main->FitPhotoWindow();
    PendingMainAction = 0;
    m_sub->show();
    QVERIFY(m_page->loaded());
}

void PageFixture::openPageWindow(qint16 perPage, QSize size, Layout layout)
{
    // Set before the window is made, so the page already loads with this number of cells.
    AlbumView.Pos.GridPerPage = perPage;
    showPageWindow(size);
    if (QTest::currentTestFailed())
        return;
    // As the first page step after the start lays the page out, with its file line.
    if (layout == Layout::Arranged)
        m_page->ArrangePage();
    AlbumView.Pos.RelayoutNeeded = false;
    timer(QStringLiteral("Timer1"))->setEnabled(false);
    timer(QStringLiteral("Timer1"))->setInterval(1);
    timer(QStringLiteral("Timer2"))->setEnabled(false);
}

// The command must be posted before Timer1 fires, as the step runs within this call. The last
// check fails when the loader is still running after maxTicks ticks.
void PageFixture::runPage(qint16 command, LoaderStart start, int maxTicks)
{
    if (QTest::currentTestFailed())
        return;
    AlbumView.Pos.PageCmd = command;
    timer(QStringLiteral("Timer1"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    if (start == LoaderStart::Checked)
        QVERIFY(timer(QStringLiteral("Timer2"))->isEnabled());
    loadToEnd(maxTicks);
    QVERIFY(!timer(QStringLiteral("Timer2"))->isEnabled());
}

// Relies on a tick of the loader disabling Timer2 when no work is left; maxTicks ends the loop if
// that does not happen. A return of maxTicks alone does not tell the two apart, so look at the
// timer as well.
int PageFixture::loadToEnd(int maxTicks)
{
    int ticks = 0;
    while (timer(QStringLiteral("Timer2"))->isEnabled() && ticks < maxTicks) {
        FireTimer(m_page, QStringLiteral("Timer2"));
        ++ticks;
    }
    return ticks;
}

// waitMs counts for each cell in turn, so 4 cells at 60000 may take up to four minutes. The first
// cell that does not settle ends the wait.
bool PageFixture::cellsSettled(int waitMs)
{
    for (const int cell : m_page->Image1().indexes()) {
        if (!waitLoadSettled(*m_page->Image1().at(cell), waitMs))
            return false;
    }
    return true;
}

QString PageFixture::currentPhoto() const
{
    const RecordsetPtr &rs = PageRows().RsPhoto;
    if (!rs || rs->eof() || rs->bof())
        return QStringLiteral("none");
    return rs->field(QStringLiteral("PicName")).toString();
}

FormTimer *PageFixture::timer(const QString &name) const
{
    return Control<FormTimer>(m_page, name);
}

QLineEdit *PageFixture::fileLine() const
{
    return Control<QLineEdit>(m_page, QStringLiteral("lblFileName"));
}
