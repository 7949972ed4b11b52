// The scenario runner and the panelhost program: how failures and errors are
// reported, exit codes, and the file commands.
#include "command_line/version.h"
#include "panelhost/core/module_loader.h"
#include "panelhost/scenario/scenario.h"
#include "panelhost/scenario/script_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>

using namespace panelhost;

namespace {

const std::string FIXTURES = PANELHOST_TEST_FIXTURES;

struct Outcome {
    int code;
    std::string out;
};

Outcome run(const std::string& script) {
    ScenarioOptions options;
    options.gauge_dir = PANELHOST_TEST_GAUGE_DIR;
    std::ostringstream out;
    int code = run_scenario(FIXTURES + "/" + script, options, out);
    return {code, out.str()};
}

// Runs the program with stderr folded into stdout.
Outcome program(const std::string& args) {
    std::string cmd = std::string(PANELHOST_PROGRAM) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace

TEST(ScenarioRunner, EveryFailedExpectationIsReportedWithFileAndLine) {
    Outcome r = run("failures.scn");
    EXPECT_EQ(r.code, SCENARIO_FAILED);
    const std::string f = FIXTURES + "/failures.scn";
    const char* expected[] = {
        ":6: expected counter \"CALL 2\", got \"CALL 1\"",
        ":7: expected alt colour 0x0000FF, got 0x00FF00",
        ":8: expected child hidden, got visible",
        ":9: expected key event 0x11000, got none",
        ":11: expected result 1, got 0",
        ":12: expected needle needle 5, got 0",
    };
    for (const char* line : expected) EXPECT_NE(r.out.find(f + line + "\n"), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find(":5:"), std::string::npos) << "a holding expectation prints nothing";
    EXPECT_NE(r.out.find("7 expectations, 6 failed"), std::string::npos) << r.out;
}

TEST(ScenarioRunner, ScriptErrorsStopTheRunWithExitTwo) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"unknown_command.scn", "unknown_command.scn:3: error: unknown command jump"},
        {"broken_load.scn", "broken_load.scn:2: error: "},
        {"no_such_script.scn", "no_such_script.scn: error: cannot read the script"},
        {"text_without_command.scn", "text_without_command.scn:3: error: a text <<END needs a command before it"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.script);
        EXPECT_EQ(r.code, SCENARIO_ERROR) << c.script;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("never checked"), std::string::npos);
    }
    EXPECT_NE(run("broken_load.scn").out.find(std::string("BrokenNoRoot") + platform::MODULE_EXTENSION +
                                              ": gauge header has no root element"),
              std::string::npos);
}

// Numbers that would not fit the variable, key event or colour they name are
// refused with their line (a 100-digit variable id was converted out of range,
// found by fuzzing).
TEST(ScenarioRunner, NumbersOutOfRangeAreRefusedWithTheirLine) {
    const std::string huge = "0x8" + std::string(90, 'E');
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {"set " + huge + " 0", "unknown variable " + huge},
        {"set 4294967296 0", "not a whole number within 32 bits: 4294967296"},
        {"set 1.5 0", "not a whole number within 32 bits: 1.5"},
        {"expect colour alt -1", "not a number from 0 to 0xFFFFFFFF: -1"},
        {"expect colour alt 0x100000000", "not a number from 0 to 0xFFFFFFFF: 0x100000000"},
        {"expect event 1.5", "not a number from 0 to 0xFFFFFFFF: 1.5"},
        {"expect no event " + huge, "not a number: " + huge},
    };
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "scenario_numbers";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        const std::filesystem::path script = dir / "numbers.scn";
        std::ofstream(script) << "load TestGauge\ninclude " << FIXTURES
                              << "/../../scenarios/host/testgauge_names.inc\nframes 1\n"
                              << c.line << "\n";
        ScenarioOptions options;
        options.gauge_dir = PANELHOST_TEST_GAUGE_DIR;
        std::ostringstream out;
        EXPECT_EQ(run_scenario(script.string(), options, out), SCENARIO_ERROR) << c.line << "\n" << out.str();
        EXPECT_NE(out.str().find("numbers.scn:4: error: " + c.message), std::string::npos) << c.line << "\n" << out.str();
    }
}

