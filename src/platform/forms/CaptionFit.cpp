#include "platform/forms/CaptionFit.h"
#include "platform/forms/ScreenPlace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

namespace {

constexpr int Gap = 2; // pixels kept free to the neighbour

// A drop-down list of a few short fixed choices needs the width of its widest choice with its
// own frame and arrow; a list of many or long entries (folders, files) is read in its open list
// and keeps its width.
int choicesWidth(const QComboBox *combo)
{
    constexpr int MostChoices = 20;
    constexpr int LongestChoice = 40;
    if (combo->count() == 0 || combo->count() > MostChoices)
        return 0;
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        if (text.size() > LongestChoice)
            return 0;
        widest = qMax(widest, combo->fontMetrics().horizontalAdvance(text));
    }
    if (combo->isEditable())
        widest = qMax(widest, combo->fontMetrics().horizontalAdvance(combo->currentText()));
    // The box's frame, arrow and margins, as the style adds them to a text of that width.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QSize text(widest + 4, combo->fontMetrics().height());
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo).width();
}

// The width the control's text needs, or 0 when it is no caption to fit.
int neededWidth(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return 0;
        return label->sizeHint().width();
    }
    if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
        const auto *button = static_cast<const QAbstractButton *>(w);
        return button->text().isEmpty() ? 0 : button->sizeHint().width();
    }
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return choicesWidth(combo);
    if (const auto *button = qobject_cast<const QPushButton *>(w)) {
        if (button->text().isEmpty())
            return 0;
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        // The text and the button's own frame; a button never shrinks to its hint.
        return button->fontMetrics().horizontalAdvance(text) + 12;
    }
    return 0;
}

bool overlapsVertically(const QRect &a, const QRect &b)
{
    return a.top() < b.bottom() && b.top() < a.bottom();
}

// How far the control may reach on each side without covering a neighbour; the nearest
// neighbour on the right, when one limits it.
void room(const QWidget *w, int &leftLimit, int &rightLimit, bool &formEdgeRight, QWidget **rightNeighbour = nullptr)
{
    const QWidget *parent = w->parentWidget();
    const QRect area = parent->contentsRect();
    const QRect r = w->geometry();
    leftLimit = area.left();
    rightLimit = area.right() + 1;
    formEdgeRight = parent->isWindow();
    if (rightNeighbour)
        *rightNeighbour = nullptr;
    for (QObject *o : parent->children()) {
        auto *s = qobject_cast<QWidget *>(o);
        if (!s || s == w || s->isWindow() || !s->isVisibleTo(parent))
            continue;
        const QRect g = s->geometry();
        if (!overlapsVertically(r, g))
            continue;
        if (g.left() >= r.right() - Gap && g.left() - Gap < rightLimit) {
            rightLimit = g.left() - Gap;
            formEdgeRight = false;
            if (rightNeighbour)
                *rightNeighbour = s;
        }
        if (g.right() <= r.left() + Gap)
            leftLimit = qMax(leftLimit, g.right() + 1 + Gap);
    }
}

bool growForm(QWidget *form, int more);
int growBox(QWidget *box, int more, int depth);

// Moves the neighbour right by up to wanted pixels, as far as the room on its right allows
// after its own caption: its own right neighbour moves on in turn, and a form whose edge is
// in the way grows. Returns how far it moved.
int shiftRight(QWidget *neighbour, int wanted, int depth = 0)
{
    int leftLimit = 0;
    int rightLimit = 0;
    bool formEdge = false;
    QWidget *next = nullptr;
    room(neighbour, leftLimit, rightLimit, formEdge, &next);
    const QRect g = neighbour->geometry();
    const int ownNeed = qMax(0, neededWidth(neighbour) - g.width());
    int free = rightLimit - 1 - g.right() - ownNeed;
    if (free < wanted && next && depth < 4)
        free += shiftRight(next, wanted - qMax(free, 0), depth + 1);
    else if (free < wanted && formEdge && neighbour->parentWidget()->isWindow()
             && growForm(neighbour->parentWidget(), wanted - qMax(free, 0)))
        free = wanted;
    else if (free < wanted && !next && !neighbour->parentWidget()->isWindow() && depth < 4)
        free += growBox(neighbour->parentWidget(), wanted - qMax(free, 0), depth + 1);
    const int by = qMin(wanted, free);
    if (by <= 0)
        return 0;
    neighbour->move(g.left() + by, g.top());
    return by;
}

// Makes a box within the form wider by up to more pixels, as far as the room on its right
// allows (its neighbour moving on, the form growing); returns how much wider it became.
int growBox(QWidget *box, int more, int depth)
{
    QWidget *outer = box->parentWidget();
    if (!outer)
        return 0;
    int leftLimit = 0;
    int rightLimit = 0;
    bool formEdge = false;
    QWidget *next = nullptr;
    room(box, leftLimit, rightLimit, formEdge, &next);
    int free = rightLimit - 1 - box->geometry().right();
    if (free < more && next)
        free += shiftRight(next, more - qMax(free, 0), depth + 1);
    else if (free < more && formEdge && outer->isWindow() && growForm(outer, more - qMax(free, 0)))
        free = more;
    const int by = qMin(more, free);
    if (by <= 0)
        return 0;
    box->resize(box->width() + by, box->height());
    return by;
}

