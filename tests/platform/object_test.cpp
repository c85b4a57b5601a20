// Reference counting with aggregation, connection points and error objects.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com.h"

namespace {

using namespace platform::com;

// --- aggregation ---------------------------------------------------------------------------

struct ICounter : IUnknown {
    static constexpr IID kIid = MakeGuid("{2C1F0E7A-5B3D-4A29-9E8F-7D6C5B4A3921}");
    virtual HRESULT Increment() = 0;
    virtual LONG Value() = 0;

protected:
    ~ICounter() = default;
};

struct IHolder : IUnknown {
    static constexpr IID kIid = MakeGuid("{2C1F0E7B-5B3D-4A29-9E8F-7D6C5B4A3921}");
    virtual LONG Doubled() = 0;

protected:
    ~IHolder() = default;
};

int g_destroyed = 0;

class Counter final : public ICounter, public ComObjectBase {
public:
    Counter(IUnknown* outer, ModuleCounter* module) : ComObjectBase(outer, module) {}
    ~Counter() override { ++g_destroyed; }
    PLATFORM_COM_DELEGATING_UNKNOWN
    HRESULT Increment() override { return ++m_value, S_OK; }
    LONG Value() override { return m_value; }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        if (iid != ICounter::kIid) return E_NOINTERFACE;
        *object = static_cast<ICounter*>(this);
        return S_OK;
    }

private:
    LONG m_value = 0;
};

// Exposes the counter's interface as its own by aggregating a Counter.
class Holder final : public IHolder, public ComObjectBase {
public:
    Holder(IUnknown* outer, ModuleCounter* module) : ComObjectBase(outer, module) {
        CreateObject<Counter>(GetControllingUnknown(), IID_IUnknown, m_counter.PutVoid(), module);
    }
    ~Holder() override {
        m_counter.Reset();
        ++g_destroyed;
    }
    PLATFORM_COM_DELEGATING_UNKNOWN
    LONG Doubled() override {
        ComPtr<ICounter> counter;
        QueryInterface(ICounter::kIid, counter.PutVoid());
        return counter ? 2 * counter->Value() : -1;
    }
    ComObjectBase* Aggregated() { return static_cast<Counter*>(Inner()); }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        if (iid == IHolder::kIid) {
            *object = static_cast<IHolder*>(this);
            return S_OK;
        }
        if (iid == ICounter::kIid) return QueryAggregate(m_counter.Get(), iid, object);
        return E_NOINTERFACE;
    }

private:
    ICounter* Inner() {
        ICounter* c = nullptr;
        m_counter->QueryInterface(ICounter::kIid, reinterpret_cast<void**>(&c));
        c->Release();
        return c;
    }
    ComPtr<IUnknown> m_counter;  // the counter's inner unknown
};

TEST(Aggregation, TheOuterObjectAnswersForTheInnerAndCountsItsReferences) {
    ModuleCounter module;
    g_destroyed = 0;
    {
        ComPtr<IHolder> holder;
        ASSERT_EQ(CreateObject<Holder>(nullptr, IHolder::kIid, holder.PutVoid(), &module), S_OK);
        auto* outer = static_cast<Holder*>(holder.Get());
        EXPECT_EQ(module.Count(), 2);  // both objects
        EXPECT_EQ(outer->RefCount(), 1u);
        EXPECT_EQ(outer->Aggregated()->RefCount(), 1u);  // held by the outer only

        ComPtr<ICounter> counter;
        ASSERT_EQ(holder.As(counter), S_OK);
        EXPECT_EQ(outer->RefCount(), 2u);  // a reference on the inner's interface counts on the outer
        EXPECT_EQ(outer->Aggregated()->RefCount(), 1u);
        counter->Increment();
        counter->Increment();
        EXPECT_EQ(holder->Doubled(), 4);

        // Back from the inner's interface to the outer's, and one identity for both.
        ComPtr<IHolder> again;
        ASSERT_EQ(counter.As(again), S_OK);
        EXPECT_EQ(again, holder);
        EXPECT_TRUE(SameObject(counter.Get(), holder.Get()));
        ComPtr<IUnknown> identity;
        ASSERT_EQ(counter.As(identity), S_OK);
        EXPECT_EQ(identity.Get(), outer->GetInnerUnknown());
        EXPECT_TRUE(outer->Aggregated()->IsAggregated());
        EXPECT_FALSE(outer->IsAggregated());

        ComPtr<IClassFactory> none;
        EXPECT_EQ(counter.As(none), E_NOINTERFACE);
        EXPECT_FALSE(none);
        EXPECT_EQ(g_destroyed, 0);
    }
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(module.Count(), 0);
}

