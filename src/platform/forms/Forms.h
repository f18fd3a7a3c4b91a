#pragma once

// The forms runtime the windows stand on, as the routines stand on the access layer:
// controls looked up by name within one form, control arrays, modal forms and popup menus
// through the modal seam, and the form's activation. Forms are plain Qt widgets of any kind
// (a main window, an MDI child, a dialog); these are free functions and small helpers they
// aggregate, not a base class.

#include "platform/base/Units.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;

// ---- forms and controls by name ------------------------------------------------------------

// Marks a widget as a form of its own where Qt does not tell it (a form's widget placed inside
// another window). Windows (but popup menus), dialogs and MDI subwindows are forms anyway.
void MarkAsForm(QWidget *widget);
bool IsForm(const QObject *object);
// The form a control is on (the control itself when it is one; an MDI child's own form, not its
// frame), or nullptr for none: the owner of what the control opens.
QWidget *FormOf(QWidget *control);

// The loaded form of that name (a top-level window or an MDI child), or nullptr: the default
// instance the system reached by the form's name.
QWidget *FindForm(const QString &name);

// The object named name among form's own controls: its children and theirs, never entering a
// descendant that is a form of its own, so a main window, the MDI child in it and a dialog over
// them each find their own Timer1. nullptr when there is none.
QObject *FindControl(const QObject *form, const QString &name);

// What happens for a control name that a form does not have (a typo in the program): the
// program writes a warning; the test support makes the running test fail, naming both.
using MissingControlHandler = std::function<void(const QString &form, const QString &name, const QString &type)>;
void SetMissingControlHandler(MissingControlHandler handler); // empty: the warning again
void ReportMissingControl(const QObject *form, const QString &name, const char *type);
// A lone, hidden control of the asked type handed out for a missing name, so the program goes
// on instead of crashing; one per type and name, never part of a form.
QObject *StandInControl(const QString &name, const char *type, const std::function<QObject *()> &make);

// form's control name as a T. A missing name (or another type) is reported as above and gives
// the stand-in, never nullptr.
template <typename T>
T *Control(const QObject *form, const QString &name)
{
    if (T *control = qobject_cast<T *>(FindControl(form, name)))
        return control;
    const char *type = T::staticMetaObject.className();
    ReportMissingControl(form, name, type);
    return static_cast<T *>(StandInControl(name, type, [] { return new T; }));
}

// ---- control arrays ---------------------------------------------------------------------

// The name of member index of a control array: "Image1_3".
QString ArrayMemberName(const QString &arrayName, int index);

// Member index of form's control array arrayName, found by name like any control.
template <typename T>
T *ArrayControl(const QObject *form, const QString &arrayName, int index)
{
    return Control<T>(form, ArrayMemberName(arrayName, index));
}

// Gives to what loading a member copies from member 0: geometry, font, palette, colours and
// every other setting the control's class stores, but not its name, its visibility or whether
// it is checked.
void CopyControlSettings(const QWidget *from, QWidget *to);

// An indexed container of controls of one kind in one form. Member 0 is the designed control;
// the others are loaded and unloaded as the window needs them. Indexes may leave gaps.
template <typename T>
class ControlArray
{
public:
    using Factory = std::function<T *(QWidget *parent)>;

    // member0 gets the member name "<name>_0". factory makes a new member in member 0's parent
    // (default: new T(parent)).
    ControlArray(const QString &name, T *member0, Factory factory = {})
        : m_name(name), m_factory(std::move(factory))
    {
        if (!m_factory)
            m_factory = [](QWidget *parent) { return new T(parent); };
        member0->setObjectName(ArrayMemberName(name, 0));
        m_members.insert(0, member0);
    }

    QString name() const { return m_name; }

    // Loads member index: made beside member 0 with member 0's settings, hidden. A member that
    // is loaded already is returned as it is.
    T *load(int index)
    {
        if (T *loaded = at(index))
            return loaded;
        T *first = at(0);
        if (!first || index < 0)
            return nullptr;
        T *member = m_factory(first->parentWidget());
        member->hide();
        CopyControlSettings(first, member);
        member->setObjectName(ArrayMemberName(m_name, index));
        m_members.insert(index, member);
        return member;
    }

