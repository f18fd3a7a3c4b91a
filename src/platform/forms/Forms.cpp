#include "platform/forms/Forms.h"
#include "platform/forms/ScreenPlace.h"

#include "platform/forms/ModalSeam.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMetaProperty>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace {

const char *const FormMark = "mnemoraForm";

// Made on first use: a handler set from another file's start-up code (the tests set theirs so)
// must not meet a variable not yet made, nor be wiped when this file's start-up code runs later.
MissingControlHandler &missingHandler()
{
    static MissingControlHandler handler;
    return handler;
}

// Sets a flag for the time an object lives and puts its earlier value back after, so that a
// form closing over another open one leaves the flag set.
class FlagWhileOpen
{
public:
    explicit FlagWhileOpen(bool &flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~FlagWhileOpen() { m_flag = m_before; }
    FlagWhileOpen(const FlagWhileOpen &) = delete;
    FlagWhileOpen &operator=(const FlagWhileOpen &) = delete;

private:
    bool &m_flag;
    bool m_before;
};

// Ends an event loop when the watched form hides or goes away.
class CloseWatch : public QObject
{
public:
    CloseWatch(QWidget *form, QEventLoop *loop) : m_loop(loop)
    {
        form->installEventFilter(this);
        connect(form, &QObject::destroyed, loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop->quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop *m_loop;
};

// Pictures do not compare; an empty one is a start value.
bool isEmptyPicture(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QPixmap:
        return value.value<QPixmap>().isNull();
    case QMetaType::QImage:
        return value.value<QImage>().isNull();
    case QMetaType::QIcon:
        return value.value<QIcon>().isNull();
    default:
        return false;
    }
}

void collectActions(const QMenu *menu, QList<QAction *> &into)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        into.append(action);
        if (action->menu())
            collectActions(action->menu(), into);
    }
}

// Turns activation of a form into its handler, once per activation.
class ActivationWatch : public QObject
{
public:
    ActivationWatch(QWidget *form, std::function<void()> handler)
        : QObject(form), m_form(form), m_handler(std::move(handler))
    {
        form->installEventFilter(this);
        watchSubWindow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_form) {
            switch (event->type()) {
            case QEvent::ParentChange:
                watchSubWindow();
                break;
            case QEvent::WindowActivate:
                if (m_form->isWindow())
                    activated();
                break;
            case QEvent::WindowDeactivate:
                if (m_form->isWindow())
                    m_active = false;
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // An MDI child is activated by its subwindow becoming the active one.
    void watchSubWindow()
    {
        disconnect(m_subWindowConnection);
        auto *sub = qobject_cast<QMdiSubWindow *>(m_form->parentWidget());
        if (!sub)
            return;
        m_active = sub->windowState().testFlag(Qt::WindowActive);
        m_subWindowConnection = connect(sub, &QMdiSubWindow::windowStateChanged, this,
                                        [this](Qt::WindowStates, Qt::WindowStates now) {
                                            if (now.testFlag(Qt::WindowActive))
                                                activated();
                                            else
                                                m_active = false;
                                        });
    }

    void activated()
    {
        if (m_active)
            return;
        m_active = true;
        m_handler();
    }

    QWidget *m_form;
    std::function<void()> m_handler;
    QMetaObject::Connection m_subWindowConnection;
    bool m_active = false;
};

} // namespace

// ---- forms and controls by name ------------------------------------------------------------

void MarkAsForm(QWidget *widget)
{
    if (widget)
        widget->setProperty(FormMark, true);
}

bool IsForm(const QObject *object)
{
    if (!object || !object->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(object);
    if (widget->property(FormMark).toBool() || qobject_cast<const QMdiSubWindow *>(widget))
        return true;
    if (qobject_cast<const QMdiSubWindow *>(widget->parentWidget()))
        return true;
    // A popup menu is a window of its own in Qt, yet its items belong to the form.
    return widget->isWindow() && !qobject_cast<const QMenu *>(widget);
}

QWidget *FormOf(QWidget *control)
{
    for (QWidget *widget = control; widget; widget = widget->parentWidget()) {
        if (IsForm(widget) && !qobject_cast<QMdiSubWindow *>(widget))
            return widget;
    }
    return nullptr;
}

QWidget *FindForm(const QString &name)
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (widget->objectName() == name && IsForm(widget) && !qobject_cast<QMdiSubWindow *>(widget))
            return widget;
    }
    return nullptr;
}

QObject *FindControl(const QObject *form, const QString &name)
{
    if (!form)
        return nullptr;
    // Breadth first: the form's own level before the levels below it.
    QObjectList pending = form->children();
    for (qsizetype i = 0; i < pending.size(); ++i) {
        QObject *object = pending.at(i);
        if (IsForm(object))
            continue;
        if (object->objectName() == name)
            return object;
        pending.append(object->children());
    }
    return nullptr;
}

