#include "manager/tools/DupRules.h"

#include "common/clsFilePath.h"
#include "store/ctreebook.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/ModPublic_passwords.h"

#include <stdexcept>

namespace {
void say(const DupRuleHooks &hooks, const QString &text, int panel)
{
    if (hooks.status)
        hooks.status(text, panel);
}

void pump(const DupRuleHooks &hooks)
{
    if (hooks.pump)
        hooks.pump();
}

void removed(DupPairs &pairs, int pos, const DupRuleHooks &hooks)
{
    pairs.remove(pos);
    if (hooks.removed)
        hooks.removed(pos);
}

QString fileTitle(const ctreebook *book)
{
    return book ? clsFilePath().getFileTitleName(book->myDBName(), false) : QString();
}

// Panel 1 names the record being deleted: library file title and record title.
void showDeleting(const DupLibraries &libs, qint32 k, qint32 id, const DupRuleHooks &hooks)
{
    ctreebook *book = dupLibrary(libs, k);
    say(hooks,
        QStringLiteral("正在删除<") + fileTitle(book) + QStringLiteral(": ") +
            (book ? ModPublic::shownTitle(*book, id) : QString()) + QStringLiteral(" ..... "),
        1);
}

// A delete whose commit failed at its sync: it may have happened, which only a reopen tells.
struct deleteUnknown : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A delete the library refused ends the run: the disk that failed it would fail the next one too.
[[noreturn]] void deleteFailed(const writeOutcome &done, const QString &title)
{
    if (done.mayHaveStood())
        throw deleteUnknown(
            done.told(QString(), QString(), QStringLiteral("<") + title + u'>', QStringLiteral("删除")).toStdString());
    const QString why = done.reason();
    throw std::runtime_error((QStringLiteral("<") + title + QStringLiteral(">: ") + why).toStdString());
}

// Neither the record's tree row nor its content row is there; a failure (with its reason) when either cannot be
// read: a pair is never dropped as gone on a read that failed.
readResult<bool> recordGone(ctreebook &book, qint32 id)
{
    const readResult<bool> row = book.isPathResult(id);
    if (row.isFailed())
        return readResult<bool>::failed(row.reason());
    const readResult<QString> content = book.gsByIDResult(id);
    if (content.isFailed())
        return readResult<bool>::failed(content.reason());
    return readResult<bool>::of(row.isNotThere() && content.isNotThere());
}

bool qualifies(DupRule rule, const DupPair &pair, qint32 libNo)
{
    switch (rule) {
    case DupRule::SameSize:
        return DupPairs::sameColumns(pair, true, false, false);
    case DupRule::SameSizeTitle:
        return DupPairs::sameColumns(pair, true, true, false);
    case DupRule::SameSizeFormat:
        return DupPairs::sameColumns(pair, true, false, true) && (libNo <= 0 || pair.dup.libNo == libNo);
    case DupRule::SameSizeTitleFormat:
        return DupPairs::sameColumns(pair, true, true, true);
    default:
        return true;
    }
}

// Deletes the duplicate of the pair at pos when its check allows; True when the pair left the lists.
bool deleteChecked(DupPairs &pairs, int pos, const DupLibraries &libs, DupRunResult &run, const DupRuleHooks &hooks)
{
    const DupPair pair = pairs.at(pos);
    QString why;
    const DupRules::PairCheck check = DupRules::checkPair(pair, libs, hooks, why);
    if (check == DupRules::PairCheck::Keep || check == DupRules::PairCheck::Refused) {
        ++run.kept;
        if (check == DupRules::PairCheck::Refused)
            ++run.locked;
        say(hooks, QStringLiteral("未删除<") + pair.dup.bt + QStringLiteral(">: ") + why, 1);
        return false;
    }
    ctreebook *book = dupLibrary(libs, pair.dup.libNo);
    if (!book)
        return false;
    const writeOutcome deleted = book->deleteNRRecWithBTOutcome(pair.dup.id);
    if (!deleted.complete())
        deleteFailed(deleted, pair.dup.bt);
    removed(pairs, pos, hooks);
    ++run.deleted;
    return true;
}

void finish(const DupPairs &pairs, DupRunResult &run, const DupRuleHooks &hooks)
{
    run.left = pairs.count();
    QString done = QStringLiteral("删除完成。");
    if (run.kept > run.locked)
        done += QStringLiteral("另有") + QString::number(run.kept - run.locked) +
                QStringLiteral("对内容不一致或不能读出，未删除。");
    if (run.locked > 0)
        done +=
            QStringLiteral("另有") + QString::number(run.locked) + QStringLiteral("对因口令不正确或操作取消，未删除。");
    say(hooks, done, 1);
    say(hooks, QStringLiteral("共删除") + QString::number(run.deleted) + QStringLiteral("条记录."), 2);
    say(hooks, QStringLiteral("共剩余") + QString::number(run.left) + QStringLiteral("条记录."), 3);
}

void deleteParent(DupPairs &pairs, const DupLibraries &libs, int focus, DupRunResult &run, const DupRuleHooks &hooks)
{
    if (focus < 0 || focus >= pairs.count())
        throw std::runtime_error("没有选中的重复内容");
    const DupPair pair = pairs.at(focus);
    ctreebook *book = dupLibrary(libs, pair.dup.libNo);
    ctreebook *origBook = dupLibrary(libs, pair.orig.libNo);
    if (!book || !origBook)
        throw std::runtime_error("书库未打开");
    // A read that fails deletes nothing: the category might be the root, or hold the pair's original.
    const readResult<qint32> parent = book->pidByIDResult(pair.dup.id);
    if (parent.isFailed())
        throw std::runtime_error(parent.reason().toStdString());
    const qint32 p = parent.value();
    if (p <= 1)
        throw std::runtime_error("不能删除书库的根类或已不存在的书类");
    if (ctreebook::isSameFile(book->myDBName(), origBook->myDBName())) {
        const readResult<bool> holds = book->isMyChildResult(p, pair.orig.id);
        if (holds.isFailed())
            throw std::runtime_error(holds.reason().toStdString());
        if (holds.value())
            throw std::runtime_error("该书类中有原始的内容，不能删除");
    }
    QString why;
    const DupRules::PairCheck check = DupRules::checkPair(pair, libs, hooks, why);
    if (check != DupRules::PairCheck::Delete) {
        ++run.kept;
        if (check == DupRules::PairCheck::Refused)
            ++run.locked;
        say(hooks, QStringLiteral("未删除<") + pair.dup.bt + QStringLiteral(">: ") + why, 1);
        return;
    }
    // The question names what it deletes: a title that cannot be read deletes nothing.
    const readResult<QString> read = book->BTByIDResult(p);
    if (read.isFailed())
        throw std::runtime_error(read.reason().toStdString());
    const QString title = read.partialValue();
    if (!hooks.confirm ||
        !hooks.confirm(QStringLiteral("确实要删除<") + title + QStringLiteral(">吗？"), QStringLiteral("警告！")))
        return;
    showDeleting(libs, pair.dup.libNo, p, hooks);
    const writeOutcome deleted = book->deletePathOutcome(p);
    if (!deleted.complete())
        deleteFailed(deleted, title);
    removed(pairs, focus, hooks);
    run.deleted = 1;
}
} // namespace

