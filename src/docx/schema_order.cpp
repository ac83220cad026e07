/*
 * Turns a table of child names per parent element into numbers that tell where a child belongs
 * among its siblings. The table is plain text; the first question with a parent in the main
 * namespace parses it into hash maps, which stay unchanged from then on. A question runs in two
 * steps: the parent's name picks its order, then the child's namespace and name pick a rank within
 * it. Lower ranks come first, equal ranks may mix freely, and the two negative results are answers
 * of their own, not positions.
 */
#include "docx/schema_order.h"

#include "docx/namespaces.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

namespace docx::schema {

namespace {

// Each list gives the children in schema order; names joined by "|" share a
// rank (a choice group whose members may come in any order); "*" stands for
// every child not named (content of a paragraph, a run, a cell).
const char* const ORDER[][2] = {
    {"pPr", "pStyle keepNext keepLines pageBreakBefore framePr widowControl numPr suppressLineNumbers "
            "pBdr shd tabs suppressAutoHyphens kinsoku wordWrap overflowPunct topLinePunct autoSpaceDE "
            "autoSpaceDN bidi adjustRightInd snapToGrid spacing ind contextualSpacing mirrorIndents "
            "suppressOverlap jc textDirection textAlignment textboxTightWrap outlineLvl divId cnfStyle "
            "rPr sectPr pPrChange"},
    {"rPr", "ins del moveFrom moveTo rStyle rFonts b bCs i iCs caps smallCaps strike dstrike outline "
            "shadow emboss imprint noProof snapToGrid vanish webHidden color spacing w kern position sz "
            "szCs highlight u effect bdr shd fitText vertAlign rtl cs em lang eastAsianLayout specVanish "
            "oMath rPrChange"},
    {"sectPr", "headerReference|footerReference footnotePr endnotePr type pgSz pgMar paperSrc pgBorders "
               "lnNumType pgNumType cols formProt vAlign noEndnote titlePg textDirection bidi rtlGutter "
               "docGrid printerSettings sectPrChange"},
    {"tblPr", "tblStyle tblpPr tblOverlap bidiVisual tblStyleRowBandSize tblStyleColBandSize tblW jc "
              "tblCellSpacing tblInd tblBorders shd tblLayout tblCellMar tblLook tblCaption tblDescription "
              "tblPrChange"},
    {"trPr", "cnfStyle|divId|gridBefore|gridAfter|wBefore|wAfter|cantSplit|trHeight|tblHeader|"
             "tblCellSpacing|jc|hidden ins del trPrChange"},
    {"tcPr", "cnfStyle tcW gridSpan hMerge vMerge tcBorders shd noWrap tcMar textDirection tcFitText "
             "vAlign hideMark headers cellIns cellDel cellMerge tcPrChange"},
    {"tcMar", "top start left bottom end right"},
    {"tblCellMar", "top start left bottom end right"},
    {"tblBorders", "top start left bottom end right insideH insideV"},
    {"tcBorders", "top start left bottom end right insideH insideV tl2br tr2bl"},
    {"pBdr", "top left bottom right between bar"},
    {"pgBorders", "top left bottom right"},
    {"style", "name aliases basedOn next link autoRedefine hidden uiPriority semiHidden unhideWhenUsed "
              "qFormat locked personal personalCompose personalReply rsid pPr rPr tblPr trPr tcPr tblStylePr"},
    {"styles", "docDefaults latentStyles style"},
    {"docDefaults", "rPrDefault pPrDefault"},
    {"rPrDefault", "rPr"},
    {"pPrDefault", "pPr"},
    {"settings",
     "writeProtection view zoom removePersonalInformation removeDateAndTime doNotDisplayPageBoundaries "
     "displayBackgroundShape printPostScriptOverText printFractionalCharacterWidth printFormsData "
     "embedTrueTypeFonts embedSystemFonts saveSubsetFonts saveFormsData mirrorMargins alignBordersAndEdges "
     "bordersDoNotSurroundHeader bordersDoNotSurroundFooter gutterAtTop hideSpellingErrors "
     "hideGrammaticalErrors activeWritingStyle proofState formsDesign attachedTemplate linkStyles "
     "stylePaneFormatFilter stylePaneSortMethod documentType mailMerge revisionView trackRevisions "
     "doNotTrackMoves doNotTrackFormatting documentProtection autoFormatOverride styleLockTheme "
     "styleLockQFSet defaultTabStop autoHyphenation consecutiveHyphenLimit hyphenationZone "
     "doNotHyphenateCaps showEnvelope summaryLength clickAndTypeStyle defaultTableStyle evenAndOddHeaders "
     "bookFoldRevPrinting bookFoldPrinting bookFoldPrintingSheets drawingGridHorizontalSpacing "
     "drawingGridVerticalSpacing displayHorizontalDrawingGridEvery displayVerticalDrawingGridEvery "
     "doNotUseMarginsForDrawingGridOrigin drawingGridHorizontalOrigin drawingGridVerticalOrigin "
     "doNotShadeFormData noPunctuationKerning characterSpacingControl printTwoOnOne strictFirstAndLastChars "
     "noLineBreaksAfter noLineBreaksBefore savePreviewPicture doNotValidateAgainstSchema saveInvalidXml "
     "ignoreMixedContent alwaysShowPlaceholderText doNotDemarcateInvalidXml saveXmlDataOnly useXSLTWhenSaving "
     "saveThroughXslt showXMLTags alwaysMergeEmptyNamespace updateFields hdrShapeDefaults footnotePr "
     "endnotePr compat docVars rsids mathPr attachedSchema themeFontLang clrSchemeMapping "
     "doNotIncludeSubdocsInStats doNotAutoCompressPictures forceUpgrade captions readModeInkLockDown "
     "smartTagType schemaLibrary shapeDefaults doNotEmbedSmartTags decimalSymbol listSeparator"},
    {"tabs", "tab"},
    {"numPr", "ilvl numberingChange numId ins"},
    {"p", "pPr *"},
    {"r", "rPr *"},
    {"hyperlink", "*"},
    {"tbl", "bookmarkStart|bookmarkEnd tblPr tblGrid *"},
    {"tr", "tblPrEx trPr *"},
    {"tc", "tcPr *"},
    {"body", "* sectPr"},
    {"hdr", "*"},
    {"ftr", "*"},
    {"fldSimple", "fldData *"},
};

// Lookups by string_view: no key string is built per question.
struct NameHash {
    using is_transparent = void;
    // The map's lookup takes a string_view directly because this hash and std::equal_to<> are both
    // transparent; dropping either one breaks the find calls below. It works since the standard
    // guarantees that a string and a string_view of the same characters hash alike.
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using NameMap = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;

}  // namespace

// Declared in the header, so it must stand outside the unnamed namespace; callers hold pointers to
// it without seeing its fields.
struct Order {
    NameMap rank;
    // With no "*" in the list this stays UNKNOWN, so rank_in can return it as it is for a child
    // that was not found.
    int rest = UNKNOWN;  // rank of "*" when present
};

namespace {

using OrderMap = std::unordered_map<std::string, Order, NameHash, std::equal_to<>>;

// Built once, on the first call; the language makes that initialisation safe when several threads
// arrive together. The map is const and lives until the program ends, so pointers to its entries
// stay valid after order_of returns them.
const OrderMap& tables()
{
    static const OrderMap all = [] {
        OrderMap out;
        for (const auto& row : ORDER) {
            Order t;
            int rank = 0;
            std::string list = row[1];
            size_t pos = 0;
            while (pos < list.size()) {
                size_t end = list.find(' ', pos);
                if (end == std::string::npos)
                    end = list.size();
                std::string group = list.substr(pos, end - pos);
                size_t gpos = 0;
                // The last name sets gpos to size + 1, which ends the loop: for
                // "headerReference|footerReference" (31 characters) gpos goes 0, 16, 32. The empty
                // test keeps a doubled space in a list from entering an empty name.
                while (gpos <= group.size() && !group.empty()) {
                    size_t bar = group.find('|', gpos);
                    if (bar == std::string::npos)
                        bar = group.size();
                    std::string name = group.substr(gpos, bar - gpos);
                    if (name == "*")
                        t.rest = rank;
                    else
                        t.rank.emplace(name, rank);
                    gpos = bar + 1;
                }
                // Counts groups, not names: in trPr everything from cnfStyle to hidden gets 0,
                // then ins 1, del 2 and trPrChange 3.
                ++rank;
                pos = end + 1;
            }
            out.emplace(row[0], std::move(t));
        }
        return out;
    }();
    return all;
}

}  // namespace

// Matches on the namespace URI, not the prefix, so a document may bind any prefix to it. The
// result belongs to the static tables and must not be freed.
const Order* order_of(const xmlNode* parent)
{
    if (!parent || !parent->ns || !parent->ns->href ||
        std::strcmp(reinterpret_cast<const char*>(parent->ns->href), ns::W) != 0)
        return nullptr;
    const auto& all = tables();
    auto t = all.find(std::string_view(reinterpret_cast<const char*>(parent->name)));
    return t == all.end() ? nullptr : &t->second;
}

// Both negative results sort below every real rank, so a caller has to test for them before
// comparing siblings.
int rank_in(const Order* order, const char* child_uri, std::string_view child_local)
{
    if (!order)
        return UNORDERED;
    // A child of another namespace, or of none, must not match by local name alone; it is ranked
    // like an unnamed child.
    if (child_uri && std::strcmp(child_uri, ns::W) == 0) {
        auto r = order->rank.find(child_local);
        if (r != order->rank.end())
            return r->second;
    }
    // In body, "*" has rank 0 and sectPr 1, so a w:tbl gets 0 and stays ahead of the section
    // properties; in p, a w:r gets 1, after pPr at 0. Under pPr, which has no "*", a w:r gives
    // UNKNOWN.
    return order->rest;
}

// Looks the parent up anew on each call; a loop over many children does better to keep the result
// of order_of and call rank_in.
int child_rank(const xmlNode* parent, const char* child_uri, std::string_view child_local)
{
    return rank_in(order_of(parent), child_uri, child_local);
}

}  // namespace docx::schema
