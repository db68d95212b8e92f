// SPDX-License-Identifier: MIT
// Writes the 16-bit NE fixtures from the icon files in fixtures/src:
//   ne_icons.icl   an icon library, alignment shift 4, groups in a table order
//                  that is not sorted (5, "ICONA", 2, "ZETA")
//   ne_version.exe a program, alignment shift 9, one group and an 8-bit
//                  version resource in code page 1252
// Usage: make_ne FIXTURES_DIR   (run by fixtures/make_fixtures.sh)
#include "support/NeBuilder.h"

#include <exception>
#include <iostream>

namespace ne = orv::test::ne;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: make_ne FIXTURES_DIR\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        const std::filesystem::path src = dir / "src";

        ne::NeBuilder icl(4);
        icl.setLibrary(true).setModuleName("NEICONS").setDescription("Orvanta NE icon library");
        std::uint16_t nextIcon = 1;
        // A string name between numbers: NE keeps table order, where PE would sort.
        nextIcon = icl.addIconGroup(std::uint16_t{5}, ne::readIco(src / "depth.ico"), nextIcon);
        nextIcon = icl.addIconGroup(std::string("ICONA"), ne::readIco(src / "mono.ico"), nextIcon);
        nextIcon = icl.addIconGroup(std::uint16_t{2}, ne::readIco(src / "full.ico"), nextIcon);
        icl.addIconGroup(std::string("ZETA"), ne::readIco(src / "png.ico"), nextIcon);
        ne::writeFile(dir / "ne_icons.icl", icl.build());

        ne::NeBuilder exe(9);
        exe.setLibrary(false).setModuleName("NEPROG").setDescription("Orvanta NE program");
        exe.addIconGroup(std::uint16_t{1}, ne::readIco(src / "mono.ico"), 1);
        ne::VersionContent v;
        v.translations = {{0x0410, 1252}};
        // Another block first, so only a reader that follows the translation
        // finds the right description. 0xE8 is e-grave, 0x80 the euro sign in 1252.
        v.tables = {
            {"040904E4", {{"FileDescription", "Wrong block"}}},
            {"041004E4",
             {{"CompanyName", "Prove"},
              {"FileDescription", "Programma a 16 bit: caff\xE8 da 1 \x80"},
              {"FileVersion", "1.0"}}},
        };
        exe.addVersion(ne::versionResource(v));
        ne::writeFile(dir / "ne_version.exe", exe.build());
    } catch (const std::exception &e) {
        std::cerr << "make_ne: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
