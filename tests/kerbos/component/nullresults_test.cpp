// Every member of every class that hands back results, called as an early-bound client calls it
// (through its vtable slot) with one result pointer null at a time: the member refuses with
// E_POINTER and an error object naming it, writes nothing through the other result pointers and
// raises no event. The members are taken from the type library, so that a new member is covered
// as soon as it is described. And the error object a caller is owed survives a sink of a change
// event that leaves an error object of its own.
#include <gtest/gtest.h>

#include <ffi.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "kerbos/component/creators.h"
#include "kerbos/ids.h"
#include "kerbos/ipowder.h"
#include "kerbos/iradiation.h"
#include "platform/com/com.h"
#include "support/component/eventrecorder.h"
#include "support/component/hostfixture.h"
#include "support/component/latebinding.h"

namespace {

using namespace late_binding;

// A VARIANT passed by value is a plain structure of 8-byte words to the calling convention.
static_assert(std::is_trivially_copyable_v<VARIANT> && sizeof(VARIANT) % 8 == 0);

ffi_type* VariantType() {
    static std::array<ffi_type*, sizeof(VARIANT) / 8 + 1> words = [] {
        std::array<ffi_type*, sizeof(VARIANT) / 8 + 1> w{};
        for (std::size_t i = 0; i + 1 < w.size(); ++i) w[i] = &ffi_type_uint64;
        w.back() = nullptr;
        return w;
    }();
    static ffi_type type = {0, 0, FFI_TYPE_STRUCT, words.data()};
    return &type;
}

bool IsResult(const com::ParamInfo& p) { return p.direction != com::ParamDirection::In; }

// The slots before an interface's own members: IUnknown's and those of its bases.
std::size_t BaseSlots(const com::TypeLibraryInfo& library, const com::InterfaceInfo& info) {
    if (info.parent == "IUnknown") return 3;
    if (info.parent == "IDispatch") return 7;
    const com::InterfaceInfo* base = library.FindInterface(info.parent);
    if (!base) {
        ADD_FAILURE() << info.name << " derives from " << info.parent << ", which the type library lacks";
        return 0;
    }
    return BaseSlots(library, *base) + base->methods.size();
}

// One early-bound call of `member` (vtable slot `slot`) on `object`: In arguments are zeros of
// their types (null texts, arrays and objects, empty variants); every result pointer points at
// storage filled with a marker, except the one at `nullIndex`, which is null.
class EarlyCall {
public:
    static constexpr std::size_t kStorage = 1024;  // holds the largest record
    static constexpr unsigned char kMarker = 0xA5;

    EarlyCall(const com::MethodInfo& member, std::size_t nullIndex) : m_member(member) {
        const std::size_t n = member.params.size();
        m_types.assign(n + 1, &ffi_type_pointer);  // `this` first
        m_values.resize(n + 1);
        m_words.assign(n, 0);
        m_variants.resize(n);
        m_storage.assign(n, std::vector<unsigned char>(kStorage, kMarker));
        m_pointers.assign(n, nullptr);
        for (std::size_t i = 0; i < n; ++i) {
            const com::ParamInfo& p = member.params[i];
            void*& value = m_values[i + 1];
            if (IsResult(p)) {
                m_pointers[i] = i == nullIndex ? nullptr : m_storage[i].data();
                value = &m_pointers[i];
                continue;
            }
            value = &m_words[i];  // zero in every width
            switch (p.type) {
                case VT_I2:
                case VT_BOOL: m_types[i + 1] = &ffi_type_sint16; break;
                case VT_I4: m_types[i + 1] = &ffi_type_sint32; break;
                case VT_UI4: m_types[i + 1] = &ffi_type_uint32; break;
                case VT_R8: m_types[i + 1] = &ffi_type_double; break;
                case VT_VARIANT:
                    VariantInit(&m_variants[i]);
                    m_types[i + 1] = VariantType();
                    value = &m_variants[i];
                    break;
                case VT_BSTR:
                case VT_UNKNOWN:
                case VT_DISPATCH: break;
                default:
                    if ((p.type & VT_ARRAY) != 0) break;  // a SAFEARRAY pointer
                    ADD_FAILURE() << member.name << ": no calling convention known for parameter " << p.name
                                  << " of type " << p.type;
                    m_valid = false;
            }
        }
    }

    HRESULT Run(IUnknown* object, std::size_t slot) {
        if (!m_valid) return E_UNEXPECTED;
        ffi_cif cif;
        if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned int>(m_types.size()), &ffi_type_sint32,
                         m_types.data()) != FFI_OK) {
            ADD_FAILURE() << m_member.name << ": the call cannot be prepared";
            return E_UNEXPECTED;
        }
        void* self = object;
        m_values[0] = &self;
        void** vtable = *reinterpret_cast<void***>(object);
        ffi_arg result = 0;
        ffi_call(&cif, reinterpret_cast<void (*)()>(vtable[slot]), &result, m_values.data());
        return static_cast<HRESULT>(static_cast<std::int32_t>(result));
    }

    // The result parameters whose storage no longer holds only the marker.
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < m_storage.size(); ++i)
            if (m_pointers[i] &&
                std::any_of(m_storage[i].begin(), m_storage[i].end(), [](unsigned char b) { return b != kMarker; }))
                names.push_back(m_member.params[i].name);
        return names;
    }

