// Tests of the importer's shared command line (navimport and `panelhost
// navdata import`): how words become sources, region and output folder, the
// usage errors, and the whole command on the v1000 fixture set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_line/version.h"
#include "navimport/navimport.h"
#include "tests/navimport/file_support.h"

namespace fs = std::filesystem;

namespace {

using namespace navimport_test;

using Words = std::vector<std::string>;
const fs::path FIXTURES = NAVIMPORT_FIXTURES;
const std::string FG = "/usr/share/games/flightgear";

TEST(CommandLine, SourcesFromFolderAndSingleFilesInAnyOrder) {
    struct Case {
        Words words;
        navimport::Sources expected;
    };
    const Case cases[] = {
        // Nothing at all: FlightGear's usual folder.
        {{}, {FG + "/Airports/apt.dat.gz", FG + "/Navaids/nav.dat.gz", FG + "/Navaids/fix.dat.gz", ""}},
        // The folder word is optional; an option right after it is not taken for it.
        {{"--flightgear", "--quiet"},
         {FG + "/Airports/apt.dat.gz", FG + "/Navaids/nav.dat.gz", FG + "/Navaids/fix.dat.gz", ""}},
        {{"--flightgear", "/fg"}, {"/fg/Airports/apt.dat.gz", "/fg/Navaids/nav.dat.gz", "/fg/Navaids/fix.dat.gz", ""}},
        // A single file overrides the folder's, before or after it.
        {{"--apt", "a.dat", "--flightgear", "/fg"}, {"a.dat", "/fg/Navaids/nav.dat.gz", "/fg/Navaids/fix.dat.gz", ""}},
        {{"--flightgear", "/fg", "--fix", "f.dat"}, {"/fg/Airports/apt.dat.gz", "/fg/Navaids/nav.dat.gz", "f.dat", ""}},
        {{"--apt", "a", "--nav", "n", "--fix", "f", "--cifp", "c"}, {"a", "n", "f", "c"}},
        // Procedures alone: the three inputs come from FlightGear, the CIFP folder stays.
        {{"--cifp", "/cifp"},
         {FG + "/Airports/apt.dat.gz", FG + "/Navaids/nav.dat.gz", FG + "/Navaids/fix.dat.gz", "/cifp"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& w : c.words) shown += w + " ";
        navimport::CommandLine line = navimport::parse_command_line(c.words);
        ASSERT_EQ(line.error, "") << shown;
        EXPECT_EQ(line.options.sources.apt, c.expected.apt) << shown;
        EXPECT_EQ(line.options.sources.nav, c.expected.nav) << shown;
        EXPECT_EQ(line.options.sources.fix, c.expected.fix) << shown;
        EXPECT_EQ(line.options.sources.cifp_dir, c.expected.cifp_dir) << shown;
    }
}

TEST(CommandLine, RegionOutputAndFlags) {
    navimport::CommandLine box = navimport::parse_command_line({"--box", "36.5,-125.5,49,-120.5e0", "--out", "dir"});
    ASSERT_EQ(box.error, "");
    EXPECT_EQ(box.options.region.kind, navimport::Region::Kind::box);
    EXPECT_EQ(box.options.region.south, 36.5);
    EXPECT_EQ(box.options.region.west, -125.5);
    EXPECT_EQ(box.options.region.north, 49.0);
    EXPECT_EQ(box.options.region.east, -120.5);
    EXPECT_EQ(box.options.output_dir, "dir");
    EXPECT_FALSE(box.quiet);
    EXPECT_FALSE(box.help);

    // Empty items of the airport list are dropped.
    navimport::CommandLine around =
        navimport::parse_command_line({"--radius", "60", "--airports", "KSEA,,KSFO,", "--quiet"});
    ASSERT_EQ(around.error, "");
    EXPECT_EQ(around.options.region.kind, navimport::Region::Kind::around_airports);
    EXPECT_EQ(around.options.region.airports, (Words{"KSEA", "KSFO"}));
    EXPECT_EQ(around.options.region.radius_nm, 60.0);
    EXPECT_TRUE(around.quiet);

    navimport::CommandLine plain = navimport::parse_command_line({});
    EXPECT_EQ(plain.options.region.kind, navimport::Region::Kind::world);
    EXPECT_EQ(plain.options.output_dir, ".");
    EXPECT_TRUE(navimport::parse_command_line({"-h"}).help);
}

TEST(CommandLine, UsageErrors) {
    const Words cases[] = {
        {"--xplane"}, {"--apt"}, {"--nav"}, {"--fix"}, {"--cifp"}, {"--out"},   // a value missing at the end
        {"--box", "1,2,3"}, {"--box", "1,2,3,4,5"}, {"--box", "1,2,x,4"}, {"--box", "1,,3,4"},
        {"--box", "1,2,3,4,"}, {"--box", "nan,2,3,4"}, {"--box", "1,2,3,4x"}, {"--box"},
        {"--airports", "KSEA"},                            // no radius
        {"--airports", ",", "--radius", "10"},             // no airport
        {"--airports", "KSEA", "--radius", "0"}, {"--airports", "KSEA", "--radius", "-5"},
        {"--airports", "KSEA", "--radius", "inf"}, {"--airports", "KSEA", "--radius", "ten"},
        {"--radius", "10"},                                // radius without airports
        {"--box", "1,2,3,4", "--airports", "KSEA", "--radius", "10"},
        {"--flightgear", "--xplane", "/xp"}, {"--xplane", "/xp", "--flightgear"},
        {"--verbose"}, {"KSEA"},
    };
    for (const Words& words : cases) {
        std::string shown;
        for (const auto& w : words) shown += w + " ";
        EXPECT_NE(navimport::parse_command_line(words).error, "") << shown;
    }
}

// `navimport --version` answers with the build's version and imports nothing;
// `panelhost navdata import`, which shares the words, has no such option.
TEST(CommandLine, VersionOfTheProgramOnly) {
    std::ostringstream out, err;
    EXPECT_EQ(navimport::run_command_line({"--version"}, "navimport", out, err), 0);
    EXPECT_EQ(out.str(), std::string("navimport ") + command_line::version() + "\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(navimport::parse_command_line({"--version"}).error, "");
}

TEST(CommandLine, RunImportsReportsAndFails) {
    TempDir out;
    const fs::path set = FIXTURES / "v1000";
    std::ostringstream report, err;
    int status = navimport::run_command_line({"--apt", (set / "apt.dat").string(), "--nav", (set / "nav.dat").string(),
                                              "--fix", (set / "fix.dat").string(), "--cifp", (set / "cifp").string(),
                                              "--out", out.path().string(), "--quiet"},
                                             "navimport", report, err);
    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(err.str(), "");  // quiet: no progress
    for (const char* f : {"navdata.fmc", "airdata.fmc", "siddata.fmc", "stardata.fmc"}) {
        EXPECT_EQ(read_file(out.path() / f), read_file(set / "expected" / f)) << f;
        EXPECT_NE(report.str().find("wrote " + (out.path() / f).string()), std::string::npos) << report.str();
    }

    // Without --quiet the progress goes to the error stream, line by line.
    TempDir again;
    std::ostringstream report2, progress;
    ASSERT_EQ(navimport::run_command_line({"--apt", (set / "apt.dat").string(), "--nav", (set / "nav.dat").string(),
                                           "--fix", (set / "fix.dat").string(), "--out", again.path().string()},
                                          "navimport", report2, progress),
              0);
    EXPECT_NE(progress.str().find("apt.dat 100%\n"), std::string::npos) << progress.str();

    // An input that is not there: status 1, the reason on the error stream, nothing written.
    TempDir failed;
    std::ostringstream nothing, why;
    EXPECT_EQ(navimport::run_command_line({"--apt", (set / "missing.dat").string(), "--nav",
                                           (set / "nav.dat").string(), "--fix", (set / "fix.dat").string(), "--out",
                                           failed.path().string(), "--quiet"},
                                          "panelhost navdata import", nothing, why),
              1);
    EXPECT_EQ(why.str().rfind("panelhost navdata import: ", 0), 0u) << why.str();
    EXPECT_TRUE(fs::is_empty(failed.path()));

    // A usage error: status 2 and the usage with the program's name; --help prints it on out.
    std::ostringstream none, usage;
    EXPECT_EQ(navimport::run_command_line({"--box", "1,2"}, "navimport", none, usage), 2);
    EXPECT_NE(usage.str().find("usage: navimport [--flightgear"), std::string::npos) << usage.str();
    EXPECT_EQ(none.str(), "");
    std::ostringstream help, quiet_err;
    EXPECT_EQ(navimport::run_command_line({"--help"}, "panelhost navdata import", help, quiet_err), 0);
    EXPECT_EQ(help.str().rfind("usage: panelhost navdata import [--flightgear", 0), 0u) << help.str();
}

}  // namespace
