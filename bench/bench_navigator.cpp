// Speed of the photo navigator on a 100,000-photo album database (1,000 subjects of 100 files):
// one NavNext step in each order against one step of a plain prepared statement walking the
// same index (every column read, as a cursor step reads its row), the filtered navigator
// stepping from one match to the next when 1 file in 1,000 passes a file-name search, and a
// search that no file passes (the walk runs through every photo) against one SQL query
// applying the same tests.

#include "BenchAlbum.h"

#include "data/AccessCommon.h"
#include "runtime/Global.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "data/NodeLists.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds the test database in one transaction, then times three kinds of walk over it and folds
// every verdict into one flag that becomes the exit code. The stepping helpers return microseconds
// per step and report through a reference how many rows they reached, so a walk that stops early
// fails on its count however fast it was. The filtered parts are driven by the global AlbumView,
// whose Filter and SearchOn are set before the navigator is opened, and they pass the shared
// recordsets of PageRows() to each call.
constexpr int kAlbums = 10;
constexpr int kSubjectsPerAlbum = 100;
constexpr int kPhotosPerSubject = 100;
// Besides sizing the database, this product (10 * 100 * 100 = 100,000) is the row count that each
// full walk must reach.
constexpr int kPhotos = kAlbums * kSubjectsPerAlbum * kPhotosPerSubject;
// A hit is a photo whose running number leaves 500 when divided by this: 500, 1500, up to 99500,
// which makes 100 hits. All of them have p = 0, so each is the first name of its subject, and ten
// subjects lie between one hit and the next.
constexpr int kHitEvery = 1000;

// Errors leave as DbError exceptions, which main catches; the return value is true whenever the
// function returns at all.
bool buildDatabase(Database &db)
{
    // One transaction around all the inserts spares SQLite a commit for each of the 100,000 rows.
    db.beginTransaction();
    int photo = 0;
    for (int a = 0; a < kAlbums; ++a) {
        const QString albumName = QStringLiteral("Album %1").arg(a, 2, 10, QLatin1Char('0'));
        const qint64 albumID = addBenchAlbum(db, albumName);
        for (int s = 0; s < kSubjectsPerAlbum; ++s) {
            const qint64 subjectID =
                addBenchSubject(db, albumID, albumName, QStringLiteral("Subject %1").arg(s, 3, 10, QLatin1Char('0')));
            // The running number photo goes on across subjects while p starts again at 0. The
            // multipliers 37, 53 and 71 share no factor with 100, so each order is a full shuffle
            // without repeats inside a subject: p = 1 gets name number 037, day offset 53 (plus s)
            // and SeqNo 72.
            for (int p = 0; p < kPhotosPerSubject; ++p, ++photo) {
                // Names, dates and numbers in three different orders within the subject.
                const QString name = QStringLiteral("%1%2_%3.jpg")
                                         .arg(photo % kHitEvery == kHitEvery / 2 ? "hit" : "img")
                                         .arg((p * 37) % kPhotosPerSubject, 3, 10, QLatin1Char('0'))
                                         .arg(photo, 6, 10, QLatin1Char('0'));
                const QDate date = QDate(2000, 1, 1).addDays((p * 53) % kPhotosPerSubject + s);
                db.execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, "
                                          "PicTime, PathID, PicDesc, Link_AdrID, SeqNo) "
                                          "VALUES (?, ?, ?, ?, ?, 1, ?, 0, ?)"),
                           {albumID, subjectID, name, toStoredValue(date),
                            toStoredValue(QTime(12, p % 60)), QStringLiteral("notes %1").arg(photo),
                            (p * 71) % kPhotosPerSubject + 1});
            }
        }
    }
    db.commit();
    return true;
}

