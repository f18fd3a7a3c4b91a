// Tagmill: the label printer. Started by the album program with no arguments; the album folder
// comes in MNEMORA_ALBUM_DIR, the address folder, its order and the search the address window
// shows in the settings (StartUp AdrFolder, cobSort, AdrSrchFld, AdrSrchValue). Its window says
// what it will print; it prints after the desktop's print dialog (a printer or a PDF file).
//
//   Tagmill [--pdf <file>]   prints into a PDF file without the dialogs, and writes what it
//                            printed on standard output

#include "platform/forms/CaptionFit.h"
#include "platform/forms/KeyboardUse.h"
#include "platform/base/FreedMemory.h"
#include "contacts/AddressSearch.h"
#include "contacts/KindlistWindow.h"
#include "contacts/MailingLabels.h"
#include "platform/db/Database.h"
#include "platform/base/Settings.h"
#include "platform/forms/PlainText.h"
#include "platform/base/SessionBus.h"

#include <QApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include <cstdio>

namespace {

int refuse(const QString &text, bool quiet)
{
    if (quiet)
        std::fprintf(stderr, "Tagmill: %s\n", qPrintable(text));
    else
        PlainMessageBox(nullptr, QMessageBox::Information, QStringLiteral("Print Mailing Labels"), text);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    ApplyMemoryPolicy();
    DeclineOwnSessionBus();
    QApplication app(argc, argv);
    InstallCaptionFitting();
    InstallKeyboardUse();
    QApplication::setApplicationName(QStringLiteral("Tagmill"));
    const QStringList args = app.arguments().mid(1);
    QString pdf;
    if (args.size() == 2 && args.first() == QLatin1String("--pdf"))
        pdf = args.at(1);
    else if (!args.isEmpty())
        return refuse(QStringLiteral("Unknown arguments (Tagmill [--pdf <file>])"), true);
    const bool quiet = !pdf.isEmpty();

    const QString dbPath = HandedAlbumDatabase();
    if (dbPath.isEmpty())
        return refuse(QStringLiteral("No album folder was handed over: start the label printer from the album program."),
                      quiet);
    QString folder;
    int sort = 0;
    AddressSearch search;
    HandedLabelRun(folder, sort, search);
    if (search.on() && AddressSearchField(search.field).isEmpty())
        return refuse(QStringLiteral("The search field \"%1\" is not known.").arg(search.field), quiet);
    QList<QStringList> labels;
    try {
        const std::shared_ptr<Database> db = Database::open(dbPath, false, true);
        labels = ReadLabelAddresses(*db, folder, sort, search);
    } catch (const DbError &e) {
        return refuse(QStringLiteral("The album database cannot be read: %1").arg(e.description()), quiet);
    }
    if (labels.isEmpty()) {
        if (search.on())
            return refuse(QStringLiteral("The search %1 = \"%2\" finds no address to print in the folder \"%3\".")
                              .arg(AddressSearchField(search.field), search.value, folder),
                          quiet);
        return refuse(QStringLiteral("There is no address to print in the folder \"%1\".").arg(folder), quiet);
    }
    const QString what = LabelRunText(int(labels.size()), folder, search);

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Mailing Labels"));
    if (quiet) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        std::printf("%s\n", what.toUtf8().constData());
        std::fflush(stdout);
    } else {
        LabelRunWindow run(what);
        if (run.exec() != QDialog::Accepted)
            return 0;
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle(QStringLiteral("Print Mailing Labels"));
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    }
    if (PaintLabels(printer, labels) == 0)
        return refuse(QStringLiteral("The labels could not be printed."), quiet);
    return 0;
}
