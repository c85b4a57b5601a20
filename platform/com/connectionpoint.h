// Outgoing events: connection points and their container.
//
// Conventions:
//  - An object with events answers IConnectionPointContainer; FindConnectionPoint(eventIid)
//    gives the connection point of one event interface (CONNECT_E_NOCONNECTION when it has
//    none). A client Advises its sink there and receives a cookie (1, 2, ...) that Unadvise
//    takes back; a cookie that is not advised gives CONNECT_E_NOCONNECTION.
//  - Event interfaces are dispatch interfaces: the source calls each sink's IDispatch::Invoke
//    with the event's dispatch identifier. Advise queries the sink for the event interface and
//    gives CONNECT_E_CANNOTCONNECT when it does not answer it.
//  - Enumerators (IEnumConnections, IEnumConnectionPoints) work on a snapshot taken when they
//    are created; Next hands out references the caller releases.
//
// platform::com::ConnectionPoint implements one connection point as a member of its object:
// its lifetime and reference count are the object's (AddRef/Release go to the container).
// platform::com::ConnectionPointList is the container side; an object forwards its two
// IConnectionPointContainer methods to it.
#ifndef PLATFORM_COM_CONNECTIONPOINT_H
#define PLATFORM_COM_CONNECTIONPOINT_H

#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/platform_export.h"

struct IConnectionPointContainer;

struct CONNECTDATA {
    IUnknown* pUnk;
    std::uint32_t dwCookie;
};

struct IEnumConnections : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{B196B287-BAB4-101A-B69C-00AA00341D07}");

    // S_OK when count entries were returned, S_FALSE when fewer.
    virtual HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** copy) = 0;

protected:
    ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");

    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{B196B285-BAB4-101A-B69C-00AA00341D07}");

    virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");

    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

inline constexpr IID IID_IConnectionPointContainer = IConnectionPointContainer::kIid;
inline constexpr IID IID_IConnectionPoint = IConnectionPoint::kIid;
inline constexpr IID IID_IEnumConnections = IEnumConnections::kIid;
inline constexpr IID IID_IEnumConnectionPoints = IEnumConnectionPoints::kIid;

namespace platform::com {

class PLATFORM_API ConnectionPoint final : public IConnectionPoint {
public:
    // container: the owning object (not referenced: the point lives inside it). maxConnections
    // beyond which Advise gives CONNECT_E_ADVISELIMIT.
    ConnectionPoint(IConnectionPointContainer* container, REFIID eventIid,
                    std::size_t maxConnections = std::numeric_limits<std::size_t>::max());
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;

    const IID& EventIid() const { return m_eventIid; }
    std::size_t ConnectionCount() const { return m_sinks.size(); }
    // Calls event id on every advised sink (in the order they were advised), with args in
    // declaration order (first argument first; they are reversed for Invoke). Sinks advised or
    // unadvised during the call do not change who is called this time. S_OK when every sink
    // succeeded, otherwise the last failure (the remaining sinks are still called).
    HRESULT Fire(DISPID id, std::span<const VARIANT> args = {});
    // Releases every sink (for an object that is going away).
    void UnadviseAll();

private:
    struct Sink {
        std::uint32_t cookie;
        ComPtr<IDispatch> sink;  // the sink's event interface, a dispatch interface
    };
    IConnectionPointContainer* m_container;
    IID m_eventIid;
    std::size_t m_max;
    std::uint32_t m_nextCookie = 1;
    std::vector<Sink> m_sinks;
};

class PLATFORM_API ConnectionPointList {
public:
    explicit ConnectionPointList(IConnectionPointContainer* container);
    ~ConnectionPointList();
    ConnectionPointList(const ConnectionPointList&) = delete;
    ConnectionPointList& operator=(const ConnectionPointList&) = delete;

    // Adds the connection point of an event interface (once per interface).
    ConnectionPoint& Add(REFIID eventIid, std::size_t maxConnections = std::numeric_limits<std::size_t>::max());
    ConnectionPoint* Find(REFIID eventIid);

    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point);
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points);
    void UnadviseAll();

private:
    IConnectionPointContainer* m_container;
    std::vector<std::unique_ptr<ConnectionPoint>> m_points;
};

}  // namespace platform::com

#endif
