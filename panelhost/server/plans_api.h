// The cockpit's flight-plan routes: the plan library in the run folder (the
// one the gauge's FLIGHT PLANS pages list and recall), listed, imported into
// from route files, and downloaded in the formats of flightplan/.
//
//   GET  /api/plans               {"ok": true, "plans": [{"index": 0, "name": "KSEA*KPDX",
//                                  "entries": 6, "listed": true}, ...]}; "listed" is false
//                                  for a plan beyond the 60 the pages list, "entries" 0 for
//                                  one the gauge cannot recall
//   POST /api/plans/import?file=NAME
//                                 the body is a route file (.fms, .lnmpln, .gpx, .fgfp, .xml;
//                                  the format from NAME or the content); {"ok": true,
//                                  "name": "KSEA*KPDX"}, or 400 {"ok": false, "error": "NAME:LINE: ..."}
//                                  with the library untouched
//   GET  /api/plans/N.FORMAT      plan N (library order, from 0) as a file to save
//                                  ("KSEA-KPDX.gpx"); FORMAT fms, lnmpln, gpx or fgfp
//
// Positions a file does not give, and the kinds of points written out, come
// from the databases in the run folder. An import runs on the simulation
// thread between frames, so it never meets the gauge rewriting the library.
#pragma once

#include "panelhost/server/cockpit_api.h"

#include <vector>

namespace panelhost::server {

const std::vector<SubRoute>& plan_routes();

} // namespace panelhost::server
