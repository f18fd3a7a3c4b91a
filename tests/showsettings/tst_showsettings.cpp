// The show settings dialog: loading from the store and from the album window, the local rules of
// its boxes, OK's checks and what it stores, the picker, help and colour/pattern dialogs, and
// the live changes it hands to the main window.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "GifWriter.h"
#include "SettingsWrites.h"

#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "shell/FormMakers.h"
#include "shell/frmMain.h"
#include "show/ShowForms.h"
#include "show/frmSSPhoto.h"
#include "show/frmSSSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Names of two sections in the settings store. Tests seed or read a section through these, and
// compare them with showSection(), which tells where the open dialog loads from and where OK will
// write.
const QString ScreenSaver = QStringLiteral("ScreenSaver");
const QString SlideShow = QStringLiteral("SlideShow");

// The four shorthands find a control of the form by type and name. Tests dereference the result
// without checking it, so a name passed here has to match an existing control of exactly that
// type.
QCheckBox *box(QWidget *form, const char *name) { return Control<QCheckBox>(form, QLatin1String(name)); }
QComboBox *combo(QWidget *form, const char *name) { return Control<QComboBox>(form, QLatin1String(name)); }
QLabel *label(QWidget *form, const char *name) { return Control<QLabel>(form, QLatin1String(name)); }
QPushButton *button(QWidget *form, const char *name) { return Control<QPushButton>(form, QLatin1String(name)); }

// Ticked check boxes among the three fit boxes, in order.
QString fitTicks(QWidget *form)
{
    // The result reads left to right as stretch, stretch keeping the ratio, actual size: "001"
    // means that only chkActual is ticked, "000" that none is.
    QString ticks;
    for (const char *name : {"chkStretch", "chkStretch2", "chkActual"})
        ticks += box(form, name)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return ticks;
}

// A person typing into a combo's text field.
void typeInto(QComboBox *c, const QString &text)
{
    // Setting the line edit's text leaves the combo's current index alone, so the text may be
    // something the list does not hold, which setCurrentIndex could not produce. The combo must be
    // editable, as lineEdit() is null otherwise.
    c->lineEdit()->setText(text);
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and once per row where a
// _data function supplies rows. Tests therefore share nothing but these members, which are rebuilt
// each time. A typical test sets the program's globals or the store, gets a dialog from open(),
// works its controls, and then checks the store, the globals or the recorded modal requests. Tests
// of the live changes call overAlbum() before open(), because the dialog takes its starting values
// while it is loading.
class TestShowSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noteSizeIndex_data();
    void noteSizeIndex();
    void screenSaverFirstOpening();
    void unreadableAlbumIsSaid();
    void itemsPerScreen_data();
    void itemsPerScreen();
    void fitBoxes();
    void notesAndColours_data();
    void notesAndColours();
    void screenSaverBoxReloads();
    void refusedAtOK_data();
    void refusedAtOK();
    void badStoredValues();
    void speedOverAlbum();
    void liveChanges_data();
    void liveChanges();
    void itemsPerScreenOverTheAlbum();
    void laterPostWins();
    void liveChannelClosed_data();
    void liveChannelClosed();
    void picker();
    void help();
    void pattern_data();
    void pattern();
    void missingPatternKeepsOption();
    void screenSaverOkEnds();
    void okWritesOnceWhereTheSaverReads_data();
    void okWritesOnceWhereTheSaverReads();
    void openedFromMainWindow();
    void screenshots();

private:
    // A new dialog, loaded as its first activation does.
    std::unique_ptr<frmSSSettings> open();
    // The album program with its main window, the dialog opened over it.
    void overAlbum();

    // Declared before m_main so that, even without cleanup(), the main window would be destroyed
    // first and the album data after it.
    std::unique_ptr<AlbumFixture> m_fx;
    std::unique_ptr<frmMain> m_main;
    // Ids of the album "Holiday" and its subject "Beach", kept so that the picker test can hand
    // them back as the user's choice.
    qint32 m_album = 0;
    qint32 m_subject = 0;
};

// The globals are put back first, so that nothing set here is wiped again. The photo with the
// later date is added first: opening on "first.jpg" therefore shows that the dialog goes by date
// and not by the order of insertion.
void TestShowSettings::init()
{
    ResetForTest();
    TwipsPerPixel = 15;
    m_fx = std::make_unique<AlbumFixture>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs on a
    // half-built album.
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    m_album = m_fx->addAlbum(QStringLiteral("Holiday"));
    m_subject = m_fx->addSubject(m_album, QStringLiteral("Beach"));
    m_fx->addPhoto(m_album, m_subject, QStringLiteral("later.jpg"), QDate(2005, 1, 1));
    m_fx->addPhoto(m_album, m_subject, QStringLiteral("first.jpg"), QDate(2003, 1, 1));
    // The picture the dialog's preview falls back to when a chosen pattern file cannot be shown;
    // pattern() compares against this path.
    m_fx->writePicture(QStringLiteral("error.jpg"));
}

// Handlers go first, because some of them hold references to locals of the test that has just
// returned. The main window goes before the fixture whose album it was opened on, and MainForm is
// cleared because it is a plain pointer that would otherwise dangle into the next test.
void TestShowSettings::cleanup()
{
    ModalSeam::reset();
    WindowHooks::restoreDefaults();
    m_main.reset();
    MainForm = nullptr;
    m_fx.reset();
}

// Calls the activation handler directly and does not show the window. That is why tests ask
// isVisibleTo(form), which tells whether a control would appear with the form, where isVisible()
// would be false for everything. Tests that need focus or real visibility call show() themselves.
std::unique_ptr<frmSSSettings> TestShowSettings::open()
{
    auto form = std::make_unique<frmSSSettings>();
    form->Form_Activate();
    return form;
}

// Sets up the state the dialog finds when it is opened from the album. The starting values differ
// on purpose from those the live tests choose: sorted by name, notes on at position 1 with area 4,
// style index 2. A combo set to the entry it already shows emits no signal, so equal values would
// test nothing.
void TestShowSettings::overAlbum()
{
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
    SlideFromAlbum = true;
    PickerMode = true;
    // In milliseconds: 1000 is shown as "1" in the speed combo, and choosing "2" makes it 2000.
    DslySpeed = 1000;
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Holiday"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Beach"));
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("first.jpg"));
    AlbumView.Pos.SelLevel = QStringLiteral("S");
    AlbumView.Pos.VwSequence = OrderByPicName;
    AlbumView.Pos.VwFitting = 1;
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.NotesOn = true;
    AlbumView.NotesPos = 1;
    AlbumView.NotesArea = 4;
    AlbumView.BColor = 0x123456;
    AlbumView.FrameColor = 0x654321;
}