TEST(Aggregation, AnOuterObjectMayAskOnlyForTheInnerUnknown) {
    ModuleCounter module;
    ComPtr<IUnknown> outer;
    ASSERT_EQ(CreateObject<Counter>(nullptr, IID_IUnknown, outer.PutVoid(), &module), S_OK);
    void* object = &object;
    EXPECT_EQ(CreateObject<Counter>(outer.Get(), ICounter::kIid, &object, &module), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(module.Count(), 1);
    g_destroyed = 0;
    outer.Reset();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(module.Count(), 0);
}

// --- connection points ---------------------------------------------------------------------

constexpr IID kEventsIid = MakeGuid("{2C1F0E80-5B3D-4A29-9E8F-7D6C5B4A3921}");
constexpr IID kOtherEventsIid = MakeGuid("{2C1F0E81-5B3D-4A29-9E8F-7D6C5B4A3921}");

class Source final : public IConnectionPointContainer, public ComObjectBase {
public:
    Source(IUnknown* outer, std::size_t limit) : ComObjectBase(outer), m_points(this) {
        m_points.Add(kEventsIid, limit);
    }
    ~Source() override { m_points.UnadviseAll(); }
    PLATFORM_COM_DELEGATING_UNKNOWN
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
        return m_points.EnumConnectionPoints(points);
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        return m_points.FindConnectionPoint(iid, point);
    }
    HRESULT Raise(LONG n, const char* text) {
        const Variant number(n), words(text);
        const VARIANT args[] = {number, words};  // shallow: the Variants own the values
        return m_points.Find(kEventsIid)->Fire(1, args);
    }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        if (iid != IID_IConnectionPointContainer) return E_NOINTERFACE;
        *object = static_cast<IConnectionPointContainer*>(this);
        return S_OK;
    }

private:
    ConnectionPointList m_points;
};

// Records the events it receives; answers the event interface unless deaf.
class Sink final : public IDispatch {
public:
    explicit Sink(bool deaf = false) : m_deaf(deaf) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || ((iid == IID_IDispatch || iid == kEventsIid) && !m_deaf)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(unsigned int*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, unsigned int, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   unsigned int*) override {
        std::string call = std::to_string(id) + ":";
        for (unsigned int i = params->cArgs; i-- > 0;) {  // natural order
            Variant text;
            VariantChangeType(&text, &params->rgvarg[i], 0, VT_BSTR);
            call += " " + Utf8FromBstr(text.bstrVal);
        }
        calls.push_back(call);
        if (onEvent) onEvent();
        return S_OK;
    }
    ULONG refs = 1;
    bool m_deaf;
    std::vector<std::string> calls;
    std::function<void()> onEvent;
};

class ConnectionPoints : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateObject<Source>(nullptr, IID_IConnectionPointContainer, m_container.PutVoid(), 2u), S_OK);
        m_source = static_cast<Source*>(m_container.Get());
        ASSERT_EQ(m_container->FindConnectionPoint(kEventsIid, m_point.Put()), S_OK);
    }
    ComPtr<IConnectionPointContainer> m_container;
    Source* m_source = nullptr;
    ComPtr<IConnectionPoint> m_point;
};

TEST_F(ConnectionPoints, EventsReachEveryAdvisedSinkUntilItUnadvises) {
    Sink first, second;
    std::uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(m_point->Advise(&first, &c1), S_OK);
    ASSERT_EQ(m_point->Advise(&second, &c2), S_OK);
    EXPECT_NE(c1, c2);
    EXPECT_EQ(first.refs, 2u);  // the point holds each sink

    ASSERT_EQ(m_source->Raise(5, "five"), S_OK);
    EXPECT_EQ(first.calls, std::vector<std::string>{"1: 5 five"});
    EXPECT_EQ(second.calls, std::vector<std::string>{"1: 5 five"});

    ASSERT_EQ(m_point->Unadvise(c1), S_OK);
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(m_point->Unadvise(c1), CONNECT_E_NOCONNECTION);
    m_source->Raise(6, "six");
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 2u);

    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(m_point->EnumConnections(connections.Put()), S_OK);
    CONNECTDATA data[3]{};
    ULONG fetched = 0;
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(data[0].dwCookie, c2);
    data[0].pUnk->Release();
    connections.Reset();  // its snapshot holds the sinks too

    m_source = nullptr;
    m_point.Reset();
    m_container.Reset();  // the source goes and lets its sinks go
    EXPECT_EQ(second.refs, 1u);
}

