#ifndef KA_DECODE_AHEAD_H
#define KA_DECODE_AHEAD_H

#include "engine/containers/KaIntrusivePtr.h"
#include "engine/core/KaPath.h"
#include "engine/graphics/KaImage.h"

// PNG pictures decoded on worker threads while the main thread goes on with
// other work (a scene's geometry, scripts and GUIs), then handed over to
// KaTiledSurface::load when it comes to the same path, instead of being
// decoded there.
//
// start() opens the file on the calling thread, with the console muted; a
// thread of the picture's own then reads it, checks its header, makes the
// image the surface would make and decodes into it, muted too. take() joins
// that thread and hands the image over only when all of that succeeded and
// said nothing: for anything else (a damaged file or header, a picture that
// is not still, a warning, no picture started) it answers null and the
// surface decodes the file itself, as it would have without this, with the
// same messages in the same place and the same refusal.
//
// Every call is for the main thread, or for the thread that prepares the
// game beside the window's opening while the main thread touches neither the
// resource manager nor the core's tags (it is joined before the game is
// built); a worker touches only its own file data, codec and image until it
// is joined.
class KaDecodeAhead {
public:
    // Starts the picture at path; false when nothing was started: it is not
    // a PNG file (whose decoder names the image after the file, as take()
    // does), no codec takes the path, the file cannot be opened, or the path
    // is already started. A file whose header is refused is started, and
    // taken as null.
    static bool start(const KaPath& path);
    // The decoded picture of path, once its thread has ended, or null (see
    // above). A picture is handed over once.
    static KaIntrusivePtr<KaImage> take(const KaPath& path);
    // Whether a picture of path was started and its thread still works on
    // it: take() would wait for it.
    static bool decoding(const KaPath& path);
    // Joins every thread and drops the pictures not taken.
    static void clear();
    // The pictures started and not yet taken or cleared.
    static unsigned long pending();
};

#endif
