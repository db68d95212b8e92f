#include "CliCommands.h"

#include "Export.h"
#include "FileFinder.h"
#include "IconLibrary.h"
#include "Ricerca.h"
#include "VersionInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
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
    "  export FILE --format bmp|ico|png --out FOLDER (--all | --index N [--index N ...])\n"
    "      Writes one file per icon into FOLDER, which must exist, named by the\n"
    "      batch rule: the file's lower-case name up to its first dot, the icon\n"
    "      index, then .bmp, .ico or .png (shell32.dll, icon 3 -> shell323.bmp).\n"
    "      bmp: the 32 by 32 bitmap over a white background, 24 bits per pixel;\n"
    "      ico: one 32 by 32 image in the standard 16 colours with its mask;\n"
    "      png: the 32 by 32 image with its alpha. Existing files are replaced.\n"
    "      Prints each path written.\n"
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

int runInfo(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    bool json = false;
    std::vector<std::filesystem::path> files;
    bool optionsEnded = false;
    for (const std::string &a : args) {
        if (!optionsEnded && a == "--json")
            json = true;
        else if (!optionsEnded && a == "--")
            optionsEnded = true;
        else if (!optionsEnded && a.size() > 1 && a[0] == '-')
            return usageError(err, "info: unknown option '" + a + "'");
        else
            files.emplace_back(a);
    }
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

bool parseIndex(const std::string &s, int &value) {
    const char *end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && value >= 0;
}

int runExport(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    std::optional<std::filesystem::path> source;
    std::optional<ExportFormat> format;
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
            format = exportFormatFromName(QString::fromStdString(*v));
            if (!format)
                return usageError(err, "export: unknown format '" + *v + "' (bmp, ico or png)");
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

    std::error_code ec;
    if (!std::filesystem::is_directory(*folder, ec)) {
        err << "orvanta-cli: export: " << folder->native() << ": not an existing folder\n";
        return kExitFailure;
    }
    const int count = IconLibrary::open(*source).count();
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
    int status = kExitOk;
    for (const int index : indices) {
        if (index >= count) {
            err << "orvanta-cli: export: " << source->native() << ": no icon " << index << " (the file has "
                << count << ")\n";
            status = kExitFailure;
            continue;
        }
        const QString target = exportFileName(folderText, sourceText, index, *format);
        const WriteResult r = exportIcon(*source, index, *format, nativePath(target));
        if (!r.ok()) {
            err << "orvanta-cli: export: " << utf8(target) << ": " << utf8(r.errorMessage) << " (error "
                << r.errorNumber << ")\n";
            status = kExitFailure;
            continue;
        }
        out << nativePath(target).native() << '\n';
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
    return usageError(err, "unknown command '" + command + "'");
}

} // namespace orv::cli
