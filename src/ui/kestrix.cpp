#include "kestrix.h"

#include "apply_worker.h"
#include "centered_origin.h"
#include "hinted_entry.h"
#include "palette_colors.h"
#include "rounded_button.h"
#include "status_bar.h"
#include "theme.h"
#include "window_pieces.h"

#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace kestrix {

namespace {

constexpr int WINDOW_W = 700;
constexpr int WINDOW_H = 600;
constexpr int BODY_PAD_X = 28;
constexpr int CANVAS_W = 644;
constexpr int CANVAS_H = 180;
// The preview's outline lies in the body's side padding, so that the canvas inside it lines up
// with the fields and buttons above and below.
constexpr int OUTLINE = 1;

} // namespace

QString temp_folder() {
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

Kestrix::Kestrix() : _scratch(temp_folder(), QStringLiteral("kestrix")) {
    setWindowTitle(QStringLiteral("Kestrix - Norvale"));
    fill_background(this, BG);
    set_window_icon(this);
    _center(WINDOW_W, WINDOW_H);
    _build_ui();
    // Qt hands the focus of a window that activates with no focus child to its first field,
    // whose hint would be gone before anyone saw it. As its own focus child, the window takes the
    // focus itself when it activates; a field gets it from a click or Tab only.
    setFocus();
}

Kestrix::~Kestrix() {
    wait_for_applies();
}

void Kestrix::closeEvent(QCloseEvent* event) {
    if (!apply_running()) {
        event->accept();
        return;
    }
    // A picture still being read is given up at once; an apply already installing is finished,
    // so that its folder is never left half done.
    _close_asked = true;
    stop_applies();
    status->info(QStringLiteral("Aguardando o fim da aplicação do ícone para fechar…"));
    event->ignore();
}

void Kestrix::_close_if_asked() {
    if (_close_asked) {
        close();
    }
}

QString Kestrix::_folder_path() const {
    return _folder_entry->text();
}

QString Kestrix::_image_path() const {
    return _img_entry->text();
}

// The size is fixed here too: the window cannot be resized in either direction.
void Kestrix::_center(int w, int h) {
    setFixedSize(w, h);
    move(centered_origin(screen()->size(), {w, h}));
}

void Kestrix::_build_ui() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    root->addWidget(header(this, QStringLiteral("Kestrix"), FONT_TITLE,
                           QStringLiteral("Norvale - Windows - v1.0"), 20));
    root->addWidget(rule(this));

    auto* body = new QFrame(this);
    fill_background(body, BG);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(BODY_PAD_X - OUTLINE, 20, BODY_PAD_X - OUTLINE, 20);
    column->setSpacing(0);
    root->addWidget(body, 1);

    _section(body, QStringLiteral("1. Selecione a Pasta"));
    _folder_entry = _path_row(body, QStringLiteral("Arraste ou navegue até a pasta…"),
                              [this] { _pick_folder(); });
    _folder_entry->setObjectName(QStringLiteral("folder_entry"));

    _section(body, QStringLiteral("2. Selecione a Imagem"));
    _img_entry =
        _path_row(body, QStringLiteral("PNG, JPG, BMP, ICO, WEBP…"), [this] { _pick_image(); });
    _img_entry->setObjectName(QStringLiteral("image_entry"));

    _section(body, QStringLiteral("3. Prévia"));
    auto* preview = new QFrame(body);
    fill_background(preview, SURFACE);
    preview->setFrameStyle(QFrame::Box | QFrame::Plain);
    preview->setLineWidth(OUTLINE);
    set_color(preview, QPalette::WindowText, BORDER);
    auto* preview_box = new QVBoxLayout(preview);
    preview_box->setContentsMargins(0, 0, 0, 0);
    _canvas = new QLabel(preview);
    _canvas->setObjectName(QStringLiteral("preview"));
    _canvas->setFixedSize(CANVAS_W, CANVAS_H);
    _canvas->setAlignment(Qt::AlignCenter);
    fill_background(_canvas, SURFACE);
    preview_box->addWidget(_canvas, 0, Qt::AlignCenter);
    column->addSpacing(4);
    column->addWidget(preview);
    column->addSpacing(18);
    _draw_placeholder();

    auto* buttons = new QWidget(body);
    auto* button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(OUTLINE, 0, OUTLINE, 0);
    button_row->setSpacing(0);
    const RoundedButtonOptions secondary{
        .width = 200, .height = 46, .bg = SURFACE2, .hover = BORDER};
    button_row->addWidget(new RoundedButton(
        buttons, QStringLiteral("Aplicar Ícone"), [this] { _apply(); },
        {.width = 200, .height = 46, .font = ThemeFont{ThemeFont::Family::UI, 11, true}}));
    button_row->addSpacing(14);
    button_row->addWidget(new RoundedButton(
        buttons, QStringLiteral("Restaurar Padrão"), [this] { _reset(); }, secondary));
    button_row->addStretch(1);
    RoundedButtonOptions open = secondary;
    open.width = 155;
    button_row->addWidget(new RoundedButton(
        buttons, QStringLiteral("Abrir Pasta"), [this] { _open_folder(); }, open));
    column->addWidget(buttons);
    column->addStretch(1);

    root->addWidget(rule(this));
    status = new StatusBar(this);
    status->setObjectName(QStringLiteral("status"));
    root->addWidget(status);
}

// A heading row: the title, then a rule running to the right end.
void Kestrix::_section(QWidget* parent, const QString& text) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(OUTLINE, 4, OUTLINE, 0);
    line->setSpacing(10);
    line->addWidget(label(row, text, ThemeFont{ThemeFont::Family::UI, 10, true}, ACCENT_GLOW));
    auto* rule_box = new QVBoxLayout;
    rule_box->setContentsMargins(0, 6, 0, 6);
    rule_box->addWidget(rule(row), 0, Qt::AlignVCenter);
    line->addLayout(rule_box, 1);
    parent->layout()->addWidget(row);
}

HintedEntry* Kestrix::_entry(QWidget* parent, const QString& placeholder) {
    return new HintedEntry(parent, placeholder);
}

// A row of a path field taking the free width and its "Procurar" button; returns the field.
HintedEntry* Kestrix::_path_row(QWidget* parent, const QString& hint,
                                std::function<void()> browse) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(OUTLINE, 4, OUTLINE, 14);
    line->setSpacing(10);
    HintedEntry* entry = _entry(row, hint);
    line->addWidget(entry, 1, Qt::AlignVCenter);
    line->addWidget(
        new RoundedButton(row, QStringLiteral("Procurar"), std::move(browse),
                          {.width = 130, .height = 40, .bg = SURFACE2, .hover = BORDER}));
    parent->layout()->addWidget(row);
    return entry;
}

void Kestrix::_draw_placeholder() {
    _preview_img = QPixmap();
    _canvas->setFont(FONT_BODY);
    set_color(_canvas, QPalette::WindowText, TEXT_DIM);
    _canvas->setText(QStringLiteral("Nenhuma imagem selecionada ainda…"));
}

} // namespace kestrix
