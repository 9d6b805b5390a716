#pragma once

#include "failure.h"

#include <QString>

#include <filesystem>

class QFile;

namespace kestrix {

// The failure of reading the picture at path, naming it, for a reason the user reads.
Failure picture_failure(const std::filesystem::path& path, const QString& reason);

// Refuses, with a Failure that names the file and says why, anything but a regular file (or
// a link to one): a folder, FIFO or device given as the picture is never opened.
void require_picture_file(const std::filesystem::path& path);

// Opens the picture file for reading by its own bytes (where names are bytes, they need not be
// UTF-8), after require_picture_file; a FIFO put in its place meanwhile is refused, never read.
// Throws Failure naming the file with the reason.
void open_picture(QFile& file, const std::filesystem::path& path);

} // namespace kestrix
