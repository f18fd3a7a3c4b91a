#pragma once

// The address folder chooser over the address book: in move mode it moves the contact of the
// last clicked leaf to the chosen folder, in open mode it makes the chosen folder the one the
// address book shows. The mode comes from the owner's command timer when the chooser loads.

#include <QDialog>
#include <QPointer>

class QComboBox;
class frmAddress;
class QLabel;
class QPushButton;

class frmAdrMove : public QDialog
{
    Q_OBJECT

public:
    static constexpr qint32 WidthTwips = 4620;
    static constexpr qint32 HeightTwips = 1800;

    // The form's Load; owner is the address book.
    explicit frmAdrMove(frmAddress *owner);

    void Form_Activate();
    void MoveAdrOrOpenFolder();
    void cmdCancel_Click();

    bool moveMode() const { return m_moveMode; }
    bool firstShow() const { return m_adrMoveFirstShow; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString ownerFolder() const;

    QPointer<frmAddress> m_owner;
    bool m_moveMode = false;
    bool m_adrMoveFirstShow = true;
    QLabel *m_label1 = nullptr;
    QComboBox *m_cobFolder = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
};
