/*
 * Looks the name up among the registry's font substitutes and returns the family part; a missing
 * value, or one too long for the buffer, gives an empty string.
 */
#include "font_alias.h"

#include <windows.h>

namespace kestrix {

QString system_font_alias(const QString& family) {
    wchar_t value[256];
    // In bytes, not characters.
    DWORD size = sizeof value;
    const std::wstring name = family.toStdWString();
    if (RegGetValueW(HKEY_LOCAL_MACHINE,
                     L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                     name.c_str(), RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return {};
    }
    // "Times New Roman,0": the family, then a character set.
    return QString::fromWCharArray(value).section(u',', 0, 0).trimmed();
}

} // namespace kestrix
