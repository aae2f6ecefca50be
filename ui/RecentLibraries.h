#pragma once
// The list of libraries opened, as both main windows keep it: in section "历史书库表" of the settings file
// (DBNum, DBFIleName1 …), in a combo box of file names and in a menu of file names whose entries carry the
// full path.
//
// Paths keep their case (Linux names are case-sensitive) and are kept absolute and clean, so one file has one
// entry however it was reached.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QMenu;

class RecentLibraries : public QObject
{
    Q_OBJECT

public:
    // A damaged count never drives the loading loop further than this.
    static constexpr int kMaxEntries = 1000;

    explicit RecentLibraries(QComboBox *combo, QObject *parent = nullptr);

    // The one spelling of a library's file: absolute and clean. Blanks around a typed or stored path are dropped,
    // unless a file of exactly that name exists.
    static QString libraryPathOf(const QString &given);

    // Puts a library just opened or made into the list (the combo shows it): its entry number from 1, 0 for an
    // empty path. added says whether it is new. Nothing is looked at: the window thread calls it, and its caller's
    // open or make has just found the file there (a look here could hang on a mount that stopped answering since).
    int add(const QString &path, bool *added = nullptr);
    // The entries whose files exist, numbered from 1, and their count as DBNum; answers that count. The files are
    // looked at on a worker: an entry whose mount does not answer in half a second is kept.
    int save();
    // The stored entries as add takes them (missing files and repeats skipped), looked at together on a worker: an
    // entry whose mount does not answer in half a second is kept. A DBNum that is no whole number loads
    // nothing; at most kMaxEntries are read.
    void load();
    // Every menu entry but the first is removed; then entry k shows the file name of path k and carries the path
    // (QAction::data); a click calls open with it. An empty list leaves the first entry as it is.
    void rebuildMenu(QMenu *menu, QList<QAction *> &entries, const std::function<void(const QString &)> &open);

    QStringList entries() const { return m_entries; }
    int count() const { return static_cast<int>(m_entries.size()); }
    QString entry(int number) const { return m_entries.value(number - 1); }

private:
    // add for a path already made whole.
    int addLooked(const QString &path, bool *added = nullptr);

    QPointer<QComboBox> m_combo;
    QStringList m_entries;
};
