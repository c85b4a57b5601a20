#include "platform/com/connectionpoint.h"

#include <utility>

#include "platform/com/object.h"

namespace platform::com {
namespace {

// A snapshot enumerator. Item is held with a reference; Out(item) hands a new reference out.
template <class Interface, class Item, class Element, Element (*Out)(const Item&)>
class Enumerator final : public ComObject<Implements<Interface>> {
public:
    Enumerator(IUnknown* outer, std::vector<Item> items, std::size_t position = 0)
        : ComObject<Implements<Interface>>(outer), m_items(std::move(items)), m_position(position) {}

    HRESULT Next(ULONG count, Element* out, ULONG* fetched) override {
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        while (n < count && m_position < m_items.size()) out[n++] = Out(m_items[m_position++]);
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        const std::size_t left = m_items.size() - m_position;
        m_position += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(Interface** copy) override {
        if (!copy) return E_POINTER;
        return CreateObject<Enumerator>(nullptr, Interface::kIid, reinterpret_cast<void**>(copy), m_items, m_position);
    }

private:
    std::vector<Item> m_items;
    std::size_t m_position;
};

using ConnectionItem = std::pair<ComPtr<IUnknown>, std::uint32_t>;
CONNECTDATA OutConnection(const ConnectionItem& item) {
    if (item.first) item.first->AddRef();
    return CONNECTDATA{item.first.Get(), item.second};
}
using ConnectionEnumerator = Enumerator<IEnumConnections, ConnectionItem, CONNECTDATA, OutConnection>;

IConnectionPoint* OutPoint(const ComPtr<IConnectionPoint>& point) {
    point->AddRef();
    return point.Get();
}
using PointEnumerator = Enumerator<IEnumConnectionPoints, ComPtr<IConnectionPoint>, IConnectionPoint*, OutPoint>;

template <class E, class Interface, class Items>
HRESULT HandOut(Items items, Interface** out) {
    if (!out) return E_POINTER;
    return CreateObject<E>(nullptr, Interface::kIid, reinterpret_cast<void**>(out), std::move(items));
}

}  // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, REFIID eventIid, std::size_t maxConnections)
    : m_container(container), m_eventIid(eventIid), m_max(maxConnections) {}

ConnectionPoint::~ConnectionPoint() = default;

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IConnectionPoint) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

ULONG ConnectionPoint::AddRef() { return m_container->AddRef(); }

ULONG ConnectionPoint::Release() { return m_container->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = m_eventIid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = m_container;
    m_container->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    if (m_sinks.size() >= m_max) return CONNECT_E_ADVISELIMIT;
    void* events = nullptr;
    if (FAILED(sink->QueryInterface(m_eventIid, &events)) || !events) return CONNECT_E_CANNOTCONNECT;
    // Event interfaces are dispatch interfaces, so the pointer is an IDispatch.
    m_sinks.push_back(Sink{m_nextCookie, ComPtr<IDispatch>::Attach(static_cast<IDispatch*>(events))});
    *cookie = m_nextCookie++;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(std::uint32_t cookie) {
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->cookie == cookie) {
            ComPtr<IDispatch> released = std::move(it->sink);  // released after the erase
            m_sinks.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
    std::vector<ConnectionItem> items;
    for (const Sink& s : m_sinks) items.emplace_back(ComPtr<IUnknown>(s.sink.Get()), s.cookie);
    return HandOut<ConnectionEnumerator>(std::move(items), connections);
}

HRESULT ConnectionPoint::Fire(DISPID id, std::span<const VARIANT> args) {
    std::vector<ComPtr<IDispatch>> sinks;
    for (const Sink& s : m_sinks) sinks.push_back(s.sink);
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    HRESULT result = S_OK;
    for (const ComPtr<IDispatch>& sink : sinks) {
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                          static_cast<unsigned int>(reversed.size()), 0};
        const HRESULT hr = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                        nullptr);
        if (FAILED(hr)) result = hr;
    }
    return result;
}

void ConnectionPoint::UnadviseAll() {
    std::vector<Sink> sinks;
    sinks.swap(m_sinks);
}

ConnectionPointList::ConnectionPointList(IConnectionPointContainer* container) : m_container(container) {}

ConnectionPointList::~ConnectionPointList() = default;

ConnectionPoint& ConnectionPointList::Add(REFIID eventIid, std::size_t maxConnections) {
    if (ConnectionPoint* existing = Find(eventIid)) return *existing;
    m_points.push_back(std::make_unique<ConnectionPoint>(m_container, eventIid, maxConnections));
    return *m_points.back();
}

ConnectionPoint* ConnectionPointList::Find(REFIID eventIid) {
    for (const auto& p : m_points)
        if (p->EventIid() == eventIid) return p.get();
    return nullptr;
}

HRESULT ConnectionPointList::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    ConnectionPoint* found = Find(iid);
    *point = found;
    if (!found) return CONNECT_E_NOCONNECTION;
    found->AddRef();
    return S_OK;
}

HRESULT ConnectionPointList::EnumConnectionPoints(IEnumConnectionPoints** points) {
    std::vector<ComPtr<IConnectionPoint>> items;
    for (const auto& p : m_points) items.emplace_back(p.get());
    return HandOut<PointEnumerator>(std::move(items), points);
}

void ConnectionPointList::UnadviseAll() {
    for (const auto& p : m_points) p->UnadviseAll();
}

}  // namespace platform::com
