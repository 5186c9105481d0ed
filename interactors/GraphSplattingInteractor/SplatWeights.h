#ifndef SPLATWEIGHTS_H
#define SPLATWEIGHTS_H

// The weight an element counts with in the density: the value of a numeric property.

#include <corvena/Graph.h>
#include <corvena/Property.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace cvn {

/// Whether a property can weigh the count: double or integer values.
inline bool isNumericProperty(const PropertyInterface &p) {
    return std::strcmp(p.getTypename(), "double") == 0 ||
           std::strcmp(p.getTypename(), "integer") == 0;
}

template <class Element> double rawWeight(const PropertyInterface &p, Element e) {
    if (const auto *d = dynamic_cast<const DoubleProperty *>(&p)) {
        if constexpr (std::is_same_v<Element, edge>)
            return d->getEdgeValue(e);
        else
            return d->getNodeValue(e);
    }
    if (const auto *i = dynamic_cast<const IntegerProperty *>(&p)) {
        if constexpr (std::is_same_v<Element, edge>)
            return i->getEdgeValue(e);
        else
            return i->getNodeValue(e);
    }
    return 1.0;
}

/// Why a weight cannot count: the density is a sum of single-precision weights of 0 or more.
enum class WeightFault { None, Negative, NotANumber, Infinite, AboveFloat, Kinds };

inline WeightFault weightFault(double w) {
    if (std::isnan(w))
        return WeightFault::NotANumber;
    if (w < 0.0)
        return WeightFault::Negative;
    if (std::isinf(w))
        return WeightFault::Infinite;
    return w > double(FLT_MAX) ? WeightFault::AboveFloat : WeightFault::None;
}

/// Only finite weights of 0 up to the largest float count; the others are taken as 0 (the
/// element is left out), which the renderer reports once with their number and kind.
inline bool countableWeight(double w) {
    return weightFault(w) == WeightFault::None;
}

template <class Element> float elementWeight(const PropertyInterface &p, Element e) {
    const double w = rawWeight(p, e);
    return countableWeight(w) ? static_cast<float>(w) : 0.f;
}

} // namespace cvn

#endif
