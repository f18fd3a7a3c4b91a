#pragma once

// The print job the print dialog's OK starts: the album page's cells from the start cell on,
// then the photos that follow them in the album view, page after page in the dialog's grid,
// order, scale, header and notes, each page a document of its own.
//
// The job is stepped by the event loop: one cell taken per turn, a page's pictures decoded
// together on the thread pool at their printed size, one picture drawn per turn. Meanwhile a
// progress bar shows the pages, every control of the dialog but Cancel is disabled, and
// Cancel or the close box stops the job at its next step (pages sent stand, the page being
// built is dropped). The job ends by closing the dialog.

#include "platform/picture/ImageView.h"
#include "print_help/PrintLayout.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <map>
#include <vector>

class frmPrint;
class QProgressBar;

class PrintJob : public QObject
{
    Q_OBJECT

public:
    explicit PrintJob(frmPrint &dialog);
    ~PrintJob() override;

    // Begins the job on the dialog (the first page's document and header) and leaves the rest
    // to the event loop.
    void start();
    bool running() const { return m_stage != Stage::Done; }

    // The job running on a dialog, if any.
    static PrintJob *of(const frmPrint &dialog);

private:
    enum class Stage { PageStart, Cells, Decoding, Drawing, Done };

    // A picture taken for the page being built.
    struct Entry
    {
        ImageView::PrintSource source;
        QString notes;         // plain text
        StoredName album;      // header names at this picture
        StoredName subject;
        PrintLayout::PicturePlace place;
        QSize printedPixels;
        QImage picture;        // decoded at the printed size
        QString error;         // why the decode failed
    };

    // An album-page cell as the job found it when it started.
    struct CellTaken
    {
        bool visible = false;
        QString tag;
        QString notes;         // the notes box's tag: rich text
        ImageView::PrintSource source;
    };

    void schedule();
    void step();
    void stepGuarded();
    void beginPage();
    void cellStep();
    void startDecodes();
    void decodeArrived();
    void drawNext();
    // True when the printer holds as many pages as may wait: the step then runs again once a
    // page has been written.
    bool waitForPageRoom();
    void finish();
    // Ends the printer's run early: the page being built is dropped, the pages sent stand.
    void endRun();
    void fail(const QString &description);
    // The failure told, and the dialog closed.
    void report(const QString &description);
    void stop();

    // Sources of a cell step; false: the cell takes no slot.
    bool takePageCell(int cell, Entry &entry);
    bool takeWalkedPhoto(Entry &entry);
    void countRefusedInScope();
    // The picture a movie, sound or document prints as (its cover, else the placeholder of a
    // sound or document); "" for none.
    QString standInPicture(const QString &path) const;
    bool place(Entry &entry);
    bool sourceFromFile(const QString &path, Entry &entry);

    QPointer<frmPrint> m_dialog;
    Stage m_stage = Stage::Done;
    bool m_cancelled = false;
    QProgressBar *m_progress = nullptr;

    // Read from the dialog at the start.
    PrintLayout::Grid m_grid;
    qint16 m_margin = 0;
    bool m_header = false;
    QString m_justification;
    bool m_firstChosen = false;
    qint16 m_startCell = 0;
    qint16 m_cellsOnPage = 0;
    int m_sizeIndex = 0;
    int m_notesPlace = 0;
    QString m_notesShare;
    int m_orientation = 1;
    bool m_greyPictures = false;
    std::vector<CellTaken> m_cells; // from the start cell on
    std::optional<qint64> m_bmPhoto;
    std::optional<qint64> m_bmAlbum;
    qint32 m_lastCellPhoto = 0;

    // The run.
    qint16 m_page = 0;
    qint16 m_slot = 0;
    int m_cellStep = 0;
    bool m_walking = false;
    bool m_walkEnded = false;
    qint16 m_status = 0;
    StoredName m_album;
    StoredName m_subject;
    std::vector<qint32> m_walked;
    // Photos left out because a password protects them and was not given: said at the end.
    int m_leftClosed = 0;
    // By subject: the photos counted so one by one, and the subjects counted whole (a refused
    // password), so that no photo is counted twice.
    std::map<std::pair<qint32, qint32>, int> m_closedOneByOne;
    std::vector<std::pair<qint32, qint32>> m_closedCounted;
    void countClosed(qint32 albumID, qint32 subjectID);
    std::vector<Entry> m_entries;
    size_t m_drawn = 0;
    int m_pending = 0;
    std::vector<std::unique_ptr<QFutureWatcher<Entry>>> m_watchers;
};

// The print dialog's OK: starts the job on it, once.
void PrintPhotos(frmPrint &dialog);
