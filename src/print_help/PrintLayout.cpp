#include "print_help/PrintLayout.h"

#include "platform/forms/PlainText.h"

#include "platform/devices/PrinterDevice.h"
#include "platform/base/Units.h"

#include <algorithm>
#include <cmath>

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
    // R: the room below the picture that its notes take (h, one line, unless they need more).
    float R = h;
    if (in.sizeIndex == 0 && in.scaleMode == 1) {
        DW = PW;
        DH = PH;
    } else if (in.sizeIndex > 1 || in.scaleMode == 0) {
        const auto fit = [&](float room) {
            const float rw = PW > 0 ? (Wc - 2 * Gap) * F / PW : 0;
            const float rh = PH > 0 ? (Hc - 2 * Gap - room) / PH : 0;
            const float factor = rw > rh ? rh : rw;
            DW = PW * factor;
            DH = PH * factor;
        };
        fit(R);
        if (in.notesPlace == NotesBottom && in.hasNotes && h > 0 && in.notesLinesAt) {
            // Notes that the room below the picture would cut get the room they need: the
            // picture gives up height for them, up to a share of the cell.
            const float most = std::max(h, (Hc - 2 * Gap) * NotesMostShare);
            for (int round = 0; round < 8; ++round) {
                const float lines = float(std::max(1, in.notesLinesAt(DW)));
                const float limit = (Hc - DH + R) / 2 - h;
                if ((lines - 1) * h <= limit)
                    break;
                const float need = std::min(most, lines * h);
                if (need <= R)
                    break;
                R = need;
                fit(R);
            }
        }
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
        const float top = cy - (DH + R) / 2;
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
            // With one line's room (R = h): y = cy + (DH - h)/2 + G/2, limit = (Hc - DH - h)/2.
            band.x = cx - DW / 2;
            band.y = cy + (DH - R) / 2 + Gap / 2.0f;
            band.width = DW;
            band.limit = (Hc - DH + R) / 2 - h;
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
    return BreakNotes(text, boxWidth, textWidth, -1, nullptr);
}

std::vector<NotesLine> BreakNotes(const QString &text, float boxWidth, const TextWidthFn &textWidth, int maxLines,
                                  bool *more)
{
    if (more)
        *more = false;
    std::vector<NotesLine> lines;
    QString rest = text;
    while (!rest.isEmpty()) {
        if (maxLines >= 0 && int(lines.size()) >= maxLines) {
            if (more)
                *more = true;
            return lines;
        }
        const qsizetype size = rest.size();
        // The scan n = 1, 2, ... stops at the first n below the length where the first n
        // characters overflow the box or end with a line feed; at the length the rest is the
        // last line. The widths of ever longer beginnings only grow, so the first overflow is
        // found by halving.
        const qsizetype feedAt = rest.indexOf(QLatin1Char('\n'));
        const qsizetype feed = feedAt >= 0 && feedAt + 1 < size ? feedAt + 1 : -1; // n of the line feed
        const qsizetype last = feed > 0 ? feed : size - 1; // the scan's last n before the length
        const auto overflows = [&](qsizetype n) { return textWidth(rest.left(n)) > boxWidth; };
        qsizetype n = -1;
        bool overflow = false;
        // Beginnings twice as long each time until one overflows (or the scan's end is
        // reached), then halving between the last that fits and it.
        qsizetype low = 0; // overflows(low) is false (or low is 0)
        qsizetype high = std::min<qsizetype>(last, 64);
        bool over = high >= 1 && overflows(high);
        while (!over && high < last) {
            low = high;
            high = std::min<qsizetype>(last, high * 2);
            over = overflows(high);
        }
        if (over) {
            while (high - low > 1) {
                const qsizetype mid = low + (high - low) / 2;
                if (overflows(mid))
                    high = mid;
                else
                    low = mid;
            }
            n = high;
            overflow = true;
        } else if (feed > 0) {
            n = feed;
        }
        if (n < 0) {
            lines.push_back({rest, true});
            return lines;
        }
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
    }
    return lines;
}

