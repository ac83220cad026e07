// Running the shared Python tools (thesis-diff, merge-diff, docx-check) over
// many documents, a few at a time.
#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace fixtures {

// Debian's interpreter carries python3-lxml; a python3 earlier on PATH may not.
inline QString python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// Runs `python args_of(job)…` for every job, `width` at a time, and keeps each
// run's exit code and standard output in the job (with standard error too when
// the tool failed rather than found something: exit codes other than 0 and 1).
template <class Job, class ArgsOf>
void run_tools(std::vector<Job>& jobs, int width, ArgsOf args_of)
{
    std::vector<std::pair<size_t, std::unique_ptr<QProcess>>> running;
    size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && static_cast<int>(running.size()) < width) {
            auto proc = std::make_unique<QProcess>();
            proc->setProcessChannelMode(QProcess::SeparateChannels);
            proc->start(python(), args_of(jobs[next]));
            running.emplace_back(next++, std::move(proc));
        }
        for (auto it = running.begin(); it != running.end();) {
            QProcess& proc = *it->second;
            if (proc.state() != QProcess::NotRunning && !proc.waitForFinished(200)) {
                ++it;
                continue;
            }
            Job& job = jobs[it->first];
            job.exit_code = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
            job.output = QString::fromUtf8(proc.readAllStandardOutput());
            if (job.exit_code != 0 && job.exit_code != 1)
                job.output += QString::fromUtf8(proc.readAllStandardError());
            it = running.erase(it);
        }
    }
}

}  // namespace fixtures
