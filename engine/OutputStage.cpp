#include "engine/OutputStage.h"

namespace kov3 {

void OutputStage::process(float* left, float* right, int numSamples)
{
    if (right == nullptr)
        return;
    for (int i = 0; i < numSamples; ++i)
        right[i] = left[i];
}

}
