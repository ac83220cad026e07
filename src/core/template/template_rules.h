#pragma once
// Format requirements written as text: rule lines ("正文：字体=宋体；字号=小四"),
// rows of a markdown table, and phrases of a prose format description, each
// laid over the template data map.

#include "core/template/template_data.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quorvane {

class TemplateRules {
public:
    // The largest rules file read; format requirements are a few pages.
    static constexpr qint64 MAX_RULES_FILE_BYTES = 1024 * 1024;

    // How a section stores its values.
    enum class Mode { Separate, Combined, Value, Cover, Page };
    struct Section {
        QString base;
        Mode mode;
    };
    // Section name → key base and mode ("正文" → body, separate).
    static const QMap<QString, Section>& SECTIONS();
    // Item names of the fields and their field words, in the order applied.
    static const QList<std::pair<QString, QString>>& FIELDS();

    // Reads a rules file: UTF-8 (with or without byte-order mark), UTF-16 by
    // its byte-order mark, else GB18030. False with a Chinese `error` for a
    // file that cannot be read, is larger than MAX_RULES_FILE_BYTES, is not
    // text, or does not decode in any of these encodings.
    static bool _read_text_file(const QString& path, QString* text, QString* error);
    // The same for bytes already read.
    static bool _decode_text(const QByteArray& bytes, QString* text, QString* error);

    // The text before the first colon (or the whole text), stripped, is a section name.
    static bool _is_rule_line(const QString& text);

    // Applies rule lines, then markdown table rows, then description
    // phrases. `unrecognized`, when given, receives the rule lines (and,
    // with `report_free_lines`, other "名称：值" lines) that were not understood.
    static void _apply_rule_text(TemplateData& data, const QString& text, QStringList* unrecognized = nullptr,
                                 bool report_free_lines = false);
    static void _apply_rule_lines(TemplateData& data, const QStringList& lines, QStringList* unrecognized);
    static void _apply_markdown_table_rules(TemplateData& data, const QStringList& lines);
    // `matched_lines` receives the numbers of the lines a phrase matched.
    static void _apply_description_rules(TemplateData& data, const QString& text, QSet<int>* matched_lines = nullptr);

    // Stores one element's items (item name → value) under its base.
    static void _apply_rule_values(TemplateData& data, const QString& base, Mode mode,
                                   const QMap<QString, QString>& values);
    // Merges "字体", "字号" and "加粗" into the font text under `key`.
    static void _apply_combined_font(TemplateData& data, const QString& key, const QMap<QString, QString>& values);
    static void _apply_bold(TemplateData& data, const QString& key, const QString& value);
    // "字体", "字号", "对齐方式" found in a free text.
    static QMap<QString, QString> _style_values(const QString& text);
    static void _apply_parenthetical_style(TemplateData& data, const QString& base, const QString& text);
    // Requirements written as a reader writes them, without item names:
    // "黑体，三号，加粗，居中", "宋体小四号，1.5倍行距，首行缩进2字符",
    // "段前1行", "固定值20磅". Gives the items (字体, 字号, 加粗, 倾斜,
    // 对齐方式, 行距, 段前距, 段后距, 首行缩进) found; `not_understood`
    // receives the pieces that are none of these.
    static QMap<QString, QString> _natural_values(const QString& text, QStringList* not_understood = nullptr);

    // A name of an element in free text ("章标题", "一级节标题", "正文",
    // "图题", "页眉" …) at `at`: its key base and mode; "" when none starts there.
    struct Label {
        qsizetype at = -1;
        qsizetype length = 0;
        QString base;
        Mode mode = Mode::Separate;
    };
    // The element names of a free text, in order; a name that only says
    // where something starts ("从正文开始", "正文中") is none.
    static QList<Label> _labels(const QString& text);
    // Requirements in free text: each element name takes the requirements
    // written after it, up to the next name; the requirements before any
    // name belong to `anchor_base` (an element whose paragraph the text
    // describes, or "" for none). Only values not given before are set,
    // so the first requirement written for a value counts: `claimed` holds
    // the values already given ("body|字号").
    static void _apply_prose(TemplateData& data, const QString& text, const QString& anchor_base,
                             QSet<QString>* claimed);
    // Stores the items not claimed yet under a base and claims them.
    static void _apply_first_values(TemplateData& data, const QString& base, Mode mode,
                                    const QMap<QString, QString>& values, QSet<QString>* claimed);
    // A font name laid over a stored font text: a Chinese name alone
    // replaces the Chinese name and keeps the Latin one ("宋体 / Times New
    // Roman" with 黑体 gives "黑体 / Times New Roman"), and the other way round.
    static QString _merged_font(const QString& stored, const QString& given);
    // Makes every font text say "Bold" exactly where its kind's weight
    // value says bold.
    static void _settle_weights(TemplateData& data);
    // The mode a key base is stored in.
    static Mode _mode_of(const QString& base);

    // Page margins written as a phrase ("上2.5cm 下2.5cm 左3cm 右2.5cm",
    // "上边距=2.5厘米"); returns whether any was found.
    static bool _apply_margin_phrases(TemplateData& data, const QString& text);
};

}  // namespace quorvane
