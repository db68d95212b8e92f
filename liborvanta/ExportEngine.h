// SPDX-License-Identifier: MIT
#pragma once
// The one export engine, below orvanta-cli export and the window's batches:
// the plan (which groups of which files become which files, by the batch
// rule), the sources (each opened by every thread that works on it, with one
// work budget per source charged by all of them), the pictures made on a pool
// and taken in order on the calling thread, and the targets of a batch (put in
// place together at one sync, never over an input, never one name for two
// sources). What a caller says, and when it stops, is its own.

#include "liborvanta/Export.h"
#include "liborvanta/ExportPaths.h"
#include "platform/ByteSource.h"
#include "platform/CursorLibrary.h"
#include "platform/Error.h"
#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"
#include "platform/WorkBudget.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orv {

// The kind of group an item names: an icon group of an executable, or a
// cursor group (of an executable, or the one of a .cur or .ani file). Each
// kind has its library, opened by every thread, and its makers in exportItem.
enum class GroupKind { Icon, Cursor };

// What each item (a group of a source) becomes. A cursor group gives all its
// files or none (one problem); an icon group what it can.
enum class ExportShape {
    Classic,   // icons: one 32 by 32 file in format: bmp over the background, 16-colour ico, png
    Original,  // the group as stored: one .ico holding every image byte for byte; a cursor
               // group's .cur (a .cur or .ani file as it is, with its own extension)
    AtSize,    // one png exactly size by size, the shape kept (a cursor's named without its size)
    EverySize, // one png per image at its own size, named with its size and depth
    Xcursor,   // cursors: one Xcursor file of every size (an .ani's steps with their delays)
};

struct ExportRecipe {
    GroupKind group = GroupKind::Icon;
    ExportShape shape = ExportShape::Classic;
    ExportFormat format = ExportFormat::Ico; // Classic
    int size = 0;                            // AtSize: the side
    ExportSettings settings;                 // Classic bmp: the side's twips and the background
    // Classic bmp: an icon with no image is drawn as the bare background, as
    // the window's picCopy is, rather than refused.
    bool blankWithoutImage = false;
    // An item the budget stops part way gives none of its files (the window's
    // batches keep whole icons only); else the files made before the stop.
    bool wholeItemsOnly = false;
    // A single save, a run of one icon or cursor group: the name the user
    // chose for its file (for EverySize, what each size's name is made from:
    // chosenPicturePath). Empty in a batch, whose names are exportTargetPath's.
    std::filesystem::path chosen;
};

// One item of a source: the group's index and the number its names carry
// (the index for the command line, the position in the selection for the
// window's batches).
struct ExportItem {
    int index = 0;
    int number = 0;
};

struct ExportSource {
    std::filesystem::path path;  // what is read (unless held), and named in messages
    std::filesystem::path named; // the base of the names (exportTargetPath)
    // Bytes already held (standard input's), read by any thread; path is then not read.
    std::shared_ptr<const ByteSource> held;
    std::vector<ExportItem> items;
};

// A file one item made, and the item's outcome in the order one thread makes it.
struct ExportedFile {
    std::filesystem::path target;
    Bytes bytes;
};
struct ExportedItem {
    // Its files, and its problems (an image missing, none that can be read...).
    std::vector<std::variant<ExportedFile, Error>> made;
    // Why nothing more of the source is made after this item: its budget ran
    // out (BudgetExhausted), or it could not be opened again.
    std::optional<Error> stop;
};

// The target of item when it is known before anything is made (an icon's
// Classic and Original, a cursor's Xcursor, or the recipe's chosen name but
// for EverySize), else nullopt (the names of png sizes come from the
// pictures, a cursor file's extension from the file).
[[nodiscard]] std::optional<std::filesystem::path> plannedTarget(const ExportRecipe &recipe,
                                                                 const std::filesystem::path &folder,
                                                                 const ExportSource &source, const ExportItem &item);

