// SPDX-License-Identifier: MIT
#include "liborvanta/IconFileSearch.h"
#include "liborvanta/OrderedWork.h"

#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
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
    }
    return "*.exe";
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

int ContaIcone(const FolderHandle &folder, const ListedEntry &entry) {
    return IconLibrary::openIn(folder, entry).count();
}

std::string listName(const std::filesystem::path &path) {
    return toLowerUtf8(path.filename().native());
}

void OrdinaRisultati(std::vector<std::filesystem::path> &results) {
    std::vector<std::pair<std::u16string, std::filesystem::path>> keyed;
    keyed.reserve(results.size());
    for (auto &p : results)
        keyed.emplace_back(utf8ToUtf16(listName(p)), std::move(p));
    // Code unit by code unit, a prefix first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        results[i] = std::move(keyed[i].second);
}

bool IconFileSearch::isCandidate(const std::filesystem::path &folder, const ListedEntry &e, const ParametriRicerca &p) {
    const bool matches = matchesPattern(e.name, p.Filtro) ||
                         std::any_of(p.moreFilters.begin(), p.moreFilters.end(),
                                     [&](const std::string &f) { return matchesPattern(e.name, f); });
    return matches && !isRealDirectory(folder, e);
}

bool IconFileSearch::entersFolder(const std::filesystem::path &folder, const ListedEntry &e, const ParametriRicerca &p,
                                  int depth) {
    return p.Sottocartelle && depth < kMaxDepth && !e.name.empty() && (p.hiddenFolders || e.name[0] != '.') &&
           isRealDirectory(folder, e);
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
    auto listing = listFolder(folder);
    if (!listing) {
        countUnreadable(depth, errno);
        return;
    }
    if (listing->id && !visited_.insert(*listing->id).second)
        return;
    ++counts_.foldersWalked;
    if (onFolder_)
        onFolder_(counts_);
    // The folder's own files first, in the order of the listing.
    for (const ListedEntry &e : listing->entries) {
        if (stopped())
            return;
        if (!isCandidate(folder, e, p))
            continue;
        // Opened by name in the open folder; the path is made only for a result.
        if (probe(listing->folder, e) > 0) {
            results_.push_back(folder / e.name);
            if (onFound_)
                onFound_(results_.back());
        }
    }
    // Only the subfolders are kept while the walk goes down.
    std::vector<std::string> subfolders;
    for (ListedEntry &e : listing->entries) {
        if (entersFolder(folder, e, p, depth))
            subfolders.push_back(std::move(e.name));
    }
    listing.reset();
    for (const std::string &name : subfolders) {
        if (stopped())
            return;
        walk(folder / name, p, depth + 1);
    }
}

// ---------------------------------------------------------------------------
// The walk on many threads.
//
// Workers list folders and probe files in batches, always taking the task
// that comes first in the walk's order; the calling thread follows the walk
// itself (the cursor), takes the answers in order, decides what one thread
// would decide (a folder already visited, a stop) and helps with the tasks
// while it waits. Each folder is a node of the tree being walked: its key is
// its place in the walk (the indexes of the subfolders leading to it), its
// listing gives its candidates, its subfolders and its identity.

namespace {

constexpr std::size_t kProbeBatch = 32;
// Folders listed ahead of the cursor and not yet passed by it: what bounds the
// memory and the open folders of a walk whatever the tree's size.
constexpr std::size_t kMaxFoldersAhead = 256;

using WalkKey = std::vector<std::uint32_t>;

struct WalkNode {
    std::filesystem::path path;
    int depth = 0;
    WalkKey key;
    std::shared_ptr<WalkNode> parent;
    std::atomic<bool> dropped{false}; // the cursor found it a second visit, or passed it
    // Written by the worker that lists the folder before it sets `listed`
    // (under the walk's lock); the cursor reads them after seeing it.
    bool readable = false;
    int error = 0;
    bool loop = false; // the same folder as one it lies in
    std::optional<DirectoryId> id;
    FolderHandle folder; // open while its batches run
    std::vector<ListedEntry> candidates;
    std::vector<std::uint8_t> hits; // one per candidate, each written by its batch
    std::vector<std::shared_ptr<WalkNode>> children;
    // Under the walk's lock.
    bool listed = false;
    std::vector<std::uint8_t> batchDone;
    std::size_t batchesLeft = 0;
    std::atomic<std::size_t> *ahead = nullptr; // counts the listed nodes alive

    ~WalkNode() {
        if (listed && ahead != nullptr)
            ahead->fetch_sub(1, std::memory_order_relaxed);
    }
    [[nodiscard]] bool droppedHere() const {
        for (const WalkNode *n = this; n != nullptr; n = n->parent.get()) {
            if (n->dropped.load(std::memory_order_relaxed))
                return true;
        }
        return false;
    }
};

struct WalkTask {
    std::shared_ptr<WalkNode> node;
    std::size_t batch = 0; // probe tasks only
    WalkKey key;           // list: the node's key; probe: the node's key, 0, batch
};

// A min-heap by key: the task that comes first in the walk on top.
struct LaterInWalk {
    bool operator()(const WalkTask &a, const WalkTask &b) const { return a.key > b.key; }
};
using TaskQueue = std::priority_queue<WalkTask, std::vector<WalkTask>, LaterInWalk>;

} // namespace

