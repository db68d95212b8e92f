#include "CliCommands.h"

#include "Export.h"
#include "FileFinder.h"
#include "GroupExport.h"
#include "IconLibrary.h"
#include "Ricerca.h"
#include "VersionInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace orv::cli {

namespace {

const char kUsage[] =
    "Usage: orvanta-cli COMMAND [OPTIONS]\n"
    "\n"
    "Finds, inspects and exports the icons of Windows executables, libraries and\n"
    "icon libraries (.exe, .dll, .icl). Files are only read, never run or changed.\n"
    "\n"
    "Commands:\n"
    "  search [--type exe|dll|icl] [--recursive] [--json] FOLDER\n"
    "      Lists the files of the type (exe when not given) in FOLDER, and with\n"
    "      --recursive in every folder below it whose name does not start with a\n"
    "      dot, that hold at least one icon, sorted by lower-case file name as the\n"
    "      window lists them. Prints each file's path, one per line, or with\n"
    "      --json one array of paths. Links to folders are not followed.\n"
    "\n"
    "  info [--json] FILE...\n"
    "      For each file, its icon count and its description (the FileDescription\n"
    "      of its version resource). A file that cannot be read has 0 icons and an\n"
    "      empty description. Plain output: PATH<TAB>COUNT<TAB>DESCRIPTION.\n"
    "      --json prints one array of {\"path\", \"icons\", \"description\"} objects.\n"
    "\n"
    "  export FILE --format bmp|ico|png|ico-original --out FOLDER\n"
    "         (--all | --index N [--index N ...]) [--size all|N]\n"
    "      Writes one file per icon into FOLDER, which must exist, named by the\n"
    "      batch rule: the file's lower-case name up to its first dot, the icon\n"
    "      index, then .bmp, .ico or .png (shell32.dll, icon 3 -> shell323.bmp).\n"
    "      bmp: the 32 by 32 bitmap over a white background, 24 bits per pixel;\n"
    "      ico: one 32 by 32 image in the standard 16 colours with its mask;\n"
    "      png: the 32 by 32 image with its alpha. Existing files are replaced.\n"
    "      ico-original: the icon exactly as the file stores it, one .ico with\n"
    "      every image of it (all sizes and depths, PNG images kept as PNG), the\n"
    "      images byte for byte; named by the batch rule (shell323.ico). An icon\n"
    "      with a missing image gives no file.\n"
    "      --size (png only): all writes every image of the icon at its own size;\n"
    "      N writes the image nearest to N by N, chosen as the window chooses,\n"
    "      scaled to N by N (1 to 1024). These names add -WIDTHxHEIGHT-BITS to the\n"
    "      batch rule, BITS being the colour depth of the stored image\n"
    "      (shell323-48x48-32.png); a second image of the icon with the same size\n"
    "      and depth adds -2, a third -3, and so on (shell323-16x16-8-2.png).\n"
    "      Prints each path written.\n"
    "\n"
    "  list [--json] FILE\n"
    "      One line per icon of FILE, in the window's order:\n"
    "      INDEX<TAB>NAME<TAB>IMAGE<TAB>IMAGE..., NAME being the resource name of\n"
    "      the icon's group, or #N for a numbered one, and each IMAGE\n"
    "      WIDTHxHEIGHT-BITS FORMAT as the image's own header gives them, FORMAT\n"
    "      being DIB or PNG; an image that is missing or unreadable shows the\n"
    "      group's figures and \"missing\" or \"unreadable\". --json prints one\n"
    "      array of {\"index\", \"name\" (text) or \"id\" (number), \"images\":\n"
    "      [{\"width\", \"height\", \"bits\", \"format\"}]} objects.\n"
    "\n"
    "  --help  shows this text.\n"
    "\n"
    "Exit status: 0 on success, 1 on failure, 2 on bad usage.\n";

int usageError(std::ostream &err, const std::string &message) {
    err << "orvanta-cli: " << message << "\n" << "Try 'orvanta-cli --help'.\n";
    return kExitUsage;
}

std::string utf8(const QString &s) {
    return s.toUtf8().toStdString();
}

// Options "--json" and "--", then file arguments; a usage error when anything else starts with "-".
std::optional<int> parseJsonAndFiles(const std::vector<std::string> &args, const char *command, bool &json,
                                     std::vector<std::filesystem::path> &files, std::ostream &err) {
    bool optionsEnded = false;
    for (const std::string &a : args) {
        if (!optionsEnded && a == "--json")
            json = true;
        else if (!optionsEnded && a == "--")
            optionsEnded = true;
        else if (!optionsEnded && a.size() > 1 && a[0] == '-')
            return usageError(err, std::string(command) + ": unknown option '" + a + "'");
        else
            files.emplace_back(a);
    }
    return std::nullopt;
}

int runInfo(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    bool json = false;
    std::vector<std::filesystem::path> files;
    if (const auto bad = parseJsonAndFiles(args, "info", json, files, err))
        return *bad;
    if (files.empty())
        return usageError(err, "info: no file given");
    QJsonArray array;
    for (const auto &file : files) {
        const int icons = IconLibrary::open(file).count();
        const QString description = FileDescription(file);
        if (json) {
            QJsonObject o;
            o.insert(QStringLiteral("path"), displayPath(file));
            o.insert(QStringLiteral("icons"), icons);
            o.insert(QStringLiteral("description"), description);
            array.append(o);
        } else {
            out << file.native() << '\t' << icons << '\t' << utf8(description) << '\n';
        }
    }
    if (json)
        out << QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
    return kExitOk;
}

int runSearch(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    ParametriRicerca p;
    p.Filtro = filtroPerTipo(TipoFile::Exe);
    bool json = false;
    std::optional<std::filesystem::path> folder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--type") {
            if (i + 1 >= args.size())
                return usageError(err, "search: --type needs a value");
            const std::string &t = args[++i];
            if (t == "exe")
                p.Filtro = filtroPerTipo(TipoFile::Exe);
            else if (t == "dll")
                p.Filtro = filtroPerTipo(TipoFile::Dll);
            else if (t == "icl")
                p.Filtro = filtroPerTipo(TipoFile::Icl);
            else
                return usageError(err, "search: unknown type '" + t + "' (exe, dll or icl)");
        } else if (a == "--recursive") {
            p.Sottocartelle = true;
        } else if (a == "--json") {
            json = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usageError(err, "search: unknown option '" + a + "'");
        } else if (!folder) {
            folder = std::filesystem::path(a);
        } else {
            return usageError(err, "search: more than one folder given");
        }
    }
    if (!folder)
        return usageError(err, "search: no folder given");
    std::error_code ec;
    if (!std::filesystem::is_directory(*folder, ec)) {
        err << "orvanta-cli: search: " << folder->native() << ": not an existing folder\n";
        return kExitFailure;
    }
    p.Cartella = *folder;
    const std::atomic<bool> never{false};
    RicercaIcone ricerca(never);
    std::vector<std::filesystem::path> results = ricerca.CercaCartella(p);
    OrdinaRisultati(results);
    if (json) {
        QJsonArray array;
        for (const auto &r : results)
            array.append(displayPath(r));
        out << QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
    } else {
        for (const auto &r : results)
            out << r.native() << '\n';
    }
    return kExitOk;
}

