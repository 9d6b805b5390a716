#pragma once

#include "test_files.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <ostream>

// The same file helpers for Qt tests, whose paths are QStrings and bytes QByteArrays.

inline QString write_bytes(const QString& file, const QByteArray& bytes) {
    write_bytes(std::filesystem::path(QFile::encodeName(file).toStdString()),
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return file;
}

inline QByteArray read_bytes(const QString& file) {
    return QByteArray::fromStdString(
        read_bytes(std::filesystem::path(QFile::encodeName(file).toStdString())));
}

// GoogleTest shows a QString as its text, not as a list of UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
