/*
 * Reads contacts from a vCard or CSV file and adds them as rows of the Address table.
 * ReadAddressFile picks the format and hands the bytes to ParseVCards or ParseAddressCsv; both
 * fill the same ParsedAddresses, with contacts as maps from column name to text, plus counts of
 * what was left out. ImportAddresses then fits each contact to the column widths, passes over
 * those already in the folder and inserts the rest in one transaction. Parsing touches no
 * database, and a result that is not marked recognised goes no further than its error text.
 */
#include "contacts/AddressImport.h"

#include "data/AccessCommon.h"
#include "platform/base/ComposedText.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QStringDecoder>

namespace {

// The Address columns an import fills, with their widths.
const QList<QPair<QString, int>> &columns()
{
    // ImportAddresses walks this list twice, once for the column names and once for the values, so
    // its order fixes the order of the INSERT. Notes is missing on purpose: it has no width here
    // and takes the full text of values that were too long.
    static const QList<QPair<QString, int>> list = {
        {QStringLiteral("FirstName"), 30}, {QStringLiteral("LastName"), 30},   {QStringLiteral("Company"), 50},
        {QStringLiteral("Email"), 50},     {QStringLiteral("ID"), 12},         {QStringLiteral("Address1"), 30},
        {QStringLiteral("Address2"), 30},  {QStringLiteral("City"), 20},       {QStringLiteral("State"), 20},
        {QStringLiteral("Country"), 20},   {QStringLiteral("PostalCode"), 12}, {QStringLiteral("HomePhone"), 20},
        {QStringLiteral("WorkPhone"), 20}, {QStringLiteral("CellPhone"), 20},  {QStringLiteral("FaxNo"), 20},
        {QStringLiteral("HomePage"), 96},
    };
    return list;
}

// Both parsers use this as the gate for keeping a contact. One with only a company or a phone
// number fails it and is counted as skipped.
bool hasNameOrEmail(const ImportedContact &c)
{
    return !c.value(QStringLiteral("FirstName")).trimmed().isEmpty()
        || !c.value(QStringLiteral("LastName")).trimmed().isEmpty()
        || !c.value(QStringLiteral("Email")).trimmed().isEmpty();
}

// A full name without parts: the last word is the last name.
void splitFullName(ImportedContact &c, const QString &full)
{
    const QString name = full.simplified();
    const int space = name.lastIndexOf(QLatin1Char(' '));
    // A single word goes to FirstName and leaves LastName unset; "Anna van Dyk" becomes "Anna van"
    // and "Dyk".
    if (space < 0) {
        c[QStringLiteral("FirstName")] = name;
    } else {
        c[QStringLiteral("FirstName")] = name.left(space);
        c[QStringLiteral("LastName")] = name.mid(space + 1);
    }
}

// The first value that is not blank wins and is stored trimmed. A blank value neither overwrites
// nor blocks a later one, so a second e-mail is used only when the first was empty.
void setOnce(ImportedContact &c, const QString &column, const QString &value)
{
    if (!value.trimmed().isEmpty() && c.value(column).trimmed().isEmpty())
        c[column] = value.trimmed();
}

// A zero byte in the first 4096 bytes counts as binary. Plain Latin text saved as UTF-16 also has
// zero bytes and is turned away here.
bool looksBinary(const QByteArray &bytes)
{
    return bytes.left(4096).contains('\0');
}

// With the UTF-8 byte order mark left in place, the first line of a vCard file would not equal
// BEGIN:VCARD and its card would be missed.
QByteArray withoutBom(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
}

// ---- vCard --------------------------------------------------------------------------------

QByteArray decodeQuotedPrintable(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        const char ch = in.at(i);
        // The result stays bytes because one character may span several escapes: "=C3=A9" gives
        // the two bytes C3 A9, which only decodeText turns into one letter. An equals sign without
        // two hex digits after it is copied as it stands.
        if (ch == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int value = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 2;
                continue;
            }
        }
        out.append(ch);
    }
    return out;
}

