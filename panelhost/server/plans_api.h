// The cockpit's flight-plan routes: the plan library in the run folder (the
// one the gauge's FLIGHT PLANS pages list and recall), listed, imported into
// from route files, and downloaded in the formats of flightplan/.
//
//   GET  /api/plans               {"ok": true, "plans": [{"index": 0, "name": "KSEA*KPDX",
//                                  "entries": 6, "listed": true}, ...], "formats": [{"name":
//                                  "fms", "title": "X-Plane .fms", "extensions": [".fms"]}, ...]};
//                                  "listed" is false for a plan beyond the 60 the pages list,
//                                  "entries" 0 for one the gauge cannot recall; the formats are
//                                  flightplan's table, for the page's links and file field
//   POST /api/plans/import?file=NAME
//                                 the body is a route file of a format of the table (the
//                                  format from NAME or the content); {"ok": true, "name":
//                                  "KSEA*KPDX", "notes": [...]}, or 400 {"ok": false, "error":
//                                  "NAME:LINE: ..."} with the library untouched; "notes" are
//                                  the lines of points renamed to a name the gauge can store
//   POST /api/plans/import?route=TEXT[&from=AIRPORT&to=AIRPORT]
//                                 a route string instead ("KSEA SEAW1 HQM V27 OLM KPDX"; from
//                                  and to when it is the route field of a filed plan, which
//                                  holds neither airport); the same answers, errors naming the
//                                  route's word
//   GET  /api/plans/N.FORMAT      plan N (library order, from 0) as a file to save
//                                  ("KSEA-KPDX.gpx"); FORMAT a name of the table
//
// Positions a file does not give, the kinds of points written out, and a
// route string's airways and procedures come from the databases in the run
// folder. An import runs on the simulation
// thread between frames, so it never meets the gauge rewriting the library.
#pragma once

#include "panelhost/server/cockpit_api.h"

#include <vector>

namespace panelhost::server {

const std::vector<SubRoute>& plan_routes();

} // namespace panelhost::server
