// Outer objects for the tests of aggregation of the library's classes: one of the runtime's own
// objects that aggregates a class and answers the class's interface, IDispatch and its events
// container through it, and a bare one on the stack that hands every interface but IUnknown to
// its inner object and counts the references taken on it.
#ifndef TESTS_KERBOS_COMPONENT_AGGREGATION_H
#define TESTS_KERBOS_COMPONENT_AGGREGATION_H

#include <gtest/gtest.h>

#include "kerbos/component/module.h"
#include "platform/com/com.h"

using ClassCreator = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

template <class Interface, ClassCreator Create>
class AggregatingOuter final : public platform::com::ComObject<platform::com::Implements<ISupportErrorInfo>> {
public:
    explicit AggregatingOuter(IUnknown* outer) : ComObject(outer, &kerbos::component::Module()) {
        created = Create(GetControllingUnknown(), IID_IUnknown, m_inner.PutVoid());
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }
    HRESULT created = E_FAIL;

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        if (ComObject::QueryOwnInterface(iid, object) == S_OK) return S_OK;
        if (iid == Interface::kIid || iid == IID_IDispatch || iid == IID_IConnectionPointContainer)
            return QueryAggregate(m_inner.Get(), iid, object);
        return E_NOINTERFACE;
    }

private:
    platform::com::ComPtr<IUnknown> m_inner;
};

// An outer that asks for anything but the inner's IUnknown is refused and given nothing.
template <class Interface, ClassCreator Create>
void ExpectAggregationGivesTheInnerUnknownOnly() {
    platform::com::ComPtr<IUnknown> someOuter;
    ASSERT_EQ((platform::com::CreateObject<AggregatingOuter<Interface, Create>>(nullptr, IID_IUnknown,
                                                                                someOuter.PutVoid())),
              S_OK);
    void* object = nullptr;
    EXPECT_EQ(Create(someOuter.Get(), Interface::kIid, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
}

class StackOuter final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_inner->QueryInterface(iid, object);
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }  // lives on the stack
    platform::com::ComPtr<IUnknown> m_inner;
    ULONG m_refs = 1;
};

#endif
