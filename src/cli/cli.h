#pragma once
// quorvane-cli: the commands, as functions over text streams so that they can
// be run and checked without a process.

#include "core/format/pipeline.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

#include <atomic>
#include <functional>

namespace quorvane::cli {

// Exit statuses of every command.
inline constexpr int EXIT_OK = 0;       // everything succeeded
inline constexpr int EXIT_FAILED = 1;   // a file failed or a path was skipped
inline constexpr int EXIT_USAGE = 2;    // bad command line or configuration file

struct Io {
    QTextStream& out;
    QTextStream& err;
    bool err_is_terminal = false;  // draw a progress bar rather than one line per file
    // The process ends after this command: what it would free last at the
    // very end (the documents of the last files) may be left to the exit.
    bool process_ends = false;
};

// "--name=value" split into the name and its value; a plain "--name" (or a
// short option) keeps its whole text as the name and no value.
struct OptionArg {
    QString name;
    std::optional<QString> inline_value;
};
OptionArg split_option(const QString& arg);

// Reads a configuration file that must hold one JSON object; "" or the
// Chinese message naming the file and what is wrong with it.
QString read_json_object_file(const QString& file, QJsonObject& object);

QString general_help();
QString scan_help();
QString format_help();

// `scan PATH…`: valid documents on standard output, skip entries on standard error.
int run_scan(const QStringList& args, Io io);

// The parsed `format` command line.
struct FormatRequest {
    QStringList paths;
    BatchOptions options;
    QStringList modules;  // enabled module names, in the canonical order
    bool json = false;
    bool quiet = false;
    bool help = false;
    int jobs = 0;  // files processed at once; 0: one per core
};

// Parses the arguments after "format" and reads the --config file. Returns ""
// or the Chinese message of a usage error.
QString parse_format_arguments(const QStringList& args, FormatRequest& request);

// The module names --modules accepts besides "all" and "none", in pipeline order.
const QStringList& module_names();

// Lays a --config JSON object over the options' module configurations.
// Returns "" or a message naming the offending key; on error `options` may
// be partly changed and must not be used.
QString apply_config_json(const QJsonObject& json, BatchOptions& options);

// The results as a JSON array, fields in the order of ProcessResult.
QByteArray results_json(const QList<ProcessResult>& results);

// The closing summary: counts, then one line per file with its notices.
QString summary_text(const QList<ProcessResult>& results, const FormatRequest& request,
                     int skipped, bool stopped);

// `format [options] PATH…`. `stop` is checked before every file (Ctrl-C sets
// it); `before_file`, when given, is called with the position of each file
// just before it is processed.
int run_format(const QStringList& args, Io io, const std::atomic<bool>& stop,
               const std::function<void(int)>& before_file = {});

QString merge_help();
// `merge [options] FILE|DIR… -o OUT`. `stop` is checked between documents
// (Ctrl-C sets it); a stopped run writes nothing.
int run_merge(const QStringList& args, Io io, const std::atomic<bool>& stop);

}  // namespace quorvane::cli
