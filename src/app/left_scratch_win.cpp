#include "left_scratch.h"

#include <QDir>
#include <QFileInfo>

namespace kestrix {

// TEMP is the user's own on Windows; a link or junction under our name is still never followed.
void remove_private_folder(const QString& parent, const QString& name,
                           bool (*own_file)(const QString& name)) {
    const QFileInfo folder(QDir(parent).filePath(name));
    if (!folder.isDir() || folder.isSymLink() || folder.isJunction()) {
        return;
    }
    // Everything in it is looked at before anything goes: a folder holding anything but our
    // files is not ours to empty.
    const QFileInfoList files =
        QDir(folder.filePath())
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        if (!file.isFile() || file.isSymLink() || !own_file(file.fileName())) {
            return;
        }
    }
    for (const QFileInfo& file : files) {
        QFile::remove(file.filePath());
    }
    QDir(parent).rmdir(name);
}

} // namespace kestrix
