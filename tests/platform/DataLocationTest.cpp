/*
 * Builds small folder trees in the test's temporary folder and checks which resources and fonts
 * folders DataLocation::find picks for them. Each row of the table gives the files to make, the
 * program's folder and the expected answers, relative to a root of its own. The test makes the
 * tree, calls find once and compares the answers as strings, so the closing slashes in the table
 * are part of what is expected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DataLocation.h"

namespace pucklane {
namespace {

namespace fs = std::filesystem;

struct LayoutCase {
    const char* name;
    std::vector<std::string> files;  // made under the case's root
    std::string program;             // the program's folder, under the root
    bool systemFonts;                // whether the system's font folder has the font
    std::string resources;           // expected, under the root
    std::string fonts;               // expected, under the root; "SYSTEM" for the system's
};

const LayoutCase kCases[] = {
    {"build folder: data beside the program",
     {"app/resources/wood.jpg", "app/fonts/DejaVuSans.ttf"},
     "app/",
     true,
     "app/resources/",
     "app/fonts/"},
    {"installed: data in share, fonts from the system",
     {"usr/bin/pucklane", "usr/share/pucklane/resources/wood.jpg"},
     "usr/bin/",
     true,
     "usr/share/pucklane/resources/",
     "SYSTEM"},
    {"installed with fonts of its own",
     {"usr/share/pucklane/resources/wood.jpg", "usr/share/pucklane/fonts/DejaVuSans.ttf"},
     "usr/bin/",
     true,
     "usr/share/pucklane/resources/",
     "usr/share/pucklane/fonts/"},
    {"beside the program wins over share",
     {"usr/bin/resources/wood.jpg", "usr/share/pucklane/resources/wood.jpg"},
     "usr/bin/",
     false,
     "usr/bin/resources/",
     "usr/bin/fonts/"},
    {"no data anywhere: the folders beside the program",
     {"usr/bin/pucklane"},
     "usr/bin/",
     false,
     "usr/bin/resources/",
     "usr/bin/fonts/"},
};

TEST(DataLocationTest, FindsTheDataOfEachLayout) {
    const fs::path base = fs::path(::testing::TempDir()) / "pucklane-data-location";
    int index = 0;
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path root = base / std::to_string(index++);
        // An earlier run that stopped halfway may have left files here, and a stray wood.jpg could
        // change which folder is found.
        fs::remove_all(root);
        const fs::path system = root / "system-fonts";
        fs::create_directories(system);
        if (c.systemFonts) {
            std::ofstream(system / "DejaVuSans.ttf") << "font";
        }
        // Made apart from the files, since in the third case no file lies in usr/bin, and on POSIX
        // a path through usr/bin/../share resolves only if usr/bin exists.
        fs::create_directories(root / c.program);
        for (const std::string& file : c.files) {
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << "data";
        }

        const DataLocation::Directories found =
            DataLocation::find((root / c.program).string(), "../share/pucklane", system.string());
        EXPECT_EQ(found.resources, (root / c.resources).string());
        // The font folder was passed without a closing slash, but the answer is expected to have
        // one.
        EXPECT_EQ(found.fonts,
                  c.fonts == "SYSTEM" ? system.string() + "/" : (root / c.fonts).string());
    }
    fs::remove_all(base);
}

}  // namespace
}  // namespace pucklane
