#pragma once
// The delete rules of the duplicate finder. A rule deletes the duplicate of a pair (or, for one rule, the
// duplicate's category) only after both items were read back whole and found byte for byte equal: an
// equal CRC alone is not equal content.
#include "manager/tools/DupPairs.h"
#include "ui/ModPublic_passwords.h"

#include <QStringList>

#include <functional>

enum class DupRule {
    Selected,            // 删除所选
    SameSize,            // 删除大小相同
    SameSizeTitle,       // 删除大小与标题相同
    SameSizeFormat,      // 删除大小与格式相同 (over one library number, 0 for all)
    SameSizeTitleFormat, // 删除大小标题格式相同
    Parent,              // 删除所选之父类
    All,                 // 删除全部
};

struct DupRuleHooks
{
    // Status panel 1 to 3; lets window messages run.
    std::function<void(const QString &text, int panel)> status;
    // Lets window messages run once.
    std::function<void()> pump;
    // The pair at this position left the lists (the window removes its rows).
    std::function<void(int pos)> removed;
    // Asks the passwords on the way to the record; given when it may be reached (a refusal whose password could
    // not be read says its cause).
    std::function<ModPublic::PasswordStep(ctreebook &book, qint32 id)> unlock;
    // A yes/no question; True for yes.
    std::function<bool(const QString &text, const QString &caption)> confirm;
};

struct DupRunResult
{
    qint32 deleted = 0;
    qint32 left = 0;
    qint32 kept = 0;   // pairs that qualified but were not deleted: content differs, unreadable, one record, locked
    qint32 locked = 0; // of those, the pairs kept because a password was not given
    bool failed = false;
};

namespace DupRules {
// The rule captions in the order of the drop-down list and of the menu.
QStringList comboOrder();
QStringList menuOrder();
DupRule ruleOfCaption(const QString &caption, bool *ok);

// Runs a rule over the pairs. selected: positions (from 0) of the selected duplicate rows, ascending, for
// Selected; focus: the position of the duplicate row with the focus, for Parent (-1 none). stopFlag is reset
// at the start and polled after each pair.
DupRunResult run(DupRule rule, DupPairs &pairs, const DupLibraries &libs, qint32 libNo,
                 const std::vector<int> &selected, int focus, bool &stopFlag, const DupRuleHooks &hooks);

// Refused: a password on the way to either item was not given.
enum class PairCheck { Delete, Gone, Keep, Refused };
// Reads both items of a pair and compares them; why says what keeps a pair.
PairCheck checkPair(const DupPair &pair, const DupLibraries &libs, const DupRuleHooks &hooks, QString &why);
} // namespace DupRules