int runList(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    bool json = false;
    std::vector<std::filesystem::path> files;
    if (const auto bad = parseJsonAndFiles(args, "list", json, files, err))
        return *bad;
    if (files.empty())
        return usageError(err, "list: no file given");
    if (files.size() > 1)
        return usageError(err, "list: more than one file given");
    const std::optional<std::filesystem::path> file = files.front();
    const IconLibrary lib = IconLibrary::open(*file);
    if (lib.kind() == ContainerKind::None) {
        err << "orvanta-cli: list: " << file->native() << ": not a readable Windows executable, library or icon file\n";
        return kExitFailure;
    }
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    const std::vector<GroupInfo> groups = describeGroups(lib, &budget);
    QJsonArray array;
    for (const GroupInfo &g : groups) {
        if (json) {
            QJsonObject o;
            o.insert(QStringLiteral("index"), g.index);
            if (g.name.isId)
                o.insert(QStringLiteral("id"), g.name.id);
            else
                o.insert(QStringLiteral("name"), g.name.text);
            QJsonArray images;
            for (const StoredImageInfo &i : g.images) {
                QJsonObject io;
                io.insert(QStringLiteral("width"), i.width);
                io.insert(QStringLiteral("height"), i.height);
                io.insert(QStringLiteral("bits"), i.bitCount);
                io.insert(QStringLiteral("format"), storedImageStateName(i.state));
                images.append(io);
            }
            o.insert(QStringLiteral("images"), images);
            array.append(o);
            continue;
        }
        out << g.index << '\t' << (g.name.isId ? "#" + std::to_string(g.name.id) : utf8(g.name.text));
        for (const StoredImageInfo &i : g.images)
            out << '\t' << i.width << 'x' << i.height << '-' << i.bitCount << ' '
                << utf8(storedImageStateName(i.state));
        out << '\n';
    }
    if (json)
        out << QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
    if (budget.exhausted()) {
        err << "orvanta-cli: list: " << file->native() << ": stopped after " << groups.size()
            << " icons: the file claims far more than its size holds\n";
        return kExitFailure;
    }
    return kExitOk;
}

