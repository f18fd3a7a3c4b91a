#pragma once

// Compacting a closed database file at the exit: the file is copied compacted into its
// temporary name, the copy is checked, and the copy replaces the live file in one atomic
// rename. A failing step leaves the live file as it was and removes the copy; a leftover copy
// or backup of an earlier exit is removed first. Other programs of ours are kept from opening
// the file from the start until the copy is in place (the lock beside the file); a program that
// takes no notice of that lock (an outside database tool) and writes the file after the copy
// began is noticed, and the file is then left as it is with its write.

#include "platform/base/StepResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

enum class CompactStep {
    Copy,    // the compacted copy is written
    Check,   // the copy passes the engine's integrity check
    Replace, // the copy takes the live file's name
};

// The album folder's two databases with the names their compaction uses.
struct CompactionFile
{
    QString live;
    QString temp;   // the compacted copy, renamed over the live file
    QString backup; // the backup name the files once went through
};
const QList<CompactionFile> &CompactionFiles();

// Removes what a compaction cut short (a kill, a power failure) left in the album folder: the
// copies and backups of CompactionFiles() with their journals and logs, and nothing else.
// Call only while no compaction can run (the album program's start, holding its folder).
// Returns the names removed.
QStringList RemoveCompactionLeftovers(const QString &folder);

// How long the compaction waits for a program that opens the file to have done so.
constexpr int CompactLockWaitMs = 2000;

// folder/liveName compacted through folder/tempName; folder/backupName (the backup name the
// files once went through) is removed when it lies there. A failure names the file and the
// step, and says that the file was left as it is and why (another program that has it open or
// changed it named as such), the failing step's own error as the detail.
StepResult CompactDatabaseFile(const QString &folder, const QString &liveName, const QString &tempName,
                               const QString &backupName);

// Tests make a step fail: the routine returns an error text for the step of that file, or an
// empty text to let the step run. An empty routine removes it.
using CompactFailure = std::function<QString(const QString &liveName, CompactStep step)>;
void SetCompactFailure(CompactFailure failure);