// A named charset that the decoder does not know is ignored, and the bytes are treated like those
// with no charset.
QString decodeText(const QByteArray &bytes, const QByteArray &charset)
{
    if (!charset.isEmpty() && charset.compare("utf-8", Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    // UTF-8 is tried first because it can be disproved: a lone byte E9 before a plain letter is an
    // error there. Latin-1 gives every byte a character, so as the fallback it cannot fail.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The parts of a structured value split at unescaped separators, each unescaped.
QStringList splitValue(const QString &value, QChar separator)
{
    QStringList parts;
    QString current;
    for (int i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        // Splitting and unescaping happen in one pass, since after unescaping an escaped separator
        // would look like a real one. With ';' as separator, "Acme\; Sons;Sales" gives "Acme;
        // Sons" and "Sales". A backslash at the very end is kept as text.
        if (ch == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            if (next == QLatin1Char('n') || next == QLatin1Char('N'))
                current += QLatin1Char('\n');
            else
                current += next;
        } else if (ch == separator) {
            parts << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    // The last part is added even when empty, so the list has at least one entry, also for an
    // empty value.
    parts << current;
    return parts;
}

// Reuses the escape handling of splitValue for values that have no parts, with the null character
// as a separator that text is not expected to hold.
QString unescaped(const QString &value)
{
    return splitValue(value, QChar(0)).join(QString());
}

// One vCard line taken apart. An empty name marks a line without a usable one, which ParseVCards
// ignores. The value keeps its escapes because N, ORG and ADR must be split at their semicolons
// first.
struct Property
{
    QString name;
    QStringList types; // lower case
    QString value;     // decoded, still escaped
};

Property parseProperty(const QByteArray &line)
{
    Property p;
    // The name and parameters end at the first colon outside quotes.
    int colon = -1;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return p;
    const QList<QByteArray> head = line.left(colon).split(';');
    QByteArray name = head.first().trimmed().toUpper();
    if (const int dot = name.lastIndexOf('.'); dot >= 0) // a group prefix ("item1.EMAIL")
        name = name.mid(dot + 1);
    p.name = QString::fromLatin1(name);
    bool qp = false;
    QByteArray charset;
    for (int i = 1; i < head.size(); ++i) {
        const QByteArray param = head.at(i).trimmed();
        const int eq = param.indexOf('=');
        // A parameter without "=" is the older short form and is read as a type, so "TEL;HOME;FAX"
        // and "TEL;TYPE=home,fax" give the same list.
        const QByteArray key = (eq < 0 ? QByteArray("TYPE") : param.left(eq).trimmed().toUpper());
        QByteArray value = eq < 0 ? param : param.mid(eq + 1);
        value.replace('"', QByteArray());
        if (key == "ENCODING") {
            qp = value.toUpper() == "QUOTED-PRINTABLE";
        } else if (key == "CHARSET") {
            charset = value;
        } else if (key == "TYPE") {
            // The short form can also name the encoding. It is taken out here so that it does not
            // end up among the types, where it would make an untyped number look typed.
            if (value.toUpper() == "QUOTED-PRINTABLE") {
                qp = true;
                continue;
            }
            for (const QByteArray &t : value.split(','))
                p.types << QString::fromLatin1(t.trimmed().toLower());
        }
    }
    QByteArray raw = line.mid(colon + 1);
    // Quoted-printable has to be undone before the charset is applied, because the charset
    // describes the bytes behind the escapes.
    if (qp)
        raw = decodeQuotedPrintable(raw);
    p.value = decodeText(raw, charset);
    return p;
}

// The logical lines of a vCard file: folded lines joined, quoted-printable soft breaks joined.
QList<QByteArray> logicalLines(const QByteArray &bytes)
{
    QList<QByteArray> physical = bytes.split('\n');
    QList<QByteArray> out;
    bool softBreak = false;
    for (QByteArray line : physical) {
        if (line.endsWith('\r'))
            line.chop(1);
        // This test comes before the one for folded lines: after a soft break a leading blank
        // belongs to the text, while in a folded line the first blank is only the fold mark and is
        // dropped.
        if (softBreak && !out.isEmpty()) {
            out.last().chop(1); // the "=" that continued it
            out.last().append(line);
        } else if ((line.startsWith(' ') || line.startsWith('\t')) && !out.isEmpty()) {
            out.last().append(line.mid(1));
        } else {
            out.append(line);
        }
        const QByteArray &last = out.last();
        const int colon = last.indexOf(':');
        // The joined line is looked at again each time, so a value may run over many soft breaks.
        // The encoding must be named before the colon, because base64 data such as a photo may
        // also end in "=" and must not swallow the next line.
        softBreak = last.endsWith('=') && colon > 0 && last.left(colon).toUpper().contains("QUOTED-PRINTABLE");
    }
    return out;
}

// addressTaken: 0 none yet, 1 one of another kind, 2 the home address.
void applyProperty(ImportedContact &c, const Property &p, QString &fullName, int &addressTaken)
{
    const QString &name = p.name;
    const bool typed = !p.types.isEmpty();
    auto has = [&p](const char *t) { return p.types.contains(QLatin1String(t)); };
    if (name == QLatin1String("N")) {
        // The family name comes first, then the given and the middle names: "Dyk;Anna;Maria" fills
        // LastName with "Dyk" and FirstName with "Anna Maria". Parts that are absent read as
        // empty, and setOnce ignores them.
        const QStringList parts = splitValue(p.value, QLatin1Char(';'));
        setOnce(c, QStringLiteral("LastName"), parts.value(0));
        QStringList given{parts.value(1)};
        if (!parts.value(2).trimmed().isEmpty())
            given << parts.value(2).trimmed();
        setOnce(c, QStringLiteral("FirstName"), given.join(QLatin1Char(' ')));
    } else if (name == QLatin1String("FN")) {
        // Held back rather than stored, since N may still follow in the card. ParseVCards falls
        // back on it at the end of the card if no name was set.
        fullName = unescaped(p.value).trimmed();
    } else if (name == QLatin1String("EMAIL")) {
        setOnce(c, QStringLiteral("Email"), unescaped(p.value));
    } else if (name == QLatin1String("ORG")) {
        const QStringList parts = splitValue(p.value, QLatin1Char(';'));
        QStringList kept;
        for (const QString &part : parts) {
            if (!part.trimmed().isEmpty())
                kept << part.trimmed();
        }
        setOnce(c, QStringLiteral("Company"), kept.join(QStringLiteral(", ")));
    } else if (name == QLatin1String("TEL")) {
        // Some cards write the number as a URI; "tel:+1-555-0100" is stored as "+1-555-0100".
        const QString number = unescaped(p.value).remove(QStringLiteral("tel:"));
        // The order of the tests decides for numbers with several types: "work,fax" is a fax
        // number and "work,cell" a cell phone. Home comes last and also takes numbers without a
        // type; a number with only other types, such as a pager, is dropped.
        if (has("fax"))
            setOnce(c, QStringLiteral("FaxNo"), number);
        else if (has("cell"))
            setOnce(c, QStringLiteral("CellPhone"), number);
        else if (has("work"))
            setOnce(c, QStringLiteral("WorkPhone"), number);
        else if (has("home") || !typed || has("voice") || has("pref"))
            setOnce(c, QStringLiteral("HomePhone"), number);
    } else if (name == QLatin1String("ADR")) {
        // The home address, else the first one.
        if (addressTaken == 2 || (addressTaken == 1 && !has("home")))
            return;
        // The parts are post office box, extended address, street, city, region, postal code and
        // country. They are assigned directly, not through setOnce, so that a home address
        // replaces an earlier one as a whole, blanks included, and two addresses are never mixed.
        const QStringList parts = splitValue(p.value, QLatin1Char(';'));
        const QStringList street = parts.value(2).split(QLatin1Char('\n'));
        c[QStringLiteral("Address1")] = street.value(0).trimmed();
        QString second = parts.value(1).trimmed();
        if (street.size() > 1)
            second = street.mid(1).join(QLatin1Char(' ')).trimmed();
        // The post office box is used only when nothing else claims the second line.
        if (second.isEmpty())
            second = parts.value(0).trimmed();
        c[QStringLiteral("Address2")] = second;
        c[QStringLiteral("City")] = parts.value(3).trimmed();
        c[QStringLiteral("State")] = parts.value(4).trimmed();
        c[QStringLiteral("PostalCode")] = parts.value(5).trimmed();
        c[QStringLiteral("Country")] = parts.value(6).trimmed();
        addressTaken = has("home") ? 2 : 1;
    } else if (name == QLatin1String("URL")) {
        setOnce(c, QStringLiteral("HomePage"), unescaped(p.value));
    } else if (name == QLatin1String("NOTE")) {
        setOnce(c, QStringLiteral("Notes"), unescaped(p.value));
    } else if (name == QLatin1String("NICKNAME") || name == QLatin1String("UID")) {
        // Not kept: the ID column is the user's own number.
    }
}

// ---- CSV ----------------------------------------------------------------------------------

QList<QStringList> csvRows(const QString &text, QChar delimiter)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // Tells a blank line from a row whose one field is empty: a blank line gives no row, while a
    // line holding just "" does.
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one quote character. Delimiters and
                // line breaks there are ordinary text, so a field may run over several lines.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += ch;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        if (ch == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (ch == delimiter) {
            row << field;
            field.clear();
            any = true;
        } else if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
            // A carriage return with a line feed after it is one line end; either one alone also
            // ends the row.
            if (ch == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            if (any || !field.isEmpty()) {
                row << field;
                rows << row;
            }
            row.clear();
            field.clear();
            any = false;
        } else {
            field += ch;
            any = true;
        }
    }
    // The last row may lack a line end. If a quote was never closed, the rest of the text lands in
    // this final field.
    if (any || !field.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

// Only the heading line is counted, without what stands in quotes. "Name;Email;City" has two
// semicolons and no comma, so the semicolon is chosen; a tie, also at zero, goes to the comma.
QChar csvDelimiter(const QString &text)
{
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')))
            break;
        else if (!quoted && ch == QLatin1Char(','))
            ++commas;
        else if (!quoted && ch == QLatin1Char(';'))
            ++semicolons;
    }
    return semicolons > commas ? QLatin1Char(';') : QLatin1Char(',');
}

// Makes different spellings of a heading meet: "E-mail 1 - Value" becomes "email1value" and "Home
// Street 2" becomes "homestreet2".
QString headingKey(const QString &heading)
{
    QString key;
    for (const QChar ch : heading.toLower()) {
        if (ch.isLetterOrNumber())
            key += ch;
    }
    return key;
}

// A heading -> the column it fills ("*name" a whole name to split).
const QHash<QString, QString> &headings()
{
    // Built once, on the first call. The keys must be in the form headingKey returns, lower-case
    // letters and digits only, or they will never be found.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        auto add = [&m](const char *column, std::initializer_list<const char *> names) {
            for (const char *n : names)
                m.insert(QLatin1String(n), QLatin1String(column));
        };
        add("FirstName", {"firstname", "givenname"});
        add("LastName", {"lastname", "surname", "familyname"});
        add("*name", {"name", "displayname", "fullname"});
        add("Email", {"email", "emailaddress", "email1value", "email1address", "primaryemail", "emailaddress1"});
        add("Company", {"company", "companyname", "organization", "organisation", "organization1name"});
        add("ID", {"id"});
        add("Address1", {"address1", "address", "street", "homestreet", "homeaddress", "businessstreet",
                         "homestreetaddress", "address1street"});
        add("Address2", {"address2", "homestreet2", "businessstreet2"});
        add("City", {"city", "homecity", "businesscity", "address1city"});
        add("State", {"state", "province", "region", "homestate", "businessstate", "address1region"});
        add("PostalCode", {"postalcode", "zip", "zipcode", "homepostalcode", "businesspostalcode", "homezip",
                           "address1postalcode"});
        add("Country", {"country", "homecountry", "homecountryregion", "countryregion", "businesscountry",
                        "businesscountryregion", "address1country"});
        add("HomePhone", {"homephone", "phone", "phone1value", "telephone"});
        add("WorkPhone", {"workphone", "businessphone"});
        add("CellPhone", {"cellphone", "mobilephone", "mobile"});
        add("FaxNo", {"faxno", "fax", "businessfax", "homefax"});
        add("HomePage", {"homepage", "webpage", "website", "url", "personalwebpage", "website1value"});
        add("Notes", {"notes", "note"});
        return m;
    }();
    return map;
}

} // namespace

