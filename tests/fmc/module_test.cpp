// The built Corvane module as the host meets it: loaded by path and reached
// only through its exported records. Shows the gauge's state at load.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "host/gauge_host.h"
#include "host_stub.h"

using namespace host;

namespace {

class Module : public testing::Test {
protected:
    void* handle = nullptr;
    ModuleLinkage* linkage = nullptr;
    ImportEntry* imports = nullptr;
    HostStub stub;

    void SetUp() override {
        // A fresh copy of the module each time: RTLD_LOCAL and a dlclose in
        // TearDown unload it, so every test starts from the load-time state.
        handle = dlopen(CORVANE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        linkage = static_cast<ModuleLinkage*>(dlsym(handle, "Linkage"));
        imports = static_cast<ImportEntry*>(dlsym(handle, "ImportTable"));
        ASSERT_NE(linkage, nullptr);
        ASSERT_NE(imports, nullptr);
        stub.install(imports);
    }
    void TearDown() override {
        if (handle) dlclose(handle);
    }

    GaugeHeader* gauge() { return linkage->gauge; }
    ElementHeader* child(int i) { return gauge()->elements[0]->children[i]; }
    MouseArea* area(int i) {   // i-th clickable area, after the list's opening entry
        return const_cast<MouseArea*>(static_cast<const MouseArea*>(stub.calls[2].first)) + 1 + i;
    }

    void load() {
        gauge()->query();
        gauge()->install(0);
        gauge()->initialize();
        ASSERT_EQ(stub.calls[2].slot, SLOT_REGISTER_MOUSE);
    }

    // Draws string child i into a host buffer and returns its text.
    std::string draw(int i, double* key = nullptr) {
        auto* e = reinterpret_cast<StringElement*>(child(i));
        char buffer[64] = {};
        e->text = buffer;
        double k = e->callback(e);
        e->text = nullptr;
        if (key) *key = k;
        return buffer;
    }
};

TEST_F(Module, ExportsOnlyItsTwoRecords) {
    EXPECT_EQ(linkage->module_id, 0x13);
    EXPECT_EQ(imports[0].id, 0x0F);
    EXPECT_STREQ(gauge()->name, "HOV.FMC");
    for (const char* hidden : {"fmc", "gauge_header", "fmc_update", "format_text", "sim_vars"})
        EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
}

TEST_F(Module, AtLoadShowsPosRefInTheMiniStrip) {
    load();
    gauge()->update();

    // Mini strip shown, full CDU hidden.
    EXPECT_NE(gauge()->elements[0]->flags & ELEMENT_HIDDEN, 0u);
    EXPECT_NE(child(1)->flags & ELEMENT_HIDDEN, 0u);
    EXPECT_EQ(child(15)->flags & ELEMENT_HIDDEN, 0u);
    EXPECT_EQ(child(18)->flags & ELEMENT_HIDDEN, 0u);

    double key = 0;
    EXPECT_EQ(draw(1, &key), "          POS REF          ");
    EXPECT_EQ(key, 6.0);
    EXPECT_EQ(draw(14), "");                       // empty scratchpad

    // Nothing executed: the EXEC light shows its dim picture.
    auto* light = reinterpret_cast<IconElement*>(child(17));
    EXPECT_EQ(light->callback(&light->source), 1.0);
    // EXEC finds no airports: refused with its message.
    EXPECT_EQ(area(59)->handler(0, 0), 0);
    EXPECT_EQ(draw(14), "INCOMPLETE FLIGHT PLAN");
}

TEST_F(Module, ToggleShowsTheFullCduAndSendsItsKeyEvent) {
    load();
    MouseArea* toggle = area(0);
    EXPECT_EQ(toggle->handler(0, 0), 1);
    gauge()->update();
    EXPECT_EQ(child(1)->flags & ELEMENT_HIDDEN, 0u);
    EXPECT_NE(child(15)->flags & ELEMENT_HIDDEN, 0u);
    EXPECT_EQ(toggle->handler(0, 0), 0);
    gauge()->update();
    EXPECT_NE(child(1)->flags & ELEMENT_HIDDEN, 0u);
    EXPECT_EQ(stub.key_events, (std::vector<KeyEvent>{{0x10174, 0}, {0x10174, 0}}));
}

TEST_F(Module, KeysActWhileTheMiniStripIsShown) {
    load();
    gauge()->update();
    EXPECT_EQ(area(21)->handler(0, 0), 1);   // K
    EXPECT_EQ(area(2)->handler(0, 0), 1);    // 1
    EXPECT_EQ(draw(14), "K1");
    EXPECT_EQ(area(53)->handler(0, 0), 1);   // RTE
    EXPECT_EQ(draw(1), "           ROUTE           ");
}

} // namespace
