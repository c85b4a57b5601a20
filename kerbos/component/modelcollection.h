// What ModelAtoms and ModelBonds have in common: an ordered list of model items (modelAtom,
// modelBond) taken from and handed out as their component objects (IModelAtom, IModelBond),
// with the metric that turns their orthogonal positions into fractional ones.
//
// Conventions:
//  - Indices are 0-based; an index outside the list is refused with E_INVALIDARG ("Atom index 5
//    is outside 0..3 - 1").
//  - Items are copied in and out by value: an object added later changes nothing in the list,
//    and an item handed out is a new object.
//  - The messages name the item as the members do (Names): "FillAtom needs a model atom to
//    fill"; an object that is not an item, given to Add, is also shown in a warning box titled
//    "ModelAtoms::AddAtom" (kerbos::LibraryMessage).
//  - Every member but Count and Clear runs in the class's ErrorOrigin::Guard.
//  - Result pointers arrive checked: the class's members pass them to ErrorOrigin::Results first.
#ifndef KERBOS_COMPONENT_MODELCOLLECTION_H
#define KERBOS_COMPONENT_MODELCOLLECTION_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kerbos/component/classsupport.h"
#include "kerbos/component/modelobjects.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/ireplication.h"
#include "kerbos/model/modeltypes.h"
#include "platform/com/com.h"

namespace kerbos::component {

template <class Item, class ItemInterface>
class ModelCollection {
public:
    struct Names {
        const char* noun;       // as the members spell it: "Atom" (FillAtom, AtomInReplicationVolume)
        const char* lowerNoun;  // within a sentence: "atom"
        const char* owner;      // the class, for the warning box title: "ModelAtoms"
    };

    ModelCollection(const ErrorOrigin& errors, Names names) : m_Errors(errors), m_Names(names) {}

    std::vector<Item>& Items() { return m_Items; }
    matrix& Metric() { return m_Metric; }

    HRESULT Count(LONG* count) const {
        *count = static_cast<LONG>(m_Items.size());
        return S_OK;
    }

    HRESULT Clear() {
        m_Items.clear();
        return S_OK;
    }

    HRESULT CheckIndex(LONG index) const {
        if (index >= 0 && static_cast<std::size_t>(index) < m_Items.size()) return S_OK;
        return m_Errors.Refuse(std::string(m_Names.noun) + " index " + std::to_string(index) + " is outside 0.." +
                               std::to_string(m_Items.size()) + " - 1");
    }

    HRESULT GetMetric(VARIANT* metric) const {
        return m_Errors.Guard([&]() -> HRESULT { return PackMatrix(m_Metric, metric); });
    }

    HRESULT PutMetric(const VARIANT& metric) {
        return m_Errors.Guard([&]() -> HRESULT {
            matrix m;
            if (FAILED(MatrixFromVariant(metric, m)))
                return m_Errors.Refuse("Metric needs an array of 9 numbers (row-major)");
            m_Metric = m;
            return S_OK;
        });
    }

    // Appends the item of object; read(ItemInterface&, Item&) takes its values (an HRESULT).
    template <class Read>
    HRESULT Add(IUnknown* object, Read&& read) {
        return m_Errors.Guard([&]() -> HRESULT {
            platform::com::ComPtr<ItemInterface> source;
            const HRESULT hr = object ? object->QueryInterface(ItemInterface::kIid, source.PutVoid()) : E_POINTER;
            if (FAILED(hr)) {
                const std::string text = std::string("The object given is not a model ") + m_Names.lowerNoun + " (" +
                                         ErrorText(hr) + ")";
                LibraryMessage(std::string(m_Names.owner) + "::Add" + m_Names.noun, text);
                return m_Errors.Refuse(text, hr);
            }
            Item item;
            if (const HRESULT readHr = read(*source, item); FAILED(readHr)) return readHr;
            m_Items.push_back(std::move(item));
            return S_OK;
        });
    }

    // Writes item index into object; fill(const Item&, ItemInterface&) does the writing.
    template <class Fill>
    HRESULT FillItem(LONG index, IUnknown* object, Fill&& fill) {
        return m_Errors.Guard([&]() -> HRESULT {
            if (const HRESULT hr = CheckIndex(index); FAILED(hr)) return hr;
            platform::com::ComPtr<ItemInterface> target;
            if (!object || FAILED(object->QueryInterface(ItemInterface::kIid, target.PutVoid())))
                return m_Errors.Refuse(std::string("Fill") + m_Names.noun + " needs a model " + m_Names.lowerNoun +
                                       " to fill");
            return fill(m_Items[static_cast<std::size_t>(index)], *target);
        });
    }

    // A new object of item index in *out; make(const Item&, ItemInterface**) creates it.
    template <class Make>
    HRESULT GetItem(LONG index, IUnknown** out, Make&& make) {
        return m_Errors.Guard([&]() -> HRESULT {
            *out = nullptr;
            if (const HRESULT hr = CheckIndex(index); FAILED(hr)) return hr;
            ItemInterface* copy = nullptr;
            if (const HRESULT hr = make(m_Items[static_cast<std::size_t>(index)], &copy); FAILED(hr)) return hr;
            *out = copy;
            return S_OK;
        });
    }

    // Whether the item object lies in the replication volume (*inside 1 or 0);
    // test(ItemInterface&, IReplication&, LONG* inside) decides, with the metric at hand.
    template <class Test>
    HRESULT InReplicationVolume(IUnknown* object, IUnknown* replication, LONG* inside, Test&& test) {
        return m_Errors.Guard([&]() -> HRESULT {
            *inside = 0;
            platform::com::ComPtr<ItemInterface> source;
            platform::com::ComPtr<IReplication> volume;
            const std::string member = std::string(m_Names.noun) + "InReplicationVolume";
            if (!object || FAILED(object->QueryInterface(ItemInterface::kIid, source.PutVoid())))
                return m_Errors.Refuse(member + " needs a model " + m_Names.lowerNoun);
            if (!replication || FAILED(replication->QueryInterface(IReplication::kIid, volume.PutVoid())))
                return m_Errors.Refuse(member + " needs a replication volume");
            return test(*source, *volume, inside);
        });
    }

private:
    ErrorOrigin m_Errors;
    Names m_Names;
    std::vector<Item> m_Items;
    matrix m_Metric;
};

}  // namespace kerbos::component

#endif