// Shortens text to at most width characters, if possible at a blank. Text that already fits comes
// back unchanged.
QString CutAtWord(const QString &text, int width)
{
    if (text.size() <= width)
        return text;
    // The search starts at index width itself, because a blank there leaves exactly width
    // characters before it. Without a usable blank the text is cut hard at width.
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), width);
    QString head = blank > 0 ? text.left(blank) : text.left(width);
    // Removes what the cut leaves hanging: "Elm Street, Apartment 4" at width 12 is first cut to
    // "Elm Street," and then becomes "Elm Street".
    while (head.endsWith(QLatin1Char(',')) || head.endsWith(QLatin1Char(' ')))
        head.chop(1);
    return head;
}

// Spreads a street over the two address boxes. It does not promise that both results fit the
// width; ImportAddresses cuts what is still too long and keeps the full text in the notes.
QPair<QString, QString> StreetLines(const QString &street, const QString &second, int width)
{
    QStringList lines;
    for (const QString &line : QString(street).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    }
    QString first = lines.isEmpty() ? QString() : lines.takeFirst();
    if (!second.trimmed().isEmpty())
        lines << second.simplified();
    // Any further line, from the street or from the second box, goes into the second result, so
    // "12 Elm St" over "Apt 4" needs no break by width.
    if (!lines.isEmpty())
        return {first, lines.join(QStringLiteral(", "))};
    if (first.size() <= width)
        return {first, QString()};
    // One line too long, the second box empty: the street breaks where an address would.
    qsizetype at = first.lastIndexOf(QStringLiteral(", "), width);
    if (at <= 0)
        at = first.lastIndexOf(QLatin1Char(' '), width);
    if (at <= 0)
        return {first, QString()};
    QString rest = first.mid(at + 1).trimmed();
    if (rest.startsWith(QLatin1Char(',')))
        rest = rest.mid(1).trimmed();
    return {CutAtWord(first.left(at), width), rest};
}