std::vector<NotesDraw> LayOutNotes(const QString &text, const NotesBand &band, const TextWidthFn &textWidth,
                                   bool *complete)
{
    if (complete)
        *complete = true;
    // Lines past the room are never printed: the breaking stops a little after it.
    int cap = -1;
    if (band.lineHeight > 0)
        cap = int(std::max({band.limit, band.boxHeight, 0.0f}) / band.lineHeight) + 2;
    bool more = false;
    const std::vector<NotesLine> lines = BreakNotes(text, band.width, textWidth, cap, &more);
    if (more && complete)
        *complete = false;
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
        if (y > top + limit) {
            if (complete)
                *complete = false;
            break;
        }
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

QString HeaderText(const StoredName &albumName, const StoredName &subjectName, double room,
                   const std::function<double(const QString &)> &width)
{
    return CutNamePair(ShownName(albumName), QStringLiteral(" - "), ShownName(subjectName), room, width);
}

qint16 PrintHeader(PrinterDevice &printer, qint16 margin, const StoredName &albumName, const StoredName &subjectName,
                   const QString &justification)
{
    printer.setFontName(QStringLiteral("Comic Sans MS"));
    printer.setFontSize(16);
    const QString text = HeaderText(albumName, subjectName, float(printer.scaleWidth()) - margin - RightHeaderMargin,
                                    [&printer](const QString &t) { return printer.textWidth(t); });
    const float w = float(printer.textWidth(text));
    printer.setCurrentX(HeaderX(float(printer.scaleWidth()), margin, justification, w));
    printer.setCurrentY(margin);
    printer.print(text);
    return qint16(roundHalfEven(printer.textHeight(ShownName(albumName))));
}

NotesFitting FitNotes(const QString &text, const NotesBand &band, double usualPoints, double floorPoints,
                      const NotesTypeAt &typeAt)
{
    NotesFitting out;
    floorPoints = std::min(floorPoints, usualPoints);
    double points = usualPoints;
    for (;;) {
        const NotesType type = typeAt(points);
        NotesBand sized = band;
        if (type.lineHeight > 0)
            sized.lineHeight = type.lineHeight;
        bool complete = true;
        out.lines = LayOutNotes(text, sized, type.width, &complete);
        out.points = points;
        if (complete)
            return out;
        if (points <= floorPoints) {
            // At the floor: the last line printed says that more would have followed.
            if (!out.lines.empty()) {
                const QString dots = QStringLiteral("...");
                QString last = out.lines.back().text;
                while (!last.isEmpty() && type.width(last + dots) > band.width)
                    last.chop(1);
                out.lines.back().text = last.trimmed().isEmpty() ? dots : last + dots;
                out.cut = true;
            }
            return out;
        }
        // Half points down: the next smaller size, never below the floor.
        points = std::max(floorPoints, std::ceil(points * 2 - 1) / 2);
    }
}

void PrintNotes(PrinterDevice &printer, const QString &text, const NotesBand &band)
{
    const double usual = printer.fontSize();
    const auto width = [&printer](const QString &part) { return printer.textWidth(part); };
    if (usual <= 0) {
        // A font sized in pixels, not points: printed as it is.
        for (const NotesDraw &line : LayOutNotes(text, band, width)) {
            printer.setCurrentX(line.x);
            printer.setCurrentY(line.y);
            printer.print(line.text);
        }
        return;
    }
    const QString first = FirstNotesCharacter(text);
    const auto typeAt = [&printer, &first](double points) {
        printer.setFontSize(points);
        NotesType type;
        type.lineHeight = first.isEmpty() ? 0 : float(printer.textHeight(first));
        type.width = [&printer](const QString &part) { return printer.textWidth(part); };
        return type;
    };
    const NotesFitting fitting = FitNotes(text, band, usual, std::max(1.0, usual * NotesSmallestType), typeAt);
    printer.setFontSize(fitting.points);
    for (const NotesDraw &line : fitting.lines) {
        printer.setCurrentX(line.x);
        printer.setCurrentY(line.y);
        printer.print(line.text);
    }
    printer.setFontSize(usual);
}

qint16 HeaderHeight(PrinterDevice &printer, const QString &albumName)
{
    const QString name = printer.fontName();
    const double size = printer.fontSize();
    printer.setFontName(QStringLiteral("Comic Sans MS"));
    printer.setFontSize(16);
    const qint16 height = qint16(roundHalfEven(printer.textHeight(albumName)));
    printer.setFontName(name);
    printer.setFontSize(size);
    return height;
}

void MeasureNotes(PrinterDevice &printer, const QString &notes, PictureInput &in)
{
    in.hasNotes = false;
    for (const QChar c : notes) {
        if (c != QLatin1Char(' ')) {
            in.hasNotes = true;
            break;
        }
    }
    const QString first = FirstNotesCharacter(notes);
    in.lineHeight = in.notesPlace != NotesNone && in.hasNotes && !first.isEmpty() ? float(printer.textHeight(first)) : 0;
    in.notesLinesAt = [&printer, notes](float width) {
        const auto measure = [&printer](const QString &part) { return printer.textWidth(part); };
        return int(BreakNotes(notes, width, measure).size());
    };
}

} // namespace PrintLayout
