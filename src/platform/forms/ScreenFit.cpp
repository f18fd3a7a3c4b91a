// Every top-level window fits the screen it opens on: the window system's frame counted (a title
// bar the window manager adds is not in the window's own size), its title whole.

#include "platform/forms/ScreenPlace.h"
#include "platform/forms/PlainText.h"
#include "platform/forms/WindowManager.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QScrollArea>
#include <QStyle>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// What a window manager's title bar and borders are reckoned at before any window of ours is
// framed: a title bar of the type's height and some room, thin borders.
QMargins estimatedFrame(const QWidget *window)
{
    const int line = window->fontMetrics().height();
    return QMargins(4, line + 12, 4, 4);
}

constexpr int ThinBorder = 2;

// As the window system reports it now (a widget's own copy is renewed only when it moves, and
// the window manager may frame it after that).
QMargins frameOf(const QWidget *window)
{
    if (const QWindow *handle = window->windowHandle())
        return handle->frameMargins();
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

bool framed(const QWidget *window)
{
    return window && window->isVisible() && !window->isMinimized() && frameOf(window).top() > 0;
}

bool leftAlone(const QWidget *window)
{
    if (!window || !window->isWindow())
        return true;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SubWindow)
        return true;
    if (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))
        return true;
    // A frameless window that covers its screen takes the screen's geometry itself.
    if (window->windowFlags() & Qt::FramelessWindowHint) {
        const QScreen *screen = window->screen();
        if (screen && window->geometry().contains(screen->geometry()))
            return true;
    }
    return false;
}

} // namespace

QMargins ExpectedFrameMargins(const QWidget *window)
{
    if (!window || (window->windowFlags() & Qt::FramelessWindowHint))
        return QMargins();
    if (framed(window))
        return frameOf(window);
    if (!WindowManagerPresent())
        return QMargins();
    // The owner's frame, else that of any framed window of the program. A maximised window has
    // no side borders, so a thin one is counted on each side whatever it shows.
    const QWidget *known = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!framed(known)) {
        known = nullptr;
        for (const QWidget *other : QApplication::topLevelWidgets()) {
            if (other != window && framed(other) && !leftAlone(other)) {
                known = other;
                break;
            }
        }
    }
    if (!known) {
        for (const QWidget *other : QApplication::topLevelWidgets()) {
            if (other != window && framed(other)) {
                known = other;
                break;
            }
        }
    }
    if (!known)
        return estimatedFrame(window);
    const QMargins seen = frameOf(known);
    return QMargins(qMax(seen.left(), ThinBorder), seen.top(), qMax(seen.right(), ThinBorder),
                    qMax(seen.bottom(), ThinBorder));
}

int TitleBarWidth(const QString &title, const QWidget *window)
{
    QFont bold = window ? window->font() : QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The icon and up to three buttons, each about a line high and square, and the gaps.
    const int button = metrics.height() + 8;
    return metrics.horizontalAdvance(title) + 4 * button + 24;
}

QString TitleWithPath(const QString &prefix, const QString &path, const QWidget *window)
{
    const int room = window ? window->width() : 0;
    const auto fits = [&](const QString &title) { return TitleBarWidth(title, window) <= room; };
    const QString whole = prefix + ShownName(path);
    if (fits(whole))
        return whole;
    const QChar cut(0x2026);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    // Keeps `kept` characters of text, half from its start and half from its end.
    const auto shortened = [&cut](const QString &text, qsizetype kept) {
        return text.left(kept / 2) + cut + text.right(kept - kept / 2);
    };
    for (qsizetype kept = folder.size() - 1; kept >= 0; --kept) {
        const QString title = prefix + ShownName(shortened(folder, kept) + name);
        if (fits(title))
            return title;
    }
    for (qsizetype kept = name.size() - 1; kept > 0; --kept) {
        const QString title = prefix + ShownName(QString(cut) + shortened(name, kept));
        if (fits(title))
            return title;
    }
    return prefix + cut;
}

