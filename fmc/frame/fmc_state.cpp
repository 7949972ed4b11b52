#include "fmc/frame/fmc_state.h"

#include <cstring>

#include "fmc/cdu/cdu.h"

FmcState fmc;

void fmc_reset_state() {
    memset(&fmc, 0, sizeof fmc);
    fmc.current_page = PAGE_POS_REF;
    fmc.route_count = 1;
    fmc.route_first = 1;
}

// The module image starts in the load-time state without any routine having
// run, as the host may call handlers as soon as install has returned.
namespace {
struct InitialState {
    InitialState() { fmc_reset_state(); }
} initial_state;
}