// The areas are the divisors in the size combo's entries: 5 stands for "1/5 Image Size" at index
// 3, 8 for "1/8 Image Size" at index 4. The row for 8 matters most, as 2 to 5 would also fit a
// plain "area minus 2", which gives 6 for 8. A value outside the set, such as 7, falls back to
// index 0.
void TestShowSettings::noteSizeIndex_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("index");
    QTest::newRow("2") << 2 << 0;
    QTest::newRow("3") << 3 << 1;
    QTest::newRow("4") << 4 << 2;
    QTest::newRow("5") << 5 << 3;
    QTest::newRow("8") << 8 << 4;
    QTest::newRow("other") << 7 << 0;
}

void TestShowSettings::noteSizeIndex()
{
    QFETCH(int, area);
    QFETCH(int, index);
    QCOMPARE(int(frmSSSettings::NoteSizeIndex(qint16(area))), index);
}

// Nothing is stored yet, so every value checked here is a default of the dialog. OK is then
// pressed with nothing changed, to show that the defaults are written out in full and that the
// dialog clears the flags it raised.
void TestShowSettings::screenSaverFirstOpening()
{
    ScreenSaverRun = true;
    auto form = open();
    QCOMPARE(form->showSection(), ScreenSaver);
    QCOMPARE(form->windowTitle(), QStringLiteral(" Settings"));
    // With 15 twips to the pixel, 6210 by 7620 twips is 414 by 508 pixels.
    QCOMPARE(form->size(), twipsToPixels(QSize(6210, 7620)));
    // Opening raises both flags and OK must lower both, which the last line of this test checks. A
    // test that opens the dialog a second time over the album has to raise PickerMode again
    // itself.
    QVERIFY(PickerMode && DialogOpen);
    // No keys: the first photo of the whole collection, by date.
    QCOMPARE(label(form.get(), "lblAlbum")->text(), QStringLiteral("Holiday"));
    QCOMPARE(label(form.get(), "lblSubject")->text(), QStringLiteral("Beach"));
    QCOMPARE(label(form.get(), "lblFileName")->text(), QStringLiteral("first.jpg"));
    QCOMPARE(Control<QGroupBox>(form.get(), QStringLiteral("Frame1"))->title(),
             QStringLiteral("Include photos/videos for ALL ALBUMS"));
    QCOMPARE(box(form.get(), "chkSameSS")->text(), QStringLiteral("Slide Show"));
    // The dialog defaults.
    QCOMPARE(combo(form.get(), "cobSeq")->currentText(), QStringLiteral("Date created"));
    QCOMPARE(combo(form.get(), "cobEffect")->currentText(), QStringLiteral("Wipe"));
    QVERIFY(!combo(form.get(), "cobEffect")->isEnabled());
    QCOMPARE(combo(form.get(), "cobSpeed")->currentText(), QStringLiteral("2"));
    QCOMPARE(fitTicks(form.get()), QStringLiteral("001"));
    QCOMPARE(combo(form.get(), "cobFitting")->currentText(), QStringLiteral("Best Fitting"));
    QCOMPARE(combo(form.get(), "cobDsplPos")->currentText(), QStringLiteral("Right"));
    QCOMPARE(combo(form.get(), "cobDsplSize")->currentText(), QStringLiteral("1/8 Image Size"));
    QVERIFY(combo(form.get(), "cobDsplPos")->isVisibleTo(form.get()));
    QVERIFY(box(form.get(), "chkDsplyLastPic")->isChecked());
    QCOMPARE(BackColor(label(form.get(), "lblBGColor")), frmSSSettings::DefaultBgColor);
    QCOMPARE(BackColor(label(form.get(), "lblFColor")), frmSSSettings::DefaultFrameColor);
    QVERIFY(Control<QRadioButton>(form.get(), QStringLiteral("OptFColor"))->isChecked());
    // The two buttons follow the radio buttons: with the colour option chosen, the frame colour
    // can be changed and the pattern cannot.
    QVERIFY(button(form.get(), "cmdFColor")->isEnabled());
    QVERIFY(!button(form.get(), "cmdChgPattern")->isEnabled());
    QVERIFY(button(form.get(), "cmdOK")->isEnabled());

    form->cmdOK_Click();
    // Level "C" goes with the box title "ALL ALBUMS" seen above. Other tests cover "A", this album
    // only, and "S", this subject only.
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSAlbumLvl")), QStringLiteral("C"));
    // The order is stored as its position in the list, where "Date created" is entry 1, and not as
    // its text.
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSDisplaySeq")), QStringLiteral("1"));
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSBgColor")), QString::number(frmSSSettings::DefaultBgColor));
    // 33023 is 0x0080FF. Colours are kept with blue in the high byte and red in the low one, so
    // this is red 255, green 128, blue 0.
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSBgFColor")), QStringLiteral("33023"));
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSOptPattern")), QStringLiteral("False"));
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSDsplySpeed")), QStringLiteral("2"));
    // The "same as" choices live in the "Settings" section, whichever section the rest of the
    // dialog is written to.
    QCOMPARE(GetSetting(QStringLiteral("Settings"), QStringLiteral("SSSameSS")), QStringLiteral("1"));
    QVERIFY(!PickerMode && !DialogOpen);
}

