/* SPDX-License-Identifier: MIT */
/* The texts that a host must find in either deliverable, written once for
 * every test that checks them (C and C++). Windows-1252 bytes in octal:
 * \350 is "è", \351 is "é", \260 is the degree sign. */
#ifndef EXPECTED_TEXTS_H
#define EXPECTED_TEXTS_H

#define EXPECTED_DIRECTORY_SIZE 14

/* The directory's entries in order: signature text and the export it leads to. */
static const struct {
    const char* signature;
    const char* exportName;
} ExpectedDirectory[EXPECTED_DIRECTORY_SIZE] __attribute__((unused)) = {
    {"PURE PASCAL int EA(int)", "EA"},
    {"PURE PASCAL asciiz NEA(int)", "NEA"},
    {"PURE PASCAL double EAD(int)", "EAD"},
    {"PURE PASCAL asciiz NEAD(int)", "NEAD"},
    {"PURE PASCAL int SA(int,int)", "SA"},
    {"PURE PASCAL asciiz NSA(int)", "NSA"},
    {"PURE PASCAL double SAD(int,double)", "SAD"},
    {"PURE PASCAL asciiz NSAD(int)", "NSAD"},
    {"PURE PASCAL int EB(int)", "EB"},
    {"PURE PASCAL asciiz NEB(int)", "NEB"},
    {"PURE PASCAL INT SB(int,int)", "SB"},
    {"PURE PASCAL asciiz NSB(int)", "NSB"},
    {"PURE PASCAL asciiz Detail()", "DETAIL"},
    {"PURE PASCAL asciiz Titre()", "TITRE"},
};

/* DETAIL and TITRE of the deliverable on the port whose digit is given as a string literal. */
#define EXPECTED_DETAIL(digit)                                                                                         \
    "DLL pour pHm\350tre Radiometer PHM210 en com" digit ":, par Lorvanne, le 17 d\351cembre 2005"
#define EXPECTED_TITRE(digit) "pHm\350tre PHM210 en Com" digit ":"

#endif
