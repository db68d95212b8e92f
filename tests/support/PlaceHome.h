// SPDX-License-Identifier: MIT
#pragma once
// A made-up home folder for the places finder: prefixes, bottles, Steam
// libraries and launcher files written from relative paths, removed with it.

#include "places/Places.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace orv::test {

class PlaceHome {
public:
    PlaceHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-places-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        std::filesystem::create_directories(home());
    }
    ~PlaceHome() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    PlaceHome(const PlaceHome &) = delete;
    PlaceHome &operator=(const PlaceHome &) = delete;

    [[nodiscard]] const std::filesystem::path &root() const { return root_; }
    [[nodiscard]] std::filesystem::path home() const { return root_ / "home" / "tester"; }
    [[nodiscard]] std::filesystem::path media() const { return root_ / "media"; }

    // XDG folders at their usual places, no WINEPREFIX, media under media()/tester.
    [[nodiscard]] PlaceEnvironment env() const {
        PlaceEnvironment e;
        e.home = home();
        e.dataHome = home() / ".local/share";
        e.configHome = home() / ".config";
        e.user = "tester";
        e.mediaRoots = {media()};
        return e;
    }

    // Paths are relative to the home unless absolute.
    [[nodiscard]] std::filesystem::path at(const std::filesystem::path &p) const {
        return p.is_absolute() ? p : home() / p;
    }
    std::filesystem::path folder(const std::filesystem::path &p) const {
        std::filesystem::create_directories(at(p));
        return at(p);
    }
    // A Wine prefix: the folder with its drive_c (and a program in it, for searches).
    std::filesystem::path prefix(const std::filesystem::path &p) const {
        folder(at(p) / "drive_c" / "Program Files");
        return at(p) / "drive_c";
    }
    std::filesystem::path file(const std::filesystem::path &p, const std::string &text) const {
        std::filesystem::create_directories(at(p).parent_path());
        std::ofstream(at(p), std::ios::binary) << text;
        return at(p);
    }
    void link(const std::filesystem::path &target, const std::filesystem::path &p) const {
        std::filesystem::create_directories(at(p).parent_path());
        std::filesystem::create_directory_symlink(at(target), at(p));
    }

    // A Steam library at p holding a Proton prefix and a manifest for each game.
    void steamGame(const std::filesystem::path &library, const std::string &appId, const std::string &name) const {
        prefix(at(library) / "steamapps/compatdata" / appId / "pfx");
        file(at(library) / "steamapps" / ("appmanifest_" + appId + ".acf"), "\"AppState\"\n{\n\t\"appid\"\t\t\"" +
                                                                                appId + "\"\n\t\"name\"\t\t\"" + name +
                                                                                "\"\n\t\"StateFlags\"\t\t\"4\"\n}\n");
    }

private:
    std::filesystem::path root_;
};

} // namespace orv::test