// The first photo cannot be looked for when the album's photo table cannot be read: the
// dialog says why, in one box, and names no file.
void TestShowSettings::unreadableAlbumIsSaid()
{
    ScreenSaverRun = true;
    // Dropped after init() has filled the album, so the database itself opens and just the search
    // for the first photo fails.
    FixtureExecute(m_fx->db(), QStringLiteral("DROP TABLE Photo"));
    // The message box appears while the dialog is loading, inside open(). Without an automatic
    // answer it would wait for a user.
    ModalSeam::setAutoAnswer(true, 1);
    auto form = open();
    const QStringList said = ModalTextsOf(QStringLiteral("msg"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(QLatin1String("'Photo'")), qPrintable(said.first()));
    QVERIFY(label(form.get(), "lblFileName")->text().isEmpty());
}

// The choice is split over two keys. Up to index 7 the first key holds the index and the second
// holds 0; index 9 is stored as 7 and 2, since 7 + 2 = 9. The rows cover both sides of that
// border.
void TestShowSettings::itemsPerScreen_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("3 x Thumbnail Size") << 9 << QStringLiteral("7") << QStringLiteral("2");
    QTest::newRow("1.5 x Thumbnail Size") << 6 << QStringLiteral("6") << QStringLiteral("0");
    QTest::newRow("2 x Thumbnail Size") << 7 << QStringLiteral("7") << QStringLiteral("0");
    QTest::newRow("4") << 2 << QStringLiteral("2") << QStringLiteral("0");
}

void TestShowSettings::itemsPerScreen()
{
    QFETCH(int, index);
    QFETCH(QString, first);
    QFETCH(QString, second);
    auto form = open();
    combo(form.get(), "cobNo")->setCurrentIndex(index);
    form->cmdOK_Click();
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("VwSizeIdx2")), first);
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("VwSizeIdx3")), second);
    // The first dialog is gone before the second is opened, so the index seen there can have come
    // back from the store alone.
    form.reset();
    auto again = open();
    QCOMPARE(combo(again.get(), "cobNo")->currentIndex(), index);
}

void TestShowSettings::fitBoxes()
{
    // Album program, "Album Viewer" unticked: the stored values.
    SlideFromAlbum = true;
    // "0" for both keys cuts the dialog off from the album window and from the screen saver's
    // values, which leaves the SlideShow section as its source.
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum"), QStringLiteral("0"));
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameSS"), QStringLiteral("0"));
    // All three boxes are stored as ticked, a state the dialog does not allow on screen. Loading
    // has to settle on one of them, and actual size wins: "001".
    for (const char *key : {"SSStretch", "SSStretch2", "SSActual"})
        SaveSetting(SlideShow, QLatin1String(key), QStringLiteral("1"));
    SaveSetting(SlideShow, QStringLiteral("SSFitting"), QStringLiteral("No Fitting"));
    auto form = open();
    QCOMPARE(form->showSection(), SlideShow);
    QCOMPARE(fitTicks(form.get()), QStringLiteral("001"));
    QCOMPARE(combo(form.get(), "cobFitting")->currentText(), QStringLiteral("No Fitting"));

    // The ticks go from "001" to "010", "100" and back to "001", as ticking one box clears the
    // others. click() is used because it acts as a user's click does and emits clicked() as well
    // as toggled().
    box(form.get(), "chkStretch2")->click();
    QCOMPARE(fitTicks(form.get()), QStringLiteral("010"));
    // A fitting has no use while the photo is stretched, so the combo is disabled until actual
    // size is ticked again. It then comes back with "Best Fitting" and not with the "No Fitting"
    // it was loaded with.
    QVERIFY(!combo(form.get(), "cobFitting")->isEnabled());
    box(form.get(), "chkStretch")->click();
    QCOMPARE(fitTicks(form.get()), QStringLiteral("100"));
    box(form.get(), "chkActual")->click();
    QCOMPARE(fitTicks(form.get()), QStringLiteral("001"));
    QVERIFY(combo(form.get(), "cobFitting")->isEnabled());
    QCOMPARE(combo(form.get(), "cobFitting")->currentText(), QStringLiteral("Best Fitting"));
    // Unticking changes nothing else.
    box(form.get(), "chkActual")->click();
    // Unlike radio buttons, the three boxes may all be off, and the fitting combo stays usable
    // then.
    QCOMPARE(fitTicks(form.get()), QStringLiteral("000"));
    QVERIFY(combo(form.get(), "cobFitting")->isEnabled());
    // Nothing reaches the album window.
    QCOMPARE(PendingMainAction, qint16(0));
}

void TestShowSettings::notesAndColours_data()
{
    QTest::addColumn<bool>("notes");
    QTest::addColumn<bool>("chooseColour");
    QTest::newRow("notes unticked, no colour chosen") << false << false;
    QTest::newRow("notes ticked, a colour chosen") << true << true;
}

// The stored position and size differ from those chosen below, so the store shows afterwards
// whether OK wrote them or left them alone.
void TestShowSettings::notesAndColours()
{
    QFETCH(bool, notes);
    QFETCH(bool, chooseColour);
    SaveSetting(ScreenSaver, QStringLiteral("SSDsplPos"), QStringLiteral("2"));
    SaveSetting(ScreenSaver, QStringLiteral("SSDsplSize"), QStringLiteral("0"));
    SaveSetting(ScreenSaver, QStringLiteral("SSDsplSize2"), QStringLiteral("2"));
    // -1 is not a colour. It must survive loading and an OK without a choice of colour; writing
    // the label's visible colour back would silently turn it into a fixed one.
    SaveSetting(ScreenSaver, QStringLiteral("SSBgColor"), QStringLiteral("-1"));
    auto form = open();
    QCOMPARE(form->showBgColor(), -1);
    QCOMPARE(combo(form.get(), "cobDsplPos")->currentText(), QStringLiteral("Top"));
    box(form.get(), "chkDsplNotes")->setChecked(notes);
    QCOMPARE(combo(form.get(), "cobDsplSize")->isVisibleTo(form.get()), notes);
    // Both combos are changed even in the row where the notes are unticked and the size combo is
    // hidden. OK must then ignore them, leaving position 2 and size 0 in the store.
    combo(form.get(), "cobDsplSize")->setCurrentIndex(3); // "1/5 Image Size"
    combo(form.get(), "cobDsplPos")->setCurrentIndex(1);
    if (chooseColour) {
        // The queued value answers the colour dialog that the button opens. Red 0x10, green 0x20
        // and blue 0x30 come back as 0x302010, since blue takes the high byte.
        ModalSeam::queueValue(QColor(0x10, 0x20, 0x30));
        button(form.get(), "cmdBGColor")->click();
        QCOMPARE(BackColor(label(form.get(), "lblBGColor")), 0x302010);
    }
    form->cmdOK_Click();
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSDsplNotes")), notes ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSDsplPos")), notes ? QStringLiteral("1") : QStringLiteral("2"));
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSDsplSize")), notes ? QStringLiteral("3") : QStringLiteral("0"));
    // The size is stored twice, as list index and as divisor: index 3 is "1/5 Image Size", so the
    // second key holds 5.
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSDsplSize2")), notes ? QStringLiteral("5") : QStringLiteral("2"));
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSBgColor")),
             chooseColour ? QString::number(0x302010) : QStringLiteral("-1"));
}

