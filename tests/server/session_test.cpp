// Sessions of the cockpit: sessions made of random keys, clicks, controls,
// ticks, plan imports and database changes on the fixture databases are
// saved at several points and played by `panelhost run`, which must find
// every screen, readout and the aircraft as the cockpit had them, and write
// the cockpit's own track; the last one also replays in the cockpit itself.
// One key changed fails where its effect is expected; files that are no
// sound session are refused with their line and change nothing; the
// journal's bound holds and a reset starts it over.
#include "panelhost/server/cockpit.h"
#include "panelhost/server/cockpit_api.h"
#include "panelhost/server/session_journal.h"

#include "tests/server/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace panelhost::server;
using namespace server_test;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    int code;
    std::string out;
};

// `panelhost run` in a process of its own: a module opened twice in one
// process is one module, and the cockpit holds the gauges here.
Outcome panelhost_run(const fs::path& script, const std::string& more = "") {
    const std::string cmd = std::string(SERVER_TEST_PANELHOST) + " run " + script.string() + " --gauges " +
                            SERVER_TEST_GAUGE_DIR + " " + more + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A cockpit driven by ticks from here (as the browser's Worker drives it),
// so that a session is the same every time its seed is.
class Session {
public:
    explicit Session(const std::string& name, size_t journal_entries = 100000)
        : base_(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(base_);
        fs::create_directories(base_);
        CockpitConfig config = fixture_cockpit((base_ / "run").string());
        config.executor = ticks_;
        config.journal_entries = journal_entries;
        cockpit_ = std::make_unique<Cockpit>(config);
        cockpit_->start();
        api_ = std::make_unique<CockpitApi>(*cockpit_);
    }
    ~Session() {
        api_.reset();
        cockpit_.reset();
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(base_);
    }

    Cockpit& cockpit() { return *cockpit_; }
    CockpitApi& api() { return *api_; }
    void tick(double real_seconds) { ticks_->tick(real_seconds); }
    void keys(const std::string& names) {
        std::istringstream words(names);
        for (std::string k; words >> k;) ASSERT_EQ(cockpit_->press(k)["ok"], true) << k;
    }
    // Saved as a file here.
    fs::path save(const std::string& name) {
        CockpitFile f = cockpit_->session_script();
        EXPECT_EQ(f.error, "");
        const fs::path file = base_ / name;
        write_text(file, f.bytes);
        return file;
    }
    const fs::path& folder() const { return base_; }

private:
    fs::path base_;
    std::shared_ptr<ExternalTicks> ticks_ = std::make_shared<ExternalTicks>();
    std::unique_ptr<Cockpit> cockpit_;
    std::unique_ptr<CockpitApi> api_;
};

// One random thing a pilot does: a key (often one of those that build a
// route), a click anywhere on either gauge, a control, a plan or a database
// from outside, or time passing.
void random_step(Session& s, std::mt19937& rng) {
    static const std::vector<std::string> keys = {
        "TOGGLE", "RTE", "LEGS", "PROG", "POS", "PREV", "NEXT", "EXEC", "CLR", "SP", "1L", "1R", "2L", "2R", "3L",
        "3R", "4L", "4R", "5L", "5R", "6L", "6R", "K", "S", "E", "A", "P", "D", "X", "O", "L", "M", "B", "T", "G", "1"};
    static const std::vector<std::string> typed = {"TOGGLE RTE K S E A 1L K P D X 1R EXEC", "LEGS O L M 2L EXEC",
                                                   "RTE 6L 2L", "RTE 6L 3L 1L", "RTE 4L 1L", "PROG", "LEGS NEXT"};
    static const std::vector<int> accelerations = {1, 2, 4, 8, 16, 32, 64};
    const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
    auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)]; };
    if (roll < 35) {
        s.cockpit().press(pick(keys));
    } else if (roll < 45) {
        for (std::istringstream w(pick(typed)); !w.eof();) {
            std::string k;
            w >> k;
            if (!k.empty()) s.cockpit().press(k);
        }
    } else if (roll < 50) {
        const int gauge = std::uniform_int_distribution<int>(0, 1)(rng);
        s.cockpit().click(gauge, std::uniform_int_distribution<int>(0, 396)(rng),
                          std::uniform_int_distribution<int>(0, 381)(rng));
    } else if (roll < 55) {
        s.cockpit().control({{"action", roll % 2 ? "pause" : "resume"}});
    } else if (roll < 60) {
        s.cockpit().control({{"action", "acceleration"}, {"value", pick(accelerations)}});
    } else if (roll < 63) {
        s.cockpit().control({{"action", roll % 2 ? "airborne" : "ground"}});
    } else if (roll < 64) {
        s.cockpit().control({{"action", "reset"}});
    } else if (roll < 66) {
        s.api().handle({"POST", "/api/plans/import", {{"route", "KSEA OLM KPDX"}}, ""});
    } else if (roll < 67) {
        const std::string navdata = read_text(fs::path(FIXTURES) / "navdata" / "navdata.fmc") +
                                    "NEWFX FIX N 47 10.000 W 122 10.000\n";
        s.api().handle({"POST", roll % 2 ? "/api/databases/navdata.fmc" : "/api/databases/samples", {}, navdata});
    } else {
        // Time passing: one tick or a burst of them, of uneven lengths.
        const int n = std::uniform_int_distribution<int>(1, 40)(rng);
        for (int i = 0; i < n; ++i) s.tick(std::uniform_real_distribution<double>(0.005, 0.3)(rng));
    }
}

} // namespace

