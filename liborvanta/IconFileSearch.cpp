// SPDX-License-Identifier: MIT
#include "liborvanta/IconFileSearch.h"
#include "liborvanta/OrderedWork.h"
#include "liborvanta/ProbeCache.h"

#include "platform/CursorLibrary.h"
#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace orv {

std::string filterForType(FileType type) {
    switch (type) {
    case FileType::Exe:
        return "*.exe";
    case FileType::Dll:
        return "*.dll";
    case FileType::Icl:
        return "*.icl";
    case FileType::Cursor:
        return "*.cur";
    }
    return "*.exe";
}

void chooseFileType(ParametriRicerca &p, FileType type) {
    p.Filtro = filterForType(type);
    p.cursorFiles = type == FileType::Cursor;
    p.moreFilters.clear();
    if (p.cursorFiles)
        p.moreFilters = {"*.ani", "*.exe", "*.dll"};
}

std::optional<std::vector<std::string>> filtersForExtensions(std::string_view list) {
    std::vector<std::string> filters;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        std::string_view ext =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!ext.empty() && ext[0] == '.')
            ext.remove_prefix(1);
        if (ext.empty() || ext.find_first_of(std::string_view("*?/\0", 4)) != std::string_view::npos)
            return std::nullopt;
        std::string pattern = "*." + std::string(ext);
        bool repeated = false;
        for (const std::string &f : filters)
            repeated = repeated || matchesPattern(f.substr(1), pattern);
        if (!repeated)
            filters.push_back(std::move(pattern));
        if (comma == std::string_view::npos)
            return filters;
        start = comma + 1;
    }
}

namespace {
// The one probe, cached or not: the file opened by name in its open folder
// and its icons counted by IconLibrary. The count stands until the file
// changes unless the file could not be opened or a read of it failed; stamp,
// when given, gets the stamp of the file opened.
ProbeAnswer probeIcons(const FolderHandle &folder, const ListedEntry &entry, std::optional<FileStamp> *stamp) {
    const auto file = FileSource::openIn(folder, entry);
    if (!file)
        return ProbeAnswer{};
    if (stamp != nullptr)
        *stamp = (*file)->stamp();
    const auto lib = IconLibrary::loadFrom(**file, CutCopy::ShowHeld);
    const int icons = lib ? lib->count() : 0;
    return ProbeAnswer{icons, icons > 0 || !(*file)->systemFailure()};
}
} // namespace

int ContaIcone(const FolderHandle &folder, const ListedEntry &entry) {
    return probeIcons(folder, entry, nullptr).icons;
}

namespace {
// The cursors of an open file holding no icon: an executable's cursor
// groups over the directory its icons were looked for in, or a .cur or .ani.
int cursorsOf(const ByteSource &file) {
    if (const auto icons = IconLibrary::loadFrom(file, CutCopy::ShowHeld)) {
        if (icons->count() > 0 || icons->kind() == ContainerKind::Ico)
            return 0;
        return CursorLibrary::fromResources(icons->resources()).count();
    }
    const auto cursors = CursorLibrary::loadFrom(file);
    return cursors && cursors->kind() != CursorFileKind::Resources ? cursors->count() : 0;
}
} // namespace

int countCursors(const FolderHandle &folder, const ListedEntry &entry) {
    const auto file = FileSource::openIn(folder, entry);
    return file ? cursorsOf(**file) : 0;
}

int countCursors(const std::filesystem::path &path) {
    const auto file = FileSource::open(path);
    return file ? cursorsOf(**file) : 0;
}

int IconFileSearch::cachedProbe(const FolderHandle &folder, const ListedEntry &entry) const {
    return cache_->count(folder, entry,
                         [&](std::optional<FileStamp> *stamp) { return probeIcons(folder, entry, stamp); });
}

std::string listName(const std::filesystem::path &path) {
    return toLowerUtf8(path.filename().native());
}

namespace {
// listName in UTF-16, what the list sorts by. The file name is the text after
// the last slash, as path::filename() says on this system; an ASCII name (most
// of them) is lowered and widened in one pass.
std::u16string sortKey(const std::filesystem::path &path) {
    const std::string &text = path.native();
    const std::size_t slash = text.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
    std::u16string key(name.size(), u'\0');
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b >= 0x80)
            return utf8ToUtf16(toLowerUtf8(name));
        key[i] = static_cast<char16_t>(asciiLower(static_cast<char>(b)));
    }
    return key;
}
} // namespace

