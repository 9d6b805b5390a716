#pragma once

#include "preview_reader.h"
#include "scratch_folder.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace kestrix {

class HintedEntry;
class StatusBar;

// Where the windows' scratch icons go: TEMP, or where it is not set (usual on Linux) the system's
// temporary folder, since the current directory of a program started from a launcher may be "/",
// where every write would fail.
QString temp_folder();

// The program's one window: a folder field, a picture field, the preview, the three action
// buttons and the status strip.
class Kestrix final : public QWidget {
    Q_OBJECT

public:
    Kestrix();
    // Waits for an apply still at work, whose scratch icon lies in the window's scratch folder.
    ~Kestrix() override;

    // The folder the program was started with (Explorer's "Kestrix ▸ Personalizar ícone…"):
    // it fills the folder field as if chosen; a path that names no folder leaves the field as
    // it was and the status strip says why.
    void use_folder(const QString& path);

    StatusBar* status = nullptr;

protected:
    // Closing while an apply runs waits for its end, says so, and closes after its outcome.
    void closeEvent(QCloseEvent* event) override;

private:
    // Its tests run the actions at once; the buttons run them a moment after the press.
    friend class KestrixActionsTest;
    // The scratch icons, which no widget shows.
    friend class KestrixTest;

    // The fields are the one place the paths live; until the user picks or types one, a field's
    // value is its hint.
    QString _folder_path() const;
    QString _image_path() const;

    void _close_if_asked();
    void _center(int w, int h);
    void _build_ui();
    void _section(QWidget* parent, const QString& text);
    HintedEntry* _entry(QWidget* parent, const QString& placeholder = {});
    HintedEntry* _path_row(QWidget* parent, const QString& hint, std::function<void()> browse);
    void _draw_placeholder();

    void _pick_folder();
    void _show_folder(const QString& path);
    void _pick_image();
    // Reads the picture for the preview off the UI thread; the preview and the status change
    // when it has been read.
    void _load_preview(const QString& path);
    void _show_preview(const QString& path, const PreviewOutcome& outcome);
    void _apply();
    void _reset();
    void _open_folder();
    void _warn(const QString& text);
    // Shows how an apply or a restore ended, in the status strip and in a message box.
    void _report(bool succeeded, const QString& text, const QString& success_title);

    QPixmap _preview_img;
    PreviewReader _preview_reader;
    // What the applies convert into: a folder inside TEMP, made by the first apply that converts,
    // which only the window's user may enter, so nobody else can put a file or a link there.
    ScratchIcons _scratch;
    bool _close_asked = false;
    HintedEntry* _folder_entry = nullptr;
    HintedEntry* _img_entry = nullptr;
    QLabel* _canvas = nullptr;
};

} // namespace kestrix
