#include "platform/forms/WindowImage.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// The memory is brought in this much at a time, from the image's end back to its start: the
// window's first paint starts at the top, so the two meet once rather than contend page by page.
constexpr std::uintptr_t Step = 256 * 1024;

std::uintptr_t pageSize()
{
    static const std::uintptr_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? std::uintptr_t(page) : std::uintptr_t(4096);
    }();
    return size;
}

// The whole pages inside an image's pixels, [begin, end); empty when there is none.
struct Pages
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool empty() const { return end <= begin; }
};

Pages pagesOf(const QImage &image)
{
    const std::uintptr_t page = pageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(image.constBits());
    return {(start + page - 1) & ~(page - 1), (start + std::uintptr_t(image.sizeInBytes())) & ~(page - 1)};
}

// The window's image at the window's size (made now when it is not yet), or null where the window
// is not yet made or is not painted into an image.
const QImage *windowImage(QWidget *window)
{
    if (!window || !window->isWindow() || !window->windowHandle())
        return nullptr;
    QBackingStore *store = window->backingStore();
    const QSize size = window->size();
    if (!store || size.isEmpty())
        return nullptr;
    // The same size the window's paint asks for: that paint then finds the image made.
    if (store->size() != size)
        store->resize(size);
    const auto *image = dynamic_cast<const QImage *>(store->paintDevice());
    return image && !image->isNull() ? image : nullptr;
}

// Brings the pages of [begin, end) into memory as for a write, leaving their contents as they
// are, from the end back. The image may be replaced meanwhile (the window resized again): its
// memory is then unmapped and the kernel refuses the rest, which ends the work. Memory mapped
// anew in its place is at most brought in early, never changed.
void bringIn(std::uintptr_t begin, std::uintptr_t end)
{
    for (std::uintptr_t to = end; to > begin;) {
        const std::uintptr_t from = to - begin > Step ? to - Step : begin;
        if (madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE) != 0)
            return;
        to = from;
    }
}

class ImagePreparer : public QObject
{
public:
    explicit ImagePreparer(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    void prepare()
    {
        const QImage *image = windowImage(m_window);
        if (!image)
            return;
        const Pages pages = pagesOf(*image);
        if (pages.empty() || (pages.begin == m_brought.begin && pages.end == m_brought.end))
            return;
        // A worker free now, or none: a wait in the queue would end after the paint.
        if (QThreadPool::globalInstance()->tryStart([pages] { bringIn(pages.begin, pages.end); }))
            m_brought = pages;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // A maximised or full-screen window not yet at that size takes it from the window
            // manager after the show: the resize that follows brings that image in.
            if (atItsSize())
                prepare();
            break;
        case QEvent::Resize:
            if (m_window->isVisible())
                prepare();
            break;
        case QEvent::Paint:
            // Painted: the memory is in, by the worker or by the paint.
            m_window->removeEventFilter(this);
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool atItsSize() const
    {
        const Qt::WindowStates state = m_window->windowState();
        const QScreen *screen = m_window->screen();
        if (state & Qt::WindowFullScreen)
            return screen && m_window->size() == screen->size();
        if (state & Qt::WindowMaximized)
            return screen && m_window->size() == screen->availableSize();
        return true;
    }

    QPointer<QWidget> m_window;
    Pages m_brought; // the image whose memory a worker brings in
};

} // namespace

void PrepareWindowImage(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    auto *preparer = new ImagePreparer(window);
    if (window->isVisible())
        preparer->prepare();
}

WindowImagePages WindowImageResidence(QWidget *window)
{
    WindowImagePages pages;
    if (!window || !window->backingStore())
        return pages;
    const auto *image = dynamic_cast<const QImage *>(window->backingStore()->paintDevice());
    if (!image || image->isNull())
        return pages;
    const Pages whole = pagesOf(*image);
    if (whole.empty())
        return pages;
    std::vector<unsigned char> residence((whole.end - whole.begin) / pageSize());
    if (mincore(reinterpret_cast<void *>(whole.begin), whole.end - whole.begin, residence.data()) != 0)
        return pages;
    pages.total = long(residence.size());
    for (unsigned char r : residence)
        pages.resident += (r & 1) ? 1 : 0;
    return pages;
}
