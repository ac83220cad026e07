/*
 * Decides whether a font name denotes a Chinese typeface and uses that answer to choose which
 * w:rFonts slots of a run's properties receive the name. The setter calls the test once per write,
 * after the East Asian slot is filled, and the result settles whether the Latin slots change too.
 */
#include "core/format/run_fonts.h"

#include <QStringList>

namespace quorvane {

// Two tests run in turn: one ideograph anywhere in the trimmed name is enough, otherwise a known
// prefix must match. "方正小标宋简体" returns at its first character, while "simsun-extb" falls through
// to the "SimSun" prefix. An empty name passes neither and gives false.
bool is_chinese_font(const QString& font_name)
{
    const QString name = font_name.trimmed();
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // CJK ideographs (with extension A) and compatibility ideographs.
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF))
            return true;
    }
    // Latin names of the Chinese typefaces Windows, macOS and Office carry,
    // matched at the start of the name ("SimSun-ExtB", "STKaiti SC").
    static const QStringList prefixes = {
        QStringLiteral("SimSun"),       QStringLiteral("NSimSun"),     QStringLiteral("SimHei"),
        QStringLiteral("SimKai"),       QStringLiteral("SimFang"),     QStringLiteral("KaiTi"),
        QStringLiteral("FangSong"),     QStringLiteral("Microsoft YaHei"), QStringLiteral("Microsoft JhengHei"),
        QStringLiteral("DengXian"),     QStringLiteral("STSong"),      QStringLiteral("STKaiti"),
        QStringLiteral("STHeiti"),      QStringLiteral("STFangsong"),  QStringLiteral("STZhongsong"),
        QStringLiteral("STXihei"),      QStringLiteral("STXinwei"),    QStringLiteral("STLiti"),
        QStringLiteral("STXingkai"),    QStringLiteral("STCaiyun"),    QStringLiteral("STHupo"),
        QStringLiteral("PingFang"),     QStringLiteral("Songti"),      QStringLiteral("Heiti"),
        QStringLiteral("Kaiti"),        QStringLiteral("LiSu"),        QStringLiteral("YouYuan"),
        QStringLiteral("FZ"),           QStringLiteral("PMingLiU"),    QStringLiteral("MingLiU"),
        QStringLiteral("Noto Sans CJK"), QStringLiteral("Noto Serif CJK"), QStringLiteral("Source Han"),
        QStringLiteral("WenQuanYi"),    QStringLiteral("AR PL"),
    };
    for (const QString& prefix : prefixes) {
        // Case is ignored, so a short entry such as "FZ" also accepts a name beginning with "fz".
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void set_run_font(docx::Element rpr, const QString& font_name)
{
    // This check precedes ensure_child, so an empty name leaves no bare w:rFonts behind.
    if (font_name.isEmpty() || rpr.empty())
        return;
    docx::Element fonts = rpr.ensure_child("w:rFonts");
    // Both kinds of font need this slot, hence the write before the Chinese test returns.
    fonts.set_attr("w:eastAsia", font_name);
    fonts.remove_attr("w:eastAsiaTheme");
    if (is_chinese_font(font_name))
        return;
    fonts.set_attr("w:ascii", font_name);
    fonts.set_attr("w:hAnsi", font_name);
    fonts.remove_attr("w:asciiTheme");
    fonts.remove_attr("w:hAnsiTheme");
}

}  // namespace quorvane
