#pragma once

// One place that shows one album file in one rectangle of a window: the cell's controls, the
// file, and how it is laid out. The record owns nothing; its window owns the controls, and a
// control the window has unloaded reads as absent.
//
// Companion files of the file (voice note, cover picture, movie companion) are named and found
// by PathRules, whatever their letter case.

#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/picture/PlainImage.h"

#include <QPointer>
#include <QString>
#include <QWidget>

struct PhotoSlot
{
    bool MediaShown = false;    // set by the cell display: a movie, sound or document is shown
    bool NoPlay = false;        // pause a movie / stop a sound right after loading
    float StartPos = 0;         // seconds
    QString PicName;            // file name, or the whole path when Folder is empty; empty: nothing shown
    QString Folder;             // stored folder form ("Trips/2004/"), below AlbumDir unless it starts with "/"
    QPointer<::PlainImage> PlainImage; // icons, GIF/WMF/BMP, the retry of a JPG, placeholders and covers
    QPointer<::ImageView> ImageView; // pictures, placeholder and cover pictures, the error picture
    QPointer<::MediaView> MediaView; // movies and sounds
    QPointer<QWidget> EffectView;    // the full-screen show's transition view; absent elsewhere
    qint16 EffectNo = 0;        // transition effect number
    qint16 FitMode = 0;         // 0 actual size, 1 fit, 2 stretch, 3 stretch keeping the ratio
    bool KeepPicture = false;   // keep the (edited) picture the controls hold; do not reload
    bool ColourAdjust = false;  // colours may be reduced by ImgColorMode
    qint32 CellLeft = 0;        // twips, in the window's coordinates, the rim already taken off
    qint32 CellTop = 0;
    qint32 CellHeight = 0;
    qint32 CellWidth = 0;
    // Margin kept free on every side of the item when it is fitted or zoomed, twips. The album
    // page's cell loader puts the rim size index (0 to 5, so at most 5 twips: the rim width is
    // already off the rectangle), the full-screen show the rim width RimSize itself, every other
    // window 0.
    qint32 CellRim = 0;
    bool ResetEffect = false;   // the full-screen show only
    qint16 VideoZoom = 0;       // 0/1 factor 1, 2 = 200 %, 3 = 300 %, 99 = fill the cell
};
