#pragma once
// The whole-library check of the driver and the tests: every item read through the content codec, the tree
// walked from the root, both tables compared, the engine's own check and the catalog's types. Reads only:
// open the library with ctreebook::openDBReadOnly.
#include <QString>
#include <QStringList>

class ctreebook;

namespace libverify {
struct report
{
    qint64 items = 0;           // items whose content was read
    qint64 bytes = 0;           // plain bytes of the items read whole
    qint64 damaged = 0;         // items whose content the codec refused, or whose row is not a sound one
    qint64 unreadable = 0;      // reads the disk failed (an item's row, the engine's check): not damage, unknown
    qint64 withoutContent = 0;  // items without a content row
    qint64 unreachable = 0;     // tree rows that cannot be reached from the root
    qint64 orphanContent = 0;   // content rows without a tree row
    qint64 categoryContent = 0; // content rows of categories that hold no password: an item's content cut off
    qint64 tooDeep = 0;         // items below more categories than the tree walks descend (ctreebook::maxTreeDepth)
    bool listComplete = true;   // every content row could be listed
    bool engineCheckOk = true;  // PRAGMA quick_check answered "ok"
    QStringList catalogDamage;
    QStringList lines; // one line per problem, for the user

    // Every kind of damage counted together; a read the disk failed is none (see unreadable).
    qint64 problems() const
    {
        return damaged + withoutContent + unreachable + orphanContent + categoryContent + tooDeep +
               (listComplete ? 0 : 1) + (engineCheckOk ? 0 : 1) + catalogDamage.size();
    }
};

// Checks the library open on book.
report check(ctreebook &book);
} // namespace libverify
