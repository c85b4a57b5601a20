// A file-format component of "another maker" for the tests of the file-format registry: an
// in-process server with one class that implements IFileFormat with its own IAtoms collection,
// so that the registry's loading rules meet arrays the library's Atoms class never produces.
//
// ImportFile, by the file name of the path (the file itself is never opened):
//   "fail.fake"    fails with E_FAIL and the error text kFakeImportError;
//   "refuse.fake"  ok 0, nothing else;
//   "nocell.fake"  ok 1, the texts below, a cell of five values and no atom collection;
//   anything else  ok 1: title "Fake title", formula "Si O2", comments "from the fake", Z 3, Hall
//                  symbol "P 2", the cell kFakeCell and the atoms of kFakeAtoms.
// ExportFile writes what it received to path as text ("fail.fake": E_FAIL, kFakeExportError),
// one "name=value" line per argument and one "atom=" line per site of the collection (fields
// separated by blanks, arrays as their values separated by commas, numbers as %.17g), and
// answers ok 1.
#ifndef TESTS_KERBOS_COMPONENT_FAKE_FORMAT_FAKEFORMAT_H
#define TESTS_KERBOS_COMPONENT_FAKE_FORMAT_FAKEFORMAT_H

#include <cstdint>
#include <vector>

#include "kerbos/ifileformat.h"

// Sorts before the CIF format's {10C71212-...} among the FileFormats subkeys.
inline constexpr CLSID CLSID_FakeFormat = platform::com::MakeGuid("{0FA4E2B1-5C3D-4E6F-8A9B-1C2D3E4F5A61}");

inline constexpr const char kFakeImportError[] = "The fake format cannot read fail.fake";
inline constexpr const char kFakeExportError[] = "The fake format cannot write fail.fake";

// a, b, c in Angstrom; alpha, beta, gamma = 90, 90, 100 degrees in radians: a cell that P 1 1 2
// (the Hall symbol "P 2") keeps and P 1 2 1 (the label "P 2") would not.
inline constexpr double kFakeCell[6] = {5.0, 6.0, 7.0, 1.5707963267948966, 1.5707963267948966, 1.7453292519943295};

struct FakeAtom {
    std::int32_t custom;
    const char* label;
    const char* element;
    std::vector<double> position;
    double occupancy;
    std::vector<double> displacement;
    double bondRadius;
    double displayRadius;
    std::uint32_t colour;
    std::int16_t bondType;
};

inline const std::vector<FakeAtom>& FakeAtoms() {
    static const std::vector<FakeAtom> atoms = {
        // label Si1..Si6: the displacement forms by their number of values
        {0, "Si1", "Si", {0.1, 0.2, 0.3}, 1.0, {0.02}, 0, 0, 0, 0},
        {0, "Si2", "Si", {0.1, 0.2, 0.4}, 0.5, {0.01, 0.02, 0.03, 0.004, 0.005, 0.006}, 0, 0, 0, 0},
        {0, "Si3", "Si", {0.1, 0.2, 0.5}, 0.0, {0.01, 0.02, 0.03, 0.004, 0.005, 0.006, 0.07}, 0, 0, 0, 0},
        {0, "Si4", "Si", {0.1, 0.2, 0.6}, 1.5, {0.01, 0.02, 0.03, 0.004, 0.005, 0.006, 0.08, 1.0}, 0, 0, 0, 0},
        {0, "Si5", "Si", {0.1, 0.2, 0.7}, -0.1, {0.01, 0.02, 0.03, 0.004, 0.005, 0.006, 0.09, -1.0}, 0, 0, 0, 0},
        {0, "Si6", "Si", {0.1, 0.2, 0.8}, 0.25, {0.5, 0.5, 0.5}, 0, 0, 0, 0},
        // skipped: a position of two values, an empty displacement
        {0, "Bad1", "O", {0.1, 0.2}, 1.0, {0.02}, 0, 0, 0, 0},
        {0, "Bad2", "O", {0.1, 0.2, 0.3}, 1.0, {}, 0, 0, 0, 0},
        // display properties: applied only with their custom bits (the bond type when not 0)
        {0x01 | 0x20 | 0x10, "O1", "O", {0.3, 0.3, 0.3}, 1.0, {0.02}, 1.25, 0.75, 0x0000FF, 0},
        {0, "O2", "O", {0.4, 0.4, 0.4}, 1.0, {0.02}, 1.25, 0.75, 0x00FF00, 'v'},
    };
    return atoms;
}

#endif