void SetMissingControlHandler(MissingControlHandler handler)
{
    missingHandler() = std::move(handler);
}

void ReportMissingControl(const QObject *form, const QString &name, const char *type)
{
    const QString formName = form ? form->objectName() : QStringLiteral("(no form)");
    if (const MissingControlHandler &handler = missingHandler()) {
        handler(formName, name, QString::fromLatin1(type));
        return;
    }
    qWarning("Form \"%s\" has no control \"%s\" of type %s", qUtf8Printable(formName), qUtf8Printable(name),
             type);
}

QObject *StandInControl(const QString &name, const char *type, const std::function<QObject *()> &make)
{
    // Kept for the whole run and never deleted: callers may hold on to them.
    static QHash<QString, QPointer<QObject>> standIns;
    const QString key = QString::fromLatin1(type) + QLatin1Char('/') + name;
    QPointer<QObject> &standIn = standIns[key];
    if (!standIn) {
        standIn = make();
        standIn->setObjectName(name);
    }
    return standIn;
}

// ---- control arrays ---------------------------------------------------------------------

QString ArrayMemberName(const QString &arrayName, int index)
{
    return arrayName + QLatin1Char('_') + QString::number(index);
}

void CopyControlSettings(const QWidget *from, QWidget *to)
{
    to->setGeometry(from->geometry());
    to->setMinimumSize(from->minimumSize());
    to->setMaximumSize(from->maximumSize());
    to->setSizePolicy(from->sizePolicy());
    to->setFont(from->font());
    to->setPalette(from->palette());
    to->setAutoFillBackground(from->autoFillBackground());
    to->setBackgroundRole(from->backgroundRole());
    to->setForegroundRole(from->foregroundRole());
    to->setEnabled(!from->testAttribute(Qt::WA_ForceDisabled));
    to->setToolTip(from->toolTip());
    to->setStatusTip(from->statusTip());
    to->setWhatsThis(from->whatsThis());
    if (from->testAttribute(Qt::WA_SetCursor))
        to->setCursor(from->cursor());
    to->setFocusPolicy(from->focusPolicy());
    to->setContextMenuPolicy(from->contextMenuPolicy());
    to->setAcceptDrops(from->acceptDrops());
    to->setStyleSheet(from->styleSheet());

    // The settings of the control's own class (a label's text and alignment, a picture view's
    // zoom...). A member's checked state is its own: copying it would uncheck member 0 in an
    // exclusive group.
    static const QByteArray notCopied[] = {"checked", "down", "fullScreen"};
    const QMetaObject *type = from->metaObject();
    const QMetaObject *target = to->metaObject();
    for (int i = QWidget::staticMetaObject.propertyCount(); i < type->propertyCount(); ++i) {
        const QMetaProperty property = type->property(i);
        if (!property.isWritable() || !property.isStored() || !property.isDesignable())
            continue;
        const QByteArray name(property.name());
        if (std::find(std::begin(notCopied), std::end(notCopied), name) != std::end(notCopied))
            continue;
        const int index = target->indexOfProperty(name.constData());
        if (index < 0)
            continue;
        // Only what member 0 holds beyond the new member's own start: writing a setting at
        // its start value may undo another (an empty picture clears a label's text).
        const QMetaProperty into = target->property(index);
        const QVariant value = property.read(from);
        if (value == into.read(to) || isEmptyPicture(value))
            continue;
        into.write(to, value);
    }
}

// ---- placing and showing forms ----------------------------------------------------------

QPoint CentredPlacement(const QRect &owner, const QSize &box, const QRect &screen)
{
    return KeptInside(QPoint(owner.left() + (owner.width() - box.width()) / 2,
                             owner.top() + (owner.height() - box.height()) / 2),
                      box, screen);
}

QPoint KeptInside(const QPoint &topLeft, const QSize &box, const QRect &area)
{
    int left = qMin(topLeft.x(), area.left() + area.width() - box.width());
    int top = qMin(topLeft.y(), area.top() + area.height() - box.height());
    left = qMax(left, area.left());
    top = qMax(top, area.top());
    return QPoint(left, top);
}

QRect VisiblePart(const QRect &window, const QRect &screen)
{
    const QRect seen = window.intersected(screen);
    return seen.isEmpty() ? window : seen;
}

