#pragma once

// A tree or list whose items open on a click opens them on Enter too: Enter activates the view's
// current item (QAbstractItemView::activated, which the window answers as it answers a click)
// and goes no further, so it never presses the window's default button (Qt by itself hands
// the key on to the window after the view). An item being edited keeps its Enter.
class QAbstractItemView;

void OpenItemsOnEnter(QAbstractItemView *view);