TEST(CockpitSessions, RandomSessionsPlayFrameForFrameAsTheCockpitRanThem) {
    const struct {
        unsigned seed;
        int steps;
    } sessions[] = {{1, 150}, {7, 150}, {42, 150}, {1234, 200}, {99991, 200}};
    for (const auto& c : sessions) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        Session s("session-random");
        s.cockpit().control({{"action", "resume"}});   // the fixture cockpit starts paused
        std::mt19937 rng(c.seed);
        for (int checkpoint = 1; checkpoint <= 3; ++checkpoint) {
            for (int i = 0; i < c.steps / 3; ++i) random_step(s, rng);
            const fs::path script = s.save("session-" + std::to_string(checkpoint) + ".scn");
            const fs::path track = s.folder() / "track.gpx";
            const Outcome played = panelhost_run(script, "--track " + track.string());
            EXPECT_EQ(played.code, 0) << played.out;
            EXPECT_NE(played.out.find(" expectations, 0 failed"), std::string::npos) << played.out;
            // The track the page offers is the one the saved session flies.
            EXPECT_EQ(read_text(track), s.cockpit().track_file(false).bytes);
        }

        const json figures = s.cockpit().session_figures();
        std::printf("seed %u: %llu frames, %.0f s simulated, %zu journal entries, %zu track points kept of %zu\n",
                    c.seed, figures["frames"].get<unsigned long long>(), figures["sim_time_s"].get<double>(),
                    figures["entries"].get<size_t>(), figures["track_points_kept"].get<size_t>(),
                    figures["track_points_seen"].get<size_t>());

        // The last one replayed in the cockpit itself, as fast as it goes:
        // every expectation holds and the CDU shows what it showed.
        const json screen = s.cockpit().screen();
        const json replay = s.cockpit().replay("last.scn", read_text(s.folder() / "session-3.scn"));
        ASSERT_EQ(replay["ok"], true) << replay.dump();
        s.cockpit().control({{"action", "acceleration"}, {"value", 64}});
        json status;
        for (int i = 0; i < 100000; ++i) {
            s.tick(0.25);
            status = s.cockpit().state(0, 0ms, 0, 0)["replay"];
            if (status["done"] == true) break;
        }
        EXPECT_EQ(status["done"], true);
        EXPECT_EQ(status["error"], "");
        EXPECT_EQ(status["failed"], 0) << status.dump();
        EXPECT_GT(status["expectations"].get<int>(), 30);
        EXPECT_EQ(s.cockpit().screen()["lines"], screen["lines"]);
        EXPECT_EQ(s.cockpit().stop_replay()["ok"], true);
    }
}

