// SPDX-License-Identifier: MIT
// The function directory of the loaded library, read and used as a host
// that discovers the channel functions at run time.
#include "driver_library.h"
#include "expected_texts.h"
#include "host_fixture.h"

#include <cstring>
#include <dlfcn.h>
#include <set>
#include <string>

namespace {

using HostDirectory = HostTest;

constexpr const auto& Directory = ExpectedDirectory;
constexpr int ListedCount = EXPECTED_DIRECTORY_SIZE;

// 100 characters and the closing NUL.
constexpr int SignatureBufferSize = 101;

TEST_P(HostDirectory, FourteenEntriesWithTheirExportsThenANullEntry) {
    Load();
    const DirectoryEntry* table = driver.DLLFUNCTIONDIRECTORY(0);
    // Fatal, since the loop below indexes the table.
    ASSERT_NE(table, nullptr);
    std::set<const void*> entries;
    for (int i = 0; i < ListedCount; ++i) {
        SCOPED_TRACE(Directory[i].exportName);
        ASSERT_NE(table[i].Signature, nullptr);
        EXPECT_EQ(std::string(table[i].Signature), Directory[i].signature);
        // Looked up through this library's own handle, so a function of the same name in another
        // library would not match.
        EXPECT_EQ(table[i].Entry, dlsym(driver.handle, Directory[i].exportName));
        entries.insert(table[i].Entry);
    }
    EXPECT_EQ(table[ListedCount].Signature, nullptr);
    EXPECT_EQ(table[ListedCount].Entry, nullptr);
    // These four are exported but must not appear among the listed entries.
    for (const char* unlisted : {"PEAD", "PSAD", "DLLFUNCTIONDIRECTORY", "WEP"})
        EXPECT_EQ(entries.count(dlsym(driver.handle, unlisted)), 0u) << unlisted << " is listed";
}

TEST_P(HostDirectory, SameTableWhateverTheArgument) {
    Load();
    DirectoryEntry* first = driver.DLLFUNCTIONDIRECTORY(0);
    // One element more than the listed entries, so the closing null entry is compared as well. The
    // copy holds pointers, not texts, which is why the signatures are checked again by content
    // below.
    DirectoryEntry before[ListedCount + 1];
    std::memcpy(before, first, sizeof before);

    for (const int16_t argument : {int16_t{1}, int16_t{-1}, int16_t{0}}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(driver.DLLFUNCTIONDIRECTORY(argument), first);
        for (int i = 0; i <= ListedCount; ++i) {
            EXPECT_EQ(first[i].Signature, before[i].Signature) << "entry " << i + 1;
            EXPECT_EQ(first[i].Entry, before[i].Entry) << "entry " << i + 1;
        }
        for (int i = 0; i < ListedCount; ++i)
            EXPECT_EQ(std::string(first[i].Signature), Directory[i].signature);
    }
    // A set of pointers compares addresses, so two entries with one buffer would make it smaller
    // than ListedCount.
    std::set<const char*> buffers;
    for (int i = 0; i < ListedCount; ++i)
        buffers.insert(first[i].Signature);
    EXPECT_EQ(buffers.size(), std::size_t{ListedCount}) << "entries share a signature buffer";
}

TEST_P(HostDirectory, CallersChangesAreUndoneByTheNextCall) {
    Load();
    DirectoryEntry* table = driver.DLLFUNCTIONDIRECTORY(0);
    // The addresses are kept aside because the test is about to overwrite the entries that hold
    // them.
    char* buffer = table[0].Signature;
    char* second = table[1].Signature;
    void* entry = table[0].Entry;

    // A text of 100 characters fits its buffer and leaves the next one alone.
    std::memset(buffer, 'x', SignatureBufferSize - 1);
    buffer[SignatureBufferSize - 1] = '\0';
    EXPECT_EQ(std::string(second), Directory[1].signature);
    table[0].Entry = nullptr;
    table[1].Signature = nullptr;

    // The next call has to repair the table in place: the same table, the same buffers and the
    // original function address.
    EXPECT_EQ(driver.DLLFUNCTIONDIRECTORY(0), table);
    EXPECT_EQ(table[0].Signature, buffer);
    EXPECT_EQ(std::string(buffer), "PURE PASCAL int EA(int)");
    EXPECT_EQ(table[0].Entry, entry);
    EXPECT_EQ(table[1].Signature, second);
    // Only the text and its NUL are written back.
    const std::size_t text = std::strlen(Directory[0].signature) + 1;
    // The first signature has 23 characters, so with its NUL it covers bytes 0 to 23. Bytes 24 to
    // 99 must still be the 76 x's written above, up to the NUL at index 100.
    EXPECT_EQ(std::string(buffer + text), std::string(SignatureBufferSize - 1 - text, 'x'));
}

// The cast is unchecked: Function must be the type of the export at that position, or the call is
// undefined.
template <typename Function> Function* As(const DirectoryEntry& entry) {
    return reinterpret_cast<Function*>(entry.Entry);
}

TEST_P(HostDirectory, FunctionsAreCallableThroughTheTable) {
    Load();
    const DirectoryEntry* t = driver.DLLFUNCTIONDIRECTORY(0);

    EXPECT_EQ(As<decltype(::EA)>(t[0])(0), 702);
    EXPECT_EQ(std::string(As<decltype(::NEA)>(t[1])(0)), "pH*100");
    EXPECT_EQ(As<decltype(::EAD)>(t[2])(1), -123.0);
    // The literal is split because "\xB0C" would be read as one longer hex escape.
    EXPECT_EQ(std::string(As<decltype(::NEAD)>(t[3])(2)), std::string("\xB0") + "C");
    EXPECT_EQ(As<decltype(::SA)>(t[4])(0, 5), -777);
    // Compares addresses, not contents: the call through the table must return the very buffer
    // that the direct call returns.
    EXPECT_EQ(As<decltype(::NSA)>(t[5])(0), driver.NSA(0));
    EXPECT_EQ(As<decltype(::SAD)>(t[6])(0, 1.5), -777.0);
    EXPECT_EQ(As<decltype(::NSAD)>(t[7])(0), driver.NSAD(0));
    EXPECT_EQ(As<decltype(::EB)>(t[8])(0), -777);
    EXPECT_EQ(As<decltype(::NEB)>(t[9])(0), driver.NEB(0));
    EXPECT_EQ(As<decltype(::SB)>(t[10])(1, 1), -777);
    EXPECT_EQ(As<decltype(::NSB)>(t[11])(0), driver.NSB(0));
    EXPECT_EQ(std::string(As<decltype(::DETAIL)>(t[12])()), GetParam().detail);
    EXPECT_EQ(std::string(As<decltype(::TITRE)>(t[13])()), GetParam().titre);
    // Of all the calls above only EA(0) and EAD(1) query the meter, so exactly these two commands
    // may arrive, in this order.
    EXPECT_EQ(NewlyReceived(), "?RD pH\r?RD mV\r");
}

// Runs every test of the suite once for each library.
INSTANTIATE_TEST_SUITE_P(Deliverables, HostDirectory, testing::Values(Acidcom2, Acidcom1), DeliverableName);

} // namespace
