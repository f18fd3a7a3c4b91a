#include "print_help/PrintLayout.h"

#include "platform/PrinterDevice.h"
#include "platform/Units.h"

#include <algorithm>

namespace PrintLayout {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

} // namespace

qint16 Margin(bool binding)
{
    return binding ? BindingMargin : PlainMargin;
}

QPointF Grid::cellOrigin(int slot) const
{
    int column = 0;
    int row = 0;
    if (topToBottom) {
        row = slot % rows;
        column = slot / rows;
    } else {
        column = slot % cols;
        row = slot / cols;
    }
    const float x0 = float(margin) + float(column) * (cellWidth + 2 * Gap);
    const float y0 = float(margin) + float(header) + float(row) * (cellHeight + 2 * Gap);
    return QPointF(x0, y0);
}

Grid ComputeGrid(const GridInput &in)
{
    Grid grid;
    grid.margin = in.margin;
    grid.header = in.header;
    const qint16 P = in.photosPerSheet;
    qint16 cols = 1;
    qint16 rows = 1;
    if (P > 2)
        rows = 2;
    if (P >= 2)
        cols = 2;
    if (P < 1) {
        const float multiple = in.thumbStep == 1 ? 1.0f : float(in.thumbStep) / 2 + 0.5f;
        const float cell = 2 * Gap + 1440 * multiple;
        cols = qint16(roundHalfEven((in.scaleWidth - in.margin - 2 * Gap) / cell));
        rows = qint16(roundHalfEven((in.scaleHeight - in.header - in.margin - 2 * Gap) / cell));
    } else if (in.orientation == 1) {
        if (P == 6)
            rows = 3;
        else if (P == 8)
            rows = 4;
    } else {
        if (P == 6)
            cols = 3;
        else if (P == 8)
            cols = 4;
    }
    if (in.topToBottom && P == 2) {
        cols = 1;
        rows = 2;
    }
    // A page narrower or lower than one thumbnail still gets its one cell.
    grid.cols = std::max<qint16>(cols, 1);
    grid.rows = std::max<qint16>(rows, 1);
    grid.cellWidth = (in.scaleWidth - in.margin - 2 * Gap * (grid.cols + 1)) / grid.cols;
    grid.cellHeight = (in.scaleHeight - in.margin - in.header - 2 * Gap * (grid.rows + 1)) / grid.rows;
    grid.topToBottom = in.topToBottom;
    grid.framed = P != 1;
    return grid;
}

PicturePlace PlacePicture(const Grid &grid, int slot, const PictureInput &in)
{
    PicturePlace out;
    const float Wc = grid.cellWidth;
    const float Hc = grid.cellHeight;
    const float h = in.hasNotes && in.notesPlace != NotesNone ? in.lineHeight : 0;
    const bool atRight = in.notesPlace == NotesRight && in.hasNotes;
    const float F = atRight ? 1 - in.notesPercent / 100 : 1;
    out.share = F;

    const float PW = in.naturalWidth;
    const float PH = in.naturalHeight;
    float DW = 0;
    float DH = 0;
    if (in.sizeIndex == 0 && in.scaleMode == 1) {
        DW = PW;
        DH = PH;
    } else if (in.sizeIndex > 1 || in.scaleMode == 0) {
        const float rw = PW > 0 ? (Wc - 2 * Gap) * F / PW : 0;
        const float rh = PH > 0 ? (Hc - 2 * Gap - h) / PH : 0;
        const float factor = rw > rh ? rh : rw;
        DW = PW * factor;
        DH = PH * factor;
    } else {
        DW = PW * in.scalePercent / 100;
        DH = PH * in.scalePercent / 100;
    }
    out.drawnWidth = DW;
    out.drawnHeight = DH;

    const QPointF origin = grid.cellOrigin(slot);
    const float x0 = float(origin.x());
    const float y0 = float(origin.y());
    const float cx = x0 + Wc / 2;
    const float cy = y0 + Hc / 2;
    if (!atRight) {
        const float left = cx - DW / 2;
        const float top = cy - (DH + h) / 2;
        out.rect = QRectF(left, top, DW, DH);
    } else {
        const float left = x0 + Gap + (Wc * F - DW) / 2;
        const float top = cy - DH / 2;
        out.rect = QRectF(left, top, DW, DH);
    }

    if (in.notesPlace != NotesNone && in.hasNotes) {
        NotesBand &band = out.notes;
        band.present = true;
        band.lineHeight = h;
        if (in.notesPlace == NotesBottom) {
            band.x = cx - DW / 2;
            band.y = cy + (DH - h) / 2 + Gap / 2.0f;
            band.width = DW;
            band.limit = (Hc - DH - h) / 2;
        } else {
            band.x = x0 + (Wc * F - DW) / 2 + DW + 2.5f * Gap;
            band.y = cy - DH / 2 + Gap / 2.0f;
            band.width = (1 - F) * Wc + (Wc * F - DW) / 2 - 3 * Gap;
            band.limit = DH - 2 * Gap;
            band.boxTop = y0 + Gap;
            band.boxHeight = Hc - 2 * Gap;
        }
    }
    return out;
}

