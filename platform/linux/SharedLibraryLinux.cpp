/*
 * Wraps the dynamic loader for one library at a time, which is unloaded on reopening or
 * destruction. dlerror() clears its message when read, so takeLoaderError() both fetches the
 * message of a failed call and discards a stale one beforehand.
 */
#include "SharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace platform {
namespace {

QString takeLoaderError()
{
    const char* e = ::dlerror();
    return e ? QString::fromLocal8Bit(e) : QString();
}

} // namespace

SharedLibrary::~SharedLibrary()
{
    close();
}

bool SharedLibrary::open(const QString& path)
{
    close();
    takeLoaderError();
    // RTLD_NOW makes missing functions fail here, not at their first call.
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    m_error = m_handle ? QString() : takeLoaderError();
    return m_handle != nullptr;
}

bool SharedLibrary::open(const HeldFile& file)
{
    if (!file.isOpen()) {
        close();
        m_error = QStringLiteral("no file");
        return false;
    }
    // The link of the handle names the very file it holds, not the path it was opened by.
    return open(QStringLiteral("/proc/self/fd/%1").arg(file.handle()));
}

void* SharedLibrary::symbol(const char* name)
{
    if (!m_handle)
        return nullptr;
    takeLoaderError();
    void* address = ::dlsym(m_handle, name);
    // A symbol may have a null address, so the loader's message decides about success.
    m_error = takeLoaderError();
    return m_error.isEmpty() ? address : nullptr;
}

void SharedLibrary::close()
{
    if (m_handle && ::dlclose(m_handle) != 0)
        m_error = takeLoaderError();
    m_handle = nullptr;
}

} // namespace platform
