// A camera plug-in for the tests. Loading it appends a line to the file named by
// TEST_PLUGIN_MARKER ("loaded", or "foreign" for the build that stands for another user's
// library); its exports return the 32-bit codes in TEST_PLUGIN_REGISTER and
// TEST_PLUGIN_UNREGISTER ("-1", "0x80004005"; 0 when unset). Built without exports as well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded()
{
    const char* marker = std::getenv("TEST_PLUGIN_MARKER");
    if (!marker)
        return;
    if (FILE* f = std::fopen(marker, "a")) {
#ifdef TEST_PLUGIN_FOREIGN
        std::fputs("foreign\n", f);
#else
        std::fputs("loaded\n", f);
#endif
        std::fclose(f);
    }
}

} // namespace

#ifndef TEST_PLUGIN_WITHOUT_EXPORTS
namespace {

int32_t resultOf(const char* variable)
{
    const char* value = std::getenv(variable);
    // Taken as the code's 32 bits, as a plug-in returns its result codes.
    return value ? int32_t(uint32_t(std::strtoul(value, nullptr, 0))) : 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer()
{
    return resultOf("TEST_PLUGIN_REGISTER");
}

extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer()
{
    return resultOf("TEST_PLUGIN_UNREGISTER");
}
#endif
