#pragma once

// The print dialog's arithmetic, free of widgets: the page-shaped preview frame, the picture
// fitted into it, and the preview picture sized and placed for each scale choice, all in twips;
// the texts the dialog's boxes read and write; and the picture of an album-page cell, which the
// preview and the print job take instead of reading the file again.

#include "platform/picture/ImageView.h"
#include "platform/base/Units.h"

#include <QImage>
#include <QSizeF>
#include <QString>

class QWidget;

// The scale choices of a single photo, as the dialog's optScale array numbers them.
enum PrintScaleMode : int {
    ScaleFit = 0,       // "Fit to Page/Window"
    ScaleNone = 1,      // "Don't Scale"
    ScalePercent = 2,   // "Scale"
    ScaleInches = 3,    // "Print size in inches ="
};

// Its value, or fallback when it is no number.
double NumericValue(const QString &text, double fallback = 0);

// The preview frame shaped like the printable area pw × ph (any unit) inside the designed box:
// a wide page keeps the box's width and shortens its height (centred vertically) unless that
// would not fit, a tall or square one keeps the height and narrows the width; whole twips.
TwipRect ShapePreviewFrame(const TwipRect &box, double pw, double ph);

// The picture of wpx × hpx pixels fitted into the frame with 90 twips to spare along its
// longer side (in inches; a size below one pixel counts as one inch).
QSizeF FitPreviewPicture(double frameWidth, double frameHeight, int wpx, int hpx, double twipsPerPixel);

struct PreviewInput
{
    int scaleMode = ScaleFit;
    double frameWidth = 0;   // FW, FH: the page-shaped frame
    double frameHeight = 0;
    double pageWidth = 0;    // PW, PH: the printable area, printer twips
    double pageHeight = 0;
    int pixelWidth = 0;      // the picture, pixels (none count as one)
    int pixelHeight = 0;
    double twipsPerPixel = 15;
    double fitWidth = 0;     // the size the frame's fit gave the picture
    double fitHeight = 0;
    QString scaleText;       // txtScale
    QString inchWidthText;   // txtInWH(0), txtInWH(1)
    QString inchHeightText;
    // The picture's current size, kept when the refresh changes nothing.
    double width = 0;
    double height = 0;
    // The size the picture prints at (printer twips) as the page layout places it, margins,
    // header and notes taken off; when given, the inch boxes show it.
    double printedWidth = 0;
    double printedHeight = 0;
};

struct PreviewResult
{
    // The percentage is no number: txtScale gets the trimmed text back, "Please enter the
    // Scale %" is due, and the picture stays as it was.
    bool scaleNotNumeric = false;
    bool pictureChanged = false;   // width, height, left and top hold the new place
    double width = 0;
    double height = 0;
    double left = 0;               // within the frame
    double top = 0;
    bool stretched = true;         // false: unstretched at zoom (the inches mode)
    double zoom = 100;
    QString scaleText;             // what txtScale shows afterwards
    bool inchesWritten = false;    // the inch boxes get the inches the choice prints
    QString inchWidthText;
    QString inchHeightText;
};

// Sizes and centres the preview picture for the scale choice: the fit, the actual size, a
// percentage or a size in inches, each as large as it prints on the printable area. In the
// inches mode the percentage that prints the typed inches along the larger side goes to
// scaleText; inch boxes that hold no number leave the picture and the percentage as they were.
// The picture never gets a size of zero or less.
PreviewResult ComputePreview(const PreviewInput &in);

// The file name (without folder) of the photo an album-page cell shows, from the cell's node
// tag; empty when the lookup fails or finds no photo. Writes nothing.
QString GetPicFileName(const QString &tag);

// What album-page cell `cell` shows, for a view of about `size` pixels: the picture its plain
// image holds for an icon file; else the picture its picture view holds in memory when that has
// the pixels wanted, or the page of its file; for a movie, sound or document its cover file, or
// none without one. Only headers are read here: the pixels are decoded by the view that shows
// them, at its size. A missing album page or cell gives an empty source.
ImageView::PrintSource CellPicture(QWidget *page, int cell, const QSize &size);
