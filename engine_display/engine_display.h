// The engine display gauge: an airliner's upper engine display for two engines
// (N1 and EGT dials with needles, N1/EGT/N2/fuel-flow readouts, CL, fuel on
// board, a flap and slat picture and a PARK BRK memo).
//
// The gauge is pure configuration plus value callbacks. It keeps no state,
// registers no variables, sends no key events and has no mouse areas: every
// input arrives through the source-variable slots of its elements, which the
// host reads each frame and hands to the element callbacks.
//
// One source builds two modules that differ only in two build settings, given
// as compile definitions:
//
//   PELORIN_GAUGE_NAME         the gauge name registered with the host
//                              ("Pelorin" / "Pelorin2")
//   PELORIN_FUEL_FLOW_DIVISOR  divisor of the fuel-flow readouts (30 / 60)
//
// Nothing of the module is reachable from outside but the two records every
// gauge module exports; the host finds the gauge header, the element tree and
// the callbacks through them.
#pragma once

#include "host/gauge_host.h"

// {module id, init, deinit, 0, 0, 0, gauge header, 0}.
GAUGE_EXPORT host::ModuleLinkage Linkage;

// {panels id, service table written by the host}, {0, 0}.
GAUGE_EXPORT host::ImportEntry ImportTable[2];
