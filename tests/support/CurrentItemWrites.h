#pragma once

// The tests' writer of the view's current-item values (ModelOwned: AlbumView's CurAlbumName ...
// SelFilePath, PageAlbumName ... PagePhotoID, CurPicPath), which the program writes through the album page model alone: a test
// stands them as a page would have left them, without a page.

#include "data/AlbumState.h"

#include <utility>

struct CurrentItemWrites
{
    template <typename T, typename V>
    static void set(ModelOwned<T> &field, V &&value)
    {
        field = T(std::forward<V>(value));
    }
};

template <typename T, typename V>
void SetViewCurrent(ModelOwned<T> &field, V &&value)
{
    CurrentItemWrites::set(field, std::forward<V>(value));
}
