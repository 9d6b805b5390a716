/*
 * Loads Qt's own Brazilian Portuguese texts into the application, and replaces Qt's message
 * handler with one that prints critical and fatal messages as escaped lines and drops the rest.
 */
#include "qt_messages.h"

#include "printable.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace kestrix {

namespace {

void print_qt_failures(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        print_line(stderr, message.toStdString());
    }
}

} // namespace

void use_portuguese_qt_messages(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_pt_BR"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        // Qt uses an installed translator after this call returns, so only the one that failed to
        // load goes here.
        delete translator;
    }
}

void keep_qt_notes_quiet() {
    qInstallMessageHandler(print_qt_failures);
}

} // namespace kestrix
