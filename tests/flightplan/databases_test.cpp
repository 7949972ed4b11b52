// The host's one read of the gauge's databases against the gauge itself
// (fmc_core): over every fixture folder of the database readers' tests and
// the sample databases, each identifier of the files is looked up both ways,
// and the host must find the airports, the waypoint records and the SIDs and
// STARs that the gauge finds, in its order. Then the database check the
// cockpit runs on a file the pilot gives.
#include "flightplan/flightplan.h"

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace flightplan;

namespace {

std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every first word of every line of the folder's files (and a few that are
// in none): what a pilot may type.
std::set<std::string> identifiers(const fs::path& folder) {
    std::set<std::string> idents = {"NONE", "K"};
    for (const char* f : {"navdata.fmc", "airdata.fmc", "siddata.fmc", "stardata.fmc"}) {
        std::istringstream lines(text_of(folder / f));
        std::string line, word;
        while (std::getline(lines, line))
            if (std::istringstream(line) >> word && word.size() <= MAX_WORD_CHARS) idents.insert(word);
    }
    return idents;
}

// First words of "navdata.fmc" lines that are not whole records (8 words,
// hemispheres in words 3 and 6): the gauge reads such a line as a record
// all the same, with the words after it as its position; the host leaves it
// out, so these identifiers are not compared.
std::set<std::string> damaged(const fs::path& folder) {
    std::set<std::string> out;
    std::istringstream lines(text_of(folder / "navdata.fmc"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;) w.push_back(word);
        bool whole = w.size() == 8 && (w[2] == "N" || w[2] == "S") && (w[5] == "E" || w[5] == "W");
        if (!w.empty() && !whole) out.insert(w[0]);
    }
    return out;
}

// The databases' folders: the readers' fixtures and the samples.
std::vector<fs::path> folders() {
    std::vector<fs::path> out = {fs::path(SAMPLE_NAVDATA)};
    for (const auto& entry : fs::directory_iterator(NAVDATA_FIXTURES))
        if (entry.is_directory()) out.push_back(entry.path());
    return out;
}

class GaugeFolder {
public:
    explicit GaugeFolder(const fs::path& folder) : saved_(fs::current_path()) {
        fmc_reset_state();
        fs::current_path(folder);
    }
    ~GaugeFolder() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

} // namespace

TEST(Databases, FindWhatTheGaugeFinds) {
    for (const fs::path& folder : folders()) {
        SCOPED_TRACE(folder.filename().string());
        const Databases db = Databases::load(folder);
        const std::string sids = text_of(folder / "siddata.fmc"), stars = text_of(folder / "stardata.fmc");
        const std::set<std::string> unread = damaged(folder);
        GaugeFolder in(folder);
        for (const std::string& ident : identifiers(folder)) {
            SCOPED_TRACE(ident);
            // Airports, as the ROUTE page looks them up.
            double lat = 0, lon = 0;
            bool found = find_airport(DEPARTURE_SIDE, ident.c_str(), AIRPORT_QUIET, &lat, &lon);
            auto airport = db.airport(ident);
            // The gauge also "finds" a runway or terminator line that starts
            // with the word; the host takes airport lines only.
            if (airport) {
                ASSERT_TRUE(found);
                EXPECT_EQ(airport->lat_deg, lat);
                EXPECT_EQ(airport->lon_deg, lon);
            }

            // Waypoint records, as the RTE LEGS page lists them to choose from.
            copy_text(fmc.entry_text, ident.c_str());
            int row = lookup_waypoint(1, LOOKUP_PILOT_CHOOSES);
            std::vector<std::pair<double, double>> gauge;
            if (row >= 0) gauge.push_back({match_latitude(row), match_longitude(row)});
            if (row == LOOKUP_LIST_SHOWN)
                for (int r = 0; r <= fmc.dup_last; ++r) gauge.push_back({match_latitude(r), match_longitude(r)});
            std::vector<std::pair<double, double>> host;
            for (const auto& r : db.waypoints(ident)) host.push_back({r.lat_deg, r.lon_deg});
            // A typed position is no database record.
            bool typed = ident.size() >= 8 && (ident[0] == 'N' || ident[0] == 'S');
            if (!typed && !unread.count(ident)) {
                EXPECT_EQ(host, gauge);
            }

            // SIDs and STARs, as the ROUTE page loads them.
            for (::ProcedureKind kind : {PROCEDURE_SID, PROCEDURE_STAR}) {
                copy_text(kind == PROCEDURE_SID ? fmc.departure_airport : fmc.destination_airport, ident.c_str());
                for (auto& p : fmc.procedures) clear_text(p.field[PROC_NAME]);
                std::vector<Procedure> offered;
                if (load_procedures(kind))
                    for (int s = 0; s < MAX_PROCEDURES && !text_empty(fmc.procedures[s].field[PROC_NAME]); ++s) {
                        Procedure p{fmc.procedures[s].field[PROC_NAME], fmc.procedures[s].field[PROC_QUALIFIER], {}};
                        for (int w = 0; w < fmc.procedure_waypoint_count[s]; ++w)
                            p.waypoints.emplace_back(fmc.procedures[s].field[PROC_FIRST_WAYPOINT + w]);
                        offered.push_back(p);
                    }
                EXPECT_EQ(read_procedures(kind == PROCEDURE_SID ? sids : stars, ident), offered)
                    << (kind == PROCEDURE_SID ? "SIDs" : "STARs");
            }
        }
    }
}

TEST(Databases, TheNearestRecordIsTheGaugesPick) {
    // Equal distances: the later record wins, as the gauge's pick does.
    const Databases db = Databases::parse("",
                                          "TWIN FIX N 10 00.000 E 011 00.000\n"
                                          "TWIN FIX N 10 00.000 E 009 00.000\n"
                                          "FAR FIX N 45 00.000 W 100 00.000\n"
                                          "OTHER FIX N 00 00.000 E 000 00.000\n"
                                          "FAR FIX N 46 00.000 W 100 00.000\n");   // a later run: unseen
    auto twin = db.nearest_waypoint("TWIN", 10, 10);
    ASSERT_TRUE(twin);
    EXPECT_DOUBLE_EQ(twin->lon_deg, 9.0);
    EXPECT_EQ(db.waypoints("FAR").size(), 1u);
    EXPECT_DOUBLE_EQ(db.nearest_waypoint("FAR", 46, -100)->lat_deg, 45.0);
    EXPECT_EQ(db.points().size(), 5u);   // the map shows every record
}

TEST(Databases, AFileIsCheckedBeforeItReplacesADatabase) {
    struct Case {
        const char* name;
        std::string text;
        size_t records;           // 0: refused
        const char* reason_part;  // a piece of the reason
    };
    const Case cases[] = {
        {"navdata.fmc", "SEA VOR_SEATTLE N 47 26.000 W 122 18.000\nOLM FIX N 46 58.000 W 122 54.000\n", 2, ""},
        {"airdata.fmc", "KSEA Seattle N 47 26.850 W 122 18.775\n16L 11901 CONC 110.30\n- - - -\n", 1, ""},
        {"siddata.fmc", "KSEA SEAW1 16L 2 SEA\nOLM\nKSEA END - 0\n", 2, ""},   // a record may run on
        {"stardata.fmc", "KPDX END - 0\r\n", 1, ""},
        {"navdata.fmc", "", 0, "no waypoint record"},
        {"navdata.fmc", "just some words\n", 0, "no waypoint record"},
        {"airdata.fmc", std::string("KSEA Seattle N 47 26.850 W\0 122 18.775\n", 40), 0, "NUL"},
        {"siddata.fmc", "KSEA SEAW1 16L four SEA\n", 0, "siddata.fmc:1: not a procedure record"},
        {"siddata.fmc", "KSEA SEAW1 16L 3 SEA\n", 0, "ends inside"},
        {"siddata.fmc", "\n\n", 0, "no procedure record"},
        {"FMSplans.fmc", "KSEA*KPDX 2\n", 0, "not one of the gauge's databases"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.text);
        if (c.records) {
            EXPECT_EQ(check_database(c.name, c.text), c.records);
            continue;
        }
        try {
            check_database(c.name, c.text);
            ADD_FAILURE() << "accepted";
        } catch (const FlightPlanError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason_part), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(c.name, 0), 0u) << e.what();
        }
    }
}
