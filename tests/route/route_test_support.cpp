#include "route_test_support.h"

#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr int MAX_VAR_ID = 0x400;
double sim_values[MAX_VAR_ID];

void read_variable(host::SimVarRecord* record) {
    record->value = (record->id >= 0 && record->id < MAX_VAR_ID) ? sim_values[record->id] : 0.0;
}

host::ServiceTable services;

} // namespace

void set_sim_value(int id, double value) { sim_values[id] = value; }

void reset_gauge() {
    for (double& v : sim_values) v = 0.0;
    services.slot[host::SLOT_READ_VARIABLE] = reinterpret_cast<void (*)()>(&read_variable);
    ImportTable[0].table = &services;
    fmc_reset_state();
}

TempWorkDir::TempWorkDir() {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "route-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    std::filesystem::current_path(dir_);
}

TempWorkDir::~TempWorkDir() {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

void set_route(std::initializer_list<RoutePoint> points) {
    int i = 0;
    for (const RoutePoint& p : points) {
        copy_text(fmc.route_ident[i], p.ident);
        fmc.route_lat[i] = p.lat;
        fmc.route_lon[i] = p.lon;
        fmc.route_alt[i] = p.alt;
        if (p.alt != 0) snprintf(fmc.route_alt_text[i], sizeof fmc.route_alt_text[i], "%d", p.alt);
        ++i;
    }
    fmc.route_count = i - 1;
    copy_text(fmc.departure_airport, fmc.route_ident[0]);
    copy_text(fmc.destination_airport, fmc.route_ident[i - 1]);
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}
