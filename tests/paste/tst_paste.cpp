// A paste into the text boxes of the program's windows, by Ctrl+V, Shift+Insert, the box's popup
// and the middle button: a clipboard with no owner, one offering no format at all and one holding
// a picture alone paste nothing and leave the box as it was; a long text is pasted whole.

#include "AlbumFixture.h"
#include "FormTesting.h"

#include "contacts/frmDiary.h"
#include "contacts/frmSendMail.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "organise/frmAlbum.h"
#include "organise/frmPhotoDetails.h"
#include "platform/forms/Forms.h"
#include "platform/forms/KeyboardUse.h"
#include "platform/forms/ModalSeam.h"
#include "runtime/Global.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace {

using OpenWindow = std::function<std::unique_ptr<QWidget>()>;

// The states a clipboard is put into and the ways a paste is asked for. Each becomes a column of
// the test table, which is why both are declared as metatypes below. Of the four states only
// LongText may change a box; the other three must leave its text exactly as it was.
enum class Clip { NoOwner, NoFormat, PictureOnly, LongText };
enum class Way { CtrlV, ShiftInsert, Popup, MiddleButton };

// 13 characters 40000 times, 520000 in all, far above the 32767 that a QLineEdit takes by default.
// It holds no line break, so a single-line box has nothing to replace in it.
const QString LongLine = QStringLiteral("a long paste ").repeated(40000);

// What a box holds, whatever its kind.
QString boxText(QWidget *box)
{
    if (auto *line = qobject_cast<QLineEdit *>(box))
        return line->text();
    if (auto *rich = qobject_cast<QTextEdit *>(box))
        return rich->toPlainText();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        return plain->toPlainText();
    if (auto *combo = qobject_cast<QComboBox *>(box))
        return combo->currentText();
    // A box of no known kind gives an empty string, which matches neither "kept" nor the long
    // text, so its row fails instead of passing unnoticed.
    return QString();
}

// The cursor ends up in different places: after the text in a line edit, at the start in the
// multi-line boxes. A paste may therefore land on either side of "kept", and the test searches for
// the long text instead of comparing the whole box.
void setBoxText(QWidget *box, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->setText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(box))
        rich->setPlainText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        plain->setPlainText(text);
    else if (auto *combo = qobject_cast<QComboBox *>(box))
        combo->setEditText(text);
}

// The widget a box's mouse events arrive at: a multi-line box's viewport, else the box (a combo
// box's line).
QWidget *mouseTarget(QWidget *box)
{
    if (auto *area = qobject_cast<QAbstractScrollArea *>(box))
        return area->viewport();
    // The combo box must be editable: lineEdit() is null for one that is not, and callers use the
    // result at once.
    if (auto *combo = qobject_cast<QComboBox *>(box))
        return combo->lineEdit();
    return box;
}

// The mode chooses between the ordinary clipboard, read by the keys and the popup, and the
// selection, read by the middle button.
void setClipboard(Clip clip, QClipboard::Mode mode)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    switch (clip) {
    case Clip::NoOwner:
        clipboard->clear(mode);
        break;
    case Clip::NoFormat:
        // The clipboard takes ownership of the data object, so it is not deleted here. It is left
        // empty on purpose: there is an owner, but its list of formats is empty.
        clipboard->setMimeData(new QMimeData, mode);
        break;
    case Clip::PictureOnly: {
        auto *data = new QMimeData;
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::red);
        data->setImageData(picture);
        clipboard->setMimeData(data, mode);
        break;
    }
    case Clip::LongText:
        clipboard->setText(LongLine, mode);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(OpenWindow)
Q_DECLARE_METATYPE(Clip)
Q_DECLARE_METATYPE(Way)

class TestPaste : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AlbumFixture> m_album;
    // Row numbers given out by the fixture in init(); positionOnPhoto() needs all three, so it
    // runs after they are set.
    qint32 m_albumID = 0;
    qint32 m_subjectID = 0;
    qint32 m_photo = 0;

    // The album page's cursors on the fixture's photo, as the page leaves them for Details.
    void positionOnPhoto()
    {
        AlbumView.Pos.SelLevel = QStringLiteral("S");
        AlbumView.Pos.SelAlbumID = m_albumID;
        AlbumView.Pos.SelSubjectID = m_subjectID;
        AlbumView.Pos.SelPhotoID = m_photo;
        AlbumView.Pos.AlbumName = StoredName(QStringLiteral("Trips"));
        AlbumView.Pos.SubjectName = StoredName(QStringLiteral("Spain"));
        AlbumView.Pos.PicName = StoredName(QStringLiteral("beach.jpg"));
        AlbumView.Pos.PosValid = true;
        QCOMPARE(GotoPhotoRec(AlbumView, true).number(), 0);
    }