// One key changed in a saved session: the expectations of what it typed fail,
// at their own lines.
TEST(CockpitSessions, OneKeyChangedFailsWhereItsEffectIsExpected) {
    Session s("session-one-key");
    s.keys("TOGGLE RTE K S E A 1L");
    s.tick(0.05);
    const std::string script = read_text(s.save("typed.scn"));
    const size_t key = script.find("press E\n");
    ASSERT_NE(key, std::string::npos);
    std::string changed = script;
    changed.replace(key, 8, "press X\n");
    const fs::path copy = s.folder() / "changed.scn";
    write_text(copy, changed);
    // The line of the ROUTE page's first data line, counted from 1.
    const size_t expect_at = changed.find("expect text d1 \"KSEA");
    ASSERT_NE(expect_at, std::string::npos);
    const long line = std::count(changed.begin(), changed.begin() + static_cast<long>(expect_at), '\n') + 1;
    const Outcome r = panelhost_run(copy);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("changed.scn:" + std::to_string(line) + ": expected d1 \"KSEA"), std::string::npos) << r.out;
    EXPECT_EQ(panelhost_run(s.folder() / "typed.scn").code, 0);
}

// A file that is no sound session is refused with its line, and the cockpit
// goes on as it was: same version, same screen, its session still saved.
TEST(CockpitSessions, BadSessionsAreRefusedWithTheirLineAndChangeNothing) {
    Session s("session-bad");
    s.keys("TOGGLE RTE K S");
    const std::string good = read_text(s.save("good.scn"));
    const std::string start = good.substr(0, good.find("load Corvane"));   // the files it carries
    const std::string placed = "load Corvane\nload Pelorin2\naircraft ground 47 -122 0\n";
    const int S = static_cast<int>(std::count(start.begin(), start.end(), '\n'));   // lines of the files
    const struct {
        std::string text;
        int line;           // the line the refusal names
        const char* says;
    } cases[] = {
        {good.substr(0, good.find("\nEND_NAVDATA_FMC\n") - 40), 6, "no line END_NAVDATA_FMC ends the text"},
        {"<?xml version=\"1.0\"?>\n<gpx/>\n", 1, "unknown command <?xml: not a scenario script"},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 3, "not a scenario script (it holds NUL bytes)"},
        {"# nothing\n\n", 1, "no gauge is loaded: not a saved session of the cockpit"},
        {"load TestGauge\n", 1, "module TestGauge is not one this cockpit carries (Corvane, Pelorin2)"},
        // Found by fuzzing: `unload` alone read a word that was not there.
        {"unload\n", 1, "no gauge loaded"},
        {"load Corvane\nunload\nunload\n", 3, "no gauge loaded"},
        {"load ../gauges/Corvane\n", 1, "module ../gauges/Corvane is not one this cockpit carries"},
        {placed + "press K\n", 4, "the session does not carry navdata.fmc, which the gauges read"},
        {"copy navdata.fmc\n", 1, "copy navdata.fmc: the session must carry its files"},
        {"include other.scn\n", 1, "include other.scn: the session must carry its files"},
        {"write ../../outside.txt <<END\nx\nEND\n", 1, "write ../../outside.txt: a session writes only"},
        {start + placed + "press Q1\n", S + 4, "Pelorin2 has no key Q1"},
        {start + "load Corvane\nfly frames 10 0.05\n", S + 2, "no aircraft: place it first"},
        {start + placed + "aircraft rate 0\n", S + 4, "the rate must be above 0"},
        {start + placed + "fly 60\n", S + 4, "fly: not a line of a saved session"},
        {start + placed + "set 0x49 1000\n", S + 4, "set: not a line of a saved session"},
        {start + placed + "gauge HOV.FMC\nexpect text nowhere \"x\"\n", S + 5, "HOV.FMC has no element nowhere"},
        {start + placed + "gauge Corvane\nexpect needle title 1\n", S + 5, "title is not a needle element"},
        {start + placed + "fly frames 2147483647 0\nfly frames 1 0\n", S + 5, "the session runs more frames than a run counts"},
        {start + placed + "write navdata.fmc base64 <<END\n***\nEND\n", S + 4, "write navdata.fmc: the text is not base64"},
    };
    const uint64_t version = s.cockpit().version();
    const json screen = s.cockpit().screen();
    for (const auto& c : cases) {
        const json r = s.cockpit().replay("bad.scn", c.text);
        EXPECT_EQ(r["ok"], false) << c.says;
        const std::string error = r.value("error", "");
        EXPECT_EQ(error.rfind("bad.scn:" + std::to_string(c.line) + ": " + c.says, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
    EXPECT_EQ(s.cockpit().version(), version);
    EXPECT_EQ(s.cockpit().screen(), screen);
    EXPECT_TRUE(s.cockpit().state(0, 0ms, 0, 0)["replay"].is_null());
    EXPECT_EQ(s.cockpit().session_script().bytes, good);
    // While a session replays, the pilot's commands wait for its end.
    ASSERT_EQ(s.cockpit().replay("good.scn", good)["ok"], true);
    EXPECT_EQ(s.cockpit().press("A")["ok"], false);
    EXPECT_EQ(s.cockpit().control({{"action", "airborne"}})["ok"], false);
    EXPECT_NE(s.cockpit().session_script().error, "");
}

// The journal keeps at most its bound; full, the session cannot be saved,
// and the next reset starts a session that can.
TEST(CockpitSessions, AFullJournalStartsOverAtTheNextReset) {
    Session s("session-full", 60);
    for (int i = 0; i < 40; ++i) {
        s.keys(i % 2 ? "TOGGLE" : "RTE");
        s.tick(0.05);
    }
    const CockpitFile full = s.cockpit().session_script();
    EXPECT_NE(full.error.find("longer than its journal keeps (60 entries)"), std::string::npos) << full.error;
    EXPECT_EQ(s.cockpit().session_figures()["full"], true);
    ASSERT_EQ(s.cockpit().control({{"action", "reset"}})["ok"], true);
    s.keys("TOGGLE RTE K");
    const Outcome r = panelhost_run(s.save("after-reset.scn"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_LT(s.cockpit().session_figures()["entries"].get<size_t>(), 60u);
}

// The journal's copies of the files: each change written out byte for byte
// in order, whatever its size against the blocks the copies are packed in
// (empty, small ones filling a block, one of exactly a block, larger than a
// block, binary and CR LF), an unchanged file not copied again; and a new
// session keeps nothing of the copies before it.
TEST(SessionJournal, FileCopiesComeBackWholeAcrossTheirBlocks) {
    const size_t block = size_t{1} << 20;
    std::mt19937 rng(7);
    auto text = [&](size_t n) {
        std::string s(n, ' ');
        for (size_t i = 0; i < n; ++i) s[i] = i % 40 == 39 ? '\n' : static_cast<char>('A' + rng() % 26);
        if (n) s.back() = '\n';
        return s;
    };
    std::string binary(3 * block + 17, '\0');
    for (char& c : binary) c = static_cast<char>(rng());
    std::vector<std::pair<std::string, std::optional<std::string>>> changes = {
        {"FMSplans.fmc", std::string()}, {"airdata.fmc", text(block)}, {"FMSplans.fmc", text(100)},
        {"navdata.fmc", binary}, {"FMSplans.fmc", std::nullopt}, {"siddata.fmc", "A 1\r\nB 2\r\n"},
    };
    for (int i = 0; i < 30; ++i) changes.push_back({"FMSplans.fmc", text(block / 8 + static_cast<size_t>(i))});
    changes.push_back({"stardata.fmc", text(block + 1)});

    SessionJournal journal;
    journal.start({});
    std::string expected = "tempdir\n";
    for (const auto& [name, bytes] : changes) {
        journal.file(name, bytes);
        journal.file(name, bytes);   // the same again: nothing new
        expected += bytes ? here_document_command(name, *bytes) : "remove " + name + "\n";
    }
    EXPECT_EQ(journal.entry_count(), changes.size());
    EXPECT_EQ(journal.script("", ""), expected);

    const size_t full_entry_bytes = journal.entry_bytes();
    journal.start({{"FMSplans.fmc", std::string("one plan\n")}});
    EXPECT_EQ(journal.script("", ""), "tempdir\n" + here_document_command("FMSplans.fmc", "one plan\n"));
    EXPECT_EQ(journal.file_bytes(), 9u);
    EXPECT_LT(journal.entry_bytes(), full_entry_bytes);
}
