#pragma once
// What a writer of the library stored, in the one shape every write path answers in: all it was asked to,
// nothing, or a part; the number of records (or files) really stored, read after their commit; and, when
// not all, the reason the user is told ("磁盘空间不足").
#include <QString>

class writeOutcome
{
public:
    enum kind { stored, nothingStored, storedInPart };

    writeOutcome() = default;
    // `failed` is true when anything the writer was asked to store was not stored; `interrupted` when the
    // writer stopped on the failure (the library took no more writes) rather than leaving single records out.
    static writeOutcome of(qint64 count, bool failed, const QString &reason = QString(), bool interrupted = true)
    {
        writeOutcome w;
        w.m_count = count;
        w.m_interrupted = failed && interrupted;
        w.m_kind = !failed ? stored : count > 0 ? storedInPart : nothingStored;
        w.m_reason = failed && reason.isEmpty() ? QStringLiteral("写入失败") : failed ? reason : QString();
        return w;
    }

    // A writer that stored nothing because the request does not apply (a category with children, a format
    // too long for its field): the reason is told, and a run of such writes goes on.
    static writeOutcome refused(const QString &reason) { return of(0, true, reason, false); }

    // Of the records not counted, how many a commit that failed at its sync held: they may be in the file after
    // all (see dao::Error::mayBeStored), so neither "stored" nor "not stored" may be said of them.
    writeOutcome &withInDoubt(qint64 count)
    {
        m_inDoubt = count;
        return *this;
    }
    qint64 inDoubt() const { return m_inDoubt; }
    // A write that failed at its commit's sync, so that what it held may stand: nothing counted as stored, `count`
    // records in doubt. Said to the user as unknown, never as failed.
    static writeOutcome unknown(qint64 count, const QString &reason) { return of(0, true, reason).withInDoubt(count); }
    // What the user is told of a single write that may stand, in the command's own words: "书签<甲>" and "保存" give
    // "书签<甲>是否已保存不能确定，请重新打开书库查看。"
    static QString unknownNote(const QString &what, const QString &done = QStringLiteral("保存"))
    {
        return what + QStringLiteral("是否已") + done + QStringLiteral("不能确定，请重新打开书库查看。");
    }
    // What the user is told of such records: "最后一批 33 个文件是否已保存不能确定，请重新打开书库查看。"; "" when
    // there are none.
    static QString inDoubtNote(qint64 count, const QString &unit)
    {
        return count > 0 ? QStringLiteral("最后一批 %1 %2是否已保存不能确定，请重新打开书库查看。").arg(count).arg(unit)
                         : QString();
    }

    // The same with the reason in front: "磁盘读写错误，书签<甲>是否已保存不能确定，请重新打开书库查看。"
    QString unknownText(const QString &what, const QString &done = QStringLiteral("保存")) const
    {
        return (m_reason.isEmpty() ? QString() : m_reason + QStringLiteral("，")) + unknownNote(what, done);
    }

    kind outcome() const { return m_kind; }
    bool complete() const { return m_kind == stored; }
    bool interrupted() const { return m_interrupted; }
    qint64 count() const { return m_count; }
    QString reason() const { return m_reason; }

private:
    kind m_kind = stored;
    qint64 m_count = 0;
    QString m_reason;
    bool m_interrupted = false;
    qint64 m_inDoubt = 0;
};
