// The buttons that the window manager draws in the progress window's frame. The window asks
// for a title and no button through the Motif hints that Qt sets from its flags; openbox reads
// the buttons from the window's type alone and leaves minimise and maximise off nothing but a
// toolbar or a menu, so under openbox the window calls itself a toolbar as well, which leaves
// only the close button (a request to stop the run).
#pragma once

#include <QWidget>

namespace tamsel {

// Before `window` is shown: under openbox on X11, makes it a toolbar window (and a dialog for
// window managers that know no toolbars); elsewhere changes nothing.
void KeepOnlyTheCloseButton(QWidget& window);

}  // namespace tamsel
