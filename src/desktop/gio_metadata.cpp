/*
 * Sets, clears and compares a folder's custom icon attribute through GIO. Each public function
 * first asks service_answers, then builds a Named, which resolves the open folder to a path
 * checked just then, and only after that touches the attribute. Unique pointers release what GLib
 * hands out, and a GError goes to fail, which throws it as a Failure.
 */
#include "gio_metadata.h"

#include "failure.h"
#include "held_path.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace kestrix::gio_metadata {

namespace {

constexpr const char* CUSTOM_ICON = "metadata::custom-icon";

// unique_ptr calls no deleter on null, so a failed GIO call needs no test here.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Owned = std::unique_ptr<T, Unref>;

struct FreeError {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, FreeError>;

struct FreeText {
    void operator()(gchar* text) const { g_free(text); }
};
using Text = std::unique_ptr<gchar, FreeText>;

Owned<GFile> file_of(const fs::path& path) {
    return Owned<GFile>(g_file_new_for_path(path.c_str()));
}

// Stored and expected icons are compared as text, so both must come from this one conversion,
// which escapes a space as %20, for example.
std::string uri_of(const fs::path& path) {
    return Text(g_file_get_uri(file_of(path).get())).get();
}

// GLib's plain file access knows no metadata: only GVfs's client module, loaded where a session
// bus and GVfs's daemon answer, offers the namespace, for every local file alike.
bool service_answers() {
    using InfoList =
        std::unique_ptr<GFileAttributeInfoList, decltype(&g_file_attribute_info_list_unref)>;
    // A query that fails gives null and counts as no service; its error is not asked for.
    const InfoList namespaces(
        g_file_query_writable_namespaces(file_of("/").get(), nullptr, nullptr),
        &g_file_attribute_info_list_unref);
    return namespaces && g_file_attribute_info_list_lookup(namespaces.get(), "metadata") != nullptr;
}

// Takes over raw and frees it as the exception leaves; the fixed text covers a call that set no
// error.
[[noreturn]] void fail(GError* raw) {
    const Error error(raw);
    throw Failure(error ? error->message : "o serviço de metadados recusou a mudança");
}

std::optional<std::string> custom_icon(GFile* folder) {
    GError* raw = nullptr;
    const Owned<GFileInfo> info(
        g_file_query_info(folder, CUSTOM_ICON, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &raw));
    if (!info) {
        fail(raw);
    }
    // The string belongs to info, so it is copied before info is released. Null means the
    // attribute is not set.
    const char* value = g_file_info_get_attribute_string(info.get(), CUSTOM_ICON);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The folder as GIO knows it, by the path checked to lead to it, and our icon's URI in it.
struct Named {
    Owned<GFile> folder;
    std::string icon;

    Named(const platform::FolderHandle& held, const fs::path& icon_name) {
        // Throws before GIO is told any path when none leads to the folder. Folder and icon come
        // from the same path, so they agree.
        const fs::path path = held_path::path_now(held);
        folder = file_of(path);
        icon = uri_of(path / icon_name);
    }
};

} // namespace

void set_custom_icon(const platform::FolderHandle& folder, const fs::path& icon_name) {
    if (!service_answers()) {
        throw Failure("nenhum serviço de metadados do GVfs (gvfsd-metadata) responde nesta "
                      "sessão");
    }
    const Named named(folder, icon_name);
    GError* raw = nullptr;
    if (!g_file_set_attribute_string(named.folder.get(), CUSTOM_ICON, named.icon.c_str(),
                                     G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &raw)) {
        fail(raw);
    }
}

void unset_custom_icon(const platform::FolderHandle& folder, const fs::path& icon_name) {
    if (!service_answers()) {
        return;
    }
    const Named named(folder, icon_name);
    // An unset icon is nullopt, which equals no URI, so it returns here just as another picture
    // does.
    if (custom_icon(named.folder.get()) != named.icon) {
        return;
    }
    GError* raw = nullptr;
    // The invalid type with a null value is how GIO removes an attribute.
    if (!g_file_set_attribute(named.folder.get(), CUSTOM_ICON, G_FILE_ATTRIBUTE_TYPE_INVALID,
                              nullptr, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &raw)) {
        fail(raw);
    }
}

std::optional<bool> names_icon(const platform::FolderHandle& folder, const fs::path& icon_name) {
    if (!service_answers()) {
        return std::nullopt;
    }
    // Outside the try on purpose: a folder that moved throws to the caller, while a refused query
    // below becomes "not known".
    const Named named(folder, icon_name);
    try {
        return custom_icon(named.folder.get()) == named.icon;
    } catch (const Failure&) {
        return std::nullopt;
    }
}

} // namespace kestrix::gio_metadata
