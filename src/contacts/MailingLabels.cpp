/*
 * Reads the contacts of a folder or a search as ready label lines, paints them in a grid on a
 * paged device, and offers the window that asks before a run. The lines are complete once read:
 * empty fields are gone and each list holds one label from top to bottom. Painting then only
 * chooses a type size for each label and cuts what does not fit. The window prints nothing itself;
 * it shows the text it is given and ends accepted or rejected.
 */
#include "contacts/MailingLabels.h"

#include "data/NodeLists.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/forms/PlainText.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A field as a label prints it: as it is (ShownName), so that no character in one field turns
// its text or the fields beside it round.
QString text(const RecordsetPtr &rs, const char *column)
{
    // simplified() turns line breaks and runs of blanks into single blanks, so a field stays on
    // one line of the label.
    const QVariant v = rs->field(QLatin1String(column));
    return v.isNull() ? QString() : ShownName(v.toString().simplified());
}

QString joined(const QStringList &parts, const QString &separator)
{
    // Empty parts are dropped before joining, so that no separator is left at an end or doubled.
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(separator);
}

} // namespace

QList<QStringList> ReadLabelAddresses(Database &db, const QString &folder, int sort, const AddressSearch &search)
{
    // AdrID comes last in each order, so that contacts with equal names keep a fixed sequence. The
    // text goes into the SQL as it is, which is why it is picked from this table; a sort outside 0
    // to 2 takes the first.
    static const char *const orders[] = {"FirstName, LastName, AdrID", "LastName, FirstName, AdrID",
                                          "Company, FirstName, LastName, AdrID"};
    const QString order = QLatin1String(orders[sort >= 0 && sort <= 2 ? sort : 0]);
    const bool all = folder.trimmed() == QLatin1String("All");
    // In a run over all folders, ifnull keeps contacts whose FolderName is null: NULL <> ? is not
    // true in SQL and would drop them.
    QString sql = QStringLiteral("SELECT * FROM Address WHERE ")
                  + (all ? QStringLiteral("ifnull(FolderName, '') <> ?") : QStringLiteral("FolderName = ?"));
    // The folder's value goes in first because its question mark stands before those of the
    // search.
    QVariantList params{all ? QStringLiteral("ZZ Vantrel Demo") : folder.trimmed()};
    if (search.on()) {
        // The condition calls mn_fold, so the list functions must be on the connection before the
        // query runs. The brackets added below keep its OR from reaching past the folder.
        EnsureListFunctions(db);
        const QString condition = AddressSearchCondition(search, params);
        // A search of a field the list does not offer finds nothing, never everything.
        sql += condition.isEmpty() ? QStringLiteral(" AND 0") : QStringLiteral(" AND (") + condition + QLatin1Char(')');
    }
    sql += QStringLiteral(" ORDER BY ") + order;
    QList<QStringList> labels;
    for (RecordsetPtr rs = db.openQuery(sql, params); !rs->eof(); rs->moveNext()) {
        QString name = joined({text(rs, "FirstName"), text(rs, "LastName")}, QStringLiteral(" "));
        if (name.isEmpty())
            name = text(rs, "Company");
        // "Austin", "TX" and "78701" give "Austin, TX  78701"; without a city the line is "TX
        // 78701".
        const QString place = joined({text(rs, "City"), joined({text(rs, "State"), text(rs, "PostalCode")},
                                                               QStringLiteral("  "))},
                                     QStringLiteral(", "));
        QStringList lines;
        for (const QString &line : {name, text(rs, "Address1"), text(rs, "Address2"), place, text(rs, "Country")}) {
            if (!line.isEmpty())
                lines << line;
        }
        // Added even when no line was filled, so each contact read takes one place on the sheet.
        labels << lines;
    }
    return labels;
}

