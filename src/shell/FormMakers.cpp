#include "shell/FormMakers.h"

#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "platform/forms/Forms.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QHash<QString, FormMaker> &makers()
{
    static QHash<QString, FormMaker> registered;
    return registered;
}

// A window whose own part is not built yet: its name and caption, and OK and Cancel.
QDialog *plainStandIn(const QString &name, QWidget *owner, const QString &caption)
{
    auto *form = new QDialog(owner);
    form->setObjectName(name);
    form->setWindowTitle(caption);
    auto *layout = new QVBoxLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, form);
    buttons->setObjectName(QStringLiteral("buttons"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, form, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, form, &QDialog::reject);
    layout->addWidget(buttons);
    return form;
}

// The copy dialog as the folder picker (FormMode 8): its load empties MsgText; OK returns the
// trimmed folder in MsgText.
QWidget *copyImagesStandIn(QWidget *owner)
{
    const bool picker = FormMode == DmPickFolder;
    QDialog *form = plainStandIn(QStringLiteral("frmCopyImages"), owner,
                                 picker ? QStringLiteral("Select a Directory") : QStringLiteral("Copy"));
    if (!picker)
        return form;
    MsgText.clear();
    auto *row = new QHBoxLayout;
    auto *folder = new QLineEdit(form);
    folder->setObjectName(QStringLiteral("txtFolder"));
    auto *browse = new QPushButton(QStringLiteral("&Browse..."), form);
    row->addWidget(folder);
    row->addWidget(browse);
    static_cast<QVBoxLayout *>(form->layout())->insertLayout(0, row);
    QObject::connect(browse, &QPushButton::clicked, form, [form, folder] {
        const QString chosen = QFileDialog::getExistingDirectory(form, form->windowTitle(), folder->text());
        if (!chosen.isEmpty())
            folder->setText(chosen);
    });
    QObject::connect(form, &QDialog::accepted, form, [folder] { MsgText = folder->text().trimmed(); });
    return form;
}

} // namespace

void RegisterFormMaker(const QString &name, FormMaker maker)
{
    if (maker)
        makers().insert(name, std::move(maker));
    else
        makers().remove(name);
}

QStringList RegisteredFormNames()
{
    QStringList names = makers().keys();
    names.sort();
    return names;
}

QWidget *NewForm(const QString &name, QWidget *owner)
{
    const auto maker = makers().constFind(name);
    if (maker != makers().cend())
        return maker.value()(owner);
    if (name == QLatin1String("frmCopyImages"))
        return copyImagesStandIn(owner);
    return plainStandIn(name, owner, name);
}

int ShowFormModal(const QString &name, QWidget *owner)
{
    // A form raises the "a dialog is open" flag as it is made, before the modal run notes what
    // it was: the value from before the form is what comes back (the camera watch waits on it).
    const bool openBefore = DialogOpen;
    QPointer<QWidget> form = NewForm(name, owner);
    const int result = ShowModal(form, owner);
    delete form.data();
    DialogOpen = openBefore;
    return result;
}

QWidget *ShowFormModeless(const QString &name, QWidget *owner)
{
    QWidget *form = FindForm(name);
    if (!form) {
        form = NewForm(name, owner);
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    form->show();
    form->raise();
    // The window the user asked for takes the keys, also where no window manager hands them
    // to a new window.
    form->activateWindow();
    return form;
}

QWidget *RestoreForm(const QString &name, QWidget *owner)
{
    QWidget *form = FindForm(name);
    if (!form)
        return ShowFormModeless(name, owner);
    if (form->isMinimized())
        form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}
