#pragma once

#include "PluginGuard.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace pluginreg {

// The plug-ins named in the list file: [ActiveX] `One`, at most 260 characters, trimmed; one
// entry or none. `refusal` is set (and the list empty) when the file itself is not trusted.
struct PluginList {
    QStringList files;
    QString refusal;
};
PluginList ReadPluginList(const PluginGuard& guard, const QString& iniPath);

// Calls a plug-in's own registration exports, `extern "C" int32_t DllRegisterServer()` and
// `DllUnregisterServer()`, and reports each outcome in an OK box captioned `caption`, owned by
// `owner`. The library is loaded anew for every call and released before it returns. GUI
// thread.
class PluginRegistrar {
public:
    PluginRegistrar(PluginGuard guard, QString caption);

    // True when the next plug-in may be handled: the export ran and returned 0 or more.
    bool RegisterPlugin(const QString& file, QWidget* owner) const;
    // True when the export returned exactly 0, or when the plug-in has no such export.
    bool UnregisterPlugin(const QString& file, QWidget* owner) const;

    // Shows one OK box without icon.
    void report(const QString& text, QWidget* owner) const;

    const PluginGuard& guard() const { return m_guard; }

private:
    enum class Export { Register, Unregister };
    struct Call {
        bool loaded = false;
        bool found = false;
        int32_t result = 0;
    };
    // Checks, loads, looks up and calls; refusals and load failures are reported here.
    Call call(const QString& file, Export which, QWidget* owner) const;

    PluginGuard m_guard;
    QString m_caption;
};

} // namespace pluginreg
