#pragma once
// What a reader of the library found, in the one shape the readers that must not mistake a failing disk for an
// empty place answer in: the value, that there is nothing there (no such record, no note, no children), or that
// the library could not be read, with the reason the user is told ("磁盘读写错误"). Writers answer in
// writeOutcome.
#include "platform/db/Error.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <utility>

// The reason the user reads for an engine failure met by the store. A failing or full disk already carries
// its reason in the user's words; other failures get a short Chinese text with the engine's number.
inline QString storeFailureReason(const dao::Error &e)
{
    switch (e.code()) {
    case dao::ErrorCode::DiskIO:
    case dao::ErrorCode::DiskFull:
    case dao::ErrorCode::HeldHere:
        return e.description();
    case dao::ErrorCode::Busy:
        return QStringLiteral("书库正被其他程序使用");
    case dao::ErrorCode::NotADatabase:
        return QStringLiteral("书库文件已损坏");
    case dao::ErrorCode::ReadOnly:
        return QStringLiteral("书库只读");
    case dao::ErrorCode::FileNotFound:
        return QStringLiteral("书库文件不存在");
    default:
        return QStringLiteral("书库读写错误 %1").arg(e.number());
    }
}

// A plain reader answers its default (0, "", False) for a failure as for nothing there, so it may only show a
// value. The windows' folders are built with ZELVANE_RESULT_READS_ONLY: there a call of a plain reader does not
// build, and a window reads with the …Result form, deciding on value() (the test build stops on that of a
// failure) and showing partialValue() where a failed read may show as nothing. The mark is an error of its own
// ("unavailable"), not a deprecation: the windows' folders keep the compiler's warnings for the toolkit's
// deprecated calls as warnings, so a newer toolkit cannot break their build. The overloads a call chooses among
// stay the same in every folder; only choosing a plain one fails.
#ifdef ZELVANE_RESULT_READS_ONLY
#if defined(__has_attribute)
#if __has_attribute(unavailable)
#define ZELVANE_PLAIN_READER __attribute__((unavailable("a window reads with the ...Result form")))
#endif
#endif
#ifndef ZELVANE_PLAIN_READER
#error "the windows' folders need a compiler that knows __attribute__((unavailable))"
#endif
#else
#define ZELVANE_PLAIN_READER
#endif

// [[nodiscard]]: a caller that drops the answer of a reader does not build (-Werror=unused-result).
template <typename T> class [[nodiscard]] readResult
{
public:
    enum kind { found, notThere, unreadable };

    readResult() = default;
    static readResult of(T value)
    {
        readResult r;
        r.m_kind = found;
        r.m_value = std::move(value);
        return r;
    }
    // Nothing there; value() is then `empty` (what the reader's plain form answers for it).
    static readResult none(T empty = T())
    {
        readResult r;
        r.m_kind = notThere;
        r.m_value = std::move(empty);
        return r;
    }
    // Could not be read; value() is `empty`, or what was read before the failure.
    static readResult failed(const QString &reason, T empty = T())
    {
        readResult r;
        r.m_kind = unreadable;
        r.m_value = std::move(empty);
        r.m_reason = reason.isEmpty() ? QStringLiteral("读取失败") : reason;
        return r;
    }
    static readResult failed(const dao::Error &e, T empty = T())
    {
        return failed(storeFailureReason(e), std::move(empty));
    }

    kind outcome() const { return m_kind; }
    bool ok() const { return m_kind == found; }
    bool isNotThere() const { return m_kind == notThere; }
    bool isFailed() const { return m_kind == unreadable; }
    // What was read. Of a failure there is no answer to decide on: the test build stops here, so that a
    // read-fault test turns red wherever a caller decides on a read that failed without looking.
    const T &value() const
    {
        checkRead();
        return m_value;
    }
    T &value()
    {
        checkRead();
        return m_value;
    }
    // What was read, also of a failure: what was read before it (a listing cut short), or the empty answer. For
    // the callers that show or keep such a part and say that it is one.
    const T &partialValue() const { return m_value; }
    T &partialValue() { return m_value; }
    // "" unless the library could not be read.
    QString reason() const { return m_reason; }

private:
    void checkRead() const
    {
#ifdef ZELVANE_STRICT_READS
        if (m_kind == unreadable) {
            std::fprintf(stderr, "readResult::value() of a failed read (%s): check isFailed() first\n",
                         m_reason.toUtf8().constData());
            std::abort();
        }
#endif
    }

    kind m_kind = notThere;
    T m_value{};
    QString m_reason;
};
