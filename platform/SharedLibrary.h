#pragma once

#include "FileStatus.h"

#include <QString>

namespace platform {

// A shared library loaded with every symbol bound at once and its symbols kept to this handle
// (loading runs the library's own initialisers). Released when the object dies. One thread.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads exactly `path` (no search path is consulted for a path with a "/"). False when it
    // cannot be loaded; errorText() then says why.
    bool open(const QString& path);
    // Loads exactly the held file, whatever its name leads to now.
    bool open(const HeldFile& file);
    // The address of an exported symbol, or null (errorText() says why).
    void* symbol(const char* name);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    // The loader's last error text for this object, "" when there was none.
    const QString& errorText() const { return m_error; }

private:
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace platform
