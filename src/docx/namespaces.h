#pragma once
// The namespaces the program names, with the prefixes it uses for them.

#include <libxml/tree.h>
#include <string_view>

namespace docx::ns {

inline constexpr const char* W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr const char* A = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr const char* MC = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr const char* V = "urn:schemas-microsoft-com:vml";
inline constexpr const char* O = "urn:schemas-microsoft-com:office:office";
inline constexpr const char* M = "http://schemas.openxmlformats.org/officeDocument/2006/math";
inline constexpr const char* W14 = "http://schemas.microsoft.com/office/word/2010/wordml";
inline constexpr const char* WPS = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
inline constexpr const char* XML = "http://www.w3.org/XML/1998/namespace";
inline constexpr const char* PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* PKG_CT = "http://schemas.openxmlformats.org/package/2006/content-types";

// The Strict variant's main namespace (refused, see Document::open).
inline constexpr const char* W_STRICT = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// Namespace URI of a prefix ("w" -> W), or nullptr for an unknown prefix.
const char* uri_for_prefix(std::string_view prefix);
// Canonical prefix of a namespace URI, or "" for one the program does not name.
std::string_view prefix_for_uri(const char* uri);

}  // namespace docx::ns