private:
    const com::MethodInfo& m_member;
    bool m_valid = true;
    std::vector<ffi_type*> m_types;
    std::vector<void*> m_values;
    std::vector<std::uint64_t> m_words;
    std::vector<VARIANT> m_variants;
    std::vector<std::vector<unsigned char>> m_storage;
    std::vector<void*> m_pointers;
};

// The name of a member in error objects: a property by its own name.
std::string Named(const com::InterfaceInfo& info, const com::MethodInfo& member) {
    return info.name + "::" + member.name;
}

using NullResults = KerbosHost;

TEST_F(NullResults, EveryMemberRefusesANullResultPointerThroughItsVtable) {
    const com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    for (const com::CoClassInfo& coclass : library.coclasses) {
        SCOPED_TRACE(coclass.name);
        ComPtr<IUnknown> object = Create<IUnknown>(coclass.clsid);
        ASSERT_TRUE(object);
        // A refused call changes nothing, so it raises no event.
        std::vector<std::unique_ptr<EventRecorder>> recorders;
        if (!coclass.eventInterface.empty()) {
            const com::InterfaceInfo* events = library.FindInterface(coclass.eventInterface);
            ASSERT_NE(events, nullptr);
            recorders.push_back(std::make_unique<EventRecorder>(events->iid));
            ASSERT_EQ(recorders.back()->Advise(object.Get()), S_OK);
        }
        bool servesDefault = false;
        for (const com::InterfaceInfo& info : library.interfaces) {
            if (!info.dual) continue;
            ComPtr<IUnknown> face;
            if (object->QueryInterface(info.iid, face.PutVoid()) != S_OK) continue;
            servesDefault = servesDefault || info.name == coclass.defaultInterface;
            const std::size_t base = BaseSlots(library, info);
            for (std::size_t m = 0; m < info.methods.size(); ++m) {
                const com::MethodInfo& member = info.methods[m];
                for (std::size_t i = 0; i < member.params.size(); ++i) {
                    if (!IsResult(member.params[i])) continue;
                    SCOPED_TRACE(Named(info, member) + " with " + member.params[i].name + " null");
                    SetErrorInfo(0, nullptr);
                    EarlyCall call(member, i);
                    const HRESULT hr = call.Run(face.Get(), base + m);
                    EXPECT_EQ(hr, E_POINTER);
                    EXPECT_EQ(ErrorText(), "A result pointer of " + Named(info, member) + " is null");
                    EXPECT_EQ(call.Written(), std::vector<std::string>{}) << "written before the refusal";
                }
            }
        }
        EXPECT_TRUE(servesDefault) << coclass.defaultInterface;
        for (const auto& recorder : recorders) {
            EXPECT_EQ(recorder->events.size(), 0u) << "a refused call raised an event";
            recorder->Unadvise();
        }
    }
}

// The message a result pointer's refusal names: the interface the class reports its errors for.
TEST_F(NullResults, TheErrorObjectNamesTheInterfaceAndTheMember) {
    ComPtr<IRadiation> radiation = Create<IRadiation>(CLSID_Radiation);
    ASSERT_TRUE(radiation);
    HRESULT hr = radiation->get_Wavelength(nullptr);
    EXPECT_EQ(hr, E_POINTER);
    EXPECT_EQ(com::TakeErrorDescription(hr), "A result pointer of IRadiation::Wavelength is null");
    hr = radiation->GetTwoTheta(1.5, 1, nullptr);
    EXPECT_EQ(hr, E_POINTER);
    EXPECT_EQ(com::TakeErrorDescription(hr), "A result pointer of IRadiation::GetTwoTheta is null");
}

// A sink that leaves an error object of its own in the thread's slot while it runs.
void LeaveOwnError(EventRecorder& recorder) {
    recorder.onEvent = [](const RecordedEvent&) { com::ReportError("the sink's own failure", E_FAIL); };
}

TEST_F(NullResults, ASinksOwnErrorObjectDoesNotReplaceTheCallersOne) {
    // The caller holds the error object of a refused setter when a change is raised; after the
    // change it still holds that one, not the sink's.
    {
        SCOPED_TRACE("Radiation");
        ComPtr<IRadiation> radiation = Create<IRadiation>(CLSID_Radiation);
        ASSERT_TRUE(radiation);
        EventRecorder sink(IID_IRadiationEvents);
        ASSERT_EQ(sink.Advise(radiation.Get()), S_OK);
        LeaveOwnError(sink);
        ASSERT_EQ(radiation->put_Wavelength(-1.0), E_INVALIDARG);
        ASSERT_EQ(radiation->put_XRay(1), S_OK);
        ASSERT_EQ(sink.CountOf(DISPID_RADIATION_CHANGED), 1u);
        EXPECT_EQ(ErrorText(), "Wavelength must be a positive number of Angstrom, not -1");
    }
    {
        SCOPED_TRACE("Powder");
        ComPtr<IPowder> powder = Create<IPowder>(CLSID_Powder);
        ASSERT_TRUE(powder);
        EventRecorder sink(IID_IPowderEvents);
        ASSERT_EQ(sink.Advise(powder.Get()), S_OK);
        LeaveOwnError(sink);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        ASSERT_EQ(powder->put_ZeroError(nan), E_INVALIDARG);
        ASSERT_EQ(powder->put_ZeroError(0.05), S_OK);
        ASSERT_EQ(sink.CountOf(DISPID_PROFILE_CHANGED), 1u);
        EXPECT_EQ(ErrorText(), "The zero error must be a finite number");
    }
}

}  // namespace
