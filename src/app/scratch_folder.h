#pragma once

#include <QString>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

class QTemporaryDir;

namespace kestrix {

// A private folder for one run's scratch files inside parent, which only its owner may enter,
// named after the program and the process that made it, with the machine and its set of process
// numbers (platform::process_tag: "kestrix-cli-1f2e3d4c-4242-Ab3xYz"), so that a later run can
// tell when it was left behind. The folders of ours that runs ended by force left
// in parent are removed first (remove_left_scratch_folders). Removed with its files when
// destroyed. Throws Failure with the reason when it cannot be made.
[[nodiscard]] std::unique_ptr<QTemporaryDir> make_scratch_folder(const QString& parent,
                                                                 const QString& program);

// Removes from parent the scratch folders of the window and of kestrix-cli whose process is known
// to be gone: named by a run on this machine, among these processes, and of this user, which
// only it may enter, never a link, holding nothing but the scratch icons. Anything else stays
// without a word: a live run's of another machine or PID namespace sharing parent, the user's own
// folder named like ours, one with other files in it.
void remove_left_scratch_folders(const QString& parent);

// The icons one run's applies convert pictures into, in the run's private scratch folder
// (make_scratch_folder), made when the first conversion needs it (or by prepare, on the thread
// that calls it) and removed with this object.
// Each apply converting at the same time as others gets an icon of its own, so there are never
// more icons than applies at once; an icon stays for the next apply to overwrite. Nobody else
// can reach them: every run converts in a private folder of its own.
class ScratchIcons {
public:
    // The folder goes into parent, named after program ("kestrix-cli").
    ScratchIcons(QString parent, QString program);
    ~ScratchIcons();
    ScratchIcons(const ScratchIcons&) = delete;
    ScratchIcons& operator=(const ScratchIcons&) = delete;

    // A scratch icon that no other apply uses until this goes.
    class Icon {
    public:
        ~Icon();
        Icon(const Icon&) = delete;
        Icon& operator=(const Icon&) = delete;

        [[nodiscard]] const std::filesystem::path& path() const { return _path; }

    private:
        friend class ScratchIcons;
        Icon(ScratchIcons& owner, std::size_t index, std::filesystem::path path);

        ScratchIcons& _owner;
        std::size_t _index;
        std::filesystem::path _path;
    };

    // Makes the folder now where there is none yet. Throws Failure with the reason when it cannot
    // be made; the next call tries again.
    void prepare();

    // Takes an icon that no apply uses, making the folder first as prepare does.
    [[nodiscard]] Icon take();

private:
    void _prepare();

    std::mutex _mutex;
    QString _parent;
    QString _program;
    std::unique_ptr<QTemporaryDir> _folder;
    std::vector<bool> _taken;
};

} // namespace kestrix
