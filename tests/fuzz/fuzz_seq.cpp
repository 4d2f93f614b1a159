// TD-3 binary patterns: the target changes only when the reader says it
// imported, then with a playable length; it never reads past the input.
#include "tests/fuzz/FuzzImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kov3fuzz::checkTargetReader(kov3::importSeq, data, size);
    return 0;
}
