// SPDX-License-Identifier: MIT
#include "host_fixture.h"

#include "device_probe.h"
#include "expected_texts.h"

#include <cstdlib>

// The two variables are crossed between the deliverables: the port one of them must use is the
// port the other must leave alone.
const Deliverable Acidcom2{"ACIDCOM2",     ACIDCOM2_PATH,        "ACIDCOM_COM2",
                           "ACIDCOM_COM1", EXPECTED_DETAIL("2"), EXPECTED_TITRE("2")};

const Deliverable Acidcom1{"ACIDCOM1",     ACIDCOM1_PATH,        "ACIDCOM_COM1",
                           "ACIDCOM_COM2", EXPECTED_DETAIL("1"), EXPECTED_TITRE("1")};

// Becomes the suffix of each test name, so it may hold only letters, digits and underscores.
std::string DeliverableName(const testing::TestParamInfo<Deliverable>& info) { return info.param.name; }

namespace {

// On failure the path stays as it was and the null result is left for SetUp to act on.
MeterSim* StartSim(std::string& path) {
    std::string error;
    MeterSim* sim = StartMeterSim(SimConfig{}, &error);
    if (!sim) {
        ADD_FAILURE() << "cannot start the meter simulator: " << error;
        return nullptr;
    }
    path = SimDevicePath(sim);
    return sim;
}

// The simulator runs in this process, so its own descriptors are subtracted. With own at 1, a
// count of 2 means that the driver has one open. Count and lock must both agree, and the message
// gives both.
testing::AssertionResult Held(const std::string& path, int own) {
    const int descriptors = DescriptorsOn(path);
    const bool locked = DeviceLocked(path);
    if (descriptors == own + 1 && locked)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << path << ": " << descriptors - own << " descriptors of the driver, "
                                       << (locked ? "locked" : "not locked") << "; expected 1, locked";
}

testing::AssertionResult Free(const std::string& path, int own) {
    const int descriptors = DescriptorsOn(path);
    const bool locked = DeviceLocked(path);
    if (descriptors == own && !locked)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << path << ": " << descriptors - own << " descriptors of the driver, "
                                       << (locked ? "locked" : "not locked") << "; expected 0, not locked";
}

} // namespace

void HostTest::SetUp() {
    meter = StartSim(meterPath);
    bystander = StartSim(bystanderPath);
    // A fatal failure here skips the test body but TearDown still runs, hence its null checks.
    ASSERT_TRUE(meter && bystander);
    // These baselines must be taken before any library is loaded, or the driver's descriptor would
    // be counted as the simulator's.
    meterOwnDescriptors = DescriptorsOn(meterPath);
    bystanderOwnDescriptors = DescriptorsOn(bystanderPath);
    // Set before Load, because the library opens its port during start-up. The final 1 replaces
    // what the previous test left in the environment.
    setenv(GetParam().portVariable, meterPath.c_str(), 1);
    setenv(GetParam().otherVariable, bystanderPath.c_str(), 1);
}

void HostTest::TearDown() {
    // Unloading comes first so that the driver lets go of the port while the simulated device
    // still exists.
    Unload();
    if (meter)
        StopMeterSim(meter);
    if (bystander)
        StopMeterSim(bystander);
}

void HostTest::Load() {
    std::string error;
    ASSERT_TRUE(LoadDriverLibrary(GetParam().path, driver, error)) << GetParam().path << ": " << error;
}

void HostTest::Unload() { UnloadDriverLibrary(driver); }

testing::AssertionResult HostTest::PortHeld() { return Held(meterPath, meterOwnDescriptors); }

testing::AssertionResult HostTest::PortFree() { return Free(meterPath, meterOwnDescriptors); }

testing::AssertionResult HostTest::BystanderUntouched() {
    // Looks at everything received since SetUp, so a single stray byte at any point of the test
    // fails the check.
    const std::string received = SimReceived(bystander);
    if (!received.empty())
        return testing::AssertionFailure() << "the bystander received " << testing::PrintToString(received);
    return Free(bystanderPath, bystanderOwnDescriptors);
}

// SimReceived gives the whole history and seen_ marks how much was already handed out. After "?RD
// pH\r" seen_ is 7; if "?RD mV\r" follows, the next call returns just that. With nothing new the
// result is empty. The history must never shrink below seen_, as substr would throw.
std::string HostTest::NewlyReceived() {
    const std::string received = SimReceived(meter);
    const std::string fresh = received.substr(seen_);
    seen_ = received.size();
    return fresh;
}
