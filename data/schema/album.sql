-- The album database "PhotoDB.mdb" as a new album folder receives it: every table, column
-- and index the program uses, in their current form, with the seeded rows.
--
-- Types: INTEGER 32-bit, SMALLINT 16-bit, REAL single, BOOLEAN yes/no (-1/0), DATE 'YYYY-MM-DD',
-- TIME 'HH:MM:SS', DATETIME date and time, TEXT(n) text of at most n characters, TEXT memo.
-- Engine-numbered columns are INTEGER PRIMARY KEY AUTOINCREMENT, so numbers are never reused.
-- Names compare without regard to case (COLLATE NOCASE); folder texts stay case-sensitive.
-- Index names are "<Table>_<Index>"; the access layer maps the program's index names to them.
-- Every index the program names exists under its own name, also where it repeats the row key.

-- One row per album.
CREATE TABLE AlbumID (
    AlbumID       INTEGER PRIMARY KEY AUTOINCREMENT,
    AlbumName     TEXT(64) COLLATE NOCASE
);
CREATE UNIQUE INDEX AlbumID_PrimaryKey ON AlbumID (AlbumID);

-- One row per subject; SubjectID is unique over the whole table.
CREATE TABLE AlbumSubjectID (
    AlbumID       INTEGER,
    SubjectID     INTEGER PRIMARY KEY AUTOINCREMENT,
    AlbumName     TEXT(64) NOT NULL COLLATE NOCASE,
    SubjectName   TEXT(64) NOT NULL COLLATE NOCASE,
    DefaultPathID INTEGER
);
CREATE UNIQUE INDEX AlbumSubjectID_PrimaryKey ON AlbumSubjectID (AlbumName, SubjectName);
CREATE INDEX AlbumSubjectID_ID ON AlbumSubjectID (AlbumID, SubjectID);

-- One row per picture, movie, sound or document file.
CREATE TABLE Photo (
    PhotoID       INTEGER PRIMARY KEY AUTOINCREMENT,
    AlbumID       INTEGER,
    SubjectID     INTEGER,
    PicName       TEXT(255) COLLATE NOCASE,
    PicDate       DATE,
    PicTime       TIME,
    PathID        INTEGER,
    PicDesc       TEXT,
    Link_AdrID    INTEGER,
    SeqNo         INTEGER,
    Playspeed     INTEGER,
    BGMusicFile   TEXT(255),
    UnitPrice     REAL,
    SalesPrice    REAL
);
CREATE UNIQUE INDEX Photo_PicName ON Photo (AlbumID, SubjectID, PicName);
CREATE INDEX Photo_PicDate ON Photo (AlbumID, SubjectID, PicDate, PicTime, PhotoID);
CREATE INDEX Photo_SeqNo ON Photo (AlbumID, SubjectID, SeqNo, PhotoID);
CREATE INDEX Photo_PhotoDate ON Photo (PicDate, PicTime, PhotoID);

-- One row per folder; the text ends with "/", relative to the album folder when inside it.
CREATE TABLE PathID (
    PathID        INTEGER PRIMARY KEY AUTOINCREMENT,
    AlbumPath     TEXT(255)
);
CREATE UNIQUE INDEX PathID_PrimaryKey ON PathID (PathID);
-- Folder lookups by text.
CREATE INDEX PathID_AlbumPath ON PathID (AlbumPath);

-- Named counters.
CREATE TABLE IDs (
    KeyName       TEXT(20),
    NextID        INTEGER
);
INSERT INTO IDs VALUES ('Next_Seq_No', 1);

