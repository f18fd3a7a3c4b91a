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
    QString error;                 // why the file was not read
};

struct ImportOutcome
{
    bool ok = false;
    int imported = 0;
    int skipped = 0; // as read, plus contacts the folder holds already
    QString message; // why nothing was imported
};

// The folder imported contacts go to.
QString ImportFolderName();

ParsedAddresses ReadAddressFile(const QString &path);
ParsedAddresses ParseVCards(const QByteArray &bytes);
ParsedAddresses ParseAddressCsv(const QByteArray &bytes);

// Adds the contacts to the album database at dbPath in one transaction: the folder row is made
// when missing; a contact equal in first name, last name and e-mail to one of the folder is
// skipped; a text longer than its column is cut to the column and added whole to Notes.
// Nothing is written when any step fails.
ImportOutcome ImportAddresses(const QString &dbPath, const ParsedAddresses &parsed);
