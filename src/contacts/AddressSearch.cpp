/*
 * Turns an address search into an SQL condition and hands a label run over to the label printer
 * through the settings. A field name is first matched against a fixed list, and only the list's
 * own spelling or an expression set here reaches the SQL, while the text sought travels as bound
 * values. The caller adds the condition to its WHERE clause and must keep the values in the order
 * of the question marks. The writing and the reading of a run are linked by nothing but the
 * settings, so both must use the same section and keys.
 */
#include "contacts/AddressSearch.h"

#include "platform/base/Settings.h"

namespace {

const QString Section = QStringLiteral("StartUp");

// A value for LIKE with '\' as its escape: "*" is the wildcard, "%", "_" and "\" match
// themselves.
QString likePattern(const QString &value)
{
    // For example, "a*50%" becomes "a%50\%". The 8 extra characters leave room for a few escapes;
    // with more of them the string simply grows.
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        if (c == QLatin1Char('*')) {
            out += QLatin1Char('%');
        } else {
            if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
    }
    return out;
}

} // namespace

const QStringList &AddressSearchFields()
{
    static const QStringList fields{
        QStringLiteral("First/LastName"), QStringLiteral("Company"),   QStringLiteral("Email"),
        QStringLiteral("ID"),             QStringLiteral("Address1"),  QStringLiteral("City"),
        QStringLiteral("State"),          QStringLiteral("Country"),   QStringLiteral("PostalCode"),
        QStringLiteral("HomePhone"),      QStringLiteral("WorkPhone"), QStringLiteral("CellPhone"),
        QStringLiteral("FaxNo"),          QStringLiteral("WebSite")};
    return fields;
}

QString AddressSearchField(const QString &text)
{
    // Blanks around the text do not count, so " city " gives "City".
    const QString trimmed = text.trimmed();
    for (const QString &field : AddressSearchFields()) {
        if (trimmed.compare(field, Qt::CaseInsensitive) == 0)
            return field;
    }
    return QString();
}

QString AddressSearchCondition(const AddressSearch &search, QVariantList &params)
{
    // Column names come from the list alone, never from the text handed over.
    const QString field = AddressSearchField(search.field);
    if (field.isEmpty())
        return QString();
    QString value = search.value;
    // "köln" becomes "*köln*" and is found anywhere in the field. "Kö*" stays as it is and finds
    // only fields that begin so.
    if (!value.endsWith(QLatin1Char('*')))
        value = QLatin1Char('*') + value + QLatin1Char('*');
    QString expression = field;
    // The name item is no column of its own: both names are joined in the order shown, so that a
    // text running across them, such as "Ann Lee", is found.
    if (field == AddressSearchFields().first())
        expression = search.lastNameFirst ? QStringLiteral("LastName || ' ' || FirstName")
                               : QStringLiteral("FirstName || ' ' || LastName");
    else if (field == QLatin1String("WebSite"))
        expression = QStringLiteral("HomePage");
    // Letter case is ignored for every letter ("ESPAÑA" finds "España"), not only for ASCII as
    // LIKE does: both sides folded first.
    params << likePattern(value) << value;
    // The OR stands without brackets around it, so a caller that joins the condition with AND must
    // add them.
    return QStringLiteral("mn_fold(") + expression + QStringLiteral(") LIKE mn_fold(?) ESCAPE '\\' OR ") + expression
        + QStringLiteral(" = ?");
}

QString LabelRunText(int count, const QString &folder, const AddressSearch &search)
{
    const QString what = count == 1 ? QStringLiteral("1 address") : QStringLiteral("%1 addresses").arg(count);
    const QString where = folder.trimmed() == QLatin1String("All")
        ? QStringLiteral("all address folders")
        : QStringLiteral("the address folder \"%1\"").arg(folder.trimmed());
    constexpr int PerPage = 30;
    // Rounded up: 30 addresses give 59 / 30 = 1 page, 31 give 60 / 30 = 2, none gives 0.
    const int pages = (count + PerPage - 1) / PerPage;
    const QString sheets = QStringLiteral("%1 %2 of %3 labels")
                               .arg(pages)
                               .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"))
                               .arg(PerPage);
    // One arg call fills all the places in a single pass, so a "%4" inside the text sought stays
    // as typed.
    if (search.on())
        return QStringLiteral("%1 found by the search %2 = \"%3\" in %4: %5.")
            .arg(what, AddressSearchField(search.field), search.value, where, sheets);
    return QStringLiteral("%1 in %2: %3.").arg(what, where, sheets);
}

void HandLabelRun(const QString &folder, int sort, const AddressSearch &search)
{
    SaveSetting(Section, QStringLiteral("cobSort"), QString::number(sort));
    SaveSetting(Section, QStringLiteral("AdrFolder"), folder);
    // Without a search the search keys are still written, empty or "False", so that an earlier
    // run's search is not picked up again.
    SaveSetting(Section, QStringLiteral("AdrSrchFld"), search.on() ? search.field : QString());
    SaveSetting(Section, QStringLiteral("AdrSrchValue"), search.on() ? search.value : QString());
    SaveSetting(Section, QStringLiteral("AdrSrchLastFirst"),
                search.on() && search.lastNameFirst ? QStringLiteral("True") : QStringLiteral("False"));
}

void HandedLabelRun(QString &folder, int &sort, AddressSearch &search)
{
    folder = GetSetting(Section, QStringLiteral("AdrFolder"), QStringLiteral("All"));
    // A stored text that is no number gives order 0.
    sort = GetSetting(Section, QStringLiteral("cobSort"), QStringLiteral("0")).toInt();
    search.field = GetSetting(Section, QStringLiteral("AdrSrchFld"));
    search.value = search.field.isEmpty() ? QString() : GetSetting(Section, QStringLiteral("AdrSrchValue"));
    search.lastNameFirst = !search.field.isEmpty()
        && GetSetting(Section, QStringLiteral("AdrSrchLastFirst")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}
