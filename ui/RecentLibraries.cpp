#include "ui/RecentLibraries.h"

#include "common/Settings.h"
#include "common/vbnum.h"
#include "common/vbstring.h"
#include "platform/fileexists.h"
#include "platform/pump.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// How long the list waits for its files' looks at the start and at the close: a mount that does not answer
// within it leaves its entries as they were.
constexpr int kLookMs = 500;

// Whether each path is an existing file, looked at on a worker: the paths a mount that does not answer holds
// beyond `ms` stay unknown (nothing), and the window paints meanwhile instead of hanging in a stat.
std::vector<std::optional<bool>> existingWithin(const QStringList &paths, int ms)
{
    struct Looks
    {
        std::mutex mutex;
        std::condition_variable done;
        std::vector<std::optional<bool>> found;
        bool finished = false;
    };
    auto looks = std::make_shared<Looks>();
    looks->found.resize(static_cast<size_t>(paths.size()));
    try {
        // Detached: a stat stuck in a hung mount cannot be ended; the program may end meanwhile.
        std::thread([looks, paths] {
            for (qsizetype i = 0; i < paths.size(); ++i) {
                const bool there = platform::isExistingFile(paths.at(i));
                const std::lock_guard lock(looks->mutex);
                looks->found[static_cast<size_t>(i)] = there;
            }
            const std::lock_guard lock(looks->mutex);
            looks->finished = true;
            looks->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        // No worker could be started: every entry stays as it was, which is what a missing answer means here.
        return looks->found;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(looks->mutex);
    while (!looks->finished && std::chrono::steady_clock::now() < deadline) {
        looks->done.wait_for(lock, std::chrono::milliseconds(20));
        if (looks->finished)
            break;
        lock.unlock();
        platform::paintPending();
        lock.lock();
    }
    return looks->found;
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}
} // namespace

RecentLibraries::RecentLibraries(QComboBox *combo, QObject *parent) : QObject(parent), m_combo(combo)
{}

QString RecentLibraries::libraryPathOf(const QString &given)
{
    QString path = given;
    if (!platform::isExistingFile(path))
        path = vb::Trim(path);
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

int RecentLibraries::add(const QString &given, bool *added)
{
    if (added)
        *added = false;
    // Made whole without a look, as load makes its stored names whole: the opened name has no blanks to drop.
    if (given.isEmpty())
        return 0;
    return addLooked(QDir::cleanPath(QFileInfo(given).absoluteFilePath()), added);
}

int RecentLibraries::addLooked(const QString &path, bool *added)
{
    const int at = static_cast<int>(m_entries.indexOf(path));
    if (at >= 0) {
        if (m_combo)
            m_combo->setCurrentIndex(at);
        return at + 1;
    }
    m_entries.append(path);
    if (m_combo) {
        m_combo->addItem(fileNameOf(path));
        m_combo->setCurrentIndex(m_combo->count() - 1);
    }
    if (added)
        *added = true;
    return count();
}

int RecentLibraries::save()
{
    Settings &settings = Settings::program();
    const QString section = settings::keys::recentEntry.sectionName();
    const QString entryKey = settings::keys::recentEntry.keyName();
    int n = 0;
    // Only a file known to be gone is dropped: an entry on a mount that does not answer is kept.
    const std::vector<std::optional<bool>> there = existingWithin(m_entries, kLookMs);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QString &path = m_entries.at(i);
        if (there[static_cast<size_t>(i)] == false)
            continue;
        ++n;
        settings.setValue(section, entryKey + QString::number(n), path);
    }
    settings.setNumber(settings::keys::recentCount, n);
    return n;
}

void RecentLibraries::load()
{
    const Settings &settings = Settings::program();
    const QString num = settings.text(settings::keys::recentCount).trimmed();
    int count = 0;
    if (vb::Val(num) != 0) {
        const std::optional<int32_t> n = vb::CLng(num);
        if (!n)
            return;
        count = qMin(*n, kMaxEntries);
    }
    QStringList values;
    for (int i = 1; i <= count; ++i) {
        const QString value = settings
                                  .value(settings::keys::recentEntry.sectionName(),
                                         settings::keys::recentEntry.keyName() + QString::number(i))
                                  .trimmed();
        if (!value.isEmpty())
            values << value;
    }
    // Stored trimmed: the names are made whole without a look, and looked at together on a worker.
    QStringList paths;
    for (const QString &value : std::as_const(values))
        paths << QDir::cleanPath(QFileInfo(value).absoluteFilePath());
    const std::vector<std::optional<bool>> there = existingWithin(paths, kLookMs);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // An entry whose mount did not answer is kept: it is not known to be gone.
        if (there[static_cast<size_t>(i)] != false)
            addLooked(paths.at(i));
    }
}

void RecentLibraries::rebuildMenu(QMenu *menu, QList<QAction *> &entries,
                                  const std::function<void(const QString &)> &open)
{
    if (!menu)
        return;
    while (entries.size() > 1)
        delete entries.takeLast();
    QAction *first = entries.value(0);
    if (!first || m_entries.isEmpty())
        return;
    QString base = first->objectName();
    if (base.endsWith(QStringLiteral("_0")))
        base.chop(1);
    else
        base += QLatin1Char('_');
    for (int i = 0; i < m_entries.size(); ++i) {
        QAction *entry = i == 0 ? first : menu->addAction(QString());
        if (i > 0) {
            entry->setObjectName(base + QString::number(i));
            connect(entry, &QAction::triggered, entry, [entry, open] { open(entry->data().toString()); });
            entries.append(entry);
        }
        // "&" would underline the next letter of a file name.
        entry->setText(QString(fileNameOf(m_entries.at(i))).replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setData(m_entries.at(i));
    }
}
