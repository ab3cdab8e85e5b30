/*
 * Opens libmpv at run time and fills one table of function pointers from it, through which callers
 * reach the library. The first call of mpvLibrary does the loading, and its outcome, table or
 * null, stays for the life of the process. A single missing function makes the whole table
 * unavailable, so a caller that gets a non-null result can use each pointer without testing it.
 */
#include "MpvLibrary.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace platform::video {
namespace {

// F is deduced from the table's field, so the untyped address takes the signature that libmpv's
// own headers declare.
template <typename F> bool resolve(void* handle, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function)
        qWarning("video: %s has no %s", SUITE_MPV_LIBRARY, name);
    return function != nullptr;
}

} // namespace

const MpvLibrary* mpvLibrary()
{
    // A local static is initialised once even if several threads arrive together: the others wait
    // for the result. A failure is kept as well, so later calls do not try again.
    static const MpvLibrary* const loaded = []() -> const MpvLibrary* {
        // Never closed: the library's own threads may outlive any one player.
        void* handle = dlopen(SUITE_MPV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            qWarning("video: %s cannot be loaded: %s", SUITE_MPV_LIBRARY, dlerror());
            return nullptr;
        }
        static MpvLibrary mpv;
        const bool all =
            resolve(handle, "mpv_create", mpv.create) &&
            resolve(handle, "mpv_initialize", mpv.initialize) &&
            resolve(handle, "mpv_terminate_destroy", mpv.terminate_destroy) &&
            resolve(handle, "mpv_set_option_string", mpv.set_option_string) &&
            resolve(handle, "mpv_observe_property", mpv.observe_property) &&
            resolve(handle, "mpv_set_wakeup_callback", mpv.set_wakeup_callback) &&
            resolve(handle, "mpv_command_async", mpv.command_async) &&
            resolve(handle, "mpv_set_property_async", mpv.set_property_async) &&
            resolve(handle, "mpv_get_property", mpv.get_property) &&
            resolve(handle, "mpv_wait_event", mpv.wait_event) &&
            resolve(handle, "mpv_render_context_create", mpv.render_context_create) &&
            resolve(handle, "mpv_render_context_set_update_callback",
                    mpv.render_context_set_update_callback) &&
            resolve(handle, "mpv_render_context_free", mpv.render_context_free) &&
            resolve(handle, "mpv_render_context_update", mpv.render_context_update) &&
            resolve(handle, "mpv_render_context_render", mpv.render_context_render) &&
            resolve(handle, "mpv_render_context_report_swap", mpv.render_context_report_swap);
        return all ? &mpv : nullptr;
    }();
    return loaded;
}

} // namespace platform::video
