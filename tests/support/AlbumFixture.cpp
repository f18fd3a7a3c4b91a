/*
 * Builds a throwaway album in a temporary folder, points the shared globals at it and adds rows
 * and files on request. The constructor makes the folders, sets the globals, lays the databases
 * down and opens them, in that order, and an early failure ends it with a text in m_error. The row
 * and file writers report through the same m_error, where a later failure replaces an earlier one,
 * so a test can check ok() once after several calls. Because the globals are shared and the
 * destructor empties them, two fixtures must not be alive together.
 */
#include "AlbumFixture.h"

#include "FixturePermit.h"

#include "data/AccessCommon.h"
#include "data/AlbumCheck.h"
#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtDebug>


AlbumFixture::AlbumFixture(bool open)
{
    if (!m_tmp.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder: ") + m_tmp.errorString();
        return;
    }
    const QString root = m_tmp.path();
    QDir().mkpath(root + QStringLiteral("/settings"));
    QDir().mkpath(root + QStringLiteral("/album"));
    QDir().mkpath(root + QStringLiteral("/temp"));
    SetSettingsFolder(root + QStringLiteral("/settings"));

    AlbumDir = dir();
    DBName = QStringLiteral("PhotoDB.mdb");
    TempDir = root + QStringLiteral("/temp/");
    AlbumView.UserName = QStringLiteral("tester");
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);

    QString reason;
    if (!LayDownDatabases(dir(), reason)) {
        m_error = QStringLiteral("cannot lay the databases down: ") + reason;
        return;
    }
    // AlbumView.DbPhoto is not set by this path, so db() and the add methods can be used only
    // after the test has opened the databases itself.
    if (!open)
        return;

    qint16 errNo = 0;
    QString errMsg;
    OpenDatabases(errNo, errMsg);
    // The album as it is a moment after the start: its check has ended, a sound album has been
    // switched to the write-ahead log and the album's connection has read it since (its log
    // files lie beside it).
    if (errNo == 0) {
        WaitForAlbumCheck();
        try {
            AlbumView.DbPhoto->scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumID"));
        } catch (const DbError &e) {
            m_error = QStringLiteral("the album cannot be read: ") + e.description();
        }
    }
    // A fall back to read-only arrives with errNo 0, so it needs its own test; a fixture that
    // cannot insert rows must not count as ok.
    if (errNo != 0)
        m_error = QStringLiteral("OpenDatabases failed (%1): %2").arg(errNo).arg(errMsg);
    else if (AlbumView.ReadOnlyDB)
        m_error = QStringLiteral("OpenDatabases fell back to read-only: ") + ReadOnlyReason;
}

// The temporary folder is a member and is removed only after this body ends, so the settings are
// written and the connections closed while it still exists.
AlbumFixture::~AlbumFixture()
{
    // Settings saved by windows closed on the way out reach the folder before it goes.
    FlushSettings();
    // Cursors first, so that closing the connections finds no busy statement.
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    // Neither connection is there when the constructor stopped early or was told not to open.
    if (AlbumView.DbPhoto || AlbumView.DbHelp) {
        qint16 errNo = 0;
        QString errMsg;
        CloseDatabases(errNo, errMsg);
    }
    AlbumView = ViewState();
    PageRows() = PageCursors();
    AlbumDir.clear();
    DBName.clear();
    TempDir.clear();
    ReadOnlyReason.clear();
    ScreenSaverRun = false;
    ModalSeam::reset();
}

QString AlbumFixture::dir() const
{
    return m_tmp.path() + QStringLiteral("/album");
}

QString AlbumFixture::path(const QString &relative) const
{
    return dir() + QLatin1Char('/') + relative;
}

Database &AlbumFixture::db()
{
    // Checked in debug builds only; the next line dereferences the pointer in every build.
    Q_ASSERT(AlbumView.DbPhoto);
    return *AlbumView.DbPhoto;
}

namespace {

// Runs one INSERT and returns the new row's number; a failure is recorded, not thrown.
qint32 insertRow(Database &db, const QString &sql, const QVariantList &params, QString &error)
{
    try {
        FixtureExecute(db, sql, params);
        // The number belongs to the connection's latest insert, so it is asked for on the same
        // connection before anything else is inserted.
        return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toInt();
    } catch (const DbError &e) {
        error = QStringLiteral("fixture insert failed (%1): %2").arg(e.number()).arg(e.description());
        qWarning().noquote() << error;
        return 0;
    }
}

} // namespace

qint32 AlbumFixture::addAlbum(const QString &name)
{
    return insertRow(db(), QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES (?)"), {name},
                     m_error);
}

qint32 AlbumFixture::addSubject(qint32 albumID, const QString &subjectName, qint32 defaultPathID)
{
    // The subject row stores the album's name beside its number, so the name is looked up first. A
    // failed lookup returns 0 and inserts nothing.
    QString albumName;
    try {
        albumName = db().scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"),
                                {albumID})
                        .toString();
    } catch (const DbError &e) {
        m_error = QStringLiteral("fixture lookup failed: ") + e.description();
        return 0;
    }
    return insertRow(db(),
                     QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, "
                                    "DefaultPathID) VALUES (?, ?, ?, ?)"),
                     {albumID, albumName, subjectName, defaultPathID}, m_error);
}

qint32 AlbumFixture::addPath(const QString &storedFolder)
{
    return insertRow(db(), QStringLiteral("INSERT INTO PathID (AlbumPath) VALUES (?)"),
                     {storedFolder}, m_error);
}

qint32 AlbumFixture::addPhoto(qint32 albumID, qint32 subjectID, const QString &picName,
                              const QDate &date, const QTime &time, qint32 pathID, qint32 seqNo,
                              const QString &notes)
{
    // Nine columns take eight bound values, because Link_AdrID is a literal 0. The values follow
    // the column order, so notes comes before seqNo, the reverse of the parameter list.
    return insertRow(db(),
                     QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, "
                                    "PicTime, PathID, PicDesc, Link_AdrID, SeqNo) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                     {albumID, subjectID, picName, toStoredValue(date), toStoredValue(time), pathID,
                      notes, seqNo},
                     m_error);
}

QString AlbumFixture::writeFile(const QString &relative, const QByteArray &bytes)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    // A short write counts as a failure too. The path is returned either way, so only ok() tells
    // whether the file is complete.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        m_error = QStringLiteral("cannot write ") + full;
    return full;
}

QString AlbumFixture::writePicture(const QString &relative, int w, int h)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    // A corner mark so that mirrored or rotated copies differ from the original.
    image.setPixelColor(0, 0, QColor(250, 20, 20));
    if (!image.save(full)) // format from the name's extension
        m_error = QStringLiteral("cannot write picture ") + full;
    return full;
}
