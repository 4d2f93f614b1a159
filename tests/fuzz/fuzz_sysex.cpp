// MIDI Tuning Standard messages: no input may leave a note without a finite,
// positive frequency or give the tuning a name outside 7-bit text.
#include "files/MtsClient.h"
#include "tests/fuzz/FuzzTempFile.h"

#include <cmath>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kov3;
    using kov3fuzz::require;

    MtsClient client(nullptr);
    client.parseMidiSysex(data, static_cast<int>(size));
    // The same bytes once more inside a universal tuning frame, so the
    // fuzzer reaches the message forms without guessing the header.
    std::vector<unsigned char> framed = { 0xF0, 0x7E, 0x7F, 0x08 };
    framed.insert(framed.end(), data, data + size);
    framed.push_back(0xF7);
    client.parseMidiSysex(framed.data(), static_cast<int>(framed.size()));

    for (int n = 0; n < 128; ++n)
    {
        const double hz = client.noteToFrequency(n, 0);
        require(std::isfinite(hz) && hz > 0.0);
    }
    const std::string name = client.scaleName();
    require(name.size() <= 16);
    for (unsigned char c : name)
        require(c < 0x80);
    return 0;
}
