// Stored names on every surface that shows or prints them, read as they are stored: a name that
// turns text round (a right-to-left override in "Köln" RLO "gpj.exe شمس" would read "exe.jpg"),
// looks like markup or holds "&" shows and prints its characters in their order. One table: each
// place that sets a label, a box, a title or a printed line from an album's, a subject's or a
// file's name, with each hostile name.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "HostileNames.h"
#include "PdfTools.h"
#include "StandInPhotoForm.h"
#include "TestPrinter.h"

#include "contacts/AddressSearch.h"
#include "contacts/MailingLabels.h"
#include "contacts/frmSendMail.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "organise/frmAddPhoto.h"
#include "organise/frmPhotoDetails.h"
#include "platform/devices/PrinterDevice.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/PlainText.h"
#include "platform/picture/ImageView.h"
#include "print_help/frmPrint.h"
#include "runtime/Global.h"
#include "runtime/PhotoSlot.h"
#include "show/frmSSSettings.h"
#include "viewer/NotesBox.h"
#include "viewer/frmEnlarge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace {

// The name as the screen shows it once its isolate is read: each direction control as the mark.
QString markedName(const QString &name)
{
    // Looping by reference changes this copy, not the caller's string. The swap is one character
    // for one, so the length and every other position stay the same. The two ranges are the
    // embeddings and overrides (U+202A to U+202E) and the isolates (U+2066 to U+2069).
    QString marked = name;
    for (QChar &c : marked)
        if ((c.unicode() >= 0x202A && c.unicode() <= 0x202E) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069))
            c = DirectionControlMark;
    return marked;
}

// The part of a name a printed page's text reads back in its order whatever the tool does with
// right-to-left letters: up to the first of them.
QString leftToRightPart(const QString &name)
{
    const QString marked = markedName(name);
    qsizetype end = 0;
    while (end < marked.size()) {
        const QChar::Direction d = marked.at(end).direction();
        if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN)
            break;
        ++end;
    }
    return marked.left(end).trimmed();
}

// Empty when the printed text holds the name as the screen shows it; otherwise what it holds.
// The page is kept as a picture among the screenshots.
QString printedAsShown(const QString &pdf, const QString &name, const QString &shot)
{
    // Saved before the text is compared, so a failing row leaves its picture too.
    PdfPageImage(pdf, 1, 72).save(ScreenshotFolder() + QLatin1Char('/') + shot + QStringLiteral(".png"));
    const QString printed = PdfText(pdf);
    const QString part = leftToRightPart(name);
    QString flat = printed;
    // A name wrapped at a space is split by a line break in the extracted text; as a space it can
    // still be found.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat.contains(part) ? QString()
                               : QStringLiteral("the page reads \"%1\", not \"%2\"").arg(flat.simplified(), part);
}

} // namespace

// Qt Test runs init(), the test function and cleanup() anew for each table row. A row lays down
// its data under one name, then asks a single surface method, which answers with a list of
// complaints; empty entries mean the name was shown as stored.
class TestShownNames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namesReadAsStored_data();
    void namesReadAsStored();

private:
    // An album, its subject and its photo (a picture in Pics/) named by name, the page's rows
    // and the view on the photo; the file name is the name without slashes, ".jpg" after it.
    void layDown(const QString &name);
    // What each surface shows of the name: empty when it holds it as stored.
    QStringList printedHeader(const QString &name);
    QStringList mailingLabel(const QString &name);
    QStringList showSettings(const QString &name);
    // The methods without a parameter check a window title against m_file, which layDown() has
    // derived from the name.
    QStringList replaceTitle();
    QStringList cardMessage(const QString &name);
    QStringList mailFields(const QString &name);
    QStringList enlargeTitle();
    QStringList detailsTitle();
    QStringList documentNotes(const QString &name);

    std::unique_ptr<AlbumFixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_out;
    // Filled only for the printed header. The global PhotoForm borrows this pointer, so it must be
    // cleared before the object goes.
    std::unique_ptr<StandInPhotoForm> m_page;
    qint32 m_albumID = 0;
    qint32 m_subjectID = 0;
    qint32 m_photoID = 0;
    // File name of the laid-down photo, without folder; set by layDown() and expected by the title
    // checks.
    QString m_file;
};