int PaintLabels(QPagedPaintDevice &device, const QList<QStringList> &labels)
{
    QPainter painter;
    // When painting cannot start, 0 pages are reported.
    if (!painter.begin(&device))
        return 0;
    const QRectF page(0, 0, device.width(), device.height());
    const qreal cellW = page.width() / LabelColumns;
    const qreal cellH = page.height() / LabelRows;
    const qreal pad = qMin(cellW, cellH) * 0.08;
    QFont font(QStringLiteral("Liberation Sans"));
    // A label that does not fit its lines in the usual type shrinks it, down to a floor that
    // stays readable; what still does not fit is cut with an ellipsis.
    const int usual = qMax(1, int(cellH / 6.5));
    const int floor = qMax(1, int(usual * LabelSmallestType));
    const int perPage = LabelColumns * LabelRows;
    int pages = 0;
    for (int i = 0; i < labels.size(); ++i) {
        if (i % perPage == 0) {
            // The painter starts on the first page by itself, so a new one is asked for only
            // before later sheets.
            if (i > 0)
                device.newPage();
            ++pages;
        }
        const int at = i % perPage;
        // Labels fill a row from left to right, then the next: the remainder gives the column, the
        // quotient the row.
        const QRectF cell(page.left() + (at % LabelColumns) * cellW, page.top() + (at / LabelColumns) * cellH, cellW,
                          cellH);
        const QRectF inner = cell.adjusted(pad, pad, -pad, -pad);
        const QStringList &lines = labels.at(i);
        font.setPixelSize(LabelTypeSize(lines, font, usual, floor, inner.size(), &device));
        painter.setFont(font);
        const QFontMetricsF metrics(font, &device);
        // The first line needs the font's height, each further one a line spacing. With 100 of
        // room, height 20 and spacing 22, 80 / 22 gives 3, plus 1 makes 4 lines. At least one is
        // painted.
        const int fitting = qMax(1, int((inner.height() - metrics.height()) / metrics.lineSpacing()) + 1);
        // drawText() places text by its baseline, so the first line starts one ascent below the
        // top.
        qreal y = inner.top() + metrics.ascent();
        for (int l = 0; l < lines.size() && l < fitting; ++l) {
            QString line = lines.at(l);
            // The last line there is room for says that more would have followed.
            if (l == fitting - 1 && fitting < lines.size())
                line += QChar(0x2026);
            painter.drawText(QPointF(inner.left(), y), metrics.elidedText(line, Qt::ElideRight, inner.width()));
            y += metrics.lineSpacing();
        }
    }
    painter.end();
    return pages;
}

// The font is taken by value, so the sizes tried here leave the caller's font alone.
int LabelTypeSize(const QStringList &lines, QFont font, int usual, int floor, const QSizeF &room,
                  QPaintDevice *device)
{
    const auto fits = [&](int size) {
        font.setPixelSize(size);
        const QFontMetricsF metrics(font, device);
        if (metrics.height() + (lines.size() - 1) * metrics.lineSpacing() > room.height())
            return false;
        for (const QString &line : lines) {
            if (metrics.horizontalAdvance(line) > room.width())
                return false;
        }
        return true;
    };
    if (fits(usual))
        return usual;
    // The largest size that fits, by halving the range between the floor and the usual size.
    int low = floor;
    int high = usual;
    // The floor is returned even when it does not fit; PaintLabels() then cuts the lines.
    if (!fits(low))
        return floor;
    // low always fits and high never does. From 10 and 20 with 13 the largest that fits: 15 fails,
    // 12 fits, 13 fits, 14 fails, and 13 is returned.
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid;
    }
    return low;
}

LabelRunWindow::LabelRunWindow(const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLabels"));
    setWindowTitle(QStringLiteral("Print Mailing Labels"));
    auto *layout = new QVBoxLayout(this);
    auto *what = new PlainLabel(text, this); // a folder's or a search's text shows as it stands
    what->setObjectName(QStringLiteral("lblWhat"));
    what->setWordWrap(true);
    what->setMinimumWidth(360);
    layout->addWidget(what);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *print = buttons->addButton(QStringLiteral("&Print..."), QDialogButtonBox::AcceptRole);
    print->setObjectName(QStringLiteral("cmdPrint"));
    print->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // The caller learns the choice from the dialog's result and does the printing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
