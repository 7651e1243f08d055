#pragma once
// The clipboard thread's platform on X11, where programs paste finished
// files by path: announcing an object is owning the CLIPBOARD selection with
// a window offering TARGETS, text/uri-list and x-special/gnome-copied-files.
// A request for a file list is served on the thread as a pasting program
// would (see `colar_arquivos`): each file is fetched in turn, then the
// `file://` URIs of the staged files are the answer; a file that does not
// arrive refuses the conversion. Until then the requestor waits (a program
// that gives up sooner fails that paste).
//
// Losing the selection (another owner, or the host publishing the arrived
// group itself) releases the object. The window is registered as this
// process's own, so the host's clipboard never reads it back.
#include <string>

#include "qor-host/clipboard_ole/clipboard_ole.hpp"

namespace qor::host {

// `display` empty: $DISPLAY. A display that cannot be opened is the
// thread's failure to start.
AbrirApartamento apartamento_x11(std::string display = {});

}  // namespace qor::host
