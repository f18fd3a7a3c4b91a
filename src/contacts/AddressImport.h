#pragma once

// Reading an address book exported by another program (a vCard file, versions 2.1 to 4.0, or
// a CSV file) and adding its contacts to the address folder "Outlook Express".

#include <QList>
#include <QMap>
#include <QString>

// One contact: Address column name -> text (FirstName, LastName, Company, Email, ID, Address1,
// Address2, City, State, Country, PostalCode, HomePhone, WorkPhone, CellPhone, FaxNo, HomePage,
// Notes).
using ImportedContact = QMap<QString, QString>;

struct ParsedAddresses
{
    bool recognised = false;       // a vCard or CSV file at all
    QString kind;                  // "vCard" or "CSV"
    QList<ImportedContact> contacts;
    int skipped = 0;               // cards or lines without name and e-mail, unfinished cards
    int photos = 0;                // contacts read whose card holds a photo, which is not taken
    QString error;                 // why the file was not read
};

struct ImportOutcome
{
    bool ok = false;
    int imported = 0;
    int skipped = 0; // as read, plus contacts the folder holds already
    int cut = 0;     // texts of imported contacts cut to fit their column
    int photos = 0;  // photos of the contacts read that were not taken (no column holds one)
    QString message; // why nothing was imported
};

// The folder imported contacts go to.
QString ImportFolderName();

ParsedAddresses ReadAddressFile(const QString &path);
ParsedAddresses ParseVCards(const QByteArray &bytes);
ParsedAddresses ParseAddressCsv(const QByteArray &bytes);

// Adds the contacts to the album database at dbPath in one transaction: the folder row is made
// when missing; a contact equal in first name, last name and e-mail to one of the folder is
// skipped. A street of several lines fills Address1 and Address2, as does a street too long for
// Address1 while Address2 is empty. A text still longer than its column is cut at a word to fit
// and added whole to Notes. Every text is stored composed (ComposedText.h). Nothing is written
// when any step fails.
ImportOutcome ImportAddresses(const QString &dbPath, const ParsedAddresses &parsed);

// The text cut to width characters at the last blank that leaves it no longer (a word longer
// than width is cut inside), without a trailing comma.
QString CutAtWord(const QString &text, int width);
// The two address lines of a street: its lines, or a line too long for width split at the last
// ", " (else blank) that fits, when second is empty; the lines after the first go before
// second, joined by ", ".
QPair<QString, QString> StreetLines(const QString &street, const QString &second, int width);
