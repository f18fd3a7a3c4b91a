#pragma once

// The album page window under test, inside the main window: a test class derives from
// PageFixture (after QObject) and calls startPageTest() in init() and endPageTest() in
// cleanup(). In between it lays an album down (album Beach through addBeach, or rows of its own
// in m_fx), opens the navigator on the view, opens the page window and drives Timer1 (the page
// step) and Timer2 (the cell loader) directly. A step that needs what an earlier one made does
// nothing once the test has failed.

#include "AlbumFixture.h"

#include "shell/frmMain.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class FormTimer;
class QLineEdit;
class QMdiSubWindow;
class frmPhoto;

// Album Beach: subjects S1, S2 ... of `rows` real pictures each, p01.jpg, p02.jpg ... numbered on
// across the subjects; the view on subject S1 at `level`, in picture-name order.
struct BeachAlbum
{
    int subjects = 1;
    int rows = 1;
    QString level = QStringLiteral("S");
    // The stored folder of the subjects and the photos, the photos numbered (SeqNo) in turn. Empty:
    // the pictures lie in the album folder, with no stored folder and no numbers.
    QString folder = QStringLiteral("Pics/");
    int width = 64;
    int height = 48;
    // Cells fitted to their pictures (VwFitting 1) and dates written out ("mmmm dd, yyyy").
    bool fitted = true;
};

class PageFixture
{
protected:
    // Whether the page window is laid out again after it loaded, as the first page step does.
    enum class Layout { Arranged, AsLoaded };
    // Whether runPage checks that the page step started the cell loader.
    enum class LoaderStart { Checked, Unchecked };

    // Every global at its start value, modal boxes answered "1", settings in a folder of the
    // test's own, 15 twips a pixel, the other windows' routines recorded (WindowHooks), a full
    // colour display, and the main window made (not shown).
    void startPageTest();
    // No cell preset and pictures in full colour, as a loaded page window has them.
    void setCellDefaults();
    // Closes the windows and the album and puts the globals back.
    void endPageTest();

    // A new album folder with empty databases, in m_fx.
    void makeAlbumFolder();
    // Lays album Beach down in a new album folder (m_fx) and sets the view on it; fills m_album,
    // m_path (0 without a stored folder) and m_subjects.
    void addBeach(const BeachAlbum &album);
    // Writes pictures that look like photos over Pics/p01.jpg ... (count of them, 640 x 480): a sky
    // over sand with the sun at another place in each.
    void paintBeachPictures(int count);
    // Sets the view on subject subjectID of album albumID, named as given: the page's current
    // album and subject, its files in name order, each picture fitted to its cell.
    void viewSubject(const QString &album, const QString &subject, qint32 albumID, qint32 subjectID);
    // Opens the navigator on the view in AlbumView.Pos.
    void openNavigator();
    // Puts the navigator on photo n (1-based within the scope) and makes it the page's start.
    void pageStartsAt(int n);
    // Makes the navigator's rows the page's start.
    void markPageStart();

    // Shows the main window at `size` with the page window as its frameless child (m_page in
    // m_sub), fitted to the main window and loaded.
    void showPageWindow(QSize size = QSize(1280, 800));
    // As showPageWindow, with perPage cells; the layout marked current, and Timer1 and Timer2
    // stopped for the test to fire (Timer1 at interval 1, the page step's first state).
    void openPageWindow(qint16 perPage, QSize size = QSize(1280, 800), Layout layout = Layout::Arranged);
    // Posts the page command and fires the page step once, then the cell loader until it stops
    // (maxTicks at the most), checking it stopped.
    void runPage(qint16 command, LoaderStart start = LoaderStart::Checked, int maxTicks = 40);
    // Fires the cell loader until it stops, maxTicks at the most; returns the ticks fired.
    int loadToEnd(int maxTicks = 40);
    // Waits until every cell's picture view has read its file's header (on a worker) and the
    // page has placed and shown the cell; false when one was still reading after waitMs.
    bool cellsSettled(int waitMs = 60000);

    // The navigator's photo by name, "none" off the rows.
    QString currentPhoto() const;
    FormTimer *timer(const QString &name) const;
    QLineEdit *fileLine() const;

    std::unique_ptr<QTemporaryDir> m_settings;
    std::unique_ptr<AlbumFixture> m_fx;
    std::unique_ptr<frmMain> m_main;
    frmPhoto *m_page = nullptr;
    QMdiSubWindow *m_sub = nullptr;
    qint32 m_album = 0;
    qint32 m_path = 0;
    QList<qint32> m_subjects;
};