// The two sections hold different speeds, effects and voice settings, so each value on screen
// tells which section it came from. Ticking the box has to replace everything shown with the
// screen saver's values, not merely change where OK will write.
void TestShowSettings::screenSaverBoxReloads()
{
    SlideFromAlbum = true;
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum"), QStringLiteral("0"));
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameSS"), QStringLiteral("0"));
    SaveSetting(SlideShow, QStringLiteral("SSDsplySpeed"), QStringLiteral("5"));
    SaveSetting(SlideShow, QStringLiteral("SSEffectNo"), QStringLiteral("3"));
    SaveSetting(SlideShow, QStringLiteral("SSVoice"), QStringLiteral("1"));
    SaveSetting(ScreenSaver, QStringLiteral("SSDsplySpeed"), QStringLiteral("7"));
    SaveSetting(ScreenSaver, QStringLiteral("SSEffectNo"), QStringLiteral("6"));
    SaveSetting(ScreenSaver, QStringLiteral("SSVoice"), QStringLiteral("0"));
    SaveSetting(ScreenSaver, QStringLiteral("SSAlbum"), QStringLiteral("Holiday"));
    SaveSetting(ScreenSaver, QStringLiteral("SSAlbumLvl"), QStringLiteral("A"));
    auto form = open();
    QCOMPARE(form->showSection(), SlideShow);
    QCOMPARE(combo(form.get(), "cobSpeed")->currentText(), QStringLiteral("5"));
    QCOMPARE(combo(form.get(), "cobEffect")->currentText(), QStringLiteral("Mosaic"));
    QVERIFY(box(form.get(), "chkVoice")->isChecked());

    box(form.get(), "chkSameSS")->click();
    QCOMPARE(form->showSection(), ScreenSaver);
    QCOMPARE(combo(form.get(), "cobSpeed")->currentText(), QStringLiteral("7"));
    QCOMPARE(combo(form.get(), "cobEffect")->currentText(), QStringLiteral("Blur"));
    QVERIFY(!box(form.get(), "chkVoice")->isChecked());
    // The title follows the level stored with the screen saver's album, "A", which was set above.
    QCOMPARE(Control<QGroupBox>(form.get(), QStringLiteral("Frame1"))->title(),
             QStringLiteral("Include photos/videos for THIS ALBUM ONLY"));

    form->cmdOK_Click();
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSEffectNo")), QStringLiteral("6"));
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSAlbumLvl")), QStringLiteral("A"));
    // OK writes the section the dialog ended on and must not leave album keys in the one it
    // started from.
    QVERIFY(!SettingExists(SlideShow, QStringLiteral("SSAlbumLvl")));
    QCOMPARE(GetSetting(QStringLiteral("Settings"), QStringLiteral("SSSameSS")), QStringLiteral("1"));
    QCOMPARE(GetSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum")), QStringLiteral("0"));
    QCOMPARE(PendingMainAction, qint16(0));
}

// Each row gives a combo, a text to type and the name the message uses for that combo. The first
// four must match an entry of their list; the speed may be a number of the user's own, and 3.5 is
// accepted elsewhere, so its rows try a negative number, a word and nothing at all.
void TestShowSettings::refusedAtOK_data()
{
    QTest::addColumn<QString>("comboName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("label");
    QTest::newRow("order not in the list") << QStringLiteral("cobSeq") << QStringLiteral("Random")
                                           << QStringLiteral("Display Sequence");
    QTest::newRow("items per screen") << QStringLiteral("cobNo") << QStringLiteral("3")
                                      << QStringLiteral("Photos/Videos per screen");
    QTest::newRow("fitting") << QStringLiteral("cobFitting") << QStringLiteral("Fit") << QStringLiteral("Display Actual Photo Size");
    QTest::newRow("effect") << QStringLiteral("cobEffect") << QStringLiteral("Spin") << QStringLiteral("Special Effect");
    QTest::newRow("negative speed") << QStringLiteral("cobSpeed") << QStringLiteral("-3")
                                    << QStringLiteral("Display Speed in Second");
    QTest::newRow("speed not a number") << QStringLiteral("cobSpeed") << QStringLiteral("fast")
                                        << QStringLiteral("Display Speed in Second");
    QTest::newRow("speed empty") << QStringLiteral("cobSpeed") << QString() << QStringLiteral("Display Speed in Second");
}

void TestShowSettings::refusedAtOK()
{
    QFETCH(QString, comboName);
    QFETCH(QString, typed);
    // This local hides the label() helper for the rest of the function.
    QFETCH(QString, label);
    auto form = open();
    // The dialog is shown because the test goes on to check that it stays open and where the focus
    // lands.
    form->show();
    QComboBox *c = Control<QComboBox>(form.get(), comboName);
    typeInto(c, typed);
    form->cmdOK_Click();
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, QStringLiteral("Please select a valid ") + label + QStringLiteral(" from the combox box"));
    // Either widget will do, as an editable combo and its line edit share the focus.
    QVERIFY(form->focusWidget() == c || form->focusWidget() == c->lineEdit());
    QVERIFY(button(form.get(), "cmdOK")->isEnabled());
    QVERIFY(form->isVisible());
    // A refusal must leave the store untouched. These two keys stand for the rest: neither existed
    // before, so finding one would mean that OK had begun to write before it finished checking.
    QVERIFY(!SettingExists(ScreenSaver, QStringLiteral("SSDsplySpeed")));
    QVERIFY(!SettingExists(ScreenSaver, QStringLiteral("SSBgColor")));

    // Put right, the next OK goes through.
    typeInto(c, c->itemText(1));
    form->cmdOK_Click();
    // The recorded requests add up over the test, so a count that is still 1 means the second OK
    // raised no message.
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 1);
    QVERIFY(SettingExists(ScreenSaver, QStringLiteral("SSDsplySpeed")));
}

