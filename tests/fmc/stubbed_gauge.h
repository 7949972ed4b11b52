// The fixture of the tests that run the gauge against the host stub: the FMC
// state in its load-time form and the stub written into the import table for
// the length of one test, so no test sees another's service calls or values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "host_stub.h"

class StubbedGauge : public testing::Test {
protected:
    HostStub stub;

    void SetUp() override {
        fmc_reset_state();
        stub.install(ImportTable);
    }
    void TearDown() override { ImportTable[0].table = nullptr; }

    // The value the host reports for variable `id` from now on.
    void set(int32_t id, double value) { stub.variables[id] = value; }
};
