#pragma once
// Every setting of the "文档合并" page (its four tabs "基础设置",
// "页眉页脚设置", "页码设置" and "目录设置"), with the values a freshly built
// page shows. The page reads its controls into one of these; the merge
// engine and `quorvane-cli merge` take nothing else.
//
// Texts are the Chinese display texts of the controls; ids of radio groups
// are the button ids of the page (0 … 3 in the order the page lists them).

#include <QString>
#include <QStringList>

namespace quorvane {

// Item lists of the page's combos, in their order.
inline const QStringList& MERGE_MODES()
{
    static const QStringList list = {"直接合并", "分页分隔合并", "统一格式合并", "修订对比合并"};
    return list;
}
inline const QStringList& MERGE_PAGE_NUM_FORMATS()
{
    static const QStringList list = {"1, 2, 3, ...",    "第 1 页",          "- 1 -",
                                     "I, II, III, ...", "i, ii, iii, ...", "A, B, C, ...",
                                     "a, b, c, ...",    "一, 二, 三, ...",  "壹, 贰, 叁, ..."};
    return list;
}
inline const QStringList& MERGE_PAGE_NUM_POSITIONS()
{
    static const QStringList list = {"底部居中", "底部左侧", "底部右侧", "顶部居中",
                                     "顶部左侧", "顶部右侧", "页面内侧", "页面外侧"};
    return list;
}
inline const QStringList& MERGE_TOC_LEVELS()
{
    static const QStringList list = {"1级", "1-2级", "1-3级", "1-4级", "1-5级"};
    return list;
}
inline const QStringList& MERGE_TOC_PAGE_STYLES()
{
    static const QStringList list = {"1, 2, 3, ...", "第 1 页", "- 1 -", "不显示页码"};
    return list;
}
inline const QStringList& MERGE_TOC_INDENTS()
{
    static const QStringList list = {"无缩进", "首行缩进", "悬挂缩进", "按目录级别缩进"};
    return list;
}
inline const QStringList& MERGE_UNITS()
{
    static const QStringList list = {"cm", "磅", "mm"};
    return list;
}
inline const QStringList& MERGE_LINE_SPACINGS()
{
    static const QStringList list = {"单倍行距", "1.5 倍行距", "2 倍行距"};
    return list;
}
// The lists the page shares with the header/footer settings panel.
inline const QStringList& MERGE_FONT_FAMILIES()
{
    static const QStringList list = {"宋体", "黑体", "微软雅黑", "仿宋", "楷体", "Arial", "Times New Roman", "Calibri"};
    return list;
}
inline const QStringList& MERGE_ALIGNMENTS()
{
    static const QStringList list = {"左对齐", "居中", "右对齐"};
    return list;
}
inline const QStringList& MERGE_HEADER_BORDER_STYLES()
{
    static const QStringList list = {"无", "单横线", "双横线"};
    return list;
}

struct MergeSettings {
    // ---- 基础设置 ----
    QString merge_mode = QStringLiteral("直接合并");  // one of MERGE_MODES
    // "直接合并配置"
    bool keep_source_format = true;  // "保留原文格式"
    // "分页分隔配置"
    bool page_break_enabled = true;  // "启用分页符分隔"
    bool first_page_blank = false;   // "首页留白"
    // "统一格式配置"
    int unified_base = 0;  // 0 "以第一个文档为基准", 1 "以模板设置为基准"
    QString unified_template;  // the template file of "以模板设置为基准" (.docx or .txt)
    QString unified_font = QStringLiteral("宋体");
    QString unified_size = QStringLiteral("小五");
    QString unified_line_spacing = QStringLiteral("1.5 倍行距");  // one of MERGE_LINE_SPACINGS
    // "修订对比配置"
    int revision_base = 0;  // 0 "以第一个文档为基准", 1 "逐文档对比"
    bool keep_revisions = true;         // "保留修订痕迹": the differences as tracked changes
    bool mark_revision_source = false;  // "标记修订来源": each change's author is its document