void TestShowSettings::badStoredValues()
{
    // Values no dialog wrote: entries outside the lists take the dialog defaults, a speed that
    // is no number is shown as it stands and refused at OK.
    SaveSetting(ScreenSaver, QStringLiteral("SSDsplPos"), QStringLiteral("9"));
    SaveSetting(ScreenSaver, QStringLiteral("SSDsplSize"), QStringLiteral("-2"));
    // 7 and 5 would add up to index 12, beyond the end of the list, so the combo falls back to
    // index 0.
    SaveSetting(ScreenSaver, QStringLiteral("VwSizeIdx2"), QStringLiteral("7"));
    SaveSetting(ScreenSaver, QStringLiteral("VwSizeIdx3"), QStringLiteral("5"));
    SaveSetting(ScreenSaver, QStringLiteral("SSDisplaySeq"), QStringLiteral("x"));
    SaveSetting(ScreenSaver, QStringLiteral("SSDsplySpeed"), QStringLiteral("soon"));
    auto form = open();
    QCOMPARE(combo(form.get(), "cobDsplPos")->currentText(), QStringLiteral("Right"));
    QCOMPARE(combo(form.get(), "cobDsplSize")->currentText(), QStringLiteral("1/8 Image Size"));
    QCOMPARE(combo(form.get(), "cobNo")->currentIndex(), 0);
    QCOMPARE(combo(form.get(), "cobSeq")->currentText(), QStringLiteral("Date created"));
    QCOMPARE(combo(form.get(), "cobSpeed")->currentText(), QStringLiteral("soon"));
    form->cmdOK_Click();
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 1);
    // The refused OK leaves the bad value as it was. The missing background colour shows that
    // nothing else was written either.
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSDsplySpeed")), QStringLiteral("soon"));
    QVERIFY(!SettingExists(ScreenSaver, QStringLiteral("SSBgColor")));
}

// Follows the speed through the whole loop: from the global into the combo, from the combo back to
// the global and to the main window's timer, and into the store at OK.
void TestShowSettings::speedOverAlbum()
{
    overAlbum();
    auto form = open();
    // The 1000 ms set by overAlbum() are shown in seconds.
    QCOMPARE(combo(form.get(), "cobSpeed")->currentText(), QStringLiteral("1"));
    QVERIFY(!m_main->timer1()->isEnabled()); // the first loading posts nothing
    combo(form.get(), "cobSpeed")->setCurrentIndex(2); // "2"
    QCOMPARE(DslySpeed, 2000.0f);
    QCOMPARE(PendingMainAction, qint16(MaSlideSpeed));
    QVERIFY(m_main->timer1()->isEnabled());
    // The main window's own tick takes the speed; the item it ticks is the album's 2 s.
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    // The speed has to come through the main window's tick unchanged, or the dialog and the show
    // would drift apart.
    QCOMPARE(DslySpeed, 2000.0f);
    form->cmdOK_Click();
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSDsplySpeed")), QStringLiteral("2"));
    form.reset();
    // OK has lowered the flag, and the second opening needs it raised as it was for the first.
    PickerMode = true;
    auto again = open();
    QCOMPARE(combo(again.get(), "cobSpeed")->currentText(), QStringLiteral("2"));
}

// A row holds the change to make, the action code it must post and a check of the shared album
// state. The functions run later, inside liveChanges(), so they may use MainForm although no main
// window exists while the rows are being built.
void TestShowSettings::liveChanges_data()
{
    using Change = std::function<void(QWidget *form)>;
    using Check = std::function<bool()>;
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("code");
    QTest::addColumn<Check>("shared");
    // Captures the name as a bare pointer, which is fine for the string literals passed here, as
    // they last as long as the program.
    const auto pick = [](const char *name, int index) {
        return Change([name, index](QWidget *form) { combo(form, name)->setCurrentIndex(index); });
    };
    const auto tick = [](const char *name, bool on) {
        return Change([name, on](QWidget *form) { box(form, name)->setChecked(on); });
    };
    // For rows where the posted code is all there is to check.
    const Check none = [] { return true; };

    // Looks at both menu items, because the old order has to lose its tick when the new one gets
    // it.
    QTest::newRow("Date created") << pick("cobSeq", 1) << 1 << Check([] {
        return IsTicked(Control<QAction>(MainForm, QStringLiteral("Vw_SortSeq_1")))
               && !IsTicked(Control<QAction>(MainForm, QStringLiteral("Vw_SortSeq_0")));
    });
    // The combo counts from 0 and the album's position from 1, so entry 1 becomes position 2.
    QTest::newRow("Right") << pick("cobDsplPos", 1) << 16 << Check([] { return AlbumView.NotesPos == 2; });
    // The album keeps the divisor and not the index: entry 4 becomes 8, the reverse of what
    // NoteSizeIndex() does.
    QTest::newRow("1/8 Image Size") << pick("cobDsplSize", 4) << 17 << Check([] { return AlbumView.NotesArea == 8; });
    QTest::newRow("stretch") << tick("chkStretch", true) << 2 << none;
    QTest::newRow("stretch keeping the ratio") << tick("chkStretch2", true) << 12 << none;
    QTest::newRow("No Fitting") << pick("cobFitting", 1) << 4 << none;
    // Unticked first so that the tick is a real change even when the box starts out ticked;
    // setChecked() with the present state emits nothing.
    QTest::newRow("actual size again") << Change([](QWidget *form) {
        box(form, "chkActual")->setChecked(false);
        box(form, "chkActual")->setChecked(true);
    }) << 3 << none;
    QTest::newRow("1 item per screen") << pick("cobNo", 0) << 18 << Check([] { return AlbumView.Pos.VwStyleIdx == 0; });
    QTest::newRow("voice") << tick("chkVoice", true) << 9 << Check([] { return AlbumView.VoiceOn; });
    QTest::newRow("notes off") << tick("chkDsplNotes", false) << 7 << Check([] { return !AlbumView.NotesOn; });
    // Pure blue becomes 0xff0000, and pure red in the next row 0x0000ff, which catches a swapped
    // byte order.
    QTest::newRow("background colour") << Change([](QWidget *form) {
        ModalSeam::queueValue(QColor(0, 0, 0xff));
        button(form, "cmdBGColor")->click();
    }) << 5 << Check([] { return AlbumView.BColor == 0xff0000; });
    QTest::newRow("frame colour") << Change([](QWidget *form) {
        ModalSeam::queueValue(QColor(0xff, 0, 0));
        button(form, "cmdFColor")->click();
    }) << 6 << Check([] { return AlbumView.FrameColor == 0x0000ff; });
}

