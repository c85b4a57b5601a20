// A host of the built library in a temporary registry, as the desktop program meets it: the
// notices the library shows the user are caught, objects are created by class identifier
// through the component runtime's loader, and the libraries no longer in use are let go after
// each test. KerbosHost registers the library first; KerbosRuntime leaves that to the test.
// QuartzHost adds a crystal of the shared quartz file.
#ifndef TESTS_SUPPORT_COMPONENT_HOSTFIXTURE_H
#define TESTS_SUPPORT_COMPONENT_HOSTFIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/notice_fixture.h"
#include "platform/registry_fixture.h"
#include "support/component/latebinding.h"
#include "support/component/registration.h"
#include "test_paths.h"

class KerbosRuntime : public WithNotices<TempRegistry> {
protected:
    void TearDown() override {
        platform::com::FreeUnusedLibraries();
        TempRegistry::TearDown();
    }

    // An object of class `clsid` served through interface I, made by the loader.
    template <class I = IDispatch>
    static platform::com::ComPtr<I> Create(REFCLSID clsid) {
        platform::com::ComPtr<I> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::kIid, object.PutVoid()), S_OK)
            << platform::com::LastLoaderError();
        return object;
    }

    // The shared CIF file `name`, or empty when the shared files are not present.
    static std::string SharedCif(const std::string& name) {
        const std::string path = std::string(KERBOS_SHARED_CIF_DIR) + "/" + name;
        return std::filesystem::exists(path) ? path : std::string();
    }
};

class KerbosHost : public KerbosRuntime {
protected:
    void SetUp() override {
        KerbosRuntime::SetUp();
        ASSERT_EQ(RegisterKerbosLibrary(KERBOS_LIBRARY_PATH), S_OK) << platform::com::TakeErrorDescription(E_FAIL);
    }
};

// A host with alpha-quartz (P 31 2 1, 3 Si and 6 O in the unit cell) from the shared CIF files;
// its tests are skipped where those are not present.
class QuartzHost : public KerbosHost {
protected:
    void SetUp() override {
        KerbosHost::SetUp();
        if (HasFatalFailure()) return;
        m_quartzFile = SharedCif("quartz-P3121-cod1526860.cif");
        if (m_quartzFile.empty()) GTEST_SKIP() << "shared CIF files not present";
    }

    // A crystal object of class `clsid` (Crystal or VexaCrystal) that has imported the quartz
    // file by name; null with a test failure when the import is refused.
    platform::com::ComPtr<IDispatch> ImportedQuartz(REFCLSID clsid) const {
        platform::com::ComPtr<IDispatch> crystal = Create(clsid);
        if (!crystal) return crystal;
        const platform::com::Variant file(m_quartzFile.c_str());  // lives through the call that borrows it
        std::vector<VARIANT> arguments{file};
        platform::com::Variant imported = late_binding::Call(crystal.Get(), "Import", arguments);
        // Crystal answers a number, VexaCrystal a flag.
        const bool done = imported.vt == VT_BOOL ? imported.boolVal == VARIANT_TRUE
                                                 : imported.ChangeType(VT_I4) == S_OK && imported.lVal != 0;
        EXPECT_TRUE(done) << "the import of " << m_quartzFile << " was refused";
        if (!done) crystal.Reset();
        return crystal;
    }

    // 2-theta in degrees of 1 0 1, quartz's strongest line, with Cu K-alpha1 (1.54056 Angstrom)
    // in the cell of the shared file (a = 4.9019, c = 5.3988 Angstrom).
    static double TwoTheta101() {
        const double a = 4.9019, c = 5.3988;
        const double d101 = 1.0 / std::sqrt(4.0 / (3.0 * a * a) + 1.0 / (c * c));
        return 2.0 * std::asin(1.54056 / (2.0 * d101)) * 180.0 / std::numbers::pi;
    }

    std::string m_quartzFile;
};

#endif