    // ---- 页眉页脚设置 ----
    // 0 "保留所有文档原有页眉页脚", 1 "统一设置为相同页眉页脚",
    // 2 "仅保留第一个文档的页眉页脚", 3 "移除所有页眉页脚"
    int header_footer_mode = 2;
    // The variable lines of "页眉内容" / "页脚内容" in the order the page shows
    // them (their roles follow the two switches, see merge_line_roles).
    QStringList header_texts;
    QStringList footer_texts;
    QString header_font = QStringLiteral("宋体");
    QString header_size = QStringLiteral("小五");
    QString header_alignment = QStringLiteral("居中");
    QString header_distance = QStringLiteral("1.27");  // "距上边距" value text
    QString header_distance_unit = QStringLiteral("cm");
    QString header_border_style = QStringLiteral("无");  // "下边框样式"
    QString footer_font = QStringLiteral("宋体");
    QString footer_size = QStringLiteral("小五");
    QString footer_alignment = QStringLiteral("居中");
    QString footer_distance = QStringLiteral("1.27");  // "距下边距" value text
    QString footer_distance_unit = QStringLiteral("cm");
    bool different_first_page = false;  // "首页不同（第一页不显示页眉页脚）"
    bool different_odd_even = false;    // "奇偶页不同（支持设置奇偶页不同页眉页脚）"

    // ---- 页码设置 ----
    // 0 "保留原有页码", 1 "统一连续编号", 2 "按文档独立编号",
    // 3 "自定义分段页码（论文模式）"
    int page_number_mode = 1;
    // "统一连续编号"
    int continuous_start = 1;
    QString continuous_format = QStringLiteral("1, 2, 3, ...");
    QString continuous_position = QStringLiteral("底部居中");
    QString continuous_font = QStringLiteral("宋体");
    QString continuous_size = QStringLiteral("小五");
    QString continuous_alignment = QStringLiteral("居中");
    // "按文档独立编号"
    int per_document_start = 1;
    QString per_document_format = QStringLiteral("1, 2, 3, ...");
    QString per_document_position = QStringLiteral("底部居中");
    QString per_document_font = QStringLiteral("宋体");
    QString per_document_size = QStringLiteral("小五");
    // "自定义分段页码（论文模式）": "前置部分页码配置" and "正文部分页码配置"
    QString front_format = QStringLiteral("I, II, III, ...");
    QString front_start = QStringLiteral("I");  // a line: a number in any of the formats
    QString front_position = QStringLiteral("底部居中");
    QString body_format = QStringLiteral("1, 2, 3, ...");
    QString body_start = QStringLiteral("1");
    QString body_position = QStringLiteral("底部居中");

    // ---- 目录设置 ----
    // 0 "保留所有文档原有目录", 1 "合并后自动生成统一目录", 2 "移除所有目录",
    // 3 "仅保留第一个文档的目录"
    int toc_mode = 1;
    QString toc_level = QStringLiteral("1-3级");  // one of MERGE_TOC_LEVELS
    QString toc_title = QStringLiteral("目录");
    QString toc_font = QStringLiteral("宋体");
    QString toc_size = QStringLiteral("小五");
    QString toc_alignment = QStringLiteral("居中");
    QString toc_page_style = QStringLiteral("1, 2, 3, ...");  // one of MERGE_TOC_PAGE_STYLES
    QString toc_indent = QStringLiteral("悬挂缩进");          // one of MERGE_TOC_INDENTS
    int toc_position = 0;  // 0 "插入到文档开头", 1 "插入到第一个文档目录后"
    bool toc_update_page_numbers = true;  // "自动更新目录页码（确保与合并后的文档一致）"
    bool toc_sync_format = false;         // "同步目录格式为统一样式"
    bool toc_page_break = true;           // "目录与正文分页（目录结束后自动插入分页符）"
    bool toc_hide_appendix = false;       // "隐藏目录中的附件/附录章节"
};

}  // namespace quorvane
