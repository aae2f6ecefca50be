#include "ui/ModPublic_passwords.h"

#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "platform/pump.h"
#include "store/libraryLocks.h"
#include "store/libraryProperties.h"
#include "store/libraryRecords.h"
#include "store/libraryTreeEditor.h"
#include "store/libraryViews.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"
#include "ui/Formps.h"
#include "ui/Form更改口令.h"
#include "ui/LibraryTreeSink.h"
#include "ui/LongCommand.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTreeWidget>

#include <chrono>
#include <deque>
#include <future>
#include <vector>

namespace ModPublic {
namespace {
const QString kNoPassword = QStringLiteral("ok");

QString libraryFileName(ctreebook &book)
{
    return QFileInfo(libraryProperties(book).myDBName()).fileName();
}
} // namespace

namespace {
QPointer<QWidget> &ownerSlot()
{
    static QPointer<QWidget> owner;
    return owner;
}
} // namespace

QWidget *promptOwner()
{
    return ownerSlot();
}

void setPromptOwner(QWidget *owner)
{
    ownerSlot() = owner;
}

namespace {
// A password's hash, made or checked on a worker thread inside a command of its own (a good part of a second, far
// more on a busy machine): the window paints over a box just closed, or keeps the open one painted, and holds
// input meanwhile; a close is done after. The hash reads no library.
template <class T> T hashedAside(std::function<T()> work)
{
    QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                     : promptOwner()                   ? promptOwner()
                                                       : QApplication::activeWindow();
    LongCommand hashing(owner);
    std::future<T> made = std::async(std::launch::async, std::move(work));
    // At least one turn: a closed box is painted over before the wait, however quick the hash.
    do
        platform::pumpMessagesFor(20);
    while (made.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    return made.get();
}

// Whether typed is the category's password: the stored form read here, the hash checked aside.
readResult<bool> typedPasswordRight(ctreebook &book, int32_t cid, const QString &typed)
{
    const readResult<libraryLocks::PasswdCheck> check = libraryLocks(book).passwdCheckResult(cid);
    if (check.isFailed())
        return readResult<bool>::failed(check.reason(), false);
    if (typed.isEmpty())
        return readResult<bool>::of(false);
    const libraryLocks::PasswdCheck against = check.value();
    return readResult<bool>::of(hashedAside<bool>([against, typed] { return against.matches(typed); }));
}
} // namespace

namespace {
QString unreadableLockText(const QString &reason)
{
    return QStringLiteral("不能确认口令: ") + reason;
}

// Tells the user that a password mark could not be read, so the way stays closed.
PasswordStep refuseUnreadableLock(const QString &reason)
{
    MessageBox::show(promptOwner(), unreadableLockText(reason), MessageBox::vbOKOnly | MessageBox::vbExclamation,
                     QStringLiteral("口令"));
    return PasswordStep::unread(reason);
}

// The prompt for a category's password, or the reason its title cannot be read: a prompt never names "".
readResult<QString> categoryPrompt(ctreebook &book, int32_t cid)
{
    const readResult<QString> title = libraryRecords(book).BTByIDResult(cid);
    if (title.isFailed())
        return readResult<QString>::failed(title.reason());
    return readResult<QString>::of(QStringLiteral("请输入类型<") + title.partialValue() + QStringLiteral(">口令: "));
}
} // namespace

QString PasswordStep::statusText() const
{
    return kind == unreadable ? unreadableLockText(reason) : QStringLiteral("口令不正确或操作取消!");
}

PasswordStep checkPassword(ctreebook &book, int32_t id, const QString &title)
{
    qint32 cid = id;
    const readResult<QString> stored = libraryLocks(book).getPasswdResult(cid, false);
    // A mark that cannot be read keeps the category closed; no typed password could be checked either.
    if (stored.isFailed())
        return refuseUnreadableLock(stored.reason());
    if (stored.value() == kNoPassword)
        return PasswordStep::open();
    return askPasswordFor(book, cid, title);
}

PasswordStep askPasswordFor(ctreebook &book, int32_t id, const QString &title)
{
    const qint32 cid = id == 0 ? 1 : id;
    if (libraryLocks(book).isPasswdChecked(cid))
        return PasswordStep::open();
    Formps dialog(promptOwner());
    dialog.setTitle(title.isEmpty() ? QStringLiteral("请输入书库 ") + libraryFileName(book) + QStringLiteral(" 口令")
                                    : title);
    dialog.exec();
    const QString typed = dialog.passwd();
    dialog.setPasswd(QString());
    // An empty entry never opens anything, not even a category whose stored password is missing.
    if (typed.isEmpty())
        return {};
    const readResult<bool> right = typedPasswordRight(book, cid, typed);
    // A password that could not be read was not typed wrong: the box says the cause.
    if (right.isFailed())
        return refuseUnreadableLock(right.reason());
    if (!right.value())
        return {};
    libraryLocks(book).setPasswdCheckOK(cid);
    return PasswordStep::open();
}

bool changePassword(ctreebook &book, int32_t id, const QString &title)
{
    return changePasswordOutcome(book, id, title).kind == PasswordChange::changed;
}

PasswordChange changePasswordOutcome(ctreebook &book, int32_t id, const QString &title)
{
    qint32 cid = id == 0 ? 1 : id;
    PasswordChange change;
    change.ofLibrary = cid == 1;
    const auto refused = [&change](const QString &reason) {
        (void)refuseUnreadableLock(reason);
        change.kind = PasswordChange::failed;
        change.reason = reason;
        return change;
    };
    const readResult<bool> category = libraryRecords(book).isPathResult(cid);
    if (category.isFailed())
        return refused(category.reason());
    if (!category.value())
        return change;
    // A mark that cannot be read is no category without a password: nothing is changed, and the user is told.
    const readResult<QString> mark = libraryLocks(book).getPasswdResult(cid, true);
    if (mark.isFailed())
        return refused(mark.reason());
    // A category protected without a usable stored password is changed with an empty old password, as
    // before: that is the way to give it a password again.
    const QString stored = mark.value();
    const bool protectedNow = stored != kNoPassword && !stored.isEmpty();
    Form更改口令 dialog;
    if (protectedNow)
        dialog.setOldPassCheck([&book, cid](const QString &typed) { return typedPasswordRight(book, cid, typed); });
    else
        dialog.setOldPassCheck([](const QString &typed) { return readResult<bool>::of(typed.isEmpty()); });
    dialog.setTitle(title.isEmpty() ? QStringLiteral("更改书库 ") + libraryFileName(book) + QStringLiteral(" 口令")
                                    : title);
    dialog.exec();
    if (dialog.cancelled())
        return change;
    const QString fresh = dialog.newpass();
    const QString given = fresh.isEmpty() ? kNoPassword : fresh;
    const libraryLocks::PreparedPasswd prepared =
        hashedAside<libraryLocks::PreparedPasswd>([given] { return libraryLocks::preparePasswd(given); });
    const writeOutcome written = libraryLocks(book).putPasswdOutcome(prepared, cid);
    change.kind = written.complete()      ? PasswordChange::changed
                  : written.inDoubt() > 0 ? PasswordChange::inDoubt
                                          : PasswordChange::failed;
    change.reason = written.reason();
    change.written = written;
    return change;
}

QString passwordChangeText(const PasswordChange &change)
{
    switch (change.kind) {
    case PasswordChange::changed:
        return QStringLiteral("口令更改成功!");
    case PasswordChange::cancelled:
        break;
    case PasswordChange::failed:
        return QStringLiteral("口令更改失败：") + change.reason;
    case PasswordChange::inDoubt:
        return change.written.told(QString(), QString(), QStringLiteral("口令"), QStringLiteral("更改")) +
               QStringLiteral("重新打开之前") +
               (change.ofLibrary ? QStringLiteral("书库不能使用。") : QStringLiteral("此书类不能打开。"));
    }
    return QStringLiteral("口令更改取消或被取消!");
}

QString unreadableText(const QString &title, const QString &reason)
{
    return QStringLiteral("不能读取<") + title + QStringLiteral(">: ") + reason;
}

QString shellOpenText(ctreebook &book, int32_t id, const readResult<QString> &opened)
{
    if (opened.isFailed())
        return QStringLiteral("不能打开<") + shownTitle(book, id) + QStringLiteral(">: ") + opened.reason();
    if (opened.isNotThere())
        return QStringLiteral("<") + shownTitle(book, id) + QStringLiteral("> 没有内容, 不打开");
    return QString();
}

QString readFailureText(const QString &reason)
{
    return QStringLiteral("获取数据错误: ") + reason;
}

QString shownTitle(ctreebook &book, int32_t id)
{
    return libraryRecords(book).shownBT(id);
}

QString pathLine(ctreebook &book, int32_t id)
{
    const readResult<QString> path = libraryRecords(book).getPPathNameResult(id, true);
    return path.isFailed() ? readFailureText(path.reason()) : path.value();
}

QString expandProtectedNode(ctreebook &book, QTreeWidget *tree, const QString &key, bool withItems, QString *unreadable)
{
    LibraryTreeSink *sink = LibraryTreeSink::of(tree);
    if (!sink)
        return QString();
    QTreeWidgetItem *node = sink->itemByKey(key);
    const auto id = static_cast<int32_t>(vb::Val(key));
    if (!node || node->childCount() > 0 || id <= 0)
        return QString();
    // A category whose mark cannot be read cannot be read below either: that is said, with no prompt.
    qint32 cid = id;
    const readResult<QString> mark = libraryLocks(book).getPasswdResult(cid, false);
    if (mark.isFailed()) {
        const QString text = unreadableText(node->text(0), mark.reason());
        if (unreadable)
            *unreadable = text;
        return text;
    }
    if (const PasswordStep step =
            checkPassword(book, id, QStringLiteral("请输入类型<") + node->text(0) + QStringLiteral(">口令: "));
        !step) {
        if (step.kind == PasswordStep::unreadable && unreadable)
            *unreadable = step.statusText();
        return step.statusText();
    }
    const QString title = node->text(0);
    tree->setEnabled(false);
    const readResult<qint32> filled = libraryViews(book).book2TVWsub(*sink, key, withItems, -999);
    tree->setEnabled(true);
    if (filled.isFailed()) {
        const QString text = unreadableText(title, filled.reason());
        if (unreadable)
            *unreadable = text;
        return text;
    }
    node = sink->itemByKey(key);
    if (!node || node->childCount() == 0)
        return QString();
    node->setExpanded(true);
    // A total that could not be read is said so, never shown as 0K.
    const readResult<qint32> total = libraryTreeEditor(book).keptTotalResult(id);
    if (total.isFailed())
        return readFailureText(total.reason());
    const qint32 size = total.value();
    clsFilePath fp;
    const readResult<QString> path = libraryRecords(book).getPPathNameResult(id, true);
    if (path.isFailed())
        return readFailureText(path.reason());
    return path.value() + QStringLiteral("/") + QString::number(node->childCount()) + QStringLiteral("个(") +
           fp.lenKstr(size, false) + QStringLiteral(")");
}

PasswordStep unlockPathTo(ctreebook &book, int32_t id)
{
    const readResult<QList<qint32>> locked = libraryLocks(book).lockedCategoriesAboveResult(id);
    if (locked.isFailed())
        return refuseUnreadableLock(locked.reason());
    for (qint32 cid : locked.value()) {
        const readResult<QString> prompt = cid == 1 ? readResult<QString>::of(QString()) : categoryPrompt(book, cid);
        if (prompt.isFailed())
            return refuseUnreadableLock(prompt.reason());
        if (PasswordStep step = checkPassword(book, cid, prompt.value()); !step)
            return step;
    }
    return PasswordStep::open();
}

namespace {
// unlockBelow's walk: False at the first refusal when wholeSubtree, and when a level cannot be listed (with the
// reason in unreadable): a category it could not see may be a protected one.
bool unlockBelowWalk(ctreebook &book, int32_t id, bool wholeSubtree, int &refused,
                     const std::function<bool(int32_t)> &askFor, QString &unreadable)
{
    refused = 0;
    // Parent links come from the file: a category met twice is looked at once.
    QSet<int32_t> seen{id};
    std::deque<int32_t> pending{id};
    while (!pending.empty()) {
        const int32_t pid = pending.front();
        pending.pop_front();
        std::vector<qint32> cats;
        const readResult<qint32> listed = libraryRecords(book).getLXSubID(pid, cats);
        if (listed.isFailed()) {
            unreadable = listed.reason();
            return false;
        }
        const qint32 n = listed.value();
        for (qint32 i = 1; i <= n && i < static_cast<qint32>(cats.size()); ++i) {
            const int32_t c = cats[static_cast<size_t>(i)];
            if (c <= 0 || seen.contains(c))
                continue;
            seen.insert(c);
            const readResult<bool> closed = libraryLocks(book).isBelowLockedCategory(c);
            if (closed.isFailed()) {
                unreadable = closed.reason();
                return false;
            }
            if (closed.value() && !askFor(c)) {
                if (wholeSubtree)
                    return false;
                ++refused;
                continue;
            }
            pending.push_back(c);
        }
    }
    return true;
}
} // namespace

PasswordStep unlockBelow(ctreebook &book, int32_t id, bool wholeSubtree, int *leftOut,
                         const std::function<bool(int32_t)> &ask)
{
    if (leftOut)
        *leftOut = 0;
    // A category whose title cannot be read is not asked for: it stays closed, and the user is told why. So is
    // one whose password could not be read (its box is shown by the prompt).
    QString untitled;
    QString unchecked;
    const auto askFor = [&](int32_t cid) {
        if (ask)
            return ask(cid);
        const readResult<QString> prompt = categoryPrompt(book, cid);
        if (prompt.isFailed()) {
            untitled = prompt.reason();
            return false;
        }
        const PasswordStep step = checkPassword(book, cid, prompt.value());
        if (step.kind == PasswordStep::unreadable)
            unchecked = step.reason;
        return static_cast<bool>(step);
    };
    int refused = 0;
    QString unreadable;
    const bool walked = unlockBelowWalk(book, id, wholeSubtree, refused, askFor, unreadable);
    if (unreadable.isEmpty() && !untitled.isEmpty())
        (void)refuseUnreadableLock(untitled);
    if (!walked) {
        // A level that cannot be listed may hold a protected category: the step is refused as for a refused
        // password, and the user is told why.
        if (!unreadable.isEmpty())
            return refuseUnreadableLock(unreadable);
        // The refusal that ended the step: the cause a box gave, if it was one.
        if (!untitled.isEmpty())
            return PasswordStep::unread(untitled);
        if (!unchecked.isEmpty())
            return PasswordStep::unread(unchecked);
        return {};
    }
    if (leftOut)
        *leftOut = refused;
    return PasswordStep::open();
}

PasswordStep unlockPathAndBelow(ctreebook &book, int32_t id, bool wholeSubtree, int *leftOut)
{
    if (leftOut)
        *leftOut = 0;
    PasswordStep step = unlockPathTo(book, id);
    if (step)
        step = unlockBelow(book, id, wholeSubtree, leftOut);
    return step;
}

readResult<int> closedCategoriesIn(ctreebook &book, int32_t id)
{
    if (id > 0) {
        const readResult<QList<qint32>> locked = libraryLocks(book).lockedCategoriesAboveResult(id);
        if (locked.isFailed())
            return readResult<int>::failed(locked.reason());
        if (!locked.value().isEmpty())
            return readResult<int>::of(1);
    }
    int closed = 0;
    QString unreadable;
    if (!unlockBelowWalk(
            book, id, false, closed, [](int32_t) { return false; }, unreadable))
        return readResult<int>::failed(unreadable, closed);
    return closed > 0 ? readResult<int>::of(closed) : readResult<int>::none(0);
}

QString leftOutNote(const readResult<int> &leftOut)
{
    if (leftOut.isFailed())
        return QStringLiteral("（带口令的类型无法确认: %1，其内容未列入）").arg(leftOut.reason());
    return leftOutNote(leftOut.value());
}

QString unreadListNote(const QString &reason)
{
    return QStringLiteral("（无法读取: %1，列表不完整）").arg(reason);
}

QString leftOutNote(int leftOut)
{
    if (leftOut <= 0)
        return QString();
    return QStringLiteral("（另有%1个带口令的类型未打开，其内容未列入）").arg(leftOut);
}
} // namespace ModPublic