bool parseIndex(const std::string &s, int &value) {
    const char *end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && value >= 0;
}

// The exports beyond the window's: the group as stored, and PNGs by size.
// sizeArg is 0 for "all", else the side asked for.
int exportGroup(const IconLibrary &lib, const std::filesystem::path &source, const QString &folderText, int index,
                bool original, int sizeArg, WorkBudget &budget, std::ostream &out, std::ostream &err) {
    const QString sourceText = displayPath(source);
    int status = kExitOk;
    auto write = [&](const QString &target, const QByteArray &bytes) {
        const WriteResult r = writeFileAtomically(nativePath(target), bytes);
        if (!r.ok()) {
            err << "orvanta-cli: export: " << utf8(target) << ": " << utf8(r.errorMessage) << " (error "
                << r.errorNumber << ")\n";
            status = kExitFailure;
            return;
        }
        out << nativePath(target).native() << '\n';
    };
    const std::string where = "orvanta-cli: export: " + source.native() + ": icon " + std::to_string(index);
    if (original) {
        const auto g = lib.group(index);
        const OriginalIco ico =
            g ? encodeOriginalIco(*g, lib.kind(), &budget) : OriginalIco{{}, OriginalIcoError::NoImages, -1};
        if (budget.exhausted())
            return kExitFailure; // the caller says why
        switch (ico.error) {
        case OriginalIcoError::None:
            write(exportFileName(folderText, sourceText, index, ExportFormat::Ico), ico.bytes);
            break;
        case OriginalIcoError::NoImages:
            err << where << ": the icon has no images\n";
            return kExitFailure;
        case OriginalIcoError::MissingImage:
            err << where << ": image " << ico.badEntry << " is missing or cannot be measured\n";
            return kExitFailure;
        case OriginalIcoError::TooLarge:
            err << where << ": its images are too large\n";
            return kExitFailure;
        }
        return status;
    }
    if (sizeArg > 0) {
        const auto picture = pictureAtSize(lib, index, sizeArg, &budget);
        if (budget.exhausted())
            return kExitFailure;
        if (!picture) {
            err << where << ": no image that can be read\n";
            return kExitFailure;
        }
        write(sizedPngFileName(folderText, sourceText, index, picture->width, picture->height, picture->bitCount),
              picture->png);
        return status;
    }
    // Each picture is written as soon as it is made; only the names of those
    // before it are kept, to number repeats.
    struct Written {
        int width, height, bitCount;
    };
    std::vector<Written> written;
    bool any = false;
    const bool complete = nativePictures(
        lib, index,
        [&](const SizedPicture &p) {
            any = true;
            if (p.png.isEmpty()) {
                err << where << ": image " << p.entry << " is missing or cannot be read\n";
                status = kExitFailure;
                return;
            }
            int repeat = 1;
            for (const Written &q : written) {
                if (q.width == p.width && q.height == p.height && q.bitCount == p.bitCount)
                    ++repeat;
            }
            written.push_back({p.width, p.height, p.bitCount});
            write(sizedPngFileName(folderText, sourceText, index, p.width, p.height, p.bitCount, repeat), p.png);
        },
        &budget);
    if (!complete)
        return kExitFailure;
    if (!any) {
        err << where << ": the icon has no images\n";
        status = kExitFailure;
    }
    return status;
}

