#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "data/DataHooks.h"
#include "data/TextsAndPaths.h"

#include <QCoreApplication>
#include <QStringList>

// Brings an album database of an older release up to the current schema. Each block is
// guarded by a probe on the table it creates; every statement of a block may fail harmlessly
// (the piece is already there), so a block can run again on a database that has some of it.

namespace {

const QString BackFillText = QStringLiteral(
    "The Sequence Number will be assigned to each photo. Please press OK and wait until it finished ...");

// The platform's own box with a lone OK button, under the application's title.
void notice(const QString &text)
{
    DataHooks::SystemMessage(text, 1, DataHooks::MainWindow());
}

qint16 exec(const QString &sql, QString &ErrMsg, const QVariantList &params = {})
{
    qint16 status = 0;
    ExecuteSQL(status, sql, ErrMsg, params);
    return status;
}

// True when the block guarded by this table has to run: the table is missing, or forced.
// A probe that fails for another reason (a locked table, say) skips the block.
bool blockDue(const QString &table, bool force, QString &ErrMsg)
{
    qint16 status = 0;
    RecordsetPtr probe;
    OpenSQLRecordset(status, QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(table), probe, ErrMsg);
    probe.reset();
    if (force)
        return true;
    if (status == 0)
        return false;
    return status == DbErr::TableNotFound || ErrMsg.contains(QLatin1String("cannot find"));
}

void blockSharedFolders(QString &ErrMsg)
{
    exec(QStringLiteral("CREATE TABLE SharedFolders (AlbumID INTEGER NOT NULL, SubjectID INTEGER NOT NULL, "
                        "AdrID INTEGER NOT NULL, AccessCode TEXT(20), VisitedDate DATETIME, "
                        "TotalFiles INTEGER, TotalOut INTEGER, ShareFlag2 BOOLEAN)"),
         ErrMsg);
    exec(QStringLiteral("CREATE UNIQUE INDEX SharedFolders_PrimaryKey ON SharedFolders (AlbumID, SubjectID, AdrID)"),
         ErrMsg);
    exec(QStringLiteral("CREATE TABLE Download_Log (LogDate DATETIME, AlbumName TEXT(64) NOT NULL COLLATE NOCASE, "
                        "SubjectName TEXT(64) COLLATE NOCASE, TotalFiles INTEGER, TotalIn INTEGER)"),
         ErrMsg);
    exec(QStringLiteral("CREATE INDEX Download_Log_Keys ON Download_Log (AlbumName)"), ErrMsg);
    exec(QStringLiteral("CREATE INDEX Photo_SeqNo ON Photo (AlbumID, SubjectID, SeqNo, PhotoID)"), ErrMsg);
    exec(QStringLiteral("ALTER TABLE Address ADD COLUMN Company TEXT(50) COLLATE NOCASE"), ErrMsg);
}

void blockPagewright(QString &ErrMsg)
{
    exec(QStringLiteral("CREATE TABLE PagewrightProfile (ProfileID INTEGER NOT NULL, WebsiteTitle TEXT(100), "
                        "LogoPath TEXT(255), Website TEXT(255), Frame1Per SMALLINT, Frame2Per SMALLINT, "
                        "Title1 TEXT(50), Company1 TEXT(128), WorkNo1 TEXT(50), FaxNo1 TEXT(50), "
                        "Email1 TEXT(128), Addr11 TEXT(250), Addr12 TEXT(150), Title2 TEXT(50), "
                        "Company2 TEXT(128), WorkNo2 TEXT(50), FaxNo2 TEXT(50), Email2 TEXT(128), "
                        "Addr21 TEXT(250), Addr22 TEXT(150))"),
         ErrMsg);
    exec(QStringLiteral("CREATE UNIQUE INDEX PagewrightProfile_PrimaryKey ON PagewrightProfile (ProfileID)"),
         ErrMsg);
}

void blockProtection(QString &ErrMsg)
{
    exec(QStringLiteral("CREATE TABLE ProtectedAlbumSubject (AlbumID INTEGER, SubjectID INTEGER, Password TEXT(15))"),
         ErrMsg);
    exec(QStringLiteral("ALTER TABLE Photo ADD COLUMN Playspeed INTEGER"), ErrMsg);
    exec(QStringLiteral("ALTER TABLE Photo ADD COLUMN BGMusicFile TEXT(255)"), ErrMsg);
    exec(QStringLiteral("ALTER TABLE CutCopyPhoto ADD COLUMN SeqNo INTEGER"), ErrMsg);
    exec(QStringLiteral("ALTER TABLE CutCopyPhoto ADD COLUMN Playspeed INTEGER"), ErrMsg);
    exec(QStringLiteral("ALTER TABLE CutCopyPhoto ADD COLUMN BGMusicFile TEXT(255)"), ErrMsg);
    exec(QStringLiteral("DROP INDEX CutCopyPhoto_PrimaryKey"), ErrMsg);
    exec(QStringLiteral("CREATE UNIQUE INDEX CutCopyPhoto_PrimaryKey ON CutCopyPhoto "
                        "(UserName, AlbumID, SubjectID, PicName)"),
         ErrMsg);
}

// Numbers every file whose SeqNo is 0, in album, subject and file order; an empty SeqNo is
// not 0 and stays empty. Runs inside the transaction that made table IDs (see blockIDs).
void backFill(QString &ErrMsg, const ChangePermit &)
{
    qint16 status = 0;
    RecordsetPtr rs;
    OpenSQLRecordset(status,
                     QStringLiteral("SELECT PhotoID, SeqNo FROM Photo ORDER BY AlbumID, SubjectID, PhotoID"),
                     rs, ErrMsg);
    if (status != 0 || !rs)
        throw DbError(status, ErrMsg); // the upgrade's one error that reaches its caller

    for (; !rs->eof(); rs->moveNext()) {
        const QVariant seq = rs->field(QStringLiteral("SeqNo"));
        if (seq.isNull() || seq.toLongLong() != 0)
            continue;
        qint32 seqNo = 0;
        NextSeqNo(status, seqNo, ErrMsg);
        if (status == 0) {
            status = exec(QStringLiteral("UPDATE Photo SET SeqNo = ? WHERE PhotoID = ?"), ErrMsg,
                          {seqNo, rs->field(QStringLiteral("PhotoID"))});
        }
        if (status != 0) {
            // Rows numbered so far keep their numbers; the rest keep 0.
            notice(ErrMsg);
            return;
        }
    }
}

const QString BackFillFailedText = QStringLiteral(
    "The Sequence Numbers could not be saved: %1\n\nThey will be assigned the next time the album is opened.");

void blockIDs(bool force, QString &ErrMsg, const ChangePermit &permit)
{
    // Without force, table IDs, its counter and the numbers of the back-fill are stored
    // together: when they cannot be (another program holds the file past the busy timeout),
    // none is, so the next opening finds no table IDs and numbers the files then. The notice
    // comes first, so that no write lock is held while it is up.
    Database *db = AlbumView.DbPhoto.get();
    bool ownTransaction = false;
    if (!force) {
        notice(BackFillText);
        if (db && !db->inTransaction()) {
            try {
                db->beginTransaction();
                ownTransaction = true;
            } catch (const DbError &) {
                // Work without one, statement by statement.
            }
        }
    }
    auto rollBack = [&] {
        if (!ownTransaction)
            return;
        ownTransaction = false;
        try {
            db->rollback();
        } catch (const DbError &) {
        }
    };

    try {
        qint16 status = exec(QStringLiteral("CREATE TABLE IDs (KeyName TEXT(20), NextID INTEGER)"), ErrMsg);
        if (status == DbNotFound)
            status = 0;
        if (status == 0) {
            status = exec(QStringLiteral("INSERT INTO IDs VALUES (?, ?)"), ErrMsg,
                          {QStringLiteral("Next_Seq_No"), 1});
            if (status == DbNotFound)
                status = 0;
        }
        if (status == 0 && !force)
            backFill(ErrMsg, permit);
    } catch (...) {
        rollBack();
        throw;
    }
    if (ownTransaction) {
        try {
            db->commit();
            ownTransaction = false;
        } catch (const DbError &e) {
            rollBack();
            notice(BackFillFailedText.arg(e.description()));
        }
    }
    // Same column as Playspeed (names compare without case): passes over when block 3 added it.
    exec(QStringLiteral("ALTER TABLE Photo ADD COLUMN PlaySpeed SMALLINT"), ErrMsg);
    exec(QStringLiteral("ALTER TABLE Photo ADD COLUMN BGMusicFile TEXT(255)"), ErrMsg);
}

// Cut, copy, paste and export name the price columns in every mode, so they are added to an
// older database whatever the mode; only the sales block sets empty prices to 0.
void addPriceColumns(QString &ErrMsg)
{
    Database *db = AlbumView.DbPhoto.get();
    if (!db)
        return;
    for (const QString &table : {QStringLiteral("CutCopyPhoto"), QStringLiteral("Photo")}) {
        for (const QString &column : {QStringLiteral("UnitPrice"), QStringLiteral("SalesPrice")}) {
            bool present = true;
            try {
                present = db->columnExists(table, column);
            } catch (const DbError &) {
            }
            if (!present)
                exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 REAL").arg(table, column), ErrMsg);
        }
    }
}

QStringList pagewrightSalesColumns()
{
    QStringList cols = {QStringLiteral("PayPal_Acct TEXT(50)"), QStringLiteral("EnableSales TEXT(1)"),
                        QStringLiteral("EnableCompany TEXT(1)")};
    for (int n = 0; n <= 9; ++n) {
        cols << QStringLiteral("ssBgColor%1 TEXT(120)").arg(n) << QStringLiteral("ssPattern%1 TEXT(120)").arg(n)
             << QStringLiteral("ssOpt%1 TEXT(1)").arg(n);
    }
    cols << QStringLiteral("ssBgColor10 TEXT(120)") << QStringLiteral("ssBgColor11 TEXT(120)")
         << QStringLiteral("ssSellStyle SMALLINT");
    for (int n = 0; n <= 12; ++n)
        cols << QStringLiteral("ssFontColor%1 INTEGER").arg(n);
    cols << QStringLiteral("ssBorderWidth REAL") << QStringLiteral("ssTopBarHeight REAL")
         << QStringLiteral("ssDisplayFN TEXT(1)");
    for (int n = 0; n <= 2; ++n)
        cols << QStringLiteral("ssTextDecoration%1 TEXT(20)").arg(n);
    for (int n = 0; n <= 2; ++n)
        cols << QStringLiteral("ssFontWeight%1 TEXT(20)").arg(n);
    cols << QStringLiteral("ssDisplayCompany TEXT(1)") << QStringLiteral("ssQtyDropDown TEXT(1)")
         << QStringLiteral("ssPayPalSite TEXT(50)") << QStringLiteral("ssPayPalCurr TEXT(5)")
         << QStringLiteral("ssDisplaySideCart TEXT(1)") << QStringLiteral("ssSideCartPosition TEXT(1)")
         << QStringLiteral("ssShippingFee REAL") << QStringLiteral("ssBorderStyle TEXT(1)")
         << QStringLiteral("ssTextFontSize0 TEXT(5)") << QStringLiteral("ssTextFontSize1 TEXT(5)")
         << QStringLiteral("ssBorderColor1 INTEGER") << QStringLiteral("ssTocMusicOption TEXT(1)")
         << QStringLiteral("ssTocMusicPlayerShow TEXT(1)") << QStringLiteral("ssTocMenuStyle TEXT(1)")
         << QStringLiteral("ssTocMusic1 TEXT(60)") << QStringLiteral("ssTocMusicVideoMute TEXT(1)")
         << QStringLiteral("ssGenAlbumFlag TEXT(1)") << QStringLiteral("ssGenAlbumID INTEGER")
         << QStringLiteral("ssGenAlbumSubject TEXT") << QStringLiteral("ssGenAlbumS_List TEXT")
         << QStringLiteral("ssGenOrder TEXT(1)") << QStringLiteral("ssResizeWindow TEXT(1)")
         << QStringLiteral("ssMenuIcon TEXT(1)") << QStringLiteral("ssMenuExpandMinimize TEXT(1)")
         << QStringLiteral("ssSlideShowSpeed SMALLINT") << QStringLiteral("ssPicPerRow SMALLINT");
    return cols;
}

void blockSales(QString &ErrMsg, const ChangePermit &)
{
    exec(QStringLiteral("ALTER TABLE CutCopyPhoto ADD COLUMN UnitPrice REAL"), ErrMsg);
    exec(QStringLiteral("ALTER TABLE CutCopyPhoto ADD COLUMN SalesPrice REAL"), ErrMsg);
    exec(QStringLiteral("ALTER TABLE Photo ADD COLUMN UnitPrice REAL"), ErrMsg);
    exec(QStringLiteral("ALTER TABLE Photo ADD COLUMN SalesPrice REAL"), ErrMsg);
    exec(QStringLiteral("UPDATE Photo SET UnitPrice = ?, SalesPrice = ? WHERE UnitPrice IS NULL"), ErrMsg,
         {0, 0});
    exec(QStringLiteral("ALTER TABLE PagewrightProfile ADD COLUMN AboutCompany TEXT"), ErrMsg);

    exec(QStringLiteral("CREATE TABLE AlbumID_DS (AlbumID INTEGER NOT NULL, LangID SMALLINT NOT NULL, "
                        "AlbumName TEXT(64) COLLATE NOCASE)"),
         ErrMsg);
    exec(QStringLiteral("CREATE UNIQUE INDEX AlbumID_DS_PrimaryKey ON AlbumID_DS (AlbumID, LangID)"), ErrMsg);
    exec(QStringLiteral("CREATE TABLE SubjectID_DS (SubjectID INTEGER NOT NULL, LangID SMALLINT NOT NULL, "
                        "SubjectName TEXT(64) COLLATE NOCASE)"),
         ErrMsg);
    exec(QStringLiteral("CREATE UNIQUE INDEX SubjectID_DS_PrimaryKey ON SubjectID_DS (SubjectID, LangID)"), ErrMsg);
    exec(QStringLiteral("CREATE TABLE PhotoID_DS (PhotoID INTEGER NOT NULL, LangID SMALLINT NOT NULL, "
                        "PhotoName TEXT(64) COLLATE NOCASE)"),
         ErrMsg);
    exec(QStringLiteral("CREATE UNIQUE INDEX PhotoID_DS_PrimaryKey ON PhotoID_DS (PhotoID, LangID)"), ErrMsg);
    exec(QStringLiteral("CREATE TABLE PagewrightProfile_DS (ProfileID INTEGER NOT NULL, LangID SMALLINT NOT NULL, "
                        "WebsiteTitle TEXT(100), Title1 TEXT(50), Company1 TEXT(128), Addr11 TEXT(250), "
                        "Addr12 TEXT(150), Title2 TEXT(50), Company2 TEXT(128), Addr21 TEXT(250), "
                        "Addr22 TEXT(150), AboutCompany TEXT)"),
         ErrMsg);
    exec(QStringLiteral("CREATE UNIQUE INDEX PagewrightProfile_DS_PrimaryKey ON PagewrightProfile_DS "
                        "(ProfileID, LangID)"),
         ErrMsg);
    exec(QStringLiteral("CREATE TABLE Lang_DS (LangID SMALLINT NOT NULL, LangDesc_Eng TEXT(64), LangDesc TEXT(64))"),
         ErrMsg);
    exec(QStringLiteral("CREATE UNIQUE INDEX Lang_DS_PrimaryKey ON Lang_DS (LangID)"), ErrMsg);
    const QString insertLang = QStringLiteral("INSERT INTO Lang_DS VALUES (?, ?, ?)");
    exec(insertLang, ErrMsg, {10, QStringLiteral("English"), QStringLiteral("English")});
    exec(insertLang, ErrMsg, {20, QStringLiteral("Simplified Chinese"), QStringLiteral("中文简体")});
    exec(insertLang, ErrMsg, {30, QStringLiteral("Traditional Chinese"), QStringLiteral("中文繁體")});

    // One column a statement: a forced run adds only the ones still missing.
    for (const QString &column : pagewrightSalesColumns())
        exec(QStringLiteral("ALTER TABLE PagewrightProfile ADD COLUMN ") + column, ErrMsg);

    exec(QStringLiteral("CREATE TABLE ProductStyle (PhotoID INTEGER NOT NULL, StyleID SMALLINT NOT NULL, "
                        "SeqNo SMALLINT NOT NULL, LangID SMALLINT NOT NULL, StyleDS TEXT(50))"),
         ErrMsg);
    exec(QStringLiteral("CREATE UNIQUE INDEX ProductStyle_PrimaryKey ON ProductStyle "
                        "(PhotoID, StyleID, SeqNo, LangID)"),
         ErrMsg);
    exec(QStringLiteral("CREATE TABLE Style (StyleID SMALLINT NOT NULL, LangID SMALLINT NOT NULL, "
                        "StyleName TEXT(50))"),
         ErrMsg);
    const qint16 status =
        exec(QStringLiteral("CREATE UNIQUE INDEX Style_PrimaryKey ON Style (StyleID, LangID)"), ErrMsg);
    if (status == 0 || status == DbNotFound) {
        const QString insertStyle = QStringLiteral("INSERT INTO Style VALUES (?, ?, ?)");
        exec(insertStyle, ErrMsg, {1, 10, QStringLiteral("Size")});
        exec(insertStyle, ErrMsg, {2, 10, QStringLiteral("Color")});
        exec(insertStyle, ErrMsg, {3, 10, QStringLiteral("Weight")});
    }
}

} // namespace

