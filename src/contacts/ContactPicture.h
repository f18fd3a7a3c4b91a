#pragma once

// The picture shown beside a contact or a diary day: its box, enlarging it and opening it in
// the album.

#include "data/NodeKey.h"
#include "runtime/PhotoSlot.h"
#include "platform/base/Units.h"

#include <functional>

class ImageView;
class MediaView;
class PlainImage;
class QFrame;
class QWidget;

// The picture box: the frame Shape1 and, inside its border, the picture view Image1, the plain
// picture Image2 and the player MP1, each hidden until it shows a file.
struct PictureBox
{
    QFrame *shape = nullptr;
    ImageView *image = nullptr;
    PlainImage *plain = nullptr;
    MediaView *player = nullptr;

    // Makes the controls in parent, the frame at frame (twips, borderless and shown); a double
    // click on the picture or the player runs enlarge, guarded by form.
    void build(QWidget *parent, const TwipRect &frame, QWidget *form, const std::function<void()> &enlarge);
    // Empties and hides the picture view, the plain picture and the player; a protected picture
    // shown (marked by keepPrivately) is forgotten from memory too.
    void clear();
    // Marks the picture view's next file as one of a protected album or subject (or not).
    void keepPrivately(bool isProtected);
    // The cell a file is shown in: the box's controls, fitted inside the frame's border.
    PhotoSlot slot() const;
};

// Shows the file CurPicPath in the enlarge window over owner; nothing for none or a sound. A
// movie playing in player is paused for it (its place kept) and goes on when the window closes.
void EnlargeShownPicture(QWidget *owner, MediaView *player);

// Makes the file of key (its names in PickPos) the album page's position, with the first cell
// selected, and asks the page to rebuild its outline; a failed move is shown over owner.
void OpenShownPicture(const NodeKey &key, QWidget *owner);
