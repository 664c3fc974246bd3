#pragma once

// Byte strings as Qt Test compares and prints them.

#include <QByteArray>

#include <string>
#include <string_view>

inline QByteArray Bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string_view View(const QByteArray &b)
{
    return std::string_view(b.constData(), static_cast<std::size_t>(b.size()));
}
