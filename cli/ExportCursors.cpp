// SPDX-License-Identifier: MIT
#include "cli/CliOptions.h"
#include "cli/CliTargets.h"
#include "cli/Cursors.h"
#include "cli/ExportCommand.h"

#include "liborvanta/CursorExport.h"
#include "liborvanta/ExportEngine.h"
#include "liborvanta/IconLocation.h"
#include "liborvanta/OrderedWork.h"
#include "platform/PictureWriters.h"
#include "platform/Text.h"

#include <algorithm>
#include <sstream>

namespace orv::cli {

namespace {

// The cursor groups of lib the location or the options choose.
std::vector<int> chosenCursors(const CursorLibrary &lib, const NamedInput &input, const ExportArgs &a) {
    GroupChoice choice;
    if (input.location) {
        choice = choiceFor(*input.location);
    } else if (!a.all) {
        if (!a.indices.empty()) {
            std::vector<int> chosen;
            for (const int i : a.indices)
                if (i < lib.count())
                    chosen.push_back(i);
            return chosen;
        }
        choice.id = a.id;
        choice.name = a.name;
        choice.language = a.language;
    }
    // A .cur or .ani file is one group without a name or a language.
    if (lib.kind() != CursorFileKind::Resources && (choice.id || choice.name || choice.language))
        return {};
    return chooseResourceGroups(lib.resources(), restype::GroupCursor, lib.count(), choice);
}

// Every input opened and its cursor groups chosen before any is made. The
// messages of the inputs are kept to be said in their order: those that come
// before a source when its first group is taken, the rest after the last.
struct CursorSources {
    std::vector<ExportSource> list; // path as given, named absolute
    std::vector<fs::path> shown;    // each source as its messages name it
    std::vector<std::string> before;
    std::string after;
    std::vector<fs::path> inputs;
    int status = kExitOk;
};

CursorSources openCursorSources(const ExportArgs &a, InputNames &names, std::ostream &out) {
    const bool to = !a.to.empty();
    CursorSources sources;
    std::ostringstream said;
    RecordSink records(out, a.style);
    sources.status = recordEachInput(names, records, said, a.filesFrom, [&](const std::string &given) {
        const NamedInput input = names.named(given);
        const fs::path shown = input.location ? fs::path(given) : input.file;
        const OpenedInput opened =
            openNamedInput(NamedInput{input.given, input.file, std::nullopt}, names.listIsStandardInput());
        const Expected<CursorLibrary> lib = cursorsOf(input, opened);
        if (!lib) {
            report(said, shown, lib.error().message());
            return false;
        }
        if (!input.isStandardInput())
            sources.inputs.push_back(input.file);
        std::vector<int> chosen = chosenCursors(*lib, input, a);
        if (to && chosen.empty() && !input.location && a.indices.empty() && !a.id && !a.name && !a.language)
            chosen = {0}; // the first cursor, as --to takes the first icon
        if (chosen.empty()) {
            report(said, shown, "no such cursor (the file has " + std::to_string(lib->count()) + ")");
            return false;
        }
        const bool every = a.all || input.location || a.indices.empty() || chosen.size() >= a.indices.size();
        if (!every)
            report(said, shown, "no cursor of some --index (the file has " + std::to_string(lib->count()) + ")");
        if (to)
            chosen.resize(1);
        ExportSource s{input.file, input.isStandardInput() ? fs::path("stdin") : fs::absolute(input.file), {}, {}};
        if (input.isStandardInput())
            s.held = std::shared_ptr<const ByteSource>(opened.held, &opened.held->source);
        for (const int index : chosen)
            s.items.push_back({index, index});
        sources.list.push_back(std::move(s));
        sources.shown.push_back(shown);
        sources.before.push_back(said.str());
        said.str({});
        return every;
    });
    sources.after = said.str();
    return sources;
}

// A file the engine made, held until every group of the call is made.
struct MadeFile {
    fs::path target;
    fs::path source;
    Bytes bytes;
};

} // namespace

int runCursorExport(const ExportArgs &a, const ExportRequest &r, std::ostream &out, std::ostream &err) {
    const bool to = r.to;
    InputNames names(a.files, a.filesFrom, a.style.null);
    if (!names.open(err))
        return kExitIncomplete;
    const CursorSources sources = openCursorSources(a, names, out);
    bool failed = false;
    ExportTargets targets([](const fs::path &p) { return tools::escapeText(p.native()); }, GroupKind::Cursor);
    for (const fs::path &input : sources.inputs)
        targets.addInput(input);

    // The groups made on the threads, taken here in order: each problem said
    // as it comes, after what was said of the inputs before its source.
    std::vector<MadeFile> made;
    std::size_t saidBefore = 0;
    ExportRun run(sources.list, r.recipe, to ? fs::path() : fs::path(a.out));
    run.run(a.jobs == 0 ? defaultJobs() : a.jobs,
            [&](const ExportSource &s, const ExportItem &item, ExportedItem &&group) {
                const auto at = static_cast<std::size_t>(&s - sources.list.data());
                for (; saidBefore <= at; ++saidBefore)
                    err << sources.before[saidBefore];
                const std::string cursor = "cursor " + std::to_string(item.index) + ": ";
                for (auto &m : group.made) {
                    if (const Error *problem = std::get_if<Error>(&m)) {
                        report(err, sources.shown[at], cursor + problem->message());
                        failed = true;
                        continue;
                    }
                    ExportedFile &file = std::get<ExportedFile>(m);
                    made.push_back({std::move(file.target), s.path, std::move(file.bytes)});
                }
                if (group.stop) {
                    // The groups before are whole; the rest would only be refused.
                    const bool spent = group.stop->kind == ErrorKind::BudgetExhausted;
                    report(err, sources.shown[at], (spent ? cursor : std::string()) + group.stop->message());
                    failed = true;
                }
                return true;
            });
    for (; saidBefore < sources.before.size(); ++saidBefore)
        err << sources.before[saidBefore];
    err << sources.after;

    if (to) {
        if (made.empty())
            return kExitFailure;
        if (a.to != "-" && refusesInputs(targets, {a.to}, true, err))
            return kExitUsage;
        return writeToTarget(a.to, made.front().bytes, out, err, a.style);
    }

    // An output that is an input stops the call before anything is written.
    std::vector<fs::path> outputs;
    for (const MadeFile &f : made)
        outputs.push_back(f.target);
    if (refusesInputs(targets, outputs, false, err))
        return kExitUsage;
    // Every file of the call put in place together.
    for (const MadeFile &f : made) {
        if (const Expected<void> r = targets.write(f.target, f.source, f.bytes); !r) {
            report(err, f.target, r.error().message());
            failed = true;
        }
    }
    RecordSink records(out, a.style);
    if (!commitTargets(targets, records, err))
        failed = true;
    return std::max(sources.status, static_cast<int>(failed ? kExitFailure : kExitOk));
}

} // namespace orv::cli
