#pragma once

// The address book window under test over a small album: a test class derives from
// AddressFixture (after QObject) and calls startAddressTest() in init() and endAddressTest() in
// cleanup(); open() shows the window on a folder and sort order, control() finds its controls.

#include "AlbumFixture.h"
#include "StandInMainWindow.h"

#include "contacts/frmAddress.h"
#include "platform/forms/Forms.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

class AddressFixture
{
protected:
    // Every global at its start value, the other windows' routines recorded (WindowHooks), a
    // new album folder (m_album), modal boxes answered "1", and a stand-in main window of
    // 1200 x 900 (m_main, MainForm).
    void startAddressTest();
    // Closes the address book and the stand-in main window, the album and the recording.
    void endAddressTest();

    Database &db() { return m_album->db(); }
    void addFolder(const QString &name);

    // The address book window shown on `folder` in sort order `sort`, as kept at its last closing.
    frmAddress *open(const QString &folder = QStringLiteral("All"), int sort = 0);
    template <typename T = QWidget>
    T *control(const QString &name)
    {
        return Control<T>(m_form.data(), name);
    }
    QTreeWidget *tree();
    // The contact leaf of the tree with this text, or none.
    QTreeWidgetItem *leaf(const QString &text);

    std::unique_ptr<AlbumFixture> m_album;
    std::unique_ptr<StandInMainWindow> m_main;
    QPointer<frmAddress> m_form;
};