void TestShownNames::init()
{
    ResetForTest();
    // A twip is 1/1440 inch, so 15 to a pixel means 96 pixels to the inch.
    TwipsPerPixel = 15;
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
    ModalSeam::setAutoAnswer(true, 1);
}

void TestShownNames::cleanup()
{
    // The global is cleared before its object is freed, so it never points at a dead form.
    PhotoForm = nullptr;
    m_page.reset();
    // Both record sets are let go while the fixture that holds the database still exists.
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    m_fx.reset();
    // The variable belongs to the whole process and would carry over into the next row. The
    // refresh comes after the change, as in printedHeader().
    qunsetenv("MNEMORA_PRINT_PDF");
    Printer().refresh();
    ModalSeam::reset();
}

void TestShownNames::layDown(const QString &name)
{
    // remove() edits in place, hence the copy. A slash would split the file name into folders:
    // "<b>Summer</b>" becomes "<b>Summer<b>.jpg", while the album and subject keep the slash.
    m_file = QString(name).remove(QLatin1Char('/')) + QStringLiteral(".jpg");
    const qint32 path = m_fx->addPath(QStringLiteral("Pics/"));
    m_albumID = m_fx->addAlbum(name);
    m_subjectID = m_fx->addSubject(m_albumID, name, path);
    // A failing QVERIFY here returns from layDown() only, so the caller has to ask whether the
    // test has failed.
    QVERIFY(!m_fx->writePicture(QStringLiteral("Pics/") + m_file, 120, 90).isEmpty());
    m_photoID = m_fx->addPhoto(m_albumID, m_subjectID, m_file, QDate(2004, 3, 5), QTime(12, 0), path, 1);
    m_fx->writePicture(QStringLiteral("error.jpg"));
    // A reference, so the fields land in AlbumView itself. They are filled before GotoPhotoRec()
    // is given the view.
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("S");
    pos.SelAlbumID = m_albumID;
    pos.SelSubjectID = m_subjectID;
    pos.SelPhotoID = m_photoID;
    pos.AlbumName = StoredName(name);
    pos.SubjectName = StoredName(name);
    pos.PicName = StoredName(m_file);
    pos.VwSequence = OrderByPicName;
    pos.PosValid = true;
    qint16 status = -1;
    status = qint16(GotoPhotoRec(AlbumView, true).number());
    QCOMPARE(status, qint16(0));
    // The page model gets the same ids and names as the view, so a surface reading either one
    // meets the same photo.
    PageItem item;
    item.PhotoID = m_photoID;
    item.AlbumID = m_albumID;
    item.SubjectID = m_subjectID;
    item.AlbumName = StoredName(name);
    item.SubjectName = StoredName(name);
    item.Folder = StoredName(QStringLiteral("Pics/"));
    item.PicName = StoredName(m_file);
    PageModel().setCurrent(item, 0);
    // The view's current names are a further place a surface may read from; they carry the same
    // text as the position and the page item.
    SetViewCurrent(AlbumView.CurAlbumName, name);
    SetViewCurrent(AlbumView.CurSubjectName, name);
    SetViewCurrent(AlbumView.CurFile, m_file);
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/") + m_file);
    MailPhotoID = m_photoID;
}

