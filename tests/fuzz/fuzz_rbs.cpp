// ReBirth songs, nested big-endian chunks with up to two 303 units: the
// reader writes only the slots it reports, each with a playable length, and
// never reads past the input.
#include "tests/fuzz/FuzzImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kov3fuzz::checkBankReader(kov3::importRbsSong, data, size);
    return 0;
}
