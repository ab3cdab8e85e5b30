/*
 * Reads at most one plug-in name from a list file and runs the registration exports of a plug-in
 * library. Both paths ask the PluginGuard first and open a file only if the verdict is neither
 * refused nor missing. Registering and unregistering share call(), which sets loaded, then found,
 * then result; each of the two turns that outcome into its own message and a bool.
 */
#include "PluginRegistrar.h"

#include "Ini.h"
#include "Seams.h"
#include "SharedLibrary.h"

#include <cstdint>
#include <cstdio>

namespace pluginreg {
namespace {

// The exports' result is a 32-bit code; reading it as a 64-bit long would take the upper half
// of the register as well.
using SelfRegistration = int32_t (*)();

constexpr int kMaxNameLength = 260;

void printLoaderError(const QString& file, const QString& error)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(error));
}

} // namespace

PluginList ReadPluginList(const PluginGuard& guard, const QString& iniPath)
{
    PluginList list;
    const GuardVerdict verdict = guard.checkList(iniPath);
    if (verdict.kind == GuardVerdict::Kind::Refused) {
        list.refusal = verdict.refusal;
        return list;
    }
    // A missing list is no refusal: both members stay empty, just as for a blank entry.
    if (verdict.kind == GuardVerdict::Kind::Missing)
        return list;
    // The cut counts UTF-16 units and comes before the trim, so blanks in front use up room: 5
    // blanks before a 258-character name leave 255 of its characters.
    const QString name =
        platform::IniFile(iniPath).readString(u"ActiveX", u"One").left(kMaxNameLength).trimmed();
    if (!name.isEmpty())
        list.files << name;
    return list;
}

PluginRegistrar::PluginRegistrar(PluginGuard guard, QString caption)
    : m_guard(std::move(guard)), m_caption(std::move(caption))
{}

void PluginRegistrar::report(const QString& text, QWidget* owner) const
{
    platform::MsgBox box;
    box.owner = owner;
    box.caption = m_caption;
    box.text = text;
    platform::messageBox(box);
}

PluginRegistrar::Call PluginRegistrar::call(const QString& file, Export which, QWidget* owner) const
{
    // With loaded still false the callers show no box, because the operator has already been told
    // here.
    Call outcome;
    const GuardVerdict verdict = m_guard.checkPlugin(file);
    if (verdict.kind == GuardVerdict::Kind::Refused) {
        report(verdict.refusal, owner);
        return outcome;
    }
    // The entry pointer is good only while this local keeps the library open, so the export is
    // called before the return.
    platform::SharedLibrary library;
    if (verdict.kind == GuardVerdict::Kind::Missing || !library.open(verdict.file)) {
        printLoaderError(verdict.path, verdict.kind == GuardVerdict::Kind::Missing
                                           ? verdict.error
                                           : library.errorText());
        report(QStringLiteral("不能载入插件"), owner);
        return outcome;
    }
    outcome.loaded = true;
    const char* name = which == Export::Register ? "DllRegisterServer" : "DllUnregisterServer";
    const auto entry = reinterpret_cast<SelfRegistration>(library.symbol(name));
    if (!entry) {
        printLoaderError(verdict.path, library.errorText());
        return outcome;
    }
    outcome.found = true;
    outcome.result = entry();
    return outcome;
}

bool PluginRegistrar::RegisterPlugin(const QString& file, QWidget* owner) const
{
    const Call c = call(file, Export::Register, owner);
    if (!c.loaded)
        return false;
    if (!c.found) {
        report(QStringLiteral("OCX注册失败!"), owner);
        return false;
    }
    // A result of 1 passes here but fails in UnregisterPlugin, which wants exactly 0.
    if (c.result >= 0) {
        report(QStringLiteral("OCX注册成功!"), owner);
        return true;
    }
    report(QStringLiteral("注册插件失败!"), owner);
    return false;
}

bool PluginRegistrar::UnregisterPlugin(const QString& file, QWidget* owner) const
{
    const Call c = call(file, Export::Unregister, owner);
    if (!c.loaded)
        return false;
    if (!c.found) {
        report(QStringLiteral("OCX调用DllUnRegisterServer失败!!!"), owner);
        return true;
    }
    if (c.result == 0) {
        report(QStringLiteral("注销成功"), owner);
        return true;
    }
    report(QStringLiteral("调用DllUnRegisterServer失败!!!"), owner);
    return false;
}

} // namespace pluginreg