void OrdinaRisultati(std::vector<std::filesystem::path> &results) {
    std::vector<std::u16string> keys;
    keys.reserve(results.size());
    for (const auto &p : results)
        keys.push_back(sortKey(p));
    // Code unit by code unit, a prefix first; positions are sorted, so that
    // the paths move once.
    std::vector<std::size_t> order(results.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::filesystem::path> sorted;
    sorted.reserve(results.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(results[i]));
    results = std::move(sorted);
}

Expected<FolderListing> IconFileSearch::listForWalk(const std::filesystem::path &folder) const {
    return listFolder(folder, [this](std::string_view name) { return matchesFilters(name); });
}

bool IconFileSearch::isCandidate(const std::filesystem::path &folder, const ListedEntry &e) const {
    return matchesFilters(e.name) && !isRealDirectory(folder, e);
}

bool IconFileSearch::entersFolder(const std::filesystem::path &folder, const ListedEntry &e, const ParametriRicerca &p,
                                  int depth) {
    return p.Sottocartelle && depth < kMaxDepth && !e.name.empty() && (p.hiddenFolders || e.name[0] != '.') &&
           isRealDirectory(folder, e);
}

bool IconFileSearch::enterFolder(const std::optional<DirectoryId> &id) {
    if (id && !visited_.insert(*id).second)
        return false;
    ++counts_.foldersWalked;
    if (onFolder_)
        onFolder_(counts_);
    return true;
}

void IconFileSearch::found(std::filesystem::path path) {
    results_.push_back(std::move(path));
    if (onFound_)
        onFound_(results_.back());
}

void IconFileSearch::countUnreadable(int depth, int error) {
    // A folder that cannot be listed contributes nothing; it is counted.
    if (depth == 0) {
        counts_.topFolderUnreadable = true;
        counts_.topFolderError = error;
    } else {
        ++counts_.unreadableFolders;
    }
}

void IconFileSearch::walk(const std::filesystem::path &folder, const ParametriRicerca &p, int depth) {
    auto listing = listForWalk(folder);
    if (!listing) {
        countUnreadable(depth, listing.error().errnum);
        return;
    }
    if (!enterFolder(listing->id))
        return;
    // The folder's own files first, in the order of the listing.
    for (const ListedEntry &e : listing->entries) {
        if (stopped())
            return;
        if (!isCandidate(folder, e))
            continue;
        // Opened by name in the open folder; the path is made only for a result.
        if (probe(listing->folder, e) > 0)
            found(folder / e.name);
    }
    // Only the subfolders are kept while the walk goes down.
    std::vector<std::string> subfolders;
    for (ListedEntry &e : listing->entries) {
        if (entersFolder(folder, e, p, depth))
            subfolders.push_back(std::move(e.name));
    }
    listing = FolderListing{}; // the folder closed and its names freed before the walk goes down
    for (const std::string &name : subfolders) {
        if (stopped())
            return;
        walk(folder / name, p, depth + 1);
    }
}

// ---------------------------------------------------------------------------
// The walk on many threads.
//
// Each thread walks depth first from a stack of its own: a folder to list, or
// a range of a listed folder's files to probe, the next one on top. A thread
// that runs dry takes the bottom of another one's stack (the last of that
// thread's work in the walk's order, and usually the largest subtree; half of
// a range of files), so threads trade work seldom and otherwise share
// nothing. What a thread finds goes, in the walk's order, into a segment of
// its own; a segment taken that way follows its victim's in the chain of
// segments, since everything left to the victim comes before it. The calling
// thread walks as well and reads the chain from its head, deciding what one
// thread would decide: a folder already visited is dropped with everything
// found below it, the counts are kept, the callbacks called. What waits in the
// chain unread is capped, so memory follows the tree's width, not its size.

namespace {

// Files probed between two looks at the chain; half a range is taken at once.
constexpr std::size_t kProbeChunk = 16;

struct WalkNode {
    std::filesystem::path path;
    int depth = 0;
    std::shared_ptr<WalkNode> parent;
    // Written by the thread that lists the folder before its segment is
    // published; read by the threads that walk below it.
    std::optional<DirectoryId> id;
    std::atomic<bool> dropped{false}; // the reader of the chain found it a second visit

    [[nodiscard]] bool droppedHere() const {
        for (const WalkNode *n = this; n != nullptr; n = n->parent.get()) {
            if (n->dropped.load(std::memory_order_relaxed))
                return true;
        }
        return false;
    }
};

// The files of one listed folder to probe, with the folder kept open until the
// last range of them is done.
struct FolderFiles {
    FolderHandle folder;
    std::vector<ListedEntry> entries;
};

struct WalkItem {
    std::shared_ptr<WalkNode> node;
    std::shared_ptr<FolderFiles> files; // none: the folder is to be listed
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A folder listed (or not), or a file found in it.
struct WalkEvent {
    std::shared_ptr<WalkNode> node;
    // The file found, its path made by the thread that found it; empty for
    // the folder itself.
    std::filesystem::path found;
    bool folder = false;
    bool readable = false;
    int error = 0;
};

struct WalkWorker;

struct Segment {
    std::mutex mutex;
    std::vector<WalkEvent> events; // published, not yet read
    bool complete = false;         // its thread is done with it
    // Under the walk's lock.
    Segment *next = nullptr;
    WalkWorker *owner = nullptr;
};

struct WalkWorker {
    std::mutex mutex;
    std::deque<WalkItem> stack;   // back: next to run; front: the first to be taken
    Segment *segment = nullptr;   // changed by its own thread only, under mutex
    std::vector<WalkEvent> found; // its thread's own, until published
};

} // namespace

class ParallelWalk {
public:
    ParallelWalk(IconFileSearch &search, const ParametriRicerca &p, unsigned jobs)
        : search_(search), p_(p), jobs_(jobs) {}
    void run();

private:
    void work(WalkWorker &w);
    // Runs the item on top of w's stack, or gives w's segment up when the
    // stack is empty.
    void step(WalkWorker &w);
    void list(WalkWorker &w, const std::shared_ptr<WalkNode> &node);
    void probe(WalkWorker &w, const WalkItem &item);
    void publish(WalkWorker &w);
    void giveUp(WalkWorker &w);
    // Under the walk's lock: the bottom of the first stack that has work,
    // with a new segment after its thread's; false when no stack has any.
    bool steal(WalkWorker &thief);
    [[nodiscard]] bool mustPause(const WalkWorker &w) const {
        return buffered_.load() > IconFileSearch::kMaxFoundAhead && w.segment != head_;
    }
    [[nodiscard]] bool roomAhead() const { return buffered_.load() <= IconFileSearch::kMaxFoundAhead; }
    // Reads what the head of the chain holds; false once the chain is read
    // to its end or the walk is stopped.
    bool readChain();
    void take(WalkEvent &e);
    void wake() {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    [[nodiscard]] bool stopped() const { return search_.stopped() || abandoned_.load(std::memory_order_relaxed); }

    IconFileSearch &search_;
    const ParametriRicerca &p_;
    unsigned jobs_;
    std::vector<std::unique_ptr<WalkWorker>> workers_;
    // Guards the chain (next, owner, head_), busy_ and finished_; lock order:
    // the walk, then a stack, then a segment.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<Segment *> head_{nullptr}; // changed by the calling thread only, under mutex_
    std::size_t busy_ = 0;                 // threads that hold a segment
    bool finished_ = false;
    std::atomic<std::size_t> buffered_{0};
    // Who waits for what, so that only a change someone waits for wakes.
    std::atomic<unsigned> idle_{0};     // threads waiting for work to take
    std::atomic<unsigned> waitRoom_{0}; // threads waiting for the chain to be read
    std::atomic<bool> readerWaits_{false};
    std::atomic<bool> abandoned_{false}; // the walk is over: threads drop what they hold
};

void ParallelWalk::list(WalkWorker &w, const std::shared_ptr<WalkNode> &node) {
    if (node->droppedHere())
        return; // a second visit: nothing of it will be read
    auto listing = search_.listForWalk(node->path);
    if (!listing) {
        w.found.push_back(WalkEvent{node, {}, true, false, listing.error().errnum});
        return;
    }
    node->id = listing->id;
    w.found.push_back(WalkEvent{node, {}, true, true, 0});
    // A folder that holds itself (a bind mount of one above it) is a second
    // visit for the reader: nothing below it is worth listing.
    for (const WalkNode *up = node->parent.get(); up != nullptr && node->id; up = up->parent.get()) {
        if (up->id && *up->id == *node->id)
            return;
    }
    auto files = std::make_shared<FolderFiles>();
    std::vector<std::shared_ptr<WalkNode>> subfolders;
    for (ListedEntry &e : listing->entries) {
        if (search_.isCandidate(node->path, e)) {
            files->entries.push_back(std::move(e));
        } else if (IconFileSearch::entersFolder(node->path, e, p_, node->depth)) {
            auto child = std::make_shared<WalkNode>();
            child->path = node->path / e.name;
            child->depth = node->depth + 1;
            child->parent = node;
            subfolders.push_back(std::move(child));
        }
    }
    const std::size_t n = files->entries.size();
    if (n > 0)
        files->folder = std::move(listing->folder);
    listing = FolderListing{}; // closes the folder unless its files hold it
    if (n == 0 && subfolders.empty())
        return;
    {
        std::lock_guard lock(w.mutex);
        for (auto s = subfolders.rbegin(); s != subfolders.rend(); ++s)
            w.stack.push_back(WalkItem{std::move(*s), nullptr, 0, 0});
        if (n > 0)
            w.stack.push_back(WalkItem{node, std::move(files), 0, n});
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (idle_.load(std::memory_order_relaxed) > 0)
        wake();
}

void ParallelWalk::probe(WalkWorker &w, const WalkItem &item) {
    for (std::size_t i = item.begin; i < item.end; ++i) {
        // Within one entry of a stop, as one thread would be.
        if (stopped() || item.node->droppedHere())
            return;
        const ListedEntry &e = item.files->entries[i];
        if (search_.probe(item.files->folder, e) > 0)
            w.found.push_back(WalkEvent{item.node, item.node->path / e.name});
    }
}

void ParallelWalk::publish(WalkWorker &w) {
    if (w.found.empty())
        return;
    Segment *s = w.segment;
    const std::size_t n = w.found.size();
    {
        std::lock_guard lock(s->mutex);
        if (s->events.empty()) {
            s->events.swap(w.found);
        } else {
            for (WalkEvent &e : w.found)
                s->events.push_back(std::move(e));
        }
    }
    w.found.clear();
    buffered_.fetch_add(n);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (readerWaits_.load(std::memory_order_relaxed))
        wake();
}

void ParallelWalk::giveUp(WalkWorker &w) {
    // All under the walk's lock: the reader frees a complete segment once it
    // has passed it, and that must wait until this thread is done with it.
    std::lock_guard lock(mutex_);
    Segment *s = nullptr;
    {
        std::lock_guard stackLock(w.mutex);
        s = w.segment;
        w.segment = nullptr;
    }
    {
        std::lock_guard segmentLock(s->mutex);
        s->complete = true;
    }
    s->owner = nullptr;
    if (--busy_ == 0)
        finished_ = true;
    // The reader may wait for this segment to end, a thread for the walk to.
    changed_.notify_all();
}

void ParallelWalk::step(WalkWorker &w) {
    WalkItem item;
    {
        std::lock_guard lock(w.mutex);
        if (!w.stack.empty()) {
            item = std::move(w.stack.back());
            w.stack.pop_back();
            // The rest of a long range stays on the stack, where another
            // thread may take half of it.
            if (item.files && item.end - item.begin > kProbeChunk) {
                w.stack.push_back(WalkItem{item.node, item.files, item.begin + kProbeChunk, item.end});
                item.end = item.begin + kProbeChunk;
            }
        }
    }
    if (!item.node) {
        giveUp(w);
        return;
    }
    if (item.files)
        probe(w, item);
    else
        list(w, item.node);
    publish(w);
}

bool ParallelWalk::steal(WalkWorker &thief) {
    // The segment nearest the head first: what it yields is read soonest.
    for (Segment *s = head_; s != nullptr; s = s->next) {
        WalkWorker *victim = s->owner;
        if (victim == nullptr || victim == &thief)
            continue;
        WalkItem got;
        {
            std::lock_guard victimLock(victim->mutex);
            if (victim->segment != s || victim->stack.empty())
                continue;
            WalkItem &bottom = victim->stack.front();
            if (bottom.files && bottom.end - bottom.begin > kProbeChunk) {
                const std::size_t mid = bottom.begin + (bottom.end - bottom.begin) / 2;
                got = WalkItem{bottom.node, bottom.files, mid, bottom.end};
                bottom.end = mid;
            } else {
                got = std::move(bottom);
                victim->stack.pop_front();
            }
        }
        // One stack locked at a time; the thief's own changes only here, by
        // itself, and the walk's lock keeps other thieves out meanwhile.
        auto *taken = new Segment;
        taken->owner = &thief;
        taken->next = s->next;
        s->next = taken;
        std::lock_guard thiefLock(thief.mutex);
        thief.segment = taken;
        thief.stack.push_back(std::move(got));
        ++busy_;
        return true;
    }
    return false;
}

void ParallelWalk::work(WalkWorker &w) {
    while (!stopped()) {
        if (w.segment != nullptr) {
            if (!mustPause(w)) {
                step(w);
                continue;
            }
            std::unique_lock lock(mutex_);
            waitRoom_.fetch_add(1);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            while (!finished_ && !stopped() && mustPause(w))
                changed_.wait(lock);
            waitRoom_.fetch_sub(1);
            continue;
        }
        std::unique_lock lock(mutex_);
        idle_.fetch_add(1);
        waitRoom_.fetch_add(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        bool got = false;
        while (!finished_ && !stopped() && !(got = roomAhead() && steal(w)))
            changed_.wait(lock);
        idle_.fetch_sub(1);
        waitRoom_.fetch_sub(1);
        if (!got)
            return;
    }
    wake(); // stopped: the reader may be waiting for what this thread was doing
}

void ParallelWalk::take(WalkEvent &e) {
    WalkNode &n = *e.node;
    if (!e.folder) {
        if (!n.droppedHere())
            search_.found(std::move(e.found));
        return;
    }
    if (n.parent && n.parent->droppedHere()) {
        n.dropped = true;
        return;
    }
    if (!e.readable) {
        search_.countUnreadable(n.depth, e.error);
        return;
    }
    if (!search_.enterFolder(n.id))
        n.dropped = true;
}

bool ParallelWalk::readChain() {
    std::vector<WalkEvent> taken;
    while (head_ != nullptr) {
        Segment *h = head_;
        bool complete = false;
        {
            std::lock_guard lock(h->mutex);
            taken.swap(h->events);
            complete = h->complete;
        }
        if (!taken.empty()) {
            const bool wasFull = !roomAhead();
            buffered_.fetch_sub(taken.size());
            if (wasFull && roomAhead() && waitRoom_.load() > 0)
                wake();
            for (WalkEvent &e : taken) {
                if (stopped())
                    return false;
                take(e);
            }
            taken.clear();
            continue;
        }
        if (!complete)
            return !stopped();
        {
            std::lock_guard lock(mutex_);
            head_ = h->next;
        }
        delete h;
        if (waitRoom_.load() > 0)
            wake(); // a paused thread's segment may be the head now
    }
    return false;
}

void ParallelWalk::run() {
    for (unsigned i = 0; i < jobs_; ++i)
        workers_.push_back(std::make_unique<WalkWorker>());
    WalkWorker &self = *workers_[0];
    auto root = std::make_shared<WalkNode>();
    root->path = p_.Cartella;
    auto *first = new Segment;
    first->owner = &self;
    self.segment = first;
    head_ = first;
    self.stack.push_back(WalkItem{std::move(root), nullptr, 0, 0});
    busy_ = 1;
    // However the walk ends (a callback may throw), the threads give up what
    // they hold and are joined, and what the chain still holds is freed.
    struct Finish {
        ParallelWalk &walk;
        std::vector<std::thread> threads;
        ~Finish() {
            walk.abandoned_ = true;
            {
                std::lock_guard lock(walk.mutex_);
                walk.finished_ = true;
                walk.changed_.notify_all();
            }
            for (std::thread &t : threads)
                t.join();
            for (Segment *s = walk.head_.exchange(nullptr); s != nullptr;) {
                Segment *next = s->next;
                delete s;
                s = next;
            }
        }
    } finish{*this, {}};
    for (unsigned i = 1; i < jobs_; ++i) {
        try {
            finish.threads.emplace_back([this, i] { work(*workers_[i]); });
        } catch (const std::system_error &) {
            break; // the threads there are take the others' share
        }
    }

    // The calling thread walks too, and reads the chain between two steps.
    while (readChain()) {
        if (self.segment != nullptr && !mustPause(self)) {
            step(self);
            continue;
        }
        std::unique_lock lock(mutex_);
        const bool hungry = self.segment == nullptr;
        readerWaits_.store(true);
        if (hungry)
            idle_.fetch_add(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        bool ready = stopped() || (hungry && roomAhead() && steal(self));
        if (!ready) {
            Segment *h = head_;
            std::lock_guard headLock(h->mutex);
            ready = !h->events.empty() || h->complete;
        }
        if (!ready)
            changed_.wait(lock);
        readerWaits_.store(false);
        if (hungry)
            idle_.fetch_sub(1);
    }
}

unsigned IconFileSearch::searchJobs() {
    const unsigned cores = defaultJobs();
    return cores > 1 ? cores + 1 : 1;
}

std::vector<std::filesystem::path> IconFileSearch::CercaCartella(const ParametriRicerca &p) {
    results_.clear();
    visited_.clear();
    counts_ = {};
    std::vector<std::string> patterns{p.Filtro};
    patterns.insert(patterns.end(), p.moreFilters.begin(), p.moreFilters.end());
    patterns_ = PatternSet(patterns);
    cursorFiles_ = p.cursorFiles;
    const unsigned jobs = jobs_ == 0 ? searchJobs() : jobs_;
    if (jobs <= 1)
        walk(p.Cartella, p, 0);
    else
        ParallelWalk(*this, p, jobs).run();
    visited_.clear();
    return std::move(results_);
}

} // namespace orv