TEST(ScenarioRunner, LinesOfWhiteSpaceOnlyAreBlank) {
    Outcome r = run("white_space_lines.scn");
    EXPECT_EQ(r.code, SCENARIO_PASSED) << r.out;
}

TEST(ScenarioRunner, FileCommandsWorkInATemporaryFolderAndIncludesUseTheirOwnFolder) {
    Outcome r = run("files.scn");
    EXPECT_EQ(r.code, SCENARIO_PASSED) << r.out;
}

TEST(PanelHostProgram, RejectedModuleGivesOneLineAndExitTwo) {
    Outcome r = program(std::string("screen --gauges ") + PANELHOST_TEST_GAUGE_DIR + " BrokenNoHeader");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, std::string("panelhost: ") + PANELHOST_TEST_GAUGE_DIR +
                         "/BrokenNoHeader" + platform::MODULE_EXTENSION + ": no gauge header in Linkage\n");
}

TEST(PanelHostProgram, ScreenAndRunExitCodes) {
    Outcome screen = program(std::string("screen --frames 3 --gauges ") + PANELHOST_TEST_GAUGE_DIR + " TestGauge");
    EXPECT_EQ(screen.code, 0);
    // The host has no names for the test gauge: its elements show by index.
    EXPECT_NE(screen.out.find("\n    1          \"CALL 3\" 0x00FF00\n"), std::string::npos) << screen.out;
    EXPECT_NE(screen.out.find("\n    5          \"CHILD\""), std::string::npos) << screen.out;
    EXPECT_EQ(screen.out.find("\n    4 "), std::string::npos) << "only string elements are listed";

    const std::string gauges = std::string(" --gauges ") + PANELHOST_TEST_GAUGE_DIR;
    EXPECT_EQ(program("run " + FIXTURES + "/failures.scn" + gauges).code, 1);
    EXPECT_EQ(program("run " + FIXTURES + "/files.scn" + gauges).code, 0);
    EXPECT_EQ(program("frobnicate").code, 2);
    EXPECT_EQ(program("run").code, 2);
}

// Every command `panelhost help` lists answers --help with its usage line and
// exit 0; a word it cannot take is refused with the fault and the usage line,
// exit 2.
TEST(PanelHostProgram, EveryCommandAnswersHelpAndRefusesBadWords) {
    Outcome list = program("help");
    ASSERT_EQ(list.code, 0);
    std::istringstream lines(list.out);
    int commands = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  panelhost ", 0) != 0) continue;
        // The command's name: the words before its first option or argument.
        std::istringstream words(line.substr(12));
        std::string name;
        for (std::string w; words >> w && w[0] != '[' && !std::isupper(static_cast<unsigned char>(w[0]));)
            name += (name.empty() ? "" : " ") + w;
        ++commands;
        Outcome help = program(name + " --help");
        EXPECT_EQ(help.code, 0) << name << "\n" << help.out;
        EXPECT_EQ(help.out.rfind("usage: panelhost " + name, 0), 0u) << help.out;
        Outcome bad = program(name + " --no-such-option");
        EXPECT_EQ(bad.code, 2) << name;
        EXPECT_EQ(bad.out.rfind("panelhost: ", 0), 0u) << bad.out;
        EXPECT_NE(bad.out.find("\nusage: panelhost " + name), std::string::npos) << bad.out;
    }
    EXPECT_GE(commands, 3) << list.out;  // run, screen, bitmaps at least

    // Values are checked by the command line, before anything is loaded.
    for (const char* words : {"screen --frames x TestGauge", "screen", "run a.scn b.scn"})
        EXPECT_EQ(program(words).code, 2) << words;
}

// `panelhost --version` prints the build's version, which begins with the
// project's version (cmake/Version.cmake adds what git says after it).
TEST(PanelHostProgram, VersionIsTheBuildsVersion) {
    Outcome v = program("--version");
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, std::string("panelhost ") + command_line::version() + "\n");
    const std::string project = CORVANE_PROJECT_VERSION;
    const std::string version = command_line::version();
    EXPECT_EQ(version.rfind(project, 0), 0u) << version;
    EXPECT_TRUE(version.size() == project.size() || version[project.size()] == '+' || version[project.size()] == '~')
        << version;
}

