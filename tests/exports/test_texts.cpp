// SPDX-License-Identifier: MIT
// The texts and the inactive channels of the loaded library, byte for byte.
#include "driver_library.h"
#include "host_fixture.h"

#include <cstdint>
#include <set>
#include <string>

namespace {

using HostTexts = HostTest;

// Kept as a string of its own so that the hex escape ends before a following C.
const std::string Degree = "\xB0"; // Windows-1252

TEST_P(HostTexts, ModuleTextsByteForByte) {
    Load();
    const char* detail = driver.DETAIL();
    const char* titre = driver.TITRE();
    EXPECT_EQ(std::string(detail), GetParam().detail);
    EXPECT_EQ(std::string(titre), GetParam().titre);
    // Pointer comparison: a repeated call must return the same storage, not just an equal text.
    EXPECT_EQ(driver.DETAIL(), detail);
    EXPECT_EQ(driver.TITRE(), titre);
}

TEST_P(HostTexts, NamesOfTheInputChannels) {
    // 256 has the low byte 0, so a name function that looked at the low byte alone would answer
    // "pH*100" here and fail. Channels outside 0 to 2 get an empty text, never a null pointer.
    const struct {
        int16_t channel;
        std::string nea;
        std::string nead;
    } cases[] = {
        {0, "pH*100", "pH"}, {1, "mV", "mV"}, {2, Degree + "C*10", Degree + "C"},
        {3, "", ""},         {-1, "", ""},    {256, "", ""},
    };
    Load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        const char* nea = driver.NEA(c.channel);
        const char* nead = driver.NEAD(c.channel);
        EXPECT_EQ(std::string(nea), c.nea);
        EXPECT_EQ(std::string(nead), c.nead);
    }
}

TEST_P(HostTexts, EachNameFunctionKeepsItsOwnBuffer) {
    Load();
    const char* nea = driver.NEA(0);
    const char* nead = driver.NEAD(2);
    EXPECT_NE(nea, nead);
    EXPECT_EQ(std::string(nea), "pH*100");

    // The second call rewrites the buffer in place, so the pointer from the first call now reads
    // "mV". A host that wants to keep a name has to copy it before asking again.
    EXPECT_EQ(driver.NEA(1), nea);
    EXPECT_EQ(std::string(nea), "mV");
    // NEAD's text has to survive the call to NEA.
    EXPECT_EQ(std::string(nead), Degree + "C");
}

TEST_P(HostTexts, InactiveChannelsAnswerNoValue) {
    Load();
    EXPECT_EQ(driver.SA(0, 5), -777);
    EXPECT_EQ(driver.SA(-1, 32767), -777);
    EXPECT_EQ(driver.EB(0), -777);
    EXPECT_EQ(driver.SB(1, 1), -777);
    EXPECT_EQ(driver.SAD(0, 1.5), -777.0);
    EXPECT_EQ(driver.SAD(9, -777.0), -777.0);

    // The four functions share one signature, so a single array type can hold them.
    decltype(&::NSA) names[] = {driver.NSA, driver.NSAD, driver.NEB, driver.NSB};
    std::set<const char*> addresses;
    for (auto name : names) {
        const char* text = name(0);
        EXPECT_EQ(text[0], '\0');
        // Compares addresses: the argument, in range or not, must not change which storage is
        // returned.
        EXPECT_EQ(name(1000), text);
        EXPECT_EQ(name(-1), text);
        // Collects addresses, so four entries at the end mean four separate buffers although all
        // the texts are empty.
        addresses.insert(text);
    }
    EXPECT_EQ(addresses.size(), 4u) << "the four empty names share storage";
}

TEST_P(HostTexts, PsadHandsOverNoValueInACellOfItsOwn) {
    Load();
    const double input = 3.25;
    const double* psad = driver.PSAD(0, &input);
    EXPECT_EQ(*psad, -777.0);
    EXPECT_EQ(input, 3.25);
    // The result must not be the caller's own variable handed back, and the input must stay
    // unchanged.
    EXPECT_NE(psad, &input);

    const double* pead = driver.PEAD(0);
    EXPECT_NE(pead, psad);
    EXPECT_EQ(*pead, 7.02);
    // Called while pead is still in use: the reading is checked before and after, so a cell shared
    // by the two functions would show as -777 in the second check.
    EXPECT_EQ(driver.PSAD(1, &input), psad);
    EXPECT_EQ(*pead, 7.02) << "PSAD wrote the cell of PEAD";

    // A null input is accepted and gets the same answer.
    EXPECT_EQ(*driver.PSAD(0, nullptr), -777.0);
}

TEST_P(HostTexts, FunctionsOtherThanReadingsLeaveThePortAlone) {
    const double input = 1.0;
    // Captures by reference, so the function pointers are read at the call and the lambda can be
    // defined before Load fills them.
    auto callAll = [&] {
        driver.DLLFUNCTIONDIRECTORY(0);
        driver.NEA(0);
        driver.NEAD(0);
        driver.SA(0, 0);
        driver.NSA(0);
        driver.SAD(0, 0.0);
        driver.NSAD(0);
        driver.EB(0);
        driver.NEB(0);
        driver.SB(0, 0);
        driver.NSB(0);
        driver.DETAIL();
        driver.TITRE();
        driver.PSAD(0, &input);
        driver.WEP(0);
    };
    Load();
    // First run with the port held since start-up: none of the calls may close it or send
    // anything.
    callAll();
    EXPECT_TRUE(PortHeld()) << "open since the start-up";
    EXPECT_EQ(NewlyReceived(), "");

    // This reading closes the port, which sets up the second run: now none of the calls may open
    // it again. It is fatal because that run means nothing without a completed reading.
    ASSERT_EQ(driver.EAD(0), 7.02);
    EXPECT_EQ(NewlyReceived(), "?RD pH\r");
    callAll();
    EXPECT_TRUE(PortFree()) << "closed since the reading";
    EXPECT_EQ(NewlyReceived(), "");
}

INSTANTIATE_TEST_SUITE_P(Deliverables, HostTexts, testing::Values(Acidcom2, Acidcom1), DeliverableName);

} // namespace