int runExport(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    std::optional<std::filesystem::path> source;
    std::optional<ExportFormat> format;
    bool original = false;
    std::optional<int> sizeArg; // 0: all
    std::optional<std::filesystem::path> folder;
    bool all = false;
    std::vector<int> indices;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&](const char *option) -> const std::string * {
            if (i + 1 >= args.size()) {
                usageError(err, std::string("export: ") + option + " needs a value");
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--format") {
            const std::string *v = value("--format");
            if (!v)
                return kExitUsage;
            original = *v == "ico-original";
            format = original ? ExportFormat::Ico : exportFormatFromName(QString::fromStdString(*v));
            if (!format)
                return usageError(err, "export: unknown format '" + *v + "' (bmp, ico, png or ico-original)");
        } else if (a == "--size") {
            const std::string *v = value("--size");
            if (!v)
                return kExitUsage;
            int n = 0;
            if (*v == "all")
                sizeArg = 0;
            else if (parseIndex(*v, n) && n >= 1 && n <= kMaxIconDimension)
                sizeArg = n;
            else
                return usageError(err, "export: bad size '" + *v + "' (all, or 1 to 1024)");
        } else if (a == "--out") {
            const std::string *v = value("--out");
            if (!v)
                return kExitUsage;
            folder = std::filesystem::path(*v);
        } else if (a == "--all") {
            all = true;
        } else if (a == "--index") {
            const std::string *v = value("--index");
            if (!v)
                return kExitUsage;
            int n = 0;
            if (!parseIndex(*v, n))
                return usageError(err, "export: bad index '" + *v + "'");
            indices.push_back(n);
        } else if (a.size() > 1 && a[0] == '-') {
            return usageError(err, "export: unknown option '" + a + "'");
        } else if (!source) {
            source = std::filesystem::path(a);
        } else {
            return usageError(err, "export: more than one file given");
        }
    }
    if (!source)
        return usageError(err, "export: no file given");
    if (!format)
        return usageError(err, "export: --format is required");
    if (!folder)
        return usageError(err, "export: --out is required");
    if (all == !indices.empty())
        return usageError(err, "export: give either --all or --index N");
    if (sizeArg && (original || *format != ExportFormat::Png))
        return usageError(err, "export: --size goes with --format png only");

    std::error_code ec;
    if (!std::filesystem::is_directory(*folder, ec)) {
        err << "orvanta-cli: export: " << folder->native() << ": not an existing folder\n";
        return kExitFailure;
    }
    const IconLibrary lib = IconLibrary::open(*source);
    const int count = lib.count();
    if (all) {
        if (count == 0) {
            err << "orvanta-cli: export: " << source->native() << ": no icons\n";
            return kExitFailure;
        }
        for (int i = 0; i < count; ++i)
            indices.push_back(i);
    }
    const QString folderText = displayPath(*folder);
    const QString sourceText = displayPath(*source);
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    int status = kExitOk;
    for (const int index : indices) {
        if (index >= count) {
            err << "orvanta-cli: export: " << source->native() << ": no icon " << index << " (the file has "
                << count << ")\n";
            status = kExitFailure;
            continue;
        }
        if (original || sizeArg) {
            if (exportGroup(lib, *source, folderText, index, original, sizeArg.value_or(0), budget, out, err) !=
                kExitOk)
                status = kExitFailure;
        } else {
            const QString target = exportFileName(folderText, sourceText, index, *format);
            const auto bytes = exportBytes(lib, index, *format, {}, &budget);
            const WriteResult r = bytes ? writeFileAtomically(nativePath(target), *bytes)
                                        : WriteResult{ENODATA, QString::fromLocal8Bit(std::strerror(ENODATA))};
            if (r.ok())
                out << nativePath(target).native() << '\n';
            else if (!budget.exhausted()) {
                err << "orvanta-cli: export: " << utf8(target) << ": " << utf8(r.errorMessage) << " (error "
                    << r.errorNumber << ")\n";
                status = kExitFailure;
            }
        }
        // Many entries can name the same images: the work a file may ask for
        // is bounded by its size, and the run stops where that is used up.
        if (budget.exhausted()) {
            err << "orvanta-cli: export: " << source->native() << ": stopped at icon " << index
                << ": the file asks for far more work than its size holds\n";
            return kExitFailure;
        }
    }
    return status;
}

} // namespace

int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    if (args.empty())
        return usageError(err, "no command given");
    const std::string &command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage;
        return kExitOk;
    }
    if (command == "search")
        return runSearch(rest, out, err);
    if (command == "info")
        return runInfo(rest, out, err);
    if (command == "export")
        return runExport(rest, out, err);
    if (command == "list")
        return runList(rest, out, err);
    return usageError(err, "unknown command '" + command + "'");
}

} // namespace orv::cli
