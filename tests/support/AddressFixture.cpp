/*
 * Prepares the globals, album and parent window that an address book window relies on, shows that
 * window and looks up contacts in its tree. The window becomes a child of m_main, so
 * startAddressTest has to run before open.
 */
#include "AddressFixture.h"

#include "FormTesting.h"
#include "WindowHookDoubles.h"

#include "runtime/AlbumTreeState.h"
#include "runtime/Global.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "tree/SubTreeView.h"

#include <QTest>
#include <QTreeWidget>

void AddressFixture::startAddressTest()
{
    ResetForTest();
    RecordWindowHooks();
    m_album = std::make_unique<AlbumFixture>();
    QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
    ModalSeam::setAutoAnswer(true, 1);
    m_main = std::make_unique<StandInMainWindow>();
    m_main->resize(1200, 900);
    MainForm = m_main.get();
}

void AddressFixture::endAddressTest()
{
    // The window goes first, while its parent, MainForm and the album still exist. With no window
    // opened, m_form is null and the delete does nothing.
    delete m_form.data();
    MainForm = nullptr;
    m_main.reset();
    m_album.reset();
    RestoreWindowHooks();
}

void AddressFixture::addFolder(const QString &name)
{
    db().execute(QStringLiteral("INSERT INTO FolderName (FolderName) VALUES (?)"), {name});
}

frmAddress *AddressFixture::open(const QString &folder, int sort)
{
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder"), folder);
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("cobSort"), QString::number(sort));
    m_form = new frmAddress(m_main.get());
    // Closing then leaves the object alive, so m_form and control() stay usable after a test
    // closes the window.
    m_form->setAttribute(Qt::WA_DeleteOnClose, false);
    m_form->show();
    return m_form;
}

QTreeWidget *AddressFixture::tree()
{
    return control<QTreeWidget>(QStringLiteral("tvAddress"));
}

QTreeWidgetItem *AddressFixture::leaf(const QString &text)
{
    for (QTreeWidgetItem *node : TreeNodes(tree())) {
        if (NodeTag(node).startsWith(QLatin1Char('U')) && node->text(0) == text)
            return node;
    }
    return nullptr;
}
