/*
 * Translates namespace prefixes to URIs and back by scanning one constant table.
 */
#include "docx/namespaces.h"

#include <cstring>

namespace docx::ns {

namespace {
struct Entry {
    std::string_view prefix;
    const char* uri;
};
// Both lookups return the first match, so a duplicate prefix or URI would hide the later entry.
constexpr Entry TABLE[] = {
    {"w", W},     {"r", R},     {"wp", WP},   {"a", A},       {"pic", PIC},         {"mc", MC},
    {"v", V},     {"o", O},     {"m", M},     {"w14", W14},   {"wps", WPS},         {"xml", XML},
    {"rel", PKG_REL}, {"ct", PKG_CT},
};
}  // namespace

const char* uri_for_prefix(std::string_view prefix)
{
    for (const Entry& e : TABLE)
        if (e.prefix == prefix)
            return e.uri;
    return nullptr;
}

std::string_view prefix_for_uri(const char* uri)
{
    if (!uri)
        return {};
    // Compares the text, not the pointer, so an equal URI stored elsewhere still matches.
    for (const Entry& e : TABLE)
        if (std::strcmp(e.uri, uri) == 0)
            return e.prefix;
    return {};
}

}  // namespace docx::ns