// Makes one item from an open library, charging budget, naming its files in
// folder. stop is set when the budget has run out by its end.
[[nodiscard]] ExportedItem exportItem(const IconLibrary &lib, const ExportRecipe &recipe,
                                      const std::filesystem::path &folder, const ExportSource &source,
                                      const ExportItem &item, WorkBudget &budget);
// The same for a cursor group (recipe.group Cursor): all its files, or one
// problem, or the stop of a budget that ran out on the way.
[[nodiscard]] ExportedItem exportItem(const CursorLibrary &lib, const ExportRecipe &recipe,
                                      const std::filesystem::path &folder, const ExportSource &source,
                                      const ExportItem &item, WorkBudget &budget);

// Every item of every source: made on jobs threads (runInOrder), taken on the
// calling thread in order. Each thread opens a source for itself (a library's
// caches are not for two threads); a source has one budget (WorkBudget::forInput
// of its size) that every thread charges. After an item with a stop, or one
// that take refuses (false), nothing more of that source is taken. With more
// than one thread, a source that asks for far more work than its size holds
// may be stopped at an earlier item than on one (its budget charged side by
// side), never at a later one.
class ExportRun {
public:
    using Take = std::function<bool(const ExportSource &, const ExportItem &, ExportedItem &&)>;
    // How a thread gets its library of a source, of icon groups or of cursor
    // groups as the recipe's kind says: by default, the held bytes, or the
    // file loaded again (its failure is the source's stop). A caller that
    // holds the file open already (the window) hands out copies of it.
    using Opener = std::function<Expected<IconLibrary>(const ExportSource &)>;
    using CursorOpener = std::function<Expected<CursorLibrary>(const ExportSource &)>;

    // sources are the caller's, and outlive the run.
    ExportRun(const std::vector<ExportSource> &sources, ExportRecipe recipe, std::filesystem::path folder);
    void setOpener(Opener opener) { opener_ = std::move(opener); }
    void setCursorOpener(CursorOpener opener) { cursorOpener_ = std::move(opener); }
    void run(unsigned jobs, const Take &take);
    // How many items there are, over all sources.
    [[nodiscard]] std::size_t itemCount() const { return firstItem_.back(); }

private:
    const std::vector<ExportSource> &sources_;
    ExportRecipe recipe_;
    std::filesystem::path folder_;
    Opener opener_;
    CursorOpener cursorOpener_;
    std::vector<std::size_t> firstItem_; // of each source, then the count of all
};

// The files of one batch, put in place together at one sync (commit), and
// what stops one from being written: an input of the call (or a link to one),
// or a name another source's file already took in this batch.
class ExportTargets {
public:
    // shown: a source's path as the refusal of a second file names it, as
    // the source of a group of kind.
    explicit ExportTargets(std::function<std::string(const std::filesystem::path &)> shown = {},
                           GroupKind kind = GroupKind::Icon);

    // Files that are inputs of the call: never written.
    void addInput(const std::filesystem::path &input);
    [[nodiscard]] bool isInput(const std::filesystem::path &target) const;

    // Adds the file to the batch (its target untouched until commit). Refused:
    // an input (InvalidArgument), a name taken by another source (WriteFailed),
    // or the writer's own failure.
    [[nodiscard]] Expected<void> write(const std::filesystem::path &target, const std::filesystem::path &source,
                                       const Bytes &bytes);
    // Puts the files added since the last commit in place: each target with
    // the outcome of its rename, in the order they were added.
    [[nodiscard]] std::vector<std::pair<std::filesystem::path, Expected<void>>> commit();

private:
    struct FileKey {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend auto operator<=>(const FileKey &, const FileKey &) = default;
    };
    [[nodiscard]] static std::optional<FileKey> keyOf(const std::filesystem::path &p);
    std::function<std::string(const std::filesystem::path &)> shown_;
    GroupKind kind_;
    std::set<FileKey> inputs_;
    std::map<std::filesystem::path, std::filesystem::path> written_; // target -> source
    BatchWriter batch_;
    std::vector<std::filesystem::path> pending_;
};

} // namespace orv
