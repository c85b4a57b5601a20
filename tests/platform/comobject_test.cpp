// ComObject: the interface list answers queries, the count is atomic and the module counts the
// object; and the runtime's own small objects (error object, enumerators, type information)
// that are built on it answer exactly their interfaces. Aggregation is covered for ComObjectBase
// in object_test.cpp and for a ComObject class by the crystal component's tests.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/com.h"

namespace {

using namespace platform::com;

struct IShape : IUnknown {
    static constexpr IID kIid = MakeGuid("{7E0C41A2-93B5-4C1D-8F26-5A9B3D7E1C01}");
    virtual LONG Corners() = 0;

protected:
    ~IShape() = default;
};

struct ISquare : IShape {
    static constexpr IID kIid = MakeGuid("{7E0C41A2-93B5-4C1D-8F26-5A9B3D7E1C02}");
    virtual LONG Side() = 0;

protected:
    ~ISquare() = default;
};

struct IColoured : IUnknown {
    static constexpr IID kIid = MakeGuid("{7E0C41A2-93B5-4C1D-8F26-5A9B3D7E1C03}");
    virtual LONG Colour() = 0;

protected:
    ~IColoured() = default;
};

constexpr IID kUnlisted = MakeGuid("{7E0C41A2-93B5-4C1D-8F26-5A9B3D7E1C04}");

int g_squaresAlive = 0;

class Square final : public ComObject<Implements<ISquare, IShape>, Implements<IColoured>> {
public:
    Square(IUnknown* outer, ModuleCounter* module) : ComObject(outer, module) { ++g_squaresAlive; }
    ~Square() override { --g_squaresAlive; }
    LONG Corners() override { return 4; }
    LONG Side() override { return 3; }
    LONG Colour() override { return 0x0000FF; }
};

TEST(ComObject, AnswersTheIdentifiersOfItsListWithTheRightInterface) {
    ModuleCounter module;
    ComPtr<IUnknown> identity;
    ASSERT_EQ(CreateObject<Square>(nullptr, IID_IUnknown, identity.PutVoid(), &module), S_OK);

    // Each answer is the interface it names: a call through it reaches that interface's method.
    ComPtr<ISquare> square;
    ComPtr<IShape> shape;
    ComPtr<IColoured> coloured;
    ASSERT_EQ(identity.As(square), S_OK);
    ASSERT_EQ(identity.As(shape), S_OK);
    ASSERT_EQ(square.As(coloured), S_OK);
    EXPECT_EQ(square->Side(), 3);
    EXPECT_EQ(shape->Corners(), 4);
    EXPECT_EQ(coloured->Colour(), 0x0000FF);
    EXPECT_EQ(static_cast<IShape*>(square.Get()), shape.Get());  // the parent is the same pointer

    // One identity from every interface.
    for (IUnknown* from : {static_cast<IUnknown*>(square.Get()), static_cast<IUnknown*>(coloured.Get())}) {
        ComPtr<IUnknown> again;
        ASSERT_EQ(from->QueryInterface(IID_IUnknown, again.PutVoid()), S_OK);
        EXPECT_EQ(again, identity);
    }

    void* none = &none;
    EXPECT_EQ(coloured->QueryInterface(kUnlisted, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(coloured->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(coloured->QueryInterface(ISquare::kIid, nullptr), E_POINTER);
    EXPECT_EQ(module.Count(), 1);
}

TEST(ComObject, CountsAtomicallyAndGoesWithTheLastRelease) {
    ModuleCounter module;
    ISquare* square = nullptr;
    ASSERT_EQ(CreateObject<Square>(nullptr, ISquare::kIid, reinterpret_cast<void**>(&square), &module), S_OK);
    EXPECT_EQ(module.Count(), 1);
    EXPECT_EQ(square->AddRef(), 2u);
    EXPECT_EQ(square->Release(), 1u);

    // References taken and given back from several threads at once through two interfaces.
    IColoured* coloured = nullptr;
    ASSERT_EQ(square->QueryInterface(IColoured::kIid, reinterpret_cast<void**>(&coloured)), S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([square, coloured, t] {
            IUnknown* through = t % 2 ? static_cast<IUnknown*>(square) : static_cast<IUnknown*>(coloured);
            for (int n = 0; n < 20000; ++n) {
                through->AddRef();
                through->Release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(coloured->Release(), 1u);

    EXPECT_EQ(g_squaresAlive, 1);
    EXPECT_EQ(square->Release(), 0u);
    EXPECT_EQ(g_squaresAlive, 0);
    EXPECT_EQ(module.Count(), 0);
}

// A container on the stack for the connection points the enumerators list.
class Container final : public IConnectionPointContainer {
public:
    HRESULT QueryInterface(REFIID, void** object) override { return *object = nullptr, E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override { return list.EnumConnectionPoints(points); }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        return list.FindConnectionPoint(iid, point);
    }
    ULONG refs = 1;
    ConnectionPointList list{this};
};

// Every identifier in answered gives a pointer with one identity; every one in refused gives
// E_NOINTERFACE; AddRef and Release count from the one reference the object was handed out with.
void ExpectAnswers(IUnknown* object, std::initializer_list<IID> answered, std::initializer_list<IID> refused) {
    ComPtr<IUnknown> identity;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    for (const IID& iid : answered) {
        ComPtr<IUnknown> answer;
        ASSERT_EQ(object->QueryInterface(iid, answer.PutVoid()), S_OK);
        EXPECT_TRUE(SameObject(answer.Get(), identity.Get()));
    }
    for (const IID& iid : refused) {
        void* none = &none;
        EXPECT_EQ(object->QueryInterface(iid, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
    }
    identity.Reset();
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
}

TEST(ComObject, TheRuntimesOwnObjectsAnswerTheirInterfaces) {
    ComPtr<ICreateErrorInfo> error;
    ASSERT_EQ(CreateErrorInfo(error.Put()), S_OK);
    ExpectAnswers(error.Get(), {IID_IErrorInfo, IID_ICreateErrorInfo}, {IID_IDispatch, IID_ISupportErrorInfo});

    const InterfaceInfo described{kUnlisted, "IDescribed", true, "IDispatch", {}};
    const DispatchInterface dispatch(described);
    ComPtr<ITypeInfo> typeInfo;
    ASSERT_EQ(dispatch.GetTypeInfo(0, 0, typeInfo.Put()), S_OK);
    ExpectAnswers(typeInfo.Get(), {IID_ITypeInfo}, {IID_IDispatch, IID_IErrorInfo});

    Container container;
    ConnectionPoint& point = container.list.Add(kUnlisted);
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container.EnumConnectionPoints(points.Put()), S_OK);
    ExpectAnswers(points.Get(), {IID_IEnumConnectionPoints}, {IID_IEnumConnections, IID_IConnectionPoint});
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(point.EnumConnections(connections.Put()), S_OK);
    ExpectAnswers(connections.Get(), {IID_IEnumConnections}, {IID_IEnumConnectionPoints});
    EXPECT_EQ(points->QueryInterface(IID_IEnumConnectionPoints, nullptr), E_POINTER);
}

TEST(ComObject, AnEnumeratorsCloneContinuesFromItsPositionOnItsOwn) {
    constexpr IID kFirst = MakeGuid("{7E0C41A2-93B5-4C1D-8F26-5A9B3D7E1C11}");
    constexpr IID kSecond = MakeGuid("{7E0C41A2-93B5-4C1D-8F26-5A9B3D7E1C12}");
    Container container;
    container.list.Add(kFirst);
    container.list.Add(kSecond);
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container.EnumConnectionPoints(points.Put()), S_OK);
    IConnectionPoint* found = nullptr;
    ASSERT_EQ(points->Next(1, &found, nullptr), S_OK);
    found->Release();

    ComPtr<IEnumConnectionPoints> clone;
    ASSERT_EQ(points->Clone(clone.Put()), S_OK);
    EXPECT_NE(clone.Get(), points.Get());
    EXPECT_EQ(points->Clone(nullptr), E_POINTER);
    ASSERT_EQ(clone->Next(1, &found, nullptr), S_OK);
    IID iid{};
    found->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, kSecond);
    found->Release();
    EXPECT_EQ(clone->Next(1, &found, nullptr), S_FALSE);

    // The original has not moved, and the two count apart.
    ASSERT_EQ(points->Next(1, &found, nullptr), S_OK);
    found->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, kSecond);
    found->Release();
    EXPECT_EQ(clone->AddRef(), 2u);
    EXPECT_EQ(clone->Release(), 1u);
    clone.Reset();
    points.Reset();
    EXPECT_EQ(container.refs, 1u);  // the snapshots let the points go
}

}  // namespace
