#pragma once

class QWidget;

// A top-level window is painted into an image of its size (shared with the X server) before it
// goes to the screen. The kernel gives that image's memory page by page, at the first touch of
// each: for a large window that first touch is most of the window's first paint, on the window's
// thread, and twice as long on a busy machine. This brings the memory in on a worker instead,
// ahead of the paint, at each size the window takes from now until its first paint: when it is
// shown (unless it is to be maximised or full-screen and is not that size yet) and at each
// resize while shown. Nothing changes in what the window shows; where the memory cannot be
// brought in ahead (no worker free, an older kernel) the paint touches it as before.
void PrepareWindowImage(QWidget *window);

// Tests: the image's memory that PrepareWindowImage brought in, as the number of its pages in
// memory and in all (both 0 when the window has no image yet).
struct WindowImagePages
{
    long resident = 0;
    long total = 0;
};
WindowImagePages WindowImageResidence(QWidget *window);