QStringList TestShownNames::printedHeader(const QString &name)
{
    const QString pdf = m_out->filePath(QStringLiteral("page.pdf"));
    UseNoPrintServer(m_out->path());
    // Set before the refresh, so that the printer is read again with the PDF path in place.
    qputenv("MNEMORA_PRINT_PDF", pdf.toLocal8Bit());
    Printer().refresh();
    // The page window with the photo in its one cell, as the print job reads it.
    m_page = std::make_unique<StandInPhotoForm>();
    m_page->loadCells(1);
    PhotoForm = m_page.get();
    // Album, subject and photo ids in that order, each closed by a slash: 3, 7 and 12 give
    // "P3/7/12/". The cell and the view's CurPicTag get the same tag.
    const QString tag = QStringLiteral("P%1/%2/%3/").arg(m_albumID).arg(m_subjectID).arg(m_photoID);
    m_page->cellPicture(0)->setProperty("Tag", tag);
    if (m_page->cellPicture(0)->setFileName(m_fx->path(QStringLiteral("Pics/") + m_file)) != 0)
        return {QStringLiteral("the cell does not show the picture")};
    SetViewCurrent(AlbumView.CurPicTag, tag);
    // The bookmarks are taken from the records layDown() moved to, so it must have run first.
    PageRows().BmPhotoCell = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumCell = PageRows().RsAlbum->bookmark();
    // One picture per page and cell 0 selected, matching the single cell loaded above.
    AlbumView.PicsPerPage = 1;
    AlbumView.SelCell = 0;

    // Deletes itself on closing, so no smart pointer may own it.
    auto *dialog = new frmPrint();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *size = Control<QComboBox>(dialog, QStringLiteral("cobSize"));
    size->setCurrentIndex(size->findText(QStringLiteral("4 Photos")));
    Control<QComboBox>(dialog, QStringLiteral("cobPage"))->setEditText(QStringLiteral("1"));
    Control<QCheckBox>(dialog, QStringLiteral("chkHeader"))->setChecked(true);
    dialog->show();
    // The spy is attached before the click because the dialog may unload during it. The count is
    // looked at first; waiting for a signal already sent would use up the full 60 seconds.
    QSignalSpy closed(dialog, &frmPrint::unloaded);
    Control<QPushButton>(dialog, QStringLiteral("bOK"))->click();
    if (closed.count() == 0 && !closed.wait(60000))
        return {QStringLiteral("the print did not end")};
    // The header is expected as album, " - ", subject, both with the same name: "Tom & Jerry - Tom
    // & Jerry". The picture's name ends in the last word of the row's tag, such as "override", so
    // those words must differ between kinds.
    const QString wrong = printedAsShown(pdf, name + QStringLiteral(" - ") + name,
                                         QStringLiteral("printed-header-") + QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), -1));
    return wrong.isEmpty() ? QStringList() : QStringList{QStringLiteral("header: ") + wrong};
}

QStringList TestShownNames::mailingLabel(const QString &name)
{
    // The name is bound as a value, so its characters never become part of the SQL. It fills the
    // first name, the address line and the city.
    m_fx->db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, Address1, City, CreateDate) "
                                      "VALUES ('Friends', ?, 'Lee', ?, ?, '2004-01-02')"),
                       {name, name, name});
    const QList<QStringList> labels = ReadLabelAddresses(m_fx->db(), QStringLiteral("Friends"), 0, AddressSearch{});
    const QString pdf = m_out->filePath(QStringLiteral("labels.pdf"));
    {
        // The inner block ends the writer's life, which finishes the PDF file before it is read
        // back.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        if (PaintLabels(writer, labels) != 1)
            return {QStringLiteral("no label sheet")};
    }
    // Finding the name once anywhere on the sheet is enough, though three fields carry it.
    const QString wrong = printedAsShown(pdf, name,
                                         QStringLiteral("label-sheet-") + QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), -1));
    return wrong.isEmpty() ? QStringList() : QStringList{QStringLiteral("label: ") + wrong};
}

QStringList TestShownNames::showSettings(const QString &name)
{
    // Both globals are set before the form is built, so its constructor and activation see them.
    SlideFromAlbum = true;
    PickerMode = true;
    auto form = std::make_unique<frmSSSettings>();
    form->Form_Activate();
    PaintAsShown(form.get());
    // One entry per label; the caller drops the empty ones, so a failure tells only of the labels
    // that are wrong.
    return {NotLiteral(Control<QLabel>(form.get(), QStringLiteral("lblAlbum")), name),
            NotLiteral(Control<QLabel>(form.get(), QStringLiteral("lblSubject")), name),
            NotLiteral(Control<QLabel>(form.get(), QStringLiteral("lblFileName")), m_file)};
}

QStringList TestShownNames::replaceTitle()
{
    // The same form serves cardMessage() in another mode; the mode must be set before it is built.
    FormMode = DmReplaceFile;
    auto form = std::make_unique<frmAddPhoto>();
    form->Form_Activate();
    return {NotLiteral(form.get(), m_file)};
}

QStringList TestShownNames::cardMessage(const QString &name)
{
    FormMode = DmRemovableDisk;
    // Album and subject share the name, so the message is checked against a single text.
    TargetAlbum = name;
    TargetSubject = name;
    auto form = std::make_unique<frmAddPhoto>();
    form->Form_Activate();
    PaintAsShown(form.get());
    return {NotLiteral(Control<QLabel>(form.get(), QStringLiteral("lblMsg")), name)};
}

