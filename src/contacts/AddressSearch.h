#pragma once

// The address book's search, as the address window runs it and as the label printer prints it:
// one field of the contacts and the text sought in it. The label printer is handed the folder,
// the order and the search the window shows, so that it prints the same contacts.

#include <QString>
#include <QStringList>
#include <QVariantList>

class Database;

struct AddressSearch
{
    QString field; // as the search field's list names it ("City", "First/LastName"); empty: none
    QString value; // the text sought; "*" is the wildcard
    bool lastNameFirst = false; // the name item reads last name, first name
    bool on() const { return !field.isEmpty(); }
};

// The search field's list: the name item first (its expression follows the sort order), then
// columns of Address; "WebSite" stands for HomePage.
const QStringList &AddressSearchFields();
// The list's item that text names, as the list spells it (letter case aside); empty when none.
QString AddressSearchField(const QString &text);

// The condition that finds search among the contacts, with the values it binds appended to
// params; empty when the field is none of the list's. The text is found anywhere in the field, every letter's case aside ("köln" finds
// "KÖLN"), unless it ends with "*". Needs the list functions on db (EnsureListFunctions).
QString AddressSearchCondition(const AddressSearch &search, QVariantList &params);

// What a label run prints, in words: how many labels, of which folder, found by which search.
QString LabelRunText(int count, const QString &folder, const AddressSearch &search);

// The run handed to the label printer in the settings (StartUp AdrFolder, cobSort, AdrSrchFld,
// AdrSrchValue, AdrSrchLastFirst), and read back there.
void HandLabelRun(const QString &folder, int sort, const AddressSearch &search);
void HandedLabelRun(QString &folder, int &sort, AddressSearch &search);
