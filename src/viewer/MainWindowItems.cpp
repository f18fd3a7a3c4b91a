#include "viewer/MainWindowItems.h"

#include "data/Global.h"
#include "platform/Forms.h"
#include "platform/Units.h"
#include "tree/frmDropMenu.h"

#include <QAction>
#include <QMdiArea>
#include <QToolBar>

namespace MainWindowItems {

QAction *item(const QString &name)
{
    return Control<QAction>(MainForm.data(), name);
}

QAction *item(const QString &arrayName, int index)
{
    return ArrayControl<QAction>(MainForm.data(), arrayName, index);
}

QAction *popupItem(const QString &arrayName, int index)
{
    return DropMenu()->item(arrayName, index);
}

QToolBar *toolbar()
{
    return Control<QToolBar>(MainForm.data(), QStringLiteral("Toolbar1"));
}

bool firstTimeMDI()
{
    return MainForm && MainForm->property("fFirstTimeMDI").toBool();
}

QSize clientSize()
{
    return Control<QMdiArea>(MainForm.data(), QStringLiteral("MDIClient"))->viewport()->size();
}

float heightTwips()
{
    return MainForm ? float(pixelsToTwips(MainForm->frameGeometry().height())) : 0.0f;
}

} // namespace MainWindowItems