// The rows of the order straight from SQLite: one plain prepared statement stepping the same
// index through the whole table, every column read into a value, as a cursor step reads its row.
double directStep(sqlite3 *db, int order, int steps, int &visited)
{
    // Indexed by order, so the entries must stay in step with the VwSequence values 0 to 2 that
    // navigatorStep sets. INDEXED BY makes the prepare fail if the index is missing, where SQLite
    // would otherwise quietly choose another plan and spoil the comparison.
    static const char *const sql[] = {
        "SELECT rowid, * FROM Photo INDEXED BY Photo_PicName ORDER BY AlbumID, SubjectID, PicName, rowid",
        "SELECT rowid, * FROM Photo INDEXED BY Photo_PicDate "
        "ORDER BY AlbumID, SubjectID, PicDate, PicTime, PhotoID, rowid",
        "SELECT rowid, * FROM Photo INDEXED BY Photo_SeqNo ORDER BY AlbumID, SubjectID, SeqNo, PhotoID, rowid",
    };
    sqlite3_stmt *st = nullptr;
    // A failed prepare gives -1, which main rejects by its sign; visited is then left as the
    // caller set it.
    if (sqlite3_prepare_v3(db, sql[order], -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        return -1;
    std::vector<QVariant> row;
    visited = 0;
    QElapsedTimer timer;
    // The clock starts after the prepare, so only stepping and reading are measured.
    timer.start();
    // The count is tested first, so once the wanted rows are read no further step is made to find
    // the end of the table.
    while (visited < steps && sqlite3_step(st) == SQLITE_ROW) {
        ++visited;
        const int columns = sqlite3_column_count(st);
        // Sets every column back to an empty value while reusing the vector's storage from row to
        // row.
        row.assign(size_t(columns), QVariant());
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                row[size_t(c)] = QVariant(qint64(sqlite3_column_int64(st, c)));
                break;
            case SQLITE_FLOAT:
                row[size_t(c)] = QVariant(sqlite3_column_double(st, c));
                break;
            case SQLITE_TEXT:
                row[size_t(c)] = QVariant(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c)));
                break;
            default:
                row[size_t(c)] = QVariant();
            }
        }
    }
    // Nanoseconds to microseconds per row; the max keeps an empty result from dividing by zero.
    const double us = double(timer.nsecsElapsed()) / 1000.0 / std::max(visited, 1);
    sqlite3_finalize(st);
    return us;
}