// Makes the form wider by more pixels, within its screen; false when it cannot grow.
bool growForm(QWidget *form, int more)
{
    const QScreen *screen = form->screen();
    const int widest = screen ? screen->availableGeometry().width() - (form->frameGeometry().width() - form->width())
                              : form->width() + more;
    const int grown = qMin(form->width() + more, widest);
    if (grown < form->width() + more)
        return false;
    if (form->minimumWidth() > 0 || form->maximumWidth() < QWIDGETSIZE_MAX)
        form->setFixedWidth(grown);
    else
        form->resize(grown, form->height());
    return true;
}

Qt::Alignment alignmentOf(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->alignment() & Qt::AlignHorizontal_Mask;
    if (qobject_cast<const QPushButton *>(w))
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

void fitOne(QWidget *w, QWidget *form)
{
    const int need = neededWidth(w);
    QRect r = w->geometry();
    if (need <= r.width() || !w->parentWidget())
        return;
    int leftLimit = 0;
    int rightLimit = 0;
    bool formEdge = false;
    QWidget *neighbour = nullptr;
    room(w, leftLimit, rightLimit, formEdge, &neighbour);
    int missing = need - r.width();
    // A left-aligned caption whose right neighbour is in the way moves it on where that
    // neighbour has room to spare.
    if (neighbour && !(alignmentOf(w) & (Qt::AlignRight | Qt::AlignHCenter))) {
        const int short_ = need - (rightLimit - r.left());
        if (short_ > 0)
            rightLimit += shiftRight(neighbour, short_);
    }
    const Qt::Alignment align = alignmentOf(w);
    if (align & Qt::AlignRight) {
        const int take = qMin(missing, qMax(0, r.left() - leftLimit));
        r.setLeft(r.left() - take);
    } else if (align & Qt::AlignHCenter) {
        const int left = qMin(missing / 2, qMax(0, r.left() - leftLimit));
        r.setLeft(r.left() - left);
        missing -= left;
        r.setRight(r.right() + qMin(missing, qMax(0, rightLimit - 1 - r.right())));
    } else {
        const int take = qMin(missing, qMax(0, rightLimit - 1 - r.right()));
        r.setRight(r.right() + take);
    }
    // The edge of a box within the form is in the way: the box grows where it has room.
    QWidget *box = w->parentWidget();
    if (r.width() < need && formEdge == false && !neighbour && box != form && !box->isWindow()
        && !(align & Qt::AlignRight) && box->parentWidget()) {
        const int more = need - r.width();
        int boxLeft = 0;
        int boxRight = 0;
        bool boxAtFormEdge = false;
        QWidget *boxNeighbour = nullptr;
        room(box, boxLeft, boxRight, boxAtFormEdge, &boxNeighbour);
        int free = boxRight - 1 - box->geometry().right();
        if (free < more && boxNeighbour)
            free += shiftRight(boxNeighbour, more - qMax(free, 0));
        else if (free < more && boxAtFormEdge && box->parentWidget() == form && growForm(form, more - qMax(free, 0)))
            free = more;
        const int by = qMin(more, free);
        if (by > 0) {
            box->resize(box->width() + by, box->height());
            r.setRight(r.right() + by);
        }
    }
    // The form's own edge is in the way: the form grows, within its screen.
    if (r.width() < need && formEdge && w->parentWidget() == form && !(align & Qt::AlignRight)
        && growForm(form, need - r.width()))
        r.setRight(r.left() + need - 1);
    if (r != w->geometry())
        w->setGeometry(r);
}

class CaptionFitter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WindowActivate && type != QEvent::WindowTitleChange)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || !w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            return false;
        if (type == QEvent::WindowTitleChange) {
            // A longer title needs a wider window; one not shown yet is fitted when it shows.
            if (w->isVisible())
                FitWindowToScreen(w);
            return false;
        }
        if (type == QEvent::Show) {
            // Before the window reaches the screen, as its own rules placed it. Its first
            // activation places it once more, with the frame the window manager really gave it.
            w->setProperty(PlacedOnScreen, false);
            FitWindowToScreen(w);
        }
        // After the window's own show and activation rules, which may set its captions (and
        // make it wider).
        QPointer<QWidget> form(w);
        const bool activated = type == QEvent::WindowActivate;
        QTimer::singleShot(0, w, [form, activated] {
            if (!form)
                return;
            FitCaptions(form);
            const bool place = !form->property(PlacedOnScreen).toBool();
            FitWindowToScreen(form, place);
            if (activated)
                form->setProperty(PlacedOnScreen, true);
        });
        return false;
    }

private:
    // Whether the window was placed on its screen since it was last shown: later activations
    // leave it where the user put it.
    static constexpr const char *PlacedOnScreen = "mnemoraPlacedOnScreen";
};

} // namespace

void FitCaptions(QWidget *form)
{
    if (!form)
        return;
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    for (QWidget *w : controls) {
        // Captions of windows of their own are theirs to fit.
        if (w->window() == form && w->isVisibleTo(form))
            fitOne(w, form);
    }
}

void InstallCaptionFitting()
{
    static CaptionFitter *fitter = nullptr;
    if (fitter || !qApp)
        return;
    fitter = new CaptionFitter(qApp);
    qApp->installEventFilter(fitter);
}