class ParallelWalk {
public:
    ParallelWalk(IconFileSearch &search, const ParametriRicerca &p, unsigned jobs)
        : search_(search), p_(p), jobs_(jobs) {}
    void run();

private:
    void work();
    // Takes the first task that may run now; false when there is none.
    bool take(WalkTask &task);
    void runTask(WalkTask &task);
    void list(const std::shared_ptr<WalkNode> &node);
    void probe(const std::shared_ptr<WalkNode> &node, std::size_t batch);
    // Runs a task, or waits for one to finish, while the cursor cannot go on.
    void helpOrWait(std::unique_lock<std::mutex> &lock);
    [[nodiscard]] bool stopped() const { return search_.stopped(); }

    IconFileSearch &search_;
    const ParametriRicerca &p_;
    unsigned jobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    TaskQueue lists_;
    TaskQueue probes_;
    bool finished_ = false;
    const WalkNode *awaited_ = nullptr; // the node the cursor waits to see listed
    std::atomic<std::size_t> ahead_{0};
};

bool ParallelWalk::take(WalkTask &task) {
    // Tasks of a subtree the cursor dropped are thrown away unrun.
    while (!lists_.empty() && lists_.top().node->droppedHere())
        lists_.pop();
    while (!probes_.empty() && probes_.top().node->droppedHere())
        probes_.pop();
    const bool probeFirst = !probes_.empty() && (lists_.empty() || probes_.top().key < lists_.top().key);
    if (!probes_.empty() && (probeFirst || lists_.empty())) {
        task = probes_.top();
        probes_.pop();
        return true;
    }
    if (lists_.empty())
        return false;
    // Far enough ahead: only the folder the cursor waits for is listed (the
    // first in the queue once dropped ones are gone), and batches are probed.
    if (ahead_.load(std::memory_order_relaxed) >= kMaxFoldersAhead && lists_.top().node.get() != awaited_) {
        if (probes_.empty())
            return false;
        task = probes_.top();
        probes_.pop();
        return true;
    }
    task = lists_.top();
    lists_.pop();
    return true;
}

void ParallelWalk::runTask(WalkTask &task) {
    if (task.key.size() == task.node->key.size())
        list(task.node);
    else
        probe(task.node, task.batch);
    task = WalkTask{};
}

void ParallelWalk::list(const std::shared_ptr<WalkNode> &node) {
    auto listing = stopped() ? std::nullopt : listFolder(node->path);
    const int error = errno;
    std::vector<WalkTask> batches;
    std::vector<WalkTask> subfolders;
    if (listing) {
        node->readable = true;
        node->id = listing->id;
        // A folder that holds itself (a bind mount of a folder above it) is
        // the cursor's to drop: nothing below it is worth listing.
        for (const WalkNode *up = node->parent.get(); up != nullptr && node->id; up = up->parent.get())
            node->loop = node->loop || (up->id && *up->id == *node->id);
        if (!node->loop) {
            for (ListedEntry &e : listing->entries) {
                if (IconFileSearch::isCandidate(node->path, e, p_))
                    node->candidates.push_back(e);
            }
            for (ListedEntry &e : listing->entries) {
                if (!IconFileSearch::entersFolder(node->path, e, p_, node->depth))
                    continue;
                auto child = std::make_shared<WalkNode>();
                child->path = node->path / e.name;
                child->depth = node->depth + 1;
                child->key = node->key;
                child->key.push_back(static_cast<std::uint32_t>(node->children.size() + 1));
                child->parent = node;
                child->ahead = &ahead_;
                subfolders.push_back(WalkTask{child, 0, child->key});
                node->children.push_back(std::move(child));
            }
        }
        const std::size_t n = node->candidates.size();
        node->hits.assign(n, 0);
        for (std::size_t b = 0; b * kProbeBatch < n; ++b) {
            WalkKey key = node->key;
            key.push_back(0);
            key.push_back(static_cast<std::uint32_t>(b));
            batches.push_back(WalkTask{node, b, std::move(key)});
        }
        if (n > 0)
            node->folder = std::move(listing->folder);
    } else {
        node->error = error;
    }
    listing.reset(); // closes the folder unless its batches hold it
    std::lock_guard lock(mutex_);
    node->listed = true;
    ahead_.fetch_add(1, std::memory_order_relaxed);
    node->batchDone.assign(batches.size(), 0);
    node->batchesLeft = batches.size();
    for (WalkTask &t : batches)
        probes_.push(std::move(t));
    for (WalkTask &t : subfolders)
        lists_.push(std::move(t));
    changed_.notify_all();
}

