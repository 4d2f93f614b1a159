// The walk that decides whether text may reach the XML parser: any bytes,
// of any length, without reading outside them (the sanitizers watch), and
// a limit that passes a text passes it at every higher limit too.
#include "files/XmlGuard.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const kov3::XmlShape tight = kov3::checkXmlShape(text, size, 3);
    const kov3::XmlShape loose = kov3::checkXmlShape(text, size, 8);
    if (tight == kov3::XmlShape::fine && loose != kov3::XmlShape::fine)
        std::abort();
    if (tight == kov3::XmlShape::foreignMarkup && loose == kov3::XmlShape::fine)
        std::abort();
    return 0;
}
