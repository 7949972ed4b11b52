// Where the panel host looks for its gauges and sample data, and keeps the
// cockpit's run folder: in a build tree, installed under a prefix, and with
// the environment's say.
#include "panelhost/cli/install_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;
using panelhost::cli::Layout;
using panelhost::cli::layout_of;

namespace {

struct Folder {
    fs::path path = fs::temp_directory_path() / ("layout-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
    void write(const fs::path& file, const std::string& text) const {
        fs::create_directories((path / file).parent_path());
        std::ofstream(path / file, std::ios::binary) << text;
    }
};

Layout layout_with(const fs::path& program, std::map<std::string, std::string> env) {
    return layout_of(program, [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

} // namespace

TEST(InstallLayout, BuildTreeIsKnownByItsCacheAndNamesItsSource) {
    Folder f;
    f.write("build/CMakeCache.txt", "# This is the CMakeCache file.\n"
                                    "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\r\n"
                                    "Corvane_SOURCE_DIR:STATIC=/src/corvane\r\n"
                                    "Corvane_BINARY_DIR:STATIC=/elsewhere\n");
    const Layout l = layout_with(f.path / "build" / "bin" / "panelhost", {{"HOME", "/home/pilot"}});
    EXPECT_TRUE(l.build_tree);
    EXPECT_EQ(l.gauge_dir, f.path / "build" / "gauges");
    EXPECT_EQ(l.data_dir, fs::path("/src/corvane/data"));
    EXPECT_EQ(l.run_dir, f.path / "build" / "cockpit-run");
}

// Anything but this project's build tree is an installation: its gauges and
// data under the prefix, the run folder in the user's data folder.
TEST(InstallLayout, InstalledUnderThePrefixWithTheRunFolderInTheUsersData) {
    Folder f;
    f.write("other/CMakeCache.txt", "Other_SOURCE_DIR:STATIC=/src/other\nCorvane_SOURCE_DIR:STATIC=\n");
    const struct {
        const char* what;
        fs::path program;
        std::map<std::string, std::string> env;
        fs::path prefix, run_dir;
    } cases[] = {
        {"the package", "/usr/bin/panelhost", {{"HOME", "/home/pilot"}}, "/usr", "/home/pilot/.local/share/corvane"},
        {"XDG_DATA_HOME", "/usr/bin/panelhost", {{"HOME", "/home/pilot"}, {"XDG_DATA_HOME", "/data"}}, "/usr",
         "/data/corvane"},
        {"a relative XDG_DATA_HOME is ignored", "/opt/c/bin/panelhost",
         {{"HOME", "/home/pilot"}, {"XDG_DATA_HOME", "data"}}, "/opt/c", "/home/pilot/.local/share/corvane"},
        {"no home at all", "/opt/c/bin/panelhost", {{"HOME", ""}}, "/opt/c", ""},
        {"another project's build tree", f.path / "other" / "bin" / "panelhost", {{"HOME", "/h"}}, f.path / "other",
         "/h/.local/share/corvane"},
        {"unknown program path", "", {{"HOME", "/h"}}, "/usr", "/h/.local/share/corvane"},
    };
    for (const auto& c : cases) {
        const Layout l = layout_with(c.program, c.env);
        EXPECT_FALSE(l.build_tree) << c.what;
        EXPECT_EQ(l.gauge_dir, c.prefix / "lib" / "corvane" / "gauges") << c.what;
        EXPECT_EQ(l.data_dir, c.prefix / "share" / "corvane") << c.what;
        EXPECT_EQ(l.run_dir, c.run_dir) << c.what;
    }
}

TEST(InstallLayout, PanelhostGaugesNamesTheGaugeFolderInEitherLayout) {
    Folder f;
    f.write("build/CMakeCache.txt", "Corvane_SOURCE_DIR:STATIC=/src\n");
    for (const fs::path& program : {f.path / "build" / "bin" / "panelhost", fs::path("/usr/bin/panelhost")}) {
        EXPECT_EQ(layout_with(program, {{"PANELHOST_GAUGES", "/my/gauges"}}).gauge_dir, fs::path("/my/gauges"))
            << program;
        EXPECT_EQ(layout_with(program, {{"PANELHOST_GAUGES", ""}}).gauge_dir.filename(), "gauges") << program;
    }
}
