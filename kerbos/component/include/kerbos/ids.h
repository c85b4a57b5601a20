// Identifiers of the kerbos component library: the type library, the seventeen classes, their
// interfaces and the programmatic identifiers a host creates the crystal facade by.
//
// Conventions:
//  - Identifiers are compile-time GUIDs in registry text form (platform/com/guid.h).
//  - The class table below is in registration order; registration and unregistration walk it
//    in this order, and every class is registered as "Kerbos.<Name>.1" (version-dependent),
//    "Kerbos.<Name>" (version-independent) with the description "<Name> Class".
//  - Event interfaces are called _I<Class>Events in the type library; their identifiers here
//    drop the leading underscore (IID_ICrystalEvents for _ICrystalEvents).
#ifndef KERBOS_IDS_H
#define KERBOS_IDS_H

#include <array>
#include <cstdint>

#include "platform/com/guid.h"

// The type library KERBOS, version 1.0.
inline constexpr GUID LIBID_KERBOS = platform::com::MakeGuid("{6DE5899A-8610-11D3-80D9-00105A49620E}");
inline constexpr std::uint16_t kKerbosLibraryMajorVersion = 1;
inline constexpr std::uint16_t kKerbosLibraryMinorVersion = 0;

// Classes, in class-table order.
inline constexpr CLSID CLSID_Symmetry = platform::com::MakeGuid("{6DE589A9-8610-11D3-80D9-00105A49620E}");
inline constexpr CLSID CLSID_Cell = platform::com::MakeGuid("{6DE589B9-8610-11D3-80D9-00105A49620E}");
inline constexpr CLSID CLSID_Radiation = platform::com::MakeGuid("{42578352-8AC7-11D3-80DA-00105A49620E}");
inline constexpr CLSID CLSID_Crystal = platform::com::MakeGuid("{AD2EF666-91C8-11D3-80DF-00105A49620E}");
inline constexpr CLSID CLSID_VexaCrystal = platform::com::MakeGuid("{AD9EA17B-E2AA-4194-BC51-027EEB53B828}");
inline constexpr CLSID CLSID_CIFFormat = platform::com::MakeGuid("{10C71212-9376-11D3-80E1-00105A49620E}");
inline constexpr CLSID CLSID_Atoms = platform::com::MakeGuid("{75E91E07-95B5-11D3-80E2-00105A49620E}");
inline constexpr CLSID CLSID_Reflections = platform::com::MakeGuid("{9F4E5BE1-9CEF-11D3-80E4-00105A49620E}");
inline constexpr CLSID CLSID_Powder = platform::com::MakeGuid("{FA0B9C95-A25B-11D3-80E6-00105A49620E}");
inline constexpr CLSID CLSID_CrystalPowder = platform::com::MakeGuid("{FA0B9C98-A25B-11D3-80E6-00105A49620E}");
inline constexpr CLSID CLSID_CrystalModel = platform::com::MakeGuid("{B2E6EAC3-A8AF-11D3-80EB-00105A49620E}");
inline constexpr CLSID CLSID_ModelAtom = platform::com::MakeGuid("{833C776E-B2EE-11D3-80EE-00105A49620E}");
inline constexpr CLSID CLSID_ModelAtoms = platform::com::MakeGuid("{833C7770-B2EE-11D3-80EE-00105A49620E}");
inline constexpr CLSID CLSID_ModelBond = platform::com::MakeGuid("{833C7772-B2EE-11D3-80EE-00105A49620E}");
inline constexpr CLSID CLSID_ModelBonds = platform::com::MakeGuid("{833C7774-B2EE-11D3-80EE-00105A49620E}");
inline constexpr CLSID CLSID_Replication = platform::com::MakeGuid("{833C7776-B2EE-11D3-80EE-00105A49620E}");
inline constexpr CLSID CLSID_ModelView = platform::com::MakeGuid("{22CCF22E-B6C8-11D3-80F0-00105A49620E}");

// Interfaces with identifiers fixed by existing clients.
inline constexpr IID IID_IVexaCrystal = platform::com::MakeGuid("{F274C7A3-8F2F-40C3-A78A-1EE4CE90D2CA}");
inline constexpr IID IID_IFileFormat = platform::com::MakeGuid("{C585B2C1-936E-11D3-80E1-00105A49620E}");