void TestShowSettings::liveChanges()
{
    using Change = std::function<void(QWidget *form)>;
    using Check = std::function<bool()>;
    // QFETCH checks the type against that of the column, so these two aliases must stay the same
    // as those in liveChanges_data().
    QFETCH(Change, change);
    QFETCH(int, code);
    QFETCH(Check, shared);
    overAlbum();
    auto form = open();
    // Loading fills every control and must not pass for a user's change. Without this check, a
    // code posted by the loading could be taken for the one the row expects.
    QCOMPARE(PendingMainAction, qint16(0));
    QVERIFY(!m_main->timer1()->isEnabled());
    QVERIFY(form->liveChannelOpen());
    change(form.get());
    QCOMPARE(int(PendingMainAction), code);
    // The dialog does not call the main window. It leaves a code in PendingMainAction and starts
    // the timer, whose tick carries the action out.
    QVERIFY(m_main->timer1()->isEnabled());
    QVERIFY(shared());
}

// With "Album Viewer" ticked the show takes the album's items per page: the items per screen the
// user chooses in the dialog (with the keys) reach the album window at once, and the full-screen
// show started afterwards shows that many.
void TestShowSettings::itemsPerScreenOverTheAlbum()
{
    overAlbum();
    // Replaces the style index 2 from overAlbum(), so that four key presses are needed to reach
    // index 0.
    AlbumView.Pos.VwStyleIdx = 4; // 8 a page
    auto form = open();
    QComboBox *items = combo(form.get(), "cobNo");
    QCOMPARE(items->currentText(), QStringLiteral("8"));
    items->setFocus();
    // Four steps up take the list from index 4 to index 0, each through the combo's own key
    // handling, as a user would do it.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(items, Qt::Key_Up);
    QCOMPARE(items->currentText(), QStringLiteral("1"));
    QCOMPARE(PendingMainAction, qint16(MaDisplayStyle));
    // Runs the main window's tick by hand. It must use up the pending action, which is why the
    // code is back to 0 afterwards.
    QVERIFY(FireTimer(m_main.get(), QStringLiteral("Timer1")));
    QCOMPARE(PendingMainAction, qint16(0));
    QCOMPARE(AlbumView.Pos.VwStyleIdx, qint16(0));
    button(form.get(), "cmdOK")->click();
    form.reset();
    // The show, from the album.
    PickerMode = false;
    SlideFromAlbum = true;
    // The show is started after the dialog has gone, so it can learn the new number only from the
    // state the dialog left behind: style index 0, one item per screen.
    frmSSPhoto show;
    show.show();
    show.Form_Activate();
    QCOMPARE(int(show.ShowStyleIdx), 0);
    QCOMPARE(int(show.ItemsPerScreen), 1);
    show.close();
}

// PendingMainAction holds a single code, so two quick changes leave just the second. The values
// themselves are written straight to the shared state or the menu, so the earlier change is not
// lost with its code.
void TestShowSettings::laterPostWins()
{
    overAlbum();
    auto form = open();
    combo(form.get(), "cobSeq")->setCurrentIndex(1);
    combo(form.get(), "cobDsplPos")->setCurrentIndex(3);
    QCOMPARE(PendingMainAction, qint16(MaNotesPosition));
    // Entry 3 is position 4, again one higher than the index.
    QCOMPARE(AlbumView.NotesPos, qint16(4));
    // Choosing the entry a combo shows already posts nothing.
    PendingMainAction = 0;
    // Qt emits no index change when the index stays the same, so the dialog hears nothing of this
    // choice.
    combo(form.get(), "cobDsplPos")->setCurrentIndex(3);
    QCOMPARE(PendingMainAction, qint16(0));
    // "Display Notes" posts 7 and its re-selection of the album's entries keeps it.
    box(form.get(), "chkDsplNotes")->setChecked(false);
    box(form.get(), "chkDsplNotes")->setChecked(true);
    QCOMPARE(PendingMainAction, qint16(MaNotes));
    QVERIFY(AlbumView.NotesOn);
    // Music: the value only, applied when the dialog has closed.
    PendingMainAction = 0;
    // Stopped by hand, because the changes above have started it; otherwise the last check could
    // not tell whether the music box had started it again.
    m_main->timer1()->setEnabled(false);
    box(form.get(), "chkBgMusic")->setChecked(true);
    QVERIFY(AlbumView.MusicOn);
    QCOMPARE(PendingMainAction, qint16(0));
    QVERIFY(!m_main->timer1()->isEnabled());
}

// The three conditions under which a change in the dialog must not reach the album window.
void TestShowSettings::liveChannelClosed_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("Album Viewer unticked") << QStringLiteral("album viewer");
    QTest::newRow("screen saver") << QStringLiteral("screen saver");
    // The test disables the OK button to put the dialog in the state it has once OK has been
    // accepted. A refused OK leaves the button enabled, as refusedAtOK() checks.
    QTest::newRow("after OK refused? no: after OK") << QStringLiteral("ok pressed");
}

void TestShowSettings::liveChannelClosed()
{
    QFETCH(QString, why);
    overAlbum();
    if (why == QLatin1String("album viewer"))
        SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum"), QStringLiteral("0"));
    if (why == QLatin1String("screen saver"))
        SlideFromAlbum = false;
    // The first two conditions are set before this line because loading reads them; the third
    // needs a dialog that is already open.
    auto form = open();
    if (why == QLatin1String("ok pressed"))
        button(form.get(), "cmdOK")->setEnabled(false);
    QVERIFY(!form->liveChannelOpen());
    // These are changes that act on the album when the channel is open, made one after another.
    // The checks below then expect the values from overAlbum() to be exactly as they were.
    combo(form.get(), "cobSeq")->setCurrentIndex(1);
    combo(form.get(), "cobDsplPos")->setCurrentIndex(3);
    combo(form.get(), "cobSpeed")->setCurrentIndex(5);
    box(form.get(), "chkVoice")->setChecked(true);
    box(form.get(), "chkBgMusic")->setChecked(true);
    box(form.get(), "chkStretch")->setChecked(true);
    combo(form.get(), "cobNo")->setCurrentIndex(0);
    QCOMPARE(AlbumView.Pos.VwStyleIdx, qint16(2));
    QCOMPARE(PendingMainAction, qint16(0));
    QVERIFY(!m_main->timer1()->isEnabled());
    QCOMPARE(AlbumView.NotesPos, qint16(1));
    QCOMPARE(DslySpeed, 1000.0f);
    QVERIFY(!AlbumView.VoiceOn && !AlbumView.MusicOn);
    QVERIFY(!IsTicked(Control<QAction>(MainForm, QStringLiteral("Vw_SortSeq_1"))));
}

