#pragma once
// Which folders a split in progress keeps users' files in under hidden names, written down in the program folder
// before the first such name is made: a start after a kill or a power cut looks in those folders only, instead of
// every folder there is, and puts the files back.
#include <QString>
#include <QStringList>

namespace batch {

class SplitKeepRecord
{
public:
    SplitKeepRecord() = default;
    SplitKeepRecord(const SplitKeepRecord &) = delete;
    SplitKeepRecord &operator=(const SplitKeepRecord &) = delete;

    // Writes `folder` down as one this run is about to keep users' files in: true once the record and its name
    // are on disk. False, with why, when it cannot be (nothing may then be kept there). Once per run.
    bool note(const QString &folder, QString &why);
    bool noted() const { return !m_path.isEmpty(); }
    // The run has cleaned up: its record goes once none of `keeps` (the hidden names it made) stands any more; a
    // record left makes the next start look again. "" or why the record could not go.
    QString finish(const QStringList &keeps);

    struct Recovery
    {
        QStringList restored;  // users' files put back at their names
        QStringList displaced; // users' files that stay under a hidden name, each with where it is and why
        QStringList leftovers; // what could not be looked at or cleaned up, each with its reason
    };
    // At a start, on a worker (the folders may lie on a mount that does not answer): the folders written down by
    // runs that no longer run are looked into, what they left hidden is put back where its name is free, and the
    // record of each folder that holds nothing of theirs any more goes.
    static Recovery recoverEnded();
    // The folder of the records: <program folder>/splitkeeps/.
    static QString recordFolder();

private:
    QString m_path;
};

} // namespace batch