// The duplicate check in ImportAddresses looks only in this folder, so under another name contacts
// imported earlier would no longer be recognised.
QString ImportFolderName()
{
    return QStringLiteral("Outlook Express");
}

// Runs through the logical lines with one card open at a time and ignores lines outside a card.
// The file counts as recognised from the first BEGIN:VCARD on, even if no card in it is kept.
ParsedAddresses ParseVCards(const QByteArray &bytes)
{
    ParsedAddresses result;
    result.kind = QStringLiteral("vCard");
    bool inCard = false;
    ImportedContact card;
    QString fullName;
    int addressTaken = 0;
    bool photo = false;
    for (const QByteArray &line : logicalLines(withoutBom(bytes))) {
        const QByteArray upper = line.trimmed().toUpper();
        if (upper == "BEGIN:VCARD") {
            result.recognised = true;
            if (inCard) // the card before never ended
                ++result.skipped;
            inCard = true;
            card.clear();
            fullName.clear();
            addressTaken = 0;
            photo = false;
            continue;
        }
        if (!inCard)
            continue;
        if (upper == "END:VCARD") {
            inCard = false;
            // Decided only at the end of the card, because FN and N may come in either order. The
            // full name is split only when N gave neither a first nor a last name.
            if (card.value(QStringLiteral("FirstName")).isEmpty() && card.value(QStringLiteral("LastName")).isEmpty()
                && !fullName.isEmpty())
                splitFullName(card, fullName);
            if (hasNameOrEmail(card)) {
                // A photo is counted only together with a contact that is kept, so a skipped card
                // does not add to the number of photos.
                result.contacts << card;
                if (photo)
                    ++result.photos;
            } else {
                ++result.skipped;
            }
            continue;
        }
        const Property p = parseProperty(line);
        // A contact's photo has no column to go to: it is counted, so the summary can say so.
        if (p.name == QLatin1String("PHOTO") && !p.value.trimmed().isEmpty())
            photo = true;
        else if (!p.name.isEmpty())
            applyProperty(card, p, fullName, addressTaken);
    }
    // The file ended inside a card. What was read of it is not kept, only counted.
    if (inCard)
        ++result.skipped;
    if (!result.recognised)
        result.error = QStringLiteral("The file holds no address card.");
    return result;
}

