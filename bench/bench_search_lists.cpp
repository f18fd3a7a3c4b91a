// Speed of the tree lists under the search filter on a 100,000-photo album database (1,000
// subjects of 100 files, every file with notes as the notes editor stores them, Qt rich text):
// OpenSearchList "AS" and "P" with the notes filter (matched on the notes' plain text), with
// the album-name filter and with the search off, against the same statement matching the raw
// stored text (what a plain instr() over the markup would cost); and the plain-text function
// alone.

#include "BenchAlbum.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "runtime/Global.h"
#include "data/NodeLists.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kAlbums = 10;
constexpr int kSubjectsPerAlbum = 100;
constexpr int kPhotosPerSubject = 100;
constexpr int kPhotos = kAlbums * kSubjectsPerAlbum * kPhotosPerSubject;
constexpr int kRareEvery = 2000; // 1 file in 2,000 holds the rare word

// The count of 12 matters: richNotes() takes its indexes modulo 12 and steps by 5, so a word added
// or removed here means changing both numbers there.
const char *const kWords[] = {"beach", "sunset", "family", "dinner", "mountain", "river",
                              "garden", "birthday", "holiday", "city", "snow", "friends"};

// Notes as QTextDocument::toHtml() writes them.
QString richNotes(int photo)
{
    // Since 5 and 12 share no factor, the 12 steps reach each word exactly once, and the photo
    // number only shifts the starting point. Photo 0 begins beach, river, snow, dinner; photo 1
    // begins at index 7 with birthday, beach, river. Any word of the list is therefore in every
    // note.
    QString body;
    for (int w = 0; w < 12; ++w)
        body += QString::fromLatin1(kWords[(photo * 7 + w * 5) % 12]) + QLatin1Char(' ');
    // Photos 1, 2001, ... 98001 match, 50 in all. As 2,000 photos span 20 subjects, each lands in
    // a different subject, where it is the second photo (p = 1).
    if (photo % kRareEvery == 1)
        body += QStringLiteral("<b>zeppelin</b> ");
    // The arg() call binds to the last literal alone, so the long markup and the body are never
    // searched for placeholders.
    return QStringLiteral(
               "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
               "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n<html><head><meta name=\"qrichtext\" "
               "content=\"1\" /><meta charset=\"utf-8\" /><style type=\"text/css\">\np, li { "
               "white-space: pre-wrap; }\nhr { height: 1px; border-width: 0; }\nli.unchecked::marker "
               "{ content: \"\\2610\"; }\nli.checked::marker { content: \"\\2612\"; }\n</style></head>"
               "<body style=\" font-family:'Sans Serif'; font-size:9pt; font-weight:400; "
               "font-style:normal;\">\n<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; "
               "margin-right:0px; -qt-block-indent:0; text-indent:0px;\">")
        + body + QStringLiteral("photo %1</p></body></html>").arg(photo);
}

void buildDatabase(Database &db)
{
    // One transaction around all the inserts; otherwise SQLite would commit each of the 100,000
    // rows by itself. A DbError on the way skips the commit and ends in main's catch.
    db.beginTransaction();
    int photo = 0;
    for (int a = 0; a < kAlbums; ++a) {
        const QString albumName = QStringLiteral("Album %1").arg(a, 2, 10, QLatin1Char('0'));
        const qint64 albumID = addBenchAlbum(db, albumName);
        for (int s = 0; s < kSubjectsPerAlbum; ++s) {
            const qint64 subjectID =
                addBenchSubject(db, albumID, albumName, QStringLiteral("Subject %1").arg(s, 3, 10, QLatin1Char('0')));
            // The photo number runs on across subjects and albums, which keeps file names unique
            // and spreads the rare word, while p restarts in each subject. Dates thus run from
            // 2000-01-01 (p = 0) to 2000-04-09 (p = 99) in every subject.
            for (int p = 0; p < kPhotosPerSubject; ++p, ++photo)
                db.execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, "
                                          "PicTime, PathID, PicDesc, Link_AdrID, SeqNo) "
                                          "VALUES (?, ?, ?, ?, ?, 1, ?, 0, ?)"),
                           {albumID, subjectID, QStringLiteral("img%1.jpg").arg(photo, 6, 10, QLatin1Char('0')),
                            toStoredValue(QDate(2000, 1, 1).addDays(p)), toStoredValue(QTime(12, p % 60)),
                            richNotes(photo), p + 1});
        }
    }
    db.commit();
}

// The time of the fastest run and the rows that same run read; a time of -1 marks a list that
// could not be opened.
struct Run
{
    double ms = 0;
    int rows = 0;
};

// Best of three runs of one list.
Run timeList(const QString &type, const QString &extra, const QVariantList &params)
{
    // The huge starting time lets the first finished run replace it.
    Run best{1e18, 0};
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        RecordsetPtr rs;
        qint16 err = 0;
        QString msg;
        // The search criteria are not passed here: they come from AlbumView.Filter, which the
        // caller must set beforehand.
        OpenSearchList(err, rs, type, extra, msg, params);
        if (err != 0) {
            fail("OpenSearchList", msg);
            return {-1, 0};
        }
        // Reading to the end is part of the measured time, so work the engine puts off until a row
        // is asked for is counted too.
        int rows = 0;
        for (; !rs->eof(); rs->moveNext())
            ++rows;
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms < best.ms)
            best = {ms, rows};
    }
    return best;
}

