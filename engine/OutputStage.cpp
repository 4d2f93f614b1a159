#include "engine/OutputStage.h"

namespace kov3 {

void OutputStage::process(float* left, float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Squared volume: the knob's travel follows perceived loudness.
        const double v = smoothedVolume.move(volume, 0.1);
        double out = left[i] * v * v;
        if (outputClipping)
            out = out > 0.99 ? 0.99 : (out < -0.99 ? -0.99 : out);
        left[i] = static_cast<float>(out);
    }
    if (right == nullptr)
        return;
    for (int i = 0; i < numSamples; ++i)
        right[i] = left[i];
}

}