QStringList TestShownNames::mailFields(const QString &name)
{
    // Notes make the body name the album and the subject.
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicDesc = 'At the beach' WHERE PhotoID = ?"), {m_photoID});
    // Built after the update, so the form loads the photo with its notes.
    auto form = std::make_unique<frmSendMail>();
    form->Form_Activate();
    return {NotLiteral(Control<QLineEdit>(form.get(), QStringLiteral("txtSubject")), name),
            NotLiteral(form.get(), m_file), NotLiteral(Control<QTextEdit>(form.get(), QStringLiteral("TxtMessage")), name)};
}

QStringList TestShownNames::enlargeTitle()
{
    // Replaces the path set by layDown(). The title is still checked against the plain file name,
    // without the "@@@@".
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@") + m_file);
    auto form = std::make_unique<frmEnlarge>();
    return {NotLiteral(form.get(), m_file)};
}

QStringList TestShownNames::detailsTitle()
{
    auto form = std::make_unique<frmPhotoDetails>();
    form->LoadPhotoDetails();
    return {NotLiteral(form.get(), m_file)};
}

QStringList TestShownNames::documentNotes(const QString &name)
{
    // A document without notes shows its file name in its notes box.
    const QString document = QString(name).remove(QLatin1Char('/')) + QStringLiteral(".doc");
    // The cell on the stack owns the frame and the box and deletes them on return, after the box
    // has been checked.
    QWidget cell;
    auto *frame = new QWidget(&cell);
    auto *box = new QTextEdit(&cell);
    box->setObjectName(QStringLiteral("txtNotes"));
    // Filled by hand: the document needs no database row, and the empty text passed below stands
    // for its missing notes.
    PhotoSlot slot;
    slot.PicName = document;
    slot.Folder = QStringLiteral("Pics/");
    PlaceNotesBox(slot, box, frame, QString(), 4, true, 100);
    return {NotLiteral(box, document)};
}

void TestShownNames::namesReadAsStored_data()
{
    // Column names and types must match the QFETCH calls in the test function.
    QTest::addColumn<QString>("door");
    QTest::addColumn<QString>("name");
    const std::pair<const char *, QString> names[] = {
        {"right-to-left override", QStringLiteral("K\u00f6ln\u202Egpj.exe \u0634\u0645\u0633")},
        {"bold", QStringLiteral("<b>Summer</b>")},
        {"ampersand", QStringLiteral("Tom & Jerry")},
    };
    // Nine surfaces by three names give 27 rows, tagged like "print header: bold". Each text here
    // must also be a key of the map in namesReadAsStored(), letter for letter.
    for (const char *door : {"print header", "mailing label", "show settings", "replace dialog title",
                             "card dialog message", "mail subject, title and body", "enlarge title", "details title",
                             "document notes box"})
        for (const auto &[kind, name] : names)
            QTest::addRow("%s: %s", door, kind) << QString::fromLatin1(door) << name;
}

void TestShownNames::namesReadAsStored()
{
    QFETCH(QString, door);
    QFETCH(QString, name);
    layDown(name);
    // Without this stop, a surface would be checked against half-laid data.
    if (QTest::currentTestFailed())
        return;
    // The lambdas hold name by reference and run only when picked, so a row opens just its own
    // surface.
    const std::map<QString, std::function<QStringList()>> doors{
        {QStringLiteral("print header"), [&] { return printedHeader(name); }},
        {QStringLiteral("mailing label"), [&] { return mailingLabel(name); }},
        {QStringLiteral("show settings"), [&] { return showSettings(name); }},
        {QStringLiteral("replace dialog title"), [&] { return replaceTitle(); }},
        {QStringLiteral("card dialog message"), [&] { return cardMessage(name); }},
        {QStringLiteral("mail subject, title and body"), [&] { return mailFields(name); }},
        {QStringLiteral("enlarge title"), [&] { return enlargeTitle(); }},
        {QStringLiteral("details title"), [&] { return detailsTitle(); }},
        {QStringLiteral("document notes box"), [&] { return documentNotes(name); }},
    };
    // at() throws for a surface missing from the map, so a mistyped row cannot pass unnoticed.
    QStringList wrong = doors.at(door)();
    // Empty entries are surfaces that passed; what is left is joined, so one row reports each
    // wrong field of its form.
    wrong.removeAll(QString());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

// The test opens widgets, so it needs the application object this macro creates. The moc file is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestShownNames)
#include "tst_shownnames.moc"
