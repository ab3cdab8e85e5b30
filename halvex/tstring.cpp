/*
 * Replaces the string with printf-style output, reading %s arguments as UTF-8.
 */
#include "tstring.h"

#include <cstdarg>

tstring& tstring::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    *this = tstring(QString::vasprintf(format, args));
    va_end(args);
    return *this;
}
