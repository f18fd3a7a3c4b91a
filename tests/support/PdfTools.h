#pragma once

// What a printed PDF file holds, read with the poppler tools (pdftoppm, pdftotext, pdfinfo,
// pdfimages). A missing tool fails the running test.

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

struct PdfInfo
{
    int pages = 0;
    QSizeF pageSize; // of the first page, in points
};

struct PdfPicture
{
    int page = 0;
    int width = 0;  // pixels
    int height = 0;
    QString colour; // "gray", "rgb", "index", ... as pdfimages names it
};

PdfInfo ReadPdfInfo(const QString &pdf);
// The text of every page laid out as printed.
QString PdfText(const QString &pdf);
// Page page (from 1) as a picture at dpi dots per inch.
QImage PdfPageImage(const QString &pdf, int page, int dpi);
// The pictures embedded in the file.
QList<PdfPicture> PdfPictures(const QString &pdf);
