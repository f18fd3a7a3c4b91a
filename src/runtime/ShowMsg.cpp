// The message box call and the small dialog routines around it.

#include "runtime/ShowMsg.h"

#include "data/DataHooks.h"
#include "runtime/Global.h"
#include "runtime/frmMsg.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/devices/OutsidePrograms.h"
#include "platform/base/Settings.h"
#include "platform/base/TrimBlanks.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>

namespace {

qint16 matchingEntry(const QComboBox *combo)
{
    const QString typed = TrimBlanks(combo->currentText());
    for (int i = 0; i < combo->count(); ++i) {
        if (TrimBlanks(combo->itemText(i)) == typed)
            return qint16(i);
    }
    return -1;
}

// The data routines show their messages through their seam: this box, wherever it is linked.
const bool messageSeamFilled = (DataHooks::showMessage = &ShowMsg, true);

} // namespace

int ShowMsg(const QString &text, qint16 buttons, QWidget *owner)
{
    MsgOwner = owner;
    MsgText = text;
    MsgStyle = buttons;
    const QString caption = buttons == MsgYesNo ? QStringLiteral("Confirmation")
                                                : QStringLiteral("Message");
    const int answer = ModalSeam::run({QStringLiteral("msg"), caption, text, buttons}, [owner]() {
        const bool openBefore = DialogOpen;
        // On the heap: the owner may go away while the box waits, taking the box with it.
        QPointer<frmMsg> box = new frmMsg(owner);
        ExecModal(box);
        if (!box) {
            // Gone with its owner, not through a button: the flag as the box found it.
            DialogOpen = openBefore;
            return 0;
        }
        const int given = box->answer();
        delete box;
        return given;
    });
    // The global tells the answer of this box, even when a later box wrote it meanwhile.
    if (buttons == MsgYesNo)
        MsgAnswer = qint16(answer);
    MsgOwner = nullptr;
    return answer;
}

void ClearStoredSearchTicks()
{
    for (const char *key : {"F_DateOn", "F_NotesOn", "F_PicNameOn", "F_AlbNameOn", "F_SeqNoOn"})
        SaveSetting(QStringLiteral("StartUp"), QLatin1String(key), QStringLiteral("False"));
}

void AskSearchOff(QWidget *owner)
{
    if (!AlbumView.SearchOn)
        return;
    const int answer = ShowMsg(QStringLiteral("Do you want to turn off the search first?\r\n\r\n"
                                              "If is suggested to turn the search off."),
                               MsgYesNo, owner);
    if (answer != 1)
        return;
    // Dates, texts and numbers stay for the next search; its criteria start unticked.
    ClearStoredSearchTicks();
    AlbumView.SearchOn = false;
    SearchFilter &f = AlbumView.Filter;
    f.F_DateOn = false;
    f.F_NotesOn = false;
    f.F_PicNameOn = false;
    f.F_AlbNameOn = false;
    f.F_SeqNoOn = false;
}

bool IsExplorerOpen()
{
    return ExplorerOpen;
}

bool SelectComboItem(QComboBox *combo, const QString &label, QWidget *owner)
{
    const qint16 index = matchingEntry(combo);
    if (index >= 0)
        combo->setCurrentIndex(index);
    combo->setEnabled(true);
    if (index < 0) {
        ShowMsg(QStringLiteral("Please select a valid ") + label + QStringLiteral(" from the combox box"),
                MsgOkOnly, owner);
        combo->setFocus();
    }
    return index >= 0;
}

qint16 FindComboItem(QComboBox *combo)
{
    return matchingEntry(combo);
}

bool IsWindowTitleOpen(QWidget *form, const QString &text)
{
    Q_UNUSED(form);
    // Our own shown top-level windows, then the outside programs we started.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows) {
        if (!w->isVisible())
            continue;
        const QString title = w->windowTitle();
        if (!title.isEmpty() && title.contains(text, Qt::CaseSensitive))
            return true;
    }
    const QStringList outside = OutsidePrograms::titles();
    for (const QString &title : outside) {
        if (!title.isEmpty() && title.contains(text, Qt::CaseSensitive))
            return true;
    }
    return false;
}
