#include "files/XmlGuard.h"
#include <cstring>
#include <initializer_list>

namespace kov3 {

namespace {

bool startsWith(const char* p, const char* end, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// Position just past `terminator`, or null when the text ends first.
const char* skipPast(const char* p, const char* end, const char* terminator)
{
    const std::size_t n = std::strlen(terminator);
    for (; static_cast<std::size_t>(end - p) >= n; ++p)
        if (std::memcmp(p, terminator, n) == 0)
            return p + n;
    return nullptr;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// `p` is at '&': the length of a predefined entity or character reference
// there, or 0 for anything else.
std::size_t entityLength(const char* p, const char* end)
{
    for (const char* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (startsWith(p, end, name))
            return std::strlen(name);
    const char* q = p + 1;
    if (q >= end || *q != '#')
        return 0;
    ++q;
    const bool hex = q < end && (*q == 'x' || *q == 'X');
    if (hex)
        ++q;
    const char* digits = q;
    while (q < end && (hex ? isHexDigit(*q) : isDigit(*q)) && q - digits < 10)
        ++q;
    if (q == digits || q >= end || *q != ';')
        return 0;
    return static_cast<std::size_t>(q + 1 - p);
}

}

XmlShape checkXmlShape(const char* text, std::size_t length, int maxDepth)
{
    const char* p = text;
    const char* const end = text + length;
    int depth = 0;
    while (p < end)
    {
        if (*p == '&')
        {
            const std::size_t n = entityLength(p, end);
            if (n == 0)
                return XmlShape::foreignMarkup;
            p += n;
            continue;
        }
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (startsWith(p, end, "<!--"))
            p = skipPast(p + 4, end, "-->");
        else if (startsWith(p, end, "<?"))
            p = skipPast(p + 2, end, "?>");
        else if (startsWith(p, end, "<![CDATA["))
            p = skipPast(p + 9, end, "]]>");
        else if (startsWith(p, end, "<!"))
            return XmlShape::foreignMarkup;
        else if (startsWith(p, end, "</"))
        {
            // A stray end tag ends the parse; it never lowers the count below zero.
            if (depth > 0)
                --depth;
            p = skipPast(p + 2, end, ">");
        }
        else
        {
            if (++depth > maxDepth)
                return XmlShape::tooDeep;
            // To the tag's end; a '>' inside a quoted value is not it, and
            // an entity inside one is checked like any other.
            ++p;
            char quote = 0;
            char last = 0;
            for (; p < end; ++p)
            {
                const char c = *p;
                if (c == '&')
                {
                    const std::size_t n = entityLength(p, end);
                    if (n == 0)
                        return XmlShape::foreignMarkup;
                    p += n - 1;
                    last = ';';
                    continue;
                }
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                last = c;
            }
            if (p >= end)
                return XmlShape::fine;  // cut short: the parser gives up there too
            if (last == '/' && depth > 0)
                --depth;
            ++p;
        }
        if (p == nullptr)
            return XmlShape::fine;  // an unterminated comment ends the text for the parser as well
    }
    return XmlShape::fine;
}

}
