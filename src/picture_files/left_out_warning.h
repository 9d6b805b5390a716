#pragma once

#include <QString>
#include <QStringList>

namespace kestrix {

// The sentence that tells what a picture leaves out (VectorPicture::left_out), for a line after
// "Aviso: "; empty when nothing is.
QString left_out_warning(const QStringList& features);

} // namespace kestrix
