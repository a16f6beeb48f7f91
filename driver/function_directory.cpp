// SPDX-License-Identifier: MIT
// The directory through which a host finds the channel functions at run time:
// a signature text and the address of each, ended by a null entry.
#include "ph_driver.h"

#include <cstring>

namespace {

constexpr int DirectorySize = 15; // fourteen functions and the null end entry
constexpr int SignatureSize = 101;

DirectoryEntry FunctionDirectory[DirectorySize];
char SignatureTexts[DirectorySize - 1][SignatureSize];

// Rewrites one entry, so that whatever a caller changed is restored.
void SetEntry(int index, const char* signature, void* entry) {
    std::memcpy(SignatureTexts[index], signature, std::strlen(signature) + 1);
    FunctionDirectory[index].Signature = SignatureTexts[index];
    FunctionDirectory[index].Entry = entry;
}

template <typename Function> void* AddressOf(Function* function) { return reinterpret_cast<void*>(function); }

} // namespace

DirectoryEntry* ACIDCOM_CALL DLLFUNCTIONDIRECTORY(int16_t) {
    SetEntry(0, "PURE PASCAL int EA(int)", AddressOf(EA));
    SetEntry(1, "PURE PASCAL asciiz NEA(int)", AddressOf(NEA));
    SetEntry(2, "PURE PASCAL double EAD(int)", AddressOf(EAD));
    SetEntry(3, "PURE PASCAL asciiz NEAD(int)", AddressOf(NEAD));
    SetEntry(4, "PURE PASCAL int SA(int,int)", AddressOf(SA));
    SetEntry(5, "PURE PASCAL asciiz NSA(int)", AddressOf(NSA));
    SetEntry(6, "PURE PASCAL double SAD(int,double)", AddressOf(SAD));
    SetEntry(7, "PURE PASCAL asciiz NSAD(int)", AddressOf(NSAD));
    SetEntry(8, "PURE PASCAL int EB(int)", AddressOf(EB));
    SetEntry(9, "PURE PASCAL asciiz NEB(int)", AddressOf(NEB));
    SetEntry(10, "PURE PASCAL INT SB(int,int)", AddressOf(SB));
    SetEntry(11, "PURE PASCAL asciiz NSB(int)", AddressOf(NSB));
    SetEntry(12, "PURE PASCAL asciiz Detail()", AddressOf(DETAIL));
    SetEntry(13, "PURE PASCAL asciiz Titre()", AddressOf(TITRE));
    return FunctionDirectory;
}
