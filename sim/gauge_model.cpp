#include "sim/gauge_model.h"

#include "buslink/big_endian.h"

float GaugeModel::coefficient(std::uint8_t number) const {
    const auto it = coefficients.find(number);
    return it == coefficients.end() ? 0.0F : SingleFromBits(it->second);
}

void GaugeModel::setCoefficient(std::uint8_t number, float value) {
    coefficients[number] = SingleBits(value);
}
