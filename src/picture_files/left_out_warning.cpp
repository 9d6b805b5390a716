/*
 * Joins feature names into one Portuguese sentence whose verb agrees with how many there are.
 */
#include "left_out_warning.h"

namespace kestrix {

QString left_out_warning(const QStringList& features) {
    if (features.isEmpty()) {
        return {};
    }
    // For a, b and c, mid(0, 2) joins to "a, b" and the result is "a, b e c".
    const QString named = features.size() == 1
                              ? features.front()
                              : features.mid(0, features.size() - 1).join(QStringLiteral(", ")) +
                                    QStringLiteral(" e ") + features.back();
    return QStringLiteral("o SVG usa %1, que %2; o ícone pode diferir do original.")
        .arg(named, features.size() == 1 ? QStringLiteral("não é desenhado")
                                         : QStringLiteral("não são desenhados"));
}

} // namespace kestrix
