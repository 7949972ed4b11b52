// The cockpit's database routes: the gauge's four databases and the host's
// airway file (for route strings) in the run folder, listed, replaced by
// files the pilot gives (for instance a world set made by `panelhost navdata
// import --flightgear`), and the samples the cockpit started with put back.
//
//   GET  /api/databases           {"ok": true, "databases": [{"name": "navdata.fmc",
//                                  "bytes": N, "records": R, "required": true, "sample": true},
//                                  ...]}: each file with its size, the records that can be used
//                                  and whether it is the sample's copy; a missing optional one
//                                  has "bytes": 0
//   POST /api/databases/NAME      the body replaces file NAME (navdata.fmc, airdata.fmc,
//                                  siddata.fmc, stardata.fmc, airways.txt) once it reads as one:
//                                  {"ok": true,
//                                  "name", "records"}, or 400 {"ok": false, "error": "NAME: why"}
//                                  with every database as it was
//   POST /api/databases/samples   every database back to the sample's copy: {"ok": true}
//
// A replacement is written beside the database and renamed over it between
// frames on the simulation's executor, so the gauge never reads half a file;
// the map's index is built again (the snapshot's nav_generation moves).
#pragma once

#include "panelhost/server/cockpit_api.h"

#include <vector>

namespace panelhost::server {

const std::vector<SubRoute>& database_routes();

} // namespace panelhost::server