TEST_F(ConnectionPoints, RefusalsHaveTheirCodes) {
    Sink deaf(true), a, b, c;
    std::uint32_t cookie = 77;
    EXPECT_EQ(m_point->Advise(&deaf, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(deaf.refs, 1u);
    ASSERT_EQ(m_point->Advise(&a, &cookie), S_OK);
    ASSERT_EQ(m_point->Advise(&b, &cookie), S_OK);
    EXPECT_EQ(m_point->Advise(&c, &cookie), CONNECT_E_ADVISELIMIT);  // this source allows two

    ComPtr<IConnectionPoint> other;
    EXPECT_EQ(m_container->FindConnectionPoint(kOtherEventsIid, other.Put()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(other);
    m_point.Reset();
    m_container.Reset();  // before the sinks go out of scope
    EXPECT_EQ(a.refs, 1u);
}

TEST_F(ConnectionPoints, ThePointLivesAndCountsAsPartOfItsObject) {
    auto* object = static_cast<ComObjectBase*>(m_source);
    const ULONG before = object->RefCount();
    ComPtr<IConnectionPoint> extra = m_point;
    EXPECT_EQ(object->RefCount(), before + 1);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(m_point->GetConnectionPointContainer(container.Put()), S_OK);
    EXPECT_EQ(container, m_container);
    IID iid{};
    ASSERT_EQ(m_point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, kEventsIid);

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(m_container->EnumConnectionPoints(points.Put()), S_OK);
    IConnectionPoint* found = nullptr;
    ASSERT_EQ(points->Next(1, &found, nullptr), S_OK);
    EXPECT_EQ(found, m_point.Get());
    found->Release();
    EXPECT_EQ(points->Next(1, &found, nullptr), S_FALSE);

    // A sink that unadvises itself while an event is delivered does not disturb the others.
    Sink quitter, stayer;
    std::uint32_t quitCookie = 0, stayCookie = 0;
    ASSERT_EQ(m_point->Advise(&quitter, &quitCookie), S_OK);
    ASSERT_EQ(m_point->Advise(&stayer, &stayCookie), S_OK);
    quitter.onEvent = [&] { m_point->Unadvise(quitCookie); };
    m_source->Raise(1, "one");
    m_source->Raise(2, "two");
    EXPECT_EQ(quitter.calls.size(), 1u);
    EXPECT_EQ(stayer.calls.size(), 2u);
    m_point->Unadvise(stayCookie);
}

// --- error objects -------------------------------------------------------------------------

TEST(ErrorInfo, TheDescriptionTravelsThroughThisThreadsSlotOnce) {
    EXPECT_EQ(ReportError("Extension \"XYZ\" can not be imported", E_FAIL, kEventsIid, "Kerbos"), E_FAIL);
    std::thread other([] {
        ComPtr<IErrorInfo> none;
        EXPECT_EQ(GetErrorInfo(0, none.Put()), S_FALSE);  // slots are per thread
    });
    other.join();

    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    Bstr description, source;
    ASSERT_EQ(info->GetDescription(description.Receive()), S_OK);
    ASSERT_EQ(info->GetSource(source.Receive()), S_OK);
    GUID guid{};
    ASSERT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(description.Utf8(), "Extension \"XYZ\" can not be imported");
    EXPECT_EQ(source.Utf8(), "Kerbos");
    EXPECT_EQ(guid, kEventsIid);
    EXPECT_EQ(GetErrorInfo(0, info.Put()), S_FALSE);  // taken

    ReportError("Can not obtain the requested File Format CLSID");
    EXPECT_EQ(TakeErrorDescription(E_FAIL), "Can not obtain the requested File Format CLSID");
    EXPECT_EQ(TakeErrorDescription(E_FAIL), "Unspecified error");
    EXPECT_EQ(TakeErrorDescription(static_cast<HRESULT>(0x80041234u)), "Error 0x80041234");
}

// A component's method must not let an exception out to its caller: CallWithoutExceptions turns
// one into the failing result and the error object the caller reads.
TEST(ErrorInfo, ExceptionsBecomeFailingResultsWithTheirDescription) {
    struct Case {
        const char* what;
        std::function<HRESULT()> body;
        HRESULT hr;
        std::string description;
    };
    const Case cases[] = {
        {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, "Out of memory"},
        {"a standard exception", []() -> HRESULT { throw std::runtime_error("the model broke"); }, E_FAIL,
         "the model broke"},
        {"anything else", []() -> HRESULT { throw 42; }, E_UNEXPECTED, "Unexpected failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CallWithoutExceptions(c.body, kEventsIid, "Kerbos.Test"), c.hr);
        ComPtr<IErrorInfo> info;
        ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
        Bstr description, source;
        ASSERT_EQ(info->GetDescription(description.Receive()), S_OK);
        ASSERT_EQ(info->GetSource(source.Receive()), S_OK);
        GUID guid{};
        ASSERT_EQ(info->GetGUID(&guid), S_OK);
        EXPECT_EQ(description.Utf8(), c.description);
        EXPECT_EQ(source.Utf8(), "Kerbos.Test");
        EXPECT_EQ(guid, kEventsIid);
    }
    // A body that returns leaves its own result and no error object.
    EXPECT_EQ(CallWithoutExceptions([] { return S_FALSE; }), S_FALSE);
    ComPtr<IErrorInfo> none;
    EXPECT_EQ(GetErrorInfo(0, none.Put()), S_FALSE);
}

}  // namespace
