// SPDX-License-Identifier: MIT
// A value that approaches its target exponentially after each change of
// target, as a pH electrode's reading does in a new solution.
#pragma once

class SettlingValue {
  public:
    // Shows value at once, from second 0.
    explicit SettlingValue(double value) : from_(value), to_(value) {}

    // From the second given, heads for target from where it is then, with
    // the time constant tauSeconds (0: at once).
    void Aim(double target, double seconds, double tauSeconds);

    // What it shows at the second given, not before the last Aim.
    double At(double seconds) const;

  private:
    double from_;
    double to_;
    double since_ = 0;
    double tau_ = 0;
};
