// SPDX-License-Identifier: MIT
#include "settling_value.h"

#include <cmath>

// Moves a value along an exponential curve: Aim takes At's result as the new starting point before
// it overwrites the target, time and constant that At reads.
void SettlingValue::Aim(double target, double seconds, double tauSeconds) {
    if (target == to_ && tauSeconds == tau_)
        return;
    from_ = At(seconds);
    to_ = target;
    since_ = seconds;
    tau_ = tauSeconds;
}

double SettlingValue::At(double seconds) const {
    if (tau_ <= 0 || seconds <= since_)
        return tau_ <= 0 ? to_ : from_;
    return to_ + (from_ - to_) * std::exp(-(seconds - since_) / tau_);
}
