#include "testsupport.h"

#include "platform/IniFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

IniEntries iniEntries(const QString &file)
{
    IniEntries out;
    for (const QString &section : platform::IniFile::sectionNames(file))
        for (const QString &key : platform::IniFile::keyNames(file, section))
            out.append({section, key, platform::IniFile::readString(file, section, key, QString())});
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString dir = QStringLiteral(ZELVANE_SHOTS);
    QDir().mkpath(dir);
    const QString path = dir + '/' + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

int comboTextRoom(const QComboBox *combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.subControls = QStyle::SC_All;
    return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
}

void chooseInCombo(QComboBox *combo, int index)
{
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(index >= 0 && index < combo->count()) << index;
    ASSERT_TRUE(combo->isVisible()) << "a hidden box cannot be clicked";
    // A click on the text of an editable box only puts the cursor there; its list opens from the arrow.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->isEditable() && arrow.isValid() ? arrow.center() : QPoint());
    QAbstractItemView *list = combo->view();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 2000)) << "the list did not open";
    // In the open list the arrow keys walk to the entry and Return chooses it (a click would be ignored for a
    // double-click interval after the list opened).
    for (int guard = 0; list->currentIndex().row() != index && guard < combo->count(); ++guard)
        QTest::keyClick(list, list->currentIndex().row() < index ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(list->currentIndex().row(), index) << "the arrow keys do not reach the entry";
    // The choice may start a command whose end closes the box's window (a close asked during it): the box and
    // its window are looked at only while they are there.
    const QPointer<QAbstractItemView> shown = list;
    QPointer<QWidget> window = combo->window();
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([shown] { return !shown || !shown->isVisible(); }, 2000)) << "the list did not close";
    // A window manager gives the activation back to the box's window when its list closes; the offscreen
    // platform does not, so do it here.
    if (window && window->isVisible() && !window->isActiveWindow()) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([window] { return !window || window->isActiveWindow(); }, 2000))
            << "the window of the box did not become active again";
    }
}

void typeText(QWidget *widget, const QString &text)
{
    ASSERT_NE(widget, nullptr);
    widget->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(widget, &commit);
}

QString fixture(const QString &relative)
{
    return QStringLiteral(ZELVANE_FIXTURES) + '/' + relative;
}

FailingDevice::FailingDevice(qint64 limit) : m_limit(limit)
{}

qint64 FailingDevice::writeData(const char *data, qint64 len)
{
    const qint64 room = m_limit - m_data.size();
    if (room <= 0)
        return -1;
    const qint64 n = qMin(room, len);
    m_data.append(data, n);
    return n;
}
} // namespace testsupport

namespace testsupport {
QString numberedNovel(qsizetype bytes, const QString &extra)
{
    QString text;
    text.reserve(bytes / 2 + 64);
    for (int i = 1; text.size() * 2 < bytes; ++i)
        text +=
            QStringLiteral("第%1回 话说天下大势，分久必合，合久必分。周末七国分争 Chapter %1 %2\r\n").arg(i).arg(extra);
    return text;
}

QString oneCharLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QByteArray pcmWav(int ms)
{
    constexpr quint32 kRate = 8000;
    const quint32 samples = kRate * static_cast<quint32>(qMax(0, ms)) / 1000;
    QByteArray wav;
    const auto put32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto put16 = [&wav](quint16 v) {
        wav.append(static_cast<char>(v & 0xFF));
        wav.append(static_cast<char>(v >> 8));
    };
    wav.append("RIFF");
    put32(36 + samples * 2);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        put16(static_cast<quint16>(static_cast<qint16>(2000 * std::sin(2 * M_PI * 440 * i / kRate))));
    return wav;
}
int endedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
} // namespace testsupport

namespace testsupport {
QRect placeArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry().adjusted(4, 4, -4, -4);
}

QRect frameShownOverACornerWindow(const std::function<QWidget *(QWidget *parent)> &make)
{
    const QRect inside = placeArea();
    QMainWindow main;
    main.resize(400, 300);
    main.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QSize outer = main.frameGeometry().size();
    main.move(inside.right() + 1 - outer.width(), inside.bottom() + 1 - outer.height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return inside.contains(main.frameGeometry()); }));

    std::unique_ptr<QWidget> window(make(&main));
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The caller checks where it ended; waiting is all that is wanted here.
    (void)QTest::qWaitFor([&] { return inside.contains(window->frameGeometry()); });
    return window->frameGeometry();
}
Qt::DropAction deliverDrop(QWidget *target, const QPoint &at, const QMimeData *data)
{
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    const Qt::DropAction action = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    runDropJobs();
    return action;
}

void runDropJobs()
{
    // Only what was posted before this call: what those jobs post in turn (a close asked during a command they
    // ran, carried out after it) comes at the caller's next turn of the event loop.
    QCoreApplication::sendPostedEvents();
}
QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
} // namespace testsupport
