// Building blocks for component classes: reference counting with aggregation, the module
// lock count, instance creation and a class factory.
//
// Conventions:
//  - A component class derives from ComObject with the list of interfaces it implements, takes
//    the outer unknown as its first constructor argument and passes it on with the module's
//    counter; QueryInterface, AddRef and Release come from ComObject, the answers to queries
//    from the list:
//
//        class Widget final : public platform::com::ComObject<Implements<IWidget, IDispatch>,
//                                                              Implements<ISupportErrorInfo>> {
//        public:
//            explicit Widget(IUnknown* outer) : ComObject(outer, &Module()) {}
//        };
//
//    Implements<I, Also...> derives the class from I and answers I::kIid with the I pointer and
//    Also::kIid... (bases of I: IDispatch for a dual interface, the parent of a derived
//    interface) with the I subobject's Also pointer. IUnknown is always answered, by the
//    object's identity (below). The class serves IDispatch itself (typelib.h).
//  - Underneath is ComObjectBase, for a class that answers queries itself: it derives from its
//    interfaces and from ComObjectBase, answers its own interfaces in QueryOwnInterface and puts
//    PLATFORM_COM_DELEGATING_UNKNOWN in its body:
//
//        class Widget final : public IWidget, public platform::com::ComObjectBase {
//        public:
//            explicit Widget(IUnknown* outer) : ComObjectBase(outer, &Module()) {}
//            PLATFORM_COM_DELEGATING_UNKNOWN
//        protected:
//            HRESULT QueryOwnInterface(REFIID iid, void** object) override {
//                if (iid == IID_IDispatch || iid == IWidget::kIid) return *object = static_cast<IWidget*>(this), S_OK;
//                return E_NOINTERFACE;
//            }
//        };
//
//    A ComObject with more to answer than its list (an aggregated object's interfaces)
//    overrides QueryOwnInterface the same way and asks ComObject::QueryOwnInterface first.
//  - Aggregation: every object has an inner (non-delegating) unknown that owns the reference
//    count. Its interfaces' IUnknown methods go to the controlling unknown: the outer object's
//    when aggregated, the inner one's otherwise. The outer object holds the inner unknown
//    (GetInnerUnknown, handed out by CreateObject when an outer is given) and forwards queries
//    for the inner's interfaces to it with QueryAggregate from its QueryOwnInterface;
//    references taken on the inner's interfaces count on the outer object:
//
//        // in the outer's constructor:
//        CreateObject<Inner>(GetControllingUnknown(), IID_IUnknown, m_inner.PutVoid());
//        // in the outer's QueryOwnInterface:
//        if (iid == IInnerThing::kIid) return QueryAggregate(m_inner.Get(), iid, object);
//  - The count starts at 0; CreateObject takes the first reference. At 0 the object deletes
//    itself (the destructor is virtual).
//  - ModuleCounter: one per component library (a static object there), counting living
//    objects, class factories and LockServer locks; the library's DllCanUnloadNow answers S_OK
//    only when it is 0. Pass it to ComObject (or ComObjectBase) and ClassFactory.
#ifndef PLATFORM_COM_OBJECT_H
#define PLATFORM_COM_OBJECT_H

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/com/unknown.h"
#include "platform/platform_export.h"

namespace platform::com {

class ModuleCounter {
public:
    void Lock() noexcept { m_count.fetch_add(1, std::memory_order_relaxed); }
    void Unlock() noexcept { m_count.fetch_sub(1, std::memory_order_acq_rel); }
    long Count() const noexcept { return m_count.load(std::memory_order_acquire); }

private:
    std::atomic<long> m_count{0};
};

class PLATFORM_API ComObjectBase {
public:
    ComObjectBase(const ComObjectBase&) = delete;
    ComObjectBase& operator=(const ComObjectBase&) = delete;

    // The non-delegating unknown: the object's identity when not aggregated, the outer
    // object's handle on it otherwise.
    IUnknown* GetInnerUnknown() noexcept { return &m_inner; }
    IUnknown* GetControllingUnknown() const noexcept { return m_controlling; }
    bool IsAggregated() const noexcept { return m_controlling != &m_inner; }
    // The reference count of the inner unknown (diagnostics and tests).
    ULONG RefCount() const noexcept { return m_inner.m_refs.load(); }
    // The component library whose living objects this one counts among (null: none).
    ModuleCounter* OwningModule() const noexcept { return m_module; }

protected:
    explicit ComObjectBase(IUnknown* outer, ModuleCounter* module = nullptr) noexcept;
    virtual ~ComObjectBase();