void FitWindowToScreen(QWidget *window, bool place)
{
    if (leftAlone(window))
        return;
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = ExpectedFrameMargins(window);
    const int widest = area.width() - frame.left() - frame.right();
    const int tallest = area.height() - frame.top() - frame.bottom();
    QSize size = window->size();
    // A title bar shows the whole title.
    if (frame.top() > 0 && !window->windowTitle().isEmpty())
        size.setWidth(qMax(size.width(), TitleBarWidth(window->windowTitle(), window)));
    size = size.boundedTo(QSize(widest, tallest)).expandedTo(QSize(1, 1));
    if (size != window->size()) {
        // A window of fixed size gets the new one as fixed; a window that may be resized keeps
        // the room its minimum allows.
        if (window->minimumSize() == window->maximumSize()) {
            window->setFixedSize(size);
        } else {
            window->setMinimumSize(window->minimumSize().boundedTo(size));
            window->setMaximumSize(window->maximumSize().expandedTo(size));
            window->resize(size);
        }
    }
    if (!place)
        return;
    const QSize outer = window->size().grownBy(frame);
    QWindow *handle = window->windowHandle();
    if (handle && handle->isVisible() && framed(window)) {
        // On the screen and framed: the window system's own frame corner.
        const QPoint corner = handle->framePosition();
        const QPoint kept = KeptInside(corner, outer, area);
        if (kept != corner)
            handle->setFramePosition(kept);
        return;
    }
    // Not on the screen yet: pos() is where its frame's corner is to go.
    const QPoint corner = window->pos();
    const QPoint kept = KeptInside(corner, outer, area);
    if (kept != corner)
        window->move(kept);
}

namespace {

// Scrolls area so that control, when it lies in the area, is whole in sight (Qt's own scrolling
// to a focused control brings only its text cursor into sight, which can leave the box cut).
void wholeInSight(QScrollArea *area, const QWidget *control)
{
    QWidget *body = area->widget();
    if (!control || !body || !body->isAncestorOf(control))
        return;
    const QRect placed(control->mapTo(body, QPoint(0, 0)), control->size());
    constexpr int Margin = 4;
    area->ensureVisible(placed.center().x(), placed.center().y(), placed.width() / 2 + Margin,
                        placed.height() / 2 + Margin);
}

// Keeps a scrolling body's area filling its window below the body's top as the window's size
// changes (the window fitted to its screen, or back at its design's size).
class BodyArea : public QObject
{
public:
    BodyArea(QScrollArea *area, const QPoint &corner)
        : QObject(area)
        , m_area(area)
        , m_corner(corner)
    {
    }

    void fit()
    {
        QWidget *form = m_area->parentWidget();
        const QSize design = m_area->widget()->size();
        const int bar = m_area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_area);
        if (form->height() - m_corner.y() < design.height() && form->width() - m_corner.x() < design.width() + bar) {
            // Cut at the bottom, the body scrolls down: the window widens by the scroll bar, as
            // far as its screen allows, so that the bar cuts nothing at the side.
            const QMargins frame = ExpectedFrameMargins(form);
            const int widest = AvailableGeometryOf(form).width() - frame.left() - frame.right();
            const int wanted = qMin(widest, m_corner.x() + design.width() + bar);
            if (wanted > form->width()) {
                if (form->minimumSize() == form->maximumSize())
                    form->setFixedWidth(wanted);
                else
                    form->resize(wanted, form->height());
            }
        }
        m_area->setGeometry(QRect(m_corner, QSize(qMax(0, form->width() - m_corner.x()), qMax(0, form->height() - m_corner.y()))));
    }

    // The control that has the focus (given as the window opened, before it was fitted to the
    // screen) is brought into sight once the area has taken its new size.
    void showFocus()
    {
        wholeInSight(m_area, m_area->parentWidget()->focusWidget());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_area->parentWidget())
            return false;
        if (event->type() == QEvent::Resize)
            fit();
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
            QMetaObject::invokeMethod(this, [this] { showFocus(); }, Qt::QueuedConnection);
        return false;
    }

private:
    QScrollArea *m_area;
    QPoint m_corner;
};

} // namespace

void ScrollBodyWhenCut(QWidget *body)
{
    QWidget *form = body ? body->parentWidget() : nullptr;
    if (!form)
        return;
    const QRect placed = body->geometry();
    auto *area = new QScrollArea(form);
    area->setObjectName(body->objectName() + QStringLiteral("Area"));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus); // the controls are the Tab stops, not the area
    area->setWidgetResizable(false);
    area->setGeometry(placed);
    area->setWidget(body); // the body keeps its design's size
    auto *follower = new BodyArea(area, placed.topLeft());
    form->installEventFilter(follower);
    follower->fit();
    // Tab is brought into view by the area itself; an access key or a command's own focus change
    // is brought into view here.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget *, QWidget *now) {
        wholeInSight(area, now);
    });
}
