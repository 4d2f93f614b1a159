/*
 * Computes the rate-only coefficients of the 2013 laws and runs the click generator. prepare turns
 * each per-44.1-kHz-sample factor f into 1 - f^ts, so a one-pole move keeps its time constant at
 * any rate, and scales the linear steps by ts.
 */
#include "engine/Laws2013.h"

#include <cstdlib>

namespace kov3 {

void Laws2013Rate::prepare(float ts) noexcept
{
    timeScale = ts;
    const double t = ts;

    // Example: at ts = 0.5 (88.2 kHz), 1 - 0.9^0.5 ≈ 0.0513, so two samples cover what one 0.1
    // step does at 44.1 kHz.
    glideJump = 1.0 - std::pow(static_cast<double>(0.9f), t);
    glideSlide = 1.0 - std::pow(1.0 - slideRate, t);
    glideDefectSlide = 1.0 - std::pow(1.0 - defectSlideRate, t);
    sustainFollow = 1.0 - std::pow(static_cast<double>(0.9f), t);
    decayBendFall = 1.0 - std::pow(0.9999750000006316, t);
    gateRise = 1.0 - std::pow(static_cast<double>(0.9995f), t);
    gateFall = 1.0 - std::pow(static_cast<double>(0.99988f), t);
    accentHoldRelease = 1.0 - std::pow(0.9997570000123233, t);
    accentChargeEarly = 1.0 - std::pow(1.0 - accentChargeEarlyRate, t);
    accentChargeLate = 1.0 - std::pow(1.0 - accentChargeLateRate, t);
    accentChargeDefect = 1.0 - std::pow(0.10000002384185791, t);
    vcaAccentFollow = 1.0 - std::pow(1.0 - static_cast<double>(0.00975f), t);
    vcaGainFollow = 1.0 - std::pow(static_cast<double>(0.99f), t);
    clickLevelFall = 1.0 - std::pow(static_cast<double>(0.99f), t);
    clickNoiseFollow = 1.0 - std::pow(2.0, -t);

    // Linear ramps scale with ts, so they drop by the same amount per second.
    sustainStep = 1e-7f * ts;
    bumpSlowStep = 3.5e-05f * ts;
    bumpFastStep = 0.001f * ts;
    vcaAttackStep = 0.001f * ts;
    vcaAccentStep = 0.003f * ts;
}

double ClickGenerator::process(bool trigger, const Laws2013Rate& rate, CRandom& random) noexcept
{
    // A trigger replaces the level with a fresh draw in [0, 1).
    if (trigger)
        level.y = (random.next() % 32767) / 32767.0;
    else
        level.move(0.0, rate.clickLevelFall);

    const double n2 = 2.0 * ((random.next() % 32767) / 32767.0 - 0.5);
    noise.move(n2, rate.clickNoiseFollow);
    // Subtracting the low-passed copy high-passes the noise.
    return (n2 - noise.y) * level.y * 0.005;
}

} // namespace kov3