// The same "AS" statement with the notes matched on the raw stored text.
Run timeRawNotes(const QString &needle)
{
    Run best{1e18, 0};
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        // EXISTS stops at a subject's first matching photo, so a word found in every note costs
        // one note per subject, while a missing word costs all 100. instr() gives 0 when the text
        // is absent, and lower() on both sides makes the match ignore case for ASCII letters.
        RecordsetPtr rs = AlbumView.DbPhoto->openQuery(
            QStringLiteral("SELECT DISTINCT A.AlbumName, A.SubjectName, A.AlbumID, A.SubjectID "
                           "FROM AlbumSubjectID A WHERE EXISTS (SELECT * FROM Photo C WHERE "
                           "C.AlbumID = A.AlbumID AND C.SubjectID = A.SubjectID AND "
                           "instr(lower(C.PicDesc), lower(?)) > 0) ORDER BY 1, 2"),
            {needle});
        int rows = 0;
        for (; !rs->eof(); rs->moveNext())
            ++rows;
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms < best.ms)
            best = {ms, rows};
    }
    return best;
}

void print(const char *what, const Run &r)
{
    std::printf("  %-58s %8.1f ms  %5d rows\n", what, r.ms, r.rows);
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
        buildDatabase(*AlbumView.DbPhoto);
    } catch (const DbError &e) {
        // The comma operator drops what fail() returns, so the exit code is 1.
        return fail("building the database", e.description()), 1;
    }
    // Photo 1 holds the rare word, so this sample is 16 characters of markup and text longer than
    // a note without it.
    const QString sample = richNotes(1);
    std::printf("database: %d photos in %d subjects, notes of %lld bytes each, built in %.1f s\n",
                kPhotos, kAlbums * kSubjectsPerAlbum, static_cast<long long>(sample.toUtf8().size()),
                build.elapsed() / 1000.0);

    // The plain-text function alone over every stored note.
    {
        // Converted to UTF-8 before the clock starts, so only the plain-text function is timed.
        // Adding up the sizes uses each result and gives the mean length printed below.
        const QByteArray stored = sample.toUtf8();
        QElapsedTimer t;
        t.start();
        qsizetype total = 0;
        for (int i = 0; i < kPhotos; ++i)
            total += NotesPlainTextUtf8(stored).size();
        std::printf("\nNotesPlainTextUtf8 x %d: %.1f ms (%.2f us a note, %lld bytes of text out)\n", kPhotos,
                    t.nsecsElapsed() / 1e6, t.nsecsElapsed() / 1e3 / kPhotos,
                    static_cast<long long>(total / kPhotos));
    }

    // The two placeholders are filled in order from firstSubject, album first, so the text and the
    // list must change together.
    const QString oneSubject = QStringLiteral(" A.AlbumID = ? AND A.SubjectID = ?");
    const QVariantList firstSubject = {1, 1};
    // Set once for all the lists below; the resets of AlbumView.Filter leave it alone.
    AlbumView.Pos.VwSequence = OrderByPicName;

    std::printf("\nOpenSearchList, whole collection (best of 3, rows read to the end):\n");
    AlbumView.Filter = SearchFilter();
    print("\"AS\" search off", timeList(QStringLiteral("AS"), QString(), {}));
    print("\"P\" one subject, search off", timeList(QStringLiteral("P"), oneSubject, firstSubject));

    // Each group starts from a fresh filter, so no criterion of the group before stays switched
    // on.
    AlbumView.Filter = SearchFilter();
    AlbumView.Filter.F_NotesOn = true;
    // The notes hold the word in lower case, so this finds rows only if the match ignores case.
    AlbumView.Filter.F_NoteStr = QStringLiteral("ZEPPELIN");
    print("\"AS\" notes, rare word (every note read)", timeList(QStringLiteral("AS"), QString(), {}));
    print("  same, raw stored text with instr(lower())", timeRawNotes(QStringLiteral("zeppelin")));
    AlbumView.Filter.F_NoteStr = QStringLiteral("Holiday");
    print("\"AS\" notes, common word", timeList(QStringLiteral("AS"), QString(), {}));
    // This text is in the style block of every note but never in its visible words, so the raw
    // statement below finds it in each subject's first photo.
    AlbumView.Filter.F_NoteStr = QStringLiteral("white-space");
    print("\"AS\" notes, a word of the markup only (every note read)",
          timeList(QStringLiteral("AS"), QString(), {}));
    print("  same, raw stored text with instr(lower())", timeRawNotes(QStringLiteral("white-space")));
    AlbumView.Filter.F_NoteStr = QStringLiteral("holiday");
    print("\"P\" one subject, notes", timeList(QStringLiteral("P"), oneSubject, firstSubject));

    AlbumView.Filter = SearchFilter();
    AlbumView.Filter.F_AlbNameOn = true;
    // Of the generated names, only Subject 050 to Subject 059 contain this text when case is
    // ignored: 10 in each album, 100 in all.
    AlbumView.Filter.F_AlbNameStr = QStringLiteral("subject 05");
    print("\"AS\" album-name filter", timeList(QStringLiteral("AS"), QString(), {}));

    AlbumView.Filter = SearchFilter();
    AlbumView.Filter.F_NotesOn = true;
    AlbumView.Filter.F_NoteStr = QStringLiteral("zeppelin");
    AlbumView.Filter.F_DateOn = true;
    // The range covers p = 0 to 60. The photos with the rare word are all dated 2000-01-02, so the
    // dates exclude none of them.
    AlbumView.Filter.F_Sdate = QDate(2000, 1, 1);
    AlbumView.Filter.F_Edate = QDate(2000, 3, 1);
    print("\"AS\" notes and dates", timeList(QStringLiteral("AS"), QString(), {}));

    qint16 err = 0;
    QString msg;
    // Closed here because AlbumView is global and outlives tmp, whose folder is deleted when main
    // returns.
    CloseDatabases(err, msg);
    return 0;
}
