/*
 * Lets the user pick an exported address book, stores its contacts in the album database and
 * reports the counts. The database path comes in through the constructor, which turns the choose
 * button off when no such file exists. A click runs the file dialog and passes the path on to the
 * import, which parses the file first and writes only when it was recognised. A failure at either
 * step is shown as a message and leaves the result text empty.
 */
#include "contacts/KindlistWindow.h"

#include "contacts/AddressImport.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/EscapeKey.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/PlainText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString HandedAlbumDatabase()
{
    // An unset variable and an empty one are treated alike. The path is only put together here;
    // the window's constructor tests whether the file exists.
    const QString folder = qEnvironmentVariable("MNEMORA_ALBUM_DIR");
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QStringLiteral("PhotoDB.mdb"));
}

// Qt::Window makes this a window of its own even when it has a parent.
KindlistWindow::KindlistWindow(const QString &databasePath, QWidget *parent)
    : QWidget(parent, Qt::Window), m_databasePath(databasePath)
{
    setObjectName(QStringLiteral("Kindlist"));
    setWindowTitle(QStringLiteral("Import Address"));
    auto *layout = new QVBoxLayout(this);
    m_lblInfo = new PlainLabel(QStringLiteral("Choose an address book exported by your mail program: a vCard file "
                                          "(.vcf) or a CSV file. Its contacts are added to the address folder "
                                          "\"%1\"; contacts the folder holds already are left out.")
                               .arg(ImportFolderName()),
                           this);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    m_lblInfo->setWordWrap(true);
    m_lblResult = new PlainLabel(this);
    m_lblResult->setObjectName(QStringLiteral("lblResult"));
    m_lblResult->setWordWrap(true);
    m_cmdChoose = new QPushButton(QStringLiteral("&Choose File ..."), this);
    m_cmdChoose->setObjectName(QStringLiteral("cmdChoose"));
    // The shortcut letter is "l" because "C" already belongs to the choose button.
    m_cmdClose = new QPushButton(QStringLiteral("C&lose"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdChoose);
    buttons->addWidget(m_cmdClose);
    layout->addWidget(m_lblInfo);
    // The stretch of 1 gives the result text the spare height, since a report can run to several
    // lines.
    layout->addWidget(m_lblResult, 1);
    layout->addLayout(buttons);
    resize(460, 220);
    connect(m_cmdChoose, &QPushButton::clicked, this, &KindlistWindow::cmdChoose_Click);
    connect(m_cmdClose, &QPushButton::clicked, this, &QWidget::close);
    EscapePresses(this, m_cmdClose);
    if (m_databasePath.isEmpty() || !QFileInfo(m_databasePath).isFile()) {
        m_lblResult->setText(QStringLiteral("No album database was found: start the importer from the album program."));
        m_cmdChoose->setEnabled(false);
    }
}

void KindlistWindow::cmdChoose_Click()
{
    const QString filter = QStringLiteral("Address books (*.vcf *.vcard *.csv);;All files (*)");
    // The dialog runs inside the function handed to ModalSeam, which answers 0 for a cancelled
    // choice and 1 together with the path.
    const ModalValue chosen = ModalSeam::runForValue(
        {QStringLiteral("file"), QStringLiteral("Import Address"), filter, 0, nullptr, QString()}, [&]() {
            const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Address"), QDir::homePath(),
                                                              filter);
            return path.isEmpty() ? ModalValue{0, QVariant()} : ModalValue{1, path};
        });
    // An empty path counts as cancelled whatever the answer was.
    if (chosen.answer == 0 || chosen.value.toString().isEmpty())
        return;
    importFile(chosen.value.toString());
}

bool KindlistWindow::importFile(const QString &path)
{
    const ParsedAddresses parsed = ReadAddressFile(path);
    if (!parsed.recognised) {
        // An earlier file's report is removed, so that it is not taken for the result of this one.
        m_lblResult->clear();
        ShowMsg(parsed.error, MsgOkOnly, this);
        return false;
    }
    const ImportOutcome outcome = ImportAddresses(m_databasePath, parsed);
    if (!outcome.ok) {
        m_lblResult->clear();
        ShowMsg(outcome.message, MsgOkOnly, this);
        return false;
    }
    // Of 12 cards, 2 without name and e-mail and 3 already in the folder, the text reports 7
    // imported and 5 skipped.
    QString result = QStringLiteral("%1 (%2 file)\n\n%3 contact(s) imported into the folder \"%4\".\n"
                                    "%5 skipped (without name and e-mail, unfinished, or already there).")
                         .arg(QFileInfo(path).fileName(), parsed.kind)
                         .arg(outcome.imported)
                         .arg(ImportFolderName())
                         .arg(outcome.skipped);
    if (outcome.cut > 0)
        result += QStringLiteral("\n%1 field(s) too long for their box were cut at a word; the whole text is in the "
                                 "contact's notes.")
                      .arg(outcome.cut);
    if (outcome.photos > 0)
        result += QStringLiteral("\n%1 photo(s) of the contacts were not taken: the address book keeps no photos.")
                      .arg(outcome.photos);
    m_lblResult->setText(result);
    // When every contact was skipped the report still appears, but the answer is false because
    // nothing was added.
    return outcome.imported > 0;
}
