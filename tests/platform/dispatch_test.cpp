// IDispatch served from a type-library description, on a small calculator class.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/com.h"

namespace {

using namespace platform::com;

// Declaration order is the binary contract: the seven IUnknown and IDispatch slots come first,
// then Add, Divide and the rest as written. Moving or inserting a method shifts the slots behind
// it and breaks callers bound by position, as CalcSlots is. The trailing numbers are the dispatch
// ids; the two Name accessors share 3.
struct ICalc : IDispatch {
    static constexpr IID kIid = MakeGuid("{7F3A9C10-2B4D-4E5F-8A6B-1C2D3E4F5A6B}");

    virtual HRESULT Add(double a, double b, double* sum) = 0;                         // 1
    virtual HRESULT Divide(LONG a, LONG b, LONG* quotient, LONG* remainder) = 0;      // 2
    virtual HRESULT get_Name(BSTR* name) = 0;                                         // 3
    virtual HRESULT put_Name(BSTR name) = 0;                                          // 3
    virtual HRESULT Scale(VARIANT values, double factor, VARIANT* scaled) = 0;        // 4
    virtual HRESULT Describe(VARIANT_BOOL flag, std::int16_t count, BSTR* text) = 0;  // 5

protected:
    // Protected and non-virtual, so an ICalc pointer cannot be deleted and the destructor takes no
    // vtable slot.
    ~ICalc() = default;
};

// Parameter order here must match both the C++ signatures and the positions Map() reads: Divide's
// quotient is entry 2 here and I4Out(2) there. Member 6 has no entry in Map(), which lets a test
// call something described but not served.
const InterfaceInfo& CalcInterface() {
    using D = ParamDirection;
    static const InterfaceInfo info{
        ICalc::kIid,
        "ICalc",
        true,
        "IDispatch",
        {
            {1, "Add", InvokeKind::Method, {{"a", VT_R8}, {"b", VT_R8}, {"sum", VT_R8, D::Retval}}},
            {2,
             "Divide",
             InvokeKind::Method,
             {{"a", VT_I4}, {"b", VT_I4}, {"quotient", VT_I4, D::Out}, {"remainder", VT_I4, D::Out}}},
            {3, "Name", InvokeKind::PropertyGet, {{"name", VT_BSTR, D::Retval}}},
            {3, "Name", InvokeKind::PropertyPut, {{"name", VT_BSTR}}},
            {4,
             "Scale",
             InvokeKind::Method,
             {{"values", VT_VARIANT}, {"factor", VT_R8}, {"scaled", VT_VARIANT, D::Retval}}},
            {5, "Describe", InvokeKind::Method, {{"flag", VT_BOOL}, {"count", VT_I2}, {"text", VT_BSTR, D::Retval}}},
            {6, "Unserved", InvokeKind::Method, {}},
        }};
    return info;
}

class Calc final : public ICalc, public ComObjectBase {
public:
    // A null outer, as the fixture passes, creates the object on its own rather than as part of an
    // aggregate.
    explicit Calc(IUnknown* outer) : ComObjectBase(outer) {}
    PLATFORM_COM_DELEGATING_UNKNOWN
    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    HRESULT Add(double a, double b, double* sum) override {
        *sum = a + b;
        return S_OK;
    }
    HRESULT Divide(LONG a, LONG b, LONG* quotient, LONG* remainder) override {
        // The divisor is tested before either output is written, so a failed call leaves the
        // caller's variables as they were. The text given to ReportError is what Invoke later puts
        // into EXCEPINFO.
        if (b == 0) return ReportError("Division by zero", E_INVALIDARG, ICalc::kIid);
        *quotient = a / b;
        *remainder = a % b;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override {
        *name = m_name.Copy();
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override {
        // An incoming BSTR stays the caller's property under COM rules, so the member gets a Bstr
        // of its own, built from a view of the argument.
        m_name = Bstr(BstrView(name));
        return S_OK;
    }
    HRESULT Scale(VARIANT values, double factor, VARIANT* scaled) override {
        std::vector<double> v;
        // An argument that cannot be read as doubles ends the call with the reader's code, before
        // scaled is touched. The scaling then works on the local vector, not on the caller's
        // array.
        if (const HRESULT hr = ReadDoubleArray(values, v); FAILED(hr)) return hr;
        for (double& x : v) x *= factor;
        *scaled = MakeDoubleArray(v);
        return S_OK;
    }
    HRESULT Describe(VARIANT_BOOL flag, std::int16_t count, BSTR* text) override {
        *text = BstrFromUtf8(std::string(flag ? "yes " : "no ") + std::to_string(count));
        return S_OK;
    }

protected:
    // One pointer serves both identifiers because ICalc derives from IDispatch by single
    // inheritance. The cast matters: Calc has a second base, and what goes through void** must be
    // the address of the ICalc part. No reference is added in this method.
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        if (iid != IID_IDispatch && iid != ICalc::kIid) return E_NOINTERFACE;
        *object = static_cast<ICalc*>(this);
        return S_OK;
    }

private:
    // Ties an id and an invoke kind to a lambda that fetches arguments by declared position and
    // calls the real method. A return value is the last position, so Add writes through R8Out(2).
    // Id 3 is listed twice, and the kind decides between get_Name and put_Name.
    static const DispatchMap<Calc>& Map() {
        using K = InvokeKind;
        static const DispatchMap<Calc> map(
            CalcInterface(),
            {
                {1, K::Method, [](Calc& c, DispatchArgs& a) { return c.Add(a.R8(0), a.R8(1), a.R8Out(2)); }},
                {2, K::Method,
                 [](Calc& c, DispatchArgs& a) { return c.Divide(a.I4(0), a.I4(1), a.I4Out(2), a.I4Out(3)); }},
                {3, K::PropertyGet, [](Calc& c, DispatchArgs& a) { return c.get_Name(a.BstrOut(0)); }},
                {3, K::PropertyPut, [](Calc& c, DispatchArgs& a) { return c.put_Name(a.Bstr(0)); }},
                {4, K::Method,
                 [](Calc& c, DispatchArgs& a) { return c.Scale(a.Variant(0), a.R8(1), a.VariantOut(2)); }},
                {5, K::Method, [](Calc& c, DispatchArgs& a) { return c.Describe(a.Bool(0), a.I2(1), a.BstrOut(2)); }},
            });
        return map;
    }
    Bstr m_name{"calc"};
};

class Dispatch : public ::testing::Test {
protected:
    // A new Calc for each test, so a name stored by one test cannot be seen in another. The tests
    // start from plain IDispatch, as a late-bound caller would.
    void SetUp() override { ASSERT_EQ(CreateObject<Calc>(nullptr, IID_IDispatch, m_dispatch.PutVoid()), S_OK); }
    // Invokes with args in natural order (reversed here as automation wants).
    // The Variants stay alive during the call; rgvarg holds shallow copies.
    HRESULT Call(DISPID id, const std::vector<Variant>& args, VARIANT* result = nullptr,
                 std::uint16_t flags = DISPATCH_METHOD, unsigned int* argErr = nullptr, EXCEPINFO* excep = nullptr,
                 std::vector<DISPID> named = {}) {
        // Argument i of n lands at n-1-i, and argErr counts in that reversed order. The names in
        // named are not reversed: named[0] belongs to reversed[0], which is the last argument in
        // args.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), named.empty() ? nullptr : named.data(),
                          static_cast<unsigned int>(reversed.size()), static_cast<unsigned int>(named.size())};
        return m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excep, argErr);
    }
    // The variant refers to p without owning it, so the variable behind p must outlive the call
    // and vt must match its real type.
    static Variant ByRef(VARTYPE vt, void* p) {
        VARIANT v;
        VariantInit(&v);
        v.vt = static_cast<VARTYPE>(VT_BYREF | vt);
        v.byref = p;
        return Variant(v);  // by reference: a shallow copy
    }
    ComPtr<IDispatch> m_dispatch;
};

