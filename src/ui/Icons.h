// ImageList1, the 16 × 16 pictures of the menu and the tool bar, and the window icon.
#pragma once

#include <QIcon>

namespace tamsel {

// Indexes of the pictures that the window uses.
enum TImageIndex : int {
    imgOpen = 0,
    imgHelp = 2,
    imgHomePage = 3,
    imgRun = 5,
};

// The picture at `index`; the empty icon for an index without one.
QIcon ImageList1(int index);

QIcon WindowIcon();

}  // namespace tamsel