    // Answers this object's own interfaces other than IUnknown: stores the interface pointer
    // in *object WITHOUT adding a reference and returns S_OK, or returns E_NOINTERFACE.
    virtual HRESULT QueryOwnInterface(REFIID iid, void** object) = 0;

    HRESULT DelegatingQueryInterface(REFIID iid, void** object) { return m_controlling->QueryInterface(iid, object); }
    // For QueryOwnInterface: an interface of an aggregated inner object, without a reference.
    static HRESULT QueryAggregate(IUnknown* inner, REFIID iid, void** object) {
        if (!inner) return E_NOINTERFACE;
        const HRESULT hr = inner->QueryInterface(iid, object);
        if (SUCCEEDED(hr) && *object) static_cast<IUnknown*>(*object)->Release();  // the caller adds it back
        return hr;
    }
    ULONG DelegatingAddRef() { return m_controlling->AddRef(); }
    ULONG DelegatingRelease() { return m_controlling->Release(); }

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(ComObjectBase* owner) : m_owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) override;
        ULONG AddRef() override;
        ULONG Release() override;
        std::atomic<ULONG> m_refs{0};

    private:
        ComObjectBase* m_owner;
    };

    Inner m_inner;
    IUnknown* m_controlling;
    ModuleCounter* m_module;
};

// IUnknown of a class derived from ComObjectBase: everything goes to the controlling unknown.
#define PLATFORM_COM_DELEGATING_UNKNOWN                                                                          \
    HRESULT QueryInterface(REFIID iid, void** object) override { return DelegatingQueryInterface(iid, object); } \
    ULONG AddRef() override { return DelegatingAddRef(); }                                                       \
    ULONG Release() override { return DelegatingRelease(); }

// An entry of ComObject's interface list (see the header comment).
template <class Interface, class... Also>
struct Implements {
    static_assert(std::is_base_of_v<IUnknown, Interface>, "an interface derives from IUnknown");
    static_assert(((std::is_base_of_v<Also, Interface> && !std::is_same_v<Also, IUnknown>)&&...),
                  "Implements<I, Also...>: every Also is a base of I other than IUnknown");
    using Type = Interface;

    // The interface of self that iid names, without a reference; false for none of this entry.
    static bool Answer(Interface* self, REFIID iid, void** object) {
        if (iid == Interface::kIid) return *object = self, true;
        return ((iid == Also::kIid && (*object = static_cast<Also*>(self), true)) || ...);
    }
};

// The base of a component class: its interfaces, the delegating IUnknown of every one of them,
// and QueryOwnInterface answered from the interface list (in list order).
template <class... Entries>
class ComObject : public Entries::Type..., public ComObjectBase {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override { return DelegatingQueryInterface(iid, object); }
    ULONG AddRef() override { return DelegatingAddRef(); }
    ULONG Release() override { return DelegatingRelease(); }

protected:
    explicit ComObject(IUnknown* outer, ModuleCounter* module = nullptr) noexcept : ComObjectBase(outer, module) {}
    ~ComObject() override = default;

    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        return (Entries::Answer(static_cast<typename Entries::Type*>(this), iid, object) || ...) ? S_OK : E_NOINTERFACE;
    }
};

// Creates a T (constructed as T(outer, args...)) and returns interface iid of it. With an
// outer unknown, iid must be IUnknown (CLASS_E_NOAGGREGATION otherwise) and the result is the
// inner unknown. A class that cannot be aggregated checks outer itself before calling.
template <class T, class... Args>
HRESULT CreateObject(IUnknown* outer, REFIID iid, void** object, Args&&... args) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    T* created = nullptr;
    try {
        created = new T(outer, std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    IUnknown* inner = created->GetInnerUnknown();
    inner->AddRef();
    const HRESULT hr = inner->QueryInterface(iid, object);
    inner->Release();  // destroys the object when the query failed
    return hr;
}

// A class factory that calls a creation function. It counts in the module while it lives and
// while locked through LockServer.
class PLATFORM_API ClassFactory final : public ComObject<Implements<IClassFactory>> {
public:
    using Creator = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

    // Creates a factory and returns interface iid of it (IClassFactory or IUnknown).
    static HRESULT Create(Creator creator, ModuleCounter* module, REFIID iid, void** object);

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(std::int32_t lock) override;

private:
    ClassFactory(IUnknown* outer, Creator creator, ModuleCounter* module) noexcept;
    ~ClassFactory() override;
    Creator m_creator;
    ModuleCounter* m_module;  // the one LockServer locks
};

}  // namespace platform::com

#endif