void ParallelWalk::probe(const std::shared_ptr<WalkNode> &node, std::size_t batch) {
    const std::size_t end = std::min(node->candidates.size(), (batch + 1) * kProbeBatch);
    for (std::size_t i = batch * kProbeBatch; i < end; ++i) {
        // Within one entry of a stop, as one thread would be.
        if (stopped() || node->droppedHere())
            break;
        node->hits[i] = search_.probe(node->folder, node->candidates[i]) > 0;
    }
    FolderHandle done;
    std::lock_guard lock(mutex_);
    node->batchDone[batch] = 1;
    if (--node->batchesLeft == 0)
        done = std::move(node->folder); // closed once the lock is let go
    changed_.notify_all();
}

void ParallelWalk::work() {
    std::unique_lock lock(mutex_);
    while (!finished_)
        helpOrWait(lock);
}

void ParallelWalk::helpOrWait(std::unique_lock<std::mutex> &lock) {
    WalkTask task;
    if (take(task)) {
        lock.unlock();
        runTask(task);
        lock.lock();
    } else {
        changed_.wait(lock);
    }
}

void ParallelWalk::run() {
    auto root = std::make_shared<WalkNode>();
    root->path = p_.Cartella;
    root->ahead = &ahead_;
    lists_.push(WalkTask{root, 0, root->key});
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < jobs_; ++i)
        workers.emplace_back([this] { work(); });

    struct Frame {
        std::shared_ptr<WalkNode> node;
        bool entered = false;
        std::size_t nextCandidate = 0;
        std::size_t nextChild = 0;
    };
    std::vector<Frame> path{Frame{root}};
    root.reset();
    std::unique_lock lock(mutex_);
    while (!path.empty() && !stopped()) {
        Frame &f = path.back();
        WalkNode &n = *f.node;
        if (!n.listed) {
            awaited_ = &n;
            helpOrWait(lock);
            continue;
        }
        awaited_ = nullptr;
        if (!f.entered) {
            f.entered = true;
            lock.unlock();
            bool enter = n.readable;
            if (!enter)
                search_.countUnreadable(n.depth, n.error);
            else if (n.loop || (n.id && !search_.visited_.insert(*n.id).second))
                enter = false;
            else {
                ++search_.counts_.foldersWalked;
                if (search_.onFolder_)
                    search_.onFolder_(search_.counts_);
            }
            lock.lock();
            if (!enter) {
                n.dropped = true;
                path.pop_back();
                continue;
            }
        }
        // The folder's own files, in the order of its listing, as their batches finish.
        if (f.nextCandidate < n.candidates.size()) {
            if (!n.batchDone[f.nextCandidate / kProbeBatch]) {
                helpOrWait(lock);
                continue;
            }
            const std::size_t end = std::min(n.candidates.size(), (f.nextCandidate / kProbeBatch + 1) * kProbeBatch);
            lock.unlock();
            for (; f.nextCandidate < end && !stopped(); ++f.nextCandidate) {
                if (!n.hits[f.nextCandidate])
                    continue;
                search_.results_.push_back(n.path / n.candidates[f.nextCandidate].name);
                if (search_.onFound_)
                    search_.onFound_(search_.results_.back());
            }
            lock.lock();
            continue;
        }
        if (!n.candidates.empty()) {
            // Its files are behind the cursor: only its subfolders are kept
            // while the walk goes down, as on one thread.
            std::vector<ListedEntry>().swap(n.candidates);
            std::vector<std::uint8_t>().swap(n.hits);
            f.nextCandidate = 0;
        }
        if (f.nextChild < n.children.size()) {
            // Passed on to the next frame: the parent no longer holds it, so
            // a subtree is freed as soon as the cursor leaves it.
            std::shared_ptr<WalkNode> child = std::move(n.children[f.nextChild++]);
            path.push_back(Frame{std::move(child)});
            continue;
        }
        n.dropped = true; // nothing of it is wanted any more
        path.pop_back();
    }
    finished_ = true;
    changed_.notify_all();
    lock.unlock();
    for (std::thread &t : workers)
        t.join();
    // What a stop left: the queues, and the nodes that hold each other
    // (children their parent, a parent its children).
    lists_ = {};
    probes_ = {};
    std::vector<std::shared_ptr<WalkNode>> left;
    for (Frame &f : path)
        left.push_back(std::move(f.node));
    path.clear();
    while (!left.empty()) {
        std::shared_ptr<WalkNode> n = std::move(left.back());
        left.pop_back();
        for (auto &c : n->children) {
            if (c)
                left.push_back(std::move(c));
        }
        n->children.clear();
    }
}

std::vector<std::filesystem::path> IconFileSearch::CercaCartella(const ParametriRicerca &p) {
    results_.clear();
    visited_.clear();
    counts_ = {};
    const unsigned jobs = jobs_ == 0 ? defaultJobs() : jobs_;
    if (jobs <= 1)
        walk(p.Cartella, p, 0);
    else
        ParallelWalk(*this, p, jobs).run();
    visited_.clear();
    return std::move(results_);
}

} // namespace orv