// The first row must name the columns, at least one of them a name or an e-mail column; otherwise
// no contact could pass hasNameOrEmail, and the file is refused.
ParsedAddresses ParseAddressCsv(const QByteArray &bytes)
{
    ParsedAddresses result;
    result.kind = QStringLiteral("CSV");
    const QString text = decodeText(withoutBom(bytes), QByteArray());
    const QList<QStringList> rows = csvRows(text, csvDelimiter(text));
    if (rows.isEmpty()) {
        result.error = QStringLiteral("The file is empty.");
        return result;
    }
    QList<QString> target;
    bool named = false;
    for (const QString &heading : rows.first()) {
        // An unknown heading gives an empty column name. It is still added to the list, so that
        // target and the fields of a row keep the same index.
        const QString column = headings().value(headingKey(heading));
        target << column;
        named = named || column == QLatin1String("FirstName") || column == QLatin1String("LastName")
             || column == QLatin1String("*name") || column == QLatin1String("Email");
    }
    if (!named) {
        result.error = QStringLiteral("The first line names no column of an address book.");
        return result;
    }
    result.recognised = true;
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        ImportedContact contact;
        QString fullName;
        // Rows may be shorter or longer than the heading: missing fields stay unset and surplus
        // ones are ignored. Where several headings lead to one column, setOnce keeps the leftmost
        // value that is not blank.
        for (int i = 0; i < row.size() && i < target.size(); ++i) {
            if (target.at(i).isEmpty())
                continue;
            if (target.at(i) == QLatin1String("*name"))
                fullName = row.at(i).trimmed();
            else
                setOnce(contact, target.at(i), row.at(i));
        }
        if (contact.value(QStringLiteral("FirstName")).isEmpty() && contact.value(QStringLiteral("LastName")).isEmpty()
            && !fullName.isEmpty())
            splitFullName(contact, fullName);
        if (hasNameOrEmail(contact))
            result.contacts << contact;
        else
            ++result.skipped;
    }
    return result;
}

