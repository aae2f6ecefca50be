#include "ui/ImportSourceWait.h"

#include "platform/pump.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LongCommand.h"

#include <QApplication>
#include <QPushButton>

#include <utility>

ImportSourceWait::ImportSourceWait(QWidget *host, QWidget *area, std::function<void(const QString &)> say,
                                   const QString &command)
    : m_host(host), m_area(area), m_say(std::move(say)), m_commandName(command)
{}

ImportSourceWait::~ImportSourceWait()
{
    waited();
}

void ImportSourceWait::show()
{
    if (m_command)
        return;
    // A scope of its own, so that its 中止 takes input under the import's hold; a close stops it as well.
    m_command = std::make_unique<LongCommand>(m_host.data(), [stopped = m_stopped] { *stopped = true; });
    if (!m_area)
        return;
    m_focusBefore = QApplication::focusWidget();
    m_stop = FilePaneDiskJob::showStopButton(m_area, *m_command, [stopped = m_stopped] { *stopped = true; });
}

bool ImportSourceWait::waiting(const QString &what, qint64 waitedMs)
{
    if (!*m_stopped && waitedMs >= FilePaneDiskJob::kShowAfterMs) {
        show();
        // Counted up, as the file pane's waits count: the first line says 1 秒.
        const qint64 seconds = (waitedMs + 999) / 1000;
        if ((seconds != m_shownSeconds || what != m_shownWhat) && m_say) {
            m_shownSeconds = seconds;
            m_shownWhat = what;
            m_say(what + QStringLiteral("（%1 秒）").arg(seconds));
        }
    }
    platform::pumpMessages();
    // A close of the window stops the import's command, whether or not this wait shows yet.
    if (*m_stopped || LongCommand::closeAsked()) {
        m_ended = true;
        m_byClose = m_byClose || LongCommand::closeAsked();
        return false;
    }
    return true;
}

void ImportSourceWait::waited()
{
    delete m_stop.data();
    m_command.reset();
    if (m_focusBefore)
        m_focusBefore->setFocus();
    m_focusBefore = nullptr;
    m_shownSeconds = -1;
    m_shownWhat.clear();
}

QString ImportSourceWait::stoppedBy() const
{
    if (!m_ended)
        return QString();
    return m_commandName + (m_byClose ? QStringLiteral("已中止（窗口已关闭，等待磁盘时）")
                                      : QStringLiteral("已由用户中止（等待磁盘时）"));
}