namespace DupRules {

QStringList comboOrder()
{
    return {QStringLiteral("删除所选"),
            QStringLiteral("删除大小相同"),
            QStringLiteral("删除大小与标题相同"),
            QStringLiteral("删除大小与格式相同"),
            QStringLiteral("删除大小标题格式相同"),
            QStringLiteral("删除所选之父类"),
            QStringLiteral("删除全部")};
}

QStringList menuOrder()
{
    return {QStringLiteral("删除所选"),
            QStringLiteral("删除大小相同"),
            QStringLiteral("删除大小与格式相同"),
            QStringLiteral("删除大小与标题相同"),
            QStringLiteral("删除大小标题格式相同"),
            QStringLiteral("删除所选之父类"),
            QStringLiteral("删除全部")};
}

DupRule ruleOfCaption(const QString &caption, bool *ok)
{
    static const QList<QPair<QString, DupRule>> rules = {
        {QStringLiteral("删除所选"), DupRule::Selected},
        {QStringLiteral("删除大小相同"), DupRule::SameSize},
        {QStringLiteral("删除大小与标题相同"), DupRule::SameSizeTitle},
        {QStringLiteral("删除大小与格式相同"), DupRule::SameSizeFormat},
        {QStringLiteral("删除大小标题格式相同"), DupRule::SameSizeTitleFormat},
        {QStringLiteral("删除所选之父类"), DupRule::Parent},
        {QStringLiteral("删除全部"), DupRule::All},
    };
    for (const auto &r : rules) {
        if (r.first == caption) {
            if (ok)
                *ok = true;
            return r.second;
        }
    }
    if (ok)
        *ok = false;
    return DupRule::Selected;
}

PairCheck checkPair(const DupPair &pair, const DupLibraries &libs, const DupRuleHooks &hooks, QString &why)
{
    ctreebook *origBook = dupLibrary(libs, pair.orig.libNo);
    ctreebook *dupBook = dupLibrary(libs, pair.dup.libNo);
    if (!origBook || !dupBook) {
        why = QStringLiteral("书库未打开");
        return PairCheck::Keep;
    }
    if (pair.orig.id == pair.dup.id && ctreebook::isSameFile(origBook->myDBName(), dupBook->myDBName())) {
        why = QStringLiteral("原始的与重复的是同一条记录");
        return PairCheck::Keep;
    }
    if (hooks.unlock) {
        ModPublic::PasswordStep step = hooks.unlock(*dupBook, pair.dup.id);
        if (step)
            step = hooks.unlock(*origBook, pair.orig.id);
        if (!step) {
            why = step.statusText();
            // A password that could not be read is counted with what could not be read, never as refused.
            return step.kind == ModPublic::PasswordStep::unreadable ? PairCheck::Keep : PairCheck::Refused;
        }
    }
    // One item in memory at a time per side: the duplicate, then the original.
    QByteArray dupBytes;
    const readResult<qint32> dupRead = dupBook->getNRResult(pair.dup.id, dupBytes);
    if (!dupRead.ok() || dupRead.value() <= 0) {
        const readResult<bool> gone =
            dupRead.isFailed() ? readResult<bool>::failed(dupRead.reason()) : recordGone(*dupBook, pair.dup.id);
        if (gone.ok() && gone.value())
            return PairCheck::Gone;
        why = QStringLiteral("重复的内容不能完整读出") +
              (gone.isFailed() ? QStringLiteral(": ") + gone.reason() : QString());
        return PairCheck::Keep;
    }
    QByteArray origBytes;
    const readResult<qint32> origRead = origBook->getNRResult(pair.orig.id, origBytes);
    if (!origRead.ok() || origRead.value() <= 0) {
        why = QStringLiteral("原始的内容不存在或不能完整读出") +
              (origRead.isFailed() ? QStringLiteral(": ") + origRead.reason() : QString());
        return PairCheck::Keep;
    }
    if (origBytes != dupBytes) {
        why = QStringLiteral("内容不一致");
        return PairCheck::Keep;
    }
    return PairCheck::Delete;
}

DupRunResult run(DupRule rule, DupPairs &pairs, const DupLibraries &libs, qint32 libNo,
                 const std::vector<int> &selected, int focus, bool &stopFlag, const DupRuleHooks &hooks)
{
    DupRunResult result;
    stopFlag = false;
    // A pump may let a library be closed or reopened on its object: its ids are then another file's, so the
    // run ends there with what was deleted before.
    std::vector<quint64> openings;
    for (const auto &book : libs)
        openings.push_back(book ? book->openLib().generation() : 0);
    const auto pumpHeld = [&] {
        pump(hooks);
        for (size_t k = 0; k < libs.size(); ++k)
            if (libs[k])
                if (const QString why = libs[k]->openLib().changedSince(openings[k]); !why.isEmpty())
                    throw std::runtime_error(why.toStdString());
    };
    try {
        if (rule == DupRule::Parent) {
            deleteParent(pairs, libs, focus, result, hooks);
            finish(pairs, result, hooks);
            return result;
        }
        if (rule == DupRule::Selected) {
            for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
                if (*it >= 0 && *it < pairs.count())
                    deleteChecked(pairs, *it, libs, result, hooks);
                pumpHeld();
                if (stopFlag)
                    break;
            }
            pumpHeld();
            finish(pairs, result, hooks);
            return result;
        }
        const int n = pairs.count();
        for (int r = n - 1; r >= 0; --r) {
            if (r < pairs.count() && qualifies(rule, pairs.at(r), libNo)) {
                showDeleting(libs, pairs.at(r).dup.libNo, pairs.at(r).dup.id, hooks);
                deleteChecked(pairs, r, libs, result, hooks);
            }
            // 删除全部 let messages run at its per-item status; a status line now only paints, so the pump is
            // here for every rule, after the pair in hand.
            pumpHeld();
            if (stopFlag)
                break;
        }
        finish(pairs, result, hooks);
    } catch (const deleteUnknown &e) {
        // The pair stays listed and uncounted: it is not known to be gone.
        stopFlag = false;
        result.failed = true;
        result.left = pairs.count();
        say(hooks, QString::fromUtf8(e.what()), 1);
        say(hooks, QStringLiteral("共删除") + QString::number(result.deleted) + QStringLiteral("条记录."), 2);
        say(hooks, QStringLiteral("共剩余") + QString::number(result.left) + QStringLiteral("条记录."), 3);
    } catch (const std::exception &e) {
        stopFlag = false;
        result.failed = true;
        result.left = pairs.count();
        say(hooks, QStringLiteral("删除失败：") + QString::fromUtf8(e.what()), 1);
        // What was deleted before the failure is counted, as the lists show it.
        say(hooks, QStringLiteral("共删除") + QString::number(result.deleted) + QStringLiteral("条记录."), 2);
        say(hooks, QStringLiteral("共剩余") + QString::number(result.left) + QStringLiteral("条记录."), 3);
    }
    return result;
}
} // namespace DupRules