// The handler plays the part of the picker dialog: it fills PickPos as a user's choice would and
// returns 1 for accepted. It picks "later.jpg" because the dialog opens on "first.jpg", so the
// label proves that the choice was taken over.
void TestShowSettings::picker()
{
    auto form = open();
    int shown = 0;
    bool pickerMode = false;
    ModalSeam::setHandler(QStringLiteral("frmSelect"), [&](const ModalRequest &, const std::function<int()> &) {
        ++shown;
        // Noted while the picker is up, since the flag's state during the call is what counts
        // here.
        pickerMode = PickerMode;
        PickPos.SelLevel = QStringLiteral("S");
        PickPos.SelAlbumID = m_album;
        PickPos.SelSubjectID = m_subject;
        PickPos.SelPhotoID = 7;
        PickPos.AlbumName = StoredName(QStringLiteral("Holiday"));
        PickPos.SubjectName = StoredName(QStringLiteral("Beach"));
        PickPos.PicName = StoredName(QStringLiteral("later.jpg"));
        return 1;
    });
    button(form.get(), "cmdChange")->click();
    QCOMPARE(shown, 1);
    QVERIFY(pickerMode);
    QCOMPARE(label(form.get(), "lblFileName")->text(), QStringLiteral("later.jpg"));
    QCOMPARE(Control<QGroupBox>(form.get(), QStringLiteral("Frame1"))->title(),
             QStringLiteral("Include photos/videos for THIS SUBJECT ONLY"));
    form->cmdOK_Click();
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSAlbumLvl")), QStringLiteral("S"));
    // The photo's id is stored as the picker gave it, here the 7 set in the handler.
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSPhotoID")), QStringLiteral("7"));
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSSubjectID")), QString::number(m_subject));
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSFileName")), QStringLiteral("later.jpg"));
}

void TestShowSettings::help()
{
    auto form = open();
    int topic = 0;
    ModalSeam::setHandler(QStringLiteral("frmHelp"), [&](const ModalRequest &, const std::function<int()> &) {
        // Read inside the handler, at the moment the help window would come up, because the topic
        // has to be set before that.
        topic = HelpTopicNo;
        return 1;
    });
    button(form.get(), "cmdHelp")->click();
    QCOMPARE(topic, 704);
    QVERIFY(form->showSection() == ScreenSaver);
}

void TestShowSettings::pattern_data()
{
    QTest::addColumn<QString>("file"); // relative to the album folder; empty: Cancel
    QTest::addColumn<bool>("shown");
    QTest::newRow("a picture") << QStringLiteral("pattern/wood.jpg") << true;
    QTest::newRow("a GIF picture") << QStringLiteral("pattern/tiles.gif") << true;
    // The name ends like a picture's but the content is plain text, so the refusal has to come
    // from reading the file and not from its extension.
    QTest::newRow("not a picture") << QStringLiteral("pattern/notes.bmp") << false;
    QTest::newRow("cancelled") << QString() << false;
}

void TestShowSettings::pattern()
{
    QFETCH(QString, file);
    QFETCH(bool, shown);
    m_fx->writePicture(QStringLiteral("pattern/wood.jpg"), 20, 10);
    QImage tile(12, 12, QImage::Format_RGB32);
    tile.fill(Qt::white);
    QVERIFY(writeTwoColourGif(m_fx->path(QStringLiteral("pattern/tiles.gif")), {tile}));
    m_fx->writeFile(QStringLiteral("pattern/notes.bmp"), "not a picture");
    // A file dialog can change the program's current folder, which would upset relative paths
    // elsewhere, so it is compared again after the choice.
    const QString folderBefore = QDir::currentPath();
    auto form = open();
    QString initDir;
    ModalSeam::setHandler(QStringLiteral("QFileDialog"), [&](const ModalRequest &request, const std::function<int()> &) {
        // Works on the real file dialog: it notes the folder the dialog starts in, then selects
        // the row's file and returns the code a user's choice would give.
        auto *dialog = qobject_cast<QFileDialog *>(request.form.data());
        initDir = dialog->directory().absolutePath();
        if (file.isEmpty())
            return int(QDialog::Rejected);
        dialog->selectFile(m_fx->path(file));
        return int(QDialog::Accepted);
    });
    Control<QRadioButton>(form.get(), QStringLiteral("OptPattern"))->click(); // opens the dialog at once
    QCOMPARE(initDir, m_fx->path(QStringLiteral("pattern")));
    QCOMPARE(QDir::currentPath(), folderBefore);
    auto *preview = Control<ImageView>(form.get(), QStringLiteral("SSImage1"));
    QVERIFY(preview->isVisibleTo(form.get()));
    if (file.isEmpty()) {
        QVERIFY(form->patternFile().isEmpty());
        QVERIFY(!preview->hasPicture());
    } else if (shown) {
        QCOMPARE(form->patternFile(), m_fx->path(file));
        QTRY_VERIFY(preview->hasPicture()); // its header is read on a worker
    } else {
        QVERIFY(form->patternFile().isEmpty());
        // A file that cannot be shown is not kept as the pattern, and the preview shows the error
        // picture from init() in its place.
        QCOMPARE(preview->fileName(), m_fx->path(QStringLiteral("error.jpg")));
    }
    form->cmdOK_Click();
    // The option is stored as chosen even when no usable file came with it; the file name is then
    // empty.
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSOptPattern")), QStringLiteral("True"));
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSPatternFile")), shown ? m_fx->path(file) : QString());
}