    // Unloads member index (not member 0, which belongs to the design); false when it is not
    // loaded.
    bool unload(int index)
    {
        if (index == 0 || !at(index))
            return false;
        delete m_members.take(index).data();
        return true;
    }

    T *at(int index) const
    {
        const auto it = m_members.constFind(index);
        return it == m_members.cend() ? nullptr : it.value().data();
    }
    T *operator[](int index) const { return at(index); }
    bool isLoaded(int index) const { return at(index) != nullptr; }

    // Whether control is a loaded member; a walk with nothing made, as it is asked for every
    // cell of a large page.
    bool contains(const QObject *control) const
    {
        if (!control)
            return false;
        for (auto it = m_members.cbegin(); it != m_members.cend(); ++it) {
            if (it.value().data() == control)
                return true;
        }
        return false;
    }

    // Loaded members' indexes in order, member 0 included.
    QList<int> indexes() const
    {
        QList<int> result;
        for (auto it = m_members.cbegin(); it != m_members.cend(); ++it) {
            if (it.value())
                result.append(it.key());
        }
        return result;
    }
    int count() const { return int(indexes().size()); }
    int upperBound() const { return indexes().isEmpty() ? -1 : indexes().last(); }

private:
    QString m_name;
    Factory m_factory;
    QMap<int, QPointer<T>> m_members;
};

// ---- placing and showing forms ----------------------------------------------------------

// Top-left corner (screen coordinates) for a window whose frame has size box, centred on the
// owner's frame and kept on the screen's available area.
QPoint CentredPlacement(const QRect &owner, const QSize &box, const QRect &screen);

// Moves form (a window) so that its frame is centred on owner and stays on owner's screen.
// A missing or hidden owner leaves the form where it is.
void CentreOnOwner(QWidget *form, QWidget *owner);

// Places a control at a rectangle given in twips.
void SetTwipGeometry(QWidget *control, const TwipRect &twips);

// The same at left, top, width and height in twips, as a form's design gives them.
inline void Place(QWidget *control, qint32 left, qint32 top, qint32 width, qint32 height)
{
    SetTwipGeometry(control, TwipRect{left, top, width, height});
}

// Gives control its control name and returns it, so that a control is made, named and kept in
// one statement.
template <typename T>
T *Named(T *control, const QString &name)
{
    control->setObjectName(name);
    return control;
}

// Shows form modal and waits until it is closed. Returns a dialog's result, 0 for other forms
// and when the form was deleted meanwhile (its owner went away, taking it along).
int ExecModal(QWidget *form);

// A modal form as the program shows it: centred on owner, through the modal seam with the
// form's name as the request kind (so tests answer any form), openFlag true while it is open
// and false after, also when it ends by an exception. Returns the seam's answer or
// ExecModal's result.
int RunModal(QWidget *form, QWidget *owner, bool &openFlag);

// A popup menu at a screen point in twips, through the modal seam with the menu's name as the
// request kind; the answer is the chosen item's position among menu->actions() counted from 1
// (0: closed without a choice; a hidden, disabled or separator item counts as no choice).
// openFlag is true while the menu is shown. The chosen item's handler (its triggered signal)
// runs after the menu has closed and openFlag is false again. Returns the chosen item.
// The request's value is the screen point in pixels, so tests see where the menu would open.
QAction *RunPopupMenu(QMenu *menu, const QPoint &screenTwips, bool &openFlag);
// The same at a screen point already in pixels, for callers that convert by rules of their own.
QAction *RunPopupMenuAtPixels(QMenu *menu, const QPoint &screenPixels, bool &openFlag);

// ---- activation ------------------------------------------------------------------------

// Runs handler each time form becomes the active window (a top-level form) or the active MDI
// child (a form inside a subwindow), once per activation: the form's Form_Activate.
void OnFormActivate(QWidget *form, std::function<void()> handler);
