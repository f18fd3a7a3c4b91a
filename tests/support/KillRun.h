#pragma once

// Kill runs: the test program starts itself again as a child that does one write path over and
// over on an album folder the parent made, the child is killed with SIGKILL at a random moment,
// as a crash or a power switch would end it, and the parent checks the folder after every kill.
//
// A kill comes in one of four ways, taken in turn: after a random delay from the moment the
// child starts its writes (which also lands between the file steps of a path), inside the
// engine at the Nth row the child changes (mid-statement, mid-transaction), at the Nth commit
// just before it reaches the file, or right after the Nth commit to a file kept with a
// write-ahead log has taken place (before the program's next step). Delays and step numbers come from one seeded random
// generator; MNEMORA_KILL_SEED=<n> repeats a run's choices, and every failure names its seed.
// MNEMORA_KILL_COUNT=<n> runs n kills per test instead of the plan's few, for a long run.
//
// The child tells the parent what it has committed by lines on its standard output, written
// only after the commit has returned: everything the parent reads that way must be in the
// folder after the kill.

#include <QString>
#include <QStringList>

#include <functional>

namespace KillRun {

// ---- in the child -------------------------------------------------------------------------

// The album folder the parent handed over; empty in the parent (and in any ordinary run).
QString childFolder();

// Arms the row or commit kill the parent asked for on every connection the child opens from
// now on; call before the child opens the album (a second call does nothing).
void arm();

// Says that the writes start now: the parent's delay counts from here.
void started();

// Says that `what` is committed (one line, no line break).
void committed(const QString &what);

// ---- in the parent ------------------------------------------------------------------------

struct Plan
{
    int kills = 12;          // children killed
    int maxDelayUs = 200000; // delay kills: 0 .. this after the child's start of its writes
    int maxRows = 0;         // row kills: at row 1 .. this (0: no row kills)
    int maxCommits = 0;      // commit kills: at or after commit 1 .. this (0: no commit kills)
    bool afterCommits = true; // also kills after commits (the child writes a file with a log)
};

struct Kill
{
    int number = 0;        // 1, 2, ...
    QString how;           // "after 1234 us", "at row 17", "at commit 3", "at aftercommit 3"
    QStringList committed; // what this child said it committed, in order
};

// Runs plan.kills children of this test program, each running the test function `function`
// (its child branch) on `folder`, and calls check after each kill. check returns "" when the
// folder is sound, otherwise what is wrong. Returns "" when every kill passed, otherwise the
// first problem with the seed, the kill and how it came. `survived` gets the kills checked.
QString run(const QString &function, const QString &folder, const Plan &plan,
            const std::function<QString(const Kill &)> &check, int *survived = nullptr);

// What is wrong with the database file at path: "" when it opens and PRAGMA integrity_check
// says "ok". Opens it for writing on a connection of its own, as the next start would, so that
// a journal the kill left behind is rolled back.
QString integrityProblem(const QString &path);

// The album program's start on the folder, as after a crash: the databases opened through
// OpenDatabases (hot journals rolled back, the schema upgrade run), a cut left on the
// clipboard put back, the navigator walked over every file of the album, and the databases
// closed again. "" when all of it works. The globals are left as they were found.
QString albumStartProblem(const QString &folder, const QString &userName);

} // namespace KillRun
