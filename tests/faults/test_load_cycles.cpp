// SPDX-License-Identifier: MIT
// A host that loads and unloads the deliverable again and again, reading in
// some of the loads.
#include "device_probe.h"
#include "host_fixture.h"
#include "process_usage.h"

namespace {

using LoadCycles = HostTest;

TEST_P(LoadCycles, EachUnloadLetsThePortGoAndLeavesNoDescriptor) {
    const double values[] = {7.02, -123.0, 25.0};
    const int descriptors = OpenDescriptors();
    int readings = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(cycle);
        Load();
        // The start-up gets the port only when the last unload let it go.
        ASSERT_TRUE(PortHeld());
        if (cycle % 10 == 0) {
            const int16_t channel = static_cast<int16_t>(readings++ % 3);
            ASSERT_EQ(driver.EAD(channel), values[channel]);
        }
        Unload();
        ASSERT_FALSE(DriverLibraryMapped(GetParam().path)) << "dlclose left the library loaded";
        ASSERT_TRUE(PortFree());
        ASSERT_EQ(OpenDescriptors(), descriptors);
    }
    EXPECT_EQ(SimQueries(meter), readings);
    EXPECT_TRUE(BystanderUntouched());
}

INSTANTIATE_TEST_SUITE_P(Deliverables, LoadCycles, testing::Values(Acidcom2, Acidcom1), DeliverableName);

} // namespace