// Reads the whole file into memory and goes by its content, not its extension. Failures come back
// as an unrecognised result with an error text.
ParsedAddresses ReadAddressFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ParsedAddresses none;
        none.error = QStringLiteral("The file %1 cannot be read: %2").arg(path, file.errorString());
        return none;
    }
    const QByteArray bytes = file.readAll();
    const QString kindText = QStringLiteral("The file %1 is neither a vCard file nor a CSV address list.").arg(path);
    if (looksBinary(bytes)) {
        ParsedAddresses none;
        none.error = kindText;
        return none;
    }
    // The vCard test comes first because almost any text can be split into CSV rows, whereas this
    // marker is specific.
    if (withoutBom(bytes).toUpper().contains("BEGIN:VCARD"))
        return ParseVCards(bytes);
    ParsedAddresses csv = ParseAddressCsv(bytes);
    // Replaces the CSV parser's own message, since at this point it is not known that the file was
    // meant to be CSV.
    if (!csv.recognised)
        csv.error = kindText;
    return csv;
}

ImportOutcome ImportAddresses(const QString &dbPath, const ParsedAddresses &parsed)
{
    ImportOutcome outcome;
    if (!parsed.recognised) {
        outcome.message = parsed.error;
        return outcome;
    }
    outcome.skipped = parsed.skipped;
    outcome.photos = parsed.photos;
    try {
        // As a user of the album database: never into a file the album program is replacing.
        const std::shared_ptr<Database> db = OpenAlbumDatabase(dbPath, false, false);
        if (db->isReadOnly()) {
            outcome.message = QStringLiteral("The album database %1 is read-only: nothing was imported.").arg(dbPath);
            outcome.skipped = 0;
            return outcome;
        }
        const QString folder = ImportFolderName();
        // The folder row and all contacts share this transaction, so an error at any contact
        // leaves commit unreached.
        Transaction tx(*db);
        if (db->scalar(QStringLiteral("SELECT count(*) FROM FolderName WHERE FolderName = ?"), {folder}).toInt() == 0)
            db->execute(QStringLiteral("INSERT INTO FolderName (FolderName) VALUES (?)"), {folder});
        QStringList names{QStringLiteral("FolderName")};
        for (const auto &column : columns())
            names << column.first;
        // These four follow the listed columns, and the values appended before the insert must
        // keep the same order.
        names << QStringLiteral("Notes") << QStringLiteral("CreateDate") << QStringLiteral("LinkPhotoFlag")
              << QStringLiteral("Link_PhotoID");
        const QString insert = QStringLiteral("INSERT INTO Address (%1) VALUES (%2)")
                                   .arg(names.join(QStringLiteral(", ")),
                                        QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        const QVariant today = toStoredValue(QDate::currentDate());
        for (const ImportedContact &read : parsed.contacts) {
            // Stored composed: a name that came with its marks apart is the name typed.
            ImportedContact contact;
            // Composing comes before any measuring or comparing: a letter with a separate accent
            // counts as two characters and would use up width, and it would not equal its composed
            // form.
            for (auto field = read.cbegin(); field != read.cend(); ++field)
                contact.insert(field.key(), ComposedText(field.value()));
            QVariantList values{folder};
            QStringList notes;
            const QString written = contact.value(QStringLiteral("Notes"));
            if (!written.isEmpty())
                notes << written;
            ImportedContact fitted = contact;
            // Must run before the values are simplified below, which turns line breaks into blanks
            // and would lose the division of the street. The width given is that of Address1 and
            // Address2 in columns().
            const auto street = StreetLines(contact.value(QStringLiteral("Address1")),
                                            contact.value(QStringLiteral("Address2")), 30);
            fitted[QStringLiteral("Address1")] = street.first;
            fitted[QStringLiteral("Address2")] = street.second;
            QHash<QString, QString> cut;
            int cutHere = 0;
            for (const auto &[column, width] : columns()) {
                // The boxes hold one line each.
                QString value = fitted.value(column).simplified();
                // Nothing is lost by a cut: the full value goes to the notes after the column's
                // name, as in "City: " and the whole text, and the column gets the shortened one.
                if (value.size() > width) {
                    notes << column + QStringLiteral(": ") + value;
                    value = CutAtWord(value, width);
                    ++cutHere;
                }
                cut.insert(column, value);
                values << value;
            }
            // Names compare as the columns do (letter case aside); the e-mail as written.
            const int known = db->scalar(QStringLiteral("SELECT count(*) FROM Address WHERE FolderName = ? AND "
                                                        "ifnull(FirstName, '') = ? AND ifnull(LastName, '') = ? AND "
                                                        "ifnull(Email, '') = ?"),
                                         {folder, cut.value(QStringLiteral("FirstName")),
                                          cut.value(QStringLiteral("LastName")), cut.value(QStringLiteral("Email"))})
                                  .toInt();
            // The comparison uses the shortened values, as those are what the table holds; with
            // the full ones a long name would be imported again each time. Rows inserted earlier
            // in this run count too, so a repeat within the file is also skipped.
            if (known > 0) {
                ++outcome.skipped;
                continue;
            }
            values << notes.join(QLatin1Char('\n')) << today << false << 0;
            db->execute(insert, values);
            ++outcome.imported;
            // Added only after the insert, so shortened values of a skipped contact are not
            // reported.
            outcome.cut += cutHere;
        }
        tx.commit();
        outcome.ok = true;
    } catch (const DbError &e) {
        // Starts afresh so that the counts gathered before the error are not reported beside a
        // message saying that nothing was imported.
        outcome = ImportOutcome();
        outcome.message = QStringLiteral("Nothing was imported: %1").arg(e.description());
    }
    return outcome;
}
