// The cockpit's session routes: the session saved as a scenario script, the
// flown track, and a saved session replayed (cockpit.h, session_journal.h,
// session_replay.h, flight_track.h).
//
//   GET  /api/session.scn         the session flown so far as a scenario script for
//                                  `panelhost run` (a file to save: "corvane-session-
//                                  HHMMSS.scn"); 409 {"ok": false, "error"} while a session
//                                  replays, when the journal is full, or for an aircraft no
//                                  script can fly
//   GET  /api/track.gpx           the flown track, GPX 1.1 (the route flown as <rte>, the
//   GET  /api/track.kml            track as <trk>) or KML (a line with altitudes, the route's
//                                  waypoints as placemarks)
//   POST /api/session/replay?file=NAME
//                                 the body is a saved session: {"ok": true, "steps": N} once
//                                  it replays, or 400 {"ok": false, "error": "NAME:LINE: fault"}
//                                  with nothing changed. The snapshot's "replay" part follows
//                                  it ({"file", "line", "lines", "frame", "frames", "speed",
//                                  "paused", "done", "expectations", "failed", "failures",
//                                  "error"}); /api/control's pause, resume and acceleration act
//                                  on it, every other command is refused while it runs
//   POST /api/session/stop        the replay ends; a new session starts, as at the start
#pragma once

#include "panelhost/server/cockpit_api.h"

#include <vector>

namespace panelhost::server {

const std::vector<SubRoute>& session_routes();

} // namespace panelhost::server