namespace {

bool indexPresent(const QString &sqliteName)
{
    try {
        return PhotoDb()
            .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"),
                    {sqliteName})
            .isValid();
    } catch (const DbError &) {
        return false;
    }
}

// Whether a change of the price columns is due: some price column is missing.
bool priceColumnsDue()
{
    Database *db = AlbumView.DbPhoto.get();
    if (!db)
        return false;
    for (const QString &table : {QStringLiteral("CutCopyPhoto"), QStringLiteral("Photo")}) {
        for (const QString &column : {QStringLiteral("UnitPrice"), QStringLiteral("SalesPrice")}) {
            try {
                if (!db->columnExists(table, column))
                    return true;
            } catch (const DbError &) {
            }
        }
    }
    return false;
}

} // namespace

void UpgradeSchema(qint16 &ErrNo, bool force, QString &ErrMsg)
{
    ErrNo = 0;
    // The upgrade's own changes of the rows (numbers and prices filled in for older rows).
    const ChangePermit permit = PermitForOwnWork(GateWork::SchemaUpgrade);
    // Before its first change the upgrade waits for the album's check (see AlbumCheck): a
    // damaged album is not written into, and its opening falls back to reading only. An
    // up-to-date album changes nothing and waits for nothing.
    bool mayWrite = true;
    bool asked = false;
    const auto writable = [&] {
        if (!asked) {
            asked = true;
            const std::shared_ptr<WriteVerdict> verdict =
                AlbumView.DbPhoto ? AlbumView.DbPhoto->writeVerdict() : std::shared_ptr<WriteVerdict>();
            QString reason;
            if (verdict && !verdict->await(&reason)) {
                mayWrite = false;
                ErrNo = DbErr::ReadOnly;
                ErrMsg = reason;
            }
        }
        return mayWrite;
    };
    if (blockDue(QStringLiteral("SharedFolders"), force, ErrMsg)) {
        if (!writable())
            return;
        blockSharedFolders(ErrMsg);
    }
    if (blockDue(QStringLiteral("PagewrightProfile"), force, ErrMsg)) {
        if (!writable())
            return;
        blockPagewright(ErrMsg);
    }
    if (blockDue(QStringLiteral("ProtectedAlbumSubject"), force, ErrMsg)) {
        if (!writable())
            return;
        blockProtection(ErrMsg);
    }
    if (blockDue(QStringLiteral("IDs"), force, ErrMsg)) {
        if (!writable())
            return;
        blockIDs(force, ErrMsg, permit);
    }
    if (priceColumnsDue()) {
        if (!writable())
            return;
        addPriceColumns(ErrMsg);
    }
    // Folder lookups by text are keyed queries; an older database gets the index here.
    if (!indexPresent(QStringLiteral("PathID_AlbumPath"))) {
        if (!writable())
            return;
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS PathID_AlbumPath ON PathID (AlbumPath)"), ErrMsg);
    }
    // An index on the photo key repeats the key itself and only slows every insert; look-ups
    // "by PhotoID" use the key.
    if (indexPresent(QStringLiteral("Photo_PhotoID"))) {
        if (!writable())
            return;
        exec(QStringLiteral("DROP INDEX IF EXISTS Photo_PhotoID"), ErrMsg);
    }
    // Sales mode is the presence of "Sales.ctl" in the album folder.
    if (FileExists(AlbumDir + QStringLiteral("/Sales.ctl")) && blockDue(QStringLiteral("AlbumID_DS"), force, ErrMsg)) {
        if (!writable())
            return;
        blockSales(ErrMsg, permit);
    }
    ErrNo = 0;
}