private slots:
    void initTestCase()
    {
        // As every program does before its first window.
        InstallKeyboardUse();
    }

    void init()
    {
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        ModalSeam::setAutoAnswer(true, 1);
        // The order follows the references: the subject needs the album and the path, the photo
        // needs all of them, and the cursor can only be placed on a photo that exists.
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        m_albumID = m_album->addAlbum(QStringLiteral("Trips"));
        m_subjectID = m_album->addSubject(m_albumID, QStringLiteral("Spain"), path);
        m_photo = m_album->addPhoto(m_albumID, m_subjectID, QStringLiteral("beach.jpg"), QDate(2004, 3, 5),
                                    QTime(7, 5, 9), path, 0, QStringLiteral("old notes"));
        positionOnPhoto();
    }

    void cleanup()
    {
        QGuiApplication::clipboard()->clear();
        // The row cursors go before the fixture, since they read from the album it holds.
        PageRows().RsPhoto.reset();
        PageRows().RsAlbum.reset();
        m_album.reset();
        ModalSeam::reset();
    }

    void pasteIntoEveryBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<OpenWindow>("open");
        QTest::addColumn<Clip>("clip");
        QTest::addColumn<Way>("way");

        // The table holds functions that open a window, not windows. Qt runs this data function
        // before init(), when the row's album does not exist yet, so a window may only be built
        // once its row runs.
        const OpenWindow albumDialog = [] {
            FormMode = DmNormal;
            auto form = std::make_unique<frmAlbum>();
            form->Form_Activate();
            return std::unique_ptr<QWidget>(std::move(form));
        };
        const OpenWindow details = [] {
            auto form = std::make_unique<frmPhotoDetails>();
            form->LoadPhotoDetails();
            return std::unique_ptr<QWidget>(std::move(form));
        };
        const OpenWindow diary = [] { return std::unique_ptr<QWidget>(std::make_unique<frmDiary>()); };
        const OpenWindow mail = [] {
            auto form = std::make_unique<frmSendMail>();
            form->Form_Activate();
            return std::unique_ptr<QWidget>(std::move(form));
        };
        // One box of each kind: single line, plain multi-line, rich multi-line (the program's own
        // notes box and Qt's), and a combo box's line.
        const struct {
            const char *name;
            const char *box;
            OpenWindow open;
        } boxes[] = {
            {"album name", "txtAlbum", albumDialog},
            {"subject", "txtSubject", albumDialog},
            {"details notes", "txtNotes", details},
            {"details size", "txtSize", details},
            {"diary", "rtfDiary", diary},
            {"mail message", "TxtMessage", mail},
            {"mail recipient", "cobTo", mail},
        };
        const struct {
            const char *name;
            Clip clip;
        } clips[] = {{"no owner", Clip::NoOwner},
                     {"no format", Clip::NoFormat},
                     {"picture only", Clip::PictureOnly},
                     {"long text", Clip::LongText}};
        const struct {
            const char *name;
            Way way;
        } ways[] = {{"Ctrl+V", Way::CtrlV},
                    {"Shift+Insert", Way::ShiftInsert},
                    {"popup", Way::Popup},
                    {"middle button", Way::MiddleButton}};
        // The full product: 7 boxes, 4 clipboards and 4 ways give 112 rows, named like "album
        // name, no owner, Ctrl+V".
        for (const auto &box : boxes)
            for (const auto &clip : clips)
                for (const auto &way : ways)
                    QTest::addRow("%s, %s, %s", box.name, clip.name, way.name)
                        << QString::fromLatin1(box.box) << box.open << clip.clip << way.way;
    }

    void pasteIntoEveryBox()
    {
        QFETCH(QString, box);
        QFETCH(OpenWindow, open);
        QFETCH(Clip, clip);
        QFETCH(Way, way);

        // Owned here, so the window is destroyed even when a failed check or a skip leaves the
        // function early.
        std::unique_ptr<QWidget> form = open();
        form->show();
        QWidget *target = Control<QWidget>(form.get(), box);
        QVERIFY(target);
        // A known text tells a box left alone from one that was emptied, which a box empty from
        // the start could not show.
        setBoxText(target, QStringLiteral("kept"));
        target->setFocus();
        QClipboard *clipboard = QGuiApplication::clipboard();

        switch (way) {
        case Way::CtrlV:
            setClipboard(clip, QClipboard::Clipboard);
            QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
            break;
        case Way::ShiftInsert:
            setClipboard(clip, QClipboard::Clipboard);
            QTest::keyClick(target, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Way::Popup: {
            // The popup opens while the clipboard holds a word, and it changes before Paste is
            // chosen (another program took it over meanwhile).
            clipboard->setText(QStringLiteral("word"));
            QWidget *at = mouseTarget(target);
            // Sent by hand to the widget under the mouse, in its own coordinates and in global
            // ones. The send has to return with the menu still open, because the clipboard is
            // changed behind it next.
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(2, 2), at->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(at, &menuEvent);
            QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // Paste was enabled while the clipboard held a word. Changing the clipboard only now
            // lets Paste be chosen with nothing to paste, a case the keys cannot reach.
            setClipboard(clip, QClipboard::Clipboard);
            // Chooses Paste by its mnemonic letter; the wait after it lets the menu close before
            // the box is read.
            QTest::keyClick(menu, Qt::Key_P);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            break;
        }
        case Way::MiddleButton:
            // Where the platform has no selection, these rows are skipped, not counted as passed.
            if (!clipboard->supportsSelection())
                QSKIP("the platform keeps no selection to paste");
            setClipboard(clip, QClipboard::Selection);
            QTest::mouseClick(mouseTarget(target), Qt::MiddleButton, Qt::NoModifier, QPoint(4, 4));
            break;
        }
        QApplication::processEvents();

        const QString now = boxText(target);
        // Exact equality: nothing may be added, and "kept" may not be lost either.
        if (clip != Clip::LongText) {
            QCOMPARE(now, QStringLiteral("kept"));
            return;
        }
        // A box cut to a length takes what fits; any other takes the whole text.
        int room = LongLine.size();
        QLineEdit *line = qobject_cast<QLineEdit *>(target);
        if (auto *combo = qobject_cast<QComboBox *>(target))
            line = combo->lineEdit();
        // The 4 is the length of "kept". With the default limit of 32767, 32763 characters of the
        // paste must arrive; with a limit of 50, 46. A multi-line box has no line edit, so room
        // stays at 520000.
        if (line)
            room = qMin(room, line->maxLength() - 4);
        // On failure only the first 80 characters are printed, as the whole text would flood the
        // log.
        QVERIFY2(now.contains(LongLine.left(room)), qPrintable(now.left(80)));
    }
};

QTEST_MAIN(TestPaste)
#include "tst_paste.moc"