// The option and the file are kept apart: when the stored file no longer exists, the dialog drops
// the file but leaves the pattern option ticked.
void TestShowSettings::missingPatternKeepsOption()
{
    SaveSetting(ScreenSaver, QStringLiteral("SSOptPattern"), QStringLiteral("True"));
    SaveSetting(ScreenSaver, QStringLiteral("SSPatternFile"), m_fx->path(QStringLiteral("pattern/gone.jpg")));
    auto form = open();
    QVERIFY(Control<QRadioButton>(form.get(), QStringLiteral("OptPattern"))->isChecked());
    QVERIFY(form->patternFile().isEmpty());
    QVERIFY(!Control<ImageView>(form.get(), QStringLiteral("SSImage1"))->hasPicture());
    // Loading opened no dialog.
    QVERIFY(ModalSeam::history().isEmpty());
}

// In a screen saver run, OK closes the dialog and ends the program with code 0.
void TestShowSettings::screenSaverOkEnds()
{
    ScreenSaverRun = true;
    auto form = open();
    form->show();
    // Not an entry of the list, but a valid number, which is enough for the speed.
    typeInto(combo(form.get(), "cobSpeed"), QStringLiteral("3.5"));
    form->cmdOK_Click();
    QCOMPARE(EndProgramCalls(), QList<int>{0});
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSDsplySpeed")), QStringLiteral("3.5"));
    QVERIFY(!form->isVisible());

    // Cancel only closes.
    auto again = open();
    again->cmdCancel_Click();
    // The count is still the one from OK above, so Cancel has not asked for another end.
    QCOMPARE(EndProgramCalls().size(), 1);
}

void TestShowSettings::okWritesOnceWhereTheSaverReads_data()
{
    QTest::addColumn<bool>("saver");
    QTest::newRow("over the album") << false;
    QTest::newRow("the screen saver's own") << true;
}

// OK must save everything in one write, off the window's thread, and the result must be in the
// file where another program looks for it. Both ways of opening the dialog go through the same
// steps.
void TestShowSettings::okWritesOnceWhereTheSaverReads()
{
    QFETCH(bool, saver);
    if (saver)
        ScreenSaverRun = true;
    else
        overAlbum();
    // The settings folder lies beside the album folder, under the same parent.
    const QString folder = QFileInfo(m_fx->dir()).dir().filePath(QStringLiteral("settings"));
    // Created before the dialog, so that it also counts a write made while loading.
    SettingsWrites writes;
    auto form = open();
    form->show();
    typeInto(combo(form.get(), "cobSpeed"), QStringLiteral("3.5"));
    box(form.get(), "chkBgMusic")->setChecked(true);
    button(form.get(), "cmdOK")->click();
    QVERIFY(!form->isVisible());
    // Read back at once in this program...
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSDsplySpeed")), QStringLiteral("3.5"));
    // ...and in the file, where the screen-saver program reads them, without anyone waiting.
    QTRY_COMPARE(SettingsWrites::fileValue(folder, ScreenSaver, QStringLiteral("SSDsplySpeed")), QStringLiteral("3.5"));
    QCOMPARE(SettingsWrites::fileValue(folder, ScreenSaver, QStringLiteral("SSBgMusic")), QStringLiteral("1"));
    QCOMPARE(SettingsWrites::fileValue(folder, ScreenSaver, QStringLiteral("SSDsplSeqNo")),
             GetSetting(ScreenSaver, QStringLiteral("SSDsplSeqNo")));
    QCOMPARE(SettingsWrites::fileValue(folder, QStringLiteral("Settings"), QStringLiteral("SSSameSS")), QStringLiteral("1"));
    // Forces out whatever might still be waiting before counting, so that a late second write
    // would be noticed.
    FlushSettings();
    QCOMPARE(writes.count(), 1);
    QVERIFY(!writes.onWindowThread());
    // Only the screen saver's own run ends the program; over the album the list of calls stays
    // empty.
    QCOMPARE(EndProgramCalls(), saver ? QList<int>{0} : QList<int>{});
}

// Opens the dialog by the real menu item. Both flags are lowered first, so that the check inside
// the driver proves that the main window raises them on the way.
void TestShowSettings::openedFromMainWindow()
{
    overAlbum();
    PickerMode = false;
    SlideFromAlbum = false;
    // The main window makes its dialogs through registered makers, so they have to be registered
    // before the menu item is triggered.
    RegisterShowForms(&RegisterFormMaker);
    // The step runs while the dialog is up, inside the call to trigger(); the checks after that
    // call see the state once the dialog has closed.
    DialogDriver driver(QStringLiteral("frmSSSettings"),
                        {[](QWidget *form) {
                             QVERIFY(PickerMode && SlideFromAlbum);
                             auto *settings = qobject_cast<frmSSSettings *>(form);
                             settings->Form_Activate();
                             box(form, "chkBgMusic")->setChecked(true);
                             button(form, "cmdOK")->click();
                         }});
    m_main->findChild<QAction *>(QStringLiteral("Slide_Settings"))->trigger();
    QVERIFY(driver.done());
    QCOMPARE(driver.shown(), 1);
    QVERIFY(AlbumView.MusicOn);
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSBgMusic")), QStringLiteral("1"));
    // Unlike the other boxes, the music box posts nothing while the dialog is open. The action
    // appears here because the dialog has been closed with OK.
    QCOMPARE(PendingMainAction, qint16(MaMusicFollows));
    QVERIFY(!PickerMode);
    // Empty makers take the registrations back, so that later tests do not open these forms by
    // accident.
    RegisterFormMaker(QStringLiteral("frmSSSettings"), {});
    RegisterFormMaker(QStringLiteral("frmSSPhoto"), {});
}

// Saves a picture of the dialog in each of its two settings; an empty result means that none was
// saved. The inner block destroys the first dialog before the main window it was opened over is
// taken down.
void TestShowSettings::screenshots()
{
    overAlbum();
    {
        auto form = open();
        form->show();
        QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("settings_album")).isEmpty());
    }
    m_main.reset();
    MainForm = nullptr;
    SlideFromAlbum = false;
    // Set after the main window has gone, so the second dialog loads as it does in the screen
    // saver's own run.
    ScreenSaverRun = true;
    auto form = open();
    form->show();
    QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("settings_screensaver")).isEmpty());
}

// Supplies main() with the application object that widgets need. The moc file included after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestShowSettings)
#include "tst_showsettings.moc"
