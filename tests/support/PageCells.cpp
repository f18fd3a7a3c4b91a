/*
 * Lays out the cells of an album page window for tests that reach it from another window. The page
 * reads its rows from the shared PageRows() and AlbumView, so those are filled before
 * ArrangePage() runs. A failed check leaves only this function, so a caller that goes on must look
 * at the test's state itself.
 */
#include "PageCells.h"

#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "viewer/frmPhoto.h"

#include <QTest>

QWidget *NewRealPageWindow()
{
    return NewAlbumPageWindow();
}

void LayOutPageCells(QWidget *page, int cells, std::unique_ptr<AlbumFixture> &fx)
{
    auto *photoPage = qobject_cast<frmPhoto *>(page);
    QVERIFY(photoPage);
    QVERIFY(MainForm);
    // Rows already open with a current photo are kept and fx stays untouched. Otherwise an album
    // of exactly as many pictures as cells is made, so 4 cells get cell0.jpg to cell3.jpg.
    if (!PageRows().RsPhoto || PageRows().RsPhoto->eof()) {
        if (!fx) {
            fx = std::make_unique<AlbumFixture>();
            QVERIFY2(fx->ok(), qPrintable(fx->error()));
        }
        const qint32 album = fx->addAlbum(QStringLiteral("Cells"));
        const qint32 subject = fx->addSubject(album, QStringLiteral("Page"));
        for (int i = 0; i < cells; ++i) {
            const QString name = QStringLiteral("cell%1.jpg").arg(i);
            fx->writePicture(name);
            fx->addPhoto(album, subject, name);
        }
        PhotoPos &pos = AlbumView.Pos;
        pos.SelLevel = QStringLiteral("S");
        pos.SelAlbumID = album;
        pos.SelSubjectID = subject;
        pos.AlbumName = StoredName(QStringLiteral("Cells"));
        pos.SubjectName = StoredName(QStringLiteral("Page"));
        qint16 status = -1;
        status = qint16(get_PhotoRecFiltered(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
        QCOMPARE(status, qint16(0));
    }
    if (page->width() < 640 || page->height() < 480)
        page->resize(qMax(page->width(), 640), qMax(page->height(), 480));
    AlbumView.Pos.GridPerPage = qint16(cells);
    // An action the test has pending is held back during the layout and then put back unchanged.
    const qint16 action = PendingMainAction;
    PendingMainAction = 0;
    photoPage->ArrangePage();
    PendingMainAction = action;
    QCOMPARE(int(AlbumView.PicsPerPage), cells);
    // The page's own step and loader stay still, so the cells keep what the test puts in them.
    for (const char *timer : {"Timer1", "Timer2"})
        Control<FormTimer>(page, QLatin1String(timer))->setEnabled(false);
}