-- The per-user clipboard of file rows (UserName: the user's name, or it followed by "_CD").
CREATE TABLE CutCopyPhoto (
    UserName      TEXT(33) NOT NULL COLLATE NOCASE,
    PhotoID       INTEGER,
    AlbumID       INTEGER NOT NULL,
    SubjectID     INTEGER NOT NULL,
    PicName       TEXT(255) NOT NULL COLLATE NOCASE,
    PicDate       DATE,
    PicTime       TIME,
    AlbumName     TEXT(64) COLLATE NOCASE,
    SubjectName   TEXT(64) COLLATE NOCASE,
    PathID        INTEGER,
    DefaultPathID INTEGER,
    PicDesc       TEXT,
    Link_AdrID    INTEGER,
    SeqNo         INTEGER,
    Playspeed     INTEGER,
    BGMusicFile   TEXT(255),
    UnitPrice     REAL,
    SalesPrice    REAL
);
CREATE UNIQUE INDEX CutCopyPhoto_PrimaryKey ON CutCopyPhoto (UserName, AlbumID, SubjectID, PicName);

-- The per-user clipboard of subject rows.
CREATE TABLE CutCopySubjectID (
    UserName      TEXT(33) COLLATE NOCASE,
    AlbumID       INTEGER,
    OldAlbumID    INTEGER,
    SubjectID     INTEGER,
    OldSubjectID  INTEGER,
    AlbumName     TEXT(64) COLLATE NOCASE,
    SubjectName   TEXT(64) COLLATE NOCASE,
    DefaultPathID INTEGER
);

-- Album passwords (SubjectID 0) and subject passwords.
CREATE TABLE ProtectedAlbumSubject (
    AlbumID       INTEGER,
    SubjectID     INTEGER,
    Password      TEXT(15)
);

-- Sales mode: the attribute lines of a file.
CREATE TABLE ProductStyle (
    PhotoID       INTEGER NOT NULL,
    StyleID       SMALLINT NOT NULL,
    SeqNo         SMALLINT NOT NULL,
    LangID        SMALLINT NOT NULL,
    StyleDS       TEXT(50)
);
CREATE UNIQUE INDEX ProductStyle_PrimaryKey ON ProductStyle (PhotoID, StyleID, SeqNo, LangID);

CREATE TABLE SharedFolders (
    AlbumID       INTEGER NOT NULL,
    SubjectID     INTEGER NOT NULL,
    AdrID         INTEGER NOT NULL,
    AccessCode    TEXT(20),
    VisitedDate   DATETIME,
    TotalFiles    INTEGER,
    TotalOut      INTEGER,
    ShareFlag2    BOOLEAN
);
CREATE UNIQUE INDEX SharedFolders_PrimaryKey ON SharedFolders (AlbumID, SubjectID, AdrID);

-- The address book: one row per contact.
CREATE TABLE Address (
    AdrID         INTEGER PRIMARY KEY AUTOINCREMENT,
    FolderName    TEXT(64) COLLATE NOCASE,
    FirstName     TEXT(30) COLLATE NOCASE,
    LastName      TEXT(30) COLLATE NOCASE,
    Email         TEXT(50),
    ID            TEXT(12),
    Address1      TEXT(30),
    Address2      TEXT(30),
    City          TEXT(20),
    State         TEXT(20),
    Country       TEXT(20),
    PostalCode    TEXT(12),
    HomePhone     TEXT(20),
    WorkPhone     TEXT(20),
    CellPhone     TEXT(20),
    FaxNo         TEXT(20),
    HomePage      TEXT(96),
    CreateDate    DATE,
    Notes         TEXT,
    LinkPhotoFlag BOOLEAN,
    Link_PhotoID  INTEGER,
    Company       TEXT(50) COLLATE NOCASE
);
CREATE UNIQUE INDEX Address_AdrID ON Address (AdrID);
CREATE INDEX Address_Email ON Address (Email);
-- Neither unique nor primary, whatever its name says.
CREATE INDEX Address_PrimaryKey ON Address (FolderName, LastName, FirstName, AdrID);
CREATE INDEX Address_UserID ON Address (ID, AdrID);

-- The address folders.
CREATE TABLE FolderName (
    FolderID      INTEGER PRIMARY KEY AUTOINCREMENT,
    FolderName    TEXT(64) COLLATE NOCASE
);
CREATE UNIQUE INDEX FolderName_PrimaryKey ON FolderName (FolderID);

-- The diary: one row per day with an entry.
CREATE TABLE Diary (
    DiaryDate     DATE,
    DiaryText     TEXT
);
CREATE UNIQUE INDEX Diary_Diary ON Diary (DiaryDate);

CREATE TABLE Download_Log (
    LogDate       DATETIME,
    AlbumName     TEXT(64) NOT NULL COLLATE NOCASE,
    SubjectName   TEXT(64) COLLATE NOCASE,
    TotalFiles    INTEGER,
    TotalIn       INTEGER
);
CREATE INDEX Download_Log_Keys ON Download_Log (AlbumName);

-- A profile for the outside web-page generator.
CREATE TABLE PagewrightProfile (
    ProfileID            INTEGER NOT NULL,
    WebsiteTitle         TEXT(100),
    LogoPath             TEXT(255),
    Website              TEXT(255),
    Frame1Per            SMALLINT,
    Frame2Per            SMALLINT,
    Title1               TEXT(50),
    Company1             TEXT(128),
    WorkNo1              TEXT(50),
    FaxNo1               TEXT(50),
    Email1               TEXT(128),
    Addr11               TEXT(250),
    Addr12               TEXT(150),
    Title2               TEXT(50),
    Company2             TEXT(128),
    WorkNo2              TEXT(50),
    FaxNo2               TEXT(50),
    Email2               TEXT(128),
    Addr21               TEXT(250),
    Addr22               TEXT(150),
    AboutCompany         TEXT,
    PayPal_Acct          TEXT(50),
    EnableSales          TEXT(1),
    EnableCompany        TEXT(1),
    ssBgColor0           TEXT(120),
    ssPattern0           TEXT(120),
    ssOpt0               TEXT(1),
    ssBgColor1           TEXT(120),
    ssPattern1           TEXT(120),
    ssOpt1               TEXT(1),
    ssBgColor2           TEXT(120),
    ssPattern2           TEXT(120),
    ssOpt2               TEXT(1),
    ssBgColor3           TEXT(120),
    ssPattern3           TEXT(120),
    ssOpt3               TEXT(1),
    ssBgColor4           TEXT(120),
    ssPattern4           TEXT(120),
    ssOpt4               TEXT(1),
    ssBgColor5           TEXT(120),
    ssPattern5           TEXT(120),
    ssOpt5               TEXT(1),
    ssBgColor6           TEXT(120),
    ssPattern6           TEXT(120),
    ssOpt6               TEXT(1),
    ssBgColor7           TEXT(120),
    ssPattern7           TEXT(120),
    ssOpt7               TEXT(1),
    ssBgColor8           TEXT(120),
    ssPattern8           TEXT(120),
    ssOpt8               TEXT(1),
    ssBgColor9           TEXT(120),
    ssPattern9           TEXT(120),
    ssOpt9               TEXT(1),
    ssBgColor10          TEXT(120),
    ssBgColor11          TEXT(120),
    ssSellStyle          SMALLINT,
    ssFontColor0         INTEGER,
    ssFontColor1         INTEGER,
    ssFontColor2         INTEGER,
    ssFontColor3         INTEGER,
    ssFontColor4         INTEGER,
    ssFontColor5         INTEGER,
    ssFontColor6         INTEGER,
    ssFontColor7         INTEGER,
    ssFontColor8         INTEGER,
    ssFontColor9         INTEGER,
    ssFontColor10        INTEGER,
    ssFontColor11        INTEGER,
    ssFontColor12        INTEGER,
    ssBorderWidth        REAL,
    ssTopBarHeight       REAL,
    ssDisplayFN          TEXT(1),
    ssTextDecoration0    TEXT(20),
    ssTextDecoration1    TEXT(20),
    ssTextDecoration2    TEXT(20),
    ssFontWeight0        TEXT(20),
    ssFontWeight1        TEXT(20),
    ssFontWeight2        TEXT(20),
    ssDisplayCompany     TEXT(1),
    ssQtyDropDown        TEXT(1),
    ssPayPalSite         TEXT(50),
    ssPayPalCurr         TEXT(5),
    ssDisplaySideCart    TEXT(1),
    ssSideCartPosition   TEXT(1),
    ssShippingFee        REAL,
    ssBorderStyle        TEXT(1),
    ssTextFontSize0      TEXT(5),
    ssTextFontSize1      TEXT(5),
    ssBorderColor1       INTEGER,
    ssTocMusicOption     TEXT(1),
    ssTocMusicPlayerShow TEXT(1),
    ssTocMenuStyle       TEXT(1),
    ssTocMusic1          TEXT(60),
    ssTocMusicVideoMute  TEXT(1),
    ssGenAlbumFlag       TEXT(1),
    ssGenAlbumID         INTEGER,
    ssGenAlbumSubject    TEXT,
    ssGenAlbumS_List     TEXT,
    ssGenOrder           TEXT(1),
    ssResizeWindow       TEXT(1),
    ssMenuIcon           TEXT(1),
    ssMenuExpandMinimize TEXT(1),
    ssSlideShowSpeed     SMALLINT,
    ssPicPerRow          SMALLINT
);
CREATE UNIQUE INDEX PagewrightProfile_PrimaryKey ON PagewrightProfile (ProfileID);

CREATE TABLE PagewrightProfile_DS (
    ProfileID     INTEGER NOT NULL,
    LangID        SMALLINT NOT NULL,
    WebsiteTitle  TEXT(100),
    Title1        TEXT(50),
    Company1      TEXT(128),
    Addr11        TEXT(250),
    Addr12        TEXT(150),
    Title2        TEXT(50),
    Company2      TEXT(128),
    Addr21        TEXT(250),
    Addr22        TEXT(150),
    AboutCompany  TEXT
);
CREATE UNIQUE INDEX PagewrightProfile_DS_PrimaryKey ON PagewrightProfile_DS (ProfileID, LangID);

-- Per-language names of albums, subjects and files.
CREATE TABLE AlbumID_DS (
    AlbumID       INTEGER NOT NULL,
    LangID        SMALLINT NOT NULL,
    AlbumName     TEXT(64) COLLATE NOCASE
);
CREATE UNIQUE INDEX AlbumID_DS_PrimaryKey ON AlbumID_DS (AlbumID, LangID);

CREATE TABLE SubjectID_DS (
    SubjectID     INTEGER NOT NULL,
    LangID        SMALLINT NOT NULL,
    SubjectName   TEXT(64) COLLATE NOCASE
);
CREATE UNIQUE INDEX SubjectID_DS_PrimaryKey ON SubjectID_DS (SubjectID, LangID);

CREATE TABLE PhotoID_DS (
    PhotoID       INTEGER NOT NULL,
    LangID        SMALLINT NOT NULL,
    PhotoName     TEXT(64) COLLATE NOCASE
);
CREATE UNIQUE INDEX PhotoID_DS_PrimaryKey ON PhotoID_DS (PhotoID, LangID);

CREATE TABLE Lang_DS (
    LangID        SMALLINT NOT NULL,
    LangDesc_Eng  TEXT(64),
    LangDesc      TEXT(64)
);
CREATE UNIQUE INDEX Lang_DS_PrimaryKey ON Lang_DS (LangID);
INSERT INTO Lang_DS VALUES (10, 'English', 'English');
INSERT INTO Lang_DS VALUES (20, 'Simplified Chinese', '中文简体');
INSERT INTO Lang_DS VALUES (30, 'Traditional Chinese', '中文繁體');

-- Names of the product style attributes.
CREATE TABLE Style (
    StyleID       SMALLINT NOT NULL,
    LangID        SMALLINT NOT NULL,
    StyleName     TEXT(50)
);
CREATE UNIQUE INDEX Style_PrimaryKey ON Style (StyleID, LangID);
INSERT INTO Style VALUES (1, 10, 'Size');
INSERT INTO Style VALUES (2, 10, 'Color');
INSERT INTO Style VALUES (3, 10, 'Weight');
