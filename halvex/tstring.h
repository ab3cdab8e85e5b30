#pragma once

#include <QString>

#include <string>

// Halvex's wide string: built from wide or narrow (UTF-8) text, passed by value.
class tstring : public QString {
public:
    tstring() = default;
    tstring(const QString& s) : QString(s) {}
    tstring(const char* utf8) : QString(QString::fromUtf8(utf8)) {}
    tstring(const wchar_t* wide) : QString(QString::fromWCharArray(wide)) {}
    tstring(const std::string& utf8) : QString(QString::fromStdString(utf8)) {}

    const QChar* Data() const { return constData(); }
    // A narrow (UTF-8) copy; the caller owns it.
    std::string ToMultiByte() const { return toStdString(); }
    tstring& Trim()
    {
        *this = tstring(trimmed());
        return *this;
    }
    // Index of `what` from `from`, or -1.
    int Find(const QString& what, int from = 0) const { return int(indexOf(what, from)); }
    // printf-style formatting into this string.
    tstring& Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
};
