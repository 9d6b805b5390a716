/*
 * Loads Qt's Brazilian Portuguese catalogue and installs it on the application.
 */
#include "qt_messages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kestrix {

void use_portuguese_qt_messages(QCoreApplication& app) {
    // The app as parent keeps it alive after this returns; installTranslator takes no ownership.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_pt_BR"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

} // namespace kestrix