TEST_F(Dispatch, NamesResolveWithoutRegardToCase) {
    struct Case {
        std::vector<std::u16string> names;
        HRESULT hr;
        std::vector<DISPID> ids;
    };
    // The first name is the member and the others are its parameters, answered with zero-based
    // positions: Divide gives 2, b gives 1, Remainder gives 3. An unknown parameter does not stop
    // the lookup: after c fails, a still resolves to 0.
    const std::vector<Case> cases = {
        {{u"add"}, S_OK, {1}},
        {{u"DIVIDE", u"b", u"Remainder"}, S_OK, {2, 1, 3}},
        {{u"name", u"NAME"}, S_OK, {3, 0}},
        {{u"Subtract"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{u"Add", u"c", u"a"}, DISP_E_UNKNOWNNAME, {1, DISPID_UNKNOWN, 0}},
    };
    for (const Case& c : cases) {
        // LPOLESTR points to writable characters and the cases are const, hence the copy. The
        // pointers in names lead into storage, which must stay unchanged until the call is over.
        std::vector<std::u16string> storage = c.names;
        std::vector<LPOLESTR> names;
        for (auto& n : storage) names.push_back(n.data());
        // Filled with 1234 so that an entry the call failed to write would show up in the
        // comparison.
        std::vector<DISPID> ids(names.size(), 1234);
        EXPECT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, names.data(), static_cast<unsigned int>(names.size()),
                                            LOCALE_USER_DEFAULT, ids.data()),
                  c.hr);
        EXPECT_EQ(ids, c.ids);
    }
    std::u16string add = u"Add";
    LPOLESTR names[] = {add.data()};
    DISPID id = 0;
    // The interface identifier is a reserved argument that must be IID_NULL; even the object's own
    // interface is refused.
    EXPECT_EQ(m_dispatch->GetIDsOfNames(ICalc::kIid, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);

    unsigned int count = 0;
    ASSERT_EQ(m_dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> typeInfo;
    ASSERT_EQ(m_dispatch->GetTypeInfo(0, 0, typeInfo.Put()), S_OK);
    const InterfaceInfo* info = nullptr;
    ASSERT_EQ(typeInfo->GetInterfaceInfo(&info), S_OK);
    EXPECT_EQ(info->name, "ICalc");
    EXPECT_EQ(m_dispatch->GetTypeInfo(1, 0, typeInfo.Put()), DISP_E_BADINDEX);
}

TEST_F(Dispatch, ArgumentsAreConvertedToTheDeclaredTypes) {
    Variant result;
    // The integer 2 becomes 2.0 and the text is parsed to 0.5, so the sum is 2.5.
    ASSERT_EQ(Call(1, {Variant(std::int32_t{2}), Variant("0.5")}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_R8);
    EXPECT_EQ(result.dblVal, 2.5);

    // The text becomes a true VARIANT_BOOL, and 2.6 is rounded, not cut, to the short 3.
    ASSERT_EQ(Call(5, {Variant("True"), Variant(2.6)}, result.Receive()), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(result.bstrVal), "yes 3");

    // A by-reference argument is read through; a VARIANT parameter takes the value as it is.
    double a = 1.25;
    ASSERT_EQ(Call(1, {ByRef(VT_R8, &a), Variant(1.0)}, result.Receive()), S_OK);
    EXPECT_EQ(result.dblVal, 2.25);
    ASSERT_EQ(Call(4, {Variant(std::vector<double>{1, 2}), Variant(std::int32_t{3})}, result.Receive()), S_OK);
    std::vector<double> scaled;
    ASSERT_EQ(ReadDoubleArray(result, scaled), S_OK);
    EXPECT_EQ(scaled, (std::vector<double>{3, 6}));

    // Without a place for the result it is dropped (and freed).
    EXPECT_EQ(Call(5, {Variant(false), Variant(std::int16_t{1})}), S_OK);
}

TEST_F(Dispatch, OutParametersAreWrittenThroughTheCallersReferences) {
    LONG quotient = 0;
    Variant remainder;
    // A typed reference receives a plain LONG, while a VT_VARIANT reference receives the value
    // together with its type. 17 / 5 gives 3, remainder 2.
    ASSERT_EQ(Call(2, {Variant(std::int32_t{17}), Variant(std::int32_t{5}), ByRef(VT_I4, &quotient),
                       ByRef(VT_VARIANT, static_cast<VARIANT*>(&remainder))}),
              S_OK);
    EXPECT_EQ(quotient, 3);
    EXPECT_EQ(remainder.vt, VT_I4);
    EXPECT_EQ(remainder.lVal, 2);

    double asDouble = 0;
    BSTR asText = nullptr;
    // Results are converted on the way out as well. Division truncates toward zero, so -7 / 2
    // gives -3 and -1, delivered as the double -3.0 and the text "-1". The caller owns that string
    // and frees it.
    ASSERT_EQ(Call(2, {Variant(std::int32_t{-7}), Variant(std::int32_t{2}), ByRef(VT_R8, &asDouble),
                       ByRef(VT_BSTR, &asText)}),
              S_OK);
    EXPECT_EQ(asDouble, -3.0);
    EXPECT_EQ(Utf8FromBstr(asText), "-1");
    SysFreeString(asText);

    unsigned int argErr = 99;
    EXPECT_EQ(
        Call(2, {Variant(std::int32_t{1}), Variant(std::int32_t{1}), Variant(std::int32_t{0}), ByRef(VT_I4, &quotient)},
             nullptr, DISPATCH_METHOD, &argErr),
        DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);  // the third argument sits at index 1 of the reversed list
}

TEST_F(Dispatch, BadCallsGiveTheirDispatchCodes) {
    struct Case {
        const char* what;
        DISPID id;
        std::uint16_t flags;
        std::vector<Variant> args;
        HRESULT hr;
        unsigned int argErr;  // ~0u: not set
    };
    LONG out = 0;
    // Expected argErr values are positions in the reversed list: the bad text is the second of two
    // arguments, hence 0, and the interface is the first of two, hence 1. Failures of the count or
    // the member blame no argument and leave argErr alone. 40000 is above a short's 32767.
    const std::vector<Case> cases = {
        {"too few", 1, DISPATCH_METHOD, {Variant(1.0)}, DISP_E_BADPARAMCOUNT, ~0u},
        {"too many", 1, DISPATCH_METHOD, {Variant(1.0), Variant(1.0), Variant(1.0)}, DISP_E_BADPARAMCOUNT, ~0u},
        {"text that is no number", 1, DISPATCH_METHOD, {Variant(1.0), Variant("x")}, DISP_E_TYPEMISMATCH, 0},
        {"interface for a number",
         1,
         DISPATCH_METHOD,
         {Variant(static_cast<IUnknown*>(nullptr)), Variant(1.0)},
         DISP_E_TYPEMISMATCH,
         1},
        {"out of a short's range",
         5,
         DISPATCH_METHOD,
         {Variant(true), Variant(std::int32_t{40000})},
         DISP_E_OVERFLOW,
         0},
        {"unknown member", 99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, ~0u},
        {"method called as a put", 1, DISPATCH_PROPERTYPUT, {Variant(1.0), Variant(1.0)}, DISP_E_MEMBERNOTFOUND, ~0u},
        {"described but not served", 6, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, ~0u},
        {"out parameter by value",
         2,
         DISPATCH_METHOD,
         {Variant(std::int32_t{1}), Variant(std::int32_t{1}), ByRef(VT_I4, &out), Variant(std::int32_t{0})},
         DISP_E_TYPEMISMATCH,
         0},
    };
    for (const Case& c : cases) {
        unsigned int argErr = ~0u;
        EXPECT_EQ(Call(c.id, c.args, nullptr, c.flags, &argErr), c.hr) << c.what;
        EXPECT_EQ(argErr, c.argErr) << c.what;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(m_dispatch->Invoke(3, ICalc::kIid, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);

    // Named arguments must name parameters, once each.
    unsigned int argErr = ~0u;
    // Add has no parameter at position 7. The name belongs to the value 2.0, which is first in
    // rgvarg, so argErr is 0.
    EXPECT_EQ(Call(1, {Variant(1.0), Variant(2.0)}, nullptr, DISPATCH_METHOD, &argErr, nullptr, {7}),
              DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(argErr, 0u);
    // Here 2.0 is named as parameter 0, which the positional 1.0 already fills, so a would be
    // given twice and b not at all.
    EXPECT_EQ(Call(1, {Variant(1.0), Variant(2.0)}, nullptr, DISPATCH_METHOD, nullptr, nullptr, {0}),
              DISP_E_PARAMNOTFOUND);
}

TEST_F(Dispatch, PropertiesAndNamedArgumentsReachTheirParameters) {
    // In a property put the new value travels as a named argument with the reserved id
    // DISPID_PROPERTYPUT.
    ASSERT_EQ(Call(3, {Variant("Quartz")}, nullptr, DISPATCH_PROPERTYPUT, nullptr, nullptr, {DISPID_PROPERTYPUT}),
              S_OK);
    Variant name;
    ASSERT_EQ(Call(3, {}, &name, DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(Utf8FromBstr(name.bstrVal), "Quartz");
    // Callers that cannot tell a method from a property read set both flags. Id 3 has no Method
    // entry, so the getter answers.
    ASSERT_EQ(Call(3, {}, name.Receive(), DISPATCH_METHOD | DISPATCH_PROPERTYGET), S_OK);
    EXPECT_EQ(Utf8FromBstr(name.bstrVal), "Quartz");

    // Divide(b := 4, a := 9, ...): named arguments come first in rgvarg, in any order.
    LONG quotient = 0, remainder = 0;
    // Built in rgvarg order and passed straight to Invoke, since Call would reverse it. Slicing
    // temporary Variants into plain VARIANTs works because integers and references own nothing; a
    // string here would be freed before the call.
    std::vector<VARIANT> args = {Variant(std::int32_t{4}), Variant(std::int32_t{9}), ByRef(VT_I4, &quotient),
                                 ByRef(VT_I4, &remainder)};
    // args[i] goes to parameter named[i]: 4 to b and 9 to a, so the quotient is 2 and the
    // remainder 1.
    std::vector<DISPID> named = {1, 0, 2, 3};
    DISPPARAMS params{args.data(), named.data(), 4, 4};
    ASSERT_EQ(m_dispatch->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(quotient, 2);
    EXPECT_EQ(remainder, 1);
}

TEST_F(Dispatch, AFailingMethodRaisesAnExceptionWithItsDescription) {
    LONG quotient = 77, remainder = 77;
    EXCEPINFO excep{};
    ASSERT_EQ(
        Call(2, {Variant(std::int32_t{1}), Variant(std::int32_t{0}), ByRef(VT_I4, &quotient), ByRef(VT_I4, &remainder)},
             nullptr, DISPATCH_METHOD, nullptr, &excep),
        DISP_E_EXCEPTION);
    // Invoke itself returns DISP_E_EXCEPTION; the method's own HRESULT is carried in scode.
    EXPECT_EQ(excep.scode, E_INVALIDARG);
    EXPECT_EQ(Utf8FromBstr(excep.bstrDescription), "Division by zero");
    EXPECT_EQ(Utf8FromBstr(excep.bstrSource), "ICalc");
    EXPECT_EQ(quotient, 77);  // nothing written on failure
    ClearExcepInfo(&excep);

    // The same failure with no EXCEPINFO to fill. The error object must still be taken off the
    // thread, or a later GetErrorInfo would report this stale error.
    EXPECT_EQ(Call(2, {Variant(std::int32_t{1}), Variant(std::int32_t{0}), ByRef(VT_I4, &quotient),
                       ByRef(VT_I4, &remainder)}),
              DISP_E_EXCEPTION);
    ComPtr<IErrorInfo> left;
    EXPECT_EQ(GetErrorInfo(0, left.Put()), S_FALSE);  // Invoke took the error object
}

// A caller that knows only the slot layout, as a client compiled elsewhere binds.
struct CalcSlots {
    // Three slots of IUnknown plus four of IDispatch, so add is the eighth entry and divide the
    // ninth.
    void* slots[7];  // IUnknown and IDispatch
    HRESULT (*add)(void* self, double a, double b, double* sum);
    HRESULT (*divide)(void* self, LONG a, LONG b, LONG* quotient, LONG* remainder);
};

TEST_F(Dispatch, TheFirstOwnMethodIsTheEighthVtableSlot) {
    ComPtr<ICalc> calc;
    ASSERT_EQ(m_dispatch.As(calc), S_OK);
    void* object = calc.Get();
    // The object begins with its vtable pointer, so reading one pointer through its address gives
    // the table. The object is then passed by hand as the first argument, where a member call
    // would pass this.
    const CalcSlots* vtable = *static_cast<CalcSlots* const*>(object);
    double sum = 0;
    ASSERT_EQ(vtable->add(object, 1.5, 2.0, &sum), S_OK);
    EXPECT_EQ(sum, 3.5);
    LONG q = 0, r = 0;
    ASSERT_EQ(vtable->divide(object, 7, 2, &q, &r), S_OK);
    // Checks both outputs at once: 7 / 2 gives 3 and 1, and 3 * 10 + 1 is 31.
    EXPECT_EQ(q * 10 + r, 31);
}

}  // namespace
