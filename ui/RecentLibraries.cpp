#include "ui/RecentLibraries.h"

#include "common/Settings.h"
#include "common/vbnum.h"
#include "common/vbstring.h"
#include "platform/fileexists.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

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
    const QString path = libraryPathOf(given);
    if (!platform::isExistingFile(path))
        return 0;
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
    for (const QString &path : std::as_const(m_entries)) {
        if (!platform::isExistingFile(path))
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
    for (int i = 1; i <= count; ++i) {
        const QString value = settings
                                  .value(settings::keys::recentEntry.sectionName(),
                                         settings::keys::recentEntry.keyName() + QString::number(i))
                                  .trimmed();
        if (!value.isEmpty())
            add(value);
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