QString FirstNotesCharacter(const QString &notes)
{
    for (const QChar c : notes) {
        if (!isBlank(c))
            return QString(c);
    }
    return QString();
}

float HeaderX(float scaleWidth, qint16 margin, const QString &justification, float textWidth)
{
    float b = 0;
    if (justification == QLatin1String("Center"))
        b = (scaleWidth - margin - textWidth) / 2;
    else if (justification == QLatin1String("Right"))
        b = scaleWidth - margin - RightHeaderMargin - textWidth;
    return margin + b;
}

std::vector<NotesLine> BreakNotes(const QString &text, float boxWidth, const TextWidthFn &textWidth)
{
    std::vector<NotesLine> lines;
    QString rest = text;
    while (!rest.isEmpty()) {
        bool ended = false;
        for (qsizetype n = 1; n <= rest.size(); ++n) {
            if (n == rest.size()) {
                lines.push_back({rest, true});
                return lines;
            }
            const bool overflow = textWidth(rest.left(n)) > boxWidth;
            if (!overflow && rest.at(n - 1) != QLatin1Char('\n'))
                continue;
            qsizetype length = n;
            if (overflow) {
                for (qsizetype p = n; p >= 2; --p) {
                    if (rest.at(p - 1) == QLatin1Char(' ')) {
                        length = p;
                        break;
                    }
                }
            }
            lines.push_back({rest.left(length), false});
            rest = rest.mid(length);
            ended = true;
            break;
        }
        if (!ended)
            break;
    }
    return lines;
}

std::vector<NotesDraw> LayOutNotes(const QString &text, const NotesBand &band, const TextWidthFn &textWidth)
{
    const std::vector<NotesLine> lines = BreakNotes(text, band.width, textWidth);
    float y = band.y;
    float limit = band.limit;
    if (band.boxTop >= 0) {
        const float ended = float(std::count_if(lines.begin(), lines.end(), [](const NotesLine &l) { return !l.last; }));
        const float T = band.lineHeight * ended;
        if (T > band.boxHeight) {
            y = band.boxTop;
            limit = band.boxHeight;
        } else if (T > limit) {
            y = band.boxTop + (band.boxHeight - T) / 2;
            limit = T;
        }
    }
    std::vector<NotesDraw> drawn;
    const float top = y;
    for (const NotesLine &line : lines) {
        if (y > top + limit)
            break;
        if (line.last) {
            drawn.push_back({withoutLineBreaks(line.text), band.x, y});
            break;
        }
        const float at = y;
        y += band.lineHeight;
        if (!line.text.trimmed().isEmpty())
            drawn.push_back({withoutLineBreaks(line.text), band.x, at});
    }
    return drawn;
}

qint16 PrintHeader(PrinterDevice &printer, qint16 margin, const QString &albumName, const QString &subjectName,
                   const QString &justification)
{
    printer.setFontName(QStringLiteral("Comic Sans MS"));
    printer.setFontSize(16);
    const QString text = albumName + QStringLiteral(" - ") + subjectName;
    const float w = float(printer.textWidth(text));
    printer.setCurrentX(HeaderX(float(printer.scaleWidth()), margin, justification, w));
    printer.setCurrentY(margin);
    printer.print(text);
    return qint16(roundHalfEven(printer.textHeight(albumName)));
}

void PrintNotes(PrinterDevice &printer, const QString &text, const NotesBand &band)
{
    const auto width = [&printer](const QString &part) { return printer.textWidth(part); };
    for (const NotesDraw &line : LayOutNotes(text, band, width)) {
        printer.setCurrentX(line.x);
        printer.setCurrentY(line.y);
        printer.print(line.text);
    }
}

} // namespace PrintLayout
