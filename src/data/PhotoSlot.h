#pragma once

// One place that shows one album file in one rectangle of a window: the cell's controls, the
// file, and how it is laid out. The record owns nothing; its window owns the controls.

#include <QPointer>
#include <QString>
#include <QWidget>

struct PhotoSlot
{
    bool MediaShown = false;    // set by the cell display: a movie, sound or document is shown
    bool NoPlay = false;        // pause a movie / stop a sound right after loading
    float StartPos = 0;         // seconds
    QString PicName;            // file name, or the whole path when Folder is empty
    QString Folder;             // stored folder form ("Trips/2004/"), relative unless it starts with "/"
    QPointer<QWidget> PlainImage;
    QPointer<QWidget> ImageView;
    QPointer<QWidget> MediaView;
    QPointer<QWidget> EffectView; // the full-screen show only
    qint16 EffectNo = 0;        // transition effect number
    qint16 FitMode = 0;         // 0 actual size, 1 fit, 2 stretch, 3 stretch keeping the ratio
    bool KeepPicture = false;   // keep the (edited) picture the controls hold; do not reload
    bool ColourAdjust = false;  // colours may be reduced by ImgColorMode
    qint32 CellLeft = 0;        // twips, in the window's coordinates
    qint32 CellTop = 0;
    qint32 CellHeight = 0;
    qint32 CellWidth = 0;
    qint32 CellRim = 0;         // margin kept free on every side, twips (or the rim index in the album page)
    bool ResetEffect = false;   // the full-screen show only
    qint16 VideoZoom = 0;       // 0/1 factor 1, 2 = 200 %, 3 = 300 %, 99 = fill the cell
};
