#pragma once
#include <cstddef>

namespace kov3 {

// Why a document was refused before it reached the XML parser.
enum class XmlShape
{
    fine,
    tooDeep,      // elements nested deeper than the caller allows
    foreignMarkup // a DTD, or an entity other than the five predefined ones and character references
};

// Walks XML text once without building anything and tells whether the
// framework's parser may be given it. That parser recurses once per level
// of nesting, so thirty thousand nested elements (90 KB) overflow a host
// thread's stack; and a DTD's entities can expand into further elements.
// The states and files we write nest a few levels and use only the
// predefined entities, so anything beyond is refused. The walk counts a
// level for every start tag the parser could descend into, so it never
// reports less nesting than the parser would reach.
XmlShape checkXmlShape(const char* text, std::size_t length, int maxDepth);

}
