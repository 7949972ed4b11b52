// `panelhost flightgear setup DIR`: for flying with a FlightGear started by
// hand. Writes our protocol file into DIR/Protocol and prints the fgfs
// options that make FlightGear find it, serve its properties and send its
// state to the panel host (`serve --flightgear HOST:PORT`, scenario
// `flightgear connect HOST:PORT`).
#include "panelhost/cli/commands.h"
#include "panelhost/flightgear/flightgear.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace panelhost::cli {

namespace {

constexpr int DEFAULT_PROPERTY_PORT = 5401;

int setup(const std::string& folder) {
    std::string dir = std::filesystem::absolute(folder).string();
    flightgear::write_protocol(dir);
    flightgear::LaunchOptions o;
    std::vector<std::string> line = flightgear::Launcher::command_line(o, dir, DEFAULT_PROPERTY_PORT + 1,
                                                                       DEFAULT_PROPERTY_PORT, false);
    std::cout << "wrote " << dir << "/Protocol/" << flightgear::PROTOCOL_NAME << ".xml\n"
              << "start FlightGear with (add --lat, --lon, --altitude, --heading for the place):\n ";
    for (const std::string& word : line)
        if (word.rfind("--lat=", 0) && word.rfind("--lon=", 0) && word.rfind("--altitude=", 0) &&
            word.rfind("--heading=", 0))
            std::cout << " " << word;
    std::cout << "\nthen: panelhost serve --flightgear 127.0.0.1:" << DEFAULT_PROPERTY_PORT << "\n";
    return 0;
}

} // namespace

void add_flightgear_commands(CommandTable& table) {
    table.add("flightgear setup",
              "write the FlightGear protocol file into DIR/Protocol and print the fgfs options to fly with",
              [](CLI::App& app) {
                  auto dir = std::make_shared<std::string>();
                  app.add_option("DIR", *dir, "data folder FlightGear is given with --data")->required();
                  return [dir] { return setup(*dir); };
              });
}

} // namespace panelhost::cli
