#include "left_scratch.h"

#include <QDir>
#include <QFileInfo>

namespace kestrix {

// TEMP is the user's own on Windows; a link or junction under our name is still never followed.
void remove_private_folder(const QString& parent, const QString& name) {
    const QFileInfo folder(QDir(parent).filePath(name));
    if (folder.isDir() && !folder.isSymLink() && !folder.isJunction()) {
        QDir(folder.filePath()).removeRecursively();
    }
}

} // namespace kestrix
