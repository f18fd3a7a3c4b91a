#pragma once

// A temporary album folder for tests: settings in a folder of their own, both databases laid
// down and opened through OpenDatabases, the shared globals pointed at it, every modal box
// answered automatically. Rows are added with plain SQL so fixtures need no routine under test.

#include "WriteProtected.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <QTime>

// The bytes of a file that its name's kind takes by its first bytes, then text: an export
// copies only files whose content is of the kind their names say.
inline QByteArray JpegBytes(const QByteArray &text)
{
    return QByteArray("\xFF\xD8\xFF", 3) + text;
}
inline QByteArray MpegBytes(const QByteArray &text)
{
    return QByteArray("\x00\x00\x01\xBA", 4) + text;
}

class AlbumFixture
{
public:
    // open = false lays the databases down without opening them.
    explicit AlbumFixture(bool open = true);
    ~AlbumFixture();

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString dir() const;             // the album folder, without a trailing separator
    QString path(const QString &relative) const;
    Database &db();                  // AlbumView.DbPhoto

    qint32 addAlbum(const QString &name);
    qint32 addSubject(qint32 albumID, const QString &subjectName, qint32 defaultPathID = 0);
    qint32 addPath(const QString &storedFolder);
    qint32 addPhoto(qint32 albumID, qint32 subjectID, const QString &picName,
                    const QDate &date = QDate(2004, 3, 5), const QTime &time = QTime(12, 0),
                    qint32 pathID = 0, qint32 seqNo = 0, const QString &notes = QString());
    // Writes a small real file (relative to the album folder, folders made as needed).
    QString writeFile(const QString &relative, const QByteArray &bytes = "x");
    // Writes a tiny real picture.
    QString writePicture(const QString &relative, int w = 8, int h = 6);

private:
    QTemporaryDir m_tmp;
    QString m_error;
};
