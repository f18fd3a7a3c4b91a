// Adding a large folder through the add dialog, as a user does: the folder opened in the
// dialog's folder list (its files are listed by a worker; the bench waits, the event loop
// running, until the list holds them), "Yes" to link every file, the files added with the
// progress window up. Prints how long the listing and the adding take, the files added per
// second, and the longest stretch the window's thread went without an event-loop turn (a
// zero-interval timer records every turn), so a frozen window shows as a long stretch.
//
//   bench_addmany [files]     (10000 by default)

#include "BenchAlbum.h"
#include "BenchTools.h"

#include "data/Commands.h"
#include "runtime/Global.h"
#include "organise/frmAddPhoto.h"
#include "platform/devices/BrowseLists.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {


// A small real JPEG, written once and copied to every name.
QByteArray smallJpeg()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10000;

    QTemporaryDir tmp;
    if (!openBenchAlbum(tmp))
        return 1;
    const QString folder = tmp.path() + QStringLiteral("/Many");
    QDir().mkpath(folder);
    const QByteArray jpeg = smallJpeg();
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QStringLiteral("/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
            return fail("writing pictures", file.fileName()) ? 0 : 1;
    }

    // The album page the dialog reports to: its command timer, outline and file line.
    QWidget page;
    page.setObjectName(QStringLiteral("frmPhoto"));
    new FormTimer(&page, QStringLiteral("Timer4"));
    auto *outline = new QTreeWidget(&page);
    outline->setObjectName(QStringLiteral("tvPhoto_0"));
    auto *fileLine = new QLineEdit(&page);
    fileLine->setObjectName(QStringLiteral("lblFileName"));
    page.show();
    PhotoForm = &page;
    AlbumView.UserName = QStringLiteral("bench");
    TargetAlbum = QStringLiteral("Trips");
    TargetSubject = QStringLiteral("Many");

    FormMode = DmNormal;
    auto form = std::make_unique<frmAddPhoto>();
    form->show();
    form->Form_Activate();
    auto *dirList = form->findChild<FolderList *>(QStringLiteral("dirList"));
    auto *filList = form->findChild<FileList *>(QStringLiteral("filList"));
    if (!dirList || !filList)
        return fail("add dialog", QStringLiteral("no folder or file list")) ? 0 : 1;

    TurnWatch watch;
    QElapsedTimer clock;

    // Opening the folder lists its files, off the window's thread: until the list has them.
    watch.start();
    clock.start();
    {
        QEventLoop listing;
        QObject::connect(filList, &FileList::Listed, &listing, [&] {
            if (filList->fileCount() == files)
                listing.quit();
        });
        QTimer::singleShot(120000, &listing, &QEventLoop::quit);
        dirList->setPath(folder);
        if (filList->fileCount() != files)
            listing.exec();
    }
    const qint64 listMs = clock.elapsed();
    watch.stop();
    const qint64 listStretch = watch.longestMs();
    if (filList->fileCount() != files)
        return fail("file list", QStringLiteral("%1 of %2 files listed").arg(filList->fileCount()).arg(files)) ? 0 : 1;

    // "Yes" to the question, then the adding with its progress window.
    ModalSeam::reset();
    ModalSeam::queueAnswer(1);
    int progressSeen = 0;
    int lastValue = -1;
    QTimer progressLook;
    progressLook.setInterval(50);
    QObject::connect(&progressLook, &QTimer::timeout, [&] {
        if (auto *progress = form->findChild<QProgressDialog *>(QStringLiteral("AddProgress"))) {
            ++progressSeen;
            lastValue = progress->value();
        }
    });
    progressLook.start();
    watch.start();
    clock.start();
    form->btnOpen_Click();
    const qint64 addMs = clock.elapsed();
    watch.stop();
    progressLook.stop();

    const int added = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt();
    std::printf("files                      %d\n", files);
    std::printf("listing the folder         %lld ms (longest stretch without an event-loop turn %lld ms)\n",
                static_cast<long long>(listMs), static_cast<long long>(listStretch));
    std::printf("adding                     %lld ms, %d rows, %.0f files/s\n", static_cast<long long>(addMs), added,
                addMs > 0 ? added * 1000.0 / double(addMs) : 0.0);
    std::printf("event-loop turns           %lld, longest stretch without one %lld ms\n",
                static_cast<long long>(watch.turns()), static_cast<long long>(watch.longestMs()));
    std::printf("progress window seen       %d times (every 50 ms), last count %d\n", progressSeen, lastValue);
    PhotoForm = nullptr;
    return added == files ? 0 : 1;
}