double navigatorStep(int order, int steps, int &visited)
{
    PhotoPos pos;
    pos.SelLevel = QStringLiteral("C");
    pos.VwSequence = static_cast<qint16>(order);
    RecordsetPtr rsAlbum;
    RecordsetPtr rsPhoto;
    StepResult moved = get_PhotoRec(NavOpen, pos, rsAlbum, rsPhoto);
    // The comma drops the value of fail() and returns -1, the same failure mark directStep uses.
    if (moved.failed())
        return fail("NavOpen", moved.text()), -1;
    moved = get_PhotoRec(NavFirst, pos, rsAlbum, rsPhoto);
    if (moved.failed())
        return fail("NavFirst", moved.text()), -1;
    // The first row comes from NavFirst, outside the clock. It counts as visited but not as a
    // step, hence visited - 1 in the average below.
    visited = 1;
    QElapsedTimer timer;
    timer.start();
    // Starting at 1 gives steps - 1 moves, 99,999 for the whole table, so a complete walk ends on
    // the last photo and does not run off it.
    for (int n = 1; n < steps; ++n) {
        if (get_PhotoRec(NavNext, pos, rsAlbum, rsPhoto).failed())
            break;
        ++visited;
    }
    const double us = double(timer.nsecsElapsed()) / 1000.0 / std::max(visited - 1, 1);
    (void)get_PhotoRec(NavClose, pos, rsAlbum, rsPhoto);
    return us;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!openBenchAlbum(tmp))
        return 1;

    QElapsedTimer build;
    build.start();
    try {
        // The builder's result needs no test here because a database error arrives as an
        // exception.
        buildDatabase(*AlbumView.DbPhoto);
    } catch (const DbError &e) {
        return fail("building the database", e.description()), 1;
    }
    std::printf("database: %d photos in %d subjects, built in %.1f s\n", kPhotos,
                kAlbums * kSubjectsPerAlbum, build.elapsed() / 1000.0);

    bool ok = true;
    sqlite3 *db = AlbumView.DbPhoto->handle();
    static const char *const orderNames[] = {"0 names  ", "1 dates  ", "2 numbers"};
    std::printf("\nget_PhotoRec NavNext, level \"C\", whole database (crossings included):\n");
    for (int order = 0; order < 3; ++order) {
        int directRows = 0;
        int navRows = 0;
        directStep(db, order, kPhotos, directRows); // warm the page cache
        const double direct = directStep(db, order, kPhotos, directRows);
        const double nav = navigatorStep(order, kPhotos, navRows);
        const double ratio = nav / direct;
        // The sign tests are needed beside the ratio: if both helpers returned -1 the ratio would
        // be 1.0 and would pass the limit. The row counts catch walks that broke off early.
        const bool pass = nav > 0 && direct > 0 && ratio <= 3.0 && navRows == kPhotos
                          && directRows == kPhotos;
        ok = ok && pass;
        std::printf("  order %s  navigator %6.2f us/step   plain statement %6.2f us/step   ratio %.2f "
                    "(limit 3)  rows %d/%d  %s\n",
                    orderNames[order], nav, direct, ratio, navRows, directRows,
                    pass ? "ok" : "FAIL");
    }

    // Filtered stepping: 1 photo in 1,000 passes the file-name search.
    AlbumView.Filter = SearchFilter();
    AlbumView.Filter.F_PicNameOn = true;
    AlbumView.Filter.F_PicNameStr = QStringLiteral("hit");
    // Stays on for the rest of the run; the searches further down replace only the Filter.
    AlbumView.SearchOn = true;
    PhotoPos pos;
    pos.SelLevel = QStringLiteral("C");
    pos.VwSequence = OrderByPicName;
    qint16 status = 0;
    status = qint16(get_PhotoRecFiltered(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    status = qint16(get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    // Status 0 means that NavFirst landed on a match, which is counted here because the loop
    // counts only the matches after it.
    int matches = status == 0 ? 1 : 0;
    double worst = 0;
    double total = 0; // match to match only: the last call, which runs off the end, is no step
    while (status == 0) {
        QElapsedTimer one;
        one.start();
        status = qint16(get_PhotoRecFiltered(NavNext, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
        const double ms = one.nsecsElapsed() / 1e6;
        // Leaves before the time is added, so the final run past the last match touches neither
        // the mean nor the worst.
        if (status != 0)
            break;
        worst = std::max(worst, ms);
        total += ms;
        ++matches;
    }
    // 100 matches have 99 steps between them; the max covers a walk with one match or none.
    const double mean = total / std::max(matches - 1, 1);
    // The exact count, 100,000 / 1,000 = 100, shows that no match was skipped or met twice on
    // balance; the time limit applies to the slowest single step, not to the mean.
    const bool filterPass = matches == kPhotos / kHitEvery && worst < 50.0;
    ok = ok && filterPass;
    std::printf("\nget_PhotoRecFiltered NavNext, 1 photo in %d passes a file-name search:\n"
                "  %d matches; one match to the next: mean %.2f ms, worst %.2f ms (limit 50 ms)  %s\n",
                kHitEvery, matches, mean, worst, filterPass ? "ok" : "FAIL");

    status = qint16(get_PhotoRecFiltered(NavClose, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());

    // A search that no photo passes: the walk visits all of them and ends at the end.
    std::printf("\nget_PhotoRecFiltered NavFirst, a search no photo passes, against one SQL query with the "
                "same tests:\n");
    // The queries below call mn_contains, which SQLite does not have built in, so this has to come
    // before they are prepared on the same connection.
    RegisterListFunctions(AlbumView.DbPhoto->handle());
    struct NoMatch
    {
        const char *title;
        const char *sql;
    };
    const NoMatch cases[] = {
        {"file name", "SELECT B.PhotoID FROM AlbumSubjectID A, Photo B WHERE B.AlbumID = A.AlbumID "
                      "AND B.SubjectID = A.SubjectID AND mn_contains(B.PicName, ?)"},
        {"album name", "SELECT B.PhotoID FROM AlbumSubjectID A, Photo B WHERE B.AlbumID = A.AlbumID "
                       "AND B.SubjectID = A.SubjectID AND (mn_contains(A.AlbumName, ?) "
                       "OR mn_contains(A.SubjectName, ?))"},
    };
    const QString nothing = QStringLiteral("no such text");
    for (const NoMatch &c : cases) {
        AlbumView.Filter = SearchFilter();
        // The title also selects the search: changing the text "file name" in the table would turn
        // that case into an album-name search.
        const bool byFile = QByteArray(c.title) == "file name";
        AlbumView.Filter.F_PicNameOn = byFile;
        AlbumView.Filter.F_PicNameStr = nothing;
        AlbumView.Filter.F_AlbNameOn = !byFile;
        AlbumView.Filter.F_AlbNameStr = nothing;
        // Starts far above any real time, so the first round always replaces it; the best of three
        // rounds is kept to damp disturbance from other load.
        double walkMs = 1e300;
        qint16 end = 0;
        for (int round = 0; round < 3; ++round) {
            PhotoPos p;
            p.SelLevel = QStringLiteral("C");
            p.VwSequence = OrderByPicName;
            end = qint16(get_PhotoRecFiltered(NavOpen, p, PageRows().RsAlbum, PageRows().RsPhoto).number());
            QElapsedTimer t;
            t.start();
            // With no match to stop at, this single call is the whole walk. Opening and closing
            // stay outside the clock.
            end = qint16(get_PhotoRecFiltered(NavFirst, p, PageRows().RsAlbum, PageRows().RsPhoto).number());
            walkMs = std::min(walkMs, t.nsecsElapsed() / 1e6);
            status = qint16(get_PhotoRecFiltered(NavClose, p, PageRows().RsAlbum, PageRows().RsPhoto).number());
        }
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db, c.sql, -1, &q, nullptr);
        // Declared outside the rounds because SQLITE_STATIC tells SQLite not to copy the bytes:
        // they must stay unchanged while they are bound.
        const QByteArray needle = nothing.toUtf8();
        double sqlMs = 1e300;
        int sqlRows = 0;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer t;
            t.start();
            // Parameters count from 1. The file-name query has one and the album-name query two,
            // and each gets the same text.
            for (int i = 1; i <= sqlite3_bind_parameter_count(q); ++i)
                sqlite3_bind_text(q, i, needle.constData(), int(needle.size()), SQLITE_STATIC);
            sqlRows = 0;
            while (sqlite3_step(q) == SQLITE_ROW)
                ++sqlRows;
            // The statement must be reset before the next round can bind to it and run it again.
            sqlite3_reset(q);
            sqlMs = std::min(sqlMs, t.nsecsElapsed() / 1e6);
        }
        sqlite3_finalize(q);
        const double ratio = walkMs / sqlMs;
        // Both sides must agree that nothing matches, the walk by ending with NavAtEnd and the
        // query by returning no row. "OVER" also makes the program's exit code 1.
        const bool pass = end == NavAtEnd && sqlRows == 0 && ratio <= 3.0;
        ok = ok && pass;
        // Milliseconds times 1000 over the photo count gives microseconds per photo: a walk of 100
        // ms is 1.00 us.
        std::printf("  %-10s navigator %7.1f ms (%.2f us/photo, ends %d)   SQL query %7.1f ms   ratio %.2f "
                    "(goal 3)  %s\n",
                    c.title, walkMs, walkMs * 1000.0 / kPhotos, end, sqlMs, ratio, pass ? "ok" : "OVER");
    }
    std::printf("    SQL: %s\n", cases[0].sql);

    // The shared recordsets are let go before the databases they were read from are closed.
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    qint16 errNo = 0;
    QString errMsg;
    CloseDatabases(errNo, errMsg);
    return ok ? 0 : 1;
}
