// The album page's current item as the window shows it: the title, the file line and the file
// list's highlight are drawn here, from the page model's current item and nothing else.

#include "viewer/frmPhoto.h"

#include "data/AlbumPageModel.h"
#include "platform/media/MediaView.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PlainImage.h"
#include "tree/SubTreeView.h"
#include "viewer/OutlineIndex.h"
#include "viewer/PhotoInfo.h"
#include "platform/forms/PlainText.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

void frmPhoto::drawCurrentLines()
{
    if (ClosingDown || !m_loaded)
        return;
    // While a tick of the loader places cells, nothing is painted between them: the lines are
    // drawn once, for the item current when the tick ends.
    if (m_linesHeld) {
        m_linesPending = true;
        return;
    }
    const AlbumPageModel &model = PageModel();
    const PageItem &item = model.current();
    if (!item.isValid())
        return; // whoever empties the page writes its lines
    ShowPageTitle(m_lblTitle, item.AlbumName, item.SubjectName);
    const int cell = model.currentCell();
    // While its cell is still opening the file, and while auto play fills a page of several
    // cells, the line names the file alone.
    const bool described = cell >= 0 && cell != m_loadingCell
        && !(AlbumView.AutoPlayOn && AlbumView.PicsPerPage > 1 && AlbumView.PageLoading);
    if (!described) {
        m_lblFileName->setText(ShownName(item.storedPath()));
        m_lblFileName->setCursorPosition(0);
        m_lblFileName->update();
        m_lblTitle->update();
        return;
    }
    PhotoSlot slot;
    slot.ImageView = m_image1->at(cell);
    slot.PlainImage = m_image2->at(cell);
    slot.MediaView = m_mp1->at(cell);
    slot.MediaShown = m_mediaShown.value(cell);
    // The cell opens the file by its stored path.
    slot.Folder = item.Folder.raw();
    slot.PicName = item.PicName.raw();
    ShowPhotoInfo(slot, AlbumView, CellRow::of(item), m_lblTitle, m_lblFileName);
}

void frmPhoto::highlightCurrent()
{
    QTreeWidget *outline = m_tree[0];
    if (!outline || outline->isHidden())
        return;
    const PageItem &item = PageModel().current();
    if (!item.isValid())
        return;
    if (ImageView *image = m_image1->at(PageModel().currentCell()); image && image->DragMode() == 0)
        image->setDragMode(1);
    QTreeWidgetItem *subject = m_outlineIndex[0]->find(QStringLiteral("S%1/%2").arg(item.AlbumID).arg(item.SubjectID));
    if (!subject)
        return;
    if (!subject->isSelected()) {
        outline->setCurrentItem(subject);
        // The file list lists the subject the page has gone on to.
        if (OutlineKey.contains(QLatin1Char('S')))
            TreeNodeClick(OutlineTrees, -2, subject);
    }
    // The file list writes every name between blanks; its node is found by the item's tag.
    QTreeWidgetItem *file = m_outlineIndex[1]->find(item.tag());
    if (file && file->text(0).contains(QLatin1Char(' ') + item.PicName.raw() + QLatin1Char(' ')))
        m_tree[1]->setCurrentItem(file);
}
