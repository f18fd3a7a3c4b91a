#pragma once

// The picture shown beside a contact or a diary day: enlarging it and opening it in the album.

#include "data/NodeKey.h"

class MediaView;
class QWidget;

// Shows the file CurPicPath in the enlarge window over owner; nothing for none or a sound. A
// movie playing in player is paused for it (its place kept) and goes on when the window closes.
void EnlargeShownPicture(QWidget *owner, MediaView *player);

// Makes the file of key (its names in PickPos) the album page's position, with the first cell
// selected, and asks the page to rebuild its outline; a failed move is shown over owner.
void OpenShownPicture(const NodeKey &key, QWidget *owner);
