// The album page window's controls as the other windows reach them (data/PhotoPage.h).

#include "viewer/frmPhoto.h"

#include "platform/forms/FormTimer.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PlainImage.h"
#include "platform/media/MediaView.h"

#include <QFrame>
#include <QTextEdit>

// A value that has no case here drops out of the switch and comes back as nullptr, so a caller
// must test the pointer before it starts or stops the timer.
FormTimer *frmPhoto::pageTimer(Timer which)
{
    switch (which) {
    case Timer::PageStep:
        return m_timer1;
    case Timer::CellLoader:
        return m_timer2;
    case Timer::Commands:
        return m_timer4;
    case Timer::Camera:
        return m_timer5;
    case Timer::MediaWatch:
        return m_timer10;
    }
    return nullptr;
}

VoicePlayer *frmPhoto::voicePlayer()
{
    return m_voice;
}

QLabel *frmPhoto::titleLine()
{
    return m_lblTitle;
}

QLineEdit *frmPhoto::fileLine()
{
    return m_lblFileName;
}

QComboBox *frmPhoto::fileOrderBox()
{
    return m_cobTVFile;
}

QTreeWidget *frmPhoto::outlineTree(int index)
{
    // Index 0 or 1 picks a tree; anything else, negative numbers included, gives nullptr instead
    // of reading outside m_tree.
    return index == 0 || index == 1 ? m_tree[index] : nullptr;
}

QFrame *frmPhoto::locator()
{
    return m_locator;
}

QSlider *frmPhoto::moviePosition()
{
    return m_hs1;
}

// The cell number goes to at() unchecked, as in the cell accessors below. ShowPage tests what at()
// returns for null, and callers of these accessors need the same care.
QFrame *frmPhoto::cellFrame(int cell)
{
    return m_frame->at(cell);
}

ImageView *frmPhoto::cellPicture(int cell)
{
    return m_image1->at(cell);
}

PlainImage *frmPhoto::cellPlainPicture(int cell)
{
    return m_image2->at(cell);
}

QTextEdit *frmPhoto::cellNotes(int cell)
{
    return m_notes->at(cell);
}

MediaView *frmPhoto::cellPlayer(int cell)
{
    return m_mp1->at(cell);
}
