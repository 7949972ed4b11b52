// The scenario runner and the panelhost program: how failures and errors are
// reported, exit codes, and the file commands.
#include "panelhost/core/module_loader.h"
#include "panelhost/scenario/scenario.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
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
        ":5: expected counter \"CALL 2\", got \"CALL 1\"",
        ":6: expected alt colour 0x0000FF, got 0x00FF00",
        ":7: expected child hidden, got visible",
        ":8: expected key event 0x11000, got none",
        ":10: expected result 1, got 0",
        ":11: expected needle needle 5, got 0",
    };
    for (const char* line : expected) EXPECT_NE(r.out.find(f + line + "\n"), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find(":4:"), std::string::npos) << "a holding expectation prints nothing";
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
    EXPECT_NE(screen.out.find("counter  \"CALL 3\" 0x00FF00"), std::string::npos) << screen.out;
    EXPECT_EQ(screen.out.find("panel"), std::string::npos) << "only string elements are listed";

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
