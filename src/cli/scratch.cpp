/*
 * Turns a temporary folder that could not be created into a Failure carrying Qt's reason.
 */
#include "scratch.h"

#include "failure.h"

#include <QTemporaryDir>

namespace kestrix {

void require_scratch(const QTemporaryDir& scratch) {
    if (!scratch.isValid()) {
        throw Failure("Não foi possível criar uma pasta temporária: " +
                      scratch.errorString().toStdString());
    }
}

} // namespace kestrix
