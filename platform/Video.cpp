/*
 * Chooses between OpenGL and software drawing for video, by SUITE_VIDEO or else by trying to make
 * a context current, and builds the libmpv player on that choice.
 */
#include "Video.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace platform::video {

RenderPath chooseRenderPath()
{
    const QByteArray forced = qgetenv("SUITE_VIDEO");
    if (forced == "software")
        return RenderPath::Software;
    if (forced == "opengl")
        return RenderPath::OpenGL;
    // Probed once per process; the variable above is read at every call and wins over the stored
    // result.
    static const RenderPath probed = [] {
        QOpenGLContext context;
        if (!context.create())
            return RenderPath::Software;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface))
            return RenderPath::Software;
        context.doneCurrent();
        return RenderPath::OpenGL;
    }();
    return probed;
}

std::unique_ptr<Player> makePlayer(QWidget* parent)
{
    return makeMpvPlayer(chooseRenderPath(), parent);
}

} // namespace platform::video