// The other interfaces: identifiers of this library, fixed once.
inline constexpr IID IID_ISymmetry = platform::com::MakeGuid("{851D562E-711E-42D2-8B0A-C7C9E5E45F47}");
inline constexpr IID IID_ICell = platform::com::MakeGuid("{806C2AB0-2596-411A-8A3C-D26256ADA706}");
inline constexpr IID IID_IRadiation = platform::com::MakeGuid("{159CBFBD-DA44-4AA8-A474-28D0A21EF9BE}");
inline constexpr IID IID_ICrystal = platform::com::MakeGuid("{E68D3AE2-F408-4C73-98A8-72C25B677F68}");
inline constexpr IID IID_ICIFFormat = platform::com::MakeGuid("{219D5909-2F80-4A60-B0EB-EED0621A13C5}");
inline constexpr IID IID_IAtoms = platform::com::MakeGuid("{F1E1689E-4B53-42CE-BDF5-83974565C0A1}");
inline constexpr IID IID_IReflections = platform::com::MakeGuid("{C4FF10E4-C2FA-40E7-AD29-3648082E8233}");
inline constexpr IID IID_IPowder = platform::com::MakeGuid("{B702022C-929D-487F-A41D-982CE20CC0C0}");
inline constexpr IID IID_ICrystalPowder = platform::com::MakeGuid("{7EA3B5F4-9ABB-429B-86E1-CC60E7383C71}");
inline constexpr IID IID_ICrystalModel = platform::com::MakeGuid("{9A1B50A2-5818-478D-88E8-EBAD7ED911A0}");
inline constexpr IID IID_IModelAtom = platform::com::MakeGuid("{A113440A-EA37-4CD2-BB71-9998E37279C8}");
inline constexpr IID IID_IModelAtoms = platform::com::MakeGuid("{64074CCF-E36F-4360-83AD-7F1F1E4D8B60}");
inline constexpr IID IID_IModelBond = platform::com::MakeGuid("{6E0F8A1B-DD1F-4BC2-BE5E-4DFE309937CD}");
inline constexpr IID IID_IModelBonds = platform::com::MakeGuid("{41D8373D-53A4-4B47-BDEB-6838322C4400}");
inline constexpr IID IID_IReplication = platform::com::MakeGuid("{4EB23E2A-9485-4137-B826-D75732F9B05C}");
inline constexpr IID IID_IModelView = platform::com::MakeGuid("{391886A3-6895-4B17-A560-7D28533CB408}");
// The empty marker interface ICrystalObject.
inline constexpr IID IID_ICrystalObject = platform::com::MakeGuid("{BFE5312F-1BD4-45A8-AEF5-E15401373383}");

// Event interfaces (pure dispatch interfaces).
inline constexpr IID IID_ISymmetryEvents = platform::com::MakeGuid("{8D12CF96-9D0C-4748-B69D-79C5BB254855}");
inline constexpr IID IID_ICellEvents = platform::com::MakeGuid("{54402D12-D666-4898-8DA3-B697AB230819}");
inline constexpr IID IID_IRadiationEvents = platform::com::MakeGuid("{01BD268B-8FA4-46F4-AC94-C8FE0F04D1D8}");
inline constexpr IID IID_ICrystalEvents = platform::com::MakeGuid("{A505002E-A853-4D7B-B9F3-84294BA92D0D}");
inline constexpr IID IID_IReflectionsEvents = platform::com::MakeGuid("{CD45A2A6-F28B-4BA4-801D-12ACC0E3BEF5}");
inline constexpr IID IID_IPowderEvents = platform::com::MakeGuid("{DDA957DF-D680-4334-9D79-CC63510A8D0C}");
inline constexpr IID IID_ICrystalPowderEvents = platform::com::MakeGuid("{ED923315-B982-43C5-8195-51BC52389D90}");
inline constexpr IID IID_ICrystalModelEvents = platform::com::MakeGuid("{22958564-F196-485F-A0ED-9AB8873A43BB}");
inline constexpr IID IID_IModelViewEvents = platform::com::MakeGuid("{83F23E6B-F37B-4574-9D42-5CD7B420A391}");

// Programmatic identifiers of the crystal facade.
inline constexpr const char kVexaCrystalProgId[] = "Kerbos.VexaCrystal.1";
inline constexpr const char kVexaCrystalVersionIndependentProgId[] = "Kerbos.VexaCrystal";
inline constexpr const char16_t kVexaCrystalProgIdW[] = u"Kerbos.VexaCrystal.1";
inline constexpr const char16_t kVexaCrystalVersionIndependentProgIdW[] = u"Kerbos.VexaCrystal";

namespace kerbos {

// One row of the class table: what a host or the registration needs to know of a class.
struct ClassIdentity {
    const char* name;  // "Symmetry": progIds "Kerbos.Symmetry.1" / "Kerbos.Symmetry"
    CLSID clsid;
    const char* defaultInterface;  // type-library name of the default interface
    const char* eventInterface;    // type-library name of the events interface, "" for none
};

inline constexpr std::array<ClassIdentity, 17> kClassTable = {{
    {"Symmetry", CLSID_Symmetry, "ISymmetry", "_ISymmetryEvents"},
    {"Cell", CLSID_Cell, "ICell", "_ICellEvents"},
    {"Radiation", CLSID_Radiation, "IRadiation", "_IRadiationEvents"},
    {"Crystal", CLSID_Crystal, "ICrystal", "_ICrystalEvents"},
    {"VexaCrystal", CLSID_VexaCrystal, "IVexaCrystal", ""},
    {"CIFFormat", CLSID_CIFFormat, "ICIFFormat", ""},
    {"Atoms", CLSID_Atoms, "IAtoms", ""},
    {"Reflections", CLSID_Reflections, "IReflections", "_IReflectionsEvents"},
    {"Powder", CLSID_Powder, "IPowder", "_IPowderEvents"},
    {"CrystalPowder", CLSID_CrystalPowder, "ICrystalPowder", "_ICrystalPowderEvents"},
    {"CrystalModel", CLSID_CrystalModel, "ICrystalModel", "_ICrystalModelEvents"},
    {"ModelAtom", CLSID_ModelAtom, "IModelAtom", ""},
    {"ModelAtoms", CLSID_ModelAtoms, "IModelAtoms", ""},
    {"ModelBond", CLSID_ModelBond, "IModelBond", ""},
    {"ModelBonds", CLSID_ModelBonds, "IModelBonds", ""},
    {"Replication", CLSID_Replication, "IReplication", ""},
    {"ModelView", CLSID_ModelView, "IModelView", "_IModelViewEvents"},
}};

}  // namespace kerbos

#endif
