#pragma once

namespace kov3 {

// Constants of the classic models. Decay and glide times are seconds to
// fall to 10 %. Some loops rewrite some of them every sample (the fields
// marked "rewritten"), so a model change may start from another model's
// last values until the next engine reset restores these.
struct ModelConstants
{
    float mixLow = 0.28f;           // cutoff mix at low cutoff (rewritten by modes 0 and 8)
    float mixHigh = 0.64f;          // cutoff mix at high cutoff (rewritten by modes 0 and 8)
    float depthLow = 0.14f;         // envelope depth without, ...
    float depthHigh = 0.65f;        // ... and with full envelope modulation
    float accentWeight = 0.255f;    // accent share of the control voltage (rewritten by modes 2, 0, 8)
    float accentVcaGain = 2.4f;     // accent share of the VCA (rewritten by modes 2, 0, 8)
    float shortDecayTime = 0.19f;   // filter envelope at decay 0 ...
    float longDecayTime = 2.6f;     // ... and at decay 1
    float accentDecayTime = 0.2f;   // filter envelope of accented notes
    float slowEnvTime = 5.0f;       // slow VCA envelope of modes 0 and 8
    float accentSweepFactor = 0.42f;
    float glideTime = 0.0653f;      // slide of modes 0 and 8
    float vcaAttackPlain = 0.014f;  // VCA attack without clicks
    float vcaRelease = 0.018f;
    float vcaAttack = 0.014f;       // the attack in use (the segment start stores it)
};

} // namespace kov3
