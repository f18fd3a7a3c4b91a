// Find on a million-photo album against a 2,000-photo one, for a match in the same place: both
// albums as the start benchmark lays them down (subjects of 100 files, albums of 100 subjects,
// files named img0000000.jpg on), the search on the photo name "img0000042" (one file of the
// first subject in both). Timed on the window's thread, each step as the program takes it:
//  - the Find button of the search dialog (its check that the search finds anything);
//  - the outline's collection under the search as the page fills it (FillSearchTreeAside, read
//    on a worker in a large album, else FillTree): what the user sees, from the Find button's
//    click to the first hit listed and to the whole list listed (wall time), and the window
//    thread's own processor time for the outline in between (the goal: small at both sizes);
//  - the same collection read whole on the window's thread (FillTree), as every album was before;
//  - the first hit's subject opened for the page (the navigator's first file under the search).
// Prints the medians of several runs for each album and the ratio of the large album's to the
// small one's; the goal for the Find button: at most 1.2x (a match in the same place costs the
// same). Leaves out: painting, the dialog's own opening, the page's pictures (none exist).
//
//   bench_find [runs]

#include "BenchStart.h"
#include "BenchTools.h"
#include "ThreadClock.h"

#include "data/AlbumRows.h"
#include "data/Navigator.h"
#include "data/NodeLists.h"
#include "organise/frmSearch.h"
#include "runtime/AlbumTreeState.h"
#include "tree/SubTreeView.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Times
{
    std::vector<double> find, tree, open, firstShown, wholeShown, ownCpu;
    int subjects = 0;
};

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool timeFind(StartAlbum &album, int runs, Times &times)
{
    AlbumDir = album.folder.path();
    DBName = QStringLiteral("PhotoDB.mdb");
    TempDir = album.folder.path() + QLatin1Char('/');
    SetSettingsFolder(album.settings.path());
    qint16 status = 0;
    QString message;
    OpenDatabases(status, message);
    if (status != 0)
        return fail("OpenDatabases", message);
    QTreeWidget tree;
    for (int run = 0; run < runs; ++run) {
        ClearSearch();
        frmSearch dialog;
        dialog.findChild<QCheckBox *>(QStringLiteral("chkPicName"))->setChecked(true);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtPicNameStr"))->setText(QStringLiteral("img0000042"));
        QElapsedTimer clock;
        clock.start();
        dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        times.find.push_back(clock.nsecsElapsed() / 1e6);
        if (dialog.result() != QDialog::Accepted || !AlbumView.SearchOn)
            return fail("find", QStringLiteral("the search found nothing"));
        // The outline as the page fills it, timed from the Find button's click.
        {
            qint64 first = -1;
            qint64 whole = -1;
            const qint64 cpuBefore = ThreadClock::cpuNs();
            const bool aside = FillSearchTreeAside(&tree, [&](bool all) {
                if (first < 0)
                    first = clock.nsecsElapsed();
                if (all)
                    whole = clock.nsecsElapsed();
            });
            if (!aside) {
                FillTree(&tree, QStringLiteral("AS"), QString(), nullptr);
                first = whole = clock.nsecsElapsed();
            }
            const qint64 cpuFilled = ThreadClock::cpuNs() - cpuBefore;
            // The waiting loop's own looks are not the outline's: its processor time is taken
            // by the pieces' arrivals alone.
            qint64 arrivals = 0;
            if (aside) {
                QEventLoop loop;
                while (whole < 0) {
                    const qint64 before = ThreadClock::cpuNs();
                    loop.processEvents(QEventLoop::WaitForMoreEvents);
                    arrivals += ThreadClock::cpuNs() - before;
                }
            }
            times.firstShown.push_back(first / 1e6);
            times.wholeShown.push_back(whole / 1e6);
            times.ownCpu.push_back((cpuFilled + arrivals) / 1e6);
        }
        clock.restart();
        FillTree(&tree, QStringLiteral("AS"), QString(), nullptr);
        times.tree.push_back(clock.nsecsElapsed() / 1e6);
        times.subjects = 0;
        for (QTreeWidgetItem *node : TreeNodes(&tree)) {
            if (NodeTag(node).startsWith(QLatin1Char('S')))
                ++times.subjects;
        }
        PhotoPos &pos = AlbumView.Pos;
        pos.SelLevel = QStringLiteral("S");
        pos.SelAlbumID = 1;
        pos.SelSubjectID = 1;
        pos.AlbumName = StoredName(QStringLiteral("Album 0000"));
        pos.SubjectName = StoredName(QStringLiteral("Subject 00000"));
        clock.restart();
        const StepResult opened = get_PhotoRecFiltered(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto);
        times.open.push_back(clock.nsecsElapsed() / 1e6);
        if (opened.failed() || !PageRows().RsPhoto || PageRows().RsPhoto->eof())
            return fail("open", QStringLiteral("the first hit's subject did not open"));
    }
    ClearSearch();
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    CloseDatabases(status, message);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    TwipsPerPixel = 15;
    StartAlbum small;
    StartAlbum large;
    std::printf("Making albums of 2,000 and 1,000,000 photos ...\n");
    std::fflush(stdout);
    if (!buildStartAlbum(small, 2000) || !buildStartAlbum(large, 1000000))
        return 1;
    Times smallTimes;
    Times largeTimes;
    if (!timeFind(small, runs, smallTimes) || !timeFind(large, runs, largeTimes))
        return 1;
    std::printf("Find \"img0000042\" (one file of the first subject), medians of %d runs, ms:\n", runs);
    std::printf("%-44s %12s %14s %8s\n", "", "2,000 photos", "1,000,000", "ratio");
    const auto row = [](const char *what, const std::vector<double> &a, const std::vector<double> &b, const char *goal) {
        std::printf("%-44s %12.2f %14.2f %8.2f %s\n", what, medianOf(a), medianOf(b), medianOf(b) / std::max(0.01, medianOf(a)),
                    goal);
    };
    row("the Find button (does the search find any?)", smallTimes.find, largeTimes.find, "(goal <= 1.2)");
    row("Find clicked -> first hit listed (wall)", smallTimes.firstShown, largeTimes.firstShown, "");
    row("Find clicked -> whole list listed (wall)", smallTimes.wholeShown, largeTimes.wholeShown, "");
    row("window thread's processor time, the outline", smallTimes.ownCpu, largeTimes.ownCpu, "");
    row("the list read whole on the window's thread", smallTimes.tree, largeTimes.tree, "");
    row("the first hit's subject opened", smallTimes.open, largeTimes.open, "");
    std::printf("Subjects listed: %d and %d\n", smallTimes.subjects, largeTimes.subjects);
    return 0;
}
