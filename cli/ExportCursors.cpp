// SPDX-License-Identifier: MIT
#include "cli/Cursors.h"

#include "liborvanta/CursorExport.h"
#include "liborvanta/ExportPaths.h"
#include "liborvanta/GroupExport.h"
#include "liborvanta/IconLocation.h"
#include "platform/PictureWriters.h"
#include "platform/WorkBudget.h"

#include <algorithm>
#include <map>
#include <set>

namespace orv::cli {

namespace {

using tools::kExitFailure;
using tools::kExitIncomplete;
using tools::kExitOk;
using tools::kExitUsage;

// What one cursor group makes: its files, or why it makes none.
struct GroupFiles {
    std::vector<std::pair<fs::path, Bytes>> files;
    std::string problem; // empty when the files are whole
    bool budgetOut = false;
};

std::string lowerExtension(const fs::path &p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The name of a file of group `number` of source: the batch rule, and an extension of its own.
fs::path namedFile(const fs::path &folder, const fs::path &source, int number, const std::string &extension) {
    return folder / (exportBaseName(source) + std::to_string(number) + extension);
}

// A cursor group's images as icon entries: what chooses an image for a size.
std::vector<IconEntry> asEntries(const CursorGroup &g) {
    std::vector<IconEntry> entries;
    for (const CursorImage &c : g.images) {
        IconEntry e;
        e.width = c.width;
        e.height = c.height;
        e.bitCount = c.bitCount;
        e.data = c.data;
        if (c.data) {
            if (const auto info = probeIconImage(*c.data)) {
                e.width = info->width;
                e.height = info->height;
                e.bitCount = info->bitCount;
            }
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// The PNGs of a group: every image at its own size (side 0), or the image
// chosen for side N scaled to fit N by N.
void pngFiles(const CursorGroup &g, const fs::path &folder, const fs::path &source, int number, int side,
              WorkBudget &budget, GroupFiles &made) {
    const std::vector<IconEntry> entries = asEntries(g);
    const auto encodeOne = [&](const IconEntry &e, int box) -> std::optional<Bytes> {
        if (!e.data)
            return std::nullopt;
        const DecodedPicture picture = decodeIconImageFor(*e.data, &budget);
        if (!picture.image || picture.image->isNull())
            return std::nullopt;
        if (box == 0)
            return encodePng(*picture.image, &budget);
        if (!budget.spendScaling(*picture.image, box, box))
            return std::nullopt;
        return encodePng(fitCentred(*picture.image, box), &budget);
    };
    if (side > 0) {
        const int chosen = chooseIconEntry(entries, side);
        auto png = chosen < 0 ? std::nullopt : encodeOne(entries[static_cast<std::size_t>(chosen)], side);
        if (!png) {
            made.problem = "no image that can be read";
            return;
        }
        made.files.emplace_back(exportTargetPath(folder, source, number, ExportFormat::Png), std::move(*png));
        return;
    }
    std::map<std::tuple<int, int, int>, int> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto png = encodeOne(entries[i], 0);
        if (!png) {
            made.problem = "image " + std::to_string(i) + " is missing or cannot be read";
            return;
        }
        const IconEntry &e = entries[i];
        const int repeat = ++seen[{e.width, e.height, e.bitCount}];
        made.files.emplace_back(exportTargetPath(folder, source, number, ExportFormat::Png,
                                                 PictureTag{e.width, e.height, e.bitCount, repeat}),
                                std::move(*png));
    }
}

// Everything group `index` of lib makes in the format, all or nothing.
GroupFiles filesOf(const CursorLibrary &lib, int index, const std::string &format, int side, const fs::path &folder,
                   const fs::path &source, WorkBudget &budget) {
    GroupFiles made;
    const auto fail = [&](const Error &e) {
        made.files.clear();
        made.problem = e.message();
        made.budgetOut = e.kind == ErrorKind::BudgetExhausted || budget.exhausted();
        return made;
    };
    if (format == "original") {
        auto bytes = originalCursorFileOf(lib, index, &budget);
        if (!bytes)
            return fail(bytes.error());
        const std::string ext = lib.kind() == CursorFileKind::Ani ? ".ani" : ".cur";
        made.files.emplace_back(namedFile(folder, source, index, ext), std::move(*bytes));
    } else if (format == "xcursor") {
        auto bytes = xcursorFileOf(lib, index, &budget);
        if (!bytes)
            return fail(bytes.error());
        made.files.emplace_back(namedFile(folder, source, index, kXcursorExtension), std::move(*bytes));
    } else {
        const auto g = lib.group(index);
        if (!g)
            return fail(Error{ErrorKind::NoSuchGroup, 0, {}});
        pngFiles(*g, folder, source, index, side, budget, made);
        if (!made.problem.empty()) {
            made.budgetOut = budget.exhausted();
            made.files.clear();
        }
    }
    return made;
}

// The cursor groups of lib the location or the options choose.
std::vector<int> chosenCursors(const CursorLibrary &lib, const NamedInput &input, const CursorExportArgs &a) {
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

// --to: the format PATH's extension names.
std::optional<std::string> cursorFormatOfPath(const std::string &path) {
    const std::string ext = lowerExtension(path);
    if (ext == ".cur" || ext == ".ani")
        return "original";
    if (ext == ".png")
        return "png";
    if (ext == kXcursorExtension)
        return "xcursor";
    return std::nullopt;
}

int usage(std::ostream &err, const std::string &reason) {
    return tools::usageError(err, kProgram, reason, std::string(kProgram) + " export");
}

} // namespace

int runCursorExport(const CursorExportArgs &a, std::ostream &out, std::ostream &err) {
    const bool to = !a.to.empty();
    std::string format = a.format;
    if (to && format.empty() && a.to != "-") {
        const auto guessed = cursorFormatOfPath(a.to);
        if (!guessed)
            return usage(err, "cannot tell the format from the name " + a.to + ": give --format");
        format = *guessed;
    }
    if (format.empty())
        return usage(err, "--format is required");
    if (format != "original" && format != "png" && format != "xcursor")
        return usage(err, "--cursors writes --format original, png or xcursor");
    const int selections = (a.all ? 1 : 0) + (a.indices.empty() ? 0 : 1) + ((a.id || a.name || a.language) ? 1 : 0);
    if (selections > 1)
        return usage(err, "give only one of --all, --index N and --id/--name/--lang");
    int side = 0;
    if (!a.size.empty()) {
        if (format != "png")
            return usage(err, "--size goes with --format png only");
        if (to && a.size == "all")
            return usage(err, "--to writes one picture: --size N, not all");
        side = a.size == "all" ? 0 : static_cast<int>(*tools::parseInteger(a.size, 1, kMaxIconDimension));
    }
    if (to) {
        if (!a.out.empty())
            return usage(err, "give --to PATH or --out FOLDER, not both");
        if (a.all || a.indices.size() > 1)
            return usage(err, "--to writes one cursor: give one --index N, not --all");
        if (!a.filesFrom.empty() || a.files.size() != 1)
            return usage(err, "--to writes one cursor of one FILE");
        if (format == "png" && side == 0)
            return usage(err, "--to writes one picture: give --size N");
    } else {
        if (a.out.empty())
            return usage(err, "--out is required");
        if (selections == 0 && a.filesFrom.empty() &&
            std::none_of(a.files.begin(), a.files.end(),
                         [](const std::string &f) { return readNamedInput(f).location; }))
            return usage(err, "which cursors? give --all, --index N, --id ID, --name NAME or --lang LANG, or a "
                              "location FILE,N or FILE,-ID");
        if (const auto problem = folderProblem(a.out)) {
            report(err, a.out, *problem);
            return kExitFailure;
        }
    }

    InputNames names(a.files, a.filesFrom, a.style.null);
    if (!names.open(err))
        return kExitIncomplete;
    int status = kExitOk;
    std::set<FileId> inputs;
    struct Made {
        fs::path source;
        std::vector<std::pair<fs::path, Bytes>> files;
    };
    std::vector<Made> made;
    std::string given;
    std::optional<Error> refused;
    while (names.next(given, refused)) {
        if (refused) {
            report(err, given, refused->message());
            status = kExitFailure;
            continue;
        }
        const NamedInput input = names.named(given);
        const fs::path shown = input.location ? fs::path(given) : input.file;
        OpenedInput opened;
        if (input.isStandardInput() && names.listIsStandardInput())
            opened.failure = Error::told(ErrorKind::InvalidArgument, "standard input holds the list of names");
        else
            opened = openNamedInput(NamedInput{input.given, input.file, std::nullopt});
        const std::optional<CursorLibrary> lib = cursorsOf(input, opened);
        if (!lib) {
            report(err, shown, opened.failure ? opened.failure->message() : "no cursors");
            status = kExitFailure;
            continue;
        }
        if (!input.isStandardInput()) {
            if (const auto id = fileId(input.file))
                inputs.insert(*id);
        }
        std::vector<int> chosen = chosenCursors(*lib, input, a);
        if (to && chosen.empty() && !input.location && a.indices.empty() && !a.id && !a.name && !a.language)
            chosen = {0}; // the first cursor, as --to takes the first icon
        if (chosen.empty()) {
            report(err, shown, "no such cursor (the file has " + std::to_string(lib->count()) + ")");
            status = kExitFailure;
            continue;
        }
        if (!a.all && !input.location && !a.indices.empty() && chosen.size() < a.indices.size()) {
            report(err, shown, "no cursor of some --index (the file has " + std::to_string(lib->count()) + ")");
            status = kExitFailure;
        }
        if (to)
            chosen.resize(1);
        const fs::path named = input.isStandardInput() ? fs::path("stdin") : fs::absolute(input.file);
        WorkBudget budget = WorkBudget::forInput(lib->fileSize());
        Made m{input.file, {}};
        for (const int index : chosen) {
            GroupFiles files = filesOf(*lib, index, format, side, to ? fs::path() : fs::path(a.out), named, budget);
            if (!files.problem.empty()) {
                report(err, shown,
                       "cursor " + std::to_string(index) + ": " +
                           (files.budgetOut ? "the file asks for far more work than its size holds" : files.problem));
                status = kExitFailure;
                if (files.budgetOut)
                    break; // the groups before are whole; the rest would only be refused
                continue;
            }
            for (auto &f : files.files)
                m.files.push_back(std::move(f));
        }
        made.push_back(std::move(m));
    }
    if (names.listFailed()) {
        report(err, a.filesFrom, "the list could not be read to its end");
        status = std::max(status, static_cast<int>(kExitIncomplete));
    }

    if (to) {
        if (made.empty() || made.front().files.empty())
            return kExitFailure;
        const Bytes &bytes = made.front().files.front().second;
        if (a.to == "-") {
            out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            out.flush();
            return out ? kExitOk : kExitFailure;
        }
        const auto target = fileId(a.to);
        if (target && inputs.count(*target) != 0) {
            report(err, a.to, "is the input file; not written");
            return kExitUsage;
        }
        const Expected<void> written = writeFileAtomically(a.to, bytes);
        if (!written) {
            report(err, a.to, written.error().message());
            return kExitFailure;
        }
        out << shownPath(a.to, a.style);
        endRecord(out, a.style);
        return kExitOk;
    }

    // An output that is an input stops the call before anything is written.
    bool refusedInput = false;
    for (const Made &m : made) {
        for (const auto &[target, bytes] : m.files) {
            const auto id = fileId(target);
            if (id && inputs.count(*id) != 0) {
                report(err, target, "is one of the input files; nothing written");
                refusedInput = true;
            }
        }
    }
    if (refusedInput)
        return kExitUsage;
    // Every file of the call put in place together.
    BatchWriter batch;
    std::map<fs::path, fs::path> written;
    std::vector<fs::path> pending;
    for (const Made &m : made) {
        for (const auto &[target, bytes] : m.files) {
            if (const auto earlier = written.find(target); earlier != written.end() && earlier->second != m.source) {
                report(err, target,
                       "also the name of a cursor of " + tools::escapeText(earlier->second.native()) +
                           "; not overwritten");
                status = kExitFailure;
                continue;
            }
            const Expected<void> r = batch.add(target, bytes);
            if (!r) {
                report(err, target, r.error().message());
                status = kExitFailure;
                continue;
            }
            written.emplace(target, m.source);
            pending.push_back(target);
        }
    }
    const std::vector<Expected<void>> results = batch.commit();
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results[i]) {
            report(err, pending[i], results[i].error().message());
            status = kExitFailure;
            continue;
        }
        out << shownPath(pending[i], a.style);
        endRecord(out, a.style);
    }
    return status;
}

} // namespace orv::cli
