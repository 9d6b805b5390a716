#include "kestrix.h"

#include "apply_picture.h"
#include "apply_worker.h"
#include "dialogs.h"
#include "failure_text.h"
#include "hinted_entry.h"
#include "left_out_warning.h"
#include "path_text.h"
#include "status_bar.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

namespace kestrix {

namespace {

bool names_folder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool names_file(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

void Kestrix::_pick_folder() {
    const QString path = dialogs().choose_folder(this, QStringLiteral("Selecione a pasta"));
    if (path.isEmpty()) {
        return;
    }
    _show_folder(path);
}

void Kestrix::use_folder(const QString& path) {
    const QFileInfo folder(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (!folder.exists()) {
        status->err(QStringLiteral("Pasta não encontrada: ") + shown);
    } else if (!folder.isDir()) {
        status->err(QStringLiteral("Não é uma pasta: ") + shown);
    } else {
        _show_folder(folder.absoluteFilePath());
    }
}

void Kestrix::_show_folder(const QString& path) {
    // Qt answers with forward slashes; Windows users read and type backslashes.
    const QString shown = QDir::toNativeSeparators(path);
    _folder_entry->set_path(shown);
    status->info(QStringLiteral("Pasta: ") + shown);
}

void Kestrix::_pick_image() {
    // "*" rather than "*.*": on Linux "*.*" would hide files whose names have no dot.
    const QString path = dialogs().choose_file(
        this, QStringLiteral("Selecione a imagem"),
        QStringLiteral("Imagens (*.png *.jpg *.jpeg *.bmp *.ico *.webp *.gif *.tiff);;"
                       "Todos os arquivos (*)"));
    if (path.isEmpty()) {
        return;
    }
    const QString shown = QDir::toNativeSeparators(path);
    _img_entry->set_path(shown);
    _load_preview(shown);
}

void Kestrix::_load_preview(const QString& path) {
    status->info(QStringLiteral("Lendo a imagem…"));
    _preview_reader.read(
        this, path, [this, path](const PreviewOutcome& outcome) { _show_preview(path, outcome); });
}

void Kestrix::_show_preview(const QString& path, const PreviewOutcome& outcome) {
    if (!outcome.succeeded) {
        status->err(QStringLiteral("Erro ao carregar imagem: ") + outcome.failure);
        _draw_placeholder();
        return;
    }
    _preview_img = QPixmap::fromImage(outcome.image);
    _canvas->setPixmap(_preview_img);
    // What the preview could not draw, the icon will lack too: that outranks the size.
    if (!outcome.left_out.isEmpty()) {
        status->set(QStringLiteral("Aviso: ") + left_out_warning(outcome.left_out), AMBER);
        return;
    }
    status->info(QStringLiteral("Imagem: %1 (%2×%3px)")
                     .arg(QFileInfo(path).fileName())
                     .arg(outcome.size.width())
                     .arg(outcome.size.height()));
}

void Kestrix::_apply() {
    const QString folder = _folder_path().trimmed();
    const QString image = _image_path().trimmed();
    if (!names_folder(folder)) {
        _warn(QStringLiteral("Selecione uma pasta válida primeiro."));
        return;
    }
    if (!names_file(image)) {
        _warn(QStringLiteral("Selecione uma imagem válida primeiro."));
        return;
    }
    // The scratch folder is made here, on the UI thread: under Wine a window whose apply thread
    // made it hung at its exit.
    try {
        _scratch.prepare();
    } catch (const std::exception& error) {
        _report(false, QString::fromStdString(failure_text(error)), {});
        return;
    }
    status->info(QStringLiteral("Convertendo e aplicando ícone…"));
    status->repaint();
    start_apply(this, _scratch, folder, image, [this](const ApplyOutcome& outcome) {
        // An apply stopped by the close changed nothing: the window just closes.
        if (!_close_asked || outcome.succeeded) {
            _report(outcome.succeeded, outcome.text, QStringLiteral("Sucesso!"));
        }
        _close_if_asked();
    });
}

void Kestrix::_reset() {
    const QString folder = _folder_path().trimmed();
    if (!names_folder(folder)) {
        _warn(QStringLiteral("Selecione uma pasta válida primeiro."));
        return;
    }
    try {
        _report(true, QString::fromStdString(restore_folder(to_path(folder)).text()),
                QStringLiteral("Restaurado"));
    } catch (const std::exception& error) {
        _report(false, QString::fromStdString(failure_text(error)), {});
    }
}

void Kestrix::_warn(const QString& text) {
    dialogs().show_box(this, BoxKind::WARNING, QStringLiteral("Atenção"), text);
}

void Kestrix::_report(bool succeeded, const QString& text, const QString& success_title) {
    if (succeeded) {
        // The strip has room for one line: notes on the Linux file managers go in the box.
        status->ok(text.section(u'\n', 0, 0));
        dialogs().show_box(this, BoxKind::INFORMATION, success_title, text);
    } else {
        status->err(QStringLiteral("Erro: ") + text);
        dialogs().show_box(this, BoxKind::CRITICAL, QStringLiteral("Erro"), text);
    }
}

void Kestrix::_open_folder() {
    const QString folder = _folder_path().trimmed();
    if (!names_folder(folder)) {
        _warn(QStringLiteral("Nenhuma pasta selecionada."));
        return;
    }
    // The shell's own failure is not the window's to report.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace kestrix
