#pragma once
// Joining documents: the first one is the base (its package, styles,
// settings, headers and footers stay), the bodies of the later ones are
// appended in order with everything they refer to, separated by nothing, page
// breaks or section breaks; then the basic mode, headers and footers, page
// numbers and the table of contents are applied, and the result is saved
// atomically. A stopped or failed run writes nothing.

#include "core/merge/merge_settings.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvane {

namespace merge {

// "section" (page-number modes 2 and 3), "page" ("分页分隔合并" with the
// page-break switch on) or "none".
QString break_mode(const MergeSettings& settings);
// "左对齐" left, "居中" center, "右对齐" right, "两端对齐" both, others center.
QString alignment_value(const QString& name);
// Points of a Chinese size name; 9 for a name not in the table.
double size_points(const QString& name);
// A distance in twentieths of a point ("mm", "磅", anything else cm);
// nullopt for text that is not a number or a negative one.
std::optional<int> distance_twips(const QString& value, const QString& unit);
// "1-3级" → "1-3", "1级" → "1-1", anything else "1-3".
QString toc_level_range(const QString& level);

// The texts of a column of variable lines by role.
struct LineRoles {
    QString main;
    QString first;
    QString even;
};
LineRoles line_roles(const QStringList& lines, bool first_page_switch, bool odd_even_switch);

// "{stem of the first}_合并.docx" beside the first file.
QString default_output_path(const QString& first_file);
// "Quorvane_文档合并预览.docx" in the system's temporary folder.
QString preview_path();
// current × 100 ÷ total, truncated; 0 when total is 0.
int progress_percent(int current, int total);

// A page-number format of the merge page ("1, 2, 3, ...", "I, II, III, ...",
// …) as the header/footer formatter names it ("阿拉伯数字", "罗马数字（大写）", …).
QString page_format_name(const QString& merge_format);
// A start value typed as a number of the format ("I", "iv", "C", "三", "1");
// nullopt when it reads as none.
std::optional<int> start_value(const QString& text);

// The settings' problems a run would meet, in Chinese; empty when none.
QStringList validate(const MergeSettings& settings);

}  // namespace merge

// Lays a JSON object over the settings (field names as in MergeSettings);
// returns "" or a message naming the offending key.
QString read_merge_settings(const QJsonObject& json, MergeSettings& settings);

struct MergeResult {
    enum class Status { Saved, Stopped, Failed };
    Status status = Status::Failed;
    QString message;  // the failure's message for Failed
    bool ok() const { return status == Status::Saved; }
};

// Called with (done, total) before the first document and after each one;
// returning false stops the run.
using MergeProgress = std::function<bool(int done, int total)>;

// Joins the documents at `paths` (at least two) into `output`, replacing a
// file there.
MergeResult merge_documents(const QStringList& paths, const MergeSettings& settings, const QString& output,
                            const MergeProgress& progress = {});

}  // namespace quorvane
