// Combo and list-box histories, in a settings section or a text file.
#include "common/clsFilePath.h"
#include "platform/atomicfile.h"
#include "platform/db/HeldFiles.h"

#include "common/Settings.h"
#include "common/vbnum.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "platform/writeopen.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {
// A damaged count must not drive a read loop over millions of keys.
constexpr int kMaxHistoryEntries = 1000;

// Key names of a history section: the count, the current text, and the entry key with each entry's
// position appended, counted from 1.
const QString kCount = QString::fromUtf8(settings::parts::listCount);
const QString kCurrent = QString::fromUtf8(settings::parts::listCurrent);
const QString kEntry = QString::fromUtf8(settings::parts::listEntry);

void setTag(QComboBox *combo, int index)
{
    // The "Tag" property holds, as decimal text, the index of the entry last added or found by
    // comboAddItem.
    combo->setProperty("Tag", QString::number(index));
}

// Shows the text in the combo box: the entry it equals is selected; an editable box shows any text.
void setComboText(QComboBox *combo, const QString &text)
{
    // The match is whole and case-sensitive; a text that equals no entry leaves the current index
    // as it was, and only an editable box then shows it.
    const int i = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        combo->setCurrentIndex(i);
    if (combo->isEditable())
        combo->setEditText(text);
}

int findExact(const QComboBox *combo, const QString &text)
{
    // Plain equality, so case and the whole text must match; the first equal entry wins, and -1
    // means none.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i) == text)
            return i;
    return -1;
}
} // namespace

void clsFilePath::comboLoadFromIni(QComboBox *combo, const Settings &ini, const QString &section)
{
    if (!combo)
        return;
    combo->clear();
    // A missing or non-numeric count reads as 0; rounding is half to even, so "2.5" gives 2 and
    // "3.5" gives 4.
    const double count = std::nearbyint(vb::Val(ini.value(section, kCount)));
    if (!(count >= 1))
        return;
    // A count above the cap reads only the first entries: a count of 5000 reads entries 1 to 1000.
    const int n = count > kMaxHistoryEntries ? kMaxHistoryEntries : static_cast<int>(count);
    for (int i = 1; i <= n; ++i) {
        const QString v = ini.value(section, kEntry + QString::number(i));
        // An empty or missing entry is skipped, so later entries move up and no longer sit at
        // their numbers in the section.
        if (!v.isEmpty())
            combo->addItem(v);
    }
    // Filling selects the first entry; the history selects nothing until its current text says so.
    combo->setCurrentIndex(-1);
    const QString current = ini.value(section, kCurrent);
    if (!current.isEmpty())
        setComboText(combo, current);
}

void clsFilePath::comboSaveToIni(QComboBox *combo, Settings &ini, const QString &section)
{
    if (!combo)
        return;
    // Entries are written from 1, as the load reads them; entries past the count from an earlier,
    // longer save stay in the section, but the load never reads them.
    ini.setValue(section, kCount, QString::number(combo->count()));
    ini.setValue(section, kCurrent, combo->currentText());
    for (int p = 0; p < combo->count(); ++p)
        ini.setValue(section, kEntry + QString::number(p + 1), combo->itemText(p));
}

bool clsFilePath::comboSaveToFile(QComboBox *combo, const QString &file, QString *error)
{
    if (!combo)
        return true;
    const auto fail = [&](const QString &why) {
        // The message is filled only when the caller passed somewhere to put it; the answer is
        // always false.
        if (error)
            *error = QStringLiteral("无法保存历史记录 %1：%2").arg(file, why);
        return false;
    };
    // An empty history removes the file instead of writing an empty one, and a file that is
    // already missing counts as saved; a file the engine holds is refused before anything is
    // removed.
    if (combo->count() == 0) {
        QFile f(file);
        if (const QString held = dao::HeldFiles::writeRefusal(file); !held.isEmpty())
            return fail(held);
        if (f.exists() && !f.remove())
            return fail(platform::IoFault::reasonOf(f));
        return true;
    }
    QByteArray bytes;
    for (int p = 0; p < combo->count(); ++p)
        bytes += platform::toAnsi(combo->itemText(p)) + "\r\n";
    QString why;
    if (!platform::writeFileAtomic(file, bytes, &why))
        return fail(why);
    return true;
}

void clsFilePath::comboLoadFromFile(QComboBox *combo, const QString &file)
{
    if (!combo)
        return;
    QFile f(file);
    if (!f.exists()) {
        // Made empty for the next save, unless the name is one the engine holds here.
        if (const int fd = platform::openForWrite(file, O_WRONLY | O_CREAT, 0666); fd >= 0)
            ::close(fd);
        return;
    }
    // Unlike the settings load, the combo is not cleared: the file's lines are added after
    // whatever it already holds.
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray all = f.readAll();
    if (all.isEmpty())
        return;
    // Only the final line break is dropped, so "a\r\nb\r\n" gives "a" and "b"; an inner blank line
    // still becomes an empty entry.
    if (all.endsWith('\n'))
        all.chop(1);
    for (QByteArray line : all.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        combo->addItem(platform::fromAnsi(line));
    }
}

int clsFilePath::comboAddItem(QComboBox *combo, const QString &text, int16_t maxNum, int32_t id)
{
    if (!combo)
        return 0;
    const int current = combo->currentIndex();
    const int count = combo->count();
    const int found = findExact(combo, text);
    // A text already present is only selected and tagged; its stored id stays as it was.
    if (found >= 0) {
        setTag(combo, found);
        setComboText(combo, text);
        return found;
    }
    int b;
    // A maxNum of 0 or less sets no limit, and a box below the limit grows by one entry.
    if (count < maxNum || maxNum <= 0) {
        combo->addItem(text);
        b = combo->count() - 1;
    } else {
        // A full box overwrites the entry after the current one, wrapping to the start: with
        // maxNum 5 and current 4, b is 5, which becomes 0; with no current entry (-1), b is 0.
        b = current + 1;
        if (b >= maxNum)
            b = 0;
        combo->setItemText(b, text);
    }
    setTag(combo, b);
    // The id is read back by getItemDatafromCombo.
    combo->setItemData(b, id, Qt::UserRole);
    combo->setCurrentIndex(b);
    if (combo->isEditable())
        combo->setEditText(text);
    return b;
}

int clsFilePath::listboxAddItem(QListWidget *list, const QString &text)
{
    if (!list)
        return 0;
    // The first equal item is answered without adding a second one.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return i;
    list->addItem(text);
    return list->count() - 1;
}

int32_t clsFilePath::getItemDatafromCombo(QComboBox *combo, const QString &text)
{
    if (!combo)
        return 0;
    const int i = findExact(combo, text);
    // No match, or an entry with no id, both give 0.
    return i < 0 ? 0 : combo->itemData(i, Qt::UserRole).toInt();
}

int clsFilePath::comboRemoveItem(QComboBox *combo, const QString &text)
{
    if (!combo)
        return 0;
    // The search runs from the end, so the last equal entry is removed; the answer is 0 both for
    // no match and for removing entry 0.
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemText(i) == text) {
            combo->removeItem(i);
            return i;
        }
    }
    return 0;
}
