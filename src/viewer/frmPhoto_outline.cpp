// The outline panel's events, the routines that keep it in step with the page, picture moves
// by drag and drop, and the search switch.

#include "viewer/frmPhoto.h"

void frmPhoto::tvPhoto_NodeClick(int, QTreeWidgetItem *)
{
}

void frmPhoto::tvPhoto_KeyDown(int, int &, int)
{
}

void frmPhoto::ReselectOutline()
{
}

void frmPhoto::OpenOutlineItem(const QString &)
{
}

void frmPhoto::MovePicture(int, QWidget *, float, float)
{
}

void frmPhoto::ToggleSearch()
{
}
