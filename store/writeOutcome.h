#pragma once
// What a writer of the library stored, in the one shape every write path answers in, and the one way it becomes
// the user's words. Three kinds: done (all it was asked to stands), failed (what failed is not in the file; the
// count says what surely stood before it), and may stand (a commit failed at its sync: what it held may be in the
// file at the next open, so it is neither stored nor lost). The number of records (or files) really stored is
// read after their commit; when not all, the reason is what the user is told ("磁盘空间不足").
#include <QString>

class writeOutcome
{
public:
    enum kind { done, failed, mayStand };

    writeOutcome() = default;
    // `failedWrite` is true when anything the writer was asked to store was not stored; `interrupted` when the
    // writer stopped on the failure (the library took no more writes) rather than leaving single records out.
    static writeOutcome of(qint64 count, bool failedWrite, const QString &reason = QString(), bool interrupted = true)
    {
        writeOutcome w;
        w.m_count = count;
        w.m_interrupted = failedWrite && interrupted;
        w.m_kind = failedWrite ? failed : done;
        w.m_reason = failedWrite && reason.isEmpty() ? QStringLiteral("写入失败") : failedWrite ? reason : QString();
        return w;
    }

    // A writer that stored nothing because the request does not apply (a category with children, a format
    // too long for its field): the reason is told, and a run of such writes goes on.
    static writeOutcome refused(const QString &reason) { return of(0, true, reason, false); }

    // Of the records not counted, how many a commit that failed at its sync held: they may be in the file after
    // all (see dao::Error::mayBeStored), so neither "stored" nor "not stored" may be said of them. Any such record
    // makes the whole outcome one that may stand.
    writeOutcome &withInDoubt(qint64 count)
    {
        m_inDoubt = count;
        if (count > 0) {
            m_kind = mayStand;
            if (m_reason.isEmpty())
                m_reason = QStringLiteral("写入失败");
        }
        return *this;
    }
    qint64 inDoubt() const { return m_inDoubt; }
    // A write that failed at its commit's sync, so that what it held may stand: `count` records in doubt, nothing
    // counted as stored.
    static writeOutcome unknown(qint64 count, const QString &reason) { return of(0, true, reason).withInDoubt(count); }
    // The outcome of a writer that answers a bool (or an id): done, or failed with `reason`, or may stand when the
    // failure was a commit whose sync failed.
    static writeOutcome ofWrite(bool stored, const QString &reason, bool mayBeStored, qint64 count = 1)
    {
        if (stored)
            return of(count, false);
        return mayBeStored ? unknown(count, reason) : of(0, true, reason);
    }

    // The one translation of an outcome into the user's words. `doneText` and `failedText` are the command's own
    // ("书库<甲>建立成功!", "书库<甲>建立失败!"; a window that shows the reason puts it in `failedText`); a write
    // that may stand is always said the same way, with the reason in front, as what may have been done:
    // `what` "书库<甲>" and `verb` "建立" give "磁盘读写错误，书库<甲>是否已建立不能确定，请重新打开书库查看。".
    // A counted write names its records in `unit`, and what surely stands comes first, after the command's name:
    // "没有完成: 磁盘读写错误，已保存 5 条记录，最后一批 3 条记录是否已保存不能确定，请重新打开书库查看。".
    // A write into another file than the library names what to open again in `reopen` ("答题窗口").
    QString told(const QString &doneText, const QString &failedText, const QString &what,
                 const QString &verb = QStringLiteral("保存"), const QString &unit = QString(),
                 const QString &reopen = QStringLiteral("书库")) const
    {
        switch (m_kind) {
        case done:
            return doneText;
        case failed:
            return failedText;
        case mayStand:
            break;
        }
        const QString front = m_reason.isEmpty() ? QString() : m_reason + QStringLiteral("，");
        if (unit.isEmpty())
            return front + inDoubtWords(what, verb, reopen);
        return QStringLiteral("没有完成: ") + front + QStringLiteral("已保存 %1 %2，").arg(m_count).arg(unit) +
               inDoubtWords(QStringLiteral("最后一批 %1 %2").arg(m_inDoubt).arg(unit), QStringLiteral("保存"), reopen);
    }
    // The same words with no reason in front, for a read that refuses because an earlier write is in doubt
    // ("口令是否已更改不能确定，请重新打开书库查看。").
    static QString inDoubtOf(const QString &what, const QString &verb) { return inDoubtWords(what, verb); }
    // The in-doubt words of a counted write, for a window that says its count in its own words first: "最后一批 33
    // 个文件是否已保存不能确定，请重新打开书库查看。"; "" when none is in doubt.
    QString inDoubtNote(const QString &unit) const { return inDoubtNote(m_inDoubt, unit); }
    // The same for a count kept apart from an outcome (a run of batches adds theirs up).
    static QString inDoubtNote(qint64 count, const QString &unit, const QString &reopen = QStringLiteral("书库"))
    {
        return count > 0
                   ? inDoubtWords(QStringLiteral("最后一批 %1 %2").arg(count).arg(unit), QStringLiteral("保存"), reopen)
                   : QString();
    }

    kind outcome() const { return m_kind; }
    bool complete() const { return m_kind == done; }
    bool mayHaveStood() const { return m_kind == mayStand; }
    bool interrupted() const { return m_interrupted; }
    qint64 count() const { return m_count; }
    QString reason() const { return m_reason; }

private:
    // What is said of something that may stand; only told(), inDoubtOf() and the counted notes say it.
    static QString inDoubtWords(const QString &what, const QString &verb,
                                const QString &reopen = QStringLiteral("书库"))
    {
        return what + QStringLiteral("是否已") + verb + QStringLiteral("不能确定，请重新打开") + reopen +
               QStringLiteral("查看。");
    }

    kind m_kind = done;
    qint64 m_count = 0;
    QString m_reason;
    bool m_interrupted = false;
    qint64 m_inDoubt = 0;
};
