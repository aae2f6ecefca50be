#pragma once
// The window's side of an import's waits for its sources' disk, and of an export's for its target's
// (store/importDiskWait.h): each turn runs the window's messages; a wait that lasts shows, as the file pane's disk
// commands do, what it waits for with its seconds in the status line and a 中止 button (Esc on it presses it),
// which ends the work with what it stored. A close of the window stops it too; the closing line says which.
#include "store/importDiskWait.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class LongCommand;
class QPushButton;
class QWidget;

class ImportSourceWait : public importDiskWait
{
public:
    // host: the command's window; area: where 中止 shows (its bottom right corner); say: the status line; command:
    // what the closing line calls the work stopped ("导入", "导出").
    ImportSourceWait(QWidget *host, QWidget *area, std::function<void(const QString &)> say,
                     const QString &command = QStringLiteral("导入"));
    ~ImportSourceWait() override;
    ImportSourceWait(const ImportSourceWait &) = delete;
    ImportSourceWait &operator=(const ImportSourceWait &) = delete;

    bool waiting(const QString &what, qint64 waitedMs) override;
    void waited() override;
    QString stoppedBy() const override;

private:
    void show();

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_area;
    std::function<void(const QString &)> m_say;
    QString m_commandName;
    std::shared_ptr<bool> m_stopped = std::make_shared<bool>(false);
    bool m_byClose = false;
    bool m_ended = false; // a turn said stop
    std::unique_ptr<LongCommand> m_command;
    QPointer<QPushButton> m_stop;
    QPointer<QWidget> m_focusBefore;
    qint64 m_shownSeconds = -1;
    QString m_shownWhat;
};