namespace {

const QScreen *screenOf(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

QRect ScreenGeometryOf(const QWidget *widget)
{
    const QScreen *screen = screenOf(widget);
    return screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
}

QRect AvailableGeometryOf(const QWidget *widget)
{
    const QScreen *screen = screenOf(widget);
    return screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
}

QRect FrameOnScreen(const QWidget *widget)
{
    return widget->isWindow() ? widget->frameGeometry() : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

void CentreOnOwner(QWidget *form, QWidget *owner)
{
    if (!form || !owner || !owner->isVisible())
        return;
    const QRect area = AvailableGeometryOf(owner);
    const QRect ownerRect = VisiblePart(FrameOnScreen(owner), ScreenGeometryOf(owner));
    // A form not yet shown has no frame; the owner's window frame tells how much the title bar
    // and borders add, so that the whole framed form is centred and kept on the screen.
    QSize frameExtra = form->frameGeometry().size() - form->size();
    if (!form->isVisible()) {
        const QWidget *ownerWindow = owner->window();
        frameExtra = ownerWindow->frameGeometry().size() - ownerWindow->size();
    }
    form->move(CentredPlacement(ownerRect, form->size() + frameExtra.expandedTo(QSize(0, 0)), area));
}

void SetTwipGeometry(QWidget *control, const TwipRect &twips)
{
    control->setGeometry(twipsToPixels(twips));
}

int ExecModal(QWidget *form)
{
    if (!form)
        return 0;
    if (auto *dialog = qobject_cast<QDialog *>(form)) {
        QPointer<QDialog> alive(dialog);
        const int result = dialog->exec();
        return alive ? result : 0;
    }
    QPointer<QWidget> alive(form);
    QEventLoop loop;
    CloseWatch watch(form, &loop);
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    loop.exec(QEventLoop::DialogExec);
    if (alive)
        alive->setWindowModality(Qt::NonModal);
    return 0;
}

namespace {

// Until a window is up the window system's frame around it is a guess; once it is known the
// window is centred again from its real frame. Later moves (the user dragging it) are its own.
class CentreWhenFramed : public QObject
{
public:
    CentreWhenFramed(QWidget *form, QWidget *owner)
        : QObject(form)
        , m_form(form)
        , m_owner(owner)
    {
        form->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_form && type == QEvent::Hide) {
            m_form->removeEventFilter(this);
            deleteLater();
        } else if (watched == m_form && !m_busy && m_form->isVisible()
                   && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)) {
            const QSize frame = m_form->frameGeometry().size();
            if (frame != m_placedFrame) {
                m_placedFrame = frame;
                m_busy = true;
                CentreOnOwner(m_form, m_owner);
                m_busy = false;
            }
        }
        return false;
    }

private:
    QWidget *m_form;
    QPointer<QWidget> m_owner;
    QSize m_placedFrame;
    bool m_busy = false;
};

} // namespace

int RunModal(QWidget *form, QWidget *owner, bool &openFlag)
{
    const FlagWhileOpen open(openFlag);
    CentreOnOwner(form, owner);
    if (owner)
        new CentreWhenFramed(form, owner);
    QPointer<QWidget> shown(form);
    ModalRequest request{form->objectName(), form->windowTitle(), QString(), 0, form};
    return ModalSeam::run(request, [shown] { return shown ? ExecModal(shown) : 0; });
}

QAction *RunPopupMenu(QMenu *menu, const QPoint &screenTwips, bool &openFlag)
{
    return RunPopupMenuAtPixels(menu, twipsToPixels(screenTwips), openFlag);
}

QAction *RunPopupMenuAtPixels(QMenu *menu, const QPoint &screenPixels, bool &openFlag)
{
    QPointer<QAction> chosen;
    {
        const FlagWhileOpen open(openFlag);
        const QList<QAction *> items = menu->actions();
        ModalRequest request{menu->objectName(), menu->title(), QString(), int(items.size()), menu, screenPixels};
        bool shown = false;
        const int answer = ModalSeam::run(request, [&]() {
            shown = true;
            // The menu must not run an item while it is still up: its actions stay silent, and
            // the chosen one is triggered below, once the menu has closed.
            QList<QAction *> all;
            collectActions(menu, all);
            std::vector<QSignalBlocker> silent;
            silent.reserve(all.size());
            for (QAction *action : all)
                silent.emplace_back(action);
            QAction *picked = menu->exec(screenPixels);
            if (picked && picked->isCheckable())
                picked->setChecked(!picked->isChecked()); // the trigger below ticks it again
            chosen = picked;
            return int(items.indexOf(picked) + 1);
        });
        if (!shown && answer >= 1 && answer <= items.size()) {
            QAction *item = items.at(answer - 1);
            if (item->isVisible() && item->isEnabled() && !item->isSeparator() && !item->menu())
                chosen = item;
        }
    }
    if (chosen)
        chosen->trigger();
    return chosen;
}

// ---- activation ------------------------------------------------------------------------

void OnFormActivate(QWidget *form, std::function<void()> handler)
{
    new ActivationWatch(form, std::move(handler));
}
