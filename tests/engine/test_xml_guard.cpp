/*
 * Checks checkXmlShape, which classifies a text as fine, nested too deep for a limit, or carrying
 * foreign markup such as a DTD, an undefined entity or a bare ampersand. shapeOf applies a limit
 * of 3 by default, and nested builds depth-many open tags followed by as many close tags, so
 * nested(2) is "<a><a></a></a>".
 */
#include "files/XmlGuard.h"
#include <gtest/gtest.h>
#include <string>

using kov3::XmlShape;

namespace {

XmlShape shapeOf(const std::string& text, int limit = 3)
{
    return kov3::checkXmlShape(text.data(), text.size(), limit);
}

std::string nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

}

TEST(XmlGuard, CountsEveryLevelTheParserCouldEnter)
{
    struct Case { const char* name; std::string text; XmlShape want; };
    // With a limit of 3, four open levels are too deep. Self-closed tags add no lasting level, and
    // markup inside quotes, comments, PIs or CDATA is not counted. Input cut off mid-tag and empty
    // input still count as fine.
    const Case cases[] = {
        { "a state's own shape", "<?xml version=\"1.0\"?>\n<R a=\"1\"><p0 length=\"16\"><step0 pitch=\"3\"/></p0><M cc0=\"-1\"/></R>",
          XmlShape::fine },
        { "one level too many", "<R><p><s><x/></s></p></R>", XmlShape::tooDeep },
        { "self-closed siblings do not add up", "<R><p/><p/><p/><p><s/><s/></p></R>", XmlShape::fine },
        { "thirty thousand levels", nested(30000), XmlShape::tooDeep },
        { "'>' and '/' inside quoted values", "<R a=\"x/>\" b='>'><p c=\"/\"><s/></p></R>", XmlShape::fine },
        { "a quoted '/>' does not close", "<R><p a=\"/>\"><s><x/></s></p></R>", XmlShape::tooDeep },
        { "tags inside a comment, PI or CDATA are text", "<R><!-- <a><a><a><a> --><?x <a><a><a> ?><![CDATA[<a><a><a><a>]]></R>",
          XmlShape::fine },
        { "stray end tags do not buy depth", "<R></x></x></x><a><b><c><d/></c></b></a></R>", XmlShape::tooDeep },
        { "predefined entities and character references", "<R a=\"&amp;&lt;&gt;&quot;&apos;&#60;&#x3C;\">&amp;</R>",
          XmlShape::fine },
        { "a DTD", "<!DOCTYPE R [<!ENTITY e \"<a>\">]><R>&e;</R>", XmlShape::foreignMarkup },
        { "an entity of a DTD elsewhere", "<R>&e;</R>", XmlShape::foreignMarkup },
        { "an entity inside a value", "<R a=\"&e;\"/>", XmlShape::foreignMarkup },
        { "a bare ampersand", "<R>fish & chips</R>", XmlShape::foreignMarkup },
        { "an endless character reference", "<R>&#" + std::string(1000, '1') + ";</R>", XmlShape::foreignMarkup },
        { "cut inside a tag", "<R><p a=\"", XmlShape::fine },
        { "cut inside a comment", "<R><!-- <a><a><a><a>", XmlShape::fine },
        { "empty", "", XmlShape::fine },
    };
    for (const auto& c : cases)
        EXPECT_EQ(shapeOf(c.text), c.want) << c.name;
}
