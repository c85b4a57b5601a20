#include "platform/com/object.h"

#include <new>

namespace platform::com {

ComObjectBase::ComObjectBase(IUnknown* outer, ModuleCounter* module) noexcept
    : m_inner(this), m_controlling(outer ? outer : &m_inner), m_module(module) {
    if (m_module) m_module->Lock();
}

ComObjectBase::~ComObjectBase() {
    if (m_module) m_module->Unlock();
}

HRESULT ComObjectBase::Inner::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown) {
        *object = this;
        AddRef();
        return S_OK;
    }
    const HRESULT hr = m_owner->QueryOwnInterface(iid, object);
    if (FAILED(hr) || !*object) {
        *object = nullptr;
        return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    // The reference goes through the interface handed out, so that an aggregated object's
    // interfaces count on the outer object.
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

ULONG ComObjectBase::Inner::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG ComObjectBase::Inner::Release() {
    const ULONG n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) {
        m_refs.store(1);  // guards against a second destruction from inside the destructor
        delete m_owner;
    }
    return n;
}

ClassFactory::ClassFactory(IUnknown* outer, Creator creator, ModuleCounter* module) noexcept
    : ComObject(outer, module), m_creator(creator), m_module(module) {}

ClassFactory::~ClassFactory() = default;

HRESULT ClassFactory::Create(Creator creator, ModuleCounter* module, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!creator) return E_INVALIDARG;
    // As CreateObject does, with the constructor kept to this function.
    auto* factory = new (std::nothrow) ClassFactory(nullptr, creator, module);
    if (!factory) return E_OUTOFMEMORY;
    IUnknown* inner = factory->GetInnerUnknown();
    inner->AddRef();
    const HRESULT hr = inner->QueryInterface(iid, object);
    inner->Release();  // destroys the factory when the query failed
    return hr;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return m_creator(outer, iid, object);
}

HRESULT ClassFactory::LockServer(std::int32_t lock) {
    if (!m_module) return S_OK;
    if (lock)
        m_module->Lock();
    else
        m_module->Unlock();
    return S_OK;
}

}  // namespace platform::com