// docs/SCENARIOS.md and the command tables agree both ways: every form of
// every command is a first-column entry of a command or expectation table of
// the page, and every such entry is a form of a command.
TEST(ScenarioCommands, TheDocsListEveryCommandInItsOwnWords) {
    std::set<std::string> in_tables;
    for (const ScriptCommandInfo& c : scenario_commands()) {
        EXPECT_FALSE(c.help.empty()) << c.name;
        in_tables.insert(c.forms.begin(), c.forms.end());
    }
    std::ifstream docs(PANELHOST_SCENARIO_DOCS);
    ASSERT_TRUE(docs) << PANELHOST_SCENARIO_DOCS;
    std::set<std::string> documented;
    bool in_command_table = false;
    for (std::string line; std::getline(docs, line);) {
        if (line.rfind("| command |", 0) == 0 || line.rfind("| expectation |", 0) == 0) in_command_table = true;
        if (line.rfind("|", 0) != 0) in_command_table = false;
        if (!in_command_table || line.rfind("| `", 0) != 0) continue;
        const std::string first_cell = line.substr(2, line.find(" | ", 2) - 2);
        // `form` / `form`: each quoted form; the program's own lines are not script commands.
        for (size_t open = first_cell.find('`'); open != std::string::npos;) {
            const size_t close = first_cell.find('`', open + 1);
            const std::string form = first_cell.substr(open + 1, close - open - 1);
            if (form.rfind("panelhost ", 0) != 0) documented.insert(form);
            open = first_cell.find('`', close + 1);
        }
    }
    for (const std::string& form : in_tables) EXPECT_TRUE(documented.count(form)) << "not in the docs: " << form;
    for (const std::string& form : documented) EXPECT_TRUE(in_tables.count(form)) << "no such command: " << form;
}

// The bytes of `write FILE base64`: RFC 4648 with padding, blanks and line
// ends passed over; anything else is refused.
TEST(ScriptReader, Base64ReadsItsBytesAndRefusesTheRest) {
    const struct {
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", std::string()},
        {"QQ==", std::string("A")},
        {"QUI=", std::string("AB")},
        {"QUJD", std::string("ABC")},
        {" QU\nJD \n", std::string("ABC")},
        {"AA==", std::string(1, '\0')},
        {"QQ=", std::nullopt},
        {"Q===", std::nullopt},
        {"QQ==QQ==", std::nullopt},
        {"QU@D", std::nullopt},
        {"QUJ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text), c.bytes) << c.text;
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    for (size_t n : {0, 1, 2, 3, 57, 58, 256}) {
        const std::string text = encode_base64(every_byte.substr(0, n));
        EXPECT_EQ(decode_base64(text), every_byte.substr(0, n)) << n;
        size_t from = 0;
        for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) EXPECT_LE(end - from, 76u);
    }
}

// The runner checks every line against its command's row: wrong words give
// the command's usage, a name no row holds the group it starts, and a
// here-document only goes where a row takes one.
TEST(ScenarioCommands, LinesAreCheckedAgainstTheirRow) {
    const struct {
        const char* script;
        const char* says;
    } cases[] = {
        {"load", "usage: load MODULE [as ALIAS]"},
        {"load TestGauge with X", "usage: load MODULE [as ALIAS]"},
        {"press", "usage: press KEY [KEY ...]"},
        {"expect file a.txt same-as", "usage: expect file FILE <<END | expect file FILE same-as SRC | "
                                      "expect file FILE missing | expect file FILE exists"},
        {"fly until nothing", "unknown fly until command nothing"},
        {"expect", "usage: expect "},
        {"aircraft fuel 1 2", "usage: aircraft fuel FRACTION | aircraft fuel G1 G2 G3"},
        {"screen <<END\nx\nEND", "screen takes no here-document"},
        {"frames ten", "not a number: ten"},
        {"write x.bin base64 <<END\nQQ=\nEND", "write x.bin: the text is not base64"},
    };
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "scenario_commands_test";
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        const std::filesystem::path script = dir / "line.scn";
        std::ofstream(script) << c.script << "\n";
        ScenarioOptions options;
        std::ostringstream out;
        EXPECT_EQ(run_scenario(script.string(), options, out), SCENARIO_ERROR) << c.script;
        EXPECT_NE(out.str().find(std::string("line.scn:1: error: ") + c.says), std::string::npos)
            << c.script << "\n" << out.str();
    }
    std::filesystem::remove_all(dir);
}
